// The collector: mark from the roots (registry, default and per-type
// metatables, threads), separate userdata to finalise, clear weak tables,
// sweep, then run finalisers.
#include "engine/script/vm/lgc.h"

#include <cstring>

#include "engine/script/vm/ldebug.h"
#include "engine/script/vm/ldo.h"
#include "engine/script/vm/lfunc.h"
#include "engine/script/vm/lmem.h"
#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lstring.h"
#include "engine/script/vm/ltable.h"
#include "engine/script/vm/ltm.h"

namespace {

// How far ahead the traversals ask for objects they will touch.
constexpr int kMarkAhead = 4;
constexpr int kSweepAhead = 16;
// String tables from this many buckets on are swept with prefetching.
constexpr int kSweepAheadBuckets = 1024;
// Tables from this many nodes on are traversed with prefetching: the large
// ones, whose records and strings lie anywhere. Smaller ones, the libraries'
// among them, are marked at every collection and stay in the cache.
constexpr int kMarkAheadNodes = 128;

struct GCState {
  GCObject* tmark;
  GCObject* wk;
  GCObject* wv;
  GCObject* wkv;
  global_State* g;
  lu_byte strwhite;  // the mark bit's value when not marked (stringtable::white)
  ls_nstr nmarked;   // strings marked
  lu_mem nmarkedgc;  // objects of the rootgc list marked
};

// The mark bit's sense flips at every collection (stringtable::white).
inline bool ismarked(lu_byte white, GCObject* x) { return ((x->gch.marked ^ white) & (1 << MARKBIT)) != 0; }
inline bool ismarked(const GCState* st, GCObject* x) { return ismarked(st->strwhite, x); }
// For an object not marked yet.
inline void setmark(GCObject* x) { x->gch.marked ^= (1 << MARKBIT); }
inline void unmark(lu_byte white, GCObject* x) {
  x->gch.marked = cast(lu_byte, (x->gch.marked & ~(1 << MARKBIT)) | white);
}

void markudata(GCState* st, GCObject* o);

// Marks a string of either kind: an unmarked one's mark bit flips, and it is
// counted, for when every string is marked no sweep of the table is due.
// Without a branch: strings met again are as common as new ones.
static_assert(MARKBIT == 0, "markstring counts with the mark bit's value");
[[gnu::always_inline]] inline void markstring(GCState* st, GCObject* o) {
  lu_byte m = o->gch.marked;
  lu_byte unmarked = cast(lu_byte, ((m ^ st->strwhite) & (1 << MARKBIT)) ^ (1 << MARKBIT));
  o->gch.marked = cast(lu_byte, m ^ unmarked);
  st->nmarked += unmarked;
}

// Marks an unmarked object. Strings and closed upvalues have nothing to
// traverse, nor have native functions without upvalues (most of the
// libraries): those are done here; the others wait on the gray list.
// The objects of the rootgc list are counted as they are marked, so that
// the sweep can end once it has freed all the others.
[[gnu::always_inline]] inline void reallymarkobject(GCState* st, GCObject* o) {
  setmark(o);
  // The kinds found most, functions and tables, are tested first.
  lu_byte tt = o->gch.tt;
  if (tt == LUA_TFUNCTION) {
    st->nmarkedgc++;
    if (gcotocl(o)->c.isC && gcotocl(o)->c.nupvalues == 0) return;
    gcotocl(o)->c.gclist = st->tmark;
    st->tmark = o;
    return;
  }
  if (tt == LUA_TTABLE) {
    st->nmarkedgc++;
    gcotoh(o)->gclist = st->tmark;
    st->tmark = o;
    return;
  }
  switch (tt) {
    case LUA_TUSERDATA:
      markudata(st, o);
      break;
    case LUA_TTHREAD:
      // The main thread is on no list.
      if (gcototh(o) != st->g->mainthread) st->nmarkedgc++;
      gcototh(o)->gclist = st->tmark;
      st->tmark = o;
      break;
    case LUA_TPROTO:
      st->nmarkedgc++;
      gcotop(o)->gclist = st->tmark;
      st->tmark = o;
      break;
    default:  // strings and upvalues: nothing to traverse
      break;
  }
}

[[gnu::always_inline]] inline void markobject(GCState* st, const TObject* o) {
  // Strings, the most common values, are marked by their bit alone.
  if (ttisstring(o) || ttiswstring(o))
    markstring(st, gcvalue(o));
  else if (iscollectable(o) && !ismarked(st, gcvalue(o)))
    reallymarkobject(st, gcvalue(o));
}

// For objects that are never strings.
[[gnu::always_inline]] inline void markvalue(GCState* st, GCObject* o) {
  lua_assert(o == NULL || (o->gch.tt != LUA_TSTRING && o->gch.tt != LUA_TWSTRING));
  if (o != NULL && !ismarked(st, o)) reallymarkobject(st, o);
}

void markudata(GCState* st, GCObject* o) { markvalue(st, valtogco(gcotou(o)->uv.metatable)); }

void traverseproto(GCState* st, Proto* f) {
  if (f->source) markstring(st, valtogco(f->source));
  for (int i = 0; i < f->sizek; i++) markobject(st, &f->k[i]);
  for (int i = 0; i < f->sizeupvalues; i++)
    if (f->upvalues[i]) markstring(st, valtogco(f->upvalues[i]));
  for (int i = 0; i < f->sizep; i++)
    if (f->p[i]) markvalue(st, valtogco(f->p[i]));
  for (int i = 0; i < f->sizelocvars; i++)
    if (f->locvars[i].varname) markstring(st, valtogco(f->locvars[i].varname));
}

void traverseclosure(GCState* st, Closure* cl) {
  if (cl->c.isC) {
    for (int i = 0; i < cl->c.nupvalues; i++) markobject(st, &cl->c.upvalue[i]);
  } else {
    markobject(st, &cl->l.g);
    if (cl->l.p) markvalue(st, valtogco(cl->l.p));
    for (int i = 0; i < cl->l.nupvalues; i++) {
      UpVal* u = cl->l.upvals[i];
      if (u == NULL) continue;
      markobject(st, u->v);
      // Only closed upvalues are on the collector's list; open ones belong
      // to their thread and keep no mark.
      if (u->v == &u->value && !ismarked(st, valtogco(u))) {
        setmark(valtogco(u));
        st->nmarkedgc++;
      }
    }
  }
}

void checkstacksizes(lua_State* L, StkId max) {
  int used = cast(int, L->ci - L->base_ci);
  if (4 * used < L->size_ci && 2 * BASIC_CI_SIZE < L->size_ci) luaD_reallocCI(L, L->size_ci / 2);
  used = cast(int, max - L->stack);
  if (4 * used < L->stacksize && 2 * (BASIC_STACK_SIZE + EXTRA_STACK) < L->stacksize)
    luaD_reallocstack(L, L->stacksize / 2);
}

void traversestack(GCState* st, lua_State* L1) {
  markobject(st, gt(L1));
  StkId lim = L1->top;
  for (CallInfo* ci = L1->base_ci; ci <= L1->ci; ci++) {
    if (lim < ci->top) lim = ci->top;
  }
  StkId o;
  for (o = L1->stack; o < L1->top; o++) markobject(st, o);
  for (; o <= lim && o < L1->stack + L1->stacksize; o++) setnilvalue(o);
  checkstacksizes(L1, lim);
}

// The counts and the gray list of the mark, held in locals by the node loop
// below: the mark bits are bytes, whose stores the compiler takes to reach
// any memory, so fields of the GCState would be reloaded and stored again at
// every mark.
[[gnu::always_inline]] inline void loadmarks(const GCState* st, lu_byte& white, ls_nstr& nmarked, lu_mem& nmarkedgc,
                                             GCObject*& tmark) {
  white = st->strwhite;
  nmarked = st->nmarked;
  nmarkedgc = st->nmarkedgc;
  tmark = st->tmark;
}

[[gnu::always_inline]] inline void storemarks(GCState* st, ls_nstr nmarked, lu_mem nmarkedgc, GCObject* tmark) {
  st->nmarked = nmarked;
  st->nmarkedgc = nmarkedgc;
  st->tmark = tmark;
}

// markobject with the state in locals. Strings, tables and functions (nearly
// all a table holds) are done here; the rare others through markobject.
[[gnu::always_inline]] inline void marklocal(GCState* st, const TObject* o, lu_byte& white, ls_nstr& nmarked,
                                             lu_mem& nmarkedgc, GCObject*& tmark) {
  if (ttisstring(o) || ttiswstring(o)) {
    GCObject* s = gcvalue(o);
    lu_byte m = s->gch.marked;
    lu_byte unmarked = cast(lu_byte, ((m ^ white) & (1 << MARKBIT)) ^ (1 << MARKBIT));
    s->gch.marked = cast(lu_byte, m ^ unmarked);
    nmarked += unmarked;
  } else if (ttisfunction(o)) {
    GCObject* f = gcvalue(o);
    if (!ismarked(white, f)) {
      setmark(f);
      nmarkedgc++;
      if (!gcotocl(f)->c.isC || gcotocl(f)->c.nupvalues != 0) {
        gcotocl(f)->c.gclist = tmark;
        tmark = f;
      }
    }
  } else if (ttistable(o)) {
    GCObject* t = gcvalue(o);
    if (!ismarked(white, t)) {
      setmark(t);
      nmarkedgc++;
      gcotoh(t)->gclist = tmark;
      tmark = t;
    }
  } else if (iscollectable(o)) {
    storemarks(st, nmarked, nmarkedgc, tmark);
    markobject(st, o);
    loadmarks(st, white, nmarked, nmarkedgc, tmark);
  }
}

// The nodes of a table whose keys and values are strong, from `n' down to
// `node'. The objects the nodes point at lie anywhere: in a large table,
// asking early for those a few nodes on lets their misses overlap.
[[gnu::always_inline]] inline void marknodes(GCState* st, Node* node, Node* n) {
  lu_byte white;
  ls_nstr nmarked;
  lu_mem nmarkedgc;
  GCObject* tmark;
  loadmarks(st, white, nmarked, nmarkedgc, tmark);
  if (n - node >= kMarkAheadNodes) {
    for (; n - kMarkAhead > node; n--) {
      const TObject* ahead = gval(n - 1 - kMarkAhead);
      if (iscollectable(ahead)) __builtin_prefetch(gcvalue(ahead));
      if (!ttisnil(gval(n - 1))) {
        marklocal(st, gkey(n - 1), white, nmarked, nmarkedgc, tmark);
        marklocal(st, gval(n - 1), white, nmarked, nmarkedgc, tmark);
      }
    }
  }
  while (n-- > node) {
    if (!ttisnil(gval(n))) {
      lua_assert(!ttisnil(gkey(n)));
      marklocal(st, gkey(n), white, nmarked, nmarkedgc, tmark);
      marklocal(st, gval(n), white, nmarked, nmarkedgc, tmark);
    }
  }
  storemarks(st, nmarked, nmarkedgc, tmark);
}

// Reads the "__mode" of a table's metatable and answers whether it is weak.
int traversetable(GCState* st, Table* h) {
  int weakkey = 0, weakvalue = 0;
  markvalue(st, valtogco(h->metatable));
  const TObject* mode = gfasttm(st->g, h->metatable, TM_MODE);
  if (mode && ttisstring(mode)) {
    weakkey = (strchr(svalue(mode), 'k') != NULL);
    weakvalue = (strchr(svalue(mode), 'v') != NULL);
    if (weakkey || weakvalue) {
      GCObject** weaklist;
      h->marked &= ~((1 << KEYWEAKBIT) | (1 << VALUEWEAKBIT));
      h->marked |= cast(lu_byte, (weakkey << KEYWEAKBIT) | (weakvalue << VALUEWEAKBIT));
      weaklist = (weakkey && weakvalue) ? &st->wkv : (weakkey) ? &st->wk : &st->wv;
      h->gclist = *weaklist;
      *weaklist = valtogco(h);
    }
  }
  if (!weakvalue) {
    for (int i = h->sizearray; i--;) {
      if (i >= kMarkAhead && iscollectable(&h->array[i - kMarkAhead]))
        __builtin_prefetch(gcvalue(&h->array[i - kMarkAhead]));
      markobject(st, &h->array[i]);
    }
  }
  Node* node = h->node;
  Node* n = node + sizenode(h);
  if (weakkey || weakvalue) {
    while (n-- > node) {
      if (!ttisnil(gval(n))) {
        lua_assert(!ttisnil(gkey(n)));
        if (!weakkey) markobject(st, gkey(n));
        if (!weakvalue) markobject(st, gval(n));
      }
    }
    return 1;
  }
  marknodes(st, node, n);
  return 0;
}

void propagatemarks(GCState* st) {
  while (st->tmark) {
    GCObject* o = st->tmark;
    switch (o->gch.tt) {
      case LUA_TTABLE:
        st->tmark = gcotoh(o)->gclist;
        traversetable(st, gcotoh(o));
        break;
      case LUA_TFUNCTION:
        st->tmark = gcotocl(o)->c.gclist;
        traverseclosure(st, gcotocl(o));
        break;
      case LUA_TTHREAD:
        st->tmark = gcototh(o)->gclist;
        traversestack(st, gcototh(o));
        break;
      case LUA_TPROTO:
        st->tmark = gcotop(o)->gclist;
        traverseproto(st, gcotop(o));
        break;
      default:
        lua_assert(0);
        st->tmark = NULL;
    }
  }
}

// Strings (of both kinds) are values, never cleared from weak tables.
bool valismarked(GCState* st, const TObject* o) {
  if (ttisstring(o) || ttiswstring(o)) {
    markstring(st, gcvalue(o));  // kept, so it must survive the sweep
    return true;
  }
  if (!iscollectable(o)) return true;
  return ismarked(st, gcvalue(o));
}

void cleartablekeys(GCState* st, GCObject* l) {
  while (l) {
    Table* h = gcotoh(l);
    for (int i = sizenode(h); i--;) {
      Node* n = gnode(h, i);
      if (!ttisnil(gval(n)) && !valismarked(st, gkey(n))) {
        setnilvalue(gval(n));
      }
    }
    l = h->gclist;
  }
}

void cleartablevalues(GCState* st, GCObject* l) {
  while (l) {
    Table* h = gcotoh(l);
    for (int i = h->sizearray; i--;) {
      TObject* o = &h->array[i];
      if (!valismarked(st, o)) setnilvalue(o);
    }
    for (int i = sizenode(h); i--;) {
      Node* n = gnode(h, i);
      if (!ttisnil(gval(n)) && !valismarked(st, gval(n))) setnilvalue(gval(n));
    }
    l = h->gclist;
  }
}

void freeobj(lua_State* L, GCObject* o) {
  // The kinds scripts make most, tested first.
  if (o->gch.tt == LUA_TTABLE) {
    luaH_free(L, gcotoh(o));
    return;
  }
  if (o->gch.tt == LUA_TUPVAL) {
    luaM_smallrealloc(L, o, sizeof(UpVal), 0);
    return;
  }
  switch (o->gch.tt) {
    case LUA_TPROTO:
      luaF_freeproto(L, gcotop(o));
      break;
    case LUA_TFUNCTION:
      luaF_freeclosure(L, gcotocl(o));
      break;
    case LUA_TUPVAL:
      luaM_smallrealloc(L, o, sizeof(UpVal), 0);
      break;
    case LUA_TTABLE:
      luaH_free(L, gcotoh(o));
      break;
    case LUA_TTHREAD:
      luaE_freethread(L, gcototh(o));
      break;
    case LUA_TSTRING:
    case LUA_TWSTRING:
      G(L)->strt.nuse--;
      luaS_freestr(L, gcotots(o));
      break;
    case LUA_TUSERDATA:
      luaM_free(L, o, sizeudata(udatablocksize(gcotou(o))));
      break;
    default:
      lua_assert(0);
  }
}

// Frees the objects of a list neither marked nor fixed (all of them when
// `all'). The survivors keep their mark bit, which reads "not marked" once
// the collection flips its sense.
void sweeplist(lua_State* L, GCObject** p, int all) {
  GCObject* curr;
  lu_byte white = G(L)->strt.white;
  while ((curr = *p) != NULL) {
    GCObject* next = curr->gch.next;
    __builtin_prefetch(next);  // a prefetch of the list's null end is harmless
    if (!all && ((curr->gch.marked ^ white) & ((1 << MARKBIT) | (1 << FIXEDBIT)))) {
      p = &curr->gch.next;
    } else {
      *p = next;
      freeobj(L, curr);
    }
  }
}

// A thread freed by sweepgc closed its open upvalues onto the head of the
// list, up to `head'. A sweep still at the head (`p') meets them next and
// keeps them, as they count as marked: they are kept now and unmarked for the
// next collection; otherwise they count as marked in the next one too.
// Answers where the sweep goes on.
GCObject** markclosedupvals(global_State* g, GCObject** p, GCObject* head, lu_byte white) {
  bool athead = (p == &g->rootgc);
  for (GCObject* o = g->rootgc; o != head; o = o->gch.next) {
    o->gch.marked = cast(lu_byte, athead ? white ^ (1 << MARKBIT) : white);
    if (athead) p = &o->gch.next;
  }
  return p;
}

// sweeplist for the rootgc list: new objects stand at its head, and the old
// ones that live, often most, behind them. Survivors keep their mark (its
// sense flips), so once it has freed as many objects as the mark left out,
// the rest is marked and the sweep ends there.
// Flattened: the frees of the common kinds are written inline.
[[gnu::flatten]] void sweepgc(lua_State* L, lu_mem nmarkedgc) {
  global_State* g = G(L);
  lu_byte white = g->strt.white;
  lu_mem unreached = cast(uint32_t, g->strt.nrootgc - cast(uint32_t, nmarkedgc));
  lu_mem dead = unreached;
  GCObject** p = &g->rootgc;
  GCObject* curr;
  while (dead != 0 && (curr = *p) != NULL) {
    GCObject* next = curr->gch.next;
    __builtin_prefetch(next);  // a prefetch of the list's null end is harmless
    if ((curr->gch.marked ^ white) & ((1 << MARKBIT) | (1 << FIXEDBIT))) {
      p = &curr->gch.next;
      continue;
    }
    *p = next;
    dead--;
    // The kinds scripts make most, tested first.
    lu_byte tt = curr->gch.tt;
    if (tt == LUA_TTABLE) {
      luaH_free(L, gcotoh(curr));
    } else if (tt == LUA_TFUNCTION) {
      luaF_freeclosure(L, gcotocl(curr));
    } else if (tt == LUA_TUPVAL) {
      luaM_smallrealloc(L, curr, sizeof(UpVal), 0);
    } else if (tt == LUA_TTHREAD) {
      GCObject* head = g->rootgc;
      luaE_freethread(L, gcototh(curr));
      p = markclosedupvals(g, p, head, white);
    } else {
      freeobj(L, curr);
    }
  }
  g->strt.nrootgc -= cast(uint32_t, unreached - dead);
}

// One bucket's chain of the string table: frees the strings neither marked
// nor fixed (all of them when `all'). The survivors keep their mark bit,
// which reads "not marked" once the collection flips its sense.
[[gnu::always_inline]] inline void sweepchain(lua_State* L, stringtable* tb, GCObject** p, int all) {
  GCObject* curr;
  lu_byte white = tb->white;
  while ((curr = *p) != NULL) {
    lu_byte marked = curr->gch.marked;
    // Marked (the bit differs from white) or fixed: kept.
    if (!all && ((marked ^ white) & ((1 << MARKBIT) | (1 << FIXEDBIT)))) {
      p = &curr->gch.next;
    } else {
      *p = curr->gch.next;
      tb->nuse--;
      luaS_freestr(L, gcotots(curr));
    }
  }
}

// sweeplist for the string table's chains, written out: most buckets hold
// one string or none, so a call per bucket costs as much as the sweep.
void sweepstrings(lua_State* L, int all) {
  stringtable* tb = &G(L)->strt;
  GCObject** hash = tb->hash;
  int size = tb->size;
  int i = 0;
  // In a large table the chains' first strings, a few buckets on, are
  // fetched meanwhile; a small one is in the cache already.
  if (size >= kSweepAheadBuckets) {
    for (; i < size - kSweepAhead; i++) {
      if (hash[i + kSweepAhead] != NULL) __builtin_prefetch(hash[i + kSweepAhead]);
      if (hash[i] != NULL) sweepchain(L, tb, &hash[i], all);
    }
  }
  for (; i < size; i++)
    if (hash[i] != NULL) sweepchain(L, tb, &hash[i], all);
}

void checkSizes(lua_State* L, lu_mem deadmem) {
  if (G(L)->strt.nuse < cast(ls_nstr, G(L)->strt.size / 4) && G(L)->strt.size > MINSTRTABSIZE * 2)
    luaS_resize(L, G(L)->strt.size / 2);
  if (luaZ_sizebuffer(&G(L)->buff) > LUA_MINBUFFER * 2) {
    size_t newsize = luaZ_sizebuffer(&G(L)->buff) / 2;
    luaZ_resizebuffer(L, &G(L)->buff, newsize);
  }
  lu_mem inuse = G(L)->nblocks;
  G(L)->GCthreshold = (2 * inuse > deadmem) ? 2 * inuse - deadmem : inuse;
}

void markroot(GCState* st, lua_State* L) {
  global_State* g = st->g;
  for (int i = 0; i < g->strt.nfixed; i++) markstring(st, valtogco(g->strt.fixed[i]));
  markobject(st, defaultmeta(L));
  for (int i = 0; i < NUM_TYPETAGS; i++) markobject(st, &g->typeMetatables[i]);
  markobject(st, registry(L));
  traversestack(st, g->mainthread);
  if (L != g->mainthread) markvalue(st, valtogco(L));
}

// Answers the bytes of the userdata due for finalising; `nmarkedgc' gets the
// number of objects of the rootgc list reached.
lu_mem mark(lua_State* L, lu_mem* nmarkedgc) {
  GCState st;
  st.g = G(L);
  st.tmark = NULL;
  st.wkv = st.wk = st.wv = NULL;
  st.strwhite = G(L)->strt.white;
  st.nmarked = 0;
  st.nmarkedgc = 0;
  markroot(&st, L);
  propagatemarks(&st);
  cleartablevalues(&st, st.wkv);
  cleartablevalues(&st, st.wv);
  GCObject* wkv = st.wkv;
  st.wkv = NULL;
  st.wv = NULL;
  lu_mem deadmem = 0;
  luaC_separateudata(L);
  for (GCObject* u = G(L)->tmudata; u; u = u->gch.next) {
    deadmem += sizeudata(udatablocksize(gcotou(u)));
    markvalue(&st, u);
  }
  propagatemarks(&st);
  cleartablekeys(&st, wkv);
  cleartablekeys(&st, st.wk);
  cleartablevalues(&st, st.wv);
  cleartablekeys(&st, st.wkv);
  cleartablevalues(&st, st.wkv);
  G(L)->strt.nmarked = st.nmarked;
  *nmarkedgc = st.nmarkedgc;
  return deadmem;
}

void callfinaliser(lua_State* L, void* ud) {
  luaD_call(L, restorestack(L, *static_cast<ptrdiff_t*>(ud)), 0);
}

void do1gcTM(lua_State* L, Udata* udata) {
  const TObject* tm = fasttm(L, udata->uv.metatable, TM_GC);
  if (tm != NULL && ttisfunction(tm)) {
    setobj2s(L->top, tm);
    setuvalue(L->top + 1, udata);
    L->top += 2;
    if (L->errorJmp != NULL) {
      // Inside a protected call a finaliser's error goes up to it, so
      // collectgarbage() in a script reports it.
      luaD_call(L, L->top - 2, 0);
      return;
    }
    // A collection started by native code outside any protected call (any
    // allocating API call) would take the error to the panic and end the
    // process: drop it instead and go on with the other finalisers.
    ptrdiff_t func = savestack(L, L->top - 2);
    if (luaD_pcall(L, callfinaliser, &func, func, 0) != 0) L->top = restorestack(L, func);
  }
}

}

