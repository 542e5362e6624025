/*
 * Checks the pure rules behind the shop minigames: which prices each game can deal, drawing items
 * and dealing price bands from a catalogue, decoy and rolled digits, the roll's slowdown, the
 * blink and flash timers, filling content texts, the price rollers, hold-to-repeat timing, control
 * lookup, sorting by price and the sort game's reveal and shuffle swaps. Every random rule is run
 * over a range of seeds, each with a freshly seeded TRandom, so a test checks each single draw and
 * also that every allowed outcome turns up. Where a rule must fail without drawing, SameNext
 * compares the generator with a copy taken before the call.
 */
#include "game/scenes/minigamerules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/platform/log.h"
#include "engine/ui/window.h"

namespace mr = minigamerules;

namespace {

// Whether two generators will give the same next values: a draw that must
// not draw leaves the game's generator where it was.
bool SameNext(TRandom a, TRandom b) {
  // Four values are compared so that one equal value by chance cannot pass; both generators come
  // by value, so the callers' own generators are not advanced here.
  for (int i = 0; i < 4; ++i)
    if (a.NextU32() != b.NextU32()) return false;
  return true;
}

TEST(MinigameRulesTest, PricesFitTheGamesThatCanDealThem) {
  // The builder takes prices from 0 to 99 whose two digits, written as TwoDigits writes them,
  // differ (05 and 98 fit, 00, 11, 55 and 99 do not); the guess takes multiples of 5 from 0 to 95;
  // nothing below 0 or at 100 or more fits either game.
  struct Case {
    int price;
    bool builder;
    bool guess;
  } cases[] = {
      {0, false, true},    {5, true, true},    {7, true, false},   {10, true, true},  {11, false, false},
      {45, true, true},    {55, false, true},  {95, true, true},   {98, true, false}, {99, false, false},
      {100, false, false}, {105, false, false}, {150, false, false}, {-5, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mr::FitsPriceBuilder(c.price), c.builder) << c.price;
    EXPECT_EQ(mr::FitsPriceGuess(c.price), c.guess) << c.price;
  }
  // A one-digit price is padded with a leading zero, which is why 5 and 7 count as two different
  // digits for the builder.
  EXPECT_EQ(mr::TwoDigits(7), TStr("07"));
  EXPECT_EQ(mr::TwoDigits(0), TStr("00"));
  EXPECT_EQ(mr::TwoDigits(42), TStr("42"));
}

TEST(MinigameRulesTest, DrawsOnlyFittingItemsAndReachesEachOfThem) {
  // By index, 37, 5, 60 and 7 fit the builder (2, 4, 6, 7), while 11, 22 and 99 repeat a digit and
  // 150 and 100 are too dear; only 5 and 60 are multiples of 5 below 100 (4, 6).
  const std::vector<int> prices = {150, 11, 37, 99, 5, 22, 60, 7, 100};
  struct Case {
    bool (*fits)(int);
    std::set<int> expected;
  } cases[] = {
      {mr::FitsPriceBuilder, {2, 4, 6, 7}},
      {mr::FitsPriceGuess, {4, 6}},
  };
  for (const Case& c : cases) {
    std::set<int> seen;
    // Every one of 300 seeds must draw an expected index, and together they must reach all of
    // them, so the draw chooses among all fitting items rather than always the first.
    for (unsigned seed = 1; seed <= 300; ++seed) {
      TRandom random;
      random.Seed(seed);
      const int idx = mr::DrawFittingItem(random, prices, c.fits);
      ASSERT_TRUE(c.expected.count(idx)) << "seed " << seed << " drew " << idx;
      seen.insert(idx);
    }
    EXPECT_EQ(seen, c.expected);
  }
}

TEST(MinigameRulesTest, CataloguesWithoutAFittingItemFailAtOnceWithoutDrawing) {
  struct Case {
    const char* what;
    std::vector<int> prices;
    bool (*fits)(int);
  } cases[] = {
      {"empty, builder", {}, mr::FitsPriceBuilder},
      {"empty, guess", {}, mr::FitsPriceGuess},
      {"only repeated digits", {0, 11, 22, 99, 150}, mr::FitsPriceBuilder},
      {"all 100 or more", {100, 120, 305}, mr::FitsPriceBuilder},
      {"no multiple of 5 under 100", {7, 12, 101, 100, 250}, mr::FitsPriceGuess},
  };
  for (const Case& c : cases) {
    TRandom random;
    random.Seed(9);
    // The copy taken before the call: besides returning -1, the draw must leave the generator
    // unmoved, so it looks for a fitting item before it draws any number.
    const TRandom before = random;
    EXPECT_EQ(mr::DrawFittingItem(random, c.prices, c.fits), -1) << c.what;
    EXPECT_TRUE(SameNext(random, before)) << c.what;
  }
}

TEST(MinigameRulesTest, BandedDealsFillEachBandWithDifferentPrices) {
  // low 10, medium 30
  const std::vector<int> prices = {3, 8, 8, 15, 22, 22, 28, 40, 55, 120, 130};
  // With low 10 and medium 30, the middle band holds 15, 22, 22 and 28, which are only three
  // different prices, exactly enough for the three middle rows of count 5; the dear end is 40 or
  // 55 below 100, and also 120 or 130 when that limit is off.
  struct Case {
    int count;
    bool below100;
  } cases[] = {{4, true}, {5, true}, {3, false}, {5, false}, {2, true}};
  for (const Case& c : cases) {
    for (unsigned seed = 1; seed <= 50; ++seed) {
      TRandom random;
      random.Seed(seed);
      std::vector<int> chosen;
      ASSERT_TRUE(mr::DealBands(random, prices, 10, 30, c.count, c.below100, &chosen));
      ASSERT_EQ(static_cast<int>(chosen.size()), c.count);
      std::set<int> seenPrices;
      int bands[3] = {0, 0, 0};
      for (int idx : chosen) {
        const int price = prices[static_cast<size_t>(idx)];
        // A repeated catalogue price (8 twice, 22 twice) may be dealt at most once per deal.
        EXPECT_TRUE(seenPrices.insert(price).second) << "price " << price << " twice";
        if (c.below100) {
          EXPECT_LT(price, 100);
        }
        // The bands as the test counts them: up to 10 low, up to 30 middle, above 30 high; a deal
        // of count rows has one low, one high and count - 2 middle rows, so count 2 has no middle
        // row.
        ++bands[price <= 10 ? 0 : price <= 30 ? 1 : 2];
      }
      EXPECT_EQ(bands[0], 1);
      EXPECT_EQ(bands[1], c.count - 2);
      EXPECT_EQ(bands[2], 1);
    }
  }
}

TEST(MinigameRulesTest, BandedDealsThatCanNeverEndFailWithoutDrawing) {
  struct Case {
    const char* what;
    std::vector<int> prices;
    int count;
    bool below100;
    bool possible;
  } cases[] = {
      {"empty catalogue", {}, 4, true, false},
      {"middle band short by one", {3, 15, 22, 40}, 5, true, false},
      {"middle band of equal prices", {3, 15, 15, 15, 40}, 4, true, false},
      {"nothing at or below low", {15, 22, 40}, 3, true, false},
      {"the dear end only at 100 or more", {3, 15, 22, 120}, 4, true, false},
      {"the dear end at 100 or more when allowed", {3, 15, 22, 120}, 4, false, true},
      {"exactly enough", {3, 15, 22, 40}, 4, true, true},
      {"two rows need no middle", {3, 40}, 2, true, true},
      {"one row takes either end", {40}, 1, true, true},
      {"one row with only the middle", {15, 22}, 1, true, false},
  };
  for (const Case& c : cases) {
    // For count 1, an item at either end will do but a middle one will not; five rows with two
    // middle prices, or four rows with one distinct middle price, can never be filled.
    EXPECT_EQ(mr::CanDealBands(c.prices, 10, 30, c.count, c.below100), c.possible) << c.what;
    TRandom random;
    random.Seed(3);
    const TRandom before = random;
    // The 99 lets the test see that a failed deal empties chosen instead of leaving stale indices
    // in it.
    std::vector<int> chosen = {99};
    EXPECT_EQ(mr::DealBands(random, c.prices, 10, 30, c.count, c.below100, &chosen), c.possible) << c.what;
    if (!c.possible) {
      EXPECT_TRUE(chosen.empty()) << c.what;
      EXPECT_TRUE(SameNext(random, before)) << c.what;
    } else {
      EXPECT_EQ(static_cast<int>(chosen.size()), c.count) << c.what;
    }
  }
}

TEST(MinigameRulesTest, DecoyDigitsAreTheOnesThePriceDoesNotUse) {
  struct Case {
    const char* used;
    const char* left;
  } cases[] = {{"07", "12345689"}, {"", "0123456789"}, {"90", "12345678"}, {"37", "01245689"}};
  // What is left keeps the unused digits in ascending order; with nothing used, all ten remain.
  for (const Case& c : cases) EXPECT_EQ(mr::DigitsWithout(c.used), TStr(c.left)) << c.used;
}

TEST(MinigameRulesTest, TheRollSlowsDownStepByStepAndStops) {
  struct Case {
    const char* what;
    float speed, deceleration, step;
    uint32_t dt;
    std::vector<int> steps;  // per frame until it stops
  } cases[] = {
      // 1 s at 10 slowing to 5: 7.5 steps, 7 taken and half a step kept;
      // the next second would end at 0, so it stops.
      {"slowing by halves", 10.0f, 5.0f, 1.0f, 1000, {7}},
      // The kept half joins the next frames' distance.
      {"the rest carries over", 3.0f, 1.0f, 1.0f, 1000, {2, 2}},
      {"steady speed, two steps a frame", 4.0f, 0.0f, 0.5f, 250, {2, 2, 2, 2, 2, 2}},
      {"a zero step takes none", 4.0f, 2.0f, 0.0f, 500, {0, 0, 0}},
  };
  // Worked case "the rest carries over": in the first second the speed falls from 3 to 2, giving
  // 2.5 steps, so 2 are taken and 0.5 kept; in the next it falls from 2 to 1, giving 1.5 + 0.5 =
  // 2; the next would end at 0, so the roll stops. With a zero step, 4 slowing by 2 per second
  // over half-second frames takes three frames of no steps before it stops.
  for (const Case& c : cases) {
    mr::Roll roll;
    roll.Start(c.speed);
    std::vector<int> steps;
    bool stopped = false;
    // Six frames at most, because a roll with no deceleration never stops; the frame that stops
    // must return 0 steps and is not recorded.
    for (size_t frame = 0; frame < 6 && !stopped; ++frame) {
      const int n = roll.Advance(c.dt, c.deceleration, c.step, &stopped);
      if (!stopped) {
        steps.push_back(n);
      } else {
        EXPECT_EQ(n, 0) << c.what;
      }
    }
    EXPECT_EQ(steps, c.steps) << c.what;
    EXPECT_EQ(stopped, c.deceleration > 0.0f) << c.what;
  }
}

TEST(MinigameRulesTest, StrikeBlinkTogglesOnceTheDelayIsExceeded) {
  uint32_t timer = 0;
  float alpha = 1.0f;
  std::vector<float> alphas;
  for (int frame = 0; frame < 6; ++frame) {
    mr::StrikeBlink(50, 100, &timer, &alpha);
    alphas.push_back(alpha);
  }
  // 50, 100 (not past), 150 toggles; again after three more frames.
  EXPECT_EQ(alphas, (std::vector<float>{1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}));
  // An alpha between 0 and 1 toggles to 1, and the timer restarts at 0 instead of keeping its 1 ms
  // overshoot.
  alpha = 0.5f;
  timer = 100;
  mr::StrikeBlink(1, 100, &timer, &alpha);
  EXPECT_EQ(alpha, 1.0f);
  EXPECT_EQ(timer, 0u);
}

TEST(MinigameRulesTest, ResultFlashAlternatesAndEndsAtItsCount) {
  struct Case {
    int amount;
    std::vector<mr::ResultFlash::Tick> ticks;
  } cases[] = {
      {4, {mr::ResultFlash::kLit, mr::ResultFlash::kDark, mr::ResultFlash::kLit, mr::ResultFlash::kDone}},
      {1, {mr::ResultFlash::kDone}},
      {0, {mr::ResultFlash::kDone}},
  };
  for (const Case& c : cases) {
    mr::ResultFlash flash;
    flash.Reset();
    std::vector<mr::ResultFlash::Tick> ticks;
    // The loop stops after kDone, and amount counts every tick including the final kDone, so 4
    // gives lit, dark, lit and then done, while 0 and 1 are done at the first tick.
    for (int frame = 0; frame < 20 && (ticks.empty() || ticks.back() != mr::ResultFlash::kDone); ++frame) {
      const mr::ResultFlash::Tick tick = flash.Advance(60, 100, c.amount);
      // Ticks come every second frame of 60 ms against a delay of 100.
      EXPECT_EQ(tick != mr::ResultFlash::kNone, frame % 2 == 1) << "amount " << c.amount << " frame " << frame;
      if (tick != mr::ResultFlash::kNone) ticks.push_back(tick);
    }
    EXPECT_EQ(ticks, c.ticks) << "amount " << c.amount;
  }
}

TEST(MinigameRulesTest, ContentTextsAreFilledWithoutTrustingTheirDirectives) {
  struct Case {
    const char* format;
    std::vector<mr::FormatArg> args;
    const char* expected;
  } cases[] = {
      {"%d right in %s", {1, TStr("37")}, "1 right in 37"},
      {"It costs %d.", {7}, "It costs 7."},
      {"%02d", {5}, "05"},
      {"[%-4d][%+d][% d][%3d]", {7, 3, 4, -2}, "[7   ][+3][ 4][ -2]"},
      {"%s", {42}, "42"},
      {"%d", {TStr("text")}, "text"},
      {"%d and %d", {3}, "3 and %d"},
      {"100%% sure: %d", {1}, "100% sure: 1"},
      {"%n%x", {}, "%n%x"},
      {"trailing %", {}, "trailing %"},
      {"%999999999d", {1}, "                               1"},  // 32 wide at most
      {"%ld %5.2f", {8, 9}, "8     9"},
  };
  // The rules shown: %d and %s print either an int or a text; the flags -, + and space and a width
  // are honoured; a width is held to 32; l and a precision are skipped and f is printed like d; a
  // directive without an argument, an unknown one and a lone trailing % are copied as they are; %%
  // gives one %.
  for (const Case& c : cases) {
    TStr out;
    // FormatText takes a braced list, so each argument count needs its own call; the default case
    // takes four arguments, which only the flags case has.
    switch (c.args.size()) {
      case 0: out = mr::FormatText(c.format, {}); break;
      case 1: out = mr::FormatText(c.format, {c.args[0]}); break;
      case 2: out = mr::FormatText(c.format, {c.args[0], c.args[1]}); break;
      default: out = mr::FormatText(c.format, {c.args[0], c.args[1], c.args[2], c.args[3]}); break;
    }
    EXPECT_EQ(std::string(out.CStr()), std::string(c.expected)) << c.format;
  }
}

}  // namespace

