#include "oslayer/win32/guid.h"

#include <gtest/gtest.h>

#include <cstring>

namespace win32 {
namespace {

TEST(GuidTest, RandomVersionFourWithVariantBits) {
  GUID a{}, b{};
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_NE(std::memcmp(&a, &b, sizeof(GUID)), 0);
  for (const GUID& g : {a, b}) {
    EXPECT_EQ(g.Data3 >> 12, 4);
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
  }
  EXPECT_EQ(sizeof(GUID), 16u);
  EXPECT_EQ(CoCreateGuid(nullptr), E_POINTER);
}

}  // namespace
}  // namespace win32
