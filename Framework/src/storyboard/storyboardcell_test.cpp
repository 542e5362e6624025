#include "Framework/src/storyboard/storyboardcell.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Framework/src/storyboard/storyboardtest_testutil.h"
#include "engine/graphics/text/qxminivecdraw.h"
#include "engine/graphics/text/textgraphic.h"

namespace {

using Cell = Storyboard::Cell;
using storytest::Bubble;
using storytest::CellTable;

class StoryboardCellTest : public storytest::StoryboardTest {
 protected:
  // A page of one cell at (x, y) with its table's `extra` keys.
  Storyboard* OneCell(const std::string& panel, int x, int y, const std::string& layers = "",
                      const std::string& pageExtra = "") {
    std::string table = CellTable("one", x, y, "red", {{"a", Bubble("", "One")}});
    if (!layers.empty()) {
      const size_t at = table.find("colorlayers = ");
      const size_t end = table.find("speechbubbles = ");
      table.replace(at, end - at, "colorlayers = " + layers + ", ");
    }
    WritePage(panel, "cellprogression = { initial = 'one', one = { nextcell = '' } }\n" + table);
    return Make(Description(panel, pageExtra));
  }
};

TEST(StoryboardScaleRectTest, SidesKeepTheirDistanceFromThePointTimesTheFactor) {
  const struct {
    const char* name;
    TRect rect;
    TVec2 point;
    float factor;
    TRect expected;
  } cases[] = {
      {"about the centre", TRect(10, 20, 30, 60), TVec2(20, 40), 2.0f, TRect(0, 0, 40, 80)},
      {"about the top-left corner", TRect(10, 20, 30, 60), TVec2(10, 20), 1.5f, TRect(10, 20, 40, 80)},
      {"distances truncated", TRect(0, 0, 3, 3), TVec2(1, 1), 1.5f, TRect(0, 0, 4, 4)},
      {"shrinking", TRect(0, 0, 100, 100), TVec2(50, 50), 0.5f, TRect(25, 25, 75, 75)},
      {"point on the right edge is outside", TRect(10, 20, 30, 60), TVec2(30, 40), 2.0f, TRect(10, 20, 30, 60)},
      {"point above", TRect(10, 20, 30, 60), TVec2(20, 5), 2.0f, TRect(10, 20, 30, 60)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Storyboard::ScaleRectAbout(c.rect, c.point, c.factor), c.expected);
  }
}

// The pivot lets the enlarged cell grow toward the screen centre and keeps
// it on the screen.
TEST_F(StoryboardCellTest, CellsGrowTowardTheScreenCentreAndStayOnTheScreen) {
  const struct {
    const char* name;
    int x, y;
  } cases[] = {
      {"centred below the middle", 300, 350}, {"left edge", 0, 100},     {"right edge", 600, 100},
      {"top-left corner", 0, 0},              {"level with the middle", 0, 225}, {"bottom-right", 600, 450},
      {"middle", 300, 225},
  };
  int panel = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Storyboard* page = OneCell(std::to_string(panel++), c.x, c.y);
    ASSERT_EQ(page->GetCells().size(), 1u);
    const Cell& cell = *page->GetCells()[0];
    const TRect home(c.x, c.y, c.x + 200, c.y + 150);
    EXPECT_EQ(cell.GetHomeRect(), home);
    // Drawing scales the cell about its pivot.
    const TVec2 pivot = cell.GetPivot();
    const auto drawn = [](int side, float about) { return about + (static_cast<float>(side) - about) * 1.5f; };
    const float left = drawn(home.left, pivot.x), right = drawn(home.right, pivot.x);
    const float top = drawn(home.top, pivot.y), bottom = drawn(home.bottom, pivot.y);
    EXPECT_GE(left, -0.5f);
    EXPECT_LE(right, 800.5f);
    EXPECT_GE(top, -0.5f);
    EXPECT_LE(bottom, 600.5f);
    Delete(page);
  }
}

