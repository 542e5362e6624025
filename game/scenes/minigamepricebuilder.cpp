/*
 * Runs the price-builder minigame, where the player spells an item's price with digit tiles.
 * PostInit reads the required tables, makes one tile and one tag slot per "maxnumbers", and
 * registers sounds. Open draws a fitting catalogue item, deals tiles and starts the base opening.
 * OnRollSteps and StopRoll deal random digits during the roll and then the price's digits plus one
 * decoy. During play each clicked tile flies to the next tag. On arrival CheckPrice compares
 * mBuilt with mPrice, then either finishes or adds a strike and sends every tile home.
 */
#include "game/scenes/minigamepricebuilder.h"

#include <algorithm>
#include <cmath>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/settings.h"
#include "Framework/src/tween/tminstruction.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/renderer.h"
#include "engine/script/luatable.h"
#include "engine/ui/windowstyle.h"
#include "game/scenes/scenestyle.h"
#include "game/scenes/tutorial.h"

namespace mr = minigamerules;

namespace {

// Names this file in every error report, beside the report's line number.
constexpr const char* kSource = "minigamepricebuilder";
// The easing handed to TM_Move for a tile's flight to its tag.
constexpr float kEasing = -0.5f;
// A tile is hit where its digit is drawn.
constexpr int kHitAlpha = 1;

using Looks = PriceBuilderLooks;

// The label and line of a required table become the error report that names it when the
// description lacks that table.
constexpr TStyleReport Required(const char* label, int line) { return {label, kSource, line, true}; }

constexpr TStyleKey<Looks::Item> kItemKeys[] = {StyleVec2("itemx", "itemy", &Looks::Item::position)};
// Tile i is placed at x + i * xoffset, y. The highlight picture and its position are given
// separately.
constexpr TStyleKey<Looks::Number> kNumberKeys[] = {
    StyleString("numbersprite", &Looks::Number::sprite),
    StyleFloat("x", &Looks::Number::x),
    StyleFloat("xoffset", &Looks::Number::xOffset),
    StyleFloat("y", &Looks::Number::y),
    StyleString("hilightsprite", &Looks::Number::highlight),
    StyleVec2("hilightx", "hilighty", &Looks::Number::highlightPosition),
};
// The animation table's key names, handed to the shared roll keys as a template argument.
constexpr const char* kAnimationNames[] = {"numberstartspeed",  "numberdeceleration", "numberstep",
                                           "numberflashamount", "numberflashdelay",   "numbertotagtime"};
// The first tag slot sits at x, y, and each next one sits xdist further along x.
constexpr TStyleKey<Looks::Tags> kTagKeys[] = {
    StyleVec2("x", "y", &Looks::Tags::position),
    StyleFloat("xdist", &Looks::Tags::gap),
};
// The status line's font is required after every other table.
constexpr TStyleKey<MinigameStatusLooks> kStatusFontKeys[] = {
    StyleNested<&MinigameStatusLooks::font, kStyleFontKeys>("font", Required("statusFontTable", 148)),
};

// "status" appears twice: its box keys come early and its font comes after "tagnumbers", so a
// missing font is reported last.
constexpr TStyleKey<Looks> kPriceBuilderKeys[] = {
    StyleNested<&Looks::item, kItemKeys>("item", Required("itemTable", 123)),
    StyleNested<&Looks::number, kNumberKeys>("number", Required("numberTable", 128)),
    StyleNested<&Looks::animation, minigamelooks::kRollKeys<kAnimationNames>>("animation",
                                                                              Required("animationTable", 133)),
    StyleNested<&Looks::status, minigamelooks::kStatusKeys>("status", Required("statusTable", 138)),
    StyleNested<&Looks::tags, kTagKeys>("tagnumbers", Required("tagTable", 143)),
    StyleNested<&Looks::status, kStatusFontKeys>("status"),
    StyleInt("maxnumbers", &Looks::maxNumbers),
    StyleString("soundnumberchange", &Looks::changeSound),
    StyleString("soundcelebration", &Looks::celebrationSound),
    StyleString("soundnumberrollover", &Looks::rolloverSound),
    StyleString("soundtagmove", &Looks::tagMoveSound),
    StyleString("success", &Looks::success),
    StyleString("failure", &Looks::failure),
    StyleString("numbercorrect", &Looks::numberCorrect),
};

// A content text is stored without its first character (its marker).
TStr WithoutMarker(const TStr& text) { return text.IsEmpty() ? TStr() : TStr(text.CStr() + 1); }

}  // namespace

