/*
 * Runs the price guess game on top of the roll base. PostInit reads the description into
 * PriceGuessLooks, builds the four outlined status texts, finds the arrow buttons, sets the
 * hold-repeat timing and creates the two rollers. Open draws an item whose price fits, shows it
 * and randomizes the rollers; during the roll OnRollSteps moves the picture and rollers on, and
 * StopRoll enters kPlaying. In play, UpdatePlay turns held arrows into Scroll steps, and
 * CheckPrice compares GetGuess with mPrice, finishing on a match or adding a strike. Finish leaves
 * the rollers on the true price.
 */
#include "game/scenes/minigamepriceguess.h"

#include <algorithm>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/button.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/settings.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/renderer.h"
#include "engine/script/luatable.h"
#include "engine/ui/windowstyle.h"
#include "game/scenes/scenestyle.h"
#include "game/scenes/tutorial.h"

namespace mr = minigamerules;

namespace {

using minigamelooks::Millis;

// The source name given with every style and control report from this game, next to each report's
// own line number.
constexpr const char* kSource = "minigamepriceguess";
// The arrows' image entries: at rest, and lit.
constexpr int kArrowRest = 0;
constexpr int kArrowLit = 2;

using Looks = PriceGuessLooks;

// A key built with this report is marked required, so a description without that table fails with
// the label, kSource and the given line.
constexpr TStyleReport Required(const char* label, int line) { return {label, kSource, line, true}; }

// The four labels are string-table keys; PostInit looks each up and wraps it in outline markup.
constexpr TStyleKey<Looks::Item> kItemKeys[] = {
    StyleVec2("x", "y", &Looks::Item::position),
    StyleString("higher", &Looks::Item::higher),
    StyleString("lower", &Looks::Item::lower),
    StyleString("failure", &Looks::Item::failure),
    StyleString("success", &Looks::Item::success),
};
// The five roll key names handed to the shared roll keys; the list ends in nullptr.
constexpr const char* kAnimationNames[] = {"buttonstartspeed",  "buttondeceleration", "buttonstep",
                                           "buttonflashamount", "buttonflashdelay",   nullptr};
constexpr TStyleKey<Looks::Numbers> kNumberKeys[] = {
    StyleString("image", &Looks::Numbers::image),
    StyleFloat("firstx", &Looks::Numbers::firstX),
    StyleFloat("secondx", &Looks::Numbers::secondX),
    StyleFloat("y", &Looks::Numbers::y),
};
// The status line's outline and, after every other table, its font.
constexpr TStyleKey<MinigameStatusLooks> kStatusMoreKeys[] = {
    StyleNested<&MinigameStatusLooks::font, kStyleFontKeys>("font", Required("statusFontTable", 96)),
    StyleString("outlinecolor", &MinigameStatusLooks::outlineColour),
    StyleInt("outlinewidth", &MinigameStatusLooks::outlineWidth),
};

// "status" is read twice: first the shared status keys as a required table, then font and outline
// from the same table, so a missing font is reported only after every other table has been
// checked. The four scroll integers become hold timing through Millis in PostInit.
constexpr TStyleKey<Looks> kPriceGuessKeys[] = {
    StyleNested<&Looks::item, kItemKeys>("item", Required("itemTable", 76)),
    StyleNested<&Looks::animation, minigamelooks::kRollKeys<kAnimationNames>>("animation",
                                                                              Required("animationTable", 81)),
    StyleNested<&Looks::status, minigamelooks::kStatusKeys>("status", Required("statusTable", 86)),
    StyleNested<&Looks::numbers, kNumberKeys>("numbers", Required("numberTable", 91)),
    StyleNested<&Looks::status, kStatusMoreKeys>("status"),
    StyleString("soundnumberchange", &Looks::changeSound),
    StyleString("soundcelebration", &Looks::celebrationSound),
    StyleInt("scrolltimepause", &Looks::scrollPause),
    StyleInt("scrollminspeed", &Looks::scrollMin),
    StyleInt("scrollmaxspeed", &Looks::scrollMax),
    StyleInt("scrollspeeddec", &Looks::scrollDecrease),
};

}  // namespace

TWindow* MinigamePriceGuess::Create() { return new MinigamePriceGuess; }

// BindCheckPrice is called here and again on each Open.
MinigamePriceGuess::MinigamePriceGuess() { BindCheckPrice(); }

MinigamePriceGuess::~MinigamePriceGuess() = default;

