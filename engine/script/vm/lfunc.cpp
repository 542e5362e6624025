// Prototypes, closures and upvalues.
#include "engine/script/vm/lfunc.h"

#include <cstdlib>

#include "engine/script/vm/lgc.h"
#include "engine/script/vm/lmem.h"
#include "engine/script/vm/lstate.h"

Closure* luaF_newCclosure(lua_State* L, int nelems) {
  Closure* c = cast(Closure*, luaM_malloc(L, sizeCclosure(nelems)));
  luaC_link(L, valtogco(c), LUA_TFUNCTION);
  c->c.isC = 1;
  c->c.nupvalues = cast(lu_byte, nelems);
  return c;
}

Closure* luaF_newLclosure(lua_State* L, int nelems, TObject* e) {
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

UpVal* luaF_findupval(lua_State* L, StkId level) {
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

void luaF_close(lua_State* L, StkId level) {
  UpVal* p;
  while ((p = ngcotouv(L->openupval)) != NULL && p->v >= level) {
    setobj(&p->value, p->v);
    p->v = &p->value;
    L->openupval = p->next;
    luaC_link(L, valtogco(p), LUA_TUPVAL);
  }
}

Proto* luaF_newproto(lua_State* L) {
  Proto* f = luaM_new(L, Proto);
  luaC_link(L, valtogco(f), LUA_TPROTO);
  f->k = NULL;
  f->sizek = 0;
  f->p = NULL;
  f->sizep = 0;
  f->code = NULL;
  f->sizecode = 0;
  f->sizelineinfo = 0;
  f->sizeupvalues = 0;
  f->nups = 0;
  f->upvalues = NULL;
  f->numparams = 0;
  f->is_vararg = 0;
  f->maxstacksize = 0;
  f->lineinfo = NULL;
  f->sizelocvars = 0;
  f->locvars = NULL;
  f->lineDefined = 0;
  f->source = NULL;
  f->gclist = NULL;
  return f;
}

void luaF_freeproto(lua_State* L, Proto* f) {
  luaM_freearray(L, f->code, f->sizecode, Instruction);
  luaM_freearray(L, f->p, f->sizep, Proto*);
  luaM_freearray(L, f->k, f->sizek, TObject);
  luaM_freearray(L, f->lineinfo, f->sizelineinfo, int);
  luaM_freearray(L, f->locvars, f->sizelocvars, struct LocVar);
  luaM_freearray(L, f->upvalues, f->sizeupvalues, TString*);
  luaM_freelem(L, f);
}

void luaF_freeclosure(lua_State* L, Closure* c) {
  int size = (c->c.isC) ? sizeCclosure(c->c.nupvalues) : sizeLclosure(c->l.nupvalues);
  luaM_smallrealloc(L, c, size, 0);
}

// Answers the name of the n-th local variable active at pc, or NULL.
const char* luaF_getlocalname(const Proto* f, int local_number, int pc) {
  for (int i = 0; i < f->sizelocvars && f->locvars[i].startpc <= pc; i++) {
    if (pc < f->locvars[i].endpc) {
      local_number--;
      if (local_number == 0) return f->locvars[i].varname ? getstr(f->locvars[i].varname) : "?";
    }
  }
  return NULL;
}
