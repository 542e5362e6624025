// The virtual machine.
#pragma once

#include "engine/script/vm/ldo.h"
#include "engine/script/vm/lobject.h"
#include "engine/script/vm/ltm.h"

#define tostring(L, o) ((ttype(o) == LUA_TSTRING) || (luaV_tostring(L, o)))
#define tonumber(o, n) (ttype(o) == LUA_TNUMBER || (((o) = luaV_tonumber(o, n)) != NULL))
#define equalobj(L, o1, o2) (ttype(o1) == ttype(o2) && luaV_equalval(L, o1, o2))

int luaV_lessthan(lua_State* L, const TObject* l, const TObject* r);
int luaV_equalval(lua_State* L, const TObject* t1, const TObject* t2);
// Converts numbers and numeric strings (narrow or wide); null otherwise.
const TObject* luaV_tonumber(const TObject* obj, TObject* n);
// Converts a number in place into a narrow string.
// Writes a number as "%.14g" prints it; answers the length.
size_t luaV_number2str(lua_Number n, char* s, size_t size);
int luaV_tostring(lua_State* L, StkId obj);
// Converts a number in place into a wide string.
int luaV_towstring(lua_State* L, StkId obj);
void luaV_gettable(lua_State* L, const TObject* t, TObject* key, StkId val);
void luaV_settable(lua_State* L, const TObject* t, TObject* key, StkId val);
// Runs the Lua frame of the current call record, and the Lua frames it
// calls, until `nexeccalls' frames have returned or a native function yields.
void luaV_execute(lua_State* L, int nexeccalls);
// Takes one step from the state's step budget (see global_State::stepbudget).
void luaV_countstep(lua_State* L);
// Whether the state runs under a step budget at all: tested inline, so that
// unbounded states pay no call per step.
inline bool luaV_stepbounded(lua_State* L) { return G(L)->stepbudget != 0; }
void luaV_concat(lua_State* L, int total, int last);
