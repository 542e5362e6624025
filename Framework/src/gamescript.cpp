/*
 * Hands out the installed script if one was set, otherwise the window manager's window script;
 * either may be null, and the state getter passes null through.
 */
#include "Framework/src/gamescript.h"

#include "engine/script/script.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"

namespace {

TScript* gGameScript = nullptr;

}  // namespace

TScript* GetGameScript() {
  if (gGameScript) return gGameScript;
  TWindowManager* windows = GetWindowManager();
  return windows ? windows->GetWindowScript() : nullptr;
}

lua_State* GetGameScriptState() {
  TScript* script = GetGameScript();
  return script ? script->GetState() : nullptr;
}

void SetGameScript(TScript* script) { gGameScript = script; }
