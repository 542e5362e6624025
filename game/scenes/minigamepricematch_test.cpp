// The price match in a scene: the column's layout, the shuffle, a won and
// a lost round played by clicks, and descriptions or catalogues it cannot
// play with.
#include "game/scenes/minigamepricematch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Framework/src/button.h"
#include "game/scenes/minigameswaptest_testutil.h"

namespace {

using Match = minigametest::Seeded<MinigamePriceMatch>;

// Rows 300 x 40 from (100, 100), 50 apart; tags 30 wide.
std::string MatchKeys(const std::string& extra = "") {
  return ", row = { w = 300, h = 40, x = 100, gapy = 10, starty = 100, pricetag = { image = 'mg/tag', "
         "numbers = 'mg/digits', numberfirstx = 4, numbersecondx = 14, numbery = 2, currencysymbol = '#$', "
         "currency = { w = 10, h = 10, flags = 0, x = 24, font = { '', 12, { 1, 1, 1, 1 } } } } }, "
         "status = { w = 200, h = 20, flags = 5, x = 300, y = 40, font = { '', 12, { 1, 1, 1, 1 } } }, "
         "numberofrows = 4, shufflemax = 3, shuffletime = 100, pricetagswaptime = 100, pricetagswapxoffset = 30, "
         "tagflashamount = 4, tagflashdelay = 50, timestatusfade = 100, hintdelay = 200, "
         "success = 'All right', failure = 'Too bad %d', numbercorrect = '%d right'" +
         extra;
}

class PriceMatchTest : public minigametest::SwapGameTest {
 protected:
  void SetUp() override {
    SwapGameTest::SetUp();
    WriteAnimation("mg/tag", 2, 30, 20, [](int frame, int, int) { return frame == 0 ? 0xFFFFFFFFu : 0xFF808080u; });
    WriteAnimation("mg/digits", 10, 8, 12, [](int frame, int, int) { return 0xFF000000u | (frame * 0x101010u); });
  }
  Match* Game(const std::string& extra = "", bool withControls = true) {
    return MakeGame<Match>(MatchKeys(extra), "CheckPrices", withControls);
  }
  // A point inside row i's rectangle, left of its item.
  static TPoint RowPoint(int i) { return TPoint{150, 100 + 50 * i}; }
  std::vector<int> TagPrices(const MinigamePriceMatch* game) {
    std::vector<int> prices;
    for (const auto& row : game->GetRows()) prices.push_back(row->tag->price);
    return prices;
  }
};

float X(const TDrawSpec& spec) { return spec.Position().x; }
float Y(const TDrawSpec& spec) { return spec.Position().y; }

// Each row's rectangle is centred on its line, its tag rests at the right
// end with the price's digits and the currency symbol without its marker.
TEST_F(PriceMatchTest, RowsHoldTheirItemsAndTagsWithThePriceDigits) {
  Match* game = Game();
  ASSERT_EQ(game->GetRows().size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const MinigamePriceMatch::Row& row = *game->GetRows()[static_cast<size_t>(i)];
    EXPECT_EQ(row.rect.left, 100) << i;
    EXPECT_EQ(row.rect.right, 400) << i;
    EXPECT_EQ(row.rect.top, 80 + 50 * i) << i;
    EXPECT_EQ(row.rect.bottom, 120 + 50 * i) << i;
    EXPECT_FLOAT_EQ(X(row.spec), 100.0f);
    EXPECT_FLOAT_EQ(Y(row.spec), 100.0f + 50 * i);
    EXPECT_FLOAT_EQ(X(row.tag->root->GetSpec()), 270.0f);
    EXPECT_FLOAT_EQ(Y(row.tag->root->GetSpec()), 0.0f);
    EXPECT_EQ(std::string(row.tag->currency->GetText().CStr()), "$");
    EXPECT_FLOAT_EQ(X(row.tag->ones->GetSpec()), 14.0f);
    EXPECT_EQ(row.tag->picture->GetFrame(), 1);
  }
  EXPECT_EQ(std::string(game->GetStatusText()->GetText().CStr()), "0 right");

  game->Seed(3);
  game->Open();
  std::set<int> prices;
  for (const auto& row : game->GetRows()) {
    // The item is drawn about the middle of its left edge.
    EXPECT_FLOAT_EQ(row->item->GetSpec().centre.y, 10.0f);
    EXPECT_TRUE(row->item->GetSpec().flags & TDrawSpec::kUseCentre);
    prices.insert(row->price);
    const MinigamePriceMatch::PriceTag& tag = *row->tag;
    EXPECT_EQ(tag.tens->GetFrame(), tag.price / 10);
    EXPECT_EQ(tag.ones->GetFrame(), tag.price % 10);
  }
  EXPECT_EQ(prices.size(), 4u);
}

// Whatever the draws, the column holds one item at or below the low band,
// two in the middle band and one above medium, all below 100 and all
// different, and the shuffle leaves no tag on its own row.
TEST_F(PriceMatchTest, TheShuffleLeavesNoTagOnItsOwnRowOverManySeeds) {
  for (const char* shuffleMax : {"0", "3"}) {
    Match* game = Game(std::string(", shuffletime = 0, shufflemax = ") + shuffleMax);
    const std::vector<int32_t>& catalogue = game->GetItemPrices();
    for (unsigned seed = 1; seed <= 150; ++seed) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " shufflemax " << shuffleMax);
      game->Seed(seed);
      game->Open();
      int steps = 0;
      while (game->Shuffle(false)) ASSERT_LT(++steps, 20);
      EXPECT_GE(game->GetShuffleCount(), static_cast<uint32_t>(std::atoi(shuffleMax)) + 1);
      EXPECT_EQ(game->CountInPlace(), 0);
      std::vector<int> rowPrices, bands(3, 0);
      for (const auto& row : game->GetRows()) {
        rowPrices.push_back(row->price);
        EXPECT_LT(row->price, 100);
        EXPECT_NE(std::find(catalogue.begin(), catalogue.end(), row->price), catalogue.end());
        ++bands[row->price <= 10 ? 0 : row->price <= 50 ? 1 : 2];
      }
      EXPECT_EQ(bands, (std::vector<int>{1, 2, 1}));
      std::vector<int> tagPrices = TagPrices(game);
      std::sort(rowPrices.begin(), rowPrices.end());
      std::sort(tagPrices.begin(), tagPrices.end());
      EXPECT_EQ(std::unique(rowPrices.begin(), rowPrices.end()), rowPrices.end());
      EXPECT_EQ(tagPrices, rowPrices);
    }
  }
}

