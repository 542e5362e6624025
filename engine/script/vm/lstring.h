// The string table: narrow and wide strings, interned.
#pragma once

#include <cstring>

#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lstate.h"

#define sizestring(l) (cast(lu_mem, sizeof(union TString)) + (cast(lu_mem, l) + 1) * sizeof(char))
#define sizewstring(l) (cast(lu_mem, sizeof(union TString)) + (cast(lu_mem, l) + 1) * sizeof(lua_WChar))
#define sizeudata(l) (cast(lu_mem, sizeof(union Udata)) + (l))

#define luaS_new(L, s) (luaS_newlstr(L, s, strlen(s)))
#define luaS_newliteral(L, s) (luaS_newlstr(L, "" s, (sizeof(s) / sizeof(char)) - 1))
// Fixes a string: never collected (reserved words, metamethod names).
// One left off the list (there is room for all the state fixes) would only
// cost each collection its sweep of the string table.
inline void luaS_fix(lua_State* L, TString* s) {
  stringtable* tb = &G(L)->strt;
  if (s->tsv.marked & (1 << 4)) return;
  s->tsv.marked |= (1 << 4);
  if (tb->nfixed < stringtable::kMaxFixed) tb->fixed[tb->nfixed++] = s;
}

void luaS_resize(lua_State* L, int newsize);
Udata* luaS_newudata(lua_State* L, size_t s);
void luaS_freeall(lua_State* L);
TString* luaS_newlstr(lua_State* L, const char* str, size_t l);
// luaS_newlstr for a string about to be a key of `t': the node of `t' it
// hashes to is fetched meanwhile.
TString* luaS_newlstrfor(lua_State* L, const char* str, size_t l, const Table* t);
TString* luaS_newlwstr(lua_State* L, const lua_WChar* str, size_t l);
// Frees one string of either kind.
void luaS_freestr(lua_State* L, TString* ts);
