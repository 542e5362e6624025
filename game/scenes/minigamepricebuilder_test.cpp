// The price builder over a scene: the roll, the deal, building the price
// by clicking tiles, strikes, the result and the reward reaching the meter.
#include "game/scenes/minigamepricebuilder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Framework/src/button.h"
#include "Framework/src/settings.h"
#include "game/scenes/gameplayhud.h"
#include "game/scenes/minigamerolltest_testutil.h"

namespace {

// Tiles of 20 x 20 at (100, 200), (140, 200), ...; tags from (300, 400) 30
// apart; the roll runs for one second through ten item frames.
std::string BuilderKeys(int tiles) {
  return ", item = { itemx = 500, itemy = 100 }, "
         "number = { numbersprite = 'mg/digits', x = 100, xoffset = 40, y = 200, hilightsprite = 'mg/hilight', "
         "hilightx = -2, hilighty = -2 }, "
         "animation = { numberstartspeed = 20, numberdeceleration = 20, numberstep = 1, numberflashamount = 4, "
         "numberflashdelay = 50, timestatusfade = 100, hintdelay = 200, numbertotagtime = 100 }, "
         "status = { w = 300, h = 40, flags = 5, x = 250, y = 450, font = { '', 12, { 1, 1, 1, 1 } } }, "
         "tagnumbers = { x = 300, y = 400, xdist = 30 }, maxnumbers = " +
         std::to_string(tiles) +
         ", success = '#Right!', failure = '#It was %d.', numbercorrect = '#%d in place in %s'";
}

class MinigamePriceBuilderTest : public minigametest::RollGameTest {
 protected:
  void SetUp() override {
    RollGameTest::SetUp();
    WriteAnimation("mg/digits", 10, 20, 20, [](int frame, int, int) { return 0xFF000000u | (frame * 0x10u); });
    WriteSolid("mg/hilight.png", 24, 24, 0xFFFFFFFFu);
    // Only "07" can be built: 11 repeats a digit, 150 is too dear, the
    // ghost has no entry.
    WriteCatalogue("'pair', 'dear', 'ghost', 'cup'",
                   "pair = { price = 11, name = 'item_a' }, dear = { price = 150, name = 'item_a' }, "
                   "cup = { price = 7, name = 'item_b' }");
  }

