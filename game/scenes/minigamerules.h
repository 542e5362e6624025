// The rules the shop minigames share and that need no window: the draws
// from the item catalogue, the slot-machine roll, the strike blink and the
// result flash, and filling the content's texts with numbers. The games
// keep the state these work on; the helpers only count and draw.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/platform/random.h"
#include "engine/platform/str.h"

class TWindow;

namespace minigamerules {

// One draw in [0, n - 1] from the game's generator.
int DrawIndex(TRandom& random, int n);

// A price as two decimal digits ("%02d"): 7 is "07".
TStr TwoDigits(int price);
// The builder deals a price's digits as tiles: priced below 100 with two
// different digits ("00", "11", ... never).
bool FitsPriceBuilder(int price);
// The guess's rollers step by 5: priced below 100 and a multiple of 5.
bool FitsPriceGuess(int price);

// Draws indices until the price of one fits; -1, without drawing, when no
// price of the catalogue fits (the draw would never end).
int DrawFittingItem(TRandom& random, const std::vector<int>& prices, bool (*fits)(int price));

// Whether the banded deal can be made: one item at or below `low`, count - 2
// above low and at or below `medium`, one above medium, with no price twice
// (and, with `below100`, none of 100 or more).
bool CanDealBands(const std::vector<int>& prices, int low, int medium, int count, bool below100);
// The banded deal of the match and sort games, in the games' order of
// draws: the chosen indices, in the order accepted. False, without drawing,
// when CanDealBands says no.
bool DealBands(TRandom& random, const std::vector<int>& prices, int low, int medium, int count, bool below100,
               std::vector<int>* chosen);

// The chosen items in ascending order of price, as the sort game orders
// them: each later item cheaper than the one at p moves to p, the others
// move up by one.
void SortByPrice(const std::vector<int>& prices, std::vector<int>* chosen);

// The swap games (price match, sort items) keep pieces (tags, items) in
// places (rows, slots); `held[i]` is the home place of the piece place i
// holds now, so place i holds its own piece when held[i] == i.
int CountInPlace(const std::vector<int>& held);
// A draw in [0, n - 1], again while it names `place`. Needs n >= 2 (-1 and
// no draw otherwise).
int DrawOtherPlace(TRandom& random, int n, int place);
// The shuffle's fix-up: the first place holding its own piece, and a drawn
// other place whose piece does not belong there and which the first
// place's piece does not belong to. False, without drawing, when no place
// holds its own piece (or there are fewer than two places).
bool FixUpSwap(TRandom& random, const std::vector<int>& held, int* place, int* other);
// The reveal after the last strike: the first place not holding its own
// piece, and the first later one, also wrong, that holds its piece or owns
// its piece. False when every place holds its own.
bool RevealSwap(const std::vector<int>& held, int* place, int* other);

// "0123456789" without the digits of `used`, order kept.
TStr DigitsWithout(const TStr& used);

// The digit tiles of the price builder, dealt from a pool of digits: each
// tile in turn takes a drawn digit out of the pool; tiles beyond the pool
// show 0 (and draw nothing).
std::vector<int> DealTiles(TRandom& random, TStr pool, int tiles);
// The price's two digits and one decoy drawn from the digits the price does
// not use, dealt to the tiles.
std::vector<int> DealPriceTiles(TRandom& random, const TStr& price, int tiles);
// How many of the built digits stand where the price has them.
int DigitsInPlace(const TStr& built, const TStr& price);

// The price guess's rollers read as one number ("%d%d": 0 and 5 read 5).
int ReadRollers(int tens, int ones);
// One step of 5 up or down, wrapping from 95 to 00 and back, as the two
// digits the rollers show.
TStr StepRollers(int value, bool up);

// Holding an arrow button: one step at once, then after a pause steps at an
// interval that shrinks by a fixed amount each time; once it can shrink no
// further, the slow interval is used.
class HoldRepeat {
 public:
  struct Timing {
    uint32_t pause = 0;
    uint32_t minimum = 0;
    uint32_t maximum = 0;
    uint32_t decrease = 0;
  };
  void Reset(uint32_t interval) {
    mTimer = 0;
    mInterval = interval;
  }
  // The steps to take this frame. An interval of 0 would repeat forever, so
  // it takes one step per frame.
  int Update(bool held, uint32_t dtMs, const Timing& timing);
  uint32_t Interval() const { return mInterval; }

 private:
  uint32_t mTimer = 0;
  uint32_t mInterval = 0;
};

// The slot-machine roll: a speed (steps per second) that slows down
// linearly and the distance rolled since the last step.
class Roll {
 public:
  void Start(float speed) {
    mSpeed = speed;
    mDistance = 0.0f;
  }
  // Advances by dt ms. Answers how many whole steps went by; sets *stopped
  // when the speed has run out (then no step is taken). A step of 0 or less
  // would be taken forever, so it takes none.
  int Advance(uint32_t dtMs, float deceleration, float step, bool* stopped);
  float Speed() const { return mSpeed; }
  float Distance() const { return mDistance; }

 private:
  float mSpeed = 0.0f;
  float mDistance = 0.0f;
};

// The status text's blink while a strike is shown: every time the timer
// passes the delay, the alpha toggles (1.0 to 0, anything else to 1.0).
void StrikeBlink(uint32_t dtMs, uint32_t delayMs, uint32_t* timer, float* alpha);

// The result flash: ticks after each delay; the last tick ends it.
class ResultFlash {
 public:
  enum Tick { kNone, kLit, kDark, kDone };
  void Reset() {
    mTimer = 0;
    mCount = 0;
  }
  // kLit on odd ticks, kDark on even ones, kDone on the tick whose count
  // reaches `amount` (the first tick when it is 0 or less). Every tick but kNone plays the celebration sound.
  Tick Advance(uint32_t dtMs, uint32_t delayMs, int amount);
  int Count() const { return mCount; }

 private:
  uint32_t mTimer = 0;
  int mCount = 0;
};

// Appends the windows of those names, found anywhere under `game`, to the
// controls. A description may lack one: it is then left out with an error
// line (not fatal, file `source`, line `line`) rather than kept as a null
// that showing the controls would follow. Answers how many were missing.
int AppendControls(TWindow* game, std::initializer_list<const char*> names, const char* source, int line,
                   std::vector<TWindow*>* controls);

// One value for a content text's directive.
struct FormatArg {
  FormatArg(int value) : isNumber(true), number(value) {}  // NOLINT: list use
  FormatArg(const TStr& value) : isNumber(false), text(value) {}  // NOLINT
  bool isNumber;
  int number = 0;
  TStr text;
};
// Fills a text from the game's content with values, in order. The text is
// not trusted as a printf format: each directive ("%d", "%02d", "%s", ...)
// takes the next value and shows it as what it is, "%%" is a percent sign,
// and a directive without a value is kept as written.
TStr FormatText(const TStr& format, std::initializer_list<FormatArg> args);

}  // namespace minigamerules
