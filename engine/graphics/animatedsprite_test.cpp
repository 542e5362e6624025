#include "engine/graphics/animatedsprite.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/spritetest_testutil.h"

using displaytest::SpriteTest;
using displaytest::SpriteTestModel;

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// A three-frame strip over a 64 x 16 atlas: frame 0 is the red 16 x 16
// square at the left (registration (4, 4)), frame 1 the green 32 x 8 bar
// beside it (registration (0, 0)), frame 2 the blue 8 x 16 column at the
// right (registration (8, 16)).
class AnimatedSpriteTest : public SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    WritePicture("strip.png", 64, 16, [](int x, int y) { return x < 16 ? kRed : x < 48 ? (y < 8 ? kGreen : 0u) : kBlue; });
    WriteFile("strip.xml",
              "<sequence><img name=\"common:strip.png\"/><framelist>"
              "<frame x=\"0\" y=\"0\" w=\"16\" h=\"16\" regx=\"4\" regy=\"4\"/>"
              "<frame x=\"16\" y=\"0\" w=\"32\" h=\"8\" regx=\"0\" regy=\"0\"/>"
              "<frame x=\"48\" y=\"0\" w=\"8\" h=\"16\" regx=\"8\" regy=\"16\"/>"
              "</framelist></sequence>");
    strip = TAnimatedTexture::Get("common:strip");
    ASSERT_TRUE(strip);
    ASSERT_EQ(strip->GetFrameCount(), 3);
  }
  void TearDown() override {
    strip.reset();
    SpriteTest::TearDown();
  }
  TAnimatedSpritePtr At(int frame, float x, float y, int flags = 0) {
    TAnimatedSpritePtr sprite = TAnimatedSprite::Create(0);
    sprite->SetTexture(strip);
    sprite->SetFrame(frame);
    sprite->GetSpec() = TDrawSpec(TVec2(x, y), 1.0f, 1.0f, flags);
    return sprite;
  }
  static SpriteTestModel::Image Solid(float left, float top, int width, int height, uint32_t argb) {
    return {{left, top}, {1, 0}, {0, 1}, width, height, [argb](int, int) { return argb; }, {}, 1.0f};
  }

  TAnimatedTexturePtr strip;
};

TEST_F(AnimatedSpriteTest, FrameNumbersAreStoredAndPassedOnOnlyWhenTheTextureHasThem) {
  TAnimatedSpritePtr sprite = At(1, 0, 0);
  EXPECT_EQ(strip->GetCurrentFrame(), 1);
  struct Case {
    int set;
    int stored;
    int current;  // the texture's frame afterwards
  };
  const Case cases[] = {
      {2, 2, 2},
      {-2, 2, 2},   // ignored entirely
      {12, 12, 2},  // stored, not passed on
      {3, 3, 2},    // the count itself is past the end
      {-1, -1, -1},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    sprite->SetFrame(c.set);
    EXPECT_EQ(sprite->GetFrame(), c.stored) << c.set;
    EXPECT_EQ(strip->GetCurrentFrame(), c.current) << c.set;
  }
  EXPECT_EQ(sprite->GetFrameCount(), 3);
  EXPECT_EQ(sprite->GetAnimatedTexture(), strip);
}

TEST_F(AnimatedSpriteTest, PlainOrNoTextureLeavesNoAnimation) {
  TAnimatedSpritePtr sprite = TAnimatedSprite::Create(3);
  EXPECT_EQ(sprite->GetLayer(), 3);
  EXPECT_EQ(sprite->GetFrame(), 0);
  EXPECT_EQ(sprite->GetFrameCount(), 1);
  EXPECT_FALSE(sprite->GetAnimatedTexture());
  sprite->SetTexture(strip);
  sprite->SetTexture(SpriteTest::Solid(10, 6, kGreen));
  EXPECT_FALSE(sprite->GetAnimatedTexture());
  EXPECT_EQ(sprite->GetFrameCount(), 1);
  // It then draws and measures as a plain sprite does: centred.
  sprite->GetSpec() = TDrawSpec(TVec2(50, 50));
  EXPECT_EQ(Rect(sprite->GetRect(TDrawSpec())), Rect(TRect(45, 47, 55, 53)));
  DrawFrame([&] { sprite->Draw(TDrawSpec()); });
  SpriteTestModel expected(800, 600);
  expected.Draw(Solid(45, 47, 10, 6, kGreen));
  ExpectFrame(expected);
}