  MinigamePriceBuilder* Builder(int tiles = 3, bool children = true, const std::string& extra = "") {
    return Make<MinigamePriceBuilder>(
        mScene, minigametest::GameDescription(BuilderKeys(tiles) + extra + ", name = 'pricebuilder'"),
        [this, children](MinigamePriceBuilder* game) {
          Make<Button>(game, "{ name = 'close', x = 700, y = 10, w = 40, h = 20 }");
          if (!children) return;
          Make<Button>(game, "{ name = 'check', x = 700, y = 40, w = 40, h = 20 }");
          for (const char* name : {"title", "strikes", "currency"}) Child(game, name, TRect(0, 0, 10, 10));
        });
  }
  // The first free tile showing that digit, -1 when none does.
  static int TileOf(MinigamePriceBuilder* game, int digit) {
    for (size_t i = 0; i < game->GetNumbers().size(); ++i) {
      const auto& tile = game->GetNumbers()[i];
      if (!tile->placed && tile->GetDigit() == digit) return static_cast<int>(i);
    }
    return -1;
  }
  void ClickTile(int index) { Click(110 + 40 * index, 210); }
  // Clicks the tiles of those digits in turn and lets them fly to the tags.
  void Build(MinigamePriceBuilder* game, const std::vector<int>& digits) {
    for (int digit : digits) {
      const int tile = TileOf(game, digit);
      ASSERT_GE(tile, 0) << digit;
      ClickTile(tile);
    }
    FramesFor(150);
  }
  // The digit on the tiles that is not the price's.
  static int Decoy(MinigamePriceBuilder* game) {
    for (const auto& tile : game->GetNumbers()) {
      if (tile->GetDigit() != 0 && tile->GetDigit() != 7) return tile->GetDigit();
    }
    return -1;
  }
};

// The roll changes the item picture and the digits, then stops on the one
// item that can be built; the tiles show its two digits and one decoy.
TEST_F(MinigamePriceBuilderTest, TheRollStopsOnABuildableItemWithItsDigitsAndADecoy) {
  MinigamePriceBuilder* game = Builder();
  ASSERT_EQ(game->GetNumbers().size(), 3u);
  EXPECT_TRUE(LogHas("minigame item not in the catalogue: ghost"));
  game->Open();
  EXPECT_EQ(std::string(game->GetPrice().CStr()), "07");
  EXPECT_EQ(game->GetItemIndex(), 2);
  EXPECT_EQ(std::string(game->GetItemName().CStr()), "Kettle");
  ASSERT_TRUE(Reaches(game, MinigamePriceBuilder::kRolling));
  Button* check = static_cast<Button*>(game->FindChild("check", -1));
  EXPECT_TRUE(check->IsDisabled());
  std::set<int> frames;
  while (game->GetState() == MinigamePriceBuilder::kRolling) {
    frames.insert(game->GetItemPicture()->GetFrame());
    Frame();
  }
  EXPECT_EQ(frames.size(), 3u);
  EXPECT_EQ(game->GetState(), Minigame::kPlaying);
  EXPECT_FALSE(check->IsDisabled());
  EXPECT_EQ(game->GetItemPicture()->GetFrame(), 2);
  std::multiset<int> digits;
  for (const auto& tile : game->GetNumbers()) digits.insert(tile->GetDigit());
  EXPECT_EQ(digits.count(0), 1u);
  EXPECT_EQ(digits.count(7), 1u);
  EXPECT_EQ(digits.size(), 3u);
  EXPECT_EQ(std::set<int>(digits.begin(), digits.end()).size(), 3u);
}

// Clicking the right tiles sends them to the tags in click order; the
// price is right, the result flashes, the hint text comes, and the reward
// flies into the HUD's meter as the game closes.
TEST_F(MinigamePriceBuilderTest, AWonRoundByTileClicksFillsTheMeter) {
  GamePlayHud* hud = Hud();
  MinigamePriceBuilder* game = Builder();
  Play(game);
  const int zero = TileOf(game, 0);
  const int seven = TileOf(game, 7);
  Build(game, {0, 7});
  EXPECT_EQ(game->GetNumbers()[zero]->GetPosition(), TVec2(300, 400));
  EXPECT_EQ(game->GetNumbers()[seven]->GetPosition(), TVec2(330, 400));
  EXPECT_EQ(game->GetStrikeCount(), 0);
  EXPECT_TRUE(game->IsWon());
  EXPECT_EQ(Status(game), "Right!");
  ASSERT_TRUE(Reaches(game, Minigame::kHintTextFading));
  ASSERT_TRUE(Reaches(game, Minigame::kRewardShown));
  EXPECT_EQ(Status(game), "hint");
  EXPECT_TRUE(game->IsHintVisible());
  ExpectTheRewardFillsTheMeter(game, hud);
  EXPECT_FALSE(game->HasFlag(kWindowShown));
}

// Three wrong prices: each costs a strike and says how many digits stood
// in place, the tiles go home; the third ends with the true price and no
// reward.
TEST_F(MinigamePriceBuilderTest, ALostRoundCountsStrikesAndFailsAtTheLast) {
  GamePlayHud* hud = Hud();
  MinigamePriceBuilder* game = Builder();
  Play(game);
  const int decoy = Decoy(game);
  ASSERT_GE(decoy, 0);
  const struct {
    std::vector<int> digits;
    std::string status;
  } rounds[] = {
      {{7, 0}, "0 in place in 70"},
      {{decoy, 7}, "1 in place in " + std::to_string(decoy) + "7"},
      {{0, decoy}, "It was 7."},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Build(game, rounds[i].digits);
    EXPECT_EQ(game->GetStrikeCount(), static_cast<int>(i) + 1);
    EXPECT_EQ(Status(game), rounds[i].status);
    EXPECT_EQ(std::string(game->GetBuilt().CStr()), "");
    for (size_t t = 0; t < 3; ++t) {
      EXPECT_FALSE(game->GetNumbers()[t]->placed);
      EXPECT_EQ(game->GetNumbers()[t]->GetPosition(), TVec2(100 + 40.0f * t, 200));
    }
    if (i < 2) {
      ASSERT_TRUE(Reaches(game, Minigame::kPlaying));
    }
  }
  ASSERT_TRUE(Reaches(game, Minigame::kResultFlash));
  ExpectAFailureWithoutReward(game, hud);
}

// A placed tile and a click while the tags are full are ignored; hovering
// a free tile highlights it.
TEST_F(MinigamePriceBuilderTest, PlacedTilesAndFullTagsIgnoreClicks) {
  MinigamePriceBuilder* game = Builder();
  Play(game);
  const int seven = TileOf(game, 7);
  TSettings::Instance()->mouseX = 110 + 40 * seven;
  TSettings::Instance()->mouseY = 210;
  Frame();
  EXPECT_TRUE(game->GetNumbers()[seven]->highlighted);
  ClickTile(seven);
  EXPECT_EQ(std::string(game->GetBuilt().CStr()), "7");
  EXPECT_FALSE(game->GetNumbers()[seven]->highlighted);
  ClickTile(seven);  // still flying from there: placed
  EXPECT_EQ(std::string(game->GetBuilt().CStr()), "7");
  ClickTile(TileOf(game, 0));
  const int third = TileOf(game, Decoy(game));
  ClickTile(third);
  EXPECT_EQ(std::string(game->GetBuilt().CStr()), "70");
  EXPECT_FALSE(game->GetNumbers()[third]->placed);
}

// While the tutorial shows, the last tile holds the price's first digit
// and the first tile its second; the arrow's point lights the tile it
// points at, clicks follow the steps (others are ignored), and the second
// click hides the tutorial.
TEST_F(MinigamePriceBuilderTest, TheTutorialLeadsTheClicksThroughThePrice) {
  MinigamePriceBuilder* game = Builder();
  AddTutorial(game, {TVec2(190, 210), TVec2(110, 210)});
  Play(game);
  ASSERT_TRUE(game->IsTutorialShowing());
  EXPECT_EQ(game->GetNumbers()[2]->GetDigit(), 0);
  EXPECT_EQ(game->GetNumbers()[0]->GetDigit(), 7);
  TSettings::Instance()->mouseX = 10;
  TSettings::Instance()->mouseY = 10;
  Frame();
  EXPECT_TRUE(game->GetNumbers()[2]->highlighted);
  EXPECT_FALSE(game->GetNumbers()[0]->highlighted);
  const struct {
    int tile;
    const char* built;
    int step;
  } clicks[] = {{0, "", 0}, {1, "", 0}, {2, "0", 1}, {1, "0", 1}, {0, "07", 1}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.tile);
    ClickTile(c.tile);
    EXPECT_EQ(std::string(game->GetBuilt().CStr()), c.built);
    FramesFor(150);
    if (game->IsTutorialShowing()) {
      EXPECT_EQ(game->GetTutorialStep(), c.step);
    }
  }
  EXPECT_FALSE(game->IsTutorialShowing());
  EXPECT_TRUE(game->IsWon());
}