// --- The tiles ---------------------------------------------------------------------

MinigamePriceBuilder::Number::Number(const PriceBuilderLooks::Number& looks, int index)
    : digit(TAnimatedSprite::Create(0)), highlight(TSprite::Create(0)) {
  digit->SetTexture(TAnimatedTexture::Get(looks.sprite));
  // drawing points into the digit sprite's own spec, so whatever moves drawing moves the digit.
  drawing = &digit->GetSpec();
  // For example, x = 100, xoffset = 60 and index 2 give a home of (220, y).
  home = TVec2(looks.x + looks.xOffset * static_cast<float>(index), looks.y);
  digit->GetSpec().SetPosition(home);
  highlight->SetTexture(scenestyle::GetPicture(looks.highlight));
  highlight->GetSpec().AnchorTopLeft();
  // DrawDigits draws the highlight with the digit's spec as its origin, so this position is
  // relative to the tile.
  highlight->GetSpec().SetPosition(looks.highlightPosition);
}

// Drops any flight still running on the tile so that no tween outlives it.
MinigamePriceBuilder::Number::~Number() { RemoveTransforms(this); }

bool MinigamePriceBuilder::Number::HitTest(int x, int y) const {
  // A placed tile, or one without a texture, can't be hit, so it can be neither picked nor
  // highlighted again.
  if (placed || !digit->GetTexture()) return false;
  return digit->HitTest(x, y, TDrawSpec(), kHitAlpha);
}

void MinigamePriceBuilder::Number::GoHome() {
  // The running flight is removed first; otherwise it would keep moving the tile away from home.
  RemoveTransforms(this);
  digit->GetSpec().SetPosition(home);
}

TVec2 MinigamePriceBuilder::Number::GetPosition() const { return digit->GetSpec().Position(); }

// --- The game ----------------------------------------------------------------------

TWindow* MinigamePriceBuilder::Create() { return new MinigamePriceBuilder; }

MinigamePriceBuilder::~MinigamePriceBuilder() {
  // Releases the two sounds PostInit registered here by itself.
  for (const TStr& key : {mRolloverSound, mTagMoveSound}) scenestyle::UnregisterSound(key);
  // The tiles' flights call back into this game: they go first.
  mNumbers.clear();
}

void MinigamePriceBuilder::PostInit(TWindowStyle* style) {
  PriceBuilderLooks looks;
  // When a required table is missing, ReadStyle reports it and the game keeps no tiles, sounds or
  // status, and Minigame::PostInit is not reached.
  if (!ReadStyle(*style, kPriceBuilderKeys, looks, ReportError)) return;
  // A negative "maxnumbers" gives no tiles. With a tag x of 300 and xdist 40, the slots are at
  // 300, 340 and 380.
  for (int i = 0; i < std::max(0, looks.maxNumbers); ++i) {
    mNumbers.push_back(std::make_unique<Number>(looks.number, i));
    mTagPositions.emplace_back(looks.tags.position.x + static_cast<float>(i) * looks.tags.gap, looks.tags.position.y);
  }
  RegisterRollSounds(looks.changeSound, looks.celebrationSound);
  mRolloverSound = scenestyle::RegisterSound(looks.rolloverSound);
  mTagMoveSound = scenestyle::RegisterSound(looks.tagMoveSound);
  // Each text loses its marker character. An empty text stays empty.
  mSuccessText = WithoutMarker(looks.success);
  mFailureText = WithoutMarker(looks.failure);
  mCorrectText = WithoutMarker(looks.numberCorrect);
  UseAnimation(looks.animation);
  // Millis turns a negative tag time into 0.
  mTagTime = minigamelooks::Millis(looks.animation.tagTime);
  mr::AppendControls(this, {"title", "strikes", "currency"}, kSource, 170, &mControls);
  mCatalogue.itemPicture->GetSpec().SetPosition(looks.item.position);
  MakeStatusText(looks.status);
  // The base reads its common keys only after this game's own controls and pictures exist.
  Minigame::PostInit(style);
}

