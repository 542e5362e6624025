#include "engine/graphics/text/textsprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/graphics/text/textgraphic_testutil.h"

namespace {

class TextSpriteTest : public texttest::TextDrawTest {};

TEST_F(TextSpriteTest, CreationSetsTheAnchorFromTheAlignment) {
  struct Case {
    int alignment;
    float x, y;
  };
  const Case cases[] = {{0, 0, 0}, {1, 100, 0}, {2, 200, 0}, {4, 0, 25}, {8, 0, 50}, {1 | 8, 100, 50}, {2 | 4, 200, 25}};
  for (const Case& c : cases) {
    TTextSpritePtr s = TTextSprite::Create(200, 50, c.alignment, "", 12, TColor{0, 0, 0, 1}, 0);
    EXPECT_EQ(s->GetAnchor(), TVec2(c.x, c.y)) << c.alignment;
    EXPECT_EQ(s->GetGraphic()->alignment, c.alignment);
    EXPECT_EQ(std::string(s->GetGraphic()->GetFont().CStr()), "__DEFAULT");
    EXPECT_TRUE(s->GetGraphic()->renderInBoxUnits);
    EXPECT_TRUE(s->IsKindOf(TSprite::ClassId()));
  }
}

TEST_F(TextSpriteTest, WithoutTextureOrChildrenNothingHits) {
  TTextSpritePtr s = TTextSprite::Create(200, 50, 0, "fonts/test.mvec", 40, TColor{1, 0, 0, 1}, 0);
  s->SetText("abc");
  TDrawSpec screen;
  for (int x : {0, 5, 100}) EXPECT_FALSE(s->HitTest(x, 10, screen, -1));
}

// A parent at (100, 100) at half alpha holds a text sprite at (20, 10): the
// first letter of "ab", which alone would cover x 1.5 to 9.5 and y 14 to 30
// of the box, lands at x 121.5 to 129.5 and y 124 to 140 in red at half alpha.
TEST_F(TextSpriteTest, DrawsInsideASpriteTreeWithTheTreesAlpha) {
  TSpritePtr parent = TSprite::Create(0);
  parent->GetSpec() = TDrawSpec(TVec2(100, 100), 0.5f);
  TTextSpritePtr text = TTextSprite::Create(200, 50, 0, "fonts/test.mvec", 40, TColor{1, 0, 0, 1}, 1);
  text->SetText("ab");
  text->GetSpec() = TDrawSpec(TVec2(20, 10));
  parent->AddChild(text);
  DrawFrame([&] { parent->Draw(TDrawSpec()); });
  uint32_t half = BackPixel(125, 132);
  EXPECT_LE(std::abs(static_cast<int>(half >> 16) - 127), 1);
  EXPECT_EQ(half & 0xFFFF, 0u);
  EXPECT_EQ(BackPixel(125, 122), 0u);  // above the letter
  EXPECT_EQ(BackPixel(120, 132), 0u);  // before it
  EXPECT_NE(BackPixel(133, 132), 0u);  // the second letter
  EXPECT_EQ(text->GetLineCount(), 1);
  TRect r = text->GetTextRect(TDrawSpec());
  EXPECT_EQ(r.right, 18);  // 1.5 + 16 pixels of two letters, in box coordinates
}

TEST_F(TextSpriteTest, TurnsAndScalesAboutTheAnchor) {
  TTextSpritePtr text = TTextSprite::Create(200, 100, 0, "fonts/test.mvec", 40, TColor{1, 0, 0, 1}, 0);
  text->SetText("a");
  text->GetSpec() = TDrawSpec(TVec2(120, 110));
  text->GetSpec().matrix.Rotate(static_cast<float>(M_PI / 2));
  DrawFrame([&] { text->Draw(TDrawSpec()); });
  // Box point (5, 22) turns a quarter clockwise to (-22, 5).
  EXPECT_EQ(BackPixel(98, 115), 0xFF0000u);
  EXPECT_EQ(BackPixel(125, 132), 0u);
  // Twice the size: the letter covers box x 3 to 19 and y 28 to 60.
  text->GetSpec() = TDrawSpec(TVec2(120, 110), 1.0f, 2.0f);
  DrawFrame([&] { text->Draw(TDrawSpec()); });
  EXPECT_EQ(BackPixel(120 + 17, 110 + 58), 0xFF0000u);
  EXPECT_EQ(BackPixel(120 + 21, 110 + 58), 0u);
  // Centred and bottom-aligned: the position is the box's bottom middle.
  text->SetAlignment(1 | 8);
  text->GetSpec() = TDrawSpec(TVec2(300, 300));
  DrawFrame([&] { text->Draw(TDrawSpec()); });
  // The box's bottom is 10 pixels below the baseline.
  EXPECT_EQ(BackPixel(300, 300 - 20), 0xFF0000u);
  EXPECT_EQ(BackPixel(300, 300 - 8), 0u);
}

TEST_F(TextSpriteTest, OverflowCountsAtTheDrawnScale) {
  TTextSpritePtr text = TTextSprite::Create(200, 50, 0, "fonts/test.mvec", 20, TColor{1, 0, 0, 1}, 0);
  text->SetText("a<br>b<br>c");
  EXPECT_EQ(text->GetOverflowLineCount(TDrawSpec()), 1);       // 60 in 50
  EXPECT_EQ(text->GetOverflowLineCount(TDrawSpec(TVec2(), 1.0f, 0.5f)), 0);
  text->SetLineGap(20);
  EXPECT_EQ(text->GetOverflowLineCount(TDrawSpec(TVec2(), 1.0f, 0.5f)), 1);  // 3 x 40 x 0.5
}

}  // namespace
