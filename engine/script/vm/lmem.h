// The single allocation entry and vector growth, and the small-block pool.
#pragma once

#include "engine/script/vm/llimits.h"

#define MEMERRMSG "not enough memory"

// Blocks of up to POOL_MAXSMALL bytes of a pooled state come from per-size
// free lists carved out of chunks instead of one allocator call each; sizes
// are rounded up to POOL_GRAIN, which keeps every slot aligned as malloc's
// blocks are. Larger blocks go to the state's allocator.
#define POOL_GRAIN 16
#define POOL_MAXSMALL 512
#define POOL_NCLASSES (POOL_MAXSMALL / POOL_GRAIN)
#define POOL_CHUNKSIZE (16 * 1024)

// Under AddressSanitizer, lua_open's states skip the pool so the sanitizer
// sees every block on its own; pooled states made on purpose poison free slots.
#if defined(__SANITIZE_ADDRESS__)
#define POOL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POOL_UNDER_ASAN 1
#endif
#endif
#ifndef POOL_UNDER_ASAN
#define POOL_UNDER_ASAN 0
#endif

struct PoolChunk;

struct SmallPool {
  void* freelist[POOL_NCLASSES];  // freed slots of each size class
  char* bump;                     // the newest chunk's uncarved bytes
  char* bumpend;
  PoolChunk* chunks;              // every chunk, newest first
  lua_Alloc alloc;                // where the chunks come from
  void* allocUserData;
  int enabled;                    // 0: every block goes to the state's allocator
};

// The pool serves a block of this many bytes.
inline bool luaM_poolable(size_t size) { return size > 0 && size <= POOL_MAXSMALL; }

void luaM_initpool(SmallPool* p, lua_Alloc f, void* ud, int enabled);
// A slot of at least `size' bytes (1 to POOL_MAXSMALL), NULL when a new chunk
// cannot be had.
void* luaM_poolalloc(SmallPool* p, size_t size);
void luaM_poolfree(SmallPool* p, void* block, size_t size);
// Returns every chunk to its allocator; the slots go with them.
void luaM_freepool(SmallPool* p);

void* luaM_realloc(lua_State* L, void* oldblock, lu_mem oldsize, lu_mem size);
// Frees a block of `blocksize' bytes of which only `counted' still count as
// in use (a table whose hash part once shared its block).
void luaM_freecounted(lua_State* L, void* block, lu_mem blocksize, lu_mem counted);
void* luaM_growaux(lua_State* L, void* block, int* size, int size_elem, int limit, const char* errormsg);
// Whether luaM_growaux refuses to grow a full vector of `size' elements
// under `limit' (it raises its message then).
bool luaM_atlimit(int size, int limit);

#define luaM_free(L, b, s) luaM_realloc(L, (b), (s), 0)
#define luaM_freelem(L, b) luaM_realloc(L, (b), sizeof(*(b)), 0)
#define luaM_freearray(L, b, n, t) luaM_realloc(L, (b), cast(lu_mem, n) * cast(lu_mem, sizeof(t)), 0)

#define luaM_malloc(L, t) luaM_realloc(L, NULL, 0, (t))
#define luaM_new(L, t) cast(t*, luaM_malloc(L, sizeof(t)))
#define luaM_newvector(L, n, t) cast(t*, luaM_malloc(L, cast(lu_mem, n) * cast(lu_mem, sizeof(t))))

#define luaM_growvector(L, v, nelems, size, t, limit, e) \
  if (((nelems) + 1) > (size)) ((v) = cast(t*, luaM_growaux(L, v, &(size), sizeof(t), limit, e)))

#define luaM_reallocvector(L, v, oldn, n, t) \
  ((v) = cast(t*, luaM_realloc(L, v, cast(lu_mem, oldn) * cast(lu_mem, sizeof(t)), cast(lu_mem, n) * cast(lu_mem, sizeof(t)))))
