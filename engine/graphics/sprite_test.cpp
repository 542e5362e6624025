/*
 * Checks TSprite in two groups: the tree itself (layer order, reparenting, removal, ownership and
 * the published living count), which needs no display, and, through the SpriteTest harness over a
 * real renderer, rectangles, whole drawn frames and hit tests. Frame tests build one scene in
 * SpriteSceneTest, draw it with DrawFrame and compare the presented pixels against a
 * SpriteTestModel fed with image placements worked out by hand. Hit tests set the
 * "hittestchildren" config or the low-memory video mode where a case needs them. Every SpriteTest
 * must release all its sprites and textures before TearDown, which expects a living count of zero.
 */
#include "engine/graphics/sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/spritetest_testutil.h"
#include "engine/platform/settings.h"

using displaytest::SpriteTest;
using displaytest::SpriteTestModel;

namespace {

// Reads the children's layers in list order, so a test can check the sorting alone.
std::vector<int> Layers(const TSpritePtr& parent) {
  std::vector<int> layers;
  for (const TSpritePtr& child : parent->GetChildren()) layers.push_back(child->GetLayer());
  return layers;
}

// Raw pointers in list order, to check identity and the order of equal layers, which Layers cannot
// tell apart.
std::vector<TSprite*> Order(const TSpritePtr& parent) {
  std::vector<TSprite*> order;
  for (const TSpritePtr& child : parent->GetChildren()) order.push_back(child.get());
  return order;
}

// The tree itself needs no display.
class SpriteTreeTest : public ::testing::Test {
 protected:
  // Settings written during a tree test, such as the published sprite count, are cleared so they
  // do not carry into the next test.
  void TearDown() override { ClearSettings(); }
};

TEST_F(SpriteTreeTest, ChildrenStandInLayerOrderAndEqualLayersKeepTheirOrder) {
  TSpritePtr parent = TSprite::Create(0);
  TSpritePtr two = TSprite::Create(2), below = TSprite::Create(-1), zero = TSprite::Create(0);
  TSpritePtr zeroLater = TSprite::Create(0), belowLater = TSprite::Create(-1);
  // Added as 2, -1, 0, 0, -1: the stable sort must give -1, -1, 0, 0, 2, and each equal pair keeps
  // the order it was added in.
  for (const TSpritePtr& child : {two, below, zero, zeroLater, belowLater}) parent->AddChild(child);
  EXPECT_EQ(Layers(parent), (std::vector<int>{-1, -1, 0, 0, 2}));
  EXPECT_EQ(Order(parent), (std::vector<TSprite*>{below.get(), belowLater.get(), zero.get(), zeroLater.get(), two.get()}));
  EXPECT_EQ(zero->GetParent(), parent.get());
}

TEST_F(SpriteTreeTest, SetLayerResortsTheParentAtOnceOnlyWhenTheValueChanges) {
  TSpritePtr parent = TSprite::Create(0);
  TSpritePtr a = TSprite::Create(1), b = TSprite::Create(1), c = TSprite::Create(1);
  parent->AddChild(a);
  parent->AddChild(b);
  parent->AddChild(c);
  // Writing the same layer must not re-sort; a re-sort of equals would still be stable here, so
  // this mostly guards against a removal and re-append that would move a to the end.
  a->SetLayer(1);  // unchanged: stays first among its equals
  EXPECT_EQ(Order(parent), (std::vector<TSprite*>{a.get(), b.get(), c.get()}));
  // Moving c to -3 puts it in front of both layer-1 children at once, with no SortChildren call.
  c->SetLayer(-3);
  EXPECT_EQ(Order(parent), (std::vector<TSprite*>{c.get(), a.get(), b.get()}));
  a->SetLayer(5);
  EXPECT_EQ(Order(parent), (std::vector<TSprite*>{c.get(), b.get(), a.get()}));
  // A sprite without a parent just takes the value.
  TSpritePtr loose = TSprite::Create(0);
  loose->SetLayer(7);
  EXPECT_EQ(loose->GetLayer(), 7);
}

TEST_F(SpriteTreeTest, AddingToASecondParentTakesTheChildFromTheFirst) {
  TSpritePtr first = TSprite::Create(0), second = TSprite::Create(0);
  TSpritePtr child = TSprite::Create(0), other = TSprite::Create(0);
  first->AddChild(child);
  first->AddChild(other);
  // A second add to the same parent must neither duplicate the entry nor move child behind other.
  first->AddChild(child);  // again: the list is unchanged
  EXPECT_EQ(Order(first), (std::vector<TSprite*>{child.get(), other.get()}));
  // The argument is a reference into first's own list, which AddChild empties of that entry while
  // moving it, so this checks the move still lands the child in second.
  second->AddChild(first->GetChildren().front());  // the old list's own entry
  EXPECT_EQ(Order(first), (std::vector<TSprite*>{other.get()}));
  EXPECT_EQ(Order(second), (std::vector<TSprite*>{child.get()}));
  EXPECT_EQ(child->GetParent(), second.get());
}

TEST_F(SpriteTreeTest, RemoveChildAnswersWhetherItWasThere) {
  TSpritePtr parent = TSprite::Create(0), child = TSprite::Create(0), stranger = TSprite::Create(0);
  parent->AddChild(child);
  EXPECT_FALSE(parent->RemoveChild(stranger));
  EXPECT_TRUE(parent->RemoveChild(child));
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_FALSE(parent->RemoveChild(child));
  EXPECT_TRUE(parent->GetChildren().empty());
}

TEST_F(SpriteTreeTest, TheParentOwnsItsChildrenAndTheirCountIsPublished) {
  // Counted relative to the start, since sprites from other tests or fixtures may be alive.
  int before = TSprite::GetLivingCount();
  TSpritePtr parent = TSprite::Create(0);
  boost::weak_ptr<TSprite> watched;
  TSpritePtr survivor = TSprite::Create(0);
  {
    TSpritePtr child = TSprite::Create(0);
    watched = child;
    parent->AddChild(child);
    parent->AddChild(survivor);
  }
  EXPECT_FALSE(watched.expired());  // the list keeps it alive
  // Three alive: parent, survivor and child, the last kept only by parent's list once its scope
  // ends.
  EXPECT_EQ(TSprite::GetLivingCount(), before + 3);
  EXPECT_EQ(GetConfig("current_sprite_count"), TStr::Format("%d", before + 3));
  parent.reset();
  EXPECT_TRUE(watched.expired());
  // Destroying parent kills child, since only its list held it, and clears survivor's back
  // pointer, since survivor is held elsewhere; the count drops to before + 1.
  EXPECT_EQ(survivor->GetParent(), nullptr);  // a child held elsewhere forgets its parent
  EXPECT_EQ(GetConfig("current_sprite_count"), TStr::Format("%d", before + 1));
}

TEST_F(SpriteTreeTest, ClassIdentity) {
  TSpritePtr sprite = TSprite::Create(0);
  EXPECT_STREQ(sprite->GetClassName(), "TSprite");
  EXPECT_TRUE(sprite->IsKindOf(TSprite::ClassId()));
  EXPECT_FALSE(sprite->IsKindOf(TAsset::ClassId()));
}

// --- Rectangles ---

TEST_F(SpriteTest, RectangleCoversTheImageUnderTheCombinedTransform) {
  // 32x16, so every expected rectangle below is easy to derive from half sizes 16 and 8.
  TTexturePtr wide = Solid(32, 16, 0xFFFFFFFF);
  struct Case {
    const char* what;
    std::function<void(TDrawSpec&)> place;
    TDrawSpec parent;
    TRect rect;
  };
  auto at = [](float x, float y) { return TDrawSpec(TVec2(x, y)); };
  // Worked examples: centred at (100, 50) gives 84..116 by 42..58; the parent at (90, 45) plus the
  // child's (10, 5) gives the same; scale 2 doubles the half sizes to 32 and 16; a parent at (100,
  // 50) with scale 0.5 puts the child's (10, 0) at 105 and halves the image to 97..113 by 46..54;
  // a quarter turn swaps width and height to 16x32.
  const Case cases[] = {
      {"centred on the position", [](TDrawSpec& s) { s = TDrawSpec(TVec2(100, 50)); }, TDrawSpec(), {84, 42, 116, 58}},
      {"under a moved parent", [](TDrawSpec& s) { s = TDrawSpec(TVec2(10, 5)); }, at(90, 45), {84, 42, 116, 58}},
      {"scaled", [](TDrawSpec& s) { s = TDrawSpec(TVec2(100, 50), 1.0f, 2.0f); }, TDrawSpec(), {68, 34, 132, 66}},
      {"scaled by the parent",
       [](TDrawSpec& s) { s = TDrawSpec(TVec2(10, 0)); },
       TDrawSpec(TVec2(100, 50), 1.0f, 0.5f),
       {97, 46, 113, 54}},
      {"turned a quarter",
       [](TDrawSpec& s) {
         s = TDrawSpec(TVec2(100, 50));
         s.matrix.Rotate(static_cast<float>(M_PI / 2));
       },
       TDrawSpec(),
       {92, 34, 108, 66}},
      {"own centre point",
       [](TDrawSpec& s) {
         // With kUseCentre the centre (4, 2) is the image point put at the position: left 100 - 4
         // = 96, top 50 - 2 = 48, plus the full 32x16.
         s = TDrawSpec(TVec2(100, 50), 1.0f, 1.0f, TDrawSpec::kUseCentre);
         s.centre = TVec2(4, 2);
       },
       TDrawSpec(),
       {96, 48, 128, 64}},
      {"anchored at a point",
       [](TDrawSpec& s) {
         s = TDrawSpec(TVec2(100, 50));
         // The anchor (30, 10) becomes the centre: 100 - 30 = 70, 50 - 10 = 40.
         s.AnchorAt(TVec2(30, 10));
       },
       TDrawSpec(),
       {70, 40, 102, 56}},
      {"anchored at the top-left corner",
       [](TDrawSpec& s) {
         s = TDrawSpec(TVec2(100, 50));
         s.centre = TVec2(7, 7);  // a centre set before is replaced
         s.AnchorTopLeft();
       },
       TDrawSpec(),
       {100, 50, 132, 66}},
      {"top-left anchor under a scaled parent",
       [](TDrawSpec& s) {
         s = TDrawSpec(TVec2(10, 0));
         // The anchor maps through the parent: (10, 0) at scale 0.5 is 105, and the image spans
         // 16x8 from (105, 50).
         s.AnchorTopLeft();
       },
       TDrawSpec(TVec2(100, 50), 1.0f, 0.5f),
       {105, 50, 121, 58}},
      {"source rectangle size",
       [](TDrawSpec& s) {
         s = TDrawSpec(TVec2(100, 50), 1.0f, 1.0f, TDrawSpec::kUseSourceRect);
         // The source rectangle's 10x6 replaces the texture size, giving half sizes 5 and 3 about
         // (100, 50).
         s.sourceRect = TRect(0, 0, 10, 6);
       },
       TDrawSpec(),
       {95, 47, 105, 53}},
      // Truncation goes toward zero on both sides of the axes.
      {"fractions truncated", [](TDrawSpec& s) { s = TDrawSpec(TVec2(0.5f, 8.25f)); }, TDrawSpec(), {-15, 0, 16, 16}},
  };
  for (const Case& c : cases) {
    TSpritePtr sprite = TSprite::Create(0, wide);
    c.place(sprite->GetSpec());
    // Compared as strings so a failure prints both rectangles.
    EXPECT_EQ(Rect(sprite->GetRect(c.parent)), Rect(c.rect)) << c.what;
  }
}

TEST_F(SpriteTest, RectangleUnitesTheChildrenDownToTheDepth) {
  TSpritePtr root = TSprite::Create(0);
  // A root without image or children measures as kNoRect.
  EXPECT_EQ(Rect(root->GetRect(TDrawSpec())), Rect(TSprite::kNoRect));
  TSpritePtr child = TSprite::Create(0, Solid(10, 10, 0xFFFFFFFF));
  child->GetSpec() = TDrawSpec(TVec2(20, 20));
  TSpritePtr grandchild = TSprite::Create(0, Solid(4, 4, 0xFFFFFFFF));
  grandchild->GetSpec() = TDrawSpec(TVec2(100, 0));
  child->AddChild(grandchild);
  root->AddChild(child);
  root->GetSpec() = TDrawSpec(TVec2(5, 5));
  root->SetVisible(false);  // measured all the same
  // Depth 0 measures only the root, which has no image.
  EXPECT_EQ(Rect(root->GetRect(TDrawSpec(), 0)), Rect(TSprite::kNoRect));
  // Depth 1 adds the child: its (20, 20) plus the root's (5, 5) centres a 10x10 at (25, 25), so
  // 20..30.
  EXPECT_EQ(Rect(root->GetRect(TDrawSpec(), 1)), Rect(TRect(20, 20, 30, 30)));
  // The grandchild's (100, 0) puts its 4x4 at 125 around 25, so 123..127 by 23..27, and the
  // union's right becomes 127.
  EXPECT_EQ(Rect(root->GetRect(TDrawSpec(), -1)), Rect(TRect(20, 20, 127, 30)));
}

// --- Drawing ---

// The scene the drawing tests share, with where each image must land worked
// out by hand. Root (grey, tinted orange, alpha 0.8) at (100, 100);
// children: a red one under it (layer -1), doubled, to the right; an
// invisible one with a child; a group without an image holding two; a
// half-transparent blue|green one flipped, with a turned, cyan-tinted child.
class SpriteSceneTest : public SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    grey = Solid(32, 32, 0xFF808080);
    red = Solid(16, 16, 0xFFFF0000);
    // Left eight columns one colour, right eight another, so a mirror shows in the frame.
    halves = Textured(16, 8, [](int x, int) { return x < 8 ? 0xFF0000FFu : 0xFF00FF00u; });
    // The top two rows differ from the bottom two, so the quarter turn shows in the frame.
    stripes = Textured(8, 4, [](int, int y) { return y < 2 ? 0xFFFFFFFFu : 0xFFFF00FFu; });
    yellow = Solid(8, 8, 0x80FFFF00);

