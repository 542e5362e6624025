#include "Framework/src/storyboard/storyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Framework/src/deltatime.h"
#include "Framework/src/audio/playlist.h"
#include "Framework/src/storyboard/storyboardcell.h"
#include "Framework/src/storyboard/storyboardtest_testutil.h"
#include "engine/script/message.h"
#include "engine/ui/button.h"

namespace {

using Cell = Storyboard::Cell;
using storytest::Bubble;
using storytest::CellTable;

class StoryboardScreenTest : public storytest::StoryboardTest {};

// Counts the presses of a button.
class CountPresses : public TButton::Action {
 public:
  explicit CountPresses(int* count) : mCount(count) {}
  void Run(TButton*) override { ++*mCount; }

 private:
  int* mCount;
};

TEST_F(StoryboardScreenTest, ThreeCellsPlayByTimeAndVoicesAndTheButtonLeavesThePage) {
  WriteThreeCellPage();
  Storyboard* page = Make(storytest::StoryboardTest::Description(
      "7", "playlist = { timefadeout = 100, timecrossfade = 100, subgroup = 2001 }, "
           "playlisttrack = 'music/page.ogg', playlistvolume = 0.5, playlistfadetime = 200"));
  const auto& cells = page->GetCells();
  ASSERT_EQ(cells.size(), 3u);
  for (const auto& cell : cells) EXPECT_EQ(cell->GetState(), Cell::kNotShown) << cell->GetName().CStr();
  ASSERT_NE(page->GetPlaylist(), nullptr);
  Render();
  EXPECT_EQ(Pixel(320, 250), 0x000000u) << "the page is black before any cell shows";

  // The first cell comes forward at once, pushing the row to its right.
  Ticks(1);
  EXPECT_EQ(cells[0]->GetState(), Cell::kFirstComingForward);
  EXPECT_EQ(cells[1]->GetState(), Cell::kNotShown);
  EXPECT_EQ(cells[1]->GetRect().left, 400);
  EXPECT_EQ(cells[2]->GetRect().left, 650);
  EXPECT_TRUE(Playing(page->GetPlaylist()->GetCurrentTrack()));

  // Active at "activescale": its colour covers the enlarged frame.
  ASSERT_TRUE(RunFramesUntil([&] { return cells[0]->GetState() == Cell::kActive; }, 1000));
  const uint32_t active = Now();
  EXPECT_FLOAT_EQ(mManager->GetGroupVolume(2001), 0.5f * mAudio->GetGroupLevel(2001)) << "the music faded in";
  for (const auto& group : cells[0]->GetColourGroups()) EXPECT_FLOAT_EQ(group->scale, 1.5f);
  Render();
  EXPECT_EQ(Pixel(320, 250), 0xFF0000u) << "outside the home frame, inside the enlarged one";
  EXPECT_EQ(Pixel(60, 190), 0xFF0000u);

  // Each bubble starts "bubbleenddelay" after the cell became active or the
  // previous voice ended; the previous one dims.
  const Cell::SpeechBubble& first = *cells[0]->GetBubbles()[0];
  const Cell::SpeechBubble& second = *cells[0]->GetBubbles()[1];
  ASSERT_TRUE(RunFramesUntil([&] { return cells[0]->GetNextBubbleIndex() == 1; }, 1000));
  EXPECT_NEAR(static_cast<int>(Now() - active), 300, 32);
  EXPECT_TRUE(first.IsShown());
  ASSERT_TRUE(RunFramesUntil([&] { return Playing(first.GetSound()); }, 100));
  const uint32_t spoke = Now();
  ASSERT_TRUE(RunFramesUntil([&] { return !Playing(first.GetSound()); }, 2000));
  const uint32_t ended = Now();
  EXPECT_NEAR(static_cast<int>(ended - spoke), storytest::kVoiceA, 80);
  EXPECT_EQ(cells[0]->GetNextBubbleIndex(), 1u) << "the second waits for the voice";
  ASSERT_TRUE(RunFramesUntil([&] { return cells[0]->GetNextBubbleIndex() == 2; }, 1000));
  EXPECT_NEAR(static_cast<int>(Now() - ended), 300, 40);
  Run(200);
  EXPECT_FLOAT_EQ(first.GetTextAlpha(), 0.5f);
  EXPECT_FLOAT_EQ(second.GetTextAlpha(), 1.0f);
  EXPECT_FALSE(first.IsShown());
  EXPECT_TRUE(second.IsShown());

  // The other cells were introduced meanwhile; the first is done once its
  // last voice ended, and the second comes forward "cellenddelay" later.
  ASSERT_TRUE(RunFramesUntil([&] { return cells[0]->GetState() == Cell::kDone; }, 3000));
  EXPECT_EQ(page->GetPhase(), Storyboard::kPlaying);
  EXPECT_EQ(cells[1]->GetState(), Cell::kIntroduced);
  EXPECT_EQ(cells[2]->GetState(), Cell::kIntroduced);
  const uint32_t done = Now();
  ASSERT_TRUE(RunFramesUntil([&] { return page->GetCurrentIndex() == 1; }, 1000));
  EXPECT_NEAR(static_cast<int>(Now() - done), 200, 20);
  EXPECT_EQ(cells[1]->GetState(), Cell::kComingForward);
  ASSERT_TRUE(RunFramesUntil([&] { return cells[0]->GetState() == Cell::kSettled; }, 1000));
  for (const auto& group : cells[0]->GetColourGroups()) EXPECT_FLOAT_EQ(group->scale, 1.0f);

  // The third cell's bubble has no voice: it is read, and nothing stops.
  ASSERT_TRUE(RunFramesUntil([&] { return cells[2]->GetState() == Cell::kActive; }, 6000));
  const Cell::SpeechBubble& unvoiced = *cells[2]->GetBubbles()[0];
  ASSERT_TRUE(RunFramesUntil([&] { return unvoiced.IsShown(); }, 1000));
  const uint32_t reading = Now();
  EXPECT_FALSE(unvoiced.IsVoicePlaying());
  ASSERT_TRUE(RunFramesUntil([&] { return cells[2]->GetState() == Cell::kDone; }, 5000));
  // The frame that ends the reading also counts toward the delay.
  EXPECT_GE(static_cast<int>(Now() - reading), static_cast<int>(unvoiced.GetReadingTime()) + 300 - DeltaTime::kTickMs);
  EXPECT_TRUE(Playing(page->GetPlaylist()->GetCurrentTrack())) << "the music plays on";

  // The page completes once, and its music returns to full volume.
  ASSERT_TRUE(RunFramesUntil([&] { return page->GetPhase() == Storyboard::kComplete; }, 1000));
  EXPECT_EQ(Global("completed"), "1");
  Run(400);
  EXPECT_FLOAT_EQ(mManager->GetGroupVolume(2001), mAudio->GetGroupLevel(2001));
  Render();
  EXPECT_EQ(Pixel(320, 250), 0x000000u) << "every cell settled back to its frame";
  EXPECT_EQ(Pixel(60, 190), 0xFF0000u);

  // The button leaves the page: the screen fades out and runs the script.
  ASSERT_TRUE(mScript->DoLuaString("StoryboardButtonPress('left = true')"));
  EXPECT_EQ(page->GetState(), GameWindow::kFadingOut);
  EXPECT_TRUE(page->IsPaused());
  ASSERT_TRUE(RunFramesUntil([&] { return Global("left") == "true"; }, 2000));
  EXPECT_TRUE(page->GetCells().empty());
  EXPECT_EQ(Global("completed"), "1");
}

// Introductions follow "introdelay"; the page plays once "introtime" has
// passed after the last one, each step in the frame after its wait ended.
TEST_F(StoryboardScreenTest, CellsAreIntroducedOneDelayApartThenThePagePlays) {
  WriteThreeCellPage();
  Storyboard* page = Make(Description());
  const auto& cells = page->GetCells();
  ASSERT_EQ(cells.size(), 3u);
  std::vector<int> introduced(3, -1);
  int playing = -1;
  for (int t = 10; t <= 2000; t += 10) {
    Step(10);
    for (size_t i = 0; i < 3; ++i) {
      if (introduced[i] < 0 && cells[i]->GetState() != Cell::kNotShown) introduced[i] = t;
    }
    if (playing < 0 && page->GetPhase() == Storyboard::kPlaying) playing = t;
  }
  EXPECT_EQ(introduced[0], 10);
  EXPECT_EQ(introduced[1] - introduced[0], 510);
  EXPECT_EQ(introduced[2] - introduced[1], 510);
  EXPECT_EQ(playing - introduced[2], 810);
  EXPECT_EQ(cells[1]->GetState(), Cell::kIntroduced);
}

// The progression is walked until it ends; a name met again, a name
// without an entry and a name without a cell table end the walk there with
// a log line, and the page plays the cells it has.
TEST_F(StoryboardScreenTest, TheProgressionWalkStopsAtCyclesAndMissingEntries) {
  const std::string one = CellTable("one", 50, 50, "red", {{"a", Bubble("", "One")}});
  const std::string two = CellTable("two", 300, 50, "green", {{"a", Bubble("", "Two")}});
  const struct {
    const char* name;
    std::string script;
    size_t cells;
    const char* logged;
  } cases[] = {
      {"cycle", "cellprogression = { initial = 'one', one = { nextcell = 'two' }, two = { nextcell = 'one' } }\n" +
                    one + two,
       2, "cellprogression returns to one"},
      {"loop on itself", "cellprogression = { initial = 'one', one = { nextcell = 'one' } }\n" + one, 1,
       "cellprogression returns to one"},
      {"no entry", "cellprogression = { initial = 'one', one = { nextcell = 'two' } }\n" + one + two, 1,
       "cellprogression has no entry two"},
      {"no first entry", "cellprogression = { initial = 'one' }\n" + one, 0, "cellprogression has no entry one"},
      {"no cell table", "cellprogression = { initial = 'one', one = { nextcell = 'two' }, two = { } }\n" + one, 1,
       "no cell table two"},
  };
  int number = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string panel = std::to_string(number++);
    WritePage(panel, c.script);
    Storyboard* page = Make(Description(panel));
    EXPECT_EQ(page->GetCells().size(), c.cells);
    EXPECT_TRUE(Logged(c.logged));
    // Only the log line: the page is not given up.
    EXPECT_FALSE(Logged(std::string("ERROR:") + c.logged + "   FILE:storyboard LINE:1088"));
    const std::string before = Global("completed");
    ASSERT_TRUE(RunFramesUntil([&] { return page->GetPhase() == Storyboard::kComplete; }, 20000));
    EXPECT_EQ(std::stoi(Global("completed")), std::stoi(before) + 1);
    Delete(page);
  }
}

