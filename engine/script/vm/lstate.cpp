// Opening and closing states, threads.
#include "engine/script/vm/lstate.h"

#include <cstdlib>

#include "engine/script/vm/ldebug.h"
#include "engine/script/vm/ldo.h"
#include "engine/script/vm/lfunc.h"
#include "engine/script/vm/lgc.h"
#include "engine/script/vm/llex.h"
#include "engine/script/vm/lmem.h"
#include "engine/script/vm/lstring.h"
#include "engine/script/vm/ltable.h"
#include "engine/script/vm/ltm.h"

namespace {

// Ignores the user data, the old size and the two trailing arguments. A new size of zero frees the
// block and returns NULL. Any other size goes through realloc, which also allocates fresh when
// block is NULL.
void* default_alloc(void* ud, void* block, size_t osize, size_t nsize, int unused, int tag) {
  (void)ud;
  (void)osize;
  (void)unused;
  (void)tag;
  if (nsize == 0) {
    free(block);
    return NULL;
  }
  return realloc(block, nsize);
}

// Does nothing and returns 0; openstate installs it as g->panic.
int default_panic(lua_State* L) {
  (void)L;
  return 0;
}

void stack_init(lua_State* L1, lua_State* L) {
  // Allocates with L's allocator but fills in L1. EXTRA_STACK slack slots lie past stack_last, so
  // stack_last marks the last slot in normal use, not the array's end.
  L1->stack = luaM_newvector(L, BASIC_STACK_SIZE + EXTRA_STACK, TObject);
  L1->stacksize = BASIC_STACK_SIZE + EXTRA_STACK;
  L1->top = L1->stack;
  L1->stack_last = L1->stack + (L1->stacksize - EXTRA_STACK) - 1;
  for (StkId o = L1->stack; o < L1->stack + L1->stacksize; o++) setnilvalue(o);
  L1->base_ci = luaM_newvector(L, BASIC_CI_SIZE, CallInfo);
  L1->ci = L1->base_ci;
  L1->ci->state = CI_C;
  L1->ci->nresults = 0;
  // A nil is pushed below base, so the first C frame begins one slot above the stack bottom and
  // may use LUA_MINSTACK slots above it.
  setnilvalue(L1->top++);
  L1->base = L1->ci->base = L1->top;
  L1->ci->top = L1->top + LUA_MINSTACK;
  L1->size_ci = BASIC_CI_SIZE;
  L1->end_ci = L1->base_ci + L1->size_ci;
}

void freestack(lua_State* L, lua_State* L1) {
  // Frees the same counts that stack_init recorded in size_ci and stacksize.
  luaM_freearray(L, L1->base_ci, L1->size_ci, CallInfo);
  luaM_freearray(L, L1->stack, L1->stacksize, TObject);
}

void preinit_state(lua_State* L) {
  L->stack = NULL;
  L->stacksize = 0;
  L->errorJmp = NULL;
  L->hookmask = 0;
  L->allowhook = 1;
  L->allocTag = 0;
  L->openupval = NULL;
  L->size_ci = 0;
  L->nCcalls = 0;
  L->baseCcalls = 0;
  L->base_ci = L->ci = NULL;
  L->errfunc = 0;
  L->gclist = NULL;
  // Leaves the thread with no stack and a nil globals slot; the caller must run stack_init and set
  // the globals afterwards.
  setnilvalue(gt(L));
}

Table* newplaintable(lua_State* L, int narray, int lnhash) {
  Table* t = luaH_new(L, narray, lnhash);
  return t;
}

// Runs protected: everything of lua_open after the two records exist.
void f_luaopen(lua_State* L, void* ud) {
  (void)ud;
  global_State* g = G(L);
  // Runs under luaD_rawrunprotected, so an allocation failure from here on unwinds to openstate,
  // which then calls close_state.
  stack_init(L, L);
  for (int i = 0; i < NUM_TYPETAGS; i++) setnilvalue(&g->typeMetatables[i]);
  // The default metatable is an empty table that is its own metatable.
  Table* dm = newplaintable(L, 0, 0);
  dm->metatable = dm;
  sethvalue(defaultmeta(L), dm);
  // Starts at 1, so typeMetatables[0] stays nil while every other tag gets its own empty table
  // whose metatable is dm.
  for (int i = 1; i < NUM_TYPETAGS; i++) {
    Table* t = newplaintable(L, 0, 0);
    t->metatable = dm;
    sethvalue(&g->typeMetatables[i], t);
  }
  sethvalue(gt(L), newplaintable(L, 0, 4));  // globals: 16 nodes
  sethvalue(registry(L), newplaintable(L, 4, 4));
  luaS_resize(L, MINSTRTABSIZE);
  luaT_init(L);
  luaX_init(L);
  luaS_fix(L, luaS_newliteral(L, MEMERRMSG));
  // The first collection threshold is four times the bytes counted so far.
  g->GCthreshold = 4 * G(L)->nblocks;
}

void close_state(lua_State* L) {
  // Also reached when opening fails, so it must cope with a state that is only partly built.
  luaF_close(L, L->stack);
  if (G(L)) {
    luaC_freeall(L);
    luaS_freeall(L);
    luaZ_freebuffer(L, &G(L)->buff);
  }
  freestack(L, L);
  global_State* g = G(L);
  luaM_freepool(&g->pool);
  // The allocator and its user data are copied out first because g, which holds them, is freed
  // last.
  lua_Alloc f = g->alloc;
  void* ud = g->allocUserData;
  f(ud, L, sizeof(lua_State), 0, 0, 0);
  f(ud, g, sizeof(global_State), 0, 0, 0);
}

void callallgcTM(lua_State* L, void* ud) {
  (void)ud;
  luaC_callallgcTM(L);
}

}

