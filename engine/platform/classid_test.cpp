/*
 * Tests the class identity macros on a small shape family: IsKindOf walks up the bases but never
 * down, names and ids follow the dynamic class, and KindCast returns null for other kinds and for
 * null input.
 */
#include "engine/platform/classid.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class TShape {
  QX_ROOT_CLASS(TShape)
  virtual ~TShape() = default;
};

class TRound : public TShape {
  QX_CLASS(TRound, TShape)
};

class TCircle : public TRound {
  QX_CLASS(TCircle, TRound)
  int radius = 3;
};

class TBox : public TShape {
  QX_CLASS(TBox, TShape)
};

// A class in the family that does not declare its own identity answers as
// its nearest declaring base.
class TPlainCircle : public TCircle {};

TEST(ClassIdTest, IsKindOfWalksTheBases) {
  TCircle circle;
  TShape* shape = &circle;
  EXPECT_TRUE(shape->IsKindOf(TCircle::ClassId()));
  EXPECT_TRUE(shape->IsKindOf(TRound::ClassId()));
  EXPECT_TRUE(shape->IsKindOf(TShape::ClassId()));
  EXPECT_FALSE(shape->IsKindOf(TBox::ClassId()));
  TRound round;
  // A TRound answers only for its own id and its bases' ids.
  EXPECT_FALSE(round.IsKindOf(TCircle::ClassId()));  // never down the tree
  EXPECT_TRUE(ClassIdIsKindOf(TCircle::ClassId(), TShape::ClassId()));
  EXPECT_FALSE(ClassIdIsKindOf(TShape::ClassId(), TCircle::ClassId()));
}

TEST(ClassIdTest, NamesAndIdsAreThoseOfTheDynamicClass) {
  TCircle circle;
  TBox box;
  const TShape* shapes[] = {&circle, &box};
  EXPECT_STREQ(shapes[0]->GetClassName(), "TCircle");
  EXPECT_STREQ(shapes[1]->GetClassName(), "TBox");
  EXPECT_EQ(shapes[0]->GetClassId(), TCircle::ClassId());
  EXPECT_STREQ(TRound::ClassId()->name, "TRound");
  EXPECT_EQ(TCircle::ClassId()->base, TRound::ClassId());
  EXPECT_NE(TCircle::ClassId(), TBox::ClassId());
  TPlainCircle plain;
  // TPlainCircle inherits TCircle's overrides, so it reports TCircle's name.
  EXPECT_STREQ(static_cast<TShape&>(plain).GetClassName(), "TCircle");
}

TEST(ClassIdTest, KindCastAnswersNullForOtherKinds) {
  TCircle circle;
  TBox box;
  TShape* a = &circle;
  TShape* b = &box;
  TShape* none = nullptr;
  ASSERT_NE(KindCast<TCircle>(a), nullptr);
  EXPECT_EQ(KindCast<TCircle>(a)->radius, 3);
  EXPECT_NE(KindCast<TRound>(a), nullptr);
  // TBox derives from TShape but not from TRound.
  EXPECT_EQ(KindCast<TRound>(b), nullptr);
  EXPECT_EQ(KindCast<TCircle>(none), nullptr);
  const TShape* c = &circle;
  EXPECT_NE(KindCast<TCircle>(c), nullptr);
}

}  // namespace
