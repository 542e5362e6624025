/*
 * Window-free shop rules: random draws over catalogue prices, banded deals and their sort, swap
 * checks on a held list, the builder's tiles and the guess's rollers. It also holds the timers for
 * held buttons, the roll, the strike blink and the result flash. Every random choice goes through
 * DrawIndex, so the order in which a game calls these fixes which items a given generator state
 * yields. The timers advance by frame milliseconds on state kept by the caller or in small
 * objects. FormatText fills content texts without handing them to printf.
 */
#include "game/scenes/minigamerules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "Framework/src/reporterror.h"
#include "engine/ui/window.h"

namespace minigamerules {

int DrawIndex(TRandom& random, int n) { return random.RangeInt(0, n - 1); }

TStr TwoDigits(int price) { return TStr::Format("%02d", price); }

bool FitsPriceBuilder(int price) {
  if (price < 0 || price >= 100) return false;
  // 37 fits (3 differs from 7); 44 and 0 ("00") do not.
  return price / 10 != price % 10;
}

// 45 fits; 47 and 100 do not.
bool FitsPriceGuess(int price) { return price >= 0 && price < 100 && price % 5 == 0; }

int DrawFittingItem(TRandom& random, const std::vector<int>& prices, bool (*fits)(int price)) {
  // The loop below returns only on a fitting price, so this check keeps it from spinning; an empty
  // catalogue also gives -1.
  if (std::none_of(prices.begin(), prices.end(), fits)) return -1;
  const int n = static_cast<int>(prices.size());
  for (;;) {
    const int idx = DrawIndex(random, n);
    if (fits(prices[static_cast<size_t>(idx)])) return idx;
  }
}

namespace {

struct Quotas {
  int band[3];
};

// A count of 5 gives {1, 3, 1}; a count of 1 gives a middle quota of -1, which counts as 0.
Quotas QuotasFor(int count) { return Quotas{{1, count - 2, 1}}; }

int BandOf(int price, int low, int medium) {
  // Bounds are inclusive: with low 20 and medium 50, 20 is band 0, 50 band 1 and 51 band 2.
  if (price <= low) return 0;
  if (price <= medium) return 1;
  return 2;
}

}  // namespace

bool CanDealBands(const std::vector<int>& prices, int low, int medium, int count, bool below100) {
  if (count <= 0) return true;
  // Sets count each price once, matching DealBands' refusal of a repeated price.
  std::set<int> distinct[3];
  for (int price : prices) {
    if (below100 && price >= 100) continue;
    distinct[BandOf(price, low, medium)].insert(price);
  }
  const Quotas quotas = QuotasFor(count);
  int fillable = 0;
  for (int b = 0; b < 3; ++b)
    fillable += std::min(std::max(quotas.band[b], 0), static_cast<int>(distinct[b].size()));
  return fillable >= count;
}

bool DealBands(TRandom& random, const std::vector<int>& prices, int low, int medium, int count, bool below100,
               std::vector<int>* chosen) {
  chosen->clear();
  if (!CanDealBands(prices, low, medium, count, below100)) return false;
  Quotas quotas = QuotasFor(count);
  std::vector<int> chosenPrices;
  const int n = static_cast<int>(prices.size());
  while (static_cast<int>(chosen->size()) < count) {
    const int idx = DrawIndex(random, n);
    const int price = prices[static_cast<size_t>(idx)];
    if (below100 && price >= 100) continue;
    // The same index and the same price under another index are both rejected.
    if (std::find(chosen->begin(), chosen->end(), idx) != chosen->end()) continue;
    if (std::find(chosenPrices.begin(), chosenPrices.end(), price) != chosenPrices.end()) continue;
    int& quota = quotas.band[BandOf(price, low, medium)];
    // A full band sends the draw round again.
    if (quota <= 0) continue;
    --quota;
    chosen->push_back(idx);
    chosenPrices.push_back(price);
  }
  return true;
}

void SortByPrice(const std::vector<int>& prices, std::vector<int>* chosen) {
  std::vector<int>& items = *chosen;
  // For item indices with prices [30, 10, 20]: p=0 takes the 10 item to the front, then p=1 takes
  // 20 before 30, ending cheapest first.
  for (size_t p = 0; p < items.size(); ++p) {
    for (size_t q = p + 1; q < items.size(); ++q) {
      if (prices[static_cast<size_t>(items[p])] > prices[static_cast<size_t>(items[q])]) {
        std::rotate(items.begin() + static_cast<std::ptrdiff_t>(p), items.begin() + static_cast<std::ptrdiff_t>(q),
                    items.begin() + static_cast<std::ptrdiff_t>(q) + 1);
      }
    }
  }
}

int CountInPlace(const std::vector<int>& held) {
  int count = 0;
  for (size_t i = 0; i < held.size(); ++i)
    if (held[i] == static_cast<int>(i)) ++count;
  return count;
}

int DrawOtherPlace(TRandom& random, int n, int place) {
  // With fewer than two places no other place exists to draw.
  if (n < 2) return -1;
  for (;;) {
    const int j = DrawIndex(random, n);
    if (j != place) return j;
  }
}

bool FixUpSwap(TRandom& random, const std::vector<int>& held, int* place, int* other) {
  const int n = static_cast<int>(held.size());
  if (n < 2) return false;
  for (int i = 0; i < n; ++i) {
    if (held[static_cast<size_t>(i)] != i) continue;
    // Any other place will do while the pieces are one of each, but a
    // held list that is not could find none: then the first other place.
    bool possible = false;
    // Swapping i with j must leave neither piece at home: j's piece may not belong at i.
    for (int j = 0; j < n && !possible; ++j)
      possible = j != i && held[static_cast<size_t>(i)] != j && held[static_cast<size_t>(j)] != i;
    for (;;) {
      // The fallback wraps, so for the last place it is place 0.
      const int j = possible ? DrawIndex(random, n) : (i + 1) % n;
      if (!possible || (j != i && held[static_cast<size_t>(i)] != j && held[static_cast<size_t>(j)] != i)) {
        *place = i;
        *other = j;
        return true;
      }
    }
  }
  return false;
}

bool RevealSwap(const std::vector<int>& held, int* place, int* other) {
  const int n = static_cast<int>(held.size());
  for (int i = 0; i < n; ++i) {
    const int piece = held[static_cast<size_t>(i)];
    if (piece == i) continue;
    for (int j = i + 1; j < n; ++j) {
      const int there = held[static_cast<size_t>(j)];
      // j must also be wrong, and the swap must send at least one piece home; held [2, 1, 0] skips
      // place 1 and pairs 0 with 2.
      if (there != j && (piece == j || there == i)) {
        *place = i;
        *other = j;
        return true;
      }
    }
    // Only the first wrong place is tried for a partner.
    return false;
  }
  return false;
}

TStr DigitsWithout(const TStr& used) {
  TStr digits;
  // "37" leaves "01245689".
  for (char c = '0'; c <= '9'; ++c)
    if (std::strchr(used.CStr(), c) == nullptr) digits.AppendChar(c);
  return digits;
}

std::vector<int> DealTiles(TRandom& random, TStr pool, int tiles) {
  std::vector<int> frames;
  for (int i = 0; i < tiles; ++i) {
    // An empty pool shows 0 and makes no draw.
    if (pool.Length() == 0) {
      frames.push_back(0);
      continue;
    }
    const int r = DrawIndex(random, pool.Length());
    frames.push_back(pool.CharAt(r) - '0');
    // A drawn digit leaves the pool, so the pool's digits are dealt at most once each.
    pool.Erase(r, 1);
  }
  return frames;
}

std::vector<int> DealPriceTiles(TRandom& random, const TStr& price, int tiles) {
  const TStr digits = DigitsWithout(price);
  const int r = DrawIndex(random, digits.Length());
  // "37" with decoy "5" gives a pool "375", dealt in drawn order.
  return DealTiles(random, price + digits.CharAt(r), tiles);
}

int DigitsInPlace(const TStr& built, const TStr& price) {
  int count = 0;
  for (int i = 0; i < built.Length() && i < price.Length(); ++i)
    if (built.CharAt(i) == price.CharAt(i)) ++count;
  return count;
}

int ReadRollers(int tens, int ones) { return std::atoi(TStr::Format("%d%d", tens, ones).CStr()); }

TStr StepRollers(int value, bool up) {
  if (up) {
    TStr s = TStr::Format("%02d", value + 5);
    // 95 up formats as "100", which wraps to "00".
    return s == TStr("100") ? TStr("00") : s;
  }
  // 0 down wraps to "95"; 35 down gives "30".
  return value != 0 ? TStr::Format("%02d", value - 5) : TStr("95");
}

int HoldRepeat::Update(bool held, uint32_t dtMs, const Timing& timing) {
  if (!held) {
    // Releasing the button restarts the next hold at the minimum interval.
    mTimer = 0;
    mInterval = timing.minimum;
    return 0;
  }
  int steps = 0;
  // A timer of 0 marks a hold that has just begun: it gets one step at once.
  if (mTimer == 0) ++steps;
  mTimer += dtMs;
  // During the pause only that first step is taken.
  if (mTimer < timing.pause) return steps;
  if (mInterval == 0) return steps + 1;
  // For pause 300, interval 100 and decrease 20, a timer of 410 steps once, drops to 310 with
  // interval 80, and steps again at 390.
  while (mTimer - timing.pause >= mInterval) {
    mTimer -= mInterval;
    // An interval of 20 with decrease 20 cannot shrink, so it becomes the maximum.
    mInterval = mInterval > timing.decrease ? mInterval - timing.decrease : timing.maximum;
    ++steps;
    // A maximum of 0 would never stop the loop.
    if (mInterval == 0) break;
  }
  return steps;
}

int Roll::Advance(uint32_t dtMs, float deceleration, float step, bool* stopped) {
  const float t = static_cast<float>(dtMs) / 1000.0f;
  const float next = mSpeed - deceleration * t;
  *stopped = !(next > 0.0f);
  if (*stopped) return 0;
  // Distance uses the mean of the old and new speeds: speed 10, deceleration 4 and 500 ms give 8
  // and 4.5; with step 2 that is 2 steps and 0.5 left over.
  mDistance += t * (next + mSpeed) / 2.0f;
  mSpeed = next;
  int steps = 0;
  if (step > 0.0f) {
    while (mDistance >= step) {
      mDistance -= step;
      ++steps;
    }
  }
  return steps;
}

void StrikeBlink(uint32_t dtMs, uint32_t delayMs, uint32_t* timer, float* alpha) {
  *timer += dtMs;
  // The timer restarts at 0 rather than keeping the overshoot.
  if (*timer <= delayMs) return;
  *timer = 0;
  *alpha = *alpha == 1.0f ? 0.0f : 1.0f;
}

ResultFlash::Tick ResultFlash::Advance(uint32_t dtMs, uint32_t delayMs, int amount) {
  mTimer += dtMs;
  // A timer exactly at the delay still waits.
  if (mTimer <= delayMs) return kNone;
  mTimer = 0;
  ++mCount;
  // At the count asked for; a count of 0 or less would flash forever.
  if (mCount >= amount) return kDone;
  // With amount 4 the ticks are lit, dark, lit, then done.
  return mCount % 2 == 1 ? kLit : kDark;
}

int AppendControls(TWindow* game, std::initializer_list<const char*> names, const char* source, int line,
                   std::vector<TWindow*>* controls) {
  int missing = 0;
  for (const char* name : names) {
    TWindow* window = game->FindChild(name, -1);
    if (window == nullptr) {
      ReportError(TStr::Format("control not found: %s", name), source, line, false);
      ++missing;
      continue;
    }
    controls->push_back(window);
  }
  return missing;
}

namespace {

// The widest a number is padded: a content text cannot ask for megabytes.
constexpr int kMaxWidth = 32;

// The terminator is excluded, because strchr would match it.
bool IsConversion(char c) { return c != '\0' && std::strchr("diouxXeEfFgGcsp", c) != nullptr; }

// A number as "%d" with the flags and width asked for.
TStr PadNumber(int value, const TStr& flags, int width) {
  const bool left = flags.Find("-") >= 0;
  // As in printf, '-' overrides '0'.
  const bool zeros = !left && flags.Find("0") >= 0;
  // A negative value's sign wins, then '+', then ' '.
  TStr sign = value < 0 ? TStr("-") : flags.Find("+") >= 0 ? TStr("+") : flags.Find(" ") >= 0 ? TStr(" ") : TStr();
  // The value is negated as long long, so the smallest int still has a magnitude to print.
  TStr digits = TStr::Format("%lld", value < 0 ? -static_cast<long long>(value) : static_cast<long long>(value));
  int pad = width - sign.Length() - digits.Length();
  TStr padding;
  for (; pad > 0; --pad) padding.AppendChar(zeros ? '0' : ' ');
  // -7 at width 4 gives "-7  " with '-', "-007" with '0', and "  -7" with neither.
  if (left) return sign + digits + padding;
  if (zeros) return sign + padding + digits;
  return padding + sign + digits;
}

}  // namespace

TStr FormatText(const TStr& format, std::initializer_list<FormatArg> args) {
  const char* p = format.CStr();
  const FormatArg* next = args.begin();
  TStr out;
  while (*p != '\0') {
    if (*p != '%') {
      out.AppendChar(*p++);
      continue;
    }
    if (p[1] == '%') {
      out.AppendChar('%');
      p += 2;
      continue;
    }
    // '%' [flags] [width] [.precision] [length] conversion
    const char* q = p + 1;
    TStr flags;
    while (*q != '\0' && std::strchr("-+ 0#", *q) != nullptr) flags.AppendChar(*q++);
    int width = 0;
    while (*q >= '0' && *q <= '9') width = std::min(width * 10 + (*q++ - '0'), kMaxWidth);
    // Precision is read past and not applied.
    if (*q == '.') {
      ++q;
      while (*q >= '0' && *q <= '9') ++q;
    }
    while (*q != '\0' && std::strchr("hlLqjzt", *q) != nullptr) ++q;
    if (!IsConversion(*q) || next == args.end()) {
      // Not a directive, or no value left for it: kept as written.
      out.Append(p, static_cast<int>(q - p) + (*q != '\0' ? 1 : 0));
      p = q + (*q != '\0' ? 1 : 0);
      continue;
    }
    p = q + 1;
    // The value's kind decides the output, not the letter: "%s" given 7 pads it as a number, and
    // "%d" given text inserts the text unpadded.
    if (next->isNumber) {
      out += PadNumber(next->number, flags, width);
    } else {
      out += next->text;
    }
    ++next;
  }
  return out;
}

}  // namespace minigamerules