// Clicking a row selects its tag, clicking it again lets go, a click off
// the rows does nothing; a swap flies the tags past each other, and while
// it flies clicks and checks are ignored. Once every tag is right, the
// check wins: the result flash, the hint and its flight into the meter.
TEST_F(PriceMatchTest, AWonRoundBySwapsFillsTheMeter) {
  GamePlayHud* hud = Hud();
  Match* game = Game();
  game->Seed(11);
  ASSERT_TRUE(OpenAndPlay(game));
  // The visible shuffle took the three random swaps and the last, empty step.
  EXPECT_GE(game->GetShuffleCount(), 4u);
  EXPECT_EQ(game->CountInPlace(), 0);
  auto* check = KindCast<Button>(game->FindChild("check", -1));
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->IsDisabled());
  // Each row draws its item about the middle of its left edge and its tag
  // at the right end.
  Frame();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Pixel(110, 100 + 50 * i) >> 16, 0x80u) << i;
    EXPECT_EQ(Pixel(398, 118 + 50 * i), 0x808080u) << i;
  }

  const std::vector<int> before = TagPrices(game);
  Click(RowPoint(1).x, RowPoint(1).y);
  EXPECT_EQ(game->GetSelection(), 1);
  Frame();
  EXPECT_TRUE(game->IsLit(1));  // the selected tag stays highlighted
  Click(RowPoint(1).x, RowPoint(1).y);
  EXPECT_EQ(game->GetSelection(), -1);
  Click(50, 50);
  EXPECT_EQ(game->GetSelection(), -1);
  EXPECT_EQ(TagPrices(game), before);

  Click(RowPoint(0).x, RowPoint(0).y);
  Click(RowPoint(2).x, RowPoint(2).y);
  EXPECT_EQ(game->GetState(), MinigameSwap::kSwapping);
  EXPECT_EQ(game->GetRows()[0]->tag->price, before[2]);
  EXPECT_EQ(game->GetRows()[2]->tag->price, before[0]);
  // The tag arriving in the first row starts where it was drawn, two rows
  // down, and swings out to the left.
  EXPECT_FLOAT_EQ(Y(game->GetRows()[0]->tag->root->GetSpec()), 100.0f);
  FramesFor(50);
  EXPECT_LT(X(game->GetRows()[0]->tag->root->GetSpec()), 270.0f);
  EXPECT_GT(X(game->GetRows()[2]->tag->root->GetSpec()), 270.0f);
  Click(RowPoint(3).x, RowPoint(3).y);
  mScript->DoLuaString("CheckPrices()");
  EXPECT_EQ(game->GetSelection(), -1);
  EXPECT_EQ(game->GetStrikeCount(), 0);
  ASSERT_TRUE(Reaches(game, Minigame::kPlaying));
  EXPECT_FLOAT_EQ(X(game->GetRows()[0]->tag->root->GetSpec()), 270.0f);
  EXPECT_FLOAT_EQ(Y(game->GetRows()[0]->tag->root->GetSpec()), 0.0f);

  SortByClicks(game, RowPoint);
  EXPECT_EQ(game->GetStrikeCount(), 0);
  mScript->DoLuaString("CheckPrices()");
  EXPECT_EQ(game->GetState(), MinigameSwap::kResultFlash);
  EXPECT_EQ(std::string(game->GetStatusText()->GetText().CStr()), "All right");
  EXPECT_TRUE(check->IsDisabled());
  ASSERT_TRUE(Reaches(game, Minigame::kRewardShown));
  EXPECT_EQ(std::string(game->GetStatusText()->GetText().CStr()), "hint");
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(game->IsLit(i)) << i;
  GamePlayHudHint* meter = game->GetTargetMeter();
  ASSERT_NE(meter, nullptr);
  ASSERT_TRUE(Finishes(game));
  EXPECT_TRUE(game->IsWon());
  EXPECT_EQ(meter, hud->GetMeters().back().get());
  EXPECT_EQ(meter->GetShownParts(), GamePlayHudHint::kFullParts);
}