// With four tiles the fourth shows 0 and the price is checked once two
// digits are built, not when three tiles have flown.
TEST_F(MinigamePriceBuilderTest, MoreTilesThanDigitsStillCheckAtTheDigitCount) {
  MinigamePriceBuilder* game = Builder(4);
  Play(game);
  EXPECT_EQ(game->GetNumbers()[3]->GetDigit(), 0);
  Build(game, {0, 7});
  EXPECT_TRUE(game->IsWon());
  EXPECT_EQ(game->GetState(), Minigame::kResultFlash);
}

// Without a meter to fill the won game still closes after the hint text.
TEST_F(MinigamePriceBuilderTest, AWonGameWithoutAMeterStillCloses) {
  MinigamePriceBuilder* game = Builder();
  Play(game);
  Build(game, {0, 7});
  ASSERT_TRUE(Reaches(game, Minigame::kHintTextFading));
  ASSERT_TRUE(Reaches(game, Minigame::kFinished, 600));
  EXPECT_FALSE(game->IsHintVisible());
}

// "CheckPrice" from the script checks only a fully built price.
TEST_F(MinigamePriceBuilderTest, TheScriptCheckWaitsForTheWholePrice) {
  MinigamePriceBuilder* game = Builder();
  Play(game);
  ClickTile(TileOf(game, 0));
  mScript->DoLuaString("CheckPrice()");
  EXPECT_EQ(game->GetState(), Minigame::kPlaying);
  EXPECT_EQ(game->GetStrikeCount(), 0);
  ClickTile(TileOf(game, 7));
  mScript->DoLuaString("CheckPrice()");
  EXPECT_TRUE(game->IsWon());
}

// Missing children are left out with a log line and the game plays on.
TEST_F(MinigamePriceBuilderTest, MissingChildrenAreSkippedWithALogLine) {
  MinigamePriceBuilder* game = Builder(3, false);
  for (const char* name : {"title", "strikes", "currency"}) {
    EXPECT_TRUE(LogHas(std::string("control not found: ") + name)) << name;
  }
  for (TWindow* control : game->GetControls()) EXPECT_NE(control, nullptr);
  Play(game);
  Build(game, {0, 7});
  EXPECT_TRUE(game->IsWon());
}

// Catalogues from which no price can be built are reported at opening,
// and the game stays closed rather than drawing for ever.
TEST_F(MinigamePriceBuilderTest, CataloguesWithNothingToBuildAreReported) {
  ExpectCataloguesReported(
      {
          {"empty", "", ""},
          {"repeated digits and dear", "'a', 'b', 'c'",
           "a = { price = 0, name = 'item_a' }, b = { price = 99, name = 'item_a' }, "
           "c = { price = 120, name = 'item_a' }"},
          {"only unknown ids", "'x', 'y'", ""},
      },
      "no catalogue item priced below 100 with two different digits", [this] { return Builder(); });
}

// Each table the game needs is required: a description without one is a
// fatal report naming it.
TEST_F(MinigamePriceBuilderTest, MissingTablesAreReported) {
  ExpectMissingTablesReported<MinigamePriceBuilder>(
      BuilderKeys(3),
      {
          {"item", "ERROR:itemTable   FILE:minigamepricebuilder LINE:123"},
          {"number", "ERROR:numberTable   FILE:minigamepricebuilder LINE:128"},
          {"animation", "ERROR:animationTable   FILE:minigamepricebuilder LINE:133"},
          {"status", "ERROR:statusTable   FILE:minigamepricebuilder LINE:138"},
          {"tagnumbers", "ERROR:tagTable   FILE:minigamepricebuilder LINE:143"},
          {"font", "ERROR:statusFontTable   FILE:minigamepricebuilder LINE:148"},
      },
      [](MinigamePriceBuilder* game) { return game->GetNumbers().empty(); });
}

}  // namespace
