// Prototypes, closures and upvalues.
#include "engine/script/vm/lfunc.h"

#include <cstdlib>

#include "engine/script/vm/lgc.h"
#include "engine/script/vm/lmem.h"
#include "engine/script/vm/lstate.h"

// The closure is linked into the collector as soon as it is allocated; the function pointer and
// the nelems upvalue slots are left for the caller to fill.
Closure* luaF_newCclosure(lua_State* L, int nelems) {
  Closure* c = cast(Closure*, luaM_malloc(L, sizeCclosure(nelems)));
  luaC_link(L, valtogco(c), LUA_TFUNCTION);
  c->c.isC = 1;
  c->c.nupvalues = cast(lu_byte, nelems);
  return c;
}


// Every array starts NULL with size zero, so the sizes that luaF_freeproto later passes match what
// is held.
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

// Only the prototype's own arrays are freed. The nested prototypes and strings they point to are
// left alone.
void luaF_freeproto(lua_State* L, Proto* f) {
  luaM_freearray(L, f->code, f->sizecode, Instruction);
  luaM_freearray(L, f->p, f->sizep, Proto*);
  luaM_freearray(L, f->k, f->sizek, TObject);
  luaM_freearray(L, f->lineinfo, f->sizelineinfo, int);
  luaM_freearray(L, f->locvars, f->sizelocvars, struct LocVar);
  luaM_freearray(L, f->upvalues, f->sizeupvalues, TString*);
  luaM_freelem(L, f);
}


// Answers the name of the n-th local variable active at pc, or NULL.
const char* luaF_getlocalname(const Proto* f, int local_number, int pc) {
  // The scan stops at the first local starting after pc, so locvars must be ordered by startpc.
  // Counting is 1-based: local_number 2 answers the second variable live at pc.
  for (int i = 0; i < f->sizelocvars && f->locvars[i].startpc <= pc; i++) {
    if (pc < f->locvars[i].endpc) {
      local_number--;
      if (local_number == 0) return f->locvars[i].varname ? getstr(f->locvars[i].varname) : "?";
    }
  }
  return NULL;
}
