/*
 * Tests the pool's free-list order, sweeping, restriding, refused sizes and caller-owned arrays.
 * Each list order is stated as array indexes gathered from Live().
 */
#include "engine/graphics/particles/particlecollection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Indexes come out in live-list order, newest first.
std::vector<int> LiveIndexes(const TParticleCollection& pool) {
  std::vector<int> indexes;
  for (float* block : pool.Live()) indexes.push_back(pool.IndexOf(block));
  return indexes;
}

TEST(ParticleCollectionTest, BlocksAreHandedOutFromTheEndOfTheArray) {
  TParticleCollection pool;
  ASSERT_TRUE(pool.Init(4, 3));
  EXPECT_EQ(pool.GetCapacity(), 4);
  EXPECT_EQ(pool.GetStrideFloats(), 3);
  // Init leaves block 3 at the free head, so spawns take 3, 2, 1, 0, and each becomes the live
  // head.
  for (int i = 0; i < 4; ++i) ASSERT_NE(pool.Spawn(), nullptr);
  EXPECT_EQ(pool.Spawn(), nullptr);
  EXPECT_EQ(pool.GetLiveCount(), 4);
  // Newest first: the first block handed out was the last one.
  EXPECT_EQ(LiveIndexes(pool), (std::vector<int>{0, 1, 2, 3}));
  // A pool Init allocates is zeroed: 4 blocks x 3 floats = 12 zeros.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(pool.GetBlocks()[i], 0);
}

TEST(ParticleCollectionTest, SweptBlocksAreReusedMostRecentFirst) {
  TParticleCollection pool;
  ASSERT_TRUE(pool.Init(5, 1));
  // Blocks are handed out 4, 3, 2, 1, 0, so block i holds 4 - i.
  for (int i = 0; i < 5; ++i) *pool.Spawn() = static_cast<float>(i);
  // Blocks 1 and 3 hold values 3 and 1; they go, in list order (3 first).
  pool.Sweep([](float* block) { return *block != 3 && *block != 1; });
  EXPECT_EQ(pool.GetLiveCount(), 3);
  EXPECT_EQ(LiveIndexes(pool), (std::vector<int>{0, 2, 4}));
  // The sweep freed 3, then 1, each onto the free front, which leaves 1 at the head; this
  // expectation reads index 3 first.
  EXPECT_EQ(pool.IndexOf(pool.Spawn()), 3);
  EXPECT_EQ(pool.IndexOf(pool.Spawn()), 1);
  EXPECT_EQ(pool.Spawn(), nullptr);
  // The two reused blocks are now the newest live ones, ahead of 0, 2 and 4.
  EXPECT_EQ(LiveIndexes(pool), (std::vector<int>{1, 3, 0, 2, 4}));
  // Sweeping the head and the tail keeps the list whole.
  pool.Sweep([&](float* block) { int i = pool.IndexOf(block); return i != 1 && i != 4; });
  EXPECT_EQ(LiveIndexes(pool), (std::vector<int>{3, 0, 2}));
  pool.Sweep([](float*) { return false; });
  EXPECT_EQ(pool.GetLiveCount(), 0);
  EXPECT_TRUE(LiveIndexes(pool).empty());
}

TEST(ParticleCollectionTest, RestrideKeepsParticlesTheirOrderAndData) {
  TParticleCollection pool;
  ASSERT_TRUE(pool.Init(3, 2));
  for (int i = 0; i < 2; ++i) {
    float* block = pool.Spawn();
    block[0] = 10.0f * i;
    block[1] = 10.0f * i + 1;
  }
  // Block 2 was spawned first (0, 1) and block 1 second (10, 11); widening to 5 copies both floats
  // and zero-fills the other three.
  ASSERT_TRUE(pool.Restride(5));
  EXPECT_EQ(pool.GetStrideFloats(), 5);
  EXPECT_EQ(LiveIndexes(pool), (std::vector<int>{1, 2}));
  std::vector<std::vector<float>> live;
  for (float* block : pool.Live()) live.emplace_back(block, block + 5);
  EXPECT_EQ(live, (std::vector<std::vector<float>>{{10, 11, 0, 0, 0}, {0, 1, 0, 0, 0}}));
  // The free block is still there, and narrowing cuts.
  EXPECT_EQ(pool.IndexOf(pool.Spawn()), 0);
  // Narrowing to 1 keeps each block's first float: block 1's 10 lands at index 1, and block 2's 0
  // at index 2.
  ASSERT_TRUE(pool.Restride(1));
  EXPECT_EQ(pool.GetBlocks()[1], 10);
  EXPECT_EQ(pool.GetBlocks()[2], 0);
}

TEST(ParticleCollectionTest, RefusedSizesLeaveThePoolAsItWas) {
  TParticleCollection pool;
  ASSERT_TRUE(pool.Init(2, 4));
  pool.Spawn();
  EXPECT_FALSE(pool.Init(-1, 4));
  EXPECT_FALSE(pool.Init(2, -4));
  // 2^24 x 5 floats exceeds kMaxFloats (2^26).
  EXPECT_FALSE(pool.Init(1 << 24, 5));
  // Blocks of no floats still cost their links.
  EXPECT_FALSE(pool.Init(0x7FFFFFFF, 0));
  // Two blocks of 2^30 floats exceed the limit, so the stride stays 4.
  EXPECT_FALSE(pool.Restride(1 << 30));
  EXPECT_EQ(pool.GetCapacity(), 2);
  EXPECT_EQ(pool.GetStrideFloats(), 4);
  EXPECT_EQ(pool.GetLiveCount(), 1);
}

TEST(ParticleCollectionTest, ACallersArrayIsUsedAndNeverReplaced) {
  float array[6] = {1, 2, 3, 4, 5, 6};
  TParticleCollection pool;
  ASSERT_TRUE(pool.Init(3, 2, array));
  EXPECT_EQ(pool.GetBlocks(), array);
  // The first spawn is the last block: block 2, at 2 x 2 = 4 floats in.
  EXPECT_EQ(pool.Spawn(), array + 4);
  // Refused because the array belongs to the caller.
  EXPECT_FALSE(pool.Restride(3));
  pool.Clear();
  EXPECT_EQ(pool.GetCapacity(), 0);
  EXPECT_EQ(pool.GetLiveCount(), 0);
  EXPECT_EQ(pool.Spawn(), nullptr);
  // Clear drops the array without writing to it.
  EXPECT_EQ(array[5], 6);
}

}  // namespace
