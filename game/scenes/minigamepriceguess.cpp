#include "game/scenes/minigamepriceguess.h"

#include <algorithm>

#include "Framework/src/audiomanager.h"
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

constexpr const char* kSource = "minigamepriceguess";
// The arrows' image entries: at rest, and lit.
constexpr int kArrowRest = 0;
constexpr int kArrowLit = 2;

using Table = std::unique_ptr<TLuaTable>;

float Float(const TLuaTable& t, const char* key) { return static_cast<float>(t.GetNumber(key, 0)); }
uint32_t Millis(const TWindowStyle& style, const char* key) {
  return static_cast<uint32_t>(std::max(0, style.GetInt(key, 0)));
}

}  // namespace

TWindow* MinigamePriceGuess::Create() { return new MinigamePriceGuess; }

MinigamePriceGuess::MinigamePriceGuess() {
  mCheckBinding.SetState(GetGameScriptState());
  if (mCheckBinding.GetState()) mCheckBinding.BindMember("CheckPrice", this, &MinigamePriceGuess::CheckPrice);
}

MinigamePriceGuess::~MinigamePriceGuess() {
  scenestyle::UnregisterSound(mChangeSound);
  scenestyle::UnregisterSound(mCelebrationSound);
}

void MinigamePriceGuess::PostInit(TWindowStyle* style) {
  Minigame::PostInit(style);
  std::vector<Table> tables;
  Table font;
  if (!mr::RequireGameTables(style,
                             {{"item", "itemTable", 76},
                              {"animation", "animationTable", 81},
                              {"status", "statusTable", 86},
                              {"numbers", "numberTable", 91}},
                             2, {"font", "statusFontTable", 96}, kSource, &tables, &font)) {
    return;
  }
  const TLuaTable& item = *tables[0];
  const TLuaTable& animation = *tables[1];
  const TLuaTable& status = *tables[2];
  const TLuaTable& numbers = *tables[3];

  mChangeSound = scenestyle::RegisterSound(style->GetString("soundnumberchange", ""));
  mCelebrationSound = scenestyle::RegisterSound(style->GetString("soundcelebration", ""));

  const TStr outlineColour = status.GetString("outlinecolor", "");
  const int outlineWidth = static_cast<int>(status.GetNumber("outlinewidth", 0));
  mItemPicture->GetSpec().SetPosition(Float(item, "x"), Float(item, "y"));
  auto outlined = [&](const char* key) {
    return TStr::Format("<outline color='%s' size='%d'>%s</outline>", outlineColour.CStr(), outlineWidth,
                        scenestyle::LookUp(item.GetString(key, "")).CStr());
  };
  mHigherText = outlined("higher");
  mLowerText = outlined("lower");
  mFailureText = outlined("failure");
  mSuccessText = outlined("success");

  mUpButton = KindCast<Button>(FindChild("arrowup", -1));
  mDownButton = KindCast<Button>(FindChild("arrowdown", -1));
  mr::AppendControls(this, {"title", "strikes", "check", "currency", "arrowup", "arrowdown"}, kSource, 110,
                     &mControls);

  mStartSpeed = Float(animation, "buttonstartspeed");
  mDeceleration = Float(animation, "buttondeceleration");
  mStep = Float(animation, "buttonstep");
  ReadShopTimes(animation, "button");

  mHoldTiming.pause = Millis(*style, "scrolltimepause");
  mHoldTiming.minimum = Millis(*style, "scrollminspeed");
  mHoldTiming.maximum = Millis(*style, "scrollmaxspeed");
  mHoldTiming.decrease = Millis(*style, "scrollspeeddec");

  const TStr image = numbers.GetString("image", "");
  const float y = Float(numbers, "y");
  for (const char* x : {"firstx", "secondx"}) {
    TAnimatedSpritePtr roller = TAnimatedSprite::Create(0);
    roller->SetTexture(TAnimatedTexture::Get(image));
    roller->GetSpec().SetPosition(Float(numbers, x), y);
    mRollers.push_back(roller);
  }
  MakeStatusText(status, *font);
}

int MinigamePriceGuess::GetGuess() const {
  if (mRollers.size() < 2) return 0;
  return mr::ReadRollers(mRollers[0]->GetFrame(), mRollers[1]->GetFrame());
}

void MinigamePriceGuess::ShowDigits(const TStr& digits) {
  for (size_t i = 0; i < mRollers.size() && static_cast<int>(i) < digits.Length(); ++i) {
    mRollers[i]->SetFrame(digits.CharAt(static_cast<int>(i)) - '0');
  }
}

void MinigamePriceGuess::Randomize() {
  const int tens = mr::DrawIndex(mRandom, 10);
  const int ones = 5 * mr::DrawIndex(mRandom, 2);
  if (mRollers.size() < 2) return;
  mRollers[0]->SetFrame(tens);
  mRollers[1]->SetFrame(ones);
}

