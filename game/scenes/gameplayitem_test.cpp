#include "game/scenes/gameplayitem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Framework/src/particlevector.h"
#include "game/scenes/scenetest_testutil.h"

namespace {

constexpr uint32_t kOpaque = 0xFF336699u;
constexpr uint32_t kClear = 0x00000000u;

class GamePlayItemTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    mScript->DoLuaString(
        "info = { cup = { name = 'item_cup', price = 12.9 }, vase = { name = 'item_vase', price = 300 } }");
    mCatalogue = Global("info");
  }
  // Loads an item from a scene entry written as script text.
  GamePlayItemPtr Load(const std::string& entry, int minSize = 0, int extraSize = 0) {
    mScript->DoLuaString(("entry = " + entry).c_str());
    std::unique_ptr<TLuaTable> item(mScript->GetGlobalTable("entry"));
    std::unique_ptr<TLuaTable> info(mScript->GetGlobalTable("info"));
    return GamePlayItem::Load(item.get(), info.get(), minSize, extraSize);
  }
  std::string mCatalogue;
};

// The catalogue gives name and price (truncated), the entry position,
// depth and minigame, the highlight frame the size, and the hint radius is
// half the largest of the sizes plus the extra.
TEST_F(GamePlayItemTest, LoadTakesCatalogueEntryAndHighlightSize) {
  // Frame 0 is 30 x 20, the highlight 40 x 90 (its own file of frames).
  WriteAnimation("items/cup", 2, 40, 90, [](int, int, int) { return kOpaque; });
  GamePlayItemPtr item = Load("{ id = 'cup', x = 100, y = 200, depth = 3, minigame = 2, image = 'items/cup' }", 50, 20);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->name, TStr("item_cup"));
  EXPECT_EQ(item->price, 12);
  EXPECT_EQ(item->depth, 3);
  EXPECT_EQ(item->minigame, 2);
  EXPECT_EQ(item->width, 40u);
  EXPECT_EQ(item->height, 90u);
  EXPECT_FLOAT_EQ(item->radius, 55.0f);
  EXPECT_FLOAT_EQ(item->radiusVector->value.x, 55.0f);
  EXPECT_EQ(item->radiusVector->width, 1);
  EXPECT_FLOAT_EQ(item->positionVector->value.x, 100.0f);
  EXPECT_FLOAT_EQ(item->positionVector->value.y, 200.0f);
  EXPECT_EQ(item->positionVector->width, 2);
  EXPECT_EQ(item->sprite->GetFrame(), GamePlayItem::kNormalFrame);
  EXPECT_EQ(item->drawing, &item->sprite->GetSpec());
  EXPECT_FALSE(item->active || item->found || item->removed || item->collecting || item->spinning);

  const struct {
    int minSize, extraSize;
    float radius;
  } radii[] = {{0, 0, 45.0f}, {100, 0, 50.0f}, {100, 10, 55.0f}};
  for (const auto& c : radii) {
    GamePlayItemPtr sized = Load("{ id = 'vase', image = 'items/cup' }", c.minSize, c.extraSize);
    EXPECT_FLOAT_EQ(sized->radius, c.radius) << c.minSize << " " << c.extraSize;
    EXPECT_EQ(sized->minigame, -1);
    EXPECT_EQ(sized->depth, 0);
  }
}

TEST_F(GamePlayItemTest, IdMissingFromTheCatalogueIsReportedAndKeepsDefaults) {
  mScript->DoLuaString("quits = 0 function PostMessage() quits = quits + 1 end function CreateNamedMessage() end");
  GamePlayItemPtr item = Load("{ id = 'teapot', x = 5, depth = 4, image = 'items/none' }");
  ASSERT_TRUE(item);
  EXPECT_TRUE(mScenario->LogContains("ERROR:itemTable   FILE:gameplayitem LINE:33"));
  EXPECT_EQ(Global("quits"), "1");
  EXPECT_EQ(item->name, TStr(""));
  EXPECT_EQ(item->price, 0);
  EXPECT_EQ(item->depth, 4);
  EXPECT_FLOAT_EQ(item->x, 0.0f);
}

// Items are hit where their picture is not transparent; a picture with a
// third frame is hit by that mask instead, and shows its item again after.
TEST_F(GamePlayItemTest, HitFollowsThePixelsOrTheMaskFrame) {
  // 20 x 20 at (100, 100): the left half opaque in the picture; the mask
  // of the masked item is opaque only in its top half.
  WriteAnimation("items/plain", 2, 20, 20, [](int, int x, int) { return x < 10 ? kOpaque : kClear; });
  WriteAnimation("items/masked", 3, 20, 20,
                 [](int frame, int x, int y) { return frame < 2 ? (x < 10 ? kOpaque : kClear) : (y < 10 ? kOpaque : kClear); });
  GamePlayItemPtr plain = Load("{ id = 'cup', x = 100, y = 100, image = 'items/plain' }");
  GamePlayItemPtr masked = Load("{ id = 'cup', x = 100, y = 100, image = 'items/masked' }");
  const struct {
    int x, y;
    bool plain, masked;
  } cases[] = {
      {102, 102, true, true},     // opaque in both
      {115, 102, false, true},    // clear picture, opaque mask
      {102, 115, true, false},    // opaque picture, clear mask
      {115, 115, false, false},   // clear in both
      {99, 102, false, false},    // outside
      {102, 120, false, false},   // just below
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plain->HitTest(c.x, c.y), c.plain) << c.x << "," << c.y;
    EXPECT_EQ(masked->HitTest(c.x, c.y), c.masked) << c.x << "," << c.y;
    EXPECT_EQ(masked->sprite->GetFrame(), GamePlayItem::kNormalFrame);
  }
}

}  // namespace
