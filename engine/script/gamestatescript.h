// The game-state bus's script functions: GetState, QueryMuteGame,
// QueryRestartMode and QueryJumpToMenu bound to the bus object, and _SetState
// bound to a free function that writes on the current bus. The bindings are
// owned by the bus, so its script functions are unbound when it goes.
#pragma once

#include <functional>

#include "engine/platform/gamestate/gamestate.h"
#include "engine/script/luabinding.h"
#include "engine/script/vm/lua.h"

class TGameStateScript : public TGameStateAttachment {
 public:
  // Binds the five globals into `state`.
  TGameStateScript(TGameState* bus, lua_State* state);

  // Script _SetState(key, value): SetState on the current bus, if any.
  static void ScriptSetState(TStr key, TStr value);

 private:
  TLuaBindings mBindings;
};

// Binds the bus's functions into the state and hands the bindings to the bus.
void RegisterGameStateScript(TGameState* bus, lua_State* state);

// Makes every new bus register its functions in the state `scriptState`
// answers at that moment (the window script's state); a null answer
// registers nothing. An empty function removes the hook.
void InstallGameStateScriptHook(std::function<lua_State*()> scriptState);