// Clears the previous round's price, status line, shop and built digits before drawing a new item.
void MinigamePriceBuilder::Open() {
  mPrice = TStr();
  if (mStatus.text) mStatus.text->SetText(TStr());
  mShop.Reset();
  mBuilt = TStr();
  std::vector<int> prices(mCatalogue.prices.begin(), mCatalogue.prices.end());
  const int idx = mr::DrawFittingItem(mRandom, prices, mr::FitsPriceBuilder);
  // No catalogue price fits, so the report is logged and Minigame::Open is skipped.
  if (idx < 0) {
    // Drawing on would never end: the game is not opened.
    ReportError("no catalogue item priced below 100 with two different digits", kSource, 260, false);
    return;
  }
  mItemIndex = idx;
  mPrice = mr::TwoDigits(mCatalogue.prices[static_cast<size_t>(idx)]);
  mItemName = scenestyle::LookUp(mCatalogue.names[static_cast<size_t>(idx)]);
  ShowItem(idx);
  // DealPriceTiles gives one frame per tile, indexed alongside mNumbers below.
  const std::vector<int> frames = mr::DealPriceTiles(mRandom, mPrice, static_cast<int>(mNumbers.size()));
  for (size_t i = 0; i < mNumbers.size(); ++i) {
    Number& tile = *mNumbers[i];
    tile.highlighted = false;
    // GoHome cancels any flight, so each tile starts the round at home, unplaced and
    // unhighlighted.
    tile.GoHome();
    tile.placed = false;
    tile.SetDigit(frames[i]);
  }
  BindCheckPrice();
  Minigame::Open();
}

void MinigamePriceBuilder::StopRoll() {
  const TStr digits = mr::DigitsWithout(mPrice);
  // The pool is the price's digits plus one decoy drawn from the digits the price lacks. For "47"
  // the decoy comes from "01235689", giving for example "473".
  TStr pool = mPrice;
  pool.AppendChar(digits.CharAt(mr::DrawIndex(mRandom, digits.Length())));
  ShowTutorial();
  ShowItem(mItemIndex);
  mState = kPlaying;
  EnableButtons(true);
  if (mNumbers.empty()) return;
  // Tutorial step 0 asks for the last tile and step 1 for the first one, so these two spell the
  // price in order.
  if (mTutorialShowing) {
    // The tutorial's clicks build the price from the last tile and the
    // first; the middle one may repeat a digit.
    mNumbers.back()->SetDigit(mPrice.CharAt(0) - '0');
    mNumbers.front()->SetDigit(mPrice.CharAt(1) - '0');
    const int r = mr::DrawIndex(mRandom, pool.Length());
    if (mNumbers.size() > 1) mNumbers[1]->SetDigit(pool.CharAt(r) - '0');
    return;
  }
  // Outside the tutorial the tiles are dealt from the pool of price digits plus the decoy.
  const std::vector<int> frames = mr::DealTiles(mRandom, pool, static_cast<int>(mNumbers.size()));
  for (size_t i = 0; i < mNumbers.size(); ++i) {
    mNumbers[i]->highlighted = false;
    mNumbers[i]->SetDigit(frames[i]);
  }
}

void MinigamePriceBuilder::OnRollSteps(int steps) {
  // Zero or negative steps change nothing and play no sound. Each step otherwise reshuffles the
  // digits and advances the shown item once.
  if (steps <= 0) return;
  const std::vector<int> frames = mr::DealTiles(mRandom, "0123456789", static_cast<int>(mNumbers.size()));
  for (size_t i = 0; i < mNumbers.size(); ++i) mNumbers[i]->SetDigit(frames[i]);
  PlaySound(mChangeSound);
  for (int i = 0; i < steps; ++i) ShowNextItem();
}

void MinigamePriceBuilder::UpdatePlay(uint32_t) {
  // Once every digit is placed, hovering highlights nothing.
  if (mBuilt.Length() >= mPrice.Length()) return;
  int x = 0, y = 0;
  // The pointer is the tutorial's arrow when a tutorial is found, otherwise the settings' mouse
  // position, and (0, 0) when neither exists.
  Tutorial* tutorial = mTutorialShowing ? FindTutorial() : nullptr;
  if (tutorial) {
    const TVec2 arrow = tutorial->GetArrowPoint();
    x = static_cast<int>(arrow.x);
    y = static_cast<int>(arrow.y);
  } else if (const TSettings* settings = TSettings::Instance()) {
    x = settings->mouseX;
    y = settings->mouseY;
  }
  for (const auto& tile : mNumbers) {
    if (tile->HitTest(x, y)) {
      // The rollover sound plays only when a tile first becomes highlighted, not on every frame it
      // stays under the pointer.
      if (!tile->highlighted) PlaySound(mRolloverSound);
      tile->highlighted = true;
    } else {
      tile->highlighted = false;
    }
  }
}