namespace {

TEST(MinigameRulesTest, PriceTilesHoldThePriceDigitsAndADecoy) {
  struct Case {
    const char* price;
    int tiles;
  } cases[] = {{"07", 3}, {"37", 3}, {"90", 3}, {"45", 5}};
  for (const Case& c : cases) {
    for (unsigned seed = 1; seed <= 100; ++seed) {
      TRandom random;
      random.Seed(seed);
      std::vector<int> frames = mr::DealPriceTiles(random, c.price, c.tiles);
      ASSERT_EQ(static_cast<int>(frames.size()), c.tiles);
      // Only the first three tiles are dealt; of these, two hold the price's digits once each and
      // the third a decoy that differs from both, and any further tiles show 0.
      std::vector<int> dealt(frames.begin(), frames.begin() + 3);
      const int a = c.price[0] - '0', b = c.price[1] - '0';
      EXPECT_EQ(std::count(dealt.begin(), dealt.end(), a), 1) << c.price << " seed " << seed;
      EXPECT_EQ(std::count(dealt.begin(), dealt.end(), b), 1) << c.price << " seed " << seed;
      // Three different digits: the decoy is none of the price's.
      EXPECT_EQ(std::set<int>(dealt.begin(), dealt.end()).size(), 3u) << c.price << " seed " << seed;
      for (size_t i = 3; i < frames.size(); ++i) EXPECT_EQ(frames[i], 0) << "tile " << i;
    }
  }
}

TEST(MinigameRulesTest, TilesBeyondThePoolShowZeroAndDrawNothing) {
  TRandom two, five;
  two.Seed(17);
  five.Seed(17);
  const std::vector<int> dealtTwo = mr::DealTiles(two, "37", 2);
  const std::vector<int> dealtFive = mr::DealTiles(five, "37", 5);
  EXPECT_EQ(std::set<int>(dealtTwo.begin(), dealtTwo.end()), (std::set<int>{3, 7}));
  // With the same seed, five tiles from a two-digit pool match the first two of a two-tile deal
  // and add zeros, and both generators end in the same state, so tiles beyond the pool draw
  // nothing.
  EXPECT_EQ(dealtFive, (std::vector<int>{dealtTwo[0], dealtTwo[1], 0, 0, 0}));
  EXPECT_TRUE(SameNext(two, five));
  // The roll deals every tile a different digit from all ten.
  for (unsigned seed = 1; seed <= 50; ++seed) {
    TRandom random;
    random.Seed(seed);
    // Ten tiles from all ten digits must form a permutation of them.
    std::vector<int> frames = mr::DealTiles(random, "0123456789", 10);
    EXPECT_EQ(std::set<int>(frames.begin(), frames.end()).size(), 10u);
  }
}

TEST(MinigameRulesTest, BuiltDigitsInPlaceAreCounted) {
  struct Case {
    const char* built;
    const char* price;
    int inPlace;
  } cases[] = {{"73", "37", 0}, {"35", "37", 1}, {"17", "37", 1}, {"37", "37", 2}, {"3", "37", 1}, {"", "37", 0}};
  // Only matching positions count, so "73" against "37" scores 0; a shorter built text is compared
  // on its own positions only.
  for (const Case& c : cases) EXPECT_EQ(mr::DigitsInPlace(c.built, c.price), c.inPlace) << c.built;
}

TEST(MinigameRulesTest, RollersStepByFiveAndWrapAround) {
  struct Case {
    int value;
    bool up;
    const char* shown;
  } cases[] = {
      {95, true, "00"}, {0, false, "95"}, {45, true, "50"}, {50, false, "45"},
      {5, false, "00"}, {0, true, "05"},  {90, true, "95"}, {10, false, "05"},
  };
  // Values step by 5 and wrap, 95 up to 00 and 0 down to 95, and come back as two characters, tens
  // first.
  for (const Case& c : cases)
    EXPECT_EQ(mr::StepRollers(c.value, c.up), TStr(c.shown)) << c.value << (c.up ? " up" : " down");

  struct Read {
    int tens, ones, value;
  } reads[] = {{0, 5, 5}, {9, 5, 95}, {0, 0, 0}, {4, 0, 40}};
  for (const Read& r : reads) EXPECT_EQ(mr::ReadRollers(r.tens, r.ones), r.value);

  // Twenty steps either way visit every multiple of 5 once and come back.
  for (bool up : {true, false}) {
    // There are twenty multiples of 5 from 0 to 95, so twenty steps either way make one full cycle
    // back to 35, seeing each of them once.
    int value = 35;
    std::set<int> seen;
    for (int i = 0; i < 20; ++i) {
      const TStr shown = mr::StepRollers(value, up);
      ASSERT_EQ(shown.Length(), 2);
      value = mr::ReadRollers(shown.CharAt(0) - '0', shown.CharAt(1) - '0');
      EXPECT_EQ(value % 5, 0);
      seen.insert(value);
    }
    EXPECT_EQ(value, 35);
    EXPECT_EQ(seen.size(), 20u);
  }
}

TEST(MinigameRulesTest, HoldingRepeatsAfterThePauseAtShrinkingIntervals) {
  struct Case {
    const char* what;
    mr::HoldRepeat::Timing timing;
    int frames;
    std::vector<int> stepFrames;  // frames (from 1, 10 ms each) that step
  } cases[] = {
      // At once; after the 300 ms pause plus 200; then 150, 100, 50; 50 is
      // not above the decrease, so 30 from then on.
      {"shrinking to the fast interval", {300, 200, 30, 50}, 90, {1, 50, 65, 75, 80, 83, 86, 89}},
      {"released before the pause", {300, 200, 30, 50}, 20, {1}},
      // No interval at all: one step a frame once the pause is over.
      {"no interval", {20, 0, 0, 0}, 5, {1, 2, 3, 4, 5}},
  };
  // Trace of the first case at 10 ms a frame: frame 1 steps at once; frame 50, at 500 ms, is the
  // 300 ms pause plus 200; then come intervals of 150, 100 and 50 (frames 65, 75, 80), and after
  // that 30 (83, 86, 89). Released at frame 20, which is only 200 ms, nothing follows the first
  // step.
  for (const Case& c : cases) {
    mr::HoldRepeat hold;
    hold.Reset(c.timing.maximum);
    // A release beforehand must leave the interval at the timing's minimum and give no step.
    EXPECT_EQ(hold.Update(false, 10, c.timing), 0);
    EXPECT_EQ(hold.Interval(), c.timing.minimum) << c.what;
    std::vector<int> stepFrames;
    for (int frame = 1; frame <= c.frames; ++frame) {
      const int steps = hold.Update(true, 10, c.timing);
      // Never more than one step in a frame, even when the interval is 0.
      EXPECT_LE(steps, 1) << c.what << " frame " << frame;
      if (steps > 0) stepFrames.push_back(frame);
    }
    EXPECT_EQ(stepFrames, c.stepFrames) << c.what;
    // Letting go and holding again steps at once.
    EXPECT_EQ(hold.Update(false, 10, c.timing), 0);
    EXPECT_EQ(hold.Update(true, 10, c.timing), 1) << c.what;
  }
}

}  // namespace

