/*
 * Checks the summary panel's text rules on their own, then builds panels from a description inside
 * a scene fixture and drives them frame by frame. MakeSummary adds the summarywindow area and a
 * "done" button as children, and SetResults fills the lines. RenderSnapshot stands in for the
 * scene's texture pass, while Frame and FramesUntil advance the clock so Update runs the
 * transition and the pops; Open does those two steps in that order. A subclass with a real text
 * rasterizer checks the lines' pixels on the screen.
 */
#include "game/scenes/gameplaysummary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Framework/src/audio/audiomanager.h"
#include "engine/graphics/text/qxminivecdraw.h"
#include "game/scenes/gameplaysummary_testutil.h"
#include "game/scenes/scenetest_testutil.h"

namespace {

using summarytest::Description;

class GamePlaySummaryTest : public scenetest::SceneTest {
 protected:
  // The scrim picture and the "enter" and "pop" sounds are written before any panel is made, since
  // PostInit loads the picture and registers the sounds.
  void SetUp() override {
    SceneTest::SetUp();
    Strings(summarytest::Strings());
    WriteSolid("summary/scrim.png", 16, 16, 0xFF000000u);
    WriteSteady("sounds/enter.ogg", 0.03);
    WriteSteady("sounds/pop.ogg", 0.03);
  }

  GamePlaySummary* MakeSummary(const std::string& description = Description(), bool area = true) {
    return Make<GamePlaySummary>(mRoot, description, [this, area](GamePlaySummary* summary) {
      // This area, from 200,150 to 600,450, is what the placement tests measure against; with area
      // false the panel falls back to its own rectangle.
      if (area) Child(summary, "summarywindow", TRect(200, 150, 600, 450));
      // The button is kept to check when the panel shows its children.
      mButton = Child(summary, "done", TRect(350, 400, 450, 430));
    });
  }
  std::string Text(GamePlaySummary* summary, int index) {
    GamePlaySummary::SummaryText* text = summary->GetText(index);
    return text ? text->GetText().CStr() : "<none>";
  }
  // Runs the opening: the snapshot, the transition, until the panel is open.
  void Open(GamePlaySummary* summary) {
    // A failed assert here only leaves this helper; the calling test goes on after it.
    ASSERT_TRUE(summary->RenderSnapshot());
    ASSERT_TRUE(FramesUntil([&] { return summary->GetState() == GamePlaySummary::kOpen; }));
  }

