// The small-block pool: size classes, reuse of freed slots, chunk refills
// and their failure, and the state's byte count with and without the pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/script/vm/lmem.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/ltable.h"
#include "engine/script/vm/lualib.h"
#include "engine/script/vm/vmtest_testutil.h"

#if POOL_UNDER_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// A pool on its own, its chunks from a counting hook.
class PoolTest : public ::testing::Test {
 protected:
  PoolTest() { luaM_initpool(&pool, vmtest::CountingHook, &hook, 1); }
  ~PoolTest() override { luaM_freepool(&pool); }

  bool InChunk(const void* p, const void* chunk) const {
    auto a = reinterpret_cast<uintptr_t>(p), c = reinterpret_cast<uintptr_t>(chunk);
    return a >= c && a < c + POOL_CHUNKSIZE;
  }

  vmtest::CountingAlloc hook;
  SmallPool pool;
};

TEST_F(PoolTest, OnlyBlocksUpToTheLargestClassArePooled) {
  EXPECT_FALSE(luaM_poolable(0));
  EXPECT_TRUE(luaM_poolable(1));
  EXPECT_TRUE(luaM_poolable(POOL_MAXSMALL));
  EXPECT_FALSE(luaM_poolable(POOL_MAXSMALL + 1));
}

TEST_F(PoolTest, AFreedSlotServesTheNextRequestOfItsClassOnly) {
  struct Case {
    size_t freed, asked;
    bool sameSlot;
  };
  const Case cases[] = {
      {1, 16, true},    {16, 1, true},    {16, 17, false},  {17, 32, true},  {32, 33, false},
      {33, 17, false},  {496, 497, false}, {497, 512, true}, {512, 497, true}, {511, 500, true},
  };
  for (const Case& c : cases) {
    SmallPool p;
    vmtest::CountingAlloc h;
    luaM_initpool(&p, vmtest::CountingHook, &h, 1);
    void* first = luaM_poolalloc(&p, c.freed);
    ASSERT_NE(first, nullptr);
    luaM_poolfree(&p, first, c.freed);
    void* second = luaM_poolalloc(&p, c.asked);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second == first, c.sameSlot) << c.freed << " then " << c.asked;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % POOL_GRAIN, 0u) << c.asked;
    luaM_freepool(&p);
    EXPECT_EQ(h.inuse, 0);
  }
}

TEST_F(PoolTest, SlotsDoNotOverlapAndFreedOnesAreReusedWithoutNewChunks) {
  // Every class at once, enough of them to take several chunks.
  std::vector<std::pair<unsigned char*, size_t>> blocks;
  for (int round = 0; round < 8; round++) {
    for (size_t size = 1; size <= POOL_MAXSMALL; size += 7) {
      auto* b = static_cast<unsigned char*>(luaM_poolalloc(&pool, size));
      ASSERT_NE(b, nullptr);
      memset(b, static_cast<int>(blocks.size() & 0xFF), size);
      blocks.emplace_back(b, size);
    }
  }
  long chunks = hook.requests;
  EXPECT_GT(chunks, 1);
  for (size_t i = 0; i < blocks.size(); i++) {
    for (size_t k = 0; k < blocks[i].second; k++)
      ASSERT_EQ(blocks[i].first[k], i & 0xFF) << "block " << i << " was written through another";
  }
  for (auto& b : blocks) luaM_poolfree(&pool, b.first, b.second);
  for (auto& b : blocks) ASSERT_NE(luaM_poolalloc(&pool, b.second), nullptr);
  EXPECT_EQ(hook.requests, chunks);
  EXPECT_EQ(hook.inuse, chunks * POOL_CHUNKSIZE);
}

TEST_F(PoolTest, TheRestOfAFullChunkServesSmallerClasses) {
  // Fill the first chunk with the largest slots until a second one is taken.
  ASSERT_NE(luaM_poolalloc(&pool, POOL_MAXSMALL), nullptr);
  void* first = hook.lastBlock;
  while (hook.requests == 1) ASSERT_NE(luaM_poolalloc(&pool, POOL_MAXSMALL), nullptr);
  // Whatever was left of the first chunk (less than one largest slot) now
  // serves one of the smaller sizes.
  bool fromFirst = false;
  for (size_t size = POOL_MAXSMALL - POOL_GRAIN; size >= POOL_GRAIN; size -= POOL_GRAIN) {
    void* b = luaM_poolalloc(&pool, size);
    ASSERT_NE(b, nullptr);
    if (InChunk(b, first)) fromFirst = true;
  }
  EXPECT_TRUE(fromFirst);
  EXPECT_LE(hook.requests, 3);
}

