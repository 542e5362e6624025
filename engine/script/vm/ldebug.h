// Debug information and run-time errors.
#pragma once

#include "engine/script/vm/lstate.h"

// Index of the instruction just before pc in the prototype's code; for example, pc at code + 5
// gives 4.
#define pcRel(pc, p) (cast(int, (pc) - (p)->code) - 1)
// Line of instruction pc, or 0 when the prototype has no line array.
#define getfuncline(f, pc) (((f)->lineinfo) ? (f)->lineinfo[pc] : 0)

// Each of these raises an error and never returns to its caller.
[[noreturn]] void luaG_typeerror(lua_State* L, const TObject* o, const char* opname);
[[noreturn]] void luaG_concaterror(lua_State* L, StkId p1, StkId p2);
[[noreturn]] void luaG_aritherror(lua_State* L, const TObject* p1, const TObject* p2);
[[noreturn]] void luaG_ordererror(lua_State* L, const TObject* p1, const TObject* p2);
[[noreturn]] void luaG_runerror(lua_State* L, const char* fmt, ...);
[[noreturn]] void luaG_errormsg(lua_State* L);
int luaG_checkcode(const Proto* pt);
int luaG_currentline(lua_State* L, CallInfo* ci);
