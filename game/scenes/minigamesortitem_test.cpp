// The sort game in a scene: the row of slots, the deal in order of price,
// the shuffle, clicks on the items' pictures, a won and a lost round, the
// tutorial's two steps, and descriptions or catalogues it cannot play with.
#include "game/scenes/minigamesortitem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/button.h"
#include "Framework/src/audio/soundgroup.h"
#include "Framework/src/settings.h"
#include "Framework/src/tooltip.h"
#include "game/scenes/minigameswaptest_testutil.h"
#include "game/scenes/tutorial.h"

namespace {

using Sort = minigametest::Seeded<MinigameSortItem>;

// Five slots 50 apart from (100, 300).
std::string SortKeys(const std::string& extra = "") {
  return ", item = { w = 20, gapx = 30, startx = 100, y = 300 }, "
         "status = { w = 200, h = 20, flags = 5, x = 300, y = 40, font = { '', 12, { 1, 1, 1, 1 } } }, "
         "maxitems = 5, shufflemax = 3, shuffletime = 100, itemswaptime = 100, itemswapyoffset = 30, "
         "itemflashamount = 4, itemflashdelay = 50, timestatusfade = 100, hintdelay = 200, "
         "success = '#All right', failure = '#Too bad %d', numbercorrect = '#%d right'" +
         extra;
}

class SortItemTest : public minigametest::SwapGameTest {
 protected:
  Sort* Game(const std::string& extra = "", bool withControls = true) {
    return MakeGame<Sort>(SortKeys(extra), "CheckItems", withControls);
  }
  // The middle of slot i's picture, and a transparent corner of it.
  static TPoint SlotPoint(int i) { return TPoint{110 + 50 * i, 310}; }
  static TPoint SlotCorner(int i) { return TPoint{101 + 50 * i, 301}; }
  // The catalogue price of the item shown at each slot's home, in slot
  // order: the order that wins.
  static std::vector<int> PricesByKey(const MinigameSortItem* game) {
    std::map<std::string, int> priceOf;
    for (const auto& item : minigametest::Catalogue()) priceOf[item.name] = item.price;
    std::vector<int> prices(game->GetSlots().size(), -1);
    for (const auto& slot : game->GetSlots()) {
      prices[static_cast<size_t>(slot->item->key)] = priceOf[slot->item->name.CStr()];
    }
    return prices;
  }
};

// Slots line up at "startx" + ("w" + "gapx") x i; the texts lose their
// first character; the items are dealt in ascending order of price, so
// the cheapest belongs in the first slot, and prices of 100 or more can be
// dealt. Whatever the draws, the bands are filled (one low, three middle,
// one high) and the shuffle leaves no item in its own slot.
TEST_F(SortItemTest, ItemsBelongInOrderOfPriceAndTheShuffleLeavesNoneHome) {
  Sort* game = MakeGame<Sort>(SortKeys(", shuffletime = 0"), "CheckItems");
  ASSERT_EQ(game->GetSlots().size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(game->GetSlots()[static_cast<size_t>(i)]->spec.Position().x, 100.0f + 50 * i);
    EXPECT_FLOAT_EQ(game->GetSlots()[static_cast<size_t>(i)]->spec.Position().y, 300.0f);
  }
  EXPECT_EQ(game->GetSuccessText(), TStr("All right"));
  EXPECT_EQ(game->GetFailureText(), TStr("Too bad %d"));
  EXPECT_EQ(std::string(game->GetStatusText()->GetText().CStr()), "0 right");

  bool dealtHundredOrMore = false;
  for (unsigned seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    game->Seed(seed);
    game->Open();
    int steps = 0;
    while (game->Shuffle(false)) ASSERT_LT(++steps, 20);
    EXPECT_EQ(game->CountInPlace(), 0);
    const std::vector<int> prices = PricesByKey(game);
    EXPECT_TRUE(std::is_sorted(prices.begin(), prices.end()));
    EXPECT_EQ(std::adjacent_find(prices.begin(), prices.end()), prices.end());
    EXPECT_LE(prices[0], 10);
    EXPECT_GT(prices[1], 10);
    EXPECT_LE(prices[3], 50);
    EXPECT_GT(prices[4], 50);
    dealtHundredOrMore = dealtHundredOrMore || prices[4] >= 100;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(game->IsLit(i));
  }
  EXPECT_TRUE(dealtHundredOrMore);
}

// Only the opaque pixels of an item's picture take a click or the hover;
// the tooltip names the item under the mouse.
TEST_F(SortItemTest, OnlyOpaquePixelsOfAnItemTakeClicksAndHover) {
  Sort* game = Game();
  game->Seed(4);
  ASSERT_TRUE(OpenAndPlay(game));
  // Each slot draws its item's picture.
  Frame();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Pixel(SlotPoint(i).x, SlotPoint(i).y) >> 16, 0x80u) << i;
  Click(SlotCorner(2).x, SlotCorner(2).y);
  EXPECT_EQ(game->GetSelection(), -1);
  Click(SlotPoint(2).x, SlotPoint(2).y);
  EXPECT_EQ(game->GetSelection(), 2);
  Click(SlotPoint(2).x, SlotPoint(2).y);
  EXPECT_EQ(game->GetSelection(), -1);