TEST_F(StoryboardCellTest, PivotsLieOnTheEdgeFarthestFromTheCentre) {
  const struct {
    const char* name;
    int x, y;
    TVec2 pivot;
    TRect grown;
  } cases[] = {
      // The middle of the top edge.
      {"centred below the middle", 300, 350, TVec2(400, 350), TRect(250, 350, 550, 575)},
      // Grows to the right only.
      {"left edge", 0, 100, TVec2(0, 133.33333f), TRect(0, 84, 300, 308)},
      // The corner farthest from the centre, the first of equals.
      {"top-left corner", 0, 0, TVec2(0, 0), TRect(0, 0, 300, 225)},
  };
  int panel = 60;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Storyboard* page = OneCell(std::to_string(panel++), c.x, c.y);
    const Cell& cell = *page->GetCells()[0];
    EXPECT_NEAR(cell.GetPivot().x, c.pivot.x, 0.01f);
    EXPECT_NEAR(cell.GetPivot().y, c.pivot.y, 0.01f);
    EXPECT_EQ(Storyboard::ScaleRectAbout(cell.GetHomeRect(), cell.GetPivot(), 1.5f), c.grown);
    Delete(page);
  }
}

// A cell that hangs over an edge has its pivot moved beyond it, so that the
// enlarged drawing ends exactly at the screen's edge.
TEST_F(StoryboardCellTest, OverhangingCellsGrowOntoTheScreen) {
  const struct {
    const char* name;
    int x, y;
    bool horizontal;
    float edge;  // where the drawn side ends
  } cases[] = {
      {"over the left edge", -20, 100, true, 0.0f},
      {"over the right edge", 620, 100, true, 800.0f},
      {"over the bottom edge", 100, 470, false, 600.0f},
  };
  int panel = 66;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Storyboard* page = OneCell(std::to_string(panel++), c.x, c.y);
    const Cell& cell = *page->GetCells()[0];
    const TRect home = cell.GetHomeRect();
    const TVec2 pivot = cell.GetPivot();
    // Drawing scales the cell about its pivot.
    const auto drawn = [&](int side, float about) { return about + (static_cast<float>(side) - about) * 1.5f; };
    if (c.horizontal) {
      const float side = c.x < 0 ? drawn(home.left, pivot.x) : drawn(home.right, pivot.x);
      EXPECT_NEAR(side, c.edge, 1.0f);
    } else {
      EXPECT_NEAR(drawn(home.bottom, pivot.y), c.edge, 1.0f);
    }
    Delete(page);
  }
}

// A page whose cells do not grow has no pivot to correct, even for a cell
// that hangs over the edge.
TEST_F(StoryboardCellTest, AnActiveScaleOfOneLeavesThePivotFinite) {
  WritePage("70", "cellprogression = { initial = 'one', one = { nextcell = '' } }\n" +
                      CellTable("one", -20, 100, "red", {{"a", Bubble("", "One")}}));
  Storyboard* page = Make(
      "w = 800, h = 600, panelnumber = '70', panel = { activescale = 1.0, introscale = 1.0 }, "
      "speechbubblefont = { '', 12, { 0, 0, 0, 1 } }");
  const TVec2 pivot = page->GetCells()[0]->GetPivot();
  EXPECT_TRUE(std::isfinite(pivot.x) && std::isfinite(pivot.y));
  EXPECT_TRUE(page->GetCells()[0]->GetHomeRect().Contains(static_cast<int>(pivot.x), static_cast<int>(pivot.y)));
}