// A cell after one that cross-fades waits hidden, is skipped by the
// introductions and fades in, at full size, when its predecessor is done.
TEST_F(StoryboardScreenTest, ACrossFadingCellReplacesItsPredecessorInPlace) {
  WritePage("8",
            "cellprogression = { initial = 'one', one = { nextcell = 'two', crossfade = true }, "
            "two = { nextcell = 'three' }, three = { nextcell = '' } }\n" +
                CellTable("one", 50, 50, "red", {{"a", Bubble("", "One")}}) +
                CellTable("two", 50, 50, "green", {{"a", Bubble("", "Two")}}) +
                // Out of the way: nothing is pushed.
                CellTable("three", 550, 400, "blue", {{"a", Bubble("", "Three")}}));
  Storyboard* page = Make(Description("8"));
  const auto& cells = page->GetCells();
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[1]->GetState(), Cell::kHidden);
  Step(10);
  Advance(520);
  EXPECT_EQ(cells[2]->GetState(), Cell::kIntroRunning) << "the third is introduced second";
  EXPECT_EQ(cells[1]->GetState(), Cell::kHidden);

  ASSERT_TRUE(RunFramesUntil([&] { return page->GetCurrentIndex() == 1; }, 8000));
  EXPECT_EQ(cells[0]->GetState(), Cell::kCrossFadingOut);
  EXPECT_EQ(cells[1]->GetState(), Cell::kCrossFadingIn);
  for (const auto& group : cells[1]->GetColourGroups()) EXPECT_FLOAT_EQ(group->scale, 1.5f);
  ASSERT_TRUE(RunFramesUntil([&] { return cells[1]->GetState() == Cell::kActive; }, 1000));
  EXPECT_EQ(cells[0]->GetState(), Cell::kHidden);
  Render();
  EXPECT_EQ(Pixel(320, 250), 0x00FF00u) << "the new cell shows enlarged in the old one's place";
}

