// Dialog triggers and scene tutorials on the fixture scene: dialogs fire by
// item and by share of the finds, one at a time; the intro, hint, minigame
// and quick-find tutorials show when due and never again once seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/script/script.h"
#include "game/scenes/gameplay_testutil.h"
#include "game/scenes/tutorial.h"

namespace {

using gameplaytest::GamePlayTest;

// The shop owner's dialog settings: slides and fades of 100 ms.
constexpr const char* kDialogInfo =
    ", dialoginfo = { scrim = { maxalpha = 0.5, fadetime = 100 },"
    "   info = { bounds = { x = 7, y = 9, w = 140, h = 60 }, timeslide = 100, distanceslide = 300,"
    "            timebubblefade = 100, maxbubblefade = 0.9, image = 'dialog/bubble', textx = 70, texty = 30 },"
    "   owner = { font = { '', 14, { 0, 0, 0, 1 } }, left = false, y = 500, image = 'dialog/owner',"
    "             bubblex = 40, bubbley = 30 } }";

class GamePlayTriggersTest : public GamePlayTest {
 protected:
  void SetUp() override {
    GamePlayTest::SetUp();
    if (HasFatalFailure()) return;
    EmptyMeters();
    WriteSolid("dialog/owner.png", 100, 80, 0xFF0000FFu);
    WriteSolid("dialog/bubble.png", 80, 40, 0xFF00FF00u);
    WriteSteady("sounds/voice.ogg", 0.2);
  }