  TSettings* settings = TSettings::Instance();
  settings->mouseX = SlotPoint(3).x;
  settings->mouseY = SlotPoint(3).y;
  Frame();
  EXPECT_TRUE(game->IsLit(3));
  EXPECT_FALSE(game->IsLit(2));
  // The tip opens after its initial wait.
  FramesFor(150);
  EXPECT_EQ(game->GetToolTip()->GetText(), game->NameAt(3));
  settings->mouseX = SlotCorner(3).x;
  settings->mouseY = SlotCorner(3).y;
  Frame();
  EXPECT_FALSE(game->IsLit(3));
}

// A click on an item clicks, a swap swooshes, an item lit by the hover
// sounds once, and the result flash sounds on every tick but the last.
TEST_F(SortItemTest, SoundsFollowClicksSwapsHoverAndTheFlash) {
  for (const char* name : {"click", "hover", "swap"}) WriteSteady(std::string("sounds/") + name + ".ogg", 5.0);
  Sort* game = Game(", soundtagclick = 'sounds/click.ogg', soundtaghover = 'sounds/hover.ogg', "
                    "soundtagswap = 'sounds/swap.ogg'");
  AudioManager* audio = AudioManager::Instance();
  auto plays = [&](int which) {
    SoundGroup* group = audio->Find(game->GetSound(which));
    return group ? group->GetPlayCount() : -1;
  };
  enum { kClick = 0, kHover = 1, kSwap = 2 };
  game->Seed(2);
  ASSERT_TRUE(OpenAndPlay(game));
  EXPECT_EQ(plays(kClick), 0);
  const int shuffleSwaps = plays(kSwap);
  // Every visible shuffle step swapped but the last, which found none home.
  EXPECT_EQ(shuffleSwaps, static_cast<int>(game->GetShuffleCount()) - 1);
  EXPECT_GE(shuffleSwaps, 3);

  Click(SlotCorner(1).x, SlotCorner(1).y);
  EXPECT_EQ(plays(kClick), 0);
  Click(SlotPoint(1).x, SlotPoint(1).y);
  Click(SlotPoint(2).x, SlotPoint(2).y);
  EXPECT_EQ(plays(kClick), 2);
  EXPECT_EQ(plays(kSwap), shuffleSwaps + 1);
  ASSERT_TRUE(Reaches(game, Minigame::kPlaying));

  const int hovers = plays(kHover);
  TSettings::Instance()->mouseX = SlotPoint(4).x;
  TSettings::Instance()->mouseY = SlotPoint(4).y;
  Frame();
  Frame();
  EXPECT_EQ(plays(kHover), hovers + 1);

  TSettings::Instance()->mouseX = 0;
  TSettings::Instance()->mouseY = 0;
  Frame();
  SortByClicks(game, SlotPoint);
  const int beforeFlash = plays(kHover);
  game->CheckItems();
  ASSERT_TRUE(Reaches(game, MinigameSwap::kSuccessFading));
  EXPECT_EQ(plays(kHover), beforeFlash + 3);  // "itemflashamount" 4
}