// Pushed cells move away from the cell that comes forward by its growth on
// their side; cells beyond them are pushed in turn; others stay.
TEST_F(StoryboardScreenTest, CellsMakeRoomForTheCellThatComesForward) {
  // One grows from (50, 50, 250, 200) to (50, 48, 350, 272).
  WritePage("9",
            "cellprogression = { initial = 'one', one = { nextcell = 'below' }, below = { nextcell = 'further' }, "
            "further = { nextcell = 'aside' }, aside = { nextcell = '' } }\n" +
                CellTable("one", 50, 50, "red", {{"a", Bubble("", "One")}}) +
                CellTable("below", 50, 300, "green", {{"a", Bubble("", "Two")}}) +
                CellTable("further", 50, 460, "blue", {{"a", Bubble("", "Three")}}) +
                CellTable("aside", 500, 400, "blue", {{"a", Bubble("", "Four")}}));
  Storyboard* page = Make(Description("9"));
  ASSERT_EQ(page->GetCells().size(), 4u);
  Step(10);
  const struct {
    size_t cell;
    TRect rect;
  } cases[] = {
      {0, TRect(50, 50, 250, 200)},     // grows by scaling, not by moving
      {1, TRect(50, 372, 250, 522)},    // down by the growth of the bottom edge, 72
      {2, TRect(50, 532, 250, 682)},    // the whole column below moves
      {3, TRect(500, 400, 700, 550)},   // beside neither
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(page->GetCells()[c.cell]->GetRect(), c.rect);
  }
  // The moved cells travel there once they are shown.
  ASSERT_TRUE(RunFramesUntil([&] { return page->GetCells()[1]->GetState() == Cell::kIntroduced; }, 3000));
  const TVec2 place = page->GetCells()[1]->GetPlace();
  const TDrawSpec& spec = page->GetCells()[1]->GetGreyGroup().GetSpec();
  EXPECT_FLOAT_EQ(spec.Position().x, place.x);
  EXPECT_FLOAT_EQ(spec.Position().y, place.y);
}

