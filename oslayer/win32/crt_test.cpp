#include "oslayer/win32/crt.h"

#include <gtest/gtest.h>

#include <thread>

namespace win32 {
namespace {

TEST(CrtRandTest, MatchesTheWindowsRuntimeSequence) {
  // The well-known first outputs of that generator from its start state 1.
  srand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int e : expected) EXPECT_EQ(rand(), e);
  srand(12345);
  int a = rand();
  srand(12345);
  EXPECT_EQ(rand(), a);
}

TEST(CrtRandTest, StaysInRangeAndStartsAtOnePerThread) {
  srand(987654321u);
  for (int i = 0; i < 100000; ++i) {
    int v = rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, CRT_RAND_MAX);
  }
  int first = -1;
  std::thread([&] { first = rand(); }).join();
  EXPECT_EQ(first, 41);  // a new thread has not been seeded
}

TEST(CrtRandTest, StartUpMixingWrapsIn32Bits) {
  // rand() * 8 * rand() + (rand() >> 3), as the engine seeds its generator:
  // from seed 5060 the draws are 16562, 32543 and 7033, whose product
  // 4311818207 no longer fits in 32 bits and wraps to 16850911.
  srand(5060);
  const int draws[] = {16562, 32543, 7033};
  for (int d : draws) EXPECT_EQ(rand(), d);
  srand(5060);
  uint32_t a = static_cast<uint32_t>(rand());
  uint32_t b = static_cast<uint32_t>(rand());
  uint32_t c = static_cast<uint32_t>(rand());
  EXPECT_EQ(a * 8u * b + (c >> 3), 16850911u);
}

}  // namespace
}  // namespace win32
