/*
 * Tests the rectangle, colour, vector and matrix helpers with exact and near-float expectations.
 * Rectangles are given as left, top, right and bottom, and colours pack into one 32-bit ARGB
 * value. Matrices use row vectors, so a product reads left to right in the order its transforms
 * apply.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/platform/color.h"
#include "engine/platform/matrix.h"
#include "engine/platform/rect.h"
#include "engine/platform/vec.h"

namespace {

TEST(TRectTest, ContainsExcludesRightAndBottom) {
  // Contains takes the left and top edges but not the right and bottom ones, so a rectangle 10
  // wide holds x from 0 to 9.
  TRect r(0, 0, 10, 10);
  EXPECT_TRUE(r.Contains(0, 0));
  EXPECT_TRUE(r.Contains(9, 9));
  EXPECT_FALSE(r.Contains(10, 5));
  EXPECT_FALSE(r.Contains(5, 10));
  EXPECT_FALSE(r.Contains(-1, 5));
}

TEST(TRectTest, UnionAndIntersectDoNotSpecialCaseEmpty) {
  TRect u;
  // Union takes the smaller left and top and the larger right and bottom of the two, with no check
  // for zero size.
  u.Union(TRect(0, 0, 0, 0), TRect(5, 5, 10, 10));
  EXPECT_EQ(u, TRect(0, 0, 10, 10));  // the empty one still counts
  TRect i;
  // The larger left (6) exceeds the smaller right (4), so the result comes out inverted instead of
  // empty.
  i.Intersect(TRect(0, 0, 4, 4), TRect(6, 6, 10, 10));
  EXPECT_EQ(i, TRect(6, 6, 4, 4));  // inverted, left for callers to test
  i.Intersect(TRect(0, 0, 8, 8), TRect(4, 2, 10, 6));
  EXPECT_EQ(i, TRect(4, 2, 8, 6));
}

TEST(TColor32Test, PacksArgbFromLowBytesWithoutClamping) {
  // Float colours scale each channel by 255 and truncate, so 0.5 gives 0x7F; both constructors
  // take red, green, blue, then alpha, and the packing puts alpha in the top byte.
  struct Case {
    TColor32 color;
    uint32_t expected;
  } cases[] = {
      {TColor32(TColor{1, 0.5f, 0, 1}), 0xFFFF7F00u},
      {TColor32(TColor{0, 0, 1, 0.5f}), 0x7F0000FFu},
      {TColor32(TColor{0, 0, 2, 0}), 0x000001FEu},  // not clamped: 510 spills into green
      {TColor32(0x12, 0x34, 0x56, 0x78), 0x78123456u},
      {TColor32(0x112, 0x34, 0x56, 0x178), 0x78123456u},  // low 8 bits only
      {TColor32(), 0u},
      {TColor32(0xDEADBEEFu), 0xDEADBEEFu},
  };
  for (const auto& c : cases) EXPECT_EQ(c.color.argb, c.expected) << std::hex << c.expected;
}

TEST(TColor32Test, ChannelAccessorsTouchOneByte) {
  // From the top byte down: alpha, red, green, blue.
  TColor32 c(0x11223344u);
  EXPECT_EQ(c.GetAlpha(), 0x11);
  EXPECT_EQ(c.GetRed(), 0x22);
  EXPECT_EQ(c.GetGreen(), 0x33);
  EXPECT_EQ(c.GetBlue(), 0x44);
  c.SetRed(0xAB);
  EXPECT_EQ(c.argb, 0x11AB3344u);
  // Setters keep only the low byte, so 0x1FF stores 0xFF.
  c.SetAlpha(0x1FF);
  EXPECT_EQ(c.argb, 0xFFAB3344u);
  c.SetBlue(0);
  c.SetGreen(1);
  EXPECT_EQ(c.argb, 0xFFAB0100u);
}

TEST(TVecTest, ArithmeticWorksAndEqualityIsExact) {
  TVec2 a(3, 4);
  // The length of (3, 4) is 5, and its dot product with (2, -1) is 3*2 + 4*-1 = 2.
  EXPECT_FLOAT_EQ(a.Length(), 5);
  EXPECT_EQ(a + TVec2(1, 1), TVec2(4, 5));
  EXPECT_EQ(-a, TVec2(-3, -4));
  EXPECT_EQ(a * 2, TVec2(6, 8));
  EXPECT_FLOAT_EQ(Dot(a, TVec2(2, -1)), 2);
  // A quarter turn of (1, 0) lands next to (0, 1), not on it: cos(pi/2) in
  // floats is about -4.4e-8.
  TVec2 turned = TVec2(1, 0) * TMat3::RotationMatrix(std::numbers::pi_v<float> / 2);
  EXPECT_NEAR(turned.x, 0, 1e-6);
  // Equality compares components exactly with no tolerance, so the turned vector is not equal to
  // (0, 1).
  EXPECT_NE(turned.x, 0.0f);
  EXPECT_FALSE(turned == TVec2(0, 1));
  EXPECT_TRUE(turned != TVec2(0, 1));
  EXPECT_TRUE(turned == TVec2(turned.x, turned.y));
  // The sum lands just above 1 in floats, and exact equality tells it apart from 1.
  TVec2 rounded(1.0f / 3.0f * 3.0f + 1e-7f, 0);
  EXPECT_TRUE(rounded != TVec2(1, 0));
  EXPECT_FALSE(TVec3(1, 2, 3) == TVec3(1, 2, 3.0000005f));
  // A TVec3 built from a TVec2 plus z; converting back with TVec2(b) or TVec3(c) drops the last
  // component.
  TVec3 b(TVec2(1, 2), 3);
  b += TVec3(1, 1, 1);
  EXPECT_EQ(b, TVec3(2, 3, 4));
  EXPECT_FLOAT_EQ(Dot(b, TVec3(1, 0, 1)), 6);
  EXPECT_EQ(TVec2(b), TVec2(2, 3));
  TVec4 c(b, 9);
  EXPECT_EQ(TVec3(c), b);
  EXPECT_EQ(TVec2(), TVec2(0, 0));
}

void ExpectNear(const TVec2& v, float x, float y) {
  EXPECT_NEAR(v.x, x, 1e-6);
  EXPECT_NEAR(v.y, y, 1e-6);
}

TEST(TMat3Test, PointsAreRowVectorsWithTranslationInRowThree) {
  // The third row (10, 20) translates, so (1, 2) maps to (11, 22).
  TMat3 m(1, 0, 0, 0, 1, 0, 10, 20, 1);
  ExpectNear(TVec2(1, 2) * m, 11, 22);
  // The rotation's first row is (cos, sin), so (1, 0) turns to (0, 1).
  ExpectNear(TVec2(1, 0) * TMat3::RotationMatrix(std::numbers::pi_v<float> / 2), 0, 1);
}

TEST(TMat3Test, RotateAndScaleKeepTranslation) {
  TMat3 m(2, 0, 0, 0, 3, 0, 10, 20, 1);
  // Rotate and Scale replace only the upper-left 2x2, so the third row stays (10, 20, 1).
  m.Rotate(0.7f);
  m.Scale(1.5f, 0.5f);
  m.Scale(2);
  EXPECT_EQ(m.m[2][0], 10);
  EXPECT_EQ(m.m[2][1], 20);
  EXPECT_EQ(m.m[2][2], 1);
  // The linear part equals diag(2,3) * R(0.7) * diag(1.5,0.5) * 2.
  TMat3 expected = TMat3(2, 0, 0, 0, 3, 0, 0, 0, 1) * TMat3::RotationMatrix(0.7f) *
                   TMat3(3, 0, 0, 0, 1, 0, 0, 0, 1);
  // Only the 2x2 linear part is compared; Scale(1.5, 0.5) followed by Scale(2) equals a single
  // scale of diag(3, 1).
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(m.m[i][j], expected.m[i][j], 1e-5) << i << j;
  }
}

TEST(TMat3Test, FullProductComposesTransforms) {
  TMat3 move(1, 0, 0, 0, 1, 0, 5, 0, 1);
  TMat3 turn = TMat3::RotationMatrix(std::numbers::pi_v<float> / 2);
  // Move first, then turn: (1,0) -> (6,0) -> (0,6).
  ExpectNear(TVec2(1, 0) * (move * turn), 0, 6);
  // The reversed order turns first: (1,0) becomes (0,1), then (5,1).
  ExpectNear(TVec2(1, 0) * (turn * move), 5, 1);
}

TEST(TMat4Test, PerspectiveEntriesFollowTheViewAndAFullOffsetGivesMinusTenThousand) {
  TMat4 m;
  float fov = std::numbers::pi_v<float> / 2;  // cot(fov/2) = 1
  // Near 1 and far 11 give (2,2) = 11/10 = 1.1 and (3,2) = -1*11/10 = -1.1; (0,0) is the cotangent
  // times the aspect, 0.75.
  m.SetPerspective(1, 11, fov, 0.75f, TVec2(0.5f, -0.5f));
  EXPECT_NEAR(m.At(0, 0), 0.75f, 1e-6);
  EXPECT_NEAR(m.At(1, 1), 1, 1e-6);
  EXPECT_FLOAT_EQ(m.At(2, 0), -1);  // -0.5 / 0.5
  // The y term puts +offset over 1 - |offset|, so -0.5 / 0.5 = -1 as well.
  EXPECT_FLOAT_EQ(m.At(2, 1), -1);
  EXPECT_FLOAT_EQ(m.At(2, 2), 1.1f);
  EXPECT_FLOAT_EQ(m.At(2, 3), 1);
  EXPECT_FLOAT_EQ(m.At(3, 2), -1.1f);
  // SetPerspective clears every entry first, so (3,3) is 0 and not the identity's 1.
  EXPECT_EQ(m.At(3, 3), 0);
  EXPECT_EQ(m.At(0, 1), 0);
  m.SetPerspective(1, 11, fov, 1, TVec2(1, -1));
  // An offset of magnitude exactly 1 would divide by zero, so both terms take the fixed -10000.
  EXPECT_EQ(m.At(2, 0), -10000);
  EXPECT_EQ(m.At(2, 1), -10000);
  m.SetIdentity();
  EXPECT_EQ(m.At(3, 3), 1);
  EXPECT_EQ(m.At(3, 2), 0);
}

}  // namespace
