// The price guess over a scene: the roll, the arrows with hold-repeat, the
// check's answers, strikes, the result and the reward reaching the meter.
#include "game/scenes/minigamepriceguess.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Framework/src/button.h"
#include "Framework/src/settings.h"
#include "game/scenes/gameplayhud.h"
#include "game/scenes/minigamerolltest_testutil.h"

namespace {

// Rollers at (100, 200) and (130, 200); the arrows at (200, 180) and (200,
// 230), "check" at (260, 200). Holding repeats after 200 ms at 120, 80, 40,
// then 160, 120, ... ms.
std::string GuessKeys() {
  return ", item = { x = 500, y = 100, higher = 'more', lower = 'less', failure = 'was', success = 'yes' }, "
         "animation = { buttonstartspeed = 20, buttondeceleration = 20, buttonstep = 1, buttonflashamount = 4, "
         "buttonflashdelay = 50, timestatusfade = 100, hintdelay = 200 }, "
         "status = { w = 300, h = 40, flags = 5, x = 250, y = 450, outlinecolor = 'black', outlinewidth = 2, "
         "font = { '', 12, { 1, 1, 1, 1 } } }, "
         "numbers = { image = 'mg/digits', firstx = 100, secondx = 130, y = 200 }, "
         "scrolltimepause = 200, scrollminspeed = 120, scrollmaxspeed = 160, scrollspeeddec = 40";
}

std::string Outlined(const std::string& text) { return "<outline color='black' size='2'>" + text + "</outline>"; }

class MinigamePriceGuessTest : public minigametest::RollGameTest {
 protected:
  void SetUp() override {
    RollGameTest::SetUp();
    Strings({{"item_a", "Umbrella"}, {"item_b", "Kettle"}, {"more", "Higher!"}, {"less", "Lower!"},
             {"was", "It was %d."}, {"yes", "Right!"}});
    WriteSolid("mg/arrow.png", 30, 20, 0xFF808080u);
    WriteAnimation("mg/digits", 10, 20, 20, [](int frame, int, int) { return 0xFF000000u | (frame * 0x10u); });
    // Only 45 can be guessed: 7 is not a step of 5, 150 is too dear.
    WriteCatalogue("'odd', 'dear', 'ghost', 'cup'",
                   "odd = { price = 7, name = 'item_a' }, dear = { price = 150, name = 'item_a' }, "
                   "cup = { price = 45, name = 'item_b' }");
  }

