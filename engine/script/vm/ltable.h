// Tables: array part and hash part.
#pragma once

#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lstate.h"

#define gnode(t, i) (&(t)->node[i])
#define gkey(n) (&(n)->i_key.tvk)
#define gval(n) (&(n)->i_val)

const TObject* luaH_getnum(Table* t, int key);
TObject* luaH_setnum(lua_State* L, Table* t, int key);
// Inline: field reads with constant names are most of the interpreter's
// table reads.
inline const TObject* luaH_getstr(Table* t, TString* key) {
  Node* n = gnode(t, lmod(key->tsv.hash, sizenode(t)));
  do {
    if (ttisstring(gkey(n)) && tsvalue(gkey(n)) == key) return gval(n);
    n = gnext(n);
  } while (n);
  return &luaO_nilobject;
}
const TObject* luaH_getwstr(Table* t, TString* key);
const TObject* luaH_get(Table* t, const TObject* key);
TObject* luaH_set(lua_State* L, Table* t, const TObject* key);
// Inserts a key the table does not hold (neither nil nor NaN), as luaH_set
// does after its lookup failed; answers the key's value slot, which is nil.
TObject* luaH_newkey(lua_State* L, Table* t, const TObject* key);
// luaH_newkey for a narrow string key, inline where the key's main
// position is free and the free-slot search would stay where it is.
inline TObject* luaH_newstrkey(lua_State* L, Table* t, const TObject* key) {
  Node* mp = gnode(t, lmod(tsvalue(key)->tsv.hash, sizenode(t)));
  Node* ff = t->firstfree;
  if (!ttisnil(gval(mp)) || mp == ff || !ttisnil(gkey(ff))) return luaH_newkey(L, t, key);
  setobj2t(gkey(mp), key);
  return gval(mp);
}
// New table with the given array size and log2 hash size; its metatable is
// the per-type table metatable.
Table* luaH_new(lua_State* L, int narray, int lnhash);
// The nodes made in a table's own block (see Table::lsizeinline).
inline Node* inlinenodes(Table* t) { return reinterpret_cast<Node*>(t + 1); }
inline lu_mem inlinebytes(const Table* t) {
  return t->lsizeinline ? cast(lu_mem, twoto(t->lsizeinline)) * sizeof(Node) : 0;
}
// Inline: the collector frees most tables it frees here.
inline void luaH_free(lua_State* L, Table* t) {
  bool nodesinline = t->lsizeinline && t->node == inlinenodes(t);
  if (t->lsizenode && !nodesinline) luaM_smallrealloc(L, t->node, cast(lu_mem, sizenode(t)) * sizeof(Node), 0);
  if (t->sizearray > 0) luaM_smallrealloc(L, t->array, cast(lu_mem, t->sizearray) * sizeof(TObject), 0);
  if (t->lsizeinline && !nodesinline)
    luaM_freecounted(L, t, sizeof(Table) + inlinebytes(t), sizeof(Table));
  else
    luaM_smallrealloc(L, t, sizeof(Table) + inlinebytes(t), 0);
}

int luaH_next(lua_State* L, Table* t, StkId key);
int luaH_getn(Table* t);

Node* luaH_mainposition(const Table* t, const TObject* key);