// Moves unmarked userdata with a "__gc" metamethod to the finalisation list.
void luaC_separateudata(lua_State* L) {
  GCObject** p = &G(L)->rootudata;
  GCObject* curr;
  GCObject* collected = NULL;
  GCObject** lastcollected = &collected;
  while ((curr = *p) != NULL) {
    lua_assert(curr->gch.tt == LUA_TUSERDATA);
    if (ismarked(G(L)->strt.white, curr) || !(curr->gch.marked & (1 << FINALIZEDBIT)))
      p = &curr->gch.next;
    else if (fasttm(L, gcotou(curr)->uv.metatable, TM_GC) == NULL) {
      curr->gch.marked &= cast(lu_byte, ~(1 << FINALIZEDBIT));
      p = &curr->gch.next;
    } else {
      *p = curr->gch.next;
      curr->gch.next = NULL;
      *lastcollected = curr;
      lastcollected = &curr->gch.next;
    }
  }
  *lastcollected = G(L)->tmudata;
  G(L)->tmudata = collected;
}

void luaC_callGCTM(lua_State* L) {
  lu_byte oldah = L->allowhook;
  L->allowhook = 0;
  L->top++;
  while (G(L)->tmudata != NULL) {
    GCObject* o = G(L)->tmudata;
    Udata* udata = gcotou(o);
    G(L)->tmudata = udata->uv.next;
    udata->uv.next = G(L)->rootudata;
    G(L)->rootudata = o;
    setuvalue(L->top - 1, udata);
    unmark(G(L)->strt.white, o);
    udata->uv.marked &= cast(lu_byte, ~(1 << FINALIZEDBIT));
    do1gcTM(L, udata);
  }
  L->top--;
  L->allowhook = oldah;
}