// Layers that move or turn are drawn clipped to the cell's frame; the
// others are not. A run of layers of one kind shares a group.
TEST_F(StoryboardCellTest, MovingLayersAreClippedToTheCell) {
  const std::string still = "{ image = 'cells/yellowdot', x = 190, y = 20 }";
  // A move that has not begun leaves the layer where the cell put it.
  const std::string moving =
      "{ image = 'cells/yellowdot', x = 190, y = 20, "
      "move = { startx = 190, starty = 20, endx = 190, endy = 20, time = 100, delay = 100000 } }";
  const struct {
    const char* name;
    std::string layer;
    bool clip;
  } cases[] = {{"still", still, false}, {"moving", moving, true}};
  int panel = 80;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Storyboard* page = OneCell(std::to_string(panel++), 50, 50,
                               "{ order = { 'back', 'front', 'hat' }, back = { image = 'cells/red', x = 0, y = 0 }, "
                               "front = { image = 'cells/red', x = 0, y = 0 }, hat = " +
                                   c.layer + " }");
    const Cell& cell = *page->GetCells()[0];
    ASSERT_EQ(cell.GetColourLayers().size(), 3u);
    ASSERT_EQ(cell.GetColourGroups().size(), c.clip ? 2u : 1u);
    EXPECT_EQ(cell.GetColourGroups().back()->clip, c.clip);
    EXPECT_FALSE(cell.GetColourGroups().front()->clip);
    // Settled back at its natural size once the page is complete.
    ASSERT_TRUE(RunFramesUntil([&] { return cell.GetState() == Cell::kSettled; }, 8000));
    Render();
    EXPECT_EQ(Pixel(245, 80), 0xFFFF00u) << "inside the cell";
    EXPECT_EQ(Pixel(255, 80), c.clip ? 0x000000u : 0xFFFF00u) << "outside the cell";
    Delete(page);
  }
}

// A long text shrinks one size at a time until it fits, not below 4.
TEST_F(StoryboardCellTest, BubbleTextsShrinkToFitTheirBox) {
  const std::string longText(400, 'w');
  const struct {
    const char* name;
    std::string text;
    int w, h;
  } cases[] = {
      {"fits", "Hi", 80, 30},
      {"two lines", "The shop opens at nine, and the owner is late again today", 80, 30},
      {"never fits", longText, 20, 5},
  };
  int panel = 90;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bubble = "{ sound = '', text = '" + c.text + "', bounds = { x = 0, y = 0, w = " +
                               std::to_string(c.w) + ", h = " + std::to_string(c.h) + " } }";
    const std::string name = std::to_string(panel++);
    WritePage(name, "cellprogression = { initial = 'one', one = { nextcell = '' } }\n" +
                        CellTable("one", 50, 50, "red", {{"a", bubble}}));
    Storyboard* page = Make(Description(name));
    const Cell::SpeechBubble& shown = *page->GetCells()[0]->GetBubbles()[0];
    const int size = shown.GetTextSize();
    // The box doubled about its centre (in whole pixels).
    const int cx = c.w / 2, cy = c.h / 2;
    EXPECT_EQ(shown.GetTextRect(), TRect(-cx, -cy, cx + 2 * (c.w - cx), cy + 2 * (c.h - cy)));
    EXPECT_LE(size, 24);
    EXPECT_GE(size, Cell::kMinTextSize);
    const TRect box = shown.GetTextRect();
    if (size > Cell::kMinTextSize) {
      EXPECT_EQ(shown.GetTextGraphic()->GetOverflowLineCount(1.0f, 0), 0);
    }
    if (size < 24) {
      // One size larger did not fit.
      TTextGraphic* larger = TTextGraphic::Create(TStr(c.text.c_str()), box.Width(), box.Height(), TTextGraphic::kCentre,
                                                  "", size + 1, TColor{0, 0, 0, 1});
      EXPECT_GT(larger->GetOverflowLineCount(1.0f, 0), 0);
      TTextGraphic::Destroy(larger);
    }
    Delete(page);
  }
}