    root = TSprite::Create(0, grey);
    // Alpha 0.8 here multiplies into every descendant's image; the colour set below tints only the
    // root's own image.
    root->GetSpec() = TDrawSpec(TVec2(100, 100), 0.8f);
    root->GetSpec().colour = TColor{1.0f, 0.5f, 0.25f, 1.0f};
    under = TSprite::Create(-1, red);
    under->GetSpec() = TDrawSpec(TVec2(16, 0), 1.0f, 2.0f);
    hidden = TSprite::Create(0, red);
    hidden->SetVisible(false);
    hidden->AddChild(TSprite::Create(0, grey));
    group = TSprite::Create(1);
    group->GetSpec() = TDrawSpec(TVec2(-40, 0));
    groupTop = TSprite::Create(0, yellow);
    groupTop->GetSpec() = TDrawSpec(TVec2(0, 30));
    groupBottom = TSprite::Create(-5, red);
    groupBottom->GetSpec() = TDrawSpec(TVec2(4, 30));
    group->AddChild(groupTop);
    group->AddChild(groupBottom);
    flipped = TSprite::Create(2, halves);
    // At (16, 16) from the root, centred at (116, 116); alpha 0.5 times the root's 0.8 makes 0.4.
    flipped->GetSpec() = TDrawSpec(TVec2(16, 16), 0.5f, 1.0f, TDrawSpec::kFlipHorizontal);
    turned = TSprite::Create(0, stripes);
    turned->GetSpec() = TDrawSpec(TVec2(0, 12));
    turned->GetSpec().matrix.Rotate(static_cast<float>(M_PI / 2));
    turned->GetSpec().colour = TColor{0.0f, 1.0f, 1.0f, 1.0f};
    flipped->AddChild(turned);
    // Added out of order; the list becomes under (-1), hidden (0), group (1), flipped (2), so
    // under is drawn before the root's image and the rest after it.
    for (const TSpritePtr& child : {flipped, group, hidden, under}) root->AddChild(child);
  }
  void TearDown() override {
    // Dropping every reference here lets SpriteTest::TearDown find no sprite alive.
    root = under = hidden = group = groupTop = groupBottom = flipped = turned = TSpritePtr();
    grey = red = halves = stripes = yellow = TTexturePtr();
    SpriteTest::TearDown();
  }

  // Each image as the test places it: texel (u, v) lands at
  // origin + u * du + v * dv on the screen.
  SpriteTestModel::Image Under() const { return {{100, 84}, {2, 0}, {0, 2}, 16, 16, Texels(red), {255, 255, 255}, 0.8f}; }
  // Tint 255, 127, 63 is the root colour times 255, truncated: 0.5 gives 127.5, then 127.
  SpriteTestModel::Image Root() const {
    return {{84, 84}, {1, 0}, {0, 1}, 32, 32, Texels(grey), {255, 127, 63}, 0.8f};
  }
  SpriteTestModel::Image GroupBottom() const {
    // The group at (-40, 0) and the child's (4, 30) centre it at (64, 130); its layer -5 puts it
    // before groupTop.
    return {{56, 122}, {1, 0}, {0, 1}, 16, 16, Texels(red), {255, 255, 255}, 0.8f};
  }
  SpriteTestModel::Image GroupTop() const {
    return {{56, 126}, {1, 0}, {0, 1}, 8, 8, Texels(yellow), {255, 255, 255}, 0.8f};
  }
  // Mirrored: texel column 0 at the right edge.
  SpriteTestModel::Image Flipped() const {
    // Centre (116, 116) with half sizes 8 and 4: x from 108 to 124, so the mirrored origin is the
    // right edge 124, with du pointing left.
    return {{124, 112}, {-1, 0}, {0, 1}, 16, 8, Texels(halves), {255, 255, 255}, 0.4f};
  }
  // A quarter turn (image x down the screen, image y leftwards) about
  // (116, 128), under the parent's mirror: texel (u, v) at (118 - v, 132 - u).
  SpriteTestModel::Image Turned() const {
    // Only its own cyan tint applies, not the root's; alpha 0.4 comes from the flipped parent's
    // chain.
    return {{118, 132}, {0, -1}, {-1, 0}, 8, 4, Texels(stripes), {0, 255, 255}, 0.4f};
  }

  TTexturePtr grey, red, halves, stripes, yellow;
  TSpritePtr root, under, hidden, group, groupTop, groupBottom, flipped, turned;
};