lua_State* luaE_newthread(lua_State* L) {
  lua_State* L1 = cast(lua_State*, luaM_malloc(L, sizeof(lua_State)));
  // Linked into the collector's list before its fields are set; it shares L's global state and
  // globals table.
  luaC_link(L, valtogco(L1), LUA_TTHREAD);
  preinit_state(L1);
  L1->l_G = L->l_G;
  stack_init(L1, L);
  setobj2n(gt(L1), gt(L));
  return L1;
}

void luaE_freethread(lua_State* L, lua_State* L1) {
  // Close the thread's open upvalues: they survive on the collector's list
  // (the sweep that frees the thread sets their mark).
  UpVal* p;
  while ((p = ngcotouv(L1->openupval)) != NULL) {
    // Closes the upvalue by copying the stack value into the upvalue itself, then hands it to the
    // collector so closures still holding it keep it alive.
    setobj(&p->value, p->v);
    p->v = &p->value;
    L1->openupval = p->next;
    luaC_link(L, valtogco(p), LUA_TUPVAL);
  }
  freestack(L, L1);
  luaM_freelem(L, L1);
}

namespace {

lua_State* openstate(lua_Alloc f, void* ud, int pooled) {
  lua_State* L = cast(lua_State*, f(ud, NULL, 0, sizeof(lua_State), 0, 0));
  if (L == NULL) return NULL;
  global_State* g = cast(global_State*, f(ud, NULL, 0, sizeof(global_State), 0, 0));
  // If the second record cannot be allocated, the first is freed so nothing leaks.
  if (g == NULL) {
    f(ud, L, sizeof(lua_State), 0, 0, 0);
    return NULL;
  }
  L->next = NULL;
  L->tt = LUA_TTHREAD;
  L->marked = 0;
  // Every field close_state reads is set before the protected open runs, so a failure there can
  // still be torn down.
  preinit_state(L);
  L->l_G = g;
  g->alloc = f;
  g->allocUserData = ud;
  luaM_initpool(&g->pool, f, ud, pooled);
  g->mainthread = L;
  g->GCthreshold = 0;
  g->strt.size = 0;
  g->strt.nuse = 0;
  g->strt.hash = NULL;
  g->strt.white = 0;
  g->strt.nmarked = 0;
  g->strt.nfixed = 0;
  g->strt.nrootgc = 0;
  setnilvalue(registry(L));
  setnilvalue(defaultmeta(L));
  for (int i = 0; i < NUM_TYPETAGS; i++) setnilvalue(&g->typeMetatables[i]);
  luaZ_initbuffer(L, &g->buff);
  g->panic = default_panic;
  g->nestedresumes = 0;
  g->gcstress = 0;
  g->stepbudget = 0;
  g->rootgc = NULL;
  g->rootudata = NULL;
  g->tmudata = NULL;
  setnilvalue(gkey(g->dummynode));
  setnilvalue(gval(g->dummynode));
  g->dummynode->i_key.nk.next = 0;
  g->nblocks = sizeof(lua_State) + sizeof(global_State);
  for (int i = 0; i < TM_N; i++) g->tmname[i] = NULL;
  if (luaD_rawrunprotected(L, f_luaopen, NULL) != 0) {
    close_state(L);
    L = NULL;
  }
  return L;
}

}  // namespace

lua_State* lua_openalloc(lua_Alloc f, void* ud) { return openstate(f, ud, 0); }

lua_State* luaE_openpooled(lua_Alloc f, void* ud) { return openstate(f, ud, 1); }

// Uses the pool unless the build runs under ASan.
lua_State* lua_open(void) { return openstate(default_alloc, NULL, !POOL_UNDER_ASAN); }

void lua_close(lua_State* L) {
  // Always closes through the main thread, whichever thread is passed in.
  L = G(L)->mainthread;
  luaF_close(L, L->stack);
  luaC_separateudata(L);
  L->errfunc = 0;
  // The call stack is reset and the finalizer pass is rerun until it finishes without error, so
  // one failing finalizer does not stop the rest.
  do {
    L->ci = L->base_ci;
    L->base = L->top = L->ci->base;
    L->nCcalls = 0;
  } while (luaD_rawrunprotected(L, callallgcTM, NULL) != 0);
  lua_assert(G(L)->tmudata == NULL);
  close_state(L);
}