void MinigamePriceGuess::PostInit(TWindowStyle* style) {
  Minigame::PostInit(style);
  PriceGuessLooks looks;
  // If reading fails, the rollers stay empty and the arrows null; GetGuess then returns 0 and each
  // arrow use checks for null.
  if (!ReadStyle(*style, kPriceGuessKeys, looks, ReportError)) return;
  RegisterRollSounds(looks.changeSound, looks.celebrationSound);

  mCatalogue.itemPicture->GetSpec().SetPosition(looks.item.position);
  // With outline colour "red", width 2 and a looked-up text "Higher", this gives "<outline
  // color='red' size='2'>Higher</outline>".
  auto outlined = [&](const TStr& label) {
    return TStr::Format("<outline color='%s' size='%d'>%s</outline>", looks.status.outlineColour.CStr(),
                        looks.status.outlineWidth, scenestyle::LookUp(label).CStr());
  };
  mHigherText = outlined(looks.item.higher);
  mLowerText = outlined(looks.item.lower);
  mFailureText = outlined(looks.item.failure);
  mSuccessText = outlined(looks.item.success);

  // Either arrow may be null; every later use checks it.
  mUpButton = KindCast<Button>(FindChild("arrowup", -1));
  mDownButton = KindCast<Button>(FindChild("arrowdown", -1));
  mr::AppendControls(this, {"title", "strikes", "check", "currency", "arrowup", "arrowdown"}, kSource, 110,
                     &mControls);

  UseAnimation(looks.animation);
  mHoldTiming.pause = Millis(looks.scrollPause);
  mHoldTiming.minimum = Millis(looks.scrollMin);
  mHoldTiming.maximum = Millis(looks.scrollMax);
  mHoldTiming.decrease = Millis(looks.scrollDecrease);

  // Roller 0 is the tens digit and roller 1 the ones, each starting on frame 0 at (x, y).
  for (float x : {looks.numbers.firstX, looks.numbers.secondX}) {
    TAnimatedSpritePtr roller = TAnimatedSprite::Create(0);
    roller->SetTexture(TAnimatedTexture::Get(looks.numbers.image));
    roller->GetSpec().SetPosition(x, looks.numbers.y);
    mRollers.push_back(roller);
  }
  MakeStatusText(looks.status);
}

int MinigamePriceGuess::GetGuess() const {
  // Fewer than two rollers means PostInit stopped early.
  if (mRollers.size() < 2) return 0;
  return mr::ReadRollers(mRollers[0]->GetFrame(), mRollers[1]->GetFrame());
}

void MinigamePriceGuess::ShowDigits(const TStr& digits) {
  for (size_t i = 0; i < mRollers.size() && static_cast<int>(i) < digits.Length(); ++i) {
    // Each character minus '0' becomes the frame: "35" puts frame 3 on the tens roller and 5 on
    // the ones; the loop stops at the shorter of the string and the rollers.
    mRollers[i]->SetFrame(digits.CharAt(static_cast<int>(i)) - '0');
  }
}

void MinigamePriceGuess::Randomize() {
  // Both draws come before the size check, so mRandom advances the same with or without rollers.
  const int tens = mr::DrawIndex(mRandom, 10);
  const int ones = 5 * mr::DrawIndex(mRandom, 2);
  if (mRollers.size() < 2) return;
  mRollers[0]->SetFrame(tens);
  mRollers[1]->SetFrame(ones);
}

void MinigamePriceGuess::Open() {
  // The draw returns -1 when no price fits, and then nothing below runs.
  std::vector<int> prices(mCatalogue.prices.begin(), mCatalogue.prices.end());
  const int idx = mr::DrawFittingItem(mRandom, prices, mr::FitsPriceGuess);
  if (idx < 0) {
    // Drawing on would never end: the game is not opened.
    ReportError("no catalogue item priced below 100 in steps of 5", kSource, 180, false);
    return;
  }
  ShowItem(idx);
  mPrice = mCatalogue.prices[static_cast<size_t>(idx)];
  mItemName = scenestyle::LookUp(mCatalogue.names[static_cast<size_t>(idx)]);
  // Clears the previous round's status text before the new roll.
  if (mStatus.text) mStatus.text->SetText(TStr());
  mHold.Reset(mHoldTiming.maximum);
  mItemIndex = idx;
  mShop.Reset();
  Randomize();
  BindCheckPrice();
  // The base's Open runs last, after the item, price and rollers are set.
  Minigame::Open();
}

void MinigamePriceGuess::EnableButtons(bool on) {
  Minigame::EnableButtons(on);
  if (mUpButton) mUpButton->SetEnabled(on);
  if (mDownButton) mDownButton->SetEnabled(on);
}

void MinigamePriceGuess::ShowArrowEntry(int entry) {
  if (mUpButton) mUpButton->ShowImageEntry(entry);
  if (mDownButton) mDownButton->ShowImageEntry(entry);
}

