/*
 * Exposes a game-state bus to a Lua state: four query methods bound to the given bus, and
 * _SetState, which forwards to whichever bus GetInstance returns at call time.
 * InstallGameStateScriptHook makes each new bus attach such a binding for the state its callback
 * yields; an empty callback clears the hook.
 */
#include "engine/script/gamestatescript.h"

#include <utility>

TGameStateScript::TGameStateScript(TGameState* bus, lua_State* state) : mBindings(state) {
  mBindings.BindMember("GetState", bus, &TGameState::GetState);
  mBindings.BindMember("QueryMuteGame", bus, &TGameState::QueryMuteGame);
  mBindings.BindMember("QueryRestartMode", bus, &TGameState::QueryRestartMode);
  mBindings.BindMember("QueryJumpToMenu", bus, &TGameState::QueryJumpToMenu);
  LuaBindFunction(state, "_SetState", &TGameStateScript::ScriptSetState);
}

void TGameStateScript::ScriptSetState(TStr key, TStr value) {
  if (TGameState* bus = TGameState::GetInstance()) bus->SetState(key, value);
}

void RegisterGameStateScript(TGameState* bus, lua_State* state) {
  // Either null attaches nothing.
  if (bus == nullptr || state == nullptr) return;
  bus->Attach(new TGameStateScript(bus, state));
}

void InstallGameStateScriptHook(std::function<lua_State*()> scriptState) {
  if (!scriptState) {
    TGameState::SetCreateHook(nullptr);
    return;
  }
  TGameState::SetCreateHook(
      [scriptState = std::move(scriptState)](TGameState* bus) { RegisterGameStateScript(bus, scriptState()); });
}