TEST_F(PoolTest, AFailedRefillAnswersNullAndLeavesThePoolUsable) {
  void* a = luaM_poolalloc(&pool, 64);
  ASSERT_NE(a, nullptr);
  hook.fail = true;
  void* b = nullptr;
  while ((b = luaM_poolalloc(&pool, 64)) != nullptr) {
  }
  luaM_poolfree(&pool, a, 64);
  EXPECT_EQ(luaM_poolalloc(&pool, 64), a);  // freed slots need no chunk
  EXPECT_EQ(luaM_poolalloc(&pool, 64), nullptr);
  hook.fail = false;
  EXPECT_NE(luaM_poolalloc(&pool, 64), nullptr);
  EXPECT_EQ(hook.inuse, 2 * POOL_CHUNKSIZE);
}

#if POOL_UNDER_ASAN
TEST_F(PoolTest, FreedSlotsAndTheBytesPastARequestAreUnaddressable) {
  auto* a = static_cast<char*>(luaM_poolalloc(&pool, 20));
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(__asan_address_is_poisoned(a + 19));
  EXPECT_TRUE(__asan_address_is_poisoned(a + 24));
  luaM_poolfree(&pool, a, 20);
  EXPECT_TRUE(__asan_address_is_poisoned(a + 8));
}
#endif

// Moving a block of a pooled state between sizes keeps its bytes, keeps its
// place within a class, and counts the new size.
TEST(PooledState, ResizingKeepsTheBytesAndTheCount) {
  struct Case {
    size_t from, to;
    bool samePlace;
  };
  const Case cases[] = {
      {20, 30, true},  {30, 40, false},  {500, 600, false}, {600, 100, false},
      {100, 33, false}, {48, 40, true},  {1, POOL_MAXSMALL, false},
  };
  vmtest::CountingAlloc hook;
  lua_State* L = luaE_openpooled(vmtest::CountingHook, &hook);
  ASSERT_NE(L, nullptr);
  for (const Case& c : cases) {
    lu_mem before = G(L)->nblocks;
    auto* b = static_cast<unsigned char*>(luaM_malloc(L, c.from));
    for (size_t i = 0; i < c.from; i++) b[i] = static_cast<unsigned char>(i * 7 + 1);
    auto* r = static_cast<unsigned char*>(luaM_realloc(L, b, c.from, c.to));
    EXPECT_EQ(r == b, c.samePlace) << c.from << " to " << c.to;
    EXPECT_EQ(G(L)->nblocks, before + c.to) << c.from << " to " << c.to;
    for (size_t i = 0; i < std::min(c.from, c.to); i++)
      ASSERT_EQ(r[i], static_cast<unsigned char>(i * 7 + 1)) << c.from << " to " << c.to << " at " << i;
    luaM_free(L, r, c.to);
    EXPECT_EQ(G(L)->nblocks, before);
  }
  lua_close(L);
  EXPECT_EQ(hook.inuse, 0);
}

TEST(PooledState, LargeBlocksStillGoToTheHook) {
  vmtest::CountingAlloc hook;
  lua_State* L = luaE_openpooled(vmtest::CountingHook, &hook);
  ASSERT_NE(L, nullptr);
  void* small = luaM_malloc(L, POOL_MAXSMALL);
  luaM_free(L, small, POOL_MAXSMALL);
  long before = hook.requests;
  EXPECT_EQ(luaM_malloc(L, POOL_MAXSMALL), small);  // the freed slot, the hook not asked
  EXPECT_EQ(hook.requests, before);
  void* large = luaM_malloc(L, POOL_MAXSMALL + 1);
  EXPECT_EQ(hook.requests, before + 1);
  EXPECT_EQ(hook.lastBlock, large);
  luaM_free(L, small, POOL_MAXSMALL);
  luaM_free(L, large, POOL_MAXSMALL + 1);
  lua_close(L);
  EXPECT_EQ(hook.inuse, 0);
}