// Focus loss opens the pause menu through the page's "menu" button unless
// the page is paused; focus regained keeps a paused page's voices paused.
TEST_F(StoryboardScreenTest, FocusChangesPressTheMenuAndKeepAPausedPageQuiet) {
  WriteThreeCellPage();
  Storyboard* page = Make(Description());
  auto* menu = new TButton;
  menu->SetName("menu");
  int presses = 0;
  menu->SetAction(new CountPresses(&presses));
  page->AddChild(menu, true);

  TMessage lost(DeltaTime::kFocusLostMessage, "", nullptr);
  TMessage back(DeltaTime::kFocusRegainedMessage, "", nullptr);
  EXPECT_FALSE(page->OnMessage(&back)) << "not paused: nothing to keep";
  EXPECT_TRUE(page->OnMessage(&lost));
  EXPECT_EQ(presses, 1);

  const Cell::SpeechBubble& first = *page->GetCells()[0]->GetBubbles()[0];
  ASSERT_TRUE(RunFramesUntil([&] { return Playing(first.GetSound()); }, 3000));
  ASSERT_TRUE(mScript->DoLuaString("PausePanel()"));
  EXPECT_EQ(mAudio->GetState(first.GetSound()), SoundGroup::kPaused);
  EXPECT_FALSE(page->OnMessage(&lost)) << "paused: the menu is not pressed again";
  EXPECT_EQ(presses, 1);

  // Something resumed the voice meanwhile (the audio manager, with the
  // focus); the focus message pauses it again.
  mAudio->Resume(first.GetSound());
  EXPECT_TRUE(Playing(first.GetSound()));
  EXPECT_TRUE(page->OnMessage(&back));
  EXPECT_EQ(mAudio->GetState(first.GetSound()), SoundGroup::kPaused);

  // A paused page stands still; resumed, it goes on.
  const uint32_t activeTime = page->GetCells()[0]->GetActiveTime();
  Run(500);
  EXPECT_EQ(page->GetCells()[0]->GetActiveTime(), activeTime);
  ASSERT_TRUE(mScript->DoLuaString("ResumePanel()"));
  EXPECT_TRUE(Playing(first.GetSound()));
  Run(100);
  EXPECT_GT(page->GetCells()[0]->GetActiveTime(), activeTime);
}