// A wrong check costs a strike and tells how many tags are right; the last
// strike shows the failure text as it is, swaps the tags home one by one
// and fails, and the meter stays empty.
TEST_F(PriceMatchTest, ALostRoundRevealsTheTagsAndFailsAtTheLastStrike) {
  GamePlayHud* hud = Hud();
  Match* game = Game();
  game->Seed(5);
  ASSERT_TRUE(OpenAndPlay(game));
  SortByClicks(game, RowPoint, 2);
  ASSERT_EQ(game->CountInPlace(), 2);
  for (int strike = 1; strike <= 3; ++strike) {
    SCOPED_TRACE(strike);
    mScript->DoLuaString("CheckPrices()");
    EXPECT_EQ(game->GetStrikeCount(), strike);
    EXPECT_EQ(game->GetState(), Minigame::kStrikeShown);
    EXPECT_EQ(std::string(game->GetStatusText()->GetText().CStr()), strike < 3 ? "2 right" : "Too bad %d");
    // A check while the strike shows counts nothing.
    mScript->DoLuaString("CheckPrices()");
    EXPECT_EQ(game->GetStrikeCount(), strike);
    if (strike < 3) {
      ASSERT_TRUE(Reaches(game, Minigame::kPlaying));
    }
  }
  ASSERT_TRUE(Reaches(game, MinigameSwap::kRevealing));
  ASSERT_TRUE(Reaches(game, MinigameSwap::kResultFlash, 600));
  EXPECT_EQ(game->CountInPlace(), 4);
  ASSERT_TRUE(Reaches(game, Minigame::kFailing));
  ASSERT_TRUE(Finishes(game));
  EXPECT_FALSE(game->IsWon());
  EXPECT_EQ(hud->GetMeters().back()->GetShownParts(), 0);
}

