/*
 * Tests the gameplay HUD, built from a Lua-style description: the list of items to find, the hint
 * meters, the minigame button and the shared tooltip. The fixture loads a string table,
 * solid-colour pictures and short sounds. It then builds each HUD under the scene root from
 * Description, and can add earnahint and menu buttons as the HUD's children. Tests name slots with
 * FillItemSlots, strike or hint lines, set meter parts, and move or click the mouse. Then they run
 * frames and check positions, colours, screen pixels, sound states and the player record's hint
 * parts.
 */
#include "game/scenes/gameplayhud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/button.h"
#include "Framework/src/tooltip.h"
#include "game/scenes/scenetest_testutil.h"

namespace {

// The three numbers Description varies: list columns, item slots, and the hints max that sets how
// many meters are asked for.
struct Layout {
  int cols = 3;
  int count = 6;
  int meters = 2;
};

// A HUD strip at (0, 500), 800 x 100: the list in (10, 0)-(610, 90), meters
// centred at (650 + 60 n, 50), each 40 x 80 to click and filling from row
// 100 to row 10 of its 40 x 110 picture.
std::string Description(const Layout& layout = Layout(), const std::string& extra = "") {
  // The meter geometry sets the values the tests check. Meters are centred at 650 + 60 n, and the
  // fill runs from row 100 (bottomy) to row 10 (topy) in three 30-row parts. The extra text goes
  // just before the closing brace, so a test can add optional keys such as
  // metersfulltooltipstring.
  return "{ x = 0, y = 500, w = 800, h = 100, "
         "items = { cols = " + std::to_string(layout.cols) + ", itemcount = " + std::to_string(layout.count) +
         ", bounds = { x = 10, y = 0, w = 600, h = 90 } }, "
         "itemtext = { color = { 1, 1, 1, 1 }, strikethroughwidth = 4, strikethroughtime = 200, "
         "strikethroughcolor = { 1, 0, 0, 1 }, strikethroughalpha = 0.5, enterdist = 50, entertime = 100, "
         "hintcolor = { 0, 1, 0, 1 }, solvedcolor = { 1, 1, 0, 1 }, solvedscale = 1.25, hintfadetime = 100, "
         "dropshadowoffset = 1, dropshadowcolor = { 0, 0, 0, 1 }, lineheight = 16, font = '', flags = 5, "
         "width = 180, height = 20 }, "
         "hints = { max = " + std::to_string(layout.meters) + ", startx = 650, starty = 50, width = 60, "
         "soundhilight = 'sounds/hilight.ogg', "
         "hintinfo = { crossfadetime = 100, partfilltime = 90, partemptytime = 120, bottomy = 100, topy = 10, "
         "width = 40, height = 80, baseimage = 'hud/base', hilightimage = 'hud/hilight', specularimage = '', "
         "hintimage = 'hud/fill', hintimagedisabled = 'hud/disabled' } }, "
         "tooltip = { font = { '', 12, { 1, 1, 1, 1 } }, w = 100, h = 20, timeinitialwait = 100, "
         "timevisible = 5000, timefade = 50, minx = 0, miny = 0, maxx = 800, maxy = 600, alphascrimmax = 0.5 }, "
         "tooltipstring = 'meter_tip', minigametooltipstring = 'minigame_tip', "
         "minigamebuttonbase = 'hud/earn', minigamebuttondisabled = 'hud/earnoff', "
         "minigamebuttonxoffset = 20, minigamebuttonyoffset = 10, "
         "itemanimatedelay = 50, sounditementer = 'sounds/enter.ogg', sounditemexit = 'sounds/exit.ogg', "
         "sounditemcomplete = 'sounds/complete.ogg', timebuttonfade = 100" + extra + " }";
}

// The tests compare Pixel results with these colours' low 24 bits, so the alpha byte is dropped
// when checking what the meters drew.
constexpr uint32_t kBase = 0xFF0000FFu;  // blue
constexpr uint32_t kFill = 0xFF00FF00u;  // green

class GamePlayHudTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // Every key the description or Fill uses maps to the text the tests search for. The names
    // differ in width so the widest-first layout can be checked.
    Strings({{"meter_tip", "Use a hint"},
             {"minigame_tip", "Earn a hint"},
             {"full_tip", "Every meter is full"},
             {"item_a", "Umbrella stand"},
             {"item_b", "Kettle"},
             {"item_c", "Hat"},
             {"item_d", "Grandfather clock"},
             {"item_e", "Spoon"},
             {"item_f", "Wooden rocking horse"},
             {"item_g", "Ink"},
             {"item_h", "Candlestick"},
             {"item_i", "Globe"},
             {"item_j", "Old brass telescope"},
             {"item_k", "Cup"},
             {"item_l", "Typewriter"}});
    // The 40 x 110 size matches the meter picture, so rows in the pixel test line up with bottomy
    // and topy. The earn pictures are 40 x 20.
    WriteSolid("hud/base.png", 40, 110, kBase);
    WriteSolid("hud/fill.png", 40, 110, kFill);
    WriteSolid("hud/hilight.png", 40, 110, 0x40FFFFFFu);
    WriteSolid("hud/disabled.png", 40, 110, 0xFF808080u);
    WriteSolid("hud/earn.png", 40, 20, 0xFFFFFF00u);
    WriteSolid("hud/earnoff.png", 40, 20, 0xFF404040u);
    // Each sound is short and steady, so Playing sees it in the kPlaying state straight after the
    // HUD starts it.
    for (const char* sound : {"hilight", "enter", "exit", "complete"}) {
      WriteSteady(std::string("sounds/") + sound + ".ogg", 0.05);
    }
  }

  // The callback runs on the new HUD. Only when buttons is true does it add the two buttons as the
  // HUD's children and keep them in mEarn and mMenu. Tests later hover (630, 595), which falls
  // inside earnahint's rectangle once it is offset by the HUD's y of 500.
  GamePlayHud* MakeHud(const std::string& description = Description(), bool buttons = false) {
    return Make<GamePlayHud>(mRoot, description, [this, buttons](GamePlayHud* hud) {
      if (!buttons) return;
      mEarn = Make<Button>(hud, "{ name = 'earnahint', x = 620, y = 92, w = 60, h = 8 }");
      mMenu = Make<Button>(hud, "{ name = 'menu', x = 740, y = 92, w = 60, h = 8 }");
    });
  }
  // Names the lines item_a, item_b, ... in slot order.
  void Fill(GamePlayHud* hud, int count) {
    // 'a' + i gives item_a to item_l for i from 0 to 11, so count must stay at or below the twelve
    // keys in the string table. A count of 0 names nothing.
    for (int i = 0; i < count; ++i) hud->FillItemSlots((std::string("item_") + static_cast<char>('a' + i)).c_str());
  }
  // Matches on the localized text, not the key, and returns the first match or null.
  GamePlayHudItem* Line(GamePlayHud* hud, const char* text) {
    for (const auto& line : hud->GetItems()) {
      if (line->GetText() == text) return line.get();
    }
    return nullptr;
  }
  bool Playing(const char* key) { return AudioManager::Instance()->GetState(key) == AudioManager::kPlaying; }
  // This only sets the position the next Frame reads; it presses no button.
  void MouseAt(int x, int y) {
    mSettings->mouseX = x;
    mSettings->mouseY = y;
  }

  Button* mEarn = nullptr;
  Button* mMenu = nullptr;
};

