// Tables: an array part for integer keys 1..n and a chained scatter hash part
// with Brent's variation, rehashed when the hash part is full.
#include "engine/script/vm/ltable.h"

#include <cmath>
#include <cstring>

#include "engine/script/vm/ldebug.h"
#include "engine/script/vm/ldo.h"
#include "engine/script/vm/lgc.h"
#include "engine/script/vm/lmem.h"
#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lstate.h"

// Array indices and node counts stay below 2^MAXBITS.
#define MAXBITS 24
#define MAXASIZE (1 << MAXBITS)

#define hashpow2(t, n) (gnode(t, lmod((n), sizenode(t))))
#define hashstr(t, str) hashpow2(t, (str)->tsv.hash)
#define hashboolean(t, p) hashpow2(t, p)
#define hashmod(t, n) (gnode(t, ((n) % ((sizenode(t) - 1) | 1))))
#define hashpointer(t, p) hashmod(t, IntPoint(p))

// Numbers hash by the two words of value + 1 (which also makes -0 and 0
// alike), so traversal orders match the language's published tables.
static Node* hashnum(const Table* t, lua_Number n) {
  // Adding 1 makes -0 hash as 0. Numbers too small to change 1 would all
  // hash as 1 and meet in one chain, making every insertion walk all of
  // them: they hash by their own bits.
  lua_Number m = n + 1;
  if (m == 1 && n != 0) m = n;
  uint32_t a[2];
  memcpy(a, &m, sizeof(a));
  return hashmod(t, cast(lu_hash, a[0] + a[1]));
}

Node* luaH_mainposition(const Table* t, const TObject* key) {
  switch (ttype(key)) {
    case LUA_TNUMBER:
      return hashnum(t, nvalue(key));
    case LUA_TSTRING:
    case LUA_TWSTRING:
      return hashstr(t, tsvalue(key));
    case LUA_TBOOLEAN:
      return hashboolean(t, bvalue(key));
    case LUA_TLIGHTUSERDATA:
      return hashpointer(t, pvalue(key));
    default:
      return hashpointer(t, gcvalue(key));
  }
}

// Answers the array index of `key', or -1 when it is not an array key.
static int arrayindex(const TObject* key) {
  if (ttisnumber(key)) {
    lua_Number n = nvalue(key);
    if (n >= 1 && n <= MAXASIZE) {
      int k = cast(int, n);
      if (cast(lua_Number, k) == n) return k;
    }
  }
  return -1;
}

// Index of a key for traversals: array part first, then the hash part.
static int luaH_index(lua_State* L, Table* t, StkId key) {
  if (ttisnil(key)) return -1;
  int i = arrayindex(key);
  if (0 < i && i <= t->sizearray) return i - 1;
  const TObject* v = luaH_get(t, key);
  if (v == &luaO_nilobject) luaG_runerror(L, "invalid key for `next'");
  i = cast(int, (cast(const char*, v) - cast(const char*, gval(gnode(t, 0)))) / sizeof(Node));
  return i + t->sizearray;
}

// The hint fills what was padding: a table's size, and so the memory the
// collector counts, stays as it was.
static_assert(sizeof(void*) != 8 || sizeof(Table) == 64, "Table grew");

// The traversal index of `key' when the node the last `next' returned still
// holds it (a key lives in at most one node), else -2.
static int hintedindex(const Table* t, const TObject* key) {
  int h = t->nexthint - t->sizearray;
  if (h < 0 || h >= sizenode(t) || ttisnil(key)) return -2;
  const TObject* k = gkey(gnode(t, h));
  if (ttype(k) != ttype(key)) return -2;
  // String keys, the common case, are equal when they are the same object.
  if (ttisstring(key) ? gcvalue(k) != gcvalue(key) : !luaO_rawequalObj(k, key)) return -2;
  return t->nexthint;
}

int luaH_next(lua_State* L, Table* t, StkId key) {
  int i = hintedindex(t, key);
  if (i == -2) i = luaH_index(L, t, key);
  for (i++; i < t->sizearray; i++) {
    if (!ttisnil(&t->array[i])) {
      setnvalue(key, cast(lua_Number, i + 1));
      setobj2s(key + 1, &t->array[i]);
      return 1;
    }
  }
  for (i -= t->sizearray; i < sizenode(t); i++) {
    if (!ttisnil(gval(gnode(t, i)))) {
      setobj2s(key, gkey(gnode(t, i)));
      setobj2s(key + 1, gval(gnode(t, i)));
      t->nexthint = i + t->sizearray;
      return 1;
    }
  }
  return 0;
}

