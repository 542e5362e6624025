/*
 * Checks TDrawSpec's construction and Combine: an exact identity at scale 1, child-first transform
 * order, multiplied alphas, flip toggling, blend inheritance, which parent fields stay out, and
 * writing the result into the parent itself.
 */
#include "engine/graphics/drawspec.h"

#include <gtest/gtest.h>

namespace {

TEST(DrawSpecTest, ScaleOneKeepsAnExactIdentityAndScaleTwoLeavesThePositionUnscaled) {
  TDrawSpec one(TVec2(10, 20), 0.5f, 1.0f, 3);
  // Points are row vectors, so the translation (10, 20) sits in the bottom row and the linear part
  // stays exact.
  EXPECT_EQ(one.matrix, TMat3(1, 0, 0, 0, 1, 0, 10, 20, 1));
  EXPECT_EQ(one.alpha, 0.5f);
  EXPECT_EQ(one.flags, 3);
  EXPECT_EQ(one.blendMode, TDrawSpec::kInheritBlend);
  EXPECT_EQ(one.sourceRect, TRect());
  EXPECT_EQ(one.centre, TVec2());
  EXPECT_EQ(one.colour.r, 1.0f);
  EXPECT_EQ(one.colour.a, 1.0f);

  TDrawSpec two(TVec2(10, 20), 1.0f, 2.0f, 0);
  // Scale touches only the linear part; the translation stays (10, 20) because SetTranslation runs
  // after Scale.
  EXPECT_EQ(two.matrix, TMat3(2, 0, 0, 0, 2, 0, 10, 20, 1));
}

TEST(DrawSpecTest, CombineAppliesTheChildTransformFirst) {
  TDrawSpec parent(TVec2(100, 0), 1.0f, 2.0f, 0);
  TDrawSpec child(TVec2(5, 7), 1.0f, 1.0f, 0);
  TDrawSpec out;
  child.Combine(parent, out);
  // (1, 1) -> child (6, 8) -> parent scale 2 then move: (112, 16).
  TVec2 p = TVec2(1, 1) * out.matrix;
  EXPECT_EQ(p, TVec2(112, 16));
}

TEST(DrawSpecTest, CombineMultipliesAlphaAndToggleOnlyTheFlipBits) {
  struct Case {
    int child, parent, expected;
  };
  // Each case is child flags, parent flags and expected flags; only the parent's bits 1 and 2
  // reach the result, XORed in.
  const Case cases[] = {
      {1, 1, 0},   // two horizontal flips cancel
      {1, 2, 3},   // flips from both levels add up
      {0, 4, 0},   // a parent's source rectangle never reaches the child
      {8, 8 | 4, 8},  // nor its centre; the child keeps its own bits
      {4 | 2, 3, 4 | 1},
  };
  for (const Case& c : cases) {
    TDrawSpec child(TVec2(), 0.5f, 1.0f, c.child);
    TDrawSpec parent(TVec2(), 0.5f, 1.0f, c.parent);
    TDrawSpec out;
    child.Combine(parent, out);
    EXPECT_EQ(out.flags, c.expected) << c.child << " under " << c.parent;
    // 0.5 times 0.5 in every case.
    EXPECT_EQ(out.alpha, 0.25f);
  }
}

TEST(DrawSpecTest, CombineInheritsOnlyAnInheritingBlendKind) {
  struct Case {
    int child, parent, expected;
  };
  // Kind -1 is kInheritBlend: only a child holding it takes the parent's kind, even when that kind
  // is -1 too.
  const Case cases[] = {{0, 2, 0}, {-1, 2, 2}, {-1, -1, -1}, {3, -1, 3}};
  for (const Case& c : cases) {
    TDrawSpec child, parent, out;
    child.blendMode = c.child;
    parent.blendMode = c.parent;
    child.Combine(parent, out);
    EXPECT_EQ(out.blendMode, c.expected) << c.child << " under " << c.parent;
  }
}

TEST(DrawSpecTest, TheParentsColourCentreAndSourceRectangleStayOut) {
  TDrawSpec child, parent, out;
  parent.colour = TColor{0.5f, 0.25f, 0.0f, 0.5f};
  parent.centre = TVec2(3, 4);
  parent.sourceRect = TRect(1, 2, 3, 4);
  child.sourceRect = TRect(5, 6, 7, 8);
  child.Combine(parent, out);
  EXPECT_EQ(out.colour.r, 1.0f);
  EXPECT_EQ(out.colour.g, 1.0f);
  EXPECT_EQ(out.centre, TVec2());
  EXPECT_EQ(out.sourceRect, TRect(5, 6, 7, 8));
}

TEST(DrawSpecTest, CombineMayWriteIntoTheParent) {
  TDrawSpec parent(TVec2(100, 0), 0.5f, 1.0f, 1);
  TDrawSpec child(TVec2(5, 0), 0.5f, 1.0f, 0);
  // Combine builds the result apart, so passing the parent as out still reads the old parent: 5
  // plus 100 gives x 105, and 0.5 times 0.5 gives alpha 0.25.
  child.Combine(parent, parent);
  EXPECT_EQ(TVec2() * parent.matrix, TVec2(105, 0));
  EXPECT_EQ(parent.alpha, 0.25f);
  EXPECT_EQ(parent.flags, 1);
}

}  // namespace