const char* const kWorkload =
    "keep = {} local n = 0 for i = 1, 3000 do local t = {i, 's' .. i, L\"w\" .. i, x = i} "
    "local f = function() return t end if i > 2000 then n = n + 1 keep[n] = f end end "
    "local co = coroutine.create(function(a) return a end) coroutine.resume(co, 1) "
    "text = '' for i = 1, 200 do text = text .. i end "
    "return table.getn(keep) + string.len(text)";

// Runs the workload and a full collection; answers the byte count after it.
lu_mem RunWorkload(lua_State* L, double* result) {
  luaopen_base(L);
  luaopen_string(L);
  luaopen_table(L);
  lua_settop(L, 0);
  EXPECT_EQ(vmtest::LoadBuffer(L, kWorkload), 0);
  EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
  *result = lua_tonumber(L, -1);
  lua_settop(L, 0);
  lua_setgcthreshold(L, 0);
  return G(L)->nblocks;
}

TEST(PooledState, CountsTheSameBytesAsAStateWithoutThePool) {
  vmtest::CountingAlloc plainHook, pooledHook;
  lua_State* plain = lua_openalloc(vmtest::CountingHook, &plainHook);
  lua_State* pooled = luaE_openpooled(vmtest::CountingHook, &pooledHook);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(pooled, nullptr);
  EXPECT_EQ(G(pooled)->nblocks, G(plain)->nblocks);
  double plainResult = 0, pooledResult = 0;
  lu_mem plainCount = RunWorkload(plain, &plainResult);
  lu_mem pooledCount = RunWorkload(pooled, &pooledResult);
  EXPECT_EQ(pooledResult, plainResult);
  EXPECT_GT(pooledResult, 1000);
  EXPECT_EQ(pooledCount, plainCount);
  EXPECT_EQ(static_cast<long long>(plainCount), plainHook.inuse);
  EXPECT_EQ(lua_getgccount(pooled), lua_getgccount(plain));
  // The pool asks for whole chunks: far fewer requests than blocks.
  EXPECT_LT(pooledHook.requests * 10, plainHook.requests);
  EXPECT_GE(pooledHook.inuse, static_cast<long long>(pooledCount) - POOL_CHUNKSIZE);
  lua_close(plain);
  lua_close(pooled);
  EXPECT_EQ(plainHook.inuse, 0);
  EXPECT_EQ(pooledHook.inuse, 0);  // every chunk went back at close
}

// A pooled state makes a small table's hash part in the table's block; the
// bytes count as the two blocks of a state without the pool, also once the
// hash part has grown into a block of its own and when such a table is freed.
TEST(PooledState, TablesSharingTheirBlockWithTheHashPartCountAsTwoBlocks) {
  const char* const scripts[] = {
      "keep = {} for i = 1, 600 do keep[i] = {x = i, y = i} end",
      "keep = {} for i = 1, 600 do local t = {x = i} t.a = 1 t.b = 2 t.c = 3 keep[i] = t end",
      "for i = 1, 3000 do local t = {x = i, y = i, z = i} t.a = 1 t.b = 2 end",
      "keep = {} for i = 1, 600 do local t = {1, 2, 3, x = i, y = i} t.z = 1 t[4] = 4 keep[i] = t end keep = nil",
      "keep = {} for i = 1, 600 do local t = {a = i, b = i, c = i, d = i, e = i} t.f = 1 t.g = 2 t.h = 3 t.k = 4 "
      "if i > 300 then keep[i] = t end end",
      // Tables made without nodes in their block: a hash part carved from the
      // pool right after its table is still a block of its own when it grows.
      "keep = {} for i = 1, 200 do local t = {} t.a = 1 t.b = 2 t.c = 3 t.d = 4 t.e = 5 keep[i] = t end keep = nil",
  };
  for (const char* script : scripts) {
    vmtest::CountingAlloc plainHook, pooledHook;
    lua_State* plain = lua_openalloc(vmtest::CountingHook, &plainHook);
    lua_State* pooled = luaE_openpooled(vmtest::CountingHook, &pooledHook);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(pooled, nullptr);
    for (lua_State* L : {plain, pooled}) {
      luaopen_base(L);
      lua_settop(L, 0);
      ASSERT_EQ(vmtest::LoadBuffer(L, script), 0) << script;
      ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    }
    EXPECT_EQ(G(pooled)->nblocks, G(plain)->nblocks) << script;
    EXPECT_EQ(G(pooled)->GCthreshold, G(plain)->GCthreshold) << script;
    lua_setgcthreshold(plain, 0);
    lua_setgcthreshold(pooled, 0);
    EXPECT_EQ(G(pooled)->nblocks, G(plain)->nblocks) << script;
    EXPECT_EQ(static_cast<long long>(G(plain)->nblocks), plainHook.inuse) << script;
    lua_close(plain);
    lua_close(pooled);
    EXPECT_EQ(pooledHook.inuse, 0) << script;
  }
}