namespace {

TEST(MinigameRulesTest, MissingControlsAreLeftOutWithAnErrorLine) {
  // A game window with "title" deep in its tree and "currency" missing.
  auto* game = new TWindow;
  auto* panel = new TWindow;
  auto* title = new TWindow;
  auto* check = new TWindow;
  panel->SetName("panel");
  title->SetName("title");
  check->SetName("check");
  game->AddChild(panel, false);
  panel->AddChild(title, false);
  game->AddChild(check, false);

  TLogCapture log;
  std::vector<TWindow*> controls;
  // Names are found at any depth ("title" sits under "panel"); the found controls are appended in
  // the asked order, the return counts the missing ones, and each missing name gets an error line
  // that carries the given source and line.
  EXPECT_EQ(mr::AppendControls(game, {"title", "currency", "check"}, "minigamepricebuilder", 7, &controls), 1);
  EXPECT_EQ(controls, (std::vector<TWindow*>{title, check}));
  EXPECT_TRUE(log.Contains("ERROR:control not found: currency   FILE:minigamepricebuilder LINE:7"));
  EXPECT_FALSE(log.Contains("control not found: title"));
  delete game;
}

// The sort game's order: ascending by price from the dealt order, whatever
// that order was.
TEST(MinigameRulesTest, ChosenItemsAreSortedByAscendingPrice) {
  // Trace of the first case: the chosen items cost 40, 3, 22, 8 and 15, so ascending order gives
  // indices 1 (3), 4 (8), 5 (15), 3 (22) and 0 (40); an item of 150 sorts like any other.
  const std::vector<int> prices = {40, 3, 150, 22, 8, 15};
  struct Case {
    std::vector<int> chosen;
    std::vector<int> sorted;
  } cases[] = {
      {{0, 1, 3, 4, 5}, {1, 4, 5, 3, 0}},
      {{2, 0, 3}, {3, 0, 2}},
      {{1, 4, 5}, {1, 4, 5}},
      {{5, 4, 1}, {1, 4, 5}},
      {{2}, {2}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> items = c.chosen;
    mr::SortByPrice(prices, &items);
    EXPECT_EQ(items, c.sorted) << ::testing::PrintToString(c.chosen);
  }
}

// Counting pieces at home, and the reveal's pairs: the first wrong place
// and the first later wrong place that holds its piece or owns its piece.
TEST(MinigameRulesTest, TheRevealSwapsMisplacedPiecesHomeFromTheFirstOn) {
  struct Case {
    std::vector<int> held;
    int inPlace;
    bool swap;
    int place, other;
  } cases[] = {
      {{0, 1, 2, 3}, 4, false, -1, -1},
      {{1, 0, 2, 3}, 2, true, 0, 1},
      {{1, 2, 3, 0}, 0, true, 0, 1},   // place 0 holds place 1's piece
      {{3, 1, 2, 0}, 2, true, 0, 3},
      {{0, 3, 1, 2}, 1, true, 1, 2},   // place 2 holds place 1's piece
      {{2, 0, 1}, 0, true, 0, 1},      // place 1 holds place 0's piece
      {{}, 0, false, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.held));
    // CountInPlace counts the places i where held[i] == i.
    EXPECT_EQ(mr::CountInPlace(c.held), c.inPlace);
    int place = -1, other = -1;
    // In {1, 2, 3, 0}, place 0 is the first wrong one; place 1 owns piece 1, which place 0 holds,
    // so it is the other. In {3, 1, 2, 0}, places 1 and 2 are right and place 3 holds piece 0, so
    // the other is 3.
    EXPECT_EQ(mr::RevealSwap(c.held, &place, &other), c.swap);
    EXPECT_EQ(place, c.place);
    EXPECT_EQ(other, c.other);
  }
  // Swapping as told ends with every piece home, in at most n - 1 swaps.
  for (std::vector<int> held : {std::vector<int>{4, 3, 2, 1, 0}, std::vector<int>{1, 2, 3, 4, 0},
                                std::vector<int>{2, 4, 0, 1, 3}}) {
    int swaps = 0, place = -1, other = -1;
    // Each swap sends the first wrong place's piece home, so five pieces need at most four swaps;
    // the assertion stops a loop that would never end.
    while (mr::RevealSwap(held, &place, &other)) {
      std::swap(held[static_cast<size_t>(place)], held[static_cast<size_t>(other)]);
      ASSERT_LT(++swaps, 5);
    }
    EXPECT_EQ(mr::CountInPlace(held), 5);
  }
}

// The shuffle's fix-up takes the first piece at home and swaps it with a
// drawn other place, so that neither piece lands at home; with none at
// home, or one place only, it does nothing and draws nothing.
TEST(MinigameRulesTest, TheFixUpMovesTheFirstPieceAtHomeAway) {
  const std::vector<std::vector<int>> helds = {{0, 1, 2, 3}, {1, 0, 2, 3}, {2, 1, 0}, {0, 2, 1}, {0, 1}};
  for (const std::vector<int>& start : helds) {
    SCOPED_TRACE(::testing::PrintToString(start));
    std::set<int> others;
    for (unsigned seed = 1; seed <= 60; ++seed) {
      TRandom random;
      random.Seed(seed);
      int place = -1, other = -1;
      ASSERT_TRUE(mr::FixUpSwap(random, start, &place, &other));
      int first = 0;
      while (start[static_cast<size_t>(first)] != first) ++first;
      EXPECT_EQ(place, first);
      ASSERT_NE(other, place);
      std::vector<int> held = start;
      std::swap(held[static_cast<size_t>(place)], held[static_cast<size_t>(other)]);
      // After the swap neither place may hold its own piece, e.g. {0, 2, 1} swapping places 0 and
      // 1 gives {2, 0, 1}.
      EXPECT_NE(held[static_cast<size_t>(place)], place);
      EXPECT_NE(held[static_cast<size_t>(other)], other);
      others.insert(other);
    }
    // Every other place can be drawn.
    EXPECT_EQ(others.size(), start.size() - 1);
  }
  // None at home ({1, 0}, {1, 2, 0}), a single place or no places: the fix-up returns false and
  // draws nothing.
  for (const std::vector<int>& held : {std::vector<int>{1, 0}, std::vector<int>{1, 2, 0}, std::vector<int>{0},
                                       std::vector<int>{}}) {
    TRandom random, untouched;
    random.Seed(9);
    untouched.Seed(9);
    int place = -1, other = -1;
    EXPECT_FALSE(mr::FixUpSwap(random, held, &place, &other)) << ::testing::PrintToString(held);
    EXPECT_TRUE(SameNext(random, untouched));
  }
}

TEST(MinigameRulesTest, ADrawOfAnotherPlaceNeverNamesTheGivenOne) {
  std::set<int> seen;
  for (unsigned seed = 1; seed <= 200; ++seed) {
    TRandom random;
    random.Seed(seed);
    const int j = mr::DrawOtherPlace(random, 4, 2);
    ASSERT_NE(j, 2);
    ASSERT_GE(j, 0);
    ASSERT_LT(j, 4);
    seen.insert(j);
  }
  // From 4 places excluding 2, the draw reaches 0, 1 and 3 and never 2 or anything out of range.
  EXPECT_EQ(seen, (std::set<int>{0, 1, 3}));
  // With one place there is no other: the draw would never end.
  TRandom random, untouched;
  // One place has no other, so the draw returns -1 at once and does not use the generator.
  EXPECT_EQ(mr::DrawOtherPlace(random, 1, 0), -1);
  EXPECT_TRUE(SameNext(random, untouched));
}

}  // namespace
