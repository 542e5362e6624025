// The string table: narrow and wide strings interned side by side.
#include "engine/script/vm/lstring.h"

#include <cstring>

#include "engine/script/vm/lgc.h"
#include "engine/script/vm/lmem.h"
#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lstate.h"

// How many buckets ahead a rehash asks for the strings it will move.
constexpr int kResizeAhead = 16;

void luaS_freeall(lua_State* L) {
  luaM_freearray(L, G(L)->strt.hash, G(L)->strt.size, TString*);
}

void luaS_resize(lua_State* L, int newsize) {
  GCObject** newhash = luaM_newvector(L, newsize, GCObject*);
  stringtable* tb = &G(L)->strt;
  for (int i = 0; i < newsize; i++) newhash[i] = NULL;
  for (int i = 0; i < tb->size; i++) {
    // Strings lie anywhere: the chains a few buckets on are fetched meanwhile.
    if (i + kResizeAhead < tb->size && tb->hash[i + kResizeAhead] != NULL) __builtin_prefetch(tb->hash[i + kResizeAhead]);
    GCObject* p = tb->hash[i];
    while (p) {
      GCObject* next = p->gch.next;
      lu_hash h = gcotots(p)->tsv.hash;
      int h1 = lmod(h, newsize);
      p->gch.next = newhash[h1];
      newhash[h1] = p;
      p = next;
    }
  }
  luaM_freearray(L, tb->hash, tb->size, TString*);
  tb->size = newsize;
  tb->hash = newhash;
}

void luaS_freestr(lua_State* L, TString* ts) {
  if (ts->tsv.tt == LUA_TWSTRING)
    luaM_free(L, ts, sizewstring(ts->tsv.len));
  else
    luaM_free(L, ts, sizestring(ts->tsv.len));
}

static void linkstring(lua_State* L, TString* ts, lu_hash h) {
  stringtable* tb = &G(L)->strt;
  h = lmod(h, tb->size);
  ts->tsv.next = tb->hash[h];
  tb->hash[h] = valtogco(ts);
  tb->nuse++;
  if (tb->nuse > cast(ls_nstr, tb->size) && tb->size <= INT_MAX / 2) luaS_resize(L, tb->size * 2);
}

static TString* newlstr(lua_State* L, const char* str, size_t l, lu_hash h) {
  TString* ts = cast(TString*, luaM_malloc(L, sizestring(l)));
  ts->tsv.len = l;
  ts->tsv.hash = h;
  ts->tsv.marked = G(L)->strt.white;  // not marked
  ts->tsv.tt = LUA_TSTRING;
  ts->tsv.reserved = 0;
  luaO_copybytes(getstr(ts), str, l);  // an empty text may have no buffer at all
  getstr(ts)[l] = '\0';
  linkstring(L, ts, h);
  return ts;
}

// Making a string costs time in its length (copying, and comparing with an
// equal one already interned), so under a step budget every whole KB of it
// takes a step. The budget stops at 1 instead of raising here: strings are
// made where no error may be raised, and the next jump or call raises.
static void chargebytes(lua_State* L, size_t bytes) {
  global_State* g = G(L);
  if (g->stepbudget <= 1) return;  // no budget, or already spent
  size_t cost = bytes >> 10;
  g->stepbudget = cost >= static_cast<size_t>(g->stepbudget - 1) ? 1 : g->stepbudget - static_cast<long>(cost);
}

static inline lu_hash hashstep(lu_hash h, unsigned char c) { return h ^ ((h << 5) + (h >> 2) + c); }