// A table made without nodes in its block can get its first hash part carved
// from the pool right after it; when the table grows, that part is still a
// block of its own, freed and uncounted.
TEST(PooledState, AHashPartCarvedRightAfterItsTableIsFreedWhenTheTableGrows) {
  vmtest::CountingAlloc hook;
  lua_State* L = luaE_openpooled(vmtest::CountingHook, &hook);
  ASSERT_NE(L, nullptr);
  lua_setgcthreshold(L, 1 << 20);  // no collection refills the free lists
  // Without freed slots to reuse, the table and its first hash part are
  // carved one after the other.
  SmallPool* pool = &G(L)->pool;
  for (void*& list : pool->freelist) list = nullptr;
  lua_newtable(L);
  Table* t = hvalue(L->top - 1);
  ASSERT_EQ(t->lsizeinline, 0);
  const double keys[] = {0.5, 1.5, 2.5};
  lua_pushnumber(L, keys[0]);
  lua_pushnumber(L, 1);
  lua_rawset(L, -3);
  ASSERT_EQ(sizenode(t), 2);
  ASSERT_EQ(t->node, inlinenodes(t));
  Node* first = t->node;
  lu_mem before = G(L)->nblocks;
  for (double key : {keys[1], keys[2]}) {
    lua_pushnumber(L, key);
    lua_pushnumber(L, 1);
    lua_rawset(L, -3);
  }
  ASSERT_EQ(sizenode(t), 4);
  EXPECT_EQ(G(L)->nblocks, before + 2 * sizeof(Node));
  EXPECT_EQ(pool->freelist[(2 * sizeof(Node) - 1) / POOL_GRAIN], static_cast<void*>(first));
  for (double key : keys) {
    lua_pushnumber(L, key);
    lua_rawget(L, -2);
    EXPECT_EQ(lua_tonumber(L, -1), 1) << key;
    lua_pop(L, 1);
  }
  lua_close(L);
  EXPECT_EQ(hook.inuse, 0);
}

TEST(PooledState, ARefillThatFailsIsTheMemoryError) {
  vmtest::CountingAlloc hook;
  lua_State* L = luaE_openpooled(vmtest::CountingHook, &hook);
  ASSERT_NE(L, nullptr);
  lua_setgcthreshold(L, 1 << 20);  // nothing freed that a new string could reuse
  hook.failSize = POOL_CHUNKSIZE;
  long before = hook.requests;
  ASSERT_EQ(vmtest::LoadBuffer(L, "local t = {} for i = 1, 2000 do local s = 'text' .. i end"), 0);
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRMEM);
  EXPECT_STREQ(lua_tostring(L, -1), "not enough memory");
  EXPECT_GT(hook.requests, before);
  hook.failSize = 0;
  lua_settop(L, 0);
  luaopen_string(L);
  lua_settop(L, 0);
  ASSERT_EQ(vmtest::LoadBuffer(L, "local n = 0 for i = 1, 2000 do n = n + string.len('text' .. i) end return n"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
  size_t length = 0;
  for (int i = 1; i <= 2000; i++) length += 4 + std::to_string(i).size();
  EXPECT_EQ(lua_tonumber(L, -1), static_cast<double>(length));
  lua_close(L);
  EXPECT_EQ(hook.inuse, 0);
}

}  // namespace