TEST_F(AnimatedSpriteTest, ClassIdentity) {
  TAnimatedSpritePtr sprite = TAnimatedSprite::Create(0);
  EXPECT_STREQ(sprite->GetClassName(), "TAnimatedSprite");
  EXPECT_TRUE(sprite->IsKindOf(TAnimatedSprite::ClassId()));
  EXPECT_TRUE(sprite->IsKindOf(TSprite::ClassId()));
}

TEST_F(AnimatedSpriteTest, SpritesSharingOneTextureEachDrawTheirOwnFrame) {
  TSpritePtr root = TSprite::Create(0);
  root->AddChild(At(0, 100, 100));
  root->AddChild(At(2, 200, 100));
  root->AddChild(At(1, 300, 100));
  TAnimatedSpritePtr hidden = At(-1, 400, 100);
  root->AddChild(hidden);
  strip->SetFrame(1);
  DrawFrame([&] { root->Draw(TDrawSpec()); });
  // Each frame's registration point lands on its sprite's position.
  SpriteTestModel expected(800, 600);
  expected.Draw(Solid(96, 96, 16, 16, kRed));
  expected.Draw(Solid(192, 84, 8, 16, kBlue));
  expected.Draw(Solid(300, 100, 32, 8, kGreen));
  ExpectFrame(expected);
  EXPECT_EQ(strip->GetCurrentFrame(), -1);  // the last one drawn
}

TEST_F(AnimatedSpriteTest, RectangleIsPlacedByTheFramesRegistrationPoint) {
  struct Case {
    const char* what;
    int frame;
    int flags;
    TRect rect;
  };
  const Case cases[] = {
      {"frame 0", 0, 0, {96, 96, 112, 112}},
      {"frame 1", 1, 0, {100, 100, 132, 108}},
      {"frame 2", 2, 0, {92, 84, 100, 100}},
      // Mirrored in the frame's own size when the texture shows it.
      {"frame 0 flipped across", 0, TDrawSpec::kFlipHorizontal, {88, 96, 104, 112}},
      {"frame 2 flipped both ways", 2, TDrawSpec::kFlipHorizontal | TDrawSpec::kFlipVertical, {100, 100, 108, 116}},
  };
  for (const Case& c : cases) {
    TAnimatedSpritePtr sprite = At(c.frame, 100, 100, c.flags);
    EXPECT_EQ(Rect(sprite->GetRect(TDrawSpec())), Rect(c.rect)) << c.what;
    EXPECT_EQ(sprite->GetSpec().flags & TDrawSpec::kUseCentre, 0) << c.what;
    // The drawn image covers the same rectangle.
    DrawFrame([&] { sprite->Draw(TDrawSpec()); });
    uint32_t colour = (c.frame == 0 ? kRed : c.frame == 1 ? kGreen : kBlue) & 0xFFFFFF;
    EXPECT_EQ(machine().PixelAt(c.rect.left, c.rect.top), colour) << c.what;
    EXPECT_EQ(machine().PixelAt(c.rect.right - 1, c.rect.bottom - 1), colour) << c.what;
    EXPECT_EQ(machine().PixelAt(c.rect.right, c.rect.bottom - 1), 0u) << c.what;
    EXPECT_EQ(machine().PixelAt(c.rect.left - 1, c.rect.top), 0u) << c.what;
  }
}

TEST_F(AnimatedSpriteTest, RegistrationPointStaysInTheOwnSpecAfterMeasuring) {
  TAnimatedSpritePtr sprite = At(2, 100, 100);
  sprite->GetRect(TDrawSpec());
  EXPECT_EQ(sprite->GetSpec().centre.x, 8.0f);
  EXPECT_EQ(sprite->GetSpec().centre.y, 16.0f);
  EXPECT_EQ(sprite->GetSpec().flags, 0);
}