  TWindow* mButton = nullptr;
};

TEST(GamePlaySummaryRules, TimeIsMinutesAndTwoDigitSeconds) {
  const struct {
    uint32_t ms;
    const char* shown;
  } cases[] = {{125000, "2:05"}, {59999, "0:59"}, {0, "0:00"}, {60000, "1:00"}, {999, "0:00"}, {3600000, "60:00"}};
  for (const auto& c : cases) EXPECT_STREQ(GamePlaySummary::FormatTime(c.ms).CStr(), c.shown) << c.ms;
}

TEST(GamePlaySummaryRules, RatingFollowsTheAccuracyThresholds) {
  const struct {
    float accuracy;
    const char* label;
  } cases[] = {{0.0f, "summarystatus4"},  {0.6f, "summarystatus4"},  {0.61f, "summarystatus3"},
               {0.8f, "summarystatus3"},  {0.81f, "summarystatus2"}, {0.99f, "summarystatus2"},
               {1.0f, "summarystatus1"},  {1.5f, "summarystatus1"}};
  for (const auto& c : cases) EXPECT_STREQ(GamePlaySummary::RatingLabel(c.accuracy).CStr(), c.label) << c.accuracy;
}

// The status text may come from a string file in the player's folders: only
// its one "%s" is ever replaced, nothing else is read as a conversion.
TEST(GamePlaySummaryRules, StatusFormatReplacesOnlyItsOneString) {
  // A second "%s" and any other conversion, wide ones included, come out as written, and a lone
  // trailing "%" and an empty format pass through unchanged.
  const struct {
    const char* format;
    const char* shown;
  } cases[] = {
      {"You are a %s shopper!", "You are a Gold shopper!"},
      {"%s", "Gold"},
      {"%s and %s", "Gold and %s"},
      {"100%% %s", "100% Gold"},
      {"%n%d%x%p %s", "%n%d%x%p Gold"},
      {"%99999s %s", "%99999s Gold"},
      {"no conversion", "no conversion"},
      {"trailing %", "trailing %"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(GamePlaySummary::FormatStatus(c.format, "Gold").CStr(), c.shown) << c.format;
  }
}

TEST_F(GamePlaySummaryTest, ResultsShowTimeRatingAndMoneyAndLeaveTheRestOnTheCard) {
  // Per case: the record's money before the scene, the credit spent, and what each line and the
  // record show afterwards. The third case spends more than the card holds, so both the left
  // amount and the record go to -200.
  const struct {
    uint32_t ms;
    float accuracy;
    int32_t money;
    int32_t spent;
    const char* rating;
    const char* time;
    const char* onCard;
    const char* spentText;
    const char* left;
    int32_t moneyAfter;
  } cases[] = {
      {125000, 0.6f, 5000, 1200, "Rating: Tin", "2:05", "$5000", "$1200", "$3800", 3800},
      {59999, 0.61f, 1000000, 0, "Rating: Bronze", "0:59", "$1000000", "$0", "$1000000", 1000000},
      {61000, 0.81f, 300, 500, "Rating: Silver", "1:01", "$300", "$500", "$-200", -200},
      {0, 1.0f, 7, 7, "Rating: Gold", "0:00", "$7", "$7", "$0", 0},
  };
  for (const auto& c : cases) {
    mPlayer->record.money = c.money;
    GamePlaySummary* summary = MakeSummary();
    // Nine lines: the rating, four labels and four values.
    ASSERT_EQ(summary->GetTextCount(), 9);
    summary->SetResults(c.ms, c.accuracy, c.spent);
    EXPECT_EQ(Text(summary, 0), c.rating);
    EXPECT_EQ(Text(summary, 1), "Time");
    EXPECT_EQ(Text(summary, 2), "On card");
    EXPECT_EQ(Text(summary, 3), "Spent");
    EXPECT_EQ(Text(summary, 4), "Left");
    // Values run from the bottom row up, so the time has the last index and the left amount the
    // first value index.
    EXPECT_EQ(Text(summary, 8), c.time);
    EXPECT_EQ(Text(summary, 7), c.onCard);
    EXPECT_EQ(Text(summary, 6), c.spentText);
    EXPECT_EQ(Text(summary, 5), c.left);
    EXPECT_EQ(mPlayer->record.money, c.moneyAfter) << c.ms;
    // Each case removes and deletes its panel so the next one starts fresh.
    mRoot->RemoveChild(summary);
    mWindows->ScheduleDelete(summary);
    Collect();
  }
}

TEST_F(GamePlaySummaryTest, ACompleteGameShowsOnlyTheTimeAndKeepsTheMoney) {
  mPlayer->record.gameComplete = 1;
  mPlayer->record.money = 5000;
  GamePlaySummary* summary = MakeSummary();
  // A complete game has only the rating, the time label and the time.
  ASSERT_EQ(summary->GetTextCount(), 3);
  // 0.9 is at least 0.81 and below 1.0, so the rating is Silver.
  summary->SetResults(125000, 0.9f, 1200);
  EXPECT_EQ(Text(summary, 0), "Rating: Silver");
  EXPECT_EQ(Text(summary, 1), "Time");
  EXPECT_EQ(Text(summary, 2), "2:05");
  // The money stays as it was although 1200 was spent.
  EXPECT_EQ(mPlayer->record.money, 5000);
}

TEST_F(GamePlaySummaryTest, TextsArePlacedAgainstThePanelArea) {
  GamePlaySummary* summary = MakeSummary();
  // Rating centred above; labels down the left; values up the right.
  const struct {
    int index;
    float x, y;
  } cases[] = {{0, 400, 150}, {1, 220, 190}, {2, 220, 220}, {3, 220, 250}, {4, 220, 280},
               {5, 580, 280}, {6, 580, 250}, {7, 580, 220}, {8, 580, 190}};
  // With the area's top left at 200,150, the numbers follow from a left column 20 in, rows 30
  // apart starting 40 down, a right column 20 in from the right edge at 600, and the rating at the
  // fixed x 400, one row plus its lift above the first row.
  for (const auto& c : cases) {
    const TVec2 at = summary->GetText(c.index)->GetPosition();
    EXPECT_EQ(at.x, c.x) << c.index;
    EXPECT_EQ(at.y, c.y) << c.index;
  }
}

TEST_F(GamePlaySummaryTest, APanelWithoutItsAreaSaysSoAndUsesItsOwnRectangle) {
  GamePlaySummary* summary = MakeSummary(Description(), false);
  EXPECT_TRUE(LogHas("ERROR:summarywindow   FILE:gameplaysummary"));
  ASSERT_EQ(summary->GetTextCount(), 9);
  // The panel's own rectangle starts at 0,0, so the left column sits at the bare offsets, and its
  // right edge at 800 puts the values at 780.
  EXPECT_EQ(summary->GetText(1)->GetPosition().x, 20);
  EXPECT_EQ(summary->GetText(1)->GetPosition().y, 40);
  EXPECT_EQ(summary->GetText(8)->GetPosition().x, 780);
  summary->SetResults(1000, 1.0f, 0);
  // The fallback layout still has nine lines, and the time lands on index 8.
  EXPECT_EQ(Text(summary, 8), "0:01");
}

TEST_F(GamePlaySummaryTest, EachMissingTableIsAFatalReportAndStopsTheSetUp) {
  const struct {
    const char* key;
    const char* line;
  } cases[] = {
      {"scrim", "ERROR:scrimTable   FILE:gameplaysummary LINE:201"},
      {"window", "ERROR:windowTable   FILE:gameplaysummary LINE:206"},
      {"audio", "ERROR:audioTable   FILE:gameplaysummary LINE:211"},
      {"text", "ERROR:textTable   FILE:gameplaysummary LINE:216"},
      {"textdefinitionleft", "ERROR:textDefinitionLeftTable   FILE:gameplaysummary LINE:221"},
      {"textdefinitionright", "ERROR:textDefinitionRightTable   FILE:gameplaysummary LINE:226"},
      {"textdefinitioncenter", "ERROR:textDefinitionCenterTable   FILE:gameplaysummary LINE:231"},
  };
  for (const auto& c : cases) {
    mScenario->ClearLog();
    // Setting a key to false in the description takes its table away; the tables are read in the
    // array's order, so only that table's report appears.
    GamePlaySummary* summary = MakeSummary(Description(std::string(", ") + c.key + " = false"));
    EXPECT_TRUE(LogHas(c.line)) << c.key;
    // No line is made once a table is missing.
    EXPECT_EQ(summary->GetTextCount(), 0) << c.key;
    // Results on a panel that was never set up change nothing and crash nothing.
    mPlayer->record.money = 10;
    summary->SetResults(1000, 1.0f, 5);
    // SetResults returns before it touches the record.
    EXPECT_EQ(mPlayer->record.money, 10);
  }
}

TEST_F(GamePlaySummaryTest, ThePanelStaysHiddenUntilItsSnapshotAndTransitionAreDone) {
  GamePlaySummary* summary = MakeSummary();
  // Hidden at the end of PostInit and still in kCreated.
  EXPECT_FALSE(summary->HasFlag(kWindowShown));
  EXPECT_EQ(summary->GetState(), GamePlaySummary::kCreated);
  summary->SetResults(1000, 1.0f, 0);
  EXPECT_TRUE(summary->HasFlag(kWindowShown));
  EXPECT_FALSE(mButton->HasFlag(kWindowShown));
  EXPECT_EQ(summary->GetState(), GamePlaySummary::kWaitingForSnapshot);
  // SetResults has asked the clock for the texture pass.
  EXPECT_TRUE(mClock->IsRefreshPending());
  // Without a snapshot it waits however long.
  for (int i = 0; i < 10; ++i) Frame();
  // Frames alone never make the snapshot.
  EXPECT_EQ(summary->GetState(), GamePlaySummary::kWaitingForSnapshot);
  EXPECT_FALSE(summary->GetText(0)->IsVisible());

  ASSERT_TRUE(summary->RenderSnapshot());
  // RenderSnapshot shows the children only while drawing them, then hides them again.
  EXPECT_FALSE(mButton->HasFlag(kWindowShown));
  ASSERT_TRUE(summary->GetSnapshot()->GetTexture());
  // The snapshot texture has the panel's size.
  EXPECT_EQ(summary->GetSnapshot()->GetTexture()->GetWidth(), 800);
  // One Update sees the ready snapshot, starts the tweens and plays the enter sound.
  Frame();
  EXPECT_EQ(summary->GetState(), GamePlaySummary::kOpening);
  EXPECT_TRUE(AudioManager::Instance()->GetState("enter") == AudioManager::kPlaying);
  // The snapshot slides in from above, turned back a quarter.
  const uint32_t start = Now();
  ASSERT_TRUE(FramesUntil([&] { return summary->GetState() == GamePlaySummary::kOpen; }));
  // Allows one frame of slack under the expected transition time.
  EXPECT_GE(Now() - start, 300u - 16u);
  EXPECT_TRUE(mButton->HasFlag(kWindowShown));
  const TMat3& m = summary->GetSnapshot()->GetSpec().matrix;
  // The slide ends on the panel's centre, and a first matrix entry of 1 means the turn has come
  // back to none.
  EXPECT_FLOAT_EQ(m.Translation().x, 400);
  EXPECT_FLOAT_EQ(m.Translation().y, 300);
  EXPECT_NEAR(m.m[0][0], 1.0f, 1e-5);
  // The scrim ends at its configured alpha.
  EXPECT_NEAR(summary->GetScrimAlpha(), 0.5f, 1e-5);
}

TEST_F(GamePlaySummaryTest, ARefusedRenderLeavesThePanelHiddenAndIsRetried) {
  GamePlaySummary* summary = MakeSummary();
  summary->SetResults(1000, 1.0f, 0);
  // While the screen is being drawn no render target can begin.
  TRenderer* renderer = TRenderer::Existing();
  // Inside BeginDraw the render target is refused, as the logged report shows.
  ASSERT_TRUE(renderer->BeginDraw(true));
  EXPECT_FALSE(summary->RenderSnapshot());
  renderer->EndDraw(false);
  EXPECT_TRUE(LogHas("ERROR:BeginRenderTarget   FILE:gameplaysummary LINE:522"));
  EXPECT_FALSE(mButton->HasFlag(kWindowShown));
  // The snapshot stays not ready, so Update keeps waiting however many frames pass.
  EXPECT_FALSE(summary->IsSnapshotReady());
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(summary->GetState(), GamePlaySummary::kWaitingForSnapshot);
  // The next pass succeeds and the panel opens.
  Open(summary);
}

TEST_F(GamePlaySummaryTest, TextsPopInIndexOrderWithTheirSoundOnOddIndices) {
  GamePlaySummary* summary = MakeSummary();
  summary->SetResults(1000, 1.0f, 0);
  Open(summary);
  // The first time each line became visible, and whether the pop sound was playing at that moment.
  std::vector<uint32_t> shownAt(9, 0);
  std::vector<bool> soundAtPop(9, false);
  // Allows up to 200 frames for the last line to show.
  ASSERT_TRUE(FramesUntil(
      [&] {
        for (int i = 0; i < 9; ++i) {
          if (shownAt[i] == 0 && summary->GetText(i)->IsVisible()) {
            shownAt[i] = Now();
            soundAtPop[i] = AudioManager::Instance()->GetState("pop") == AudioManager::kPlaying;
          }
        }
        return summary->GetText(8)->IsVisible();
      },
      200));
  for (int i = 1; i < 9; ++i) {
    EXPECT_GT(shownAt[i], shownAt[i - 1]) << i;
    // The delay between two pops, to the frame.
    EXPECT_NEAR(static_cast<double>(shownAt[i] - shownAt[i - 1]), 100.0, 16.0) << i;
    // Only odd indices start the sound when they pop.
    EXPECT_EQ(soundAtPop[i], i % 2 == 1) << i;
  }
  // A popped text grows past its size and settles at 1.
  ASSERT_TRUE(FramesUntil([&] { return !mTweens->HasSequence(summary->GetText(8)->GetTarget()); }));
  // Once its tweens are done, the last line's scale is exactly 1.
  EXPECT_FLOAT_EQ(summary->GetText(8)->GetTarget()->scale, 1.0f);
}

TEST_F(GamePlaySummaryTest, WithoutATextDelayOnlyTheRatingPops) {
  std::string description = Description();
  // Replaces the 15 characters of "textdelay = 100" with a delay of 0.
  description.replace(description.find("textdelay = 100"), 15, "textdelay = 0");
  GamePlaySummary* summary = MakeSummary(description);
  summary->SetResults(1000, 1.0f, 0);
  Open(summary);
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_TRUE(summary->GetText(0)->IsVisible());
  // The rating pops from the timer of 1 set on opening; its pop sets the timer to 0, and the loop
  // stops there.
  for (int i = 1; i < 9; ++i) EXPECT_FALSE(summary->GetText(i)->IsVisible()) << i;
}

TEST_F(GamePlaySummaryTest, PauseHoldsTheTransitionWhereItIs) {
  GamePlaySummary* summary = MakeSummary();
  summary->SetResults(1000, 1.0f, 0);
  ASSERT_TRUE(summary->RenderSnapshot());
  Frame();
  // The first frame starts the transition, and the second moves the snapshot part of the way.
  Frame();
  ASSERT_EQ(summary->GetState(), GamePlaySummary::kOpening);
  summary->Pause();
  const float y = summary->GetSnapshot()->GetSpec().Position().y;
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_EQ(summary->GetState(), GamePlaySummary::kOpening);
  // The snapshot holds the same height while paused.
  EXPECT_FLOAT_EQ(summary->GetSnapshot()->GetSpec().Position().y, y);
  summary->Resume();
  // Resuming lets the rest of the transition run within 40 frames.
  ASSERT_TRUE(FramesUntil([&] { return summary->GetState() == GamePlaySummary::kOpen; }, 40));
}

// With the text rasterizer of a running game, so that lines really draw.
class GamePlaySummaryDrawTest : public GamePlaySummaryTest {
 protected:
  void SetUp() override {
    GamePlaySummaryTest::SetUp();
    // A failed base set-up leaves nothing to build on.
    if (HasFatalFailure()) return;
    // Without the platform vector drawing the lines would have no pixels to check.
    ASSERT_NE(TQxMiniVecDraw::CreatePlatformVectorDraw(), nullptr);
  }
  void TearDown() override {
    TQxMiniVecDraw::DestroyPlatformVectorDraw();
    GamePlaySummaryTest::TearDown();
  }
  // Near-white screen pixels in the rectangle a line's box covers.
  int BrightPixelsOf(GamePlaySummary::SummaryText* line, int w, int h) {
    const TVec2 at = line->GetPosition();
    int left = static_cast<int>(at.x);
    // Mirrors the anchor Render sets: bit 1 centres the box on x and bit 2 puts its right edge
    // there, while vertically the box is always centred on y.
    if (line->GetFlags() & 1) left -= w / 2;
    if (line->GetFlags() & 2) left -= w;
    const int top = static_cast<int>(at.y) - h / 2;
    int bright = 0;
    for (int y = top; y < top + h; ++y) {
      for (int x = left; x < left + w; ++x) {
        const uint32_t p = Pixel(x, y);
        // Counts pixels whose three low bytes are each at least 0xC0.
        bright += (p >> 16 & 0xFF) >= 0xC0 && (p >> 8 & 0xFF) >= 0xC0 && (p & 0xFF) >= 0xC0;
      }
    }
    return bright;
  }
};

// The lines are drawn into clear textures of their own: they must show on
// the screen once popped, each inside its box, and not before.
TEST_F(GamePlaySummaryDrawTest, PoppedLinesShowTheirTextOnTheScreen) {
  // Line boxes as the game's summary has them: wider and taller than the text.
  std::string description = Description();
  // Replaces every occurrence; the search resumes at the replaced spot, which no longer matches.
  for (size_t at = 0; (at = description.find("w = 200, h = 24", at)) != std::string::npos;) {
    description.replace(at, 15, "w = 180, h = 34");
  }
  GamePlaySummary* summary = MakeSummary(description);
  summary->SetResults(125000, 1.0f, 1200);
  Open(summary);
  // Right after opening, no line has popped yet.
  ASSERT_EQ(summary->GetNextText(), 0);
  for (int i = 0; i < summary->GetTextCount(); ++i) {
    EXPECT_EQ(BrightPixelsOf(summary->GetText(i), 180, 34), 0) << "before its pop, line " << i;
  }
  ASSERT_TRUE(FramesUntil([&] { return summary->GetText(8)->IsVisible(); }));
  ASSERT_TRUE(FramesUntil([&] { return !mTweens->HasSequence(summary->GetText(8)->GetTarget()); }));
  // One more frame so the screen shows the settled last line.
  Frame();
  for (int i = 0; i < summary->GetTextCount(); ++i) {
    // More than 20 bright pixels per line shows its text is on the screen inside its box.
    EXPECT_GT(BrightPixelsOf(summary->GetText(i), 180, 34), 20) << "line " << i << ": " << Text(summary, i);
  }
}

}  // namespace
