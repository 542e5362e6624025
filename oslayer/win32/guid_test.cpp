/*
 * Tests CoCreateGuid with both of its sources. The system source must give two different GUIDs
 * with the version and variant bits set. The seeded source must give the same sequence again for
 * the same seed and a different one for each other seed. Both seeded tests change process-wide
 * knob state, and each ends by handing GUIDs back to the system source.
 */
#include "oslayer/win32/guid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "oslayer/win32/guid_testutil.h"
#include "oslayer/win32/knobs.h"

namespace win32 {
namespace {

TEST(GuidTest, RandomVersionFourWithVariantBits) {
  GUID a{}, b{};
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  // Two random 128-bit values matching by chance would be too rare to matter, so a match here
  // points to a repeated source.
  EXPECT_NE(std::memcmp(&a, &b, sizeof(GUID)), 0);
  for (const GUID& g : {a, b}) {
    EXPECT_EQ(g.Data3 >> 12, 4);
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
  }
  EXPECT_EQ(sizeof(GUID), 16u);
  EXPECT_EQ(CoCreateGuid(nullptr), E_POINTER);
}

using testing::MakeGuids;
using testing::SameGuids;

TEST(GuidTest, SeededGuidsRepeatPerSeedAndKeepTheirVersionBits) {
  // Zero and all ones are in the list because SplitMix64 should give a usable sequence from every
  // seed.
  const uint64_t seeds[] = {0, 1, 0x4D65726C61ull, ~0ull};
  std::vector<std::vector<GUID>> runs;
  for (uint64_t seed : seeds) {
    knobs::SetGuidSeed(seed);
    std::vector<GUID> first = MakeGuids(4);
    knobs::SetGuidSeed(seed);
    EXPECT_TRUE(SameGuids(first, MakeGuids(4))) << seed;
    for (size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(first[i].Data3 >> 12, 4) << seed;
      EXPECT_EQ(first[i].Data4[0] & 0xC0, 0x80) << seed;
      // Within one run, each GUID is compared with every earlier one, so four GUIDs make six
      // comparisons.
      for (size_t j = 0; j < i; ++j) EXPECT_NE(std::memcmp(&first[i], &first[j], sizeof(GUID)), 0) << seed;
    }
    // The first four GUIDs of a seed must not match the run of any earlier seed.
    for (const auto& other : runs) EXPECT_FALSE(SameGuids(first, other)) << seed;
    runs.push_back(first);
  }
  knobs::UseSystemGuids();
  // Back on the system's source: the seeded sequences do not come again.
  for (const auto& run : runs) EXPECT_FALSE(SameGuids(MakeGuids(4), run));
}

TEST(GuidTest, ResettingTheKnobsEndsTheSeededSequence) {
  knobs::SetGuidSeed(42);
  const std::vector<GUID> seeded = MakeGuids(2);
  knobs::SetGuidSeed(42);  // the sequence would start again...
  knobs::ResetAll();       // ...but the system's source takes over
  EXPECT_FALSE(SameGuids(MakeGuids(2), seeded));
}

}  // namespace
}  // namespace win32