TEST_F(SpriteSceneTest, TreeDrawsLayersTransformsTintsAndAlphaPixelByPixel) {
  // Drawn under an identity holder, so the root's own spec places everything.
  DrawFrame([&] { root->Draw(TDrawSpec()); });
  SpriteTestModel expected(800, 600);
  // The model blends in call order, so this list must follow the draw order the tree is expected
  // to use.
  for (const auto& image : {Under(), Root(), GroupBottom(), GroupTop(), Flipped(), Turned()}) expected.Draw(image);
  ExpectFrame(expected);
}

TEST_F(SpriteSceneTest, DepthLimitsHowFarDownTheTreeIsDrawn) {
  struct Case {
    int depth;
    std::vector<SpriteTestModel::Image> images;
  };
  // Depth 1 adds only direct children with images (under, flipped): the group has none and hidden
  // is invisible; depth 2 reaches the group's pair and the turned grandchild.
  const Case cases[] = {
      {0, {Root()}},
      {1, {Under(), Root(), Flipped()}},
      {2, {Under(), Root(), GroupBottom(), GroupTop(), Flipped(), Turned()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    DrawFrame([&] { root->Draw(TDrawSpec(), c.depth); });
    SpriteTestModel expected(800, 600);
    for (const auto& image : c.images) expected.Draw(image);
    ExpectFrame(expected);
  }
}

TEST_F(SpriteSceneTest, TheHoldersAlphaReachesEveryNodeButNotItsColour) {
  TDrawSpec holder(TVec2(0, 0), 0.5f);
  holder.colour = TColor{0.0f, 0.0f, 0.0f, 1.0f};
  DrawFrame([&] { root->Draw(holder); });
  SpriteTestModel expected(800, 600);
  for (auto image : {Under(), Root(), GroupBottom(), GroupTop(), Flipped(), Turned()}) {
    // Only the alpha halves; the holder's black colour must leave every tint unchanged.
    image.alpha *= 0.5f;
    expected.Draw(image);
  }
  ExpectFrame(expected);
}

TEST_F(SpriteSceneTest, InvisibleSpriteDrawsNeitherItselfNorItsChildren) {
  root->SetVisible(false);
  DrawFrame([&] { root->Draw(TDrawSpec()); });
  // An invisible root draws nothing at all, so the frame stays black.
  ExpectFrame(SpriteTestModel(800, 600));
}

// --- Hit tests ---

TEST_F(SpriteTest, HitTestExcludesTheRightAndBottomEdges) {
  TSpritePtr sprite = TSprite::Create(0, Solid(20, 10, 0xFFFFFFFF));
  // 20x10 centred at (50, 50): left 40, top 45, right 60, bottom 55.
  sprite->GetSpec() = TDrawSpec(TVec2(50, 50));  // rectangle (40, 45) to (60, 55)
  struct Case {
    int x, y;
    bool hit;
  };
  const Case cases[] = {
      {40, 45, true},  {59, 54, true},  {50, 50, true},  {60, 50, false}, {50, 55, false},
      {39, 50, false}, {50, 44, false}, {60, 55, false}, {40, 54, true},  {59, 45, true},
  };
  // The image is opaque, so the pixel test with threshold 128 must agree with the plain rectangle
  // test (-1) at every point.
  for (int threshold : {-1, 128}) {
    for (const Case& c : cases)
      EXPECT_EQ(sprite->HitTest(c.x, c.y, TDrawSpec(), threshold), c.hit)
          << "(" << c.x << ", " << c.y << ") threshold " << threshold;
  }
}

TEST_F(SpriteTest, PixelHitTestReadsTheDrawnAlphaOfATransformedSprite) {
  // A 16x16 image whose left half is clear, turned a quarter, scaled by 2
  // and flipped vertically under its parent: work out by hand where the
  // clear half lands. Turned: image x runs down the screen, image y to the
  // left; flipped vertically: image y runs to the right instead. So the
  // clear columns (x < 8) form the top half of the 32x32 square around the
  // centre (200, 100).
  TSpritePtr parent = TSprite::Create(0);
  parent->GetSpec() = TDrawSpec(TVec2(200, 100), 1.0f, 1.0f, TDrawSpec::kFlipVertical);
  // Left half alpha 0, right half alpha 0xC0, both white.
  TSpritePtr sprite = TSprite::Create(0, Textured(16, 16, [](int x, int) { return x < 8 ? 0x00FFFFFFu : 0xC0FFFFFFu; }));
  sprite->GetSpec() = TDrawSpec(TVec2(0, 0), 1.0f, 2.0f);
  sprite->GetSpec().matrix.Rotate(static_cast<float>(M_PI / 2));
  parent->AddChild(sprite);
  // The parent has no image, so without this its hit test would not reach the child.
  SetConfig("hittestchildren", "1");
  struct Case {
    int x, y, threshold;
    bool hit;
  };
  // The square spans 184..216 by 84..116; points above 100 fall on the clear half. At (200, 110)
  // the alpha is 0xC0, so a threshold of 0xC0 hits and 0xC1 misses: the hit needs alpha at least
  // the threshold.
  const Case cases[] = {
      {200, 90, -1, true},    // clear, but only the rectangle is asked
      {200, 90, 1, false},    // clear
      {200, 110, 1, true},    // 0xC0
      {200, 110, 0xC0, true}, {200, 110, 0xC1, false}, {185, 115, 0xC0, true}, {214, 115, 0xC0, true},
      {214, 85, 1, false},    {183, 110, -1, false},   // left of the square
      {200, 116, -1, false},  // the bottom edge
  };
  for (const Case& c : cases)
    EXPECT_EQ(parent->HitTest(c.x, c.y, TDrawSpec(), c.threshold), c.hit)
        << "(" << c.x << ", " << c.y << ") threshold " << c.threshold;
}

TEST_F(SpriteTest, TurnedSpriteMissesTheCornersOfItsBoundingRectangle) {
  TSpritePtr sprite = TSprite::Create(0, Solid(20, 20, 0xFFFFFFFF));
  sprite->GetSpec() = TDrawSpec(TVec2(100, 100));
  sprite->GetSpec().matrix.Rotate(static_cast<float>(M_PI / 4));
  // The diamond reaches 14.14 from the centre along the axes.
  EXPECT_EQ(Rect(sprite->GetRect(TDrawSpec())), Rect(TRect(85, 85, 114, 114)));
  // (87, 87) is inside the rectangle but 13 + 13 = 26 from the centre along the axes, beyond
  // 14.14, so only the pixel test misses it.
  EXPECT_TRUE(sprite->HitTest(87, 87, TDrawSpec(), -1));
  EXPECT_FALSE(sprite->HitTest(87, 87, TDrawSpec(), 1));
  EXPECT_TRUE(sprite->HitTest(100, 87, TDrawSpec(), 1));
  EXPECT_TRUE(sprite->HitTest(112, 100, TDrawSpec(), 1));
  // (112, 112) is 24 from the centre along the axes, outside the diamond.
  EXPECT_FALSE(sprite->HitTest(112, 112, TDrawSpec(), 1));
}

TEST_F(SpriteTest, SixteenBitHintLowersOnlyTheTopThresholds) {
  TSpritePtr sprite = TSprite::Create(0, Solid(8, 8, 0xF5FFFFFF));  // alpha 245
  sprite->GetSpec() = TDrawSpec(TVec2(20, 20));
  struct Case {
    bool sixteenBit;
    int threshold;
    bool hit;
  };
  // Without the hint an alpha of 245 meets thresholds up to 245 only; with it, 255 and everything
  // from 241 down hit as well.
  const Case cases[] = {
      {false, 255, false}, {false, 245, true}, {false, 246, false}, {true, 255, true},
      {true, 241, true},   {true, 200, true},  {true, 240, true},
  };
  // The hint follows the low-video-memory mode.
  for (const Case& c : cases) {
    // The hint follows the low-memory mode; the assert proves it changed before each hit test
    // relies on it.
    data()->state.mLowMemoryVideo = c.sixteenBit;
    ASSERT_EQ(renderer->GetHint("16bitmode"), TStr(c.sixteenBit ? "1" : "0"));
    EXPECT_EQ(sprite->HitTest(20, 20, TDrawSpec(), c.threshold), c.hit) << c.sixteenBit << " " << c.threshold;
  }
  // Below 241 the hint changes nothing.
  TSpritePtr faint = TSprite::Create(0, Solid(8, 8, 0xC8FFFFFF));  // alpha 200
  faint->GetSpec() = TDrawSpec(TVec2(20, 20));
  data()->state.mLowMemoryVideo = true;
  // With the hint on, alpha 200 still needs a threshold of 200 or less, so the lowering touches
  // only the top of the range.
  EXPECT_TRUE(faint->HitTest(20, 20, TDrawSpec(), 200));
  EXPECT_FALSE(faint->HitTest(20, 20, TDrawSpec(), 201));
}

TEST_F(SpriteTest, ImagelessSpriteHitsThroughItsChildrenOnlyWhenAsked) {
  TSpritePtr group = TSprite::Create(0);
  TSpritePtr child = TSprite::Create(0, Solid(10, 10, 0xFFFFFFFF));
  child->GetSpec() = TDrawSpec(TVec2(30, 30));
  group->AddChild(child);
  // By default a sprite without an image hits nothing, even over a child, for both kinds of test.
  EXPECT_FALSE(group->HitTest(30, 30, TDrawSpec(), -1));
  EXPECT_FALSE(group->HitTest(30, 30, TDrawSpec(), 1));
  SetConfig("hittestchildren", "1");
  EXPECT_TRUE(group->HitTest(30, 30, TDrawSpec(), -1));
  EXPECT_TRUE(group->HitTest(30, 30, TDrawSpec(), 1));
  // The child spans 25..35, so x = 36 lies outside it.
  EXPECT_FALSE(group->HitTest(36, 30, TDrawSpec(), 1));
  EXPECT_FALSE(group->HitTest(30, 30, TDrawSpec(), 1, 0));  // its own rectangle is empty
  group->SetVisible(false);
  EXPECT_FALSE(group->HitTest(30, 30, TDrawSpec(), -1));
}

TEST_F(SpriteTest, PixelHitTestAnswersFalseWhenTheTargetIsRefused) {
  TSpritePtr sprite = TSprite::Create(0, Solid(10, 10, 0xFFFF0000));
  sprite->GetSpec() = TDrawSpec(TVec2(30, 30));
  // Inside an open frame the hit-test target is refused, so the rectangle test still answers true
  // while the pixel test answers false.
  ASSERT_TRUE(renderer->BeginDraw(true));  // no render-target block inside a frame
  EXPECT_TRUE(sprite->HitTest(30, 30, TDrawSpec(), -1));
  EXPECT_FALSE(sprite->HitTest(30, 30, TDrawSpec(), 1));
  renderer->EndDraw(true);
  // After the frame ends the same pixel test succeeds again.
  EXPECT_TRUE(sprite->HitTest(30, 30, TDrawSpec(), 1));
}

TEST_F(SpriteTest, LastSpriteReleasesTheHitTestTargetAndTheNextTestMakesOne) {
  // The target is released only when no sprite is alive, so this test needs a start with none.
  ASSERT_EQ(TSprite::GetLivingCount(), 0);
  TSpritePtr sprite = TSprite::Create(0, Solid(10, 10, 0xFFFFFFFF));
  sprite->GetSpec() = TDrawSpec(TVec2(30, 30));
  EXPECT_FALSE(TSprite::GetHitTestTarget());
  EXPECT_TRUE(sprite->HitTest(30, 30, TDrawSpec(), -1));
  EXPECT_FALSE(TSprite::GetHitTestTarget());  // a rectangle test needs none
  EXPECT_TRUE(sprite->HitTest(30, 30, TDrawSpec(), 1));
  // A weak reference watches the target without keeping it alive.
  boost::weak_ptr<TTexture> first = TSprite::GetHitTestTarget();
  ASSERT_FALSE(first.expired());
  EXPECT_EQ(TSprite::GetHitTestTarget()->GetWidth(), 4);
  // The last sprite dying releases the target, so the weak reference expires.
  sprite.reset();
  EXPECT_TRUE(first.expired());
  sprite = TSprite::Create(0, Solid(10, 10, 0xFFFFFFFF));
  sprite->GetSpec() = TDrawSpec(TVec2(30, 30));
  // The next pixel test makes a new target.
  EXPECT_TRUE(sprite->HitTest(30, 30, TDrawSpec(), 1));
  EXPECT_TRUE(TSprite::GetHitTestTarget());
}

}  // namespace
