// The script state the framework works in: the window manager's window
// script, whose globals hold the framework's script functions and in which
// the framework runs script text (the quit after a fatal report, the script
// of a screen's fade-out).
//
// A script installed with SetGameScript takes the window script's place
// (tests that run the framework without a window system use it).
#pragma once

#include "engine/script/vm/lua.h"

class TScript;

// The installed script, else the window manager's window script; null
// before either exists.
TScript* GetGameScript();
// Its state, or null.
lua_State* GetGameScriptState();
void SetGameScript(TScript* script);
