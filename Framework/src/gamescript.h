// The script state the framework works in: the window manager's window
// script, whose globals hold the framework's script functions and in which
// the framework runs script text (the quit after a fatal report).
//
// The window system does not offer its script yet, so the game main (and a
// test) installs it here; once TWindowManager::GetWindowScript exists, this
// answers that script and SetGameScript goes.
#pragma once

#include "engine/script/vm/lua.h"

class TScript;

// The window script, or null before it exists.
TScript* GetGameScript();
// Its state, or null.
lua_State* GetGameScriptState();
void SetGameScript(TScript* script);