// Twelve slots in three columns: nothing is placed until the twelfth slot is named.
TEST_F(GamePlayHudTest, TheListIsLaidOutOnceTheLastSlotIsNamedWidestFirstInEvenColumns) {
  GamePlayHud* hud = MakeHud(Description({3, 12, 2}));
  ASSERT_EQ(hud->GetItems().size(), 12u);
  // With eleven of twelve named, every line is still at the origin.
  Fill(hud, 11);
  for (const auto& line : hud->GetItems()) {
    EXPECT_EQ(line->GetPosition().x, 0) << line->GetText().CStr();
    EXPECT_EQ(line->GetPosition().y, 0) << line->GetText().CStr();
  }
  // Fill(hud, 0) names nothing. Naming item_l then completes the list and triggers the layout.
  Fill(hud, 0);
  hud->FillItemSlots("item_l");

  // The widest names make the first column, four to a column.
  std::vector<std::pair<int, std::string>> widths;
  // Widths are read in list order. A stable descending sort must leave the list unchanged, which
  // proves the HUD ordered it widest first.
  for (const auto& line : hud->GetItems()) widths.emplace_back(line->GetTextWidth(), line->GetText().CStr());
  std::vector<std::pair<int, std::string>> sorted = widths;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  ASSERT_EQ(widths, sorted);
  EXPECT_EQ(widths[0].second, "Wooden rocking horse");
  // std::map keeps the x positions in ascending order, so begin() is the leftmost column.
  std::map<float, std::vector<GamePlayHudItem*>> columns;
  for (const auto& line : hud->GetItems()) columns[line->GetPosition().x].push_back(line.get());
  ASSERT_EQ(columns.size(), 3u);
  int firstWidthMin = 10000;
  // Each line in a later column is no wider than the narrowest line of the first column, so
  // columns are filled widest first.
  for (GamePlayHudItem* line : columns.begin()->second) firstWidthMin = std::min(firstWidthMin, line->GetTextWidth());
  for (const auto& [x, lines] : columns) {
    ASSERT_EQ(lines.size(), 4u);
    // Rows at 18-pixel steps (90 / 5) below the top of the bounds.
    for (size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(lines[k]->GetPosition().y, 18.0f * (k + 1));
    if (x != columns.begin()->first) {
      for (GamePlayHudItem* line : lines) EXPECT_LE(line->GetTextWidth(), firstWidthMin);
    }
  }
  // The free width is shared out: equal gaps before, between and after.
  std::vector<float> xs;
  std::vector<int> columnWidths;
  for (const auto& [x, lines] : columns) {
    xs.push_back(x);
    int widest = 0;
    for (GamePlayHudItem* line : lines) widest = std::max(widest, line->GetTextWidth());
    columnWidths.push_back(widest);
  }
  // The gap is measured from the bounds' left edge at 10. The last gap is allowed 4 pixels, which
  // covers rounding when the free width is shared out.
  const float gap = xs[0] - 10;
  EXPECT_GT(gap, 0);
  EXPECT_EQ(xs[1] - (xs[0] + columnWidths[0]), gap);
  EXPECT_EQ(xs[2] - (xs[1] + columnWidths[1]), gap);
  EXPECT_NEAR(610 - (xs[2] + columnWidths[2]), gap, 4);
  // A line's text starts at its column.
  for (const auto& line : hud->GetItems()) {
    // The sprite is placed by its centre, so its translation is the column's x plus half the text
    // width.
    const TMat3& m = line->GetSprite()->GetSpec().matrix;
    EXPECT_EQ(m.Translation().x, line->GetPosition().x + line->GetTextWidth() / 2);
  }
}

// A column count of 0 is logged and replaced by one column. Three lines then sit at 90 / 4
// truncated to 22, giving rows 22, 44 and 66.
TEST_F(GamePlayHudTest, ZeroColumnsIsReportedAndTheListTakesOneColumn) {
  GamePlayHud* hud = MakeHud(Description({0, 3, 2}));
  EXPECT_TRUE(LogHas("ERROR:itemColsTable   FILE:gameplayhud LINE:117"));
  EXPECT_EQ(hud->GetColumns(), 1);
  Fill(hud, 3);
  std::vector<float> rows;
  for (const auto& line : hud->GetItems()) {
    EXPECT_EQ(line->GetPosition().x, hud->GetItems()[0]->GetPosition().x);
    rows.push_back(line->GetPosition().y);
  }
  EXPECT_EQ(rows, (std::vector<float>{22, 44, 66}));
  // Entering one line at a time reaches the end.
  hud->SetEnterPosition(0);
  EXPECT_TRUE(hud->StartEnter());
  ASSERT_TRUE(FramesUntil([&] { return hud->GetState() == GamePlayHud::kIdle; }, 100));
  for (const auto& line : hud->GetItems()) EXPECT_TRUE(line->IsVisible());
}

// At most four meters are built, one per record entry. A max of 6 is cut to 4 and logged, and a
// max of 0 builds none without a log entry.
TEST_F(GamePlayHudTest, MetersAreBoundedByTheRecordsFourEntries) {
  const struct {
    int max;
    size_t meters;
    bool logged;
  } cases[] = {{2, 2, false}, {4, 4, false}, {6, 4, true}, {0, 0, false}};
  for (const auto& c : cases) {
    mScenario->ClearLog();
    GamePlayHud* hud = MakeHud(Description({3, 6, c.max}));
    ASSERT_EQ(hud->GetMeters().size(), c.meters) << c.max;
    EXPECT_EQ(LogHas("ERROR:hintMaxTable   FILE:gameplayhud LINE:112"), c.logged) << c.max;
    for (size_t n = 0; n < c.meters; ++n) {
      EXPECT_EQ(hud->GetMeters()[n]->GetPosition().x, 650.0f + 60.0f * n);
      EXPECT_EQ(hud->GetMeters()[n]->GetPosition().y, 50.0f);
    }
    // Every meter can be used and its record entry cleared.
    for (size_t n = 0; n < c.meters; ++n) {
      // The meter is made full and its record entry set to 3, so the test can see the click clear
      // that entry back to 0.
      hud->GetMeters()[n]->SetParts(3, false);
      mPlayer->record.hintParts[n] = 3;
      // The third and fourth lie beyond this strip's width: ask the HUD directly.
      EXPECT_TRUE(hud->OnMouseDown(TPoint{650 + 60 * static_cast<int>(n), 50}));
      EXPECT_EQ(hud->TakeHintRequest(false), hud->GetMeters()[n].get()) << n;
      EXPECT_EQ(mPlayer->record.hintParts[n], 0) << n;
    }
    // The HUD is removed, scheduled for deletion and collected before the next case builds a new
    // one under the same root.
    mRoot->RemoveChild(hud);
    mWindows->ScheduleDelete(hud);
    Collect();
  }
}

// Each case renames one required table so its lookup fails. The error is logged, the HUD has no
// lines or meters, and the scene's later calls return nothing and change nothing.
TEST_F(GamePlayHudTest, EachMissingTableIsAFatalReport) {
  const struct {
    const char* replace;
    const char* with;
    const char* line;
  } cases[] = {
      {"items = {", "noitems = {", "ERROR:itemsTable   FILE:gameplayhud LINE:82"},
      {"itemtext = {", "noitemtext = {", "ERROR:textTable   FILE:gameplayhud LINE:87"},
      {"hints = {", "nohints = {", "ERROR:hintTable   FILE:gameplayhud LINE:92"},
      {"tooltip = {", "notooltip = {", "ERROR:toolTipTable   FILE:gameplayhud LINE:97"},
      {"hintinfo = {", "nohintinfo = {", "ERROR:hintInfoTable   FILE:gameplayhud LINE:102"},
      {"bounds = {", "nobounds = {", "ERROR:boundsTable   FILE:gameplayhud LINE:107"},
  };
  for (const auto& c : cases) {
    mScenario->ClearLog();
    std::string description = Description();
    // Only the first occurrence is replaced. For bounds that is the table inside items.
    description.replace(description.find(c.replace), std::string(c.replace).size(), c.with);
    GamePlayHud* hud = MakeHud(description);
    EXPECT_TRUE(LogHas(c.line)) << c.replace;
    EXPECT_TRUE(hud->GetItems().empty());
    EXPECT_TRUE(hud->GetMeters().empty());
    // The scene's calls on such a HUD do nothing.
    hud->FillItemSlots("item_a");
    hud->StrikeItem("item_a", true);
    EXPECT_EQ(hud->TakeHintRequest(false), nullptr);
    EXPECT_EQ(hud->FindMeterForPart(), nullptr);
  }
}

TEST_F(GamePlayHudTest, AFindStrikesItsLineAndTheLatestFindKeepsTheSolvedColour) {
  GamePlayHud* hud = MakeHud();
  Fill(hud, 6);
  GamePlayHudItem* stand = Line(hud, "Umbrella stand");
  GamePlayHudItem* kettle = Line(hud, "Kettle");
  ASSERT_TRUE(stand && kettle);
  // The width is read before the strike, because the strike's length is checked against it.
  const int width = stand->GetTextWidth();
  hud->StrikeItem("item_a", true);
  EXPECT_TRUE(stand->IsStruck());
  EXPECT_FALSE(kettle->IsStruck());
  EXPECT_TRUE(Playing("complete"));
  // Enlarged and yellow while the strike-out grows from the left end.
  EXPECT_FLOAT_EQ(stand->GetCurrentScale(), 1.25f);
  EXPECT_EQ(stand->GetColour().b, 0.0f);
  EXPECT_EQ(stand->GetStrikeColour() & 0xFFFFFF, 0xFFFF00u);
  const float left = stand->GetStrikeLeft().x;
  const float right = stand->GetStrikeRight().x;
  // The strike spans the width rounded down to even, plus 8: a width of 101 gives 100 + 8 = 108.
  EXPECT_EQ(right - left, static_cast<float>(width / 2 * 2) + 8);
  std::vector<float> ends;
  // The drawn end is sampled each frame for up to 30 frames while the 200 ms strike grows. The
  // samples must never fall, start at the left end, and number more than five before the end
  // reaches the right and the scale returns to 1.
  ASSERT_TRUE(FramesUntil(
      [&] {
        ends.push_back(stand->GetStrikeDrawnEnd());
        return stand->GetStrikeDrawnEnd() == right && stand->GetCurrentScale() == 1.0f;
      },
      30));
  EXPECT_TRUE(std::is_sorted(ends.begin(), ends.end()));
  EXPECT_GT(ends.size(), 5u);
  EXPECT_FLOAT_EQ(ends.front(), left);

  // The next find takes the colour; the older line is struck and faint.
  hud->StrikeItem("item_b", true);
  Frame();
  EXPECT_EQ(stand->GetColour().b, 1.0f);
  EXPECT_FLOAT_EQ(stand->GetAlpha(), 0.5f);
  EXPECT_EQ(stand->GetStrikeColour() & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(stand->GetStrikeColour() >> 24, 127u);
  EXPECT_EQ(kettle->GetColour().b, 0.0f);

  // A name not in the list strikes nothing but still resets and sounds.
  AudioManager::Instance()->StopNow("complete");
  hud->StrikeItem("no_such_item", true);
  EXPECT_TRUE(Playing("complete"));
  // The unknown name still returns the latest find, the kettle, to white.
  EXPECT_EQ(kettle->GetColour().b, 1.0f);
  int struck = 0;
  for (const auto& line : hud->GetItems()) struck += line->IsStruck();
  EXPECT_EQ(struck, 2);
}

TEST_F(GamePlayHudTest, RestoredFindsAreStruckWholeAtOnceWithoutSound) {
  GamePlayHud* hud = MakeHud();
  Fill(hud, 6);
  // Passing false strikes the line whole at once, with no grow, no enlargement and no sound.
  hud->StrikeItem("item_c", false);
  GamePlayHudItem* hat = Line(hud, "Hat");
  EXPECT_TRUE(hat->IsStruck());
  EXPECT_FLOAT_EQ(hat->GetAlpha(), 0.5f);
  EXPECT_EQ(hat->GetStrikeDrawnEnd(), hat->GetStrikeRight().x);
  EXPECT_FLOAT_EQ(hat->GetCurrentScale(), 1.0f);
  EXPECT_FALSE(Playing("complete"));
  // Reset empties every line.
  hud->ResetItems();
  for (const auto& line : hud->GetItems()) {
    EXPECT_TRUE(line->GetText().IsEmpty());
    EXPECT_FALSE(line->IsStruck());
    EXPECT_FLOAT_EQ(line->GetAlpha(), 1.0f);
  }
}

TEST_F(GamePlayHudTest, TheStrikeOutIsDrawnAcrossTheShownLine) {
  GamePlayHud* hud = MakeHud();
  Fill(hud, 6);
  // Lines must be entered and idle before they are drawn in place for the pixel check.
  hud->SetEnterPosition(0);
  hud->StartEnter();
  ASSERT_TRUE(FramesUntil([&] { return hud->GetState() == GamePlayHud::kIdle; }, 100));
  hud->StrikeItem("item_d", false);
  hud->StrikeItem("item_e", false);  // item_d's line back to its red strike
  Frame();
  Frame();
  GamePlayHudItem* clock = Line(hud, "Grandfather clock");
  const TMat3& m = clock->GetSprite()->GetSpec().matrix;
  // The sprite's translation is relative to the HUD, whose top is at y 500.
  const int y = 500 + static_cast<int>(m.Translation().y);
  // Just beyond the text's right end the line is all there is.
  const int x = static_cast<int>(m.Translation().x + clock->GetStrikeRight().x) - 2;
  uint32_t red = 0;
  // Three rows are sampled and the strongest red kept, which allows for how the 4-pixel strike
  // falls on pixel rows. Six rows down there must be no red at all.
  for (int dy = -1; dy <= 1; ++dy) red = std::max(red, (Pixel(x, y + dy) >> 16) & 0xFF);
  EXPECT_GT(red, 0x40u);
  EXPECT_EQ(Pixel(x, y + 6) & 0xFF0000, 0u);
}

TEST_F(GamePlayHudTest, MetersFillPartByPartAndCropTheirPicture) {
  GamePlayHud* hud = MakeHud();
  GamePlayHudHint* meter = hud->GetMeters()[0].get();
  EXPECT_EQ(meter->GetLevel(), 100);
  const struct {
    int level;
    float shift;
    int top;
  } parts[] = {{70, 30, 70}, {40, 15, 40}, {10, 0, 10}};
  // Each part lowers the level by 30 rows (from 100 to 10 over three parts). The fill's y shift is
  // (level − 10) / 2, so 70 gives 30, 40 gives 15 and 10 gives 0. The source rectangle keeps rows
  // level to 100.
  for (const auto& part : parts) {
    const float before = meter->GetLevel();
    meter->AddPart();
    Frame();
    Frame();
    // Linear, 90 ms a part.
    EXPECT_LT(meter->GetLevel(), before);
    EXPECT_GT(meter->GetLevel(), static_cast<float>(part.level));
    ASSERT_TRUE(FramesUntil([&] { return meter->GetLevel() == static_cast<float>(part.level); }, 20));
    Frame();
    EXPECT_EQ(meter->GetFillSpec().Position().y, part.shift);
    EXPECT_EQ(meter->GetFillSpec().sourceRect.top, part.top);
    EXPECT_EQ(meter->GetFillSpec().sourceRect.bottom, 100);
  }
  EXPECT_TRUE(meter->IsFull());
  EXPECT_TRUE(hud->HasFullMeter());
  // Emptying is animated; restoring is at once.
  meter->SetParts(0, true);
  EXPECT_TRUE(meter->IsEmptying());
  EXPECT_FALSE(hud->HasFullMeter());
  ASSERT_TRUE(FramesUntil([&] { return meter->GetLevel() == 100.0f; }, 20));
  // Restoring without animation jumps straight to 100 − 2 · 30 = 40 and commits both parts.
  meter->SetParts(2, false);
  EXPECT_EQ(meter->GetLevel(), 40);
  EXPECT_EQ(meter->GetCommittedParts(), 2);
  EXPECT_FALSE(meter->IsEmptying());
}

TEST_F(GamePlayHudTest, AFillingMeterShowsItsFillBelowTheLevel) {
  GamePlayHud* hud = MakeHud();
  GamePlayHudHint* meter = hud->GetMeters()[0].get();
  // The 110-row pictures are centred on (650, 550): row r is at 495 + r.
  const struct {
    int parts;
    int greenFromRow;
  } cases[] = {{0, 100}, {1, 70}, {2, 40}, {3, 10}};
  for (const auto& c : cases) {
    meter->SetParts(c.parts, false);
    Frame();
    Frame();
    for (int row : {15, 35, 45, 65, 75, 95}) {
      const uint32_t pixel = Pixel(650, 495 + row);
      if (row >= c.greenFromRow) {
        EXPECT_EQ(pixel, kFill & 0xFFFFFF) << c.parts << " parts, row " << row;
      } else {
        EXPECT_EQ(pixel, kBase & 0xFFFFFF) << c.parts << " parts, row " << row;
      }
    }
  }
}

TEST_F(GamePlayHudTest, AFullMeterUnderTheMouseGlowsAndAClickRequestsAHintOnce) {
  GamePlayHud* hud = MakeHud();
  GamePlayHudHint* partial = hud->GetMeters()[0].get();
  GamePlayHudHint* full = hud->GetMeters()[1].get();
  partial->SetParts(2, false);
  full->SetParts(3, false);
  mPlayer->record.hintParts[0] = 2;
  mPlayer->record.hintParts[1] = 3;
  // Not hovered while less than full, even under the mouse.
  MouseAt(650, 550);
  Frame();
  EXPECT_FALSE(partial->IsHovered());
  Click(650, 550);
  EXPECT_EQ(hud->TakeHintRequest(false), nullptr);
  EXPECT_FALSE(Playing("hilight"));
  // Hovered (with its sound once) over the full one; the tip follows.
  MouseAt(710, 550);
  Frame();
  EXPECT_TRUE(full->IsHovered());
  EXPECT_TRUE(Playing("hilight"));
  // The tooltip reaches state 0 within 40 frames after its 100 ms initial wait, showing the
  // tooltipstring text.
  ASSERT_TRUE(FramesUntil([&] { return hud->GetToolTip()->GetState() == 0; }, 40));
  EXPECT_STREQ(hud->GetToolTip()->GetText().CStr(), "Use a hint");
  // The hit rectangle's right edge is outside.
  MouseAt(730, 550);
  Frame();
  EXPECT_FALSE(full->IsHovered());

  // A click on the full meter yields it once, starts its emptying and zeroes only its record
  // entry. A second take returns null.
  Click(710, 550);
  EXPECT_EQ(hud->TakeHintRequest(false), full);
  EXPECT_TRUE(full->IsEmptying());
  EXPECT_EQ(mPlayer->record.hintParts[1], 0);
  EXPECT_EQ(mPlayer->record.hintParts[0], 2);
  EXPECT_EQ(hud->TakeHintRequest(false), nullptr);
}

TEST_F(GamePlayHudTest, RequestsAreRefusedWhileTheButtonsAreOffAndCanBeCancelled) {
  GamePlayHud* hud = MakeHud();
  GamePlayHudHint* full = hud->GetMeters()[1].get();
  full->SetParts(3, false);
  // While the buttons are off, a full meter neither hovers nor takes clicks.
  hud->EnableButtons(false);
  Click(710, 550);
  EXPECT_EQ(hud->TakeHintRequest(false), nullptr);
  MouseAt(710, 550);
  Frame();
  EXPECT_FALSE(full->IsHovered());
  hud->EnableButtons(true);
  Click(710, 550);
  // TakeHintRequest(true) drops the pending request and returns null. The following take finds
  // nothing, and the meter keeps its 3 parts.
  EXPECT_EQ(hud->TakeHintRequest(true), nullptr);
  EXPECT_EQ(hud->TakeHintRequest(false), nullptr);
  EXPECT_EQ(full->GetShownParts(), 3);
}

TEST_F(GamePlayHudTest, PartsAndMinigamesPickTheirMeterFromTheRight) {
  const struct {
    int parts[3];
    int forPart;
    int forMinigame;
    bool minigameButton;
  } cases[] = {
      {{0, 0, 0}, 2, 2, true}, {{1, 0, 0}, 0, 2, true},  {{1, 2, 0}, 1, 2, true},  {{3, 3, 2}, 2, 2, true},
      {{0, 3, 3}, 0, 0, true}, {{2, 1, 3}, 1, 1, true}, {{3, 3, 3}, -1, -1, false},
  };
  GamePlayHud* hud = MakeHud(Description({3, 6, 3}), true);
  for (const auto& c : cases) {
    for (int n = 0; n < 3; ++n) hud->GetMeters()[n]->SetParts(c.parts[n], false);
    // The button is checked again after the parts were set directly on the meters.
    hud->UpdateMinigameButton(true);
    EXPECT_EQ(hud->IndexOf(hud->FindMeterForPart()), c.forPart) << c.parts[0] << c.parts[1] << c.parts[2];
    EXPECT_EQ(hud->IndexOf(hud->FindMeterForMinigame()), c.forMinigame) << c.parts[0] << c.parts[1] << c.parts[2];
    EXPECT_EQ(hud->IsMinigameButtonEnabled(), c.minigameButton);
    EXPECT_EQ(!mEarn->IsDisabled(), c.minigameButton);
  }
}

TEST_F(GamePlayHudTest, TheMinigameButtonFadesOffWithTheButtonsAndWhenEveryMeterIsFull) {
  GamePlayHud* hud = MakeHud(Description(), true);
  EXPECT_TRUE(hud->IsMinigameButtonEnabled());
  // Switching the buttons off disables earnahint and fades the disabled pictures of the button and
  // every meter to alpha 1 over timebuttonfade. Switching them back fades to 0.
  EXPECT_EQ(hud->GetMinigameDisabledAlpha(), 0.0f);
  hud->EnableButtons(false);
  EXPECT_TRUE(mEarn->IsDisabled());
  ASSERT_TRUE(FramesUntil([&] { return hud->GetMinigameDisabledAlpha() == 1.0f; }, 20));
  for (const auto& meter : hud->GetMeters()) EXPECT_EQ(meter->GetDisabledAlpha(), 1.0f);
  hud->EnableButtons(true);
  EXPECT_FALSE(mEarn->IsDisabled());
  ASSERT_TRUE(FramesUntil([&] { return hud->GetMinigameDisabledAlpha() == 0.0f; }, 20));
  // A won minigame fills a meter; with all full there is nothing to earn.
  for (const auto& meter : hud->GetMeters()) hud->FillMeter(meter.get());
  EXPECT_TRUE(mEarn->IsDisabled());
  // A meter of another HUD is not filled, but the button is still checked.
  GamePlayHudHint stranger;
  hud->GetMeters()[0]->SetParts(1, false);
  hud->FillMeter(&stranger);
  EXPECT_EQ(stranger.GetShownParts(), 0);
  EXPECT_FALSE(mEarn->IsDisabled());
  // Over the enabled button the tip offers a minigame.
  MouseAt(630, 595);
  ASSERT_TRUE(FramesUntil([&] { return hud->GetToolTip()->GetState() == 0; }, 40));
  EXPECT_TRUE(hud->IsMinigameButtonHovered());
  EXPECT_STREQ(hud->GetToolTip()->GetText().CStr(), "Earn a hint");
}

// The greyed minigame button says why when every meter is full, with the
// text the description names; without one it stays silent.
class GreyedMinigameButtonTest : public GamePlayHudTest, public testing::WithParamInterface<bool> {};

TEST_P(GreyedMinigameButtonTest, SaysWhyWhenEveryMeterIsFull) {
  const bool named = GetParam();
  // When named is true, the extra text adds metersfulltooltipstring pointing at full_tip.
  GamePlayHud* hud = MakeHud(Description(Layout{}, named ? ", metersfulltooltipstring = 'full_tip'" : ""), true);
  for (const auto& meter : hud->GetMeters()) hud->FillMeter(meter.get());
  ASSERT_TRUE(mEarn->IsDisabled());
  MouseAt(630, 595);
  // The disabled button never counts as hovered. The tip appears only when the description names a
  // text for it.
  const bool shown = FramesUntil([&] { return hud->GetToolTip()->GetState() == 0; }, 40);
  EXPECT_FALSE(hud->IsMinigameButtonHovered());
  EXPECT_EQ(shown, named);
  if (named) {
    EXPECT_STREQ(hud->GetToolTip()->GetText().CStr(), "Every meter is full");
  }
}

// Runs the suite once with false and once with true.
INSTANTIATE_TEST_SUITE_P(NamedOrNot, GreyedMinigameButtonTest, testing::Bool());

TEST_F(GamePlayHudTest, LinesEnterAndLeaveInGroupsOfAColumnsWorth) {
  GamePlayHud* hud = MakeHud();
  Fill(hud, 6);
  std::vector<float> homes;
  for (const auto& line : hud->GetItems()) homes.push_back(line->GetSprite()->GetSpec().Position().y);
  hud->SetEnterPosition(0);
  EXPECT_TRUE(hud->StartEnter());
  EXPECT_EQ(hud->GetState(), GamePlayHud::kEntering);
  EXPECT_TRUE(Playing("enter"));
  // Lines enter in groups of one column's worth, three here, so only the first group is visible at
  // the start.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(hud->GetItems()[i]->IsVisible(), i < 3) << i;
  Frame();
  // The first group comes up from 50 pixels below its place.
  EXPECT_GT(hud->GetItems()[0]->GetSprite()->GetSpec().Position().y, homes[0] + 25);
  ASSERT_TRUE(FramesUntil([&] { return hud->GetItems()[5]->IsVisible(); }, 10));
  // The second group follows itemanimatedelay, 50 ms, after the first.
  EXPECT_GE(Now(), 50u);
  ASSERT_TRUE(FramesUntil([&] { return hud->GetState() == GamePlayHud::kIdle; }, 30));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(hud->GetItems()[i]->GetSprite()->GetSpec().Position().y, homes[i]);
  // Once the lines are in, a second StartEnter is refused. After leaving they rest 50 pixels below
  // home, and a second StartExit is refused too.
  EXPECT_FALSE(hud->StartEnter());

  EXPECT_TRUE(hud->StartExit());
  EXPECT_EQ(hud->GetState(), GamePlayHud::kLeaving);
  EXPECT_TRUE(Playing("exit"));
  ASSERT_TRUE(FramesUntil([&] { return hud->GetState() == GamePlayHud::kIdle; }, 30));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(hud->GetItems()[i]->GetSprite()->GetSpec().Position().y, homes[i] + 50);
  EXPECT_FALSE(hud->StartExit());
}

TEST_F(GamePlayHudTest, PauseHoldsTheEnteringLines) {
  GamePlayHud* hud = MakeHud();
  Fill(hud, 6);
  hud->SetEnterPosition(0);
  hud->StartEnter();
  Frame();
  hud->Pause();
  const float y = hud->GetItems()[0]->GetSprite()->GetSpec().Position().y;
  // Twenty paused frames leave the first line exactly where it was. Resume then lets the entry
  // finish.
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(hud->GetItems()[0]->GetSprite()->GetSpec().Position().y, y);
  hud->Resume();
  ASSERT_TRUE(FramesUntil([&] { return hud->GetState() == GamePlayHud::kIdle; }, 40));
}

TEST_F(GamePlayHudTest, AHintedLinePulsesTowardsTheHintColourUntilCleared) {
  GamePlayHud* hud = MakeHud();
  Fill(hud, 6);
  GamePlayHudItem* kettle = Line(hud, "Kettle");
  GamePlayHudItem* hat = Line(hud, "Hat");
  hud->ShowItemHint("item_b");
  EXPECT_TRUE(kettle->IsHinted());
  // The hinted line is enlarged to solvedscale.
  EXPECT_FLOAT_EQ(kettle->GetCurrentScale(), 1.25f);
  // Red falls toward the hint's green and comes back, again and again.
  std::vector<float> reds;
  for (int i = 0; i < 40; ++i) {
    Frame();
    reds.push_back(kettle->GetColour().r);
  }
  const float lowest = *std::min_element(reds.begin(), reds.end());
  EXPECT_LT(lowest, 0.1f);
  int risesAfterLow = 0;
  // Each frame where red rises by more than 0.05 counts as a rise. At least four over 40 frames
  // shows the pulse repeating, not a single fade.
  for (size_t i = 1; i < reds.size(); ++i) risesAfterLow += reds[i] > reds[i - 1] + 0.05f;
  EXPECT_GE(risesAfterLow, 4);
  // Hinting another line clears this one.
  hud->ShowItemHint("item_c");
  EXPECT_FALSE(kettle->IsHinted());
  EXPECT_TRUE(hat->IsHinted());
  EXPECT_FLOAT_EQ(kettle->GetCurrentScale(), 1.0f);
  EXPECT_EQ(kettle->GetColour().r, 1.0f);
  // An empty name clears every hint. Each line's red is back to 1 after ten frames.
  hud->ShowItemHint("");
  for (int i = 0; i < 10; ++i) Frame();
  for (const auto& line : hud->GetItems()) {
    EXPECT_FALSE(line->IsHinted());
    EXPECT_EQ(line->GetColour().r, 1.0f);
  }
}

}  // namespace
