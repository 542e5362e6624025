// Tables: array part and hash part.
#pragma once

#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lstate.h"

#define gnode(t, i) (&(t)->node[i])
#define gkey(n) (&(n)->i_key)
#define gval(n) (&(n)->i_val)

const TObject* luaH_getnum(Table* t, int key);
TObject* luaH_setnum(lua_State* L, Table* t, int key);
// Inline: field reads with constant names are most of the interpreter's
// table reads.
inline const TObject* luaH_getstr(Table* t, TString* key) {
  Node* n = gnode(t, lmod(key->tsv.hash, sizenode(t)));
  do {
    if (ttisstring(gkey(n)) && tsvalue(gkey(n)) == key) return gval(n);
    n = n->next;
  } while (n);
  return &luaO_nilobject;
}
const TObject* luaH_getwstr(Table* t, TString* key);
const TObject* luaH_get(Table* t, const TObject* key);
TObject* luaH_set(lua_State* L, Table* t, const TObject* key);
// Inserts a key the table does not hold (neither nil nor NaN), as luaH_set
// does after its lookup failed; answers the key's value slot, which is nil.
TObject* luaH_newkey(lua_State* L, Table* t, const TObject* key);
// New table with the given array size and log2 hash size; its metatable is
// the per-type table metatable.
Table* luaH_new(lua_State* L, int narray, int lnhash);
void luaH_free(lua_State* L, Table* t);
int luaH_next(lua_State* L, Table* t, StkId key);
int luaH_getn(Table* t);

Node* luaH_mainposition(const Table* t, const TObject* key);