TEST_F(AnimatedSpriteTest, OwnCentrePointIsKept) {
  TAnimatedSpritePtr sprite = At(0, 100, 100, TDrawSpec::kUseCentre);
  sprite->GetSpec().centre = TVec2(0, 0);
  EXPECT_EQ(Rect(sprite->GetRect(TDrawSpec())), Rect(TRect(100, 100, 116, 116)));
  EXPECT_EQ(sprite->GetSpec().flags, TDrawSpec::kUseCentre);
  EXPECT_EQ(sprite->GetSpec().centre.x, 0.0f);
}

// Kept as it is: a flipped sprite's centre is mirrored in the size of the
// frame the shared texture showed last, which may be another sprite's.
TEST_F(AnimatedSpriteTest, FlippedCentreIsMirroredInTheTexturesCurrentFrame) {
  TAnimatedSpritePtr sprite = At(0, 100, 100, TDrawSpec::kFlipHorizontal);
  strip->SetFrame(1);  // another sprite showed the 32-wide bar
  // Registration x 4 mirrored in 32: 28, so the 16-wide frame spans 72..88.
  EXPECT_EQ(Rect(sprite->GetRect(TDrawSpec())), Rect(TRect(72, 96, 88, 112)));
  EXPECT_EQ(strip->GetCurrentFrame(), 0);
  // Now the texture shows the sprite's own frame: mirrored in 16.
  EXPECT_EQ(Rect(sprite->GetRect(TDrawSpec())), Rect(TRect(88, 96, 104, 112)));
}

TEST_F(AnimatedSpriteTest, HiddenFrameHasAnEmptyRectangleThatNeverHits) {
  TAnimatedSpritePtr sprite = At(-1, 100, 100);
  TRect rect = sprite->GetRect(TDrawSpec());
  EXPECT_EQ(rect.Width(), 0);
  EXPECT_FALSE(sprite->HitTest(100, 100, TDrawSpec(), -1));
  EXPECT_FALSE(sprite->HitTest(rect.left, rect.top, TDrawSpec(), -1));
}

TEST_F(AnimatedSpriteTest, FramePastTheEndMeasuresWhatTheTextureKeepsShowing) {
  TAnimatedSpritePtr sprite = At(7, 100, 100);
  strip->SetFrame(2);
  // The blue column, placed by its own registration point, as drawn.
  EXPECT_EQ(Rect(sprite->GetRect(TDrawSpec())), Rect(TRect(92, 84, 100, 100)));
  EXPECT_EQ(sprite->GetFrame(), 7);
  DrawFrame([&] { sprite->Draw(TDrawSpec()); });
  SpriteTestModel expected(800, 600);
  expected.Draw(Solid(92, 84, 8, 16, kBlue));
  ExpectFrame(expected);
  EXPECT_TRUE(sprite->HitTest(95, 90, TDrawSpec(), 1));
  EXPECT_FALSE(sprite->HitTest(105, 105, TDrawSpec(), -1));
}

TEST_F(AnimatedSpriteTest, HitTestUsesTheSpritesOwnFrame) {
  TAnimatedSpritePtr square = At(0, 100, 100);  // red over (96, 96) to (112, 112)
  TAnimatedSpritePtr column = At(2, 100, 100);  // blue over (92, 84) to (100, 100)
  column->GetRect(TDrawSpec());                 // leaves the texture at frame 2
  EXPECT_TRUE(square->HitTest(110, 110, TDrawSpec(), 1));
  EXPECT_FALSE(column->HitTest(110, 110, TDrawSpec(), 1));
  EXPECT_TRUE(column->HitTest(94, 86, TDrawSpec(), 1));
  EXPECT_FALSE(square->HitTest(94, 86, TDrawSpec(), 1));
  // The bar's lower half is clear in the atlas, but outside the frame anyway.
  TAnimatedSpritePtr bar = At(1, 100, 100);
  EXPECT_TRUE(bar->HitTest(131, 107, TDrawSpec(), 1));
  EXPECT_FALSE(bar->HitTest(131, 108, TDrawSpec(), -1));
}

}  // namespace