void luaC_callallgcTM(lua_State* L) {
  // Every userdata still alive is now garbage: mark all as unreached.
  for (GCObject* o = G(L)->rootudata; o; o = o->gch.next) unmark(G(L)->strt.white, o);
  luaC_separateudata(L);
  luaC_callGCTM(L);
}

void luaC_sweep(lua_State* L, int all, lu_mem nmarkedgc) {
  if (all) all = 256;
  sweeplist(L, &G(L)->rootudata, all);
  stringtable* tb = &G(L)->strt;
  // When the mark found every string, none is freed: the table's walk is
  // skipped, and flipping the mark's sense unmarks them all.
  if (all || tb->nmarked != tb->nuse) sweepstrings(L, all);
  if (all)
    sweeplist(L, &G(L)->rootgc, all);
  else
    sweepgc(L, nmarkedgc);
  tb->white ^= (1 << MARKBIT);
}

void luaC_freeall(lua_State* L) {
  sweeplist(L, &G(L)->rootudata, 1);
  sweeplist(L, &G(L)->tmudata, 1);
  sweeplist(L, &G(L)->rootgc, 1);
  sweepstrings(L, 1);
}

void luaC_collectgarbage(lua_State* L) {
  lu_mem nmarkedgc;
  lu_mem deadmem = mark(L, &nmarkedgc);
  luaC_sweep(L, 0, nmarkedgc);
  checkSizes(L, deadmem);
  luaC_callGCTM(L);
}
