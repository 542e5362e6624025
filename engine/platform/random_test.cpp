#include "engine/platform/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "oslayer/win32/crt.h"

namespace {

TEST(TRandomTest, SeedMatchesPublishedReference) {
  TRandom r;
  r.Seed(5489);
  const unsigned expected[] = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u};
  for (unsigned e : expected) EXPECT_EQ(r.NextU32(), e);
  // The 10000th output of the default seed is a widely quoted check value.
  for (int i = 5; i < 9999; ++i) r.NextU32();
  EXPECT_EQ(r.NextU32(), 4123659995u);
}

TEST(TRandomTest, SeedByArrayMatchesPublishedReference) {
  TRandom r;
  const unsigned key[] = {0x123, 0x234, 0x345, 0x456};
  r.SeedByArray(key, 4);
  const unsigned expected[] = {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u};
  for (unsigned e : expected) EXPECT_EQ(r.NextU32(), e);
}

TEST(TRandomTest, DefaultConstructionIsSeededByTheBuiltInKey) {
  TRandom a;
  TRandom b;
  const unsigned key[] = {0xD4C4CF4Bu, 0x3E2019A7u, 0xE6489797u, 0x5746FCB5u};
  b.SeedByArray(key, 4);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(a.NextU32(), b.NextU32());  // across a regeneration
}

TEST(TRandomTest, FloatStaysBelowOneEvenForTheLargestWord) {
  // The largest draw, scaled as NextFloat scales it, still rounds below 1.
  EXPECT_LT(static_cast<float>(4294967295.0 * 2.3283063671497593e-10), 1.0f);
  TRandom r;
  for (int i = 0; i < 100000; ++i) {
    float f = r.NextFloat();
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
    double d = r.NextDouble();
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
  }
}

TEST(TRandomTest, DoubleCombinesTwoDraws) {
  TRandom a, b;
  a.Seed(42);
  b.Seed(42);
  unsigned hi = b.NextU32() >> 5;
  unsigned lo = b.NextU32() >> 6;
  EXPECT_EQ(a.NextDouble(), (hi * 67108864.0 + lo) / 9007199254740992.0);
  // The 53-bit doubles of the reference generator from seed 42, as other
  // MT19937 libraries publish them (0.3745401188473625, 0.9507143064099162,
  // ...); RangeInt(0, 9) takes their first decimal digit.
  TRandom c;
  c.Seed(42);
  EXPECT_EQ(c.NextDouble(), 0.3745401188473625);
  const int digits[] = {9, 7, 5, 1, 1, 0, 8, 6};
  for (int d : digits) EXPECT_EQ(c.RangeInt(0, 9), d);
}

TEST(TRandomTest, RangeIntCoversItsBoundsOnly) {
  TRandom r;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(r.RangeInt(3, 3), 3);
  std::set<int> seen;
  for (int i = 0; i < 1000; ++i) {
    int v = r.RangeInt(0, 9);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 9);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 10u);
  for (int i = 0; i < 1000; ++i) {
    int v = r.RangeInt(-5, -2);
    ASSERT_GE(v, -5);
    ASSERT_LE(v, -2);
  }
  // The widest range: both halves appear, and nothing overflows on the way.
  bool negative = false, positive = false;
  for (int i = 0; i < 1000; ++i) {
    int v = r.RangeInt(INT_MIN, INT_MAX);
    negative |= v < 0;
    positive |= v > 0;
  }
  EXPECT_TRUE(negative);
  EXPECT_TRUE(positive);
}

TEST(TRandomTest, StartUpSeedingFollowsTheRuntimeGenerator) {
  // (t * 8627) % 104729 with the product wrapping in 32 bits.
  const struct {
    uint32_t timeMs, seed;
  } seeds[] = {{1000, 39222}, {4294967, 45164}, {123456, 65711}};
  for (const auto& c : seeds) EXPECT_EQ(TRandom::RuntimeSeed(c.timeMs), c.seed) << c.timeMs;

  // From run-time seed 65711 the four mixed words are 0x7EF4797E,
  // 0x37432CC7, 0x402C318C and 0x1CA2AA92; MT19937 seeded by that array
  // (computed with an independent implementation) starts as below.
  win32::srand(65711);
  TRandom r;
  r.SeedFromRuntime();
  const unsigned expected[] = {1588139595u, 4038630835u, 3732413432u};
  for (unsigned e : expected) EXPECT_EQ(r.NextU32(), e);
}

TEST(TRandomTest, BuiltInKeyAndFloatScaleGiveKnownValues) {
  TRandom fresh;
  const unsigned expected[] = {3734551226u, 2527198112u, 2434004870u};
  for (unsigned e : expected) EXPECT_EQ(fresh.NextU32(), e);
  // The first word after Seed(5489), 3499211612, scaled in double.
  TRandom r;
  r.Seed(5489);
  EXPECT_EQ(r.NextFloat(), static_cast<float>(0x1.a12375e76e451p-1));
}

}  // namespace
