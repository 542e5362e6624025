// The single allocation entry: every block goes through the state's hook,
// or, in a pooled state, small blocks through the state's pool.
#include "engine/script/vm/lmem.h"

#include <cstring>

#include "engine/script/vm/ldebug.h"
#include "engine/script/vm/ldo.h"
#include "engine/script/vm/lstate.h"

#if POOL_UNDER_ASAN
#include <sanitizer/asan_interface.h>
// Free slots and uncarved chunk space stay unaddressable, as are the bytes of
// a slot past the size asked for, so the sanitizer still sees the pool's users
// overrun or touch freed blocks.
#define poison(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define unpoison(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define poison(p, n) ((void)0)
#define unpoison(p, n) ((void)0)
#endif

#define MINSIZEARRAY 4

struct PoolChunk {
  PoolChunk* next;
};

// The chunk header, kept a whole number of grains so slots stay aligned.
#define CHUNKHEADER ((sizeof(PoolChunk) + POOL_GRAIN - 1) / POOL_GRAIN * POOL_GRAIN)

namespace {

int sizeclass(size_t size) { return cast(int, (size - 1) / POOL_GRAIN); }
size_t classbytes(int c) { return (cast(size_t, c) + 1) * POOL_GRAIN; }

void pushslot(SmallPool* p, int c, void* slot) {
  unpoison(slot, sizeof(void*));
  *cast(void**, slot) = p->freelist[c];
  p->freelist[c] = slot;
  poison(slot, classbytes(c));
}

// A freed slot of class `c', made ready for `size' bytes; NULL when none.
void* popslot(SmallPool* p, int c, size_t size) {
  void* slot = p->freelist[c];
  if (slot == NULL) return NULL;
  unpoison(slot, sizeof(void*));
  p->freelist[c] = *cast(void**, slot);
  poison(slot, classbytes(c));
  unpoison(slot, size);
  (void)size;
  return slot;
}

int newchunk(SmallPool* p) {
  char* c = cast(char*, p->alloc(p->allocUserData, NULL, 0, POOL_CHUNKSIZE, 0, 0));
  if (c == NULL) return 0;
  // What is left of the old chunk is smaller than the slot asked for, so it
  // becomes a slot of a smaller class rather than waste.
  size_t rest = cast(size_t, p->bumpend - p->bump);
  if (rest >= POOL_GRAIN) pushslot(p, cast(int, rest / POOL_GRAIN) - 1, p->bump);
  PoolChunk* chunk = reinterpret_cast<PoolChunk*>(c);
  chunk->next = p->chunks;
  p->chunks = chunk;
  p->bump = c + CHUNKHEADER;
  p->bumpend = c + POOL_CHUNKSIZE;
  poison(p->bump, cast(size_t, p->bumpend - p->bump));
  return 1;
}

// Moves a block between the pool and the hook as its size changes class; a
// NULL result for a size above 0 leaves the old block as it was.
void* poolrealloc(lua_State* L, void* block, size_t osize, size_t nsize) {
  global_State* g = G(L);
  SmallPool* p = &g->pool;
  if (block == NULL) osize = 0;
  bool oldsmall = luaM_poolable(osize), newsmall = luaM_poolable(nsize);
  if (oldsmall && newsmall && sizeclass(osize) == sizeclass(nsize)) {
    poison(block, classbytes(sizeclass(osize)));
    unpoison(block, nsize);
    return block;
  }
  void* nb = NULL;
  if (nsize > 0) {
    nb = newsmall ? luaM_poolalloc(p, nsize) : g->alloc(g->allocUserData, NULL, 0, nsize, 0, L->allocTag);
    if (nb == NULL) return NULL;
    if (block != NULL) memcpy(nb, block, osize < nsize ? osize : nsize);
  }
  if (block != NULL) {
    if (oldsmall)
      luaM_poolfree(p, block, osize);
    else
      g->alloc(g->allocUserData, block, osize, 0, 0, L->allocTag);
  }
  return nb;
}

}  // namespace

