#include "engine/platform/random.h"

#include <gtest/gtest.h>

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
}

TEST(TRandomTest, StartUpSeedingIsReproducibleFromTheRuntimeSeed) {
  // 4294967 * 8627 wraps in 32 bits before the modulus.
  EXPECT_EQ(TRandom::RuntimeSeed(4294967u), (4294967u * 8627u) % 104729u);
  EXPECT_EQ(TRandom::RuntimeSeed(1000), 8627000u % 104729u);
  win32::srand(TRandom::RuntimeSeed(123456));
  TRandom a;
  a.SeedFromRuntime();
  win32::srand(TRandom::RuntimeSeed(123456));
  unsigned words[4];
  for (unsigned& w : words) {
    unsigned x = static_cast<unsigned>(win32::rand());
    unsigned y = static_cast<unsigned>(win32::rand());
    unsigned z = static_cast<unsigned>(win32::rand());
    w = x * 8u * y + (z >> 3);
  }
  TRandom b;
  b.SeedByArray(words, 4);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.NextU32(), b.NextU32());
  TRandom c;
  win32::srand(TRandom::RuntimeSeed(123457));
  c.SeedFromRuntime();
  EXPECT_NE(c.NextU32(), TRandom().NextU32());
}

}  // namespace