// Chooses the array size: the largest n (a power of 2) such that more than
// half of the slots 1..n are in use.
static void computesizes(int nums[], int ntotal, int* narray, int* nhash) {
  int a = nums[0];
  int na = a;
  int n = (na == 0) ? -1 : 0;
  for (int i = 1; i <= MAXBITS && *narray >= twoto(i - 1); i++) {
    if (nums[i] > 0) {
      a += nums[i];
      if (a > twoto(i - 1)) {
        n = i;
        na = a;
      }
    }
  }
  *nhash = ntotal - na;
  *narray = (n == -1) ? 0 : twoto(n);
}

static void numuse(const Table* t, int* narray, int* nhash) {
  int nums[MAXBITS + 1];
  int totaluse = 0;
  int i = luaO_log2(t->sizearray) + 1;
  for (int k = 0; k <= MAXBITS; k++) nums[k] = 0;
  int lg = 0, ttlg = 1;
  i = 1;
  for (; lg <= MAXBITS; lg++) {
    int lim = ttlg;
    if (lim > t->sizearray) {
      lim = t->sizearray;
      if (i > lim) break;
    }
    for (; i <= lim; i++) {
      if (!ttisnil(&t->array[i - 1])) nums[lg]++;
    }
    totaluse += nums[lg];
    ttlg *= 2;
  }
  *narray = totaluse;
  i = sizenode(t);
  while (i--) {
    Node* n = &t->node[i];
    if (!ttisnil(gval(n))) {
      int k = arrayindex(gkey(n));
      if (k >= 0) {
        nums[luaO_log2(k - 1) + 1]++;
        (*narray)++;
      }
      totaluse++;
    }
  }
  computesizes(nums, totaluse, narray, nhash);
}

static void setarrayvector(lua_State* L, Table* t, int size) {
  luaM_reallocvector(L, t->array, t->sizearray, size, TObject);
  for (int i = t->sizearray; i < size; i++) setnilvalue(&t->array[i]);
  t->sizearray = size;
}

// A pooled state makes the hash part of a new table with up to this log2
// node count in the table's block: one block instead of two for the small
// records scripts build, counted as the two would be.
#define MAXLSIZEINLINE 3


static inline void clearnode(Node* n) {
  n->i_key.nk.next = 0;
  setnilvalue(gkey(n));
  setnilvalue(gval(n));
}

// Hash parts from this log2 size on are emptied by one memset.
constexpr int kClearAsBlockLog = 6;

// Installs `node' (2^lsize nodes, lsize > 0) as the hash part, emptied.
static inline void setnodes(Table* t, Node* node, int lsize) {
  int size = twoto(lsize);
  // All-zero bytes are an empty node; a large part is cleared as one block,
  // which writes whole cache lines of the new memory at once.
  static_assert(LUA_TNIL == 0, "an empty node must be all zero bytes");
  if (lsize >= kClearAsBlockLog)
    memset(static_cast<void*>(node), 0, cast(size_t, size) * sizeof(Node));
  else
    for (Node* n = node; n < node + size; n++) clearnode(n);
  t->node = node;
  t->lsizenode = cast(lu_byte, lsize);
  t->firstfree = node + size - 1;
}

static void setnodevector(lua_State* L, Table* t, int lsize) {
  if (lsize == 0) {
    t->node = G(L)->dummynode;
    lua_assert(ttisnil(gkey(t->node)));
    lua_assert(ttisnil(gval(t->node)));
    lua_assert(gnext(t->node) == NULL);
    t->lsizenode = 0;
    t->firstfree = t->node;
  } else {
    if (lsize > MAXBITS) luaG_runerror(L, "table overflow");
    Node* node = cast(Node*, luaM_smallrealloc(L, NULL, 0, cast(lu_mem, twoto(lsize)) * sizeof(Node)));
    setnodes(t, node, lsize);
  }
}

// Puts an old node's entry into the new parts. A table holds each key once,
// so a string key needs no lookup before it goes in, as luaH_set would find
// nothing.
static inline void reinsert(lua_State* L, Table* t, Node* old) {
  if (ttisnil(gval(old))) return;
  const TObject* key = gkey(old);
  TObject* slot;
  if (ttisstring(key)) {
    t->flags = 0;
    slot = luaH_newkey(L, t, key);
  } else {
    slot = luaH_set(L, t, key);
  }
  setobjt2t(slot, gval(old));
}

// Hash parts from this log2 size on are moved with read-ahead: their string
// keys lie anywhere, and so do their new main positions.
constexpr int kReinsertAheadLog = 6;
// How many nodes ahead a key's string, then its new main position, is asked for.
constexpr int kKeyAhead = 16;
constexpr int kSlotAhead = 8;