// Shuffles without flight time or without random swaps still end in play
// with the buttons enabled, whether or not the first shuffle already left
// every tag away from its row.
TEST_F(PriceMatchTest, ShufflesWithoutTimeOrRandomSwapsEndInPlay) {
  for (const char* extra : {", shuffletime = 0", ", shufflemax = 0", ", shuffletime = 0, shufflemax = 0"}) {
    Match* game = Game(extra);
    auto* check = KindCast<Button>(game->FindChild("check", -1));
    ASSERT_NE(check, nullptr);
    for (unsigned seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(::testing::Message() << extra << " seed " << seed);
      game->Seed(seed);
      ASSERT_TRUE(OpenAndPlay(game));
      EXPECT_EQ(game->CountInPlace(), 0);
      EXPECT_FALSE(check->IsDisabled());
      game->Close(false);
      ASSERT_TRUE(Finishes(game));
    }
    Delete(game);
  }
}

// With every meter full (here: no HUD) a won game shows no reward, and it
// still closes itself after the hint delay.
TEST_F(PriceMatchTest, AWonRoundWithoutAMeterStillCloses) {
  Match* game = Game();
  game->Seed(13);
  ASSERT_TRUE(OpenAndPlay(game));
  SortByClicks(game, RowPoint);
  game->CheckPrices();
  ASSERT_TRUE(Finishes(game));
  EXPECT_TRUE(game->IsWon());
  EXPECT_EQ(game->GetTargetMeter(), nullptr);
  EXPECT_FALSE(game->HasFlag(kWindowShown));
}

// While the tutorial shows, only the first row (first step) and then the
// last row (second step) take a click; that swap enables "check" and
// hides the tutorial for good.
TEST_F(PriceMatchTest, TheTutorialTakesTheFirstRowAndThenTheLast) {
  Match* game = Game();
  Tutorial* tutorial = MakeTutorial(game);
  game->Seed(10);
  ASSERT_TRUE(OpenAndPlay(game));
  FramesFor(200);
  auto* check = KindCast<Button>(game->FindChild("check", -1));
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->IsDisabled());
  const std::vector<int> before = game->Held();
  for (int i : {3, 2, 1}) {
    EXPECT_FALSE(game->OnMouseDown(RowPoint(i))) << i;
    EXPECT_EQ(game->GetSelection(), -1) << i;
  }
  EXPECT_FALSE(game->OnMouseDown(RowPoint(0)));
  EXPECT_EQ(game->GetSelection(), 0);
  FramesFor(300);
  ASSERT_EQ(game->GetTutorialStep(), 1);
  for (int i : {0, 1, 2}) EXPECT_FALSE(game->OnMouseDown(RowPoint(i))) << i;
  EXPECT_EQ(game->Held(), before);
  EXPECT_FALSE(game->OnMouseDown(RowPoint(3)));
  EXPECT_EQ(game->Held()[0], before[3]);
  EXPECT_EQ(game->Held()[3], before[0]);
  EXPECT_FALSE(check->IsDisabled());
  ASSERT_TRUE(Reaches(game, Minigame::kPlaying));
  FramesFor(200);
  EXPECT_FALSE(tutorial->HasFlag(kWindowShown));
  EXPECT_NE(mPlayer->record.tutorialMask & (1u << 3), 0u);
}

// The player may close the game while a swap flies: the swap lands during
// the closing transition and leaves the game closing.
TEST_F(PriceMatchTest, ClosingWhileASwapFliesStillCloses) {
  Match* game = Game(", pricetagswaptime = 100");
  game->Seed(9);
  ASSERT_TRUE(OpenAndPlay(game));
  Click(RowPoint(0).x, RowPoint(0).y);
  Click(RowPoint(1).x, RowPoint(1).y);
  ASSERT_EQ(game->GetState(), MinigameSwap::kSwapping);
  game->Close(false);
  bool playedAgain = false;
  ASSERT_TRUE(FramesUntil([&] {
    playedAgain = playedAgain || game->GetState() == Minigame::kPlaying;
    return game->IsFinished();
  }));
  EXPECT_FALSE(playedAgain);
  EXPECT_FALSE(game->HasFlag(kWindowShown));
}