void MinigamePriceGuess::Open() {
  std::vector<int> prices(mItemPrices.begin(), mItemPrices.end());
  const int idx = mr::DrawFittingItem(mRandom, prices, mr::FitsPriceGuess);
  if (idx < 0) {
    // Drawing on would never end: the game is not opened.
    ReportError("no catalogue item priced below 100 in steps of 5", kSource, 180, false);
    return;
  }
  ShowItem(idx);
  mPrice = mItemPrices[static_cast<size_t>(idx)];
  mItemName = scenestyle::LookUp(mItemNames[static_cast<size_t>(idx)]);
  if (mStatusText) mStatusText->SetText(TStr());
  mHold.Reset(mHoldTiming.maximum);
  mItemIndex = idx;
  mFlashTimer = 0;
  mFlash.Reset();
  mHintTimer = 0;
  Randomize();
  mCheckBinding.SetState(GetGameScriptState());
  if (mCheckBinding.GetState()) mCheckBinding.BindMember("CheckPrice", this, &MinigamePriceGuess::CheckPrice);
  Minigame::Open();
}

void MinigamePriceGuess::OnOpened() {
  Minigame::OnOpened();
  mRoll.Start(mStartSpeed);
  mState = kRolling;
  EnableButtons(false);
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
  if (mTutorialShowing) {
    if (Button* check = KindCast<Button>(FindChild("check", -1))) check->SetEnabled(false);
  }
}

void MinigamePriceGuess::Unlock(Button* button) {
  if (!button->IsDisabled()) return;
  // Enabling clears the lock and any release still asked for.
  button->SetEnabled(true);
  button->ShowImageEntry(kArrowRest);
}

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
    button->SetDisabled(true);
    button->RequestRelease();
    const bool pointed = tutorial && rect.Contains(static_cast<int>(arrow.x), static_cast<int>(arrow.y));
    button->ShowImageEntry(pointed ? kArrowLit : kArrowRest);
  }
}

bool MinigamePriceGuess::Update() {
  if (mPaused) return Minigame::Update();
  const DeltaTime* clock = DeltaTime::Instance();
  const uint32_t dt = clock ? static_cast<uint32_t>(std::max(0, clock->GetDelta())) : 0;
  switch (mState) {
    case kRolling: {
      bool stopped = false;
      const int steps = mRoll.Advance(dt, mDeceleration, mStep, &stopped);
      if (stopped) {
        StopRoll();
        break;
      }
      for (int i = 0; i < steps; ++i) {
        ShowNextItem();
        Randomize();
        PlaySound(mChangeSound);
      }
      break;
    }
    case kPlaying: {
      if (mTutorialShowing) GuardArrows();
      const bool up = mUpButton && mUpButton->IsHeld();
      const bool held = up || (mDownButton && mDownButton->IsHeld());
      const int steps = mHold.Update(held, dt, mHoldTiming);
      for (int i = 0; i < steps; ++i) Scroll(up);
      break;
    }
    default:
      break;
  }
  const mr::ResultFlash::Tick tick = StepShopStates(dt);
  if (tick != mr::ResultFlash::kNone) {
    ShowArrowEntry(tick == mr::ResultFlash::kLit ? kArrowLit : kArrowRest);
    PlaySound(mCelebrationSound);
  }
  if (mState != kRolling) ItemToolTip(mItemName);
  return Minigame::Update();
}

void MinigamePriceGuess::Scroll(bool up) {
  ShowDigits(mr::StepRollers(GetGuess(), up));
  PlaySound(mChangeSound);
  if (!mTutorialShowing) return;
  if (Button* check = KindCast<Button>(FindChild("check", -1))) check->SetEnabled(true);
  for (Button* button : {mUpButton, mDownButton}) {
    if (button) Unlock(button);
  }
  HideTutorial(true);
}

void MinigamePriceGuess::CheckPrice() {
  if (mState != kPlaying) return;
  const int guess = GetGuess();
  if (guess == mPrice) {
    if (mStatusText) mStatusText->SetText(mSuccessText);
    Finish(true);
    return;
  }
  const bool last = AddStrike();
  if (!mStatusText) return;
  if (last) {
    mStatusText->SetText(mr::FormatText(mFailureText, {mPrice}));
  } else {
    mStatusText->SetText(mPrice > guess ? mHigherText : mLowerText);
  }
}

void MinigamePriceGuess::OnStrikeShown() {
  Minigame::OnStrikeShown();
  if (mStrikeCount == mMaxStrikes) Finish(false);
}

void MinigamePriceGuess::Finish(bool success) {
  Minigame::Finish(success);
  mState = kResultFlash;
  mFlash.Reset();
  ShowDigits(mr::TwoDigits(mPrice));
}

void MinigamePriceGuess::PlaySuccess() { StartSuccessSequence(); }

void MinigamePriceGuess::Draw() {
  End2dScope block;
  Begin2dUnlessOpen(block);
  Minigame::Draw();
  if (!TRenderer::Existing() || !TRenderer::Existing()->IsIn2d()) return;
  if (!ShowsGameContent()) return;
  const TDrawSpec origin;
  if (mItemPicture->GetTexture()) mItemPicture->Draw(origin);
  for (const TAnimatedSpritePtr& roller : mRollers) {
    if (roller->GetTexture()) roller->Draw(origin);
  }
}
