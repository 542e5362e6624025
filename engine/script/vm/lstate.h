// The global state shared by all threads of one script state, and the thread.
#pragma once

#include "engine/script/vm/lmem.h"
#include "engine/script/vm/lobject.h"
#include "engine/script/vm/ltm.h"
#include "engine/script/vm/lzio.h"

struct lua_longjmp;  // defined in ldo.cpp

// Table of all strings (narrow and wide).
struct stringtable {
  GCObject** hash;
  ls_nstr nuse;  // strings held
  int size;
  // The mark bit of every collectable object flips its sense at every
  // collection, so that survivors need no unmarking: a collection after which
  // every string lives needs no sweep of this table, and the sweep of the
  // other objects ends at the last one the mark left out. `white' is the
  // bit's value for "not marked" now.
  lu_byte white;
  ls_nstr nmarked;  // strings marked by this collection's mark
  // The fixed strings (reserved words, metamethod names, the memory error's
  // message), marked first by every collection so that all strings count.
  static constexpr int kMaxFixed = 64;
  TString* fixed[kMaxFixed];
  int nfixed;
  // Not about strings: the objects on global_State::rootgc, kept in room the
  // layout has here, so that the global state, whose size counts as bytes in
  // use, does not grow. 32 bits: the sweep works with their difference from
  // the marked ones, exact unless 2^32 objects die at once.
  uint32_t nrootgc;
};

// Call-record state bits.
#define CI_C (1 << 0)         // the record runs a native function
#define CI_HASFRAME (1 << 1)  // entered through luaD_call with its own interpreter loop
#define CI_CALLING (1 << 2)   // kept for the record layout; unused
#define CI_SAVEDPC (1 << 3)   // a script frame whose saved pc is current
#define CI_YIELD (1 << 4)     // the thread is suspended in this native call

// One call record.
struct CallInfo {
  StkId base;  // first argument slot
  StkId top;   // end of the frame
  int state;   // CI_ bits
  int nresults;  // results the caller expects (LUA_MULTRET for all)
  union {
    struct {  // script frames
      const Instruction* savedpc;
      int tailcalls;  // frames replaced by tail calls
    } l;
    struct {  // native frames
      int dummy;
    } c;
  } u;
};

#define curr_func(L) (clvalue(L->base - 1))
#define ci_func(ci) (clvalue((ci)->base - 1))
#define f_isLua(ci) (!((ci)->state & CI_C))
#define isLua(ci) (ttisfunction((ci)->base - 1) && f_isLua(ci))

// The state shared by all threads.
struct global_State {
  stringtable strt;
  lua_Alloc alloc;
  void* allocUserData;
  SmallPool pool;  // small blocks, when the state pools them
  GCObject* rootgc;      // collectable objects other than strings and userdata
  GCObject* rootudata;   // all userdata
  GCObject* tmudata;     // userdata whose finaliser is due
  Mbuffer buff;          // scratch space of the concatenation
  lu_mem GCthreshold;
  lu_mem nblocks;        // bytes in use
  lua_CFunction panic;
  TObject _registry;
  TObject _defaultmeta;
  struct lua_State* mainthread;
  Node dummynode[1];  // the shared hash part of tables without one
  TString* tmname[TM_N];
  TObject typeMetatables[NUM_TYPETAGS];
  // Resumes running inside one another; each one nests native frames.
  int nestedresumes;
  // Tests set this to collect at every allocation point.
  int gcstress;
  // Tests and fuzzers set this to bound a run: when above 0, every jump,
  // call and pattern-matching step takes one from it, and so does every KB
  // of a string made (down to 1 at most); once it is down to 1 each further
  // step raises "step budget exhausted". 0: no bound.
  long stepbudget;
};

