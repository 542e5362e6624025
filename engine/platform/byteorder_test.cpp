/*
 * Checks each reader and writer against one four-byte pattern. The little-endian and big-endian
 * readings of the same bytes can then be compared directly, and each write must give back the
 * bytes the matching read took.
 */
#include "engine/platform/byteorder.h"

#include <gtest/gtest.h>

namespace {

// High bits set in every byte, so a sign-extended or shifted-too-far byte shows.
constexpr uint8_t kBytes[4] = {0x81, 0x92, 0xA3, 0xF4};

TEST(ByteOrderTest, ReadsEachOrderFromTheSameBytes) {
  // Only the first two bytes count for 16 bits.
  EXPECT_EQ(ReadLe16(kBytes), 0x9281u);
  EXPECT_EQ(ReadLe32(kBytes), 0xF4A39281u);
  EXPECT_EQ(ReadBe32(kBytes), 0x8192A3F4u);
}

TEST(ByteOrderTest, WritesWhatItReads) {
  uint8_t le16[2];
  WriteLe16(le16, 0x9281);
  EXPECT_EQ(le16[0], 0x81);
  EXPECT_EQ(le16[1], 0x92);
  uint8_t be32[4];
  WriteBe32(be32, 0x8192A3F4u);
  EXPECT_EQ(std::string(be32, be32 + 4), std::string(kBytes, kBytes + 4));
  std::string out("x");
  AppendLe32(&out, 0xF4A39281u);
  EXPECT_EQ(out, std::string("x") + std::string(kBytes, kBytes + 4));
}

}  // namespace