// The text is drawn into a texture of the doubled box, shown at half size
// over the bubble box; the texture starts see-through and the text makes
// its own pixels opaque.
TEST_F(StoryboardCellTest, BubbleTextsAreDrawnIntoTexturesOnTheFirstFrame) {
  // The rasterizer that draws texts into textures, as the display makes it.
  ASSERT_NE(TQxMiniVecDraw::CreatePlatformVectorDraw(), nullptr);
  WriteThreeCellPage();
  Storyboard* page = Make(Description());
  const Cell::SpeechBubble& bubble = *page->GetCells()[0]->GetBubbles()[0];
  EXPECT_FALSE(bubble.GetTextSprite()->GetTexture());
  Ticks(1);
  const TTexturePtr texture = bubble.GetTextSprite()->GetTexture();
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->GetWidth(), 160);
  EXPECT_EQ(texture->GetHeight(), 60);
  // The text shows: the see-through texture holds pixels it made opaque.
  uint8_t* pixels = nullptr;
  unsigned pitch = 0;
  ASSERT_TRUE(texture->Lock(&pixels, &pitch));
  int opaque = 0;
  for (int y = 0; y < texture->GetHeight(); ++y) {
    for (int x = 0; x < texture->GetWidth(); ++x) opaque += pixels[(static_cast<size_t>(y) * pitch + x) * 4 + 3] > 128;
  }
  texture->Unlock();
  EXPECT_GT(opaque, 40);
  EXPECT_FALSE(mClock->IsRefreshPending());
  // A later refresh draws into the same texture.
  mClock->RequestTextureRefresh();
  Ticks(1);
  EXPECT_EQ(bubble.GetTextSprite()->GetTexture(), texture);
  Delete(page);
  TQxMiniVecDraw::DestroyPlatformVectorDraw();
}

// A cell table without one of its tables is reported with that table's
// label and line, and the reading stops at the first one missing.
TEST_F(StoryboardCellTest, MissingTablesOfACellAreReportedWithTheirLines) {
  const std::string bounds = "bounds = { x = 0, y = 0, w = 200, h = 150 }, ";
  const std::string location = "location = { x = 50, y = 50 }, ";
  const std::string colours = "colorlayers = { order = { 'back' }, back = { image = 'cells/red', x = 0, y = 0 } }, ";
  const std::string bubble = "{ image = 'cells/bubble', text = 'One', bounds = { x = 10, y = 10, w = 80, h = 30 } }";
  const std::string speech = "speechbubbles = { order = { 'a' }, a = " + bubble + " }, ";
  const struct {
    const char* name;
    std::string table;
    const char* logged;
    const char* notLogged;
  } cases[] = {
      {"no bounds", location + colours + speech, "ERROR:boundsTable   FILE:storyboard LINE:234", nullptr},
      {"no bounds, no location", colours + speech, "ERROR:boundsTable   FILE:storyboard LINE:234",
       "FILE:storyboard LINE:242"},
      {"no location", bounds + colours + speech, "ERROR:locationTable   FILE:storyboard LINE:242", nullptr},
      {"no colour layers", bounds + location + speech, "ERROR:colorTable   FILE:storyboard LINE:250", nullptr},
      {"no bubbles", bounds + location + colours, "ERROR:speechTable   FILE:storyboard LINE:258", nullptr},
      {"no colour order", bounds + location + "colorlayers = {}, " + speech,
       "ERROR:colorOrderTable   FILE:storyboard LINE:277", nullptr},
      {"a layer missing", bounds + location + "colorlayers = { order = { 'gone' } }, " + speech,
       "ERROR:layerTable   FILE:storyboard LINE:289", nullptr},
      {"no bubble order", bounds + location + colours + "speechbubbles = { a = " + bubble + " }, ",
       "ERROR:speechOrderTable   FILE:storyboard LINE:304", nullptr},
      {"a bubble missing", bounds + location + colours + "speechbubbles = { order = { 'gone' } }, ",
       "ERROR:speechBubbleTable   FILE:storyboard LINE:316", nullptr},
      {"a bubble without bounds", bounds + location + colours + "speechbubbles = { order = { 'a' }, a = {} }, ",
       "ERROR:boundsTable   FILE:storyboard LINE:31", nullptr},
  };
  int panel = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string number = std::to_string(panel++);
    WritePage(number, "cellprogression = { initial = 'one', one = { nextcell = '' } }\n"
                      "one = { name = 'one', greyscale = 'cells/grey', " + c.table + "}\n");
    mScenario->ClearLog();
    Storyboard* page = Make(Description(number));
    EXPECT_TRUE(Logged(c.logged));
    if (c.notLogged) {
      EXPECT_FALSE(Logged(c.notLogged));
    }
    ASSERT_EQ(page->GetCells().size(), 1u);
    EXPECT_FALSE(page->GetCells()[0]->IsComplete());
    Delete(page);
  }
}

}  // namespace