  // A tutorial child of the scene with that bit of the record.
  void MakeTutorial(GamePlay* screen, const char* name, int index) {
    Make<Tutorial>(screen,
                   "{ x = 0, y = 0, w = 800, h = 600, index = " + std::to_string(index) +
                       ", timetutorialfade = 100, dialogfont = { '', 14, { 1, 1, 1, 1 } },"
                       " states = { state01 = { text = 'tut', showarrow = false } } }",
                   [name](Tutorial* tutorial) { tutorial->SetName(name); });
  }
  // The screen with the scene tutorials of `names` (bits 1, 2, ...).
  GamePlay* OpenWithTutorials(const std::string& extra, const std::vector<const char*>& names) {
    return Open(extra, [&](GamePlay* screen) {
      for (size_t i = 0; i < names.size(); ++i) MakeTutorial(screen, names[i], static_cast<int>(i) + 1);
    });
  }
  bool Seen(int index) const { return (mPlayer->record.tutorialMask >> index) & 1; }
  // Frames until the scene shows a dialog or a tutorial; the tutorial's
  // name then, or "" when neither came within `limit` frames.
  std::string UntilInterrupted(int limit = 400) {
    if (!FramesUntil([&] { return mScreen->GetSceneState() == GamePlay::kDialog ||
                                  mScreen->GetSceneState() == GamePlay::kTutorial; },
                     limit)) {
      return "";
    }
    return mScreen->GetSceneState() == GamePlay::kDialog ? "dialog" : mScreen->GetCurrentTutorial().CStr();
  }
};

// The trigger test by itself: a used trigger never fires; without a name
// the share decides (-1 never); with a name only the item it waits for.
TEST_F(GamePlayTriggersTest, TriggerIsDueByShareOrByItsItem) {
  Open();
  const struct {
    bool used;
    float percentage;
    const char* prereq;
    const char* found;
    float fraction;
    bool due;
  } cases[] = {
      {false, 0.5f, "", "", 0.5f, true},       {false, 0.5f, "", "", 0.4f, false},
      {false, 0.0f, "", "", 0.0f, true},       {false, -1.0f, "", "", 1.0f, false},
      {true, 0.5f, "", "", 1.0f, false},       {false, -1.0f, "cup", "cup", 0.0f, true},
      {false, 0.0f, "cup", "vase", 1.0f, false}, {true, -1.0f, "cup", "cup", 0.0f, false},
  };
  for (const auto& c : cases) {
    GamePlay::DialogInfo trigger;
    trigger.used = c.used;
    trigger.percentage = c.percentage;
    trigger.itemprereq = c.prereq;
    EXPECT_EQ(mScreen->IsDialogTriggerDue(trigger, c.found, c.fraction), c.due)
        << c.used << " " << c.percentage << " " << c.prereq << " " << c.found << " " << c.fraction;
  }
}

// A visit with four triggers: one at 0 fires at the very first check; the
// cup's fires when the cup is the oldest find still to be struck, ahead of
// the half share that is due at the same check, which then fires once the
// cup's dialog ends; a trigger naming a dialog the scene lacks is logged
// and the search goes on. The fired triggers are saved as bits.
TEST_F(GamePlayTriggersTest, DialogsFireAtTheirItemOrShareOneAfterTheOther) {
  WriteSteady("sounds/click.ogg", 0.5);  // a find's name waits half a second to be struck
  WriteScene(gameplaytest::kItems,
             "dialogs = {\n"
             "  welcome = { sound = 'sounds/voice.ogg', image = 'owner', text = 'hello' },\n"
             "  cupline = { sound = 'sounds/voice.ogg', image = 'owner', text = 'a cup' },\n"
             "  half = { sound = 'sounds/voice.ogg', image = 'owner', text = 'half way' },\n"
             "  dialog_0 = { percentage = 0.5, name = 'half' },\n"
             "  dialog_1 = { itemprereq = 'cup', name = 'cupline' },\n"
             "  dialog_2 = { percentage = 0, name = 'welcome' },\n"
             "  dialog_3 = { itemprereq = 'lamp', name = 'nosuch' },\n"
             "}\n");
  Open(kDialogInfo);
  ASSERT_EQ(mScreen->GetDialogTriggers().size(), 4u);
  const auto fired = [&] {
    std::string bits;
    for (const auto& trigger : mScreen->GetDialogTriggers()) bits += trigger->used ? '1' : '0';
    return bits;
  };

  // A fired dialog is stored at once, so no restart plays it again.
  const auto storedBits = [&] {
    const std::vector<uint8_t> visit = Stored("gamedata");
    return visit.size() == 44u ? visit[40] : -1;
  };
  ASSERT_EQ(UntilInterrupted(), "dialog");
  EXPECT_EQ(fired(), "0010");
  EXPECT_EQ(storedBits(), 0x04);
  EXPECT_FALSE(mScreen->GetHud()->AreButtonsEnabled());
  UntilPlay();

  Click(310, 110);  // the vase: a quarter
  UntilPlay();
  EXPECT_EQ(fired(), "0010");
  FramesFor(600);  // the vase is struck

  Click(110, 120);  // the cup: by name, with the half share also due
  ASSERT_EQ(UntilInterrupted(), "dialog");
  EXPECT_EQ(fired(), "0110");
  EXPECT_EQ(storedBits(), 0x06);
  Click(400, 300);  // a click skips the speaking line
  ASSERT_TRUE(FramesUntil([&] { return fired() == "1110"; }));
  EXPECT_EQ(mScreen->GetSceneState(), GamePlay::kDialog);
  UntilPlay();

  Click(530, 120);  // the lamp: its trigger names no dialog
  UntilPlay();
  EXPECT_TRUE(LogHas("ERROR:dialog not found: nosuch   FILE:gameplay LINE:1910"));
  EXPECT_EQ(fired(), "1111");
  EXPECT_TRUE(Item("lamp")->found);
  EXPECT_TRUE(mScreen->GetHud()->AreButtonsEnabled());
  Close();
  const std::vector<uint8_t> saved = Stored("gamedata");
  ASSERT_EQ(saved.size(), 44u);
  EXPECT_EQ(saved[40], 0x0F);
}

// The intro tutorial shows once the lines have entered on a first visit;
// only the tutorial item can be clicked then (other clicks are no misses),
// and clicking it hides the tutorial for good: the next visit does not
// show it.
TEST_F(GamePlayTriggersTest, IntroShowsOnceAndOnlyTheTutorialItemIsClickable) {
  const std::string extra = ", tutorialitemname = 'book'";
  OpenWithTutorials(extra, {"tutorial_intro"});
  ASSERT_EQ(UntilInterrupted(), "tutorial_intro");
  EXPECT_FALSE(Seen(1));
  Click(310, 110);  // the vase
  Click(700, 300);  // nothing
  Frame();
  EXPECT_FALSE(Item("vase")->collecting);
  EXPECT_EQ(mScreen->GetProgress().misses, 0u);
  EXPECT_EQ(mScreen->GetSceneState(), GamePlay::kTutorial);

  Click(120, 320);  // the book
  Frame();
  EXPECT_TRUE(Item("book")->collecting);
  UntilPlay();
  EXPECT_TRUE(Item("book")->found);
  EXPECT_TRUE(Seen(1));
  EXPECT_EQ(mScreen->GetCurrentTutorial(), TStr());
  Close();

  OpenWithTutorials(extra, {"tutorial_intro"});
  EXPECT_EQ(Tutorial::Find(mScreen, "tutorial_intro"), nullptr);  // it removed itself
  EXPECT_EQ(UntilInterrupted(), "");
  EXPECT_EQ(mScreen->GetSceneState(), GamePlay::kPlay);
}

// The hint and minigame tutorials show after their idle times, switch the
// HUD on so that their feature can be used, and once hidden never show
// again; a full meter holds the minigame's idle time.
TEST_F(GamePlayTriggersTest, IdleTutorialsShowAfterTheirWaitsAndOnlyOnce) {
  const struct {
    const char* name;
    const char* waits;
    int bit;
  } cases[] = {
      {"tutorial_hint", ", tutorialhintwait = 600, tutorialminigamewait = 100000", 1},
      {"tutorial_minigame", ", tutorialhintwait = 100000, tutorialminigamewait = 600", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWithTutorials(c.waits, {"tutorial_hint", "tutorial_minigame"});
    UntilPlay();
    const uint32_t idle = Now();
    ASSERT_EQ(UntilInterrupted(), c.name);
    EXPECT_NEAR(static_cast<int>(Now() - idle), 600, 40);
    EXPECT_TRUE(mScreen->GetHud()->AreButtonsEnabled());
    mScript->DoLuaString("HideTutorial( true )");
    UntilPlay();
    EXPECT_TRUE(Seen(c.bit));
    EXPECT_EQ(UntilInterrupted(100), "");  // 1.6 s more of idling
    Close();
    mPlayer->record.tutorialMask = 0;
    mSettings->DeletePlayerData("gamedata");
  }

  mPlayer->record.hintParts[2] = 3;
  OpenWithTutorials(", tutorialhintwait = 100000, tutorialminigamewait = 600", {"tutorial_minigame"});
  UntilPlay();
  FramesFor(1000);
  EXPECT_EQ(mScreen->GetMinigameIdleTime(), 0u);
  EXPECT_GE(mScreen->GetHintIdleTime(), 900u);
  EXPECT_EQ(mScreen->GetSceneState(), GamePlay::kPlay);
}

// A hint taken while the hint tutorial shows hides it (seen); a hint taken
// before it ever showed marks it seen, so it never shows.
TEST_F(GamePlayTriggersTest, UsingAHintEndsTheHintTutorial) {
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "during the tutorial" : "before it");
    mPlayer->record.hintParts[0] = 3;
    OpenWithTutorials(shown ? ", tutorialhintwait = 300" : ", tutorialhintwait = 2000", {"tutorial_hint"});
    UntilPlay();
    if (shown) {
      ASSERT_EQ(UntilInterrupted(), "tutorial_hint");
    }
    Click(650, 550);  // the full meter
    Frame();
    EXPECT_TRUE(mScreen->IsHintShown());
    UntilPlay();
    EXPECT_TRUE(Seen(1));
    EXPECT_EQ(mScreen->GetCurrentTutorial(), TStr());
    Find(110, 120);  // the cup ends nothing: the vase is hinted
    Find(310, 110);  // the vase ends the hint
    EXPECT_EQ(UntilInterrupted(200), "");  // over 3 s of idling
    Close();
    mPlayer->record.tutorialMask = 0;
    mSettings->DeletePlayerData("gamedata");
  }
}

// The first quick find shows its tutorial and holds the scene and the find
// until it is hidden; then the find goes on as a quick one.
TEST_F(GamePlayTriggersTest, QuickFindTutorialHoldsTheFindUntilHidden) {
  OpenWithTutorials("", {"tutorial_quickfind"});
  UntilPlay();
  Find(310, 110);
  Click(110, 120);  // the cup, quick
  Frame();
  EXPECT_EQ(mScreen->GetCurrentTutorial(), TStr("tutorial_quickfind"));
  EXPECT_TRUE(mScreen->IsPaused());
  FramesFor(500);
  EXPECT_FALSE(Item("cup")->collecting);
  EXPECT_TRUE(mScreen->GetHintParts().empty());
  mScript->DoLuaString("HideTutorial( true )");
  ASSERT_TRUE(FramesUntil([&] { return Item("cup")->collecting; }));
  EXPECT_FALSE(mScreen->IsPaused());
  EXPECT_TRUE(Seen(1));
  EXPECT_EQ(mScreen->GetHintParts().size(), 1u);
  EXPECT_EQ(mScreen->GetItemText(mScreen->GetItemTextCount() - 1)->GetText(), TStr("quickfind"));
}

}  // namespace