// Leaving is asked once: a second press during the fade-out does nothing.
TEST_F(StoryboardScreenTest, TheButtonDoesNothingWhileThePageFadesOut) {
  WriteThreeCellPage();
  Storyboard* page = Make(Description("7", "fade = true, fadetime = 300, skipintro = true"));
  ASSERT_EQ(page->GetState(), GameWindow::kShown);
  ASSERT_TRUE(mScript->DoLuaString("StoryboardButtonPress('first = true')"));
  EXPECT_EQ(page->GetState(), GameWindow::kFadingOut);
  ASSERT_TRUE(mScript->DoLuaString("StoryboardButtonPress('second = true')"));
  EXPECT_EQ(std::string(page->GetPendingScript().CStr()), "first = true");
  ASSERT_TRUE(RunFramesUntil([&] { return Global("first") == "true"; }, 2000));
  EXPECT_EQ(Global("second"), "nil");
}

// Pages that cannot be read are fatal reports, and the screen stays safe to
// update and draw.
TEST_F(StoryboardScreenTest, UnreadablePagesAreReported) {
  WritePage("30", "x = 1\n");
  WritePage("31", "this is not a script\n");
  const struct {
    const char* name;
    std::string description;
    const char* logged;
  } cases[] = {
      {"no panel table", "w = 800, h = 600, panelnumber = '7'", "ERROR:panelModTable   FILE:storyboard LINE:1091"},
      {"no page script", Description("99"),
       "ERROR:scripts/illustrated_panels/99.lua   FILE:storyboard LINE:1088"},
      {"page does not run", Description("31"),
       "ERROR:scripts/illustrated_panels/31.lua   FILE:storyboard LINE:1088"},
      {"no progression", Description("30"), "ERROR:cellProgressionTable   FILE:storyboard LINE:1115"},
  };
  WriteThreeCellPage();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Storyboard* page = Make(c.description);
    EXPECT_TRUE(Logged(c.logged));
    EXPECT_TRUE(page->GetCells().empty());
    Run(100);
    Render();
    Delete(page);
  }
}

// The script functions belong to the page while it lives.
TEST_F(StoryboardScreenTest, TheScriptFunctionsGoWithThePage) {
  WriteThreeCellPage();
  Storyboard* page = Make(Description());
  for (const char* name : {"StoryboardButtonPress", "PausePanel", "ResumePanel"}) {
    EXPECT_EQ(Global(name).rfind("function", 0), 0u) << name;
  }
  Delete(page);
  for (const char* name : {"StoryboardButtonPress", "PausePanel", "ResumePanel"}) EXPECT_EQ(Global(name), "nil");
}

}  // namespace