// Placing every item in its slot by clicks wins: the result flash, the hint
// and its flight into the meter.
TEST_F(SortItemTest, AWonRoundByPlacingItemsFillsTheMeter) {
  GamePlayHud* hud = Hud();
  Sort* game = Game();
  game->Seed(21);
  ASSERT_TRUE(OpenAndPlay(game));
  EXPECT_EQ(game->CountInPlace(), 0);
  // A swap flies the item arriving in the first slot half-way above the
  // line and the other below it.
  Click(SlotPoint(0).x, SlotPoint(0).y);
  Click(SlotPoint(3).x, SlotPoint(3).y);
  EXPECT_EQ(game->GetState(), MinigameSwap::kSwapping);
  EXPECT_FLOAT_EQ(game->GetSlots()[0]->item->root->GetSpec().Position().x, 150.0f);
  FramesFor(50);
  EXPECT_LT(game->GetSlots()[0]->item->root->GetSpec().Position().y, 0.0f);
  EXPECT_GT(game->GetSlots()[3]->item->root->GetSpec().Position().y, 0.0f);
  ASSERT_TRUE(Reaches(game, Minigame::kPlaying));
  EXPECT_FLOAT_EQ(game->GetSlots()[0]->item->root->GetSpec().Position().x, 0.0f);

  SortByClicks(game, SlotPoint);
  mScript->DoLuaString("CheckItems()");
  EXPECT_EQ(game->GetState(), MinigameSwap::kResultFlash);
  EXPECT_EQ(std::string(game->GetStatusText()->GetText().CStr()), "All right");
  ASSERT_TRUE(Reaches(game, Minigame::kRewardShown));
  GamePlayHudHint* meter = game->GetTargetMeter();
  ASSERT_NE(meter, nullptr);
  ASSERT_TRUE(Finishes(game));
  EXPECT_TRUE(game->IsWon());
  EXPECT_EQ(game->GetStrikeCount(), 0);
  EXPECT_EQ(meter, hud->GetMeters().back().get());
  EXPECT_EQ(meter->GetShownParts(), GamePlayHudHint::kFullParts);
}

// With three of five items in place a wrong check tells so and costs a
// strike; the last strike shows the failure text unformatted, puts the
// items in place one by one and fails.
TEST_F(SortItemTest, ALostRoundPutsTheItemsInPlaceAndFailsAtTheLastStrike) {
  GamePlayHud* hud = Hud();
  Sort* game = Game();
  game->Seed(8);
  ASSERT_TRUE(OpenAndPlay(game));
  SortByClicks(game, SlotPoint, 2);
  ASSERT_EQ(game->CountInPlace(), 3);
  for (int strike = 1; strike <= 3; ++strike) {
    SCOPED_TRACE(strike);
    mScript->DoLuaString("CheckItems()");
    EXPECT_EQ(game->GetStrikeCount(), strike);
    EXPECT_EQ(std::string(game->GetStatusText()->GetText().CStr()), strike < 3 ? "3 right" : "Too bad %d");
    // Clicks while the strike shows do nothing.
    Click(SlotPoint(0).x, SlotPoint(0).y);
    EXPECT_EQ(game->GetSelection(), -1);
    if (strike < 3) {
      ASSERT_TRUE(Reaches(game, Minigame::kPlaying));
    }
  }
  ASSERT_TRUE(Reaches(game, MinigameSwap::kRevealing));
  ASSERT_TRUE(Reaches(game, MinigameSwap::kResultFlash, 600));
  EXPECT_EQ(game->CountInPlace(), 5);
  ASSERT_TRUE(Reaches(game, Minigame::kFailing));
  ASSERT_TRUE(Finishes(game));
  EXPECT_FALSE(game->IsWon());
  EXPECT_EQ(hud->GetMeters().back()->GetShownParts(), 0);
}