  MinigamePriceGuess* Guess(bool arrows = true) {
    return Make<MinigamePriceGuess>(
        mScene, minigametest::GameDescription(GuessKeys() + ", name = 'priceguess'"),
        [this, arrows](MinigamePriceGuess* game) {
          Make<Button>(game, "{ name = 'close', x = 700, y = 10, w = 40, h = 20 }");
          Make<Button>(game, "{ name = 'check', x = 260, y = 200, w = 40, h = 20, "
                             "command = function() CheckPrice() end }");
          for (const char* name : {"title", "strikes", "currency"}) Child(game, name, TRect(0, 0, 10, 10));
          if (!arrows) return;
          for (const char* arrow : {"'arrowup', x = 200, y = 180", "'arrowdown', x = 200, y = 230"}) {
            Make<Button>(game, std::string("{ name = ") + arrow +
                                   ", w = 30, h = 20, buttongraphics = { 'mg/arrow', 'mg/arrow', 'mg/arrow', "
                                   "'mg/arrow' } }");
          }
        });
  }
  // A mouse event, noted in the settings as the game's main loop does.
  void Mouse(int type, int x, int y) {
    TSettings::Instance()->mouseX = x;
    TSettings::Instance()->mouseY = y;
    TEvent event;
    event.type = type;
    event.x = x;
    event.y = y;
    mWindows->HandleEvent(event);
  }
  // Holds an arrow until the rollers show `target`; the frames it took.
  int HoldUntil(MinigamePriceGuess* game, bool up, int target) {
    const int y = up ? 190 : 240;
    Mouse(kEventMouseMove, 210, y);
    Frame();
    Mouse(kEventMouseDown, 210, y);
    int frames = 0;
    while (game->GetGuess() != target && frames < 2000) {
      Frame();
      ++frames;
    }
    Mouse(kEventMouseUp, 210, y);
    Frame();
    return frames;
  }
  // Moves to "check" and clicks it; its command runs as a screen's
  // message loop runs the queued commands.
  void Check() {
    Mouse(kEventMouseMove, 270, 210);
    Click(270, 210);
    mScript->DoLuaString("for _, command in ipairs(gCommandQueue) do command() end gCommandQueue = {}");
  }
};

// The rollers only ever show steps of 5, before, during and after the
// roll; the arrows are off while it runs.
TEST_F(MinigamePriceGuessTest, TheRollersShowStepsOfFiveAndTheRollStopsOnTheItem) {
  MinigamePriceGuess* game = Guess();
  game->Open();
  EXPECT_EQ(game->GetPrice(), 45);
  EXPECT_EQ(game->GetItemIndex(), 2);
  EXPECT_EQ(std::string(game->GetItemName().CStr()), "Kettle");
  ASSERT_TRUE(Reaches(game, MinigamePriceGuess::kRolling));
  EXPECT_TRUE(game->GetUpButton()->IsDisabled());
  EXPECT_TRUE(game->GetDownButton()->IsDisabled());
  std::set<int> shown;
  while (game->GetState() != Minigame::kPlaying) {
    ASSERT_TRUE(game->GetState() == MinigamePriceGuess::kRolling || game->GetState() == Minigame::kOpening);
    shown.insert(game->GetGuess());
    Frame();
  }
  shown.insert(game->GetGuess());
  EXPECT_GT(shown.size(), 3u);
  for (int value : shown) EXPECT_EQ(value % 5, 0) << value;
  for (int value : shown) EXPECT_LT(value, 100) << value;
  EXPECT_FALSE(game->GetUpButton()->IsDisabled());
  EXPECT_EQ(game->GetItemPicture()->GetFrame(), 2);
}

// The rollers wrap from 95 to 00 and back; 05 reads as 5.
TEST_F(MinigamePriceGuessTest, ScrollingWrapsAroundTheRollers) {
  MinigamePriceGuess* game = Guess();
  Play(game);
  while (game->GetGuess() != 95) game->Scroll(true);
  game->Scroll(true);
  EXPECT_EQ(game->GetRollers()[0]->GetFrame(), 0);
  EXPECT_EQ(game->GetRollers()[1]->GetFrame(), 0);
  game->Scroll(true);
  EXPECT_EQ(game->GetGuess(), 5);
  game->Scroll(false);
  game->Scroll(false);
  EXPECT_EQ(game->GetGuess(), 95);
}

// Holding an arrow steps at once, then after the pause plus the first
// interval, then faster; letting go stops it.
TEST_F(MinigamePriceGuessTest, HoldingAnArrowRepeatsFasterUntilReleased) {
  MinigamePriceGuess* game = Guess();
  Play(game);
  const int start = game->GetGuess();
  const uint32_t pressed = Now();
  Mouse(kEventMouseDown, 210, 240);
  Frame();
  EXPECT_EQ(game->GetGuess(), (start + 95) % 100);
  FramesUntil([&] { return game->GetGuess() != (start + 95) % 100; });
  EXPECT_GE(Now() - pressed, 320u);
  const uint32_t second = Now();
  FramesUntil([&] { return game->GetGuess() != (start + 90) % 100; });
  EXPECT_LT(Now() - second, 120u);
  EXPECT_GE(Now() - second, 80u);
  Mouse(kEventMouseUp, 210, 240);
  Frame();
  const int released = game->GetGuess();
  FramesFor(500);
  EXPECT_EQ(game->GetGuess(), released);
}

// Holding the arrow to the price and checking wins: the result flash, the
// hint text, and the reward flying into the meter.
TEST_F(MinigamePriceGuessTest, AWonRoundByTheArrowsFillsTheMeter) {
  GamePlayHud* hud = Hud();
  MinigamePriceGuess* game = Guess();
  Play(game);
  HoldUntil(game, true, 45);
  EXPECT_EQ(game->GetGuess(), 45);
  Check();
  EXPECT_TRUE(game->IsWon());
  EXPECT_EQ(Status(game), Outlined("Right!"));
  EXPECT_EQ(game->GetStrikeCount(), 0);
  EXPECT_TRUE(game->GetUpButton()->IsDisabled());
  ASSERT_TRUE(Reaches(game, Minigame::kRewardShown));
  ExpectTheRewardFillsTheMeter(game, hud);
}

// Wrong guesses answer higher or lower and cost a strike; the last one
// shows the true price on the rollers and fails without a reward.
TEST_F(MinigamePriceGuessTest, ALostRoundAnswersHigherOrLowerAndFailsAtTheLastStrike) {
  GamePlayHud* hud = Hud();
  MinigamePriceGuess* game = Guess();
  Play(game);
  const struct {
    bool up;
    int guess;
    std::string status;
  } rounds[] = {
      {false, 30, Outlined("Higher!")},
      {true, 60, Outlined("Lower!")},
      {false, 40, Outlined("It was 45.")},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    HoldUntil(game, rounds[i].up, rounds[i].guess);
    Check();
    EXPECT_EQ(game->GetStrikeCount(), static_cast<int>(i) + 1);
    EXPECT_EQ(Status(game), rounds[i].status);
    if (i < 2) {
      ASSERT_TRUE(Reaches(game, Minigame::kPlaying));
    }
  }
  ASSERT_TRUE(Reaches(game, Minigame::kResultFlash));
  EXPECT_EQ(game->GetGuess(), 45);
  EXPECT_TRUE(game->GetDownButton()->IsDisabled());
  ExpectAFailureWithoutReward(game, hud);
}

// While the tutorial shows, "check" is off and each arrow reacts only
// under the mouse, lit when the tutorial's arrow points at it; the first
// step turns "check" on and hides the tutorial.
TEST_F(MinigamePriceGuessTest, TheTutorialHoldsTheCheckUntilTheFirstStep) {
  MinigamePriceGuess* game = Guess();
  AddTutorial(game, {TVec2(215, 240)});
  Play(game);
  ASSERT_TRUE(game->IsTutorialShowing());
  Button* check = static_cast<Button*>(game->FindChild("check", -1));
  EXPECT_TRUE(check->IsDisabled());
  Mouse(kEventMouseMove, 10, 10);
  Frame();
  EXPECT_TRUE(game->GetUpButton()->IsDisabled());
  EXPECT_TRUE(game->GetDownButton()->IsDisabled());
  EXPECT_EQ(game->GetDownButton()->GetCurrentImage(), Button::kImageRollover);
  EXPECT_EQ(game->GetUpButton()->GetCurrentImage(), Button::kImageNormal);
  // A press away from the mouse's button does nothing.
  const int before = game->GetGuess();
  Mouse(kEventMouseDown, 210, 190);
  Frame();
  EXPECT_EQ(game->GetGuess(), before);
  Mouse(kEventMouseUp, 210, 190);
  Check();
  EXPECT_EQ(game->GetStrikeCount(), 0);
  // Under the mouse the arrow is the player's again.
  HoldUntil(game, true, (before + 5) % 100);
  EXPECT_FALSE(game->IsTutorialShowing());
  EXPECT_FALSE(check->IsDisabled());
  EXPECT_FALSE(game->GetUpButton()->IsDisabled());
  EXPECT_FALSE(game->GetDownButton()->IsDisabled());
}

// "CheckPrice" outside play does nothing.
TEST_F(MinigamePriceGuessTest, CheckingOutsidePlayDoesNothing) {
  MinigamePriceGuess* game = Guess();
  game->Open();
  ASSERT_TRUE(Reaches(game, MinigamePriceGuess::kRolling));
  mScript->DoLuaString("CheckPrice()");
  EXPECT_EQ(game->GetStrikeCount(), 0);
  EXPECT_EQ(game->GetState(), MinigamePriceGuess::kRolling);
}

// A description without its arrows logs them and still plays.
TEST_F(MinigamePriceGuessTest, MissingArrowsAreSkippedWithALogLine) {
  MinigamePriceGuess* game = Guess(false);
  EXPECT_TRUE(LogHas("control not found: arrowup"));
  EXPECT_TRUE(LogHas("control not found: arrowdown"));
  EXPECT_EQ(game->GetUpButton(), nullptr);
  for (TWindow* control : game->GetControls()) EXPECT_NE(control, nullptr);
  Play(game);
  while (game->GetGuess() != 45) game->Scroll(true);
  Check();
  EXPECT_TRUE(game->IsWon());
}

// Catalogues without a price in steps of 5 below 100 are reported at
// opening, and the game stays closed rather than drawing for ever.
TEST_F(MinigamePriceGuessTest, CataloguesWithNothingToGuessAreReported) {
  ExpectCataloguesReported(
      {
          {"empty", "", ""},
          {"no step of 5 below 100", "'a', 'b'",
           "a = { price = 7, name = 'item_a' }, b = { price = 105, name = 'item_a' }"},
      },
      "no catalogue item priced below 100 in steps of 5", [this] { return Guess(); });
}

// Each table the game needs is required: a description without one is a
// fatal report naming it.
TEST_F(MinigamePriceGuessTest, MissingTablesAreReported) {
  ExpectMissingTablesReported<MinigamePriceGuess>(
      GuessKeys(),
      {
          {"item", "ERROR:itemTable   FILE:minigamepriceguess LINE:76"},
          {"animation", "ERROR:animationTable   FILE:minigamepriceguess LINE:81"},
          {"status", "ERROR:statusTable   FILE:minigamepriceguess LINE:86"},
          {"numbers", "ERROR:numberTable   FILE:minigamepriceguess LINE:91"},
          {"font", "ERROR:statusFontTable   FILE:minigamepriceguess LINE:96"},
      },
      [](MinigamePriceGuess* game) { return game->GetRollers().empty(); });
}

}  // namespace