// A narrow text's hash: its bytes from the last to the first, every one of
// them below 32 bytes, else one in each (len / 32 + 1) from the end.
static inline lu_hash hashbytes(const char* str, size_t l) {
  lu_hash h = cast(lu_hash, l);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(str) + l;
  if (l < 32) {  // every byte: four a step, the rest one by one
    for (; l >= 4; l -= 4) {
      p -= 4;
      h = hashstep(h, p[3]);
      h = hashstep(h, p[2]);
      h = hashstep(h, p[1]);
      h = hashstep(h, p[0]);
    }
    for (; l > 0; l--) h = hashstep(h, *--p);
    return h;
  }
  size_t step = (l >> 5) + 1;
  for (size_t l1 = l; l1 >= step; l1 -= step) h = hashstep(h, cast(unsigned char, str[l1 - 1]));
  return h;
}

// The lookup of both entries; `hint', when not null, is the table the new
// string is about to index: its node for the hash is fetched while the
// string table's chain is read.
[[gnu::always_inline]] static inline TString* newlstrwith(lua_State* L, const char* str, size_t l, const Table* hint) {
  chargebytes(L, l);
  lu_hash h = hashbytes(str, l);
  if (hint != NULL) __builtin_prefetch(&hint->node[lmod(h, sizenode(hint))]);
  for (GCObject* o = G(L)->strt.hash[lmod(h, G(L)->strt.size)]; o != NULL; o = o->gch.next) {
    TString* ts = gcotots(o);
    // The stored hash, beside the length in the header, rules out most
    // strings of the same length in the chain without comparing their text.
    // An empty text may come without a buffer (a null pointer): it equals
    // any empty string, with nothing to compare.
    if (ts->tsv.hash == h && ts->tsv.tt == LUA_TSTRING && ts->tsv.len == l && luaO_samebytes(str, getstr(ts), l))
      return ts;
  }
  return newlstr(L, str, l, h);
}

TString* luaS_newlstr(lua_State* L, const char* str, size_t l) { return newlstrwith(L, str, l, NULL); }

TString* luaS_newlstrfor(lua_State* L, const char* str, size_t l, const Table* t) {
  return newlstrwith(L, str, l, t);
}

TString* luaS_newlwstr(lua_State* L, const lua_WChar* str, size_t l) {
  chargebytes(L, l * sizeof(lua_WChar));
  lu_hash h = cast(lu_hash, l);
  size_t step = (l >> 5) + 1;
  for (size_t l1 = l; l1 >= step; l1 -= step) h = h ^ ((h << 5) + (h >> 2) + cast(uint16_t, str[l1 - 1]));
  for (GCObject* o = G(L)->strt.hash[lmod(h, G(L)->strt.size)]; o != NULL; o = o->gch.next) {
    TString* ts = gcotots(o);
    if (ts->tsv.hash == h && ts->tsv.tt == LUA_TWSTRING && ts->tsv.len == l &&
        (l == 0 || memcmp(str, getwstr(ts), l * sizeof(lua_WChar)) == 0))
      return ts;
  }
  TString* ts = cast(TString*, luaM_malloc(L, sizewstring(l)));
  ts->tsv.len = l;
  ts->tsv.hash = h;
  ts->tsv.marked = G(L)->strt.white;  // not marked
  ts->tsv.tt = LUA_TWSTRING;
  ts->tsv.reserved = 0;
  if (l > 0) memcpy(getwstr(ts), str, l * sizeof(lua_WChar));
  getwstr(ts)[l] = 0;
  linkstring(L, ts, h);
  return ts;
}

Udata* luaS_newudata(lua_State* L, size_t s) {
  Udata* u = cast(Udata*, luaM_malloc(L, sizeudata(s)));
  u->uv.marked = cast(lu_byte, (1 << 1) | G(L)->strt.white);  // not finalised, not marked
  u->uv.tt = LUA_TUSERDATA;
  u->uv.len = s;
  const TObject* mt = typemeta(L, LUA_TUSERDATA);
  u->uv.metatable = ttistable(mt) ? hvalue(mt) : hvalue(defaultmeta(L));
  u->uv.next = G(L)->rootudata;
  G(L)->rootudata = valtogco(u);
  return u;
}