// While the tutorial shows, only the last slot (first step) and then the
// second-to-last (second step) take a click; that swap enables "check"
// and hides the tutorial.
TEST_F(SortItemTest, TheTutorialTakesTheLastTwoSlotsInTurn) {
  Sort* game = Game();
  Tutorial* tutorial = MakeTutorial(game);
  game->Seed(6);
  ASSERT_TRUE(OpenAndPlay(game));
  FramesFor(200);
  ASSERT_EQ(game->GetTutorialStep(), 0);
  auto* check = KindCast<Button>(game->FindChild("check", -1));
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->IsDisabled());

  const std::vector<int> before = game->Held();
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(game->OnMouseDown(SlotPoint(i))) << i;
    EXPECT_EQ(game->GetSelection(), -1) << i;
  }
  EXPECT_FALSE(game->OnMouseDown(SlotPoint(4)));
  EXPECT_EQ(game->GetSelection(), 4);
  // The tutorial's next text comes in.
  FramesFor(300);
  EXPECT_EQ(game->GetTutorialStep(), 1);
  EXPECT_FALSE(game->OnMouseDown(SlotPoint(0)));
  EXPECT_EQ(game->Held(), before);
  EXPECT_FALSE(game->OnMouseDown(SlotPoint(3)));
  EXPECT_EQ(game->GetSelection(), -1);
  EXPECT_EQ(game->Held()[3], before[4]);
  EXPECT_EQ(game->Held()[4], before[3]);
  EXPECT_FALSE(check->IsDisabled());
  ASSERT_TRUE(Reaches(game, Minigame::kPlaying));
  // Hidden for good: it fades out and the player has seen it.
  FramesFor(200);
  EXPECT_FALSE(tutorial->HasFlag(kWindowShown));
  EXPECT_NE(mPlayer->record.tutorialMask & (1u << 3), 0u);
  // Play goes on without the tutorial.
  EXPECT_EQ(game->GetTutorialStep(), 0);
  EXPECT_TRUE(game->OnMouseDown(SlotPoint(0)));
  EXPECT_EQ(game->GetSelection(), 0);
}

// What the game cannot be played with: required tables missing (fatal
// reports), controls missing (logged, left out, the game still plays),
// and deals that could never end (reported, the game ends unplayed).
TEST_F(SortItemTest, DescriptionsAndCataloguesItCannotPlayWithAreReported) {
  const struct {
    const char* key;
    const char* after;  // the table it is in
    const char* line;
  } tables[] = {
      {"item", "", "ERROR:itemTable   FILE:minigamesortitem LINE:152"},
      {"status", "", "ERROR:statusTable   FILE:minigamesortitem LINE:157"},
      {"font", "status = {", "ERROR:statusFontTable   FILE:minigamesortitem LINE:162"},
  };
  for (const auto& c : tables) {
    SCOPED_TRACE(c.line);
    mScenario->ClearLog();
    const std::string keys = WithoutTable(SortKeys(), c.key, c.after);
    ASSERT_NE(keys, SortKeys());
    Sort* game = MakeGame<Sort>(keys, "CheckItems");
    EXPECT_TRUE(LogHas(c.line));
    EXPECT_TRUE(game->GetItemPrices().empty());
    Delete(game);
  }

  mScenario->ClearLog();
  Sort* bare = Game("", false);
  for (const char* name : {"strikes", "title", "check"}) {
    EXPECT_TRUE(LogHas(std::string("control not found: ") + name)) << name;
  }
  bare->Seed(3);
  ASSERT_TRUE(OpenAndPlay(bare));
  SortByClicks(bare, SlotPoint);
  bare->CheckItems();
  EXPECT_EQ(bare->GetState(), MinigameSwap::kResultFlash);
  Delete(bare);

  const struct {
    const char* what;
    std::vector<std::string> items;
    std::string extra;
    const char* log;
  } deals[] = {
      {"two middle prices for three", {"pin", "bowl", "lamp", "clock", "sofa"}, "", "cannot fill 5 places"},
      {"no low price", {"bowl", "lamp", "vase", "rug", "sofa"}, "", "cannot fill 5 places"},
      {"one slot", {}, ", maxitems = 1", "needs two places to shuffle, has 1"},
      {"no slots", {}, ", maxitems = 0", "needs two places to shuffle, has 0"},
  };
  for (const auto& c : deals) {
    SCOPED_TRACE(c.what);
    mScenario->ClearLog();
    WriteSwapCatalogue(c.items);
    Sort* game = Game(c.extra);
    game->Open();
    EXPECT_TRUE(LogHas(c.log));
    EXPECT_TRUE(game->IsFinished());
    EXPECT_FALSE(game->HasFlag(kWindowShown));
    Delete(game);
  }
}

}  // namespace
