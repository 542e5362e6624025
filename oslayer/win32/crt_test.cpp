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
  // rand() * 8 * rand() + (rand() >> 3), as the engine seeds its generator.
  srand(4242);
  uint32_t a = static_cast<uint32_t>(rand()), b = static_cast<uint32_t>(rand()),
           c = static_cast<uint32_t>(rand());
  srand(4242);
  uint32_t word = static_cast<uint32_t>(rand()) * 8u * static_cast<uint32_t>(rand()) +
                  (static_cast<uint32_t>(rand()) >> 3);
  EXPECT_EQ(word, a * 8u * b + (c >> 3));
}

}  // namespace
}  // namespace win32
