// Free helpers of the script bridge: strings between the engine and script
// values, readable texts for log lines, and the protected forms of indexing,
// table walks and calls. Engine code reaches script code only through these
// protected forms, so that a script error (a failing metamethod, a bad key)
// is logged instead of ending the process through the panic handler.
#pragma once

#include "engine/platform/str.h"
#include "engine/script/vm/lua.h"

// The value at `index` converted by lua_tostring; empty when it does not
// convert (a table, a wide string, nil).
TStr LuaToString(lua_State* state, int index);
void LuaPushString(lua_State* state, TStr text);

// A readable text for any value, for log lines: strings and numbers as
// themselves, wide strings in UTF-8, "nil", "true", "false", and
// "<type>: <address>" for the rest. Leaves the value unchanged.
TStr LuaDescribe(lua_State* state, int index);

// A positive index for `index` (pseudo-indices are returned unchanged).
int LuaAbsIndex(lua_State* state, int index);

// Pushes the global _ALERT without consulting metamethods.
void LuaPushAlert(lua_State* state);
// Hands a message to _ALERT (logged directly when _ALERT is no function).
void LuaReportToAlert(lua_State* state, TStr message);

// lua_pcall with _ALERT as error handler, placed below the function for the
// duration of the call and removed after it. The function lies below `nargs`
// arguments on the top. Without an _ALERT function the error is logged as
// _ALERT would log it and the error value becomes nil. On success `nresults`
// results are left (all with LUA_MULTRET), on failure the one error value.
int LuaProtectedCall(lua_State* state, int nargs, int nresults);

// lua_gettable: replaces the key on the top by t[key] (t at `index`). On a
// script error the value is nil and the status is returned.
int LuaSafeGetTable(lua_State* state, int index);
// lua_settable: pops the key and the value on the top.
int LuaSafeSetTable(lua_State* state, int index);
// lua_next: pops the key on the top; pushes the next key and value and
// answers 1, or answers 0 at the end and on a script error (logged).
int LuaSafeNext(lua_State* state, int index);

// Global access by name through the protected forms.
void LuaGetGlobal(lua_State* state, const char* name);
void LuaSetGlobal(lua_State* state, const char* name);  // pops the value

// Pops the top as a truth value with the engine's rules: nil false, a boolean
// itself, a number unless 0; a string is popped, logged and false; any other
// type is logged, left on the stack and false.
bool LuaPopBool(lua_State* state);
