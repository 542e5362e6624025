#include "Framework/src/gamescript.h"

#include "engine/script/script.h"

namespace {

TScript* gGameScript = nullptr;

}  // namespace

TScript* GetGameScript() { return gGameScript; }

lua_State* GetGameScriptState() { return gGameScript ? gGameScript->GetState() : nullptr; }

void SetGameScript(TScript* script) { gGameScript = script; }
