// The single allocation entry: every block goes through the state's hook.
#include "engine/script/vm/lmem.h"

#include "engine/script/vm/ldebug.h"
#include "engine/script/vm/ldo.h"
#include "engine/script/vm/lstate.h"

#define MINSIZEARRAY 4

void* luaM_growaux(lua_State* L, void* block, int* size, int size_elems, int limit, const char* errormsg) {
  int newsize;
  if (*size >= limit / 2) {
    if (*size < limit - MINSIZEARRAY)
      newsize = limit;
    else
      luaG_runerror(L, errormsg);
  } else {
    newsize = (*size) * 2;
    if (newsize < MINSIZEARRAY) newsize = MINSIZEARRAY;
  }
  void* newblock = luaM_realloc(L, block, cast(lu_mem, *size) * cast(lu_mem, size_elems),
                                cast(lu_mem, newsize) * cast(lu_mem, size_elems));
  *size = newsize;
  return newblock;
}

void* luaM_realloc(lua_State* L, void* block, lu_mem oldsize, lu_mem size) {
  global_State* g = G(L);
  if (size >= MAX_BLOCKSIZE) luaG_runerror(L, "memory allocation error: block too big");
  void* nb = g->alloc(g->allocUserData, block, oldsize, size, 0, L->allocTag);
  if (size > 0 && nb == NULL) luaD_throw(L, LUA_ERRMEM);
  g->nblocks -= oldsize;
  g->nblocks += size;
  return nb;
}