// The nodes are moved in the order the plain loop moves them (the node
// layout depends on it); the string of a key kKeyAhead nodes on is fetched,
// and the main position of one kSlotAhead nodes on, whose string came by then.
static void reinsertahead(lua_State* L, Table* t, Node* nold, int oldsize) {
  for (int i = oldsize - 1; i >= 0; i--) {
    if (i >= kKeyAhead) {
      const Node* far = nold + i - kKeyAhead;
      if (ttisstring(gkey(far))) __builtin_prefetch(tsvalue(gkey(far)));
    }
    if (i >= kSlotAhead) {
      const Node* near = nold + i - kSlotAhead;
      if (ttisstring(gkey(near)) && !ttisnil(gval(near))) __builtin_prefetch(hashstr(t, tsvalue(gkey(near))), 1);
    }
    reinsert(L, t, nold + i);
  }
}

static void resize(lua_State* L, Table* t, int nasize, int nhsize) {
  int oldasize = t->sizearray;
  int oldhsize = t->lsizenode;
  Node* nold;
  Node temp[1];
  if (oldhsize)
    nold = t->node;
  else {
    temp[0] = t->node[0];
    nold = temp;
    setnilvalue(gkey(G(L)->dummynode));
    setnilvalue(gval(G(L)->dummynode));
    G(L)->dummynode->i_key.nk.next = 0;
  }
  if (nasize > oldasize)
    setarrayvector(L, t, nasize);
  setnodevector(L, t, nhsize);
  if (nasize < oldasize) {
    t->sizearray = nasize;
    for (int i = nasize; i < oldasize; i++) {
      if (!ttisnil(&t->array[i])) setobjt2t(luaH_setnum(L, t, i + 1), &t->array[i]);
    }
    luaM_reallocvector(L, t->array, oldasize, nasize, TObject);
  }
  if (oldhsize >= kReinsertAheadLog)
    reinsertahead(L, t, nold, twoto(oldhsize));
  else
    for (int i = twoto(oldhsize) - 1; i >= 0; i--) reinsert(L, t, nold + i);
  if (oldhsize) {
    if (t->lsizeinline && nold == inlinenodes(t))
      G(L)->nblocks -= inlinebytes(t);  // the nodes stay in the table's block, no longer counted
    else
      luaM_freearray(L, nold, twoto(oldhsize), Node);
  }
}

static void rehash(lua_State* L, Table* t) {
  int nasize, nhsize;
  numuse(t, &nasize, &nhsize);
  resize(L, t, nasize, luaO_log2(nhsize) + 1);
}

Table* luaH_new(lua_State* L, int narray, int lnhash) {
  int lsizeinline = (lnhash > 0 && lnhash <= MAXLSIZEINLINE && G(L)->pool.enabled) ? lnhash : 0;
  lu_mem nodebytes = lsizeinline ? cast(lu_mem, twoto(lsizeinline)) * sizeof(Node) : 0;
  Table* t = cast(Table*, luaM_smallrealloc(L, NULL, 0, sizeof(Table) + nodebytes));
  luaC_link(L, valtogco(t), LUA_TTABLE);
  const TObject* mt = typemeta(L, LUA_TTABLE);
  t->metatable = ttistable(mt) ? hvalue(mt) : (ttistable(defaultmeta(L)) ? hvalue(defaultmeta(L)) : t);
  t->flags = cast(lu_byte, ~0);
  t->array = NULL;
  t->sizearray = 0;
  t->lsizenode = 0;
  t->lsizeinline = cast(lu_byte, lsizeinline);
  t->nexthint = -1;
  t->node = NULL;
  t->gclist = NULL;
  if (narray > 0) setarrayvector(L, t, narray);  // an empty array part takes no block
  if (lsizeinline) {
    // Two, four or eight nodes: written out, without a loop or a call.
    Node* node = inlinenodes(t);
    clearnode(node);
    clearnode(node + 1);
    if (lsizeinline >= 2) {
      clearnode(node + 2);
      clearnode(node + 3);
      if (lsizeinline == 3)
        for (int i = 4; i < 8; i++) clearnode(node + i);
    }
    t->node = node;
    t->lsizenode = cast(lu_byte, lsizeinline);
    t->firstfree = node + twoto(lsizeinline) - 1;
  } else
    setnodevector(L, t, lnhash);
  return t;
}


// The main position `mp' of a new key holds another key: when that key is
// out of its own main position, it moves to the free slot and `mp' is
// answered; otherwise the free slot, chained from `mp', is.
[[gnu::noinline]] static Node* takefreeslot(Table* t, Node* mp) {
  const TObject* mpkey = gkey(mp);
  Node* othern = ttisstring(mpkey) ? hashstr(t, tsvalue(mpkey)) : luaH_mainposition(t, mpkey);
  Node* n = t->firstfree;
  if (othern != mp) {
    while (gnext(othern) != mp) othern = gnext(othern);
    setgnext(othern, n);
    Node* mpnext = gnext(mp);
    *n = *mp;
    setgnext(n, mpnext);  // the link is an offset: it moves with its node
    setgnext(mp, NULL);
    setnilvalue(gval(mp));
    return mp;
  }
  setgnext(n, gnext(mp));
  setgnext(mp, n);
  return n;
}