void luaM_initpool(SmallPool* p, lua_Alloc f, void* ud, int enabled) {
  for (int i = 0; i < POOL_NCLASSES; i++) p->freelist[i] = NULL;
  p->bump = p->bumpend = NULL;
  p->chunks = NULL;
  p->alloc = f;
  p->allocUserData = ud;
  p->enabled = enabled;
}

void* luaM_poolalloc(SmallPool* p, size_t size) {
  int c = sizeclass(size);
  void* slot = popslot(p, c, size);
  if (slot != NULL) return slot;
  size_t need = classbytes(c);
  if (cast(size_t, p->bumpend - p->bump) < need && !newchunk(p)) return NULL;
  slot = p->bump;
  p->bump += need;
  unpoison(slot, size);
  return slot;
}

void luaM_poolfree(SmallPool* p, void* block, size_t size) { pushslot(p, sizeclass(size), block); }

void luaM_freepool(SmallPool* p) {
  PoolChunk* chunk = p->chunks;
  while (chunk != NULL) {
    PoolChunk* next = chunk->next;
    unpoison(chunk, POOL_CHUNKSIZE);
    p->alloc(p->allocUserData, chunk, POOL_CHUNKSIZE, 0, 0, 0);
    chunk = next;
  }
  luaM_initpool(p, p->alloc, p->allocUserData, p->enabled);
}

bool luaM_atlimit(int size, int limit) { return size >= limit / 2 && size >= limit - MINSIZEARRAY; }

void* luaM_growaux(lua_State* L, void* block, int* size, int size_elems, int limit, const char* errormsg) {
  int newsize;
  if (*size >= limit / 2) {
    if (luaM_atlimit(*size, limit)) luaG_runerror(L, errormsg);
    newsize = limit;
  } else {
    newsize = (*size) * 2;
    if (newsize < MINSIZEARRAY) newsize = MINSIZEARRAY;
  }
  void* newblock = luaM_realloc(L, block, cast(lu_mem, *size) * cast(lu_mem, size_elems),
                                cast(lu_mem, newsize) * cast(lu_mem, size_elems));
  *size = newsize;
  return newblock;
}

// Everything but a pooled state's new or freed small block.
[[gnu::noinline]] static void* reallocblock(lua_State* L, void* block, lu_mem oldsize, lu_mem size) {
  global_State* g = G(L);
  if (size >= MAX_BLOCKSIZE) luaG_runerror(L, "memory allocation error: block too big");
  void* nb;
  if (g->pool.enabled && (luaM_poolable(oldsize) || luaM_poolable(size)))
    nb = poolrealloc(L, block, oldsize, size);
  else
    nb = g->alloc(g->allocUserData, block, oldsize, size, 0, L->allocTag);
  if (size > 0 && nb == NULL) luaD_throw(L, LUA_ERRMEM);
  g->nblocks -= oldsize;
  g->nblocks += size;
  return nb;
}

void* luaM_realloc(lua_State* L, void* block, lu_mem oldsize, lu_mem size) {
  global_State* g = G(L);
  SmallPool* p = &g->pool;
  // Making and freeing small objects is most of the calls: a short path for
  // a slot the free lists hold, and for a freed slot.
  if (p->enabled) {
    if (block == NULL) {
      void* nb = luaM_poolable(size) ? popslot(p, sizeclass(size), size) : NULL;
      if (nb != NULL || size == 0) {
        g->nblocks -= oldsize;
        g->nblocks += size;
        return nb;
      }
    } else if (size == 0 && luaM_poolable(oldsize)) {
      pushslot(p, sizeclass(oldsize), block);
      g->nblocks -= oldsize;
      return NULL;
    }
  }
  return reallocblock(L, block, oldsize, size);
}

void luaM_freecounted(lua_State* L, void* block, lu_mem blocksize, lu_mem counted) {
  luaM_smallrealloc(L, block, blocksize, 0);
  G(L)->nblocks += blocksize - counted;
}