void MinigamePriceBuilder::OnFlashTick(mr::ResultFlash::Tick tick) {
  // Only lit and dark ticks act: lit highlights the placed tiles, and dark clears every highlight.
  if (tick != mr::ResultFlash::kLit && tick != mr::ResultFlash::kDark) return;
  for (const auto& tile : mNumbers) tile->highlighted = tick == mr::ResultFlash::kLit && tile->placed;
}

bool MinigamePriceBuilder::OnMouseDown(const TPoint& point) {
  // Clicks count only while playing and while the tags still have room.
  if (mState != kPlaying || mBuilt.Length() >= mPrice.Length()) return false;
  Number* chosen = nullptr;
  const int step = mTutorialShowing ? GetTutorialStep() : -1;
  if (mTutorialShowing) {
    // During the tutorial only the asked tile can be picked: the last tile at step 0, the first at
    // step 1, none after that.
    Number* asked = step == 0 ? mNumbers.back().get() : step == 1 ? mNumbers.front().get() : nullptr;
    if (asked && asked->HitTest(point.x, point.y)) chosen = asked;
  } else {
    for (const auto& tile : mNumbers) {
      if (tile->HitTest(point.x, point.y)) {
        chosen = tile.get();
        break;
      }
    }
  }
  if (!chosen) return false;
  chosen->highlighted = false;
  chosen->placed = true;
  mBuilt += TStr::Format("%d", chosen->GetDigit());
  // The tag index is the digit count minus one, so the second digit goes to tag 1. With more
  // digits than slots, the tile stays where it is.
  const size_t tag = static_cast<size_t>(mBuilt.Length() - 1);
  const TVec2 to = tag < mTagPositions.size() ? mTagPositions[tag] : chosen->GetPosition();
  // The arrival id sends the flight's end to OnTransformComplete, which checks the price.
  chosen->callback = NewCallBack(kTileArrived);
  AddTweenStep(chosen, new TM_Move(mTagTime, 0, TVec2(kTweenCurrent, kTweenCurrent), to, kEasing));
  if (mTutorialShowing) {
    // The first tutorial click moves the tutorial on, and the second hides it.
    if (step == 0) {
      NextTutorialStep();
    } else {
      HideTutorial(true);
    }
  }
  PlaySound(mTagMoveSound);
  // The click is reported as handled only outside the tutorial.
  return step < 0;
}

void MinigamePriceBuilder::OnTransformComplete(int id) {
  if (id == kTileArrived) {
    CheckPrice();
    return;
  }
  // Ids other than a tile's arrival belong to the base transitions.
  Minigame::OnTransformComplete(id);
}

void MinigamePriceBuilder::CheckPrice() {
  // Checked once the tags hold as many digits as the price has (not one
  // fewer than the tiles, which only holds with three tiles).
  if (mState != kPlaying || mPrice.IsEmpty() || mBuilt.Length() != mPrice.Length()) return;
  // Clearing mBuilt after a match stops later arrivals from checking again.
  if (mBuilt == mPrice) {
    if (mStatus.text) mStatus.text->SetText(mSuccessText);
    Finish(true);
    mBuilt = TStr();
    return;
  }
  // AddStrike returns true on the last allowed strike. The status line then gives the real price,
  // and otherwise it gives how many digits are in place.
  if (AddStrike()) {
    if (mStatus.text) mStatus.text->SetText(mr::FormatText(mFailureText, {mCatalogue.prices[static_cast<size_t>(mItemIndex)]}));
  } else if (mStatus.text) {
    mStatus.text->SetText(mr::FormatText(mCorrectText, {mr::DigitsInPlace(mBuilt, mPrice), mBuilt}));
  }
  // Every wrong answer, including the last, returns all tiles home and empties the tags for
  // another try.
  for (const auto& tile : mNumbers) {
    tile->GoHome();
    tile->placed = false;
  }
  mBuilt = TStr();
}

void MinigamePriceBuilder::Finish(bool success) {
  MinigameRoll::Finish(success);
  // Clears every highlight after the base finish, so no tile stays lit.
  for (const auto& tile : mNumbers) tile->highlighted = false;
}

void MinigamePriceBuilder::DrawDigits(const TDrawSpec& origin) {
  for (const auto& tile : mNumbers) {
    if (tile->digit->GetTexture()) tile->digit->Draw(origin);
    // The highlight is drawn only over a highlighted tile that has a texture, and it follows the
    // tile wherever it flies.
    if (tile->highlighted && tile->highlight->GetTexture()) tile->highlight->Draw(tile->digit->GetSpec());
  }
}