// No free slot is left after the key went into `mp': the table grows, and
// the key's value slot is found again in the new parts.
[[gnu::noinline]] static TObject* growforkey(lua_State* L, Table* t, Node* mp, const TObject* key) {
  setbvalue(gval(mp), 0);
  try {
    rehash(L, t);
  } catch (...) {
    setnilvalue(gval(mp));  // a failed growth must not leave the key set
    throw;
  }
  TObject* val = cast(TObject*, luaH_get(t, key));
  lua_assert(ttisboolean(val));
  setnilvalue(val);
  return val;
}

// Inserts a new key: when its main position is taken by a colliding node
// out of its own main position, that node moves to a free slot; otherwise
// the new key goes to a free slot chained from the main position.
TObject* luaH_newkey(lua_State* L, Table* t, const TObject* key) {
  // Narrow strings, the most common new keys, skip the general dispatch.
  Node* mp = ttisstring(key) ? hashstr(t, tsvalue(key)) : luaH_mainposition(t, key);
  if (!ttisnil(gval(mp))) mp = takefreeslot(t, mp);
  setobj2t(gkey(mp), key);
  lua_assert(ttisnil(gval(mp)));
  Node* ff = t->firstfree;
  while (!ttisnil(gkey(ff))) {
    if (ff == t->node) {
      t->firstfree = ff;
      return growforkey(L, t, mp, key);
    }
    ff--;
  }
  t->firstfree = ff;
  return gval(mp);
}

static const TObject* luaH_getany(Table* t, const TObject* key) {
  if (ttisnil(key)) return &luaO_nilobject;
  Node* n = luaH_mainposition(t, key);
  do {
    if (luaO_rawequalObj(gkey(n), key)) return gval(n);
    n = gnext(n);
  } while (n);
  return &luaO_nilobject;
}

const TObject* luaH_getnum(Table* t, int key) {
  if (1 <= key && key <= t->sizearray) return &t->array[key - 1];
  lua_Number nk = cast(lua_Number, key);
  Node* n = hashnum(t, nk);
  do {
    if (ttisnumber(gkey(n)) && nvalue(gkey(n)) == nk) return gval(n);
    n = gnext(n);
  } while (n);
  return &luaO_nilobject;
}

const TObject* luaH_getwstr(Table* t, TString* key) {
  Node* n = hashstr(t, key);
  do {
    if (ttiswstring(gkey(n)) && tsvalue(gkey(n)) == key) return gval(n);
    n = gnext(n);
  } while (n);
  return &luaO_nilobject;
}

const TObject* luaH_get(Table* t, const TObject* key) {
  switch (ttype(key)) {
    case LUA_TSTRING:
      return luaH_getstr(t, tsvalue(key));
    case LUA_TWSTRING:
      return luaH_getwstr(t, tsvalue(key));
    case LUA_TNUMBER: {
      int k = arrayindex(key);
      if (k > 0) return luaH_getnum(t, k);
      lua_Number n = nvalue(key);
      if (n >= INT_MIN && n <= INT_MAX) {
        int ik = cast(int, n);
        if (cast(lua_Number, ik) == n) return luaH_getnum(t, ik);
      }
      return luaH_getany(t, key);
    }
    default:
      return luaH_getany(t, key);
  }
}

TObject* luaH_set(lua_State* L, Table* t, const TObject* key) {
  const TObject* p = luaH_get(t, key);
  t->flags = 0;
  if (p != &luaO_nilobject) return cast(TObject*, p);
  if (ttisnil(key))
    luaG_runerror(L, "table index is nil");
  else if (ttisnumber(key) && nvalue(key) != nvalue(key))
    luaG_runerror(L, "table index is NaN");
  return luaH_newkey(L, t, key);
}

TObject* luaH_setnum(lua_State* L, Table* t, int key) {
  const TObject* p = luaH_getnum(t, key);
  t->flags = 0;
  if (p != &luaO_nilobject) return cast(TObject*, p);
  TObject k;
  setnvalue(&k, cast(lua_Number, key));
  return luaH_newkey(L, t, &k);
}

int luaH_getn(Table* t) {
  int n = 0;
  for (int i = t->sizearray; i > 0; i--) {
    if (!ttisnil(&t->array[i - 1])) {
      n = i;
      break;
    }
  }
  lua_Number m = n;
  for (int i = 0; i < sizenode(t); i++) {
    Node* nd = gnode(t, i);
    if (ttisnumber(gkey(nd)) && !ttisnil(gval(nd)) && nvalue(gkey(nd)) > m) m = nvalue(gkey(nd));
  }
  if (!(m < 2147483647.0)) return INT_MAX;
  return cast(int, m);
}
