// Prototypes, closures and upvalues.
#pragma once

#include "engine/script/vm/lgc.h"
#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lstate.h"

#define sizeCclosure(n) (cast(int, sizeof(CClosure)) + cast(int, sizeof(TObject) * ((n) - 1)))
#define sizeLclosure(n) (cast(int, sizeof(LClosure)) + cast(int, sizeof(TObject*) * ((n) - 1)))

Proto* luaF_newproto(lua_State* L);
Closure* luaF_newCclosure(lua_State* L, int nelems);
// A script function's closure with `nelems' empty upvalue slots. Inline:
// the instruction loop makes most closures.
inline Closure* luaF_newLclosure(lua_State* L, int nelems, TObject* e) {
  Closure* c = cast(Closure*, luaM_smallrealloc(L, NULL, 0, sizeLclosure(nelems)));
  luaC_link(L, valtogco(c), LUA_TFUNCTION);
  c->l.isC = 0;
  c->l.g = *e;
  c->l.p = NULL;
  c->l.nupvalues = cast(lu_byte, nelems);
  // Most closures hold one or two upvalues: stores, not a call of memset.
  UpVal** uv = c->l.upvals;
  switch (nelems) {
    case 2:
      uv[1] = NULL;
      [[fallthrough]];
    case 1:
      uv[0] = NULL;
      [[fallthrough]];
    case 0:
      break;
    default:
      for (int i = 0; i < nelems; i++) uv[i] = NULL;
  }
  return c;
}

// The open upvalue of stack slot `level', made when there is none. Inline:
// every closure over a local passes here, and luaF_close at each return.
inline UpVal* luaF_findupval(lua_State* L, StkId level) {
  GCObject** pp = &L->openupval;
  UpVal* p;
  while ((p = ngcotouv(*pp)) != NULL && p->v >= level) {
    if (p->v == level) return p;
    pp = &p->next;
  }
  UpVal* v = cast(UpVal*, luaM_smallrealloc(L, NULL, 0, sizeof(UpVal)));
  v->tt = LUA_TUPVAL;
  v->marked = 0;
  v->v = level;
  v->next = *pp;
  *pp = valtogco(v);
  return v;
}

// Closes the open upvalues of slots `level' and above: each takes its value
// and joins the collector's list.
inline void luaF_close(lua_State* L, StkId level) {
  UpVal* p;
  while ((p = ngcotouv(L->openupval)) != NULL && p->v >= level) {
    setobj(&p->value, p->v);
    p->v = &p->value;
    L->openupval = p->next;
    luaC_link(L, valtogco(p), LUA_TUPVAL);
  }
}
void luaF_freeproto(lua_State* L, Proto* f);
// Inline: the collector frees most closures it frees here.
inline void luaF_freeclosure(lua_State* L, Closure* c) {
  int size = (c->c.isC) ? sizeCclosure(c->c.nupvalues) : sizeLclosure(c->l.nupvalues);
  luaM_smallrealloc(L, c, size, 0);
}
const char* luaF_getlocalname(const Proto* func, int local_number, int pc);