// One thread (coroutine) of a state.
struct lua_State {
  CommonHeader;
  StkId top;   // next free slot
  StkId base;  // first slot of the running frame
  global_State* l_G;
  CallInfo* ci;  // the running call record
  StkId stack_last;  // last usable slot (the extra slots lie beyond)
  StkId stack;       // the stack array
  int stacksize;
  CallInfo* end_ci;   // one past the call-record array
  CallInfo* base_ci;  // the call-record array
  unsigned short size_ci;
  unsigned short nCcalls;     // nested calls made from native code
  unsigned short baseCcalls;  // nested native calls when the thread was resumed
  lu_byte hookmask;
  lu_byte allowhook;
  int allocTag;  // handed to the allocator: 1 while the scratch buffer grows
  TObject _gt;   // the globals table
  GCObject* openupval;  // open upvalues, highest slot first
  GCObject* gclist;
  struct lua_longjmp* errorJmp;  // innermost protected level
  ptrdiff_t errfunc;  // error handler as a stack offset, 0 for none
};

#define G(L) (L->l_G)

// luaM_realloc's free-list path written inline, for the places that make and
// free most objects (tables, closures, upvalues): a new small block from its
// class's free list, or a small block back onto it. Everything else, and
// every block under AddressSanitizer, goes through luaM_realloc. The counted
// sizes are the same either way.
inline void* luaM_smallrealloc(lua_State* L, void* block, lu_mem oldsize, lu_mem size) {
#if !POOL_UNDER_ASAN
  global_State* g = G(L);
  SmallPool* p = &g->pool;
  if (p->enabled) {
    if (block == NULL) {
      if (size == 0) {
        g->nblocks -= oldsize;
        return NULL;
      }
      void** list = luaM_poolable(size) ? &p->freelist[(size - 1) / POOL_GRAIN] : NULL;
      if (list != NULL && *list != NULL) {
        void* slot = *list;
        void* next = *static_cast<void**>(slot);
        *list = next;
        // The next slot of this size is asked for now, so that the object
        // made there next finds its memory in the cache.
        if (next != NULL) __builtin_prefetch(next, 1);
        g->nblocks -= oldsize;
        g->nblocks += size;
        return slot;
      }
    } else if (size == 0 && luaM_poolable(oldsize)) {
      void** list = &p->freelist[(oldsize - 1) / POOL_GRAIN];
      *static_cast<void**>(block) = *list;
      *list = block;
      g->nblocks -= oldsize;
      return NULL;
    }
  }
#endif
  return luaM_realloc(L, block, oldsize, size);
}
#define registry(L) (&G(L)->_registry)
#define defaultmeta(L) (&G(L)->_defaultmeta)
#define gt(L) (&L->_gt)
#define typemeta(L, t) (&G(L)->typeMetatables[t])

// Any collectable object.
union GCObject {
  GCheader gch;
  union TString ts;
  union Udata u;
  union Closure cl;
  struct Table h;
  struct Proto p;
  struct UpVal uv;
  struct lua_State th;
};

// Conversions from the union to its members (all start at offset 0).
#define gcotots(o) (reinterpret_cast<union TString*>(o))
#define gcotou(o) (reinterpret_cast<union Udata*>(o))
#define gcotocl(o) (reinterpret_cast<union Closure*>(o))
#define gcotoh(o) (reinterpret_cast<struct Table*>(o))
#define gcotop(o) (reinterpret_cast<struct Proto*>(o))
#define gcotouv(o) (reinterpret_cast<struct UpVal*>(o))
#define ngcotouv(o) (reinterpret_cast<struct UpVal*>(o))
#define gcototh(o) (reinterpret_cast<struct lua_State*>(o))

#define valtogco(v) (cast(GCObject*, (v)))

// A state whose blocks of up to POOL_MAXSMALL bytes come from its pool, the
// pool taking 16 KB chunks from `f'. lua_open makes such states (except under
// AddressSanitizer); lua_openalloc's caller sees every block in its hook.
lua_State* luaE_openpooled(lua_Alloc f, void* ud);
lua_State* luaE_newthread(lua_State* L);
void luaE_freethread(lua_State* L, lua_State* L1);