void MinigamePriceGuess::StopRoll() {
  ShowTutorial();
  ShowItem(mItemIndex);
  mState = kPlaying;
  ShowArrowEntry(kArrowRest);
  EnableButtons(true);
  // Check stays disabled while the tutorial shows, even after the general enabling above; Scroll
  // enables it once the player moves a roller.
  if (mTutorialShowing) {
    if (Button* check = KindCast<Button>(FindChild("check", -1))) check->SetEnabled(false);
  }
}

void MinigamePriceGuess::Unlock(Button* button) {
  // Only a disabled arrow is changed; an enabled one keeps its current image entry.
  if (!button->IsDisabled()) return;
  // Enabling clears the lock and any release still asked for.
  button->SetEnabled(true);
  button->ShowImageEntry(kArrowRest);
}

// Runs each frame while the tutorial shows. Without settings the mouse counts as (0, 0), and
// without a tutorial the arrow point (-1, -1) lies inside no button.
void MinigamePriceGuess::GuardArrows() {
  const TSettings* settings = TSettings::Instance();
  const int mouseX = settings ? settings->mouseX : 0;
  const int mouseY = settings ? settings->mouseY : 0;
  Tutorial* tutorial = FindTutorial();
  const TVec2 arrow = tutorial ? tutorial->GetArrowPoint() : TVec2(-1, -1);
  for (Button* button : {mUpButton, mDownButton}) {
    if (!button) continue;
    const TRect rect = button->GetScreenRect();
    if (rect.Contains(mouseX, mouseY)) {
      Unlock(button);
      continue;
    }
    // Each frame, an arrow not under the mouse is disabled and asked to release, so a hold begun
    // on it ends.
    button->SetDisabled(true);
    button->RequestRelease();
    const bool pointed = tutorial && rect.Contains(static_cast<int>(arrow.x), static_cast<int>(arrow.y));
    button->ShowImageEntry(pointed ? kArrowLit : kArrowRest);
  }
}

void MinigamePriceGuess::OnRollSteps(int steps) {
  // Each step advances the picture, the rollers and the change sound once; zero steps does
  // nothing.
  for (int i = 0; i < steps; ++i) {
    ShowNextItem();
    Randomize();
    PlaySound(mChangeSound);
  }
}

void MinigamePriceGuess::UpdatePlay(uint32_t dt) {
  if (mTutorialShowing) GuardArrows();
  // With both arrows held, up wins; Scroll goes down only when up is not held.
  const bool up = mUpButton && mUpButton->IsHeld();
  const bool held = up || (mDownButton && mDownButton->IsHeld());
  const int steps = mHold.Update(held, dt, mHoldTiming);
  for (int i = 0; i < steps; ++i) Scroll(up);
}

void MinigamePriceGuess::OnFlashTick(mr::ResultFlash::Tick tick) {
  ShowArrowEntry(tick == mr::ResultFlash::kLit ? kArrowLit : kArrowRest);
}

void MinigamePriceGuess::Scroll(bool up) {
  // The next guess comes from the current one: StepRollers returns its digits, which ShowDigits
  // puts back on the rollers.
  ShowDigits(mr::StepRollers(GetGuess(), up));
  PlaySound(mChangeSound);
  // The first scroll during the tutorial enables Check, frees both arrows and hides the tutorial.
  if (!mTutorialShowing) return;
  if (Button* check = KindCast<Button>(FindChild("check", -1))) check->SetEnabled(true);
  for (Button* button : {mUpButton, mDownButton}) {
    if (button) Unlock(button);
  }
  HideTutorial(true);
}

void MinigamePriceGuess::CheckPrice() {
  // Ignored during the roll and after the result, so a script call then costs no strike.
  if (mState != kPlaying) return;
  const int guess = GetGuess();
  if (guess == mPrice) {
    if (mStatus.text) mStatus.text->SetText(mSuccessText);
    Finish(true);
    return;
  }
  // The strike is counted even when there is no status text to show it.
  const bool last = AddStrike();
  if (!mStatus.text) return;
  if (last) {
    mStatus.text->SetText(mr::FormatText(mFailureText, {mPrice}));
  } else {
    // A guess of 20 against a price of 35 shows the higher text.
    mStatus.text->SetText(mPrice > guess ? mHigherText : mLowerText);
  }
}

void MinigamePriceGuess::Finish(bool success) {
  MinigameRoll::Finish(success);
  ShowDigits(mr::TwoDigits(mPrice));
}

void MinigamePriceGuess::DrawDigits(const TDrawSpec& origin) {
  for (const TAnimatedSpritePtr& roller : mRollers) {
    // A roller whose image could not be loaded has no texture and is skipped.
    if (roller->GetTexture()) roller->Draw(origin);
  }
}