// A description without "strikes", "title" or "check" still makes a game
// that plays: each missing child is logged and left out of the controls.
TEST_F(PriceMatchTest, MissingControlsAreLoggedAndLeftOut) {
  Match* game = Game("", false);
  for (const char* name : {"strikes", "title", "check"}) {
    EXPECT_TRUE(LogHas(std::string("control not found: ") + name)) << name;
  }
  ASSERT_EQ(game->GetControls().size(), 1u);
  EXPECT_EQ(std::string(game->GetControls()[0]->GetName().CStr()), "close");
  game->Seed(2);
  ASSERT_TRUE(OpenAndPlay(game));
  SortByClicks(game, RowPoint);
  game->CheckPrices();
  EXPECT_EQ(game->GetState(), MinigameSwap::kResultFlash);
}

// Deals that could never end are reported and the game ends unplayed
// instead of drawing for ever; an item the item information lacks is left
// out and the rest still deals.
TEST_F(PriceMatchTest, DealsThatCanNeverEndAreReportedInsteadOfDrawn) {
  const struct {
    const char* what;
    std::vector<std::string> items;
    std::string skip;
    std::string extra;
    const char* log;  // empty: the game opens
  } cases[] = {
      {"no item above medium below 100", {"pin", "bowl", "lamp", "sofa"}, "", "", "catalogue cannot fill 4 places"},
      {"one middle price only", {"pin", "bowl", "clock", "chair"}, "", "", "catalogue cannot fill 4 places"},
      {"empty catalogue", {"nothing"}, "", "", "catalogue cannot fill 4 places"},
      {"one row", {}, "", ", numberofrows = 1", "needs two places to shuffle, has 1"},
      {"unknown item skipped", {"pin", "ghost", "bowl", "rug", "clock"}, "", "", ""},
      {"item without information", {"pin", "bowl", "rug", "lamp", "clock"}, "rug", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mScenario->ClearLog();
    WriteSwapCatalogue(c.items, c.skip);
    Match* game = Game(c.extra);
    game->Seed(1);
    game->Open();
    if (*c.log == '\0') {
      EXPECT_EQ(game->GetState(), Minigame::kAwaitOpenSnapshot);
      const std::string skipped = c.skip.empty() ? "ghost" : c.skip;
      EXPECT_TRUE(LogHas("minigame item not in the catalogue: " + skipped));
      EXPECT_EQ(game->GetItemPrices().size(), c.items.size() - 1);
    } else {
      EXPECT_TRUE(LogHas(c.log));
      EXPECT_TRUE(game->IsFinished());
      EXPECT_FALSE(game->HasFlag(kWindowShown));
    }
    Delete(game);
  }
}

// Each table the game needs is required: a description without one is a
// fatal report naming it.
TEST_F(PriceMatchTest, MissingTablesAreReported) {
  const struct {
    const char* key;
    const char* after;  // the table it is in
    const char* line;
  } cases[] = {
      {"row", "", "ERROR:rowTable   FILE:minigamepricematch LINE:227"},
      {"status", "", "ERROR:statusTable   FILE:minigamepricematch LINE:232"},
      {"font", "status = {", "ERROR:statusFontTable   FILE:minigamepricematch LINE:237"},
      {"pricetag", "", "ERROR:priceTagTable   FILE:minigamepricematch LINE:86"},
      {"currency", "", "ERROR:currencyTable   FILE:minigamepricematch LINE:27"},
      {"font", "currency = {", "ERROR:currencyFontTable   FILE:minigamepricematch LINE:35"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    mScenario->ClearLog();
    const std::string keys = WithoutTable(MatchKeys(), c.key, c.after);
    ASSERT_NE(keys, MatchKeys());
    Match* game = MakeGame<Match>(keys, "CheckPrices");
    EXPECT_TRUE(LogHas(c.line));
    EXPECT_TRUE(game->GetItemPrices().empty());
    Delete(game);
  }
}

}  // namespace
