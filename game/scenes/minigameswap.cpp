/*
 * Runs the shared round of the swap games and leaves places, pieces, drawing and paths to the
 * subclass. UseCommon turns the looks into sounds, texts and times, and Open deals items and
 * scrambles them instantly. OnOpened starts the visible shuffle: Update asks for the next swap
 * each time OnTransformComplete sets mSwapDone, until Shuffle returns false and EndShuffle starts
 * play. Clicks select one place and then swap with a second, and Check counts the pieces that are
 * home. After the last strike, Update makes reveal swaps one by one until none is left, then calls
 * Finish(false); mState, mSwapDone and mSelection/mSelected carry the round between these calls.
 */
#include "game/scenes/minigameswap.h"

#include <algorithm>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/button.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/settings.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tooltip.h"
#include "engine/graphics/renderer.h"
#include "game/scenes/scenestyle.h"
#include "game/scenes/tutorial.h"

namespace {

using minigamelooks::Millis;

// Passed as the last argument of both flights of a swap, so the two pieces share time and easing.
constexpr float kEasing = -0.5f;

void PutAt(TM_Transform* target, TVec2 point) { target->drawing->matrix.SetTranslation(point.x, point.y); }

void SetButtonEnabled(TWindow* game, const char* name, bool on) {
  // Nothing happens when no child has that name or the child is not a Button.
  if (Button* button = KindCast<Button>(game->FindChild(name, -1))) button->SetEnabled(on);
}

}  // namespace

MinigameSwap::MinigameSwap(const char* checkFunction, const MinigameSwapKeys& keys)
    : mKeys(keys), mCheckBinding(GetGameScriptState()) {
  // Without a script state nothing is bound, and Check is then reachable only from C++.
  if (mCheckBinding.GetState()) mCheckBinding.BindMember(checkFunction, this, &MinigameSwap::Check);
}

MinigameSwap::~MinigameSwap() {
  // The status fades call back into this game.
  RemoveTransforms(&mStatus.target);
  // The transforms are removed and the callback cleared, so a fade that ends later cannot call
  // into the destroyed game.
  mStatus.target.callback = nullptr;
  // Releases exactly the three keys registered in UseCommon.
  for (const TStr& key : {mClickSound, mHoverSound, mSwapSound}) scenestyle::UnregisterSound(key);
}

// --- Description -------------------------------------------------------------------

int MinigameSwap::UseCommon(const MinigameSwapLooks& looks) {
  mClickSound = scenestyle::RegisterSound(looks.clickSound);
  mHoverSound = scenestyle::RegisterSound(looks.hoverSound);
  mSwapSound = scenestyle::RegisterSound(looks.swapSound);
  auto text = [&](const TStr& value) {
    // With dropFirst, "#Well done" becomes "Well done"; an empty text is kept as it is instead of
    // skipping past its end.
    return mKeys.dropFirst && !value.IsEmpty() ? TStr(value.CStr() + 1) : value;
  };
  mSuccessText = text(looks.success);
  mFailureText = text(looks.failure);
  mCorrectText = text(looks.correct);
  mSwapTime = Millis(looks.swapTime);
  mBulge = Millis(looks.bulge);
  mShuffleTime = Millis(looks.shuffleTime);
  mShuffleMax = Millis(looks.shuffleMax);
  // The flash amount is narrowed to int32_t; the other three values are passed unconverted.
  mShop.Set(static_cast<int32_t>(Millis(looks.flashAmount)), looks.flashDelay, looks.statusFadeTime, looks.hintDelay);
  MakeStatusText(looks.status);
  mStatus.text->SetText(minigamerules::FormatText(mCorrectText, {0}));
  // A negative place count from the looks becomes 0.
  return std::max(0, looks.placeCount);
}

void MinigameSwap::FinishPostInit(TWindowStyle* style) {
  mSelection = -1;
  // One flag per place; IsSelected reads it for the hover light.
  mSelected.assign(static_cast<size_t>(PlaceCount()), 0);
  minigamerules::AppendControls(this, {"strikes", "title", "check"}, mKeys.source, mKeys.controlsLine, &mControls);
  Minigame::PostInit(style);
}

// --- The round -----------------------------------------------------------------------

void MinigameSwap::Open() {
  const int n = PlaceCount();
  const bool below100 = !DealsAnyPrice();
  // Either would draw forever: no other place to shuffle with, or no item
  // left that the bands still take.
  if (n < 2) {
    ReportError(TStr::Format("minigame needs two places to shuffle, has %d", n), mKeys.source, mKeys.dealLine,
                false);
    mState = kFinished;
    return;
  }
  if (!minigamerules::CanDealBands(mCatalogue.prices, mCatalogue.low, mCatalogue.medium, n, below100)) {
    // The two failures report adjacent lines (dealLine and dealLine + 1) so they can be told
    // apart.
    ReportError(TStr::Format("minigame catalogue cannot fill %d places", n), mKeys.source, mKeys.dealLine + 1, false);
    mState = kFinished;
    return;
  }
  std::vector<int> chosen;
  minigamerules::DealBands(mRandom, mCatalogue.prices, mCatalogue.low, mCatalogue.medium, n, below100, &chosen);
  SetItems(chosen);
  mSelection = -1;
  mSelected.assign(static_cast<size_t>(n), 0);
  mShuffleCount = 0;
  mSwapDone = false;
  // With atOnce, each swap uses time 0, so nothing flies and no state changes before the base
  // opens.
  Shuffle(true);
  mStatus.text->SetText("");
  mShop.hintTimer = 0;
  mShop.flashTimer = 0;
  mShop.flash.Reset();
  Minigame::Open();
}

bool MinigameSwap::Shuffle(bool atOnce) {
  const int n = PlaceCount();
  if (atOnce) {
    for (int i = 0; i < n; ++i) {
      const int j = minigamerules::DrawOtherPlace(mRandom, n, i);
      if (j >= 0) Swap(i, j, 0);
    }
    return true;
  }
  ++mShuffleCount;
  int a = -1, b = -1;
  // With mShuffleMax 3, calls 1 to 3 make random swaps and calls from 4 on make fix-up swaps,
  // until FixUpSwap finds none and the shuffle ends.
  if (mShuffleCount <= mShuffleMax) {
    a = minigamerules::DrawIndex(mRandom, n);
    b = minigamerules::DrawOtherPlace(mRandom, n, a);
    if (b < 0) return false;
  } else {
    int home = -1, other = -1;
    if (!minigamerules::FixUpSwap(mRandom, Held(), &home, &other)) return false;
    a = other;
    b = home;
  }
  Swap(a, b, mShuffleTime);
  // This overrides the kSwapping that Swap set, so the landing sets mSwapDone for Update instead
  // of returning to play.
  mState = kShuffling;
  // A swap without a flight has no end to wait for.
  if (mShuffleTime == 0) mSwapDone = true;
  return true;
}

void MinigameSwap::Swap(int a, int b, uint32_t time) {
  Exchange(a, b);
  if (time > 0) {
    mState = kSwapping;
    const TVec2 restA = PieceAt(a);
    const TVec2 restB = PieceAt(b);
    const TVec2 originA = PlaceOrigin(a);
    const TVec2 originB = PlaceOrigin(b);
    // B's piece seen from A's origin: with A's origin at (0,0), B's at (100,0) and restB at (0,0),
    // d is (100,0).
    const TVec2 d(restB.x + originB.x - originA.x, restB.y + originB.y - originA.y);
    std::vector<TVec2> pathA, pathB;
    SwapPaths(d, restA, restB, static_cast<float>(mBulge), &pathA, &pathB);
    TM_Transform* targetA = PieceTarget(a);
    TM_Transform* targetB = PieceTarget(b);
    // Only A's flight reports the landing; both flights share one time, so a single report covers
    // the swap.
    targetA->callback = NewCallBack(kSwapDone);
    PutAt(targetA, pathA.front());
    PutAt(targetB, pathB.front());
    AddTweenStep(targetA, new TM_MovePath(pathA, time, 0.0f, kEasing));
    AddTweenStep(targetB, new TM_MovePath(pathB, time, 0.0f, kEasing));
    PlaySound(mSwapSound);
  }
  // Any swap while the tutorial shows ends it and re-enables the check that EndShuffle disabled.
  if (mTutorialShowing) {
    SetButtonEnabled(this, "check", true);
    HideTutorial(true);
  }
}

std::vector<int> MinigameSwap::Held() const {
  std::vector<int> held;
  for (int i = 0; i < PlaceCount(); ++i) held.push_back(KeyAt(i));
  return held;
}

int MinigameSwap::CountInPlace() const { return minigamerules::CountInPlace(Held()); }

void MinigameSwap::OnOpened() {
  mState = kPlaying;
  EnableControls(true);
  EnableButtons(false);
  mSwapDone = false;
  // Nothing left to shuffle (no random swaps asked for and none home after
  // the first shuffle): play starts at once.
  if (!Shuffle(false)) EndShuffle();
}

void MinigameSwap::EndShuffle() {
  ShowTutorial();
  mState = kPlaying;
  EnableButtons(true);
  // The check stays off until the tutorial's swap turns it back on in Swap.
  if (mTutorialShowing) SetButtonEnabled(this, "check", false);
}

void MinigameSwap::Check() {
  if (mState != kPlaying) return;
  const int c = CountInPlace();
  // Success only when every place holds its home piece; otherwise a strike, and AddStrike's result
  // picks the failure text or the count of correct pieces.
  if (c == PlaceCount()) {
    mStatus.text->SetText(mSuccessText);
    Finish(true);
    return;
  }
  const bool last = AddStrike();
  mStatus.text->SetText(last ? mFailureText : minigamerules::FormatText(mCorrectText, {c}));
}

void MinigameSwap::OnStrikeShown() {
  Minigame::OnStrikeShown();
  // On the final strike, mSwapDone is preset so the next Update makes the first reveal swap
  // without waiting for a landing.
  if (mStrikes.count == mStrikes.max) {
    mState = kRevealing;
    mSwapDone = true;
    EnableButtons(false);
  }
}

void MinigameSwap::Finish(bool success) {
  Minigame::Finish(success);
  mState = kResultFlash;
  // Starts on the last place so that FlashTick's first step wraps around to place 0.
  mSelection = PlaceCount() - 1;
  mShop.flash.Reset();
}

void MinigameSwap::OnTransformComplete(int id) {
  if (id != kSwapDone) {
    Minigame::OnTransformComplete(id);
    return;
  }
  if (mState == kShuffling || mState == kRevealing) {
    mSwapDone = true;
  } else if (mState == kSwapping) {
    // Only a player's swap returns to play: a game closed while the tags
    // flew is left closing.
    mState = kPlaying;
  }
}

// --- Per frame ---------------------------------------------------------------------

bool MinigameSwap::Update() {
  if (IsPaused()) return true;
  const DeltaTime* clock = DeltaTime::Instance();
  // A negative delta counts as 0, as does a missing clock.
  const uint32_t dt = clock ? static_cast<uint32_t>(std::max(0, clock->GetDelta())) : 0;
  switch (mState) {
    case kShuffling:
      if (mSwapDone) {
        mSwapDone = false;
        if (!Shuffle(false)) EndShuffle();
      }
      break;
    case kRevealing:
      if (mSwapDone) {
        mSwapDone = false;
        int i = -1, j = -1;
        // Each landing brings the next reveal swap; when RevealSwap finds none, the round fails.
        if (minigamerules::RevealSwap(Held(), &i, &j)) {
          Swap(i, j, mShuffleTime);
          // Swap may have set kSwapping when it had a time; resetting it keeps the landing feeding
          // the reveal.
          mState = kRevealing;
          if (mShuffleTime == 0) mSwapDone = true;
        } else {
          Finish(false);
        }
      }
      break;
    case kPlaying:
      HoverPlaces();
      break;
    default:
      break;
  }
  // Stepped in every state, so the result flash runs after play has ended.
  switch (StepShopStates(dt)) {
    case minigamerules::ResultFlash::kLit:
    case minigamerules::ResultFlash::kDark:
      FlashTick();
      break;
    case minigamerules::ResultFlash::kDone:
      for (int i = 0; i < PlaceCount(); ++i) SetLit(i, false);
      break;
    case minigamerules::ResultFlash::kNone:
      break;
  }
  ShowToolTip();
  return Minigame::Update();
}

void MinigameSwap::FlashTick() {
  const int n = PlaceCount();
  if (n == 0) return;
  if (mSelection >= 0 && mSelection < n) SetLit(mSelection, false);
  // Advances with wrap-around: with 3 places, 0 goes to 1, 1 goes to 2, and 2 goes back to 0.
  mSelection = mSelection >= 0 && mSelection + 1 < n ? mSelection + 1 : 0;
  SetLit(mSelection, true);
  PlaySound(mHoverSound);
}

void MinigameSwap::HoverPlaces() {
  TPoint arrow;
  if (mTutorialShowing) {
    if (Tutorial* tutorial = FindTutorial()) {
      const TVec2 at = tutorial->GetArrowPoint();
      arrow = TPoint{static_cast<int>(at.x), static_cast<int>(at.y)};
    }
  }
  const TSettings* settings = TSettings::Instance();
  const TPoint mouse = settings ? TPoint{settings->mouseX, settings->mouseY} : TPoint{};
  for (int i = 0; i < PlaceCount(); ++i) {
    // While the tutorial shows, the arrow point is given only to the place it hits; every other
    // place gets a default point.
    const TPoint point = mTutorialShowing ? (PlaceHit(i, arrow) ? arrow : TPoint{}) : mouse;
    if (IsSelected(i) || PlaceHit(i, point)) {
      const bool wasLit = IsLit(i);
      SetLit(i, true);
      // The hover sound plays only when a place first lights, not on every frame it stays lit.
      if (!wasLit) PlaySound(mHoverSound);
    } else {
      SetLit(i, false);
    }
  }
}

void MinigameSwap::ShowToolTip() {
  if (!mToolTip) return;
  const TSettings* settings = TSettings::Instance();
  const TPoint mouse = settings ? TPoint{settings->mouseX, settings->mouseY} : TPoint{};
  for (int i = 0; i < PlaceCount(); ++i) {
    // The tooltip shows the first item under the mouse; with none under it, the tooltip is hidden.
    if (ItemHit(i, mouse)) {
      mToolTip->Show(NameAt(i), mouse);
      return;
    }
  }
  mToolTip->Hide(false);
}

bool MinigameSwap::OnMouseDown(const TPoint& point) {
  // Clicks are ignored during flights (kSwapping), shuffles, the reveal and the result.
  if (mState != kPlaying) return false;
  const int n = PlaceCount();
  if (mTutorialShowing) {
    const int step = GetTutorialStep();
    const int place = TutorialPlace(step);
    // In the tutorial only the asked place counts; step 0 selects it and step 1 swaps with it, and
    // the click is reported unhandled either way.
    if (place < 0 || place >= n || !PlaceHit(place, point)) return false;
    if (step == 0) {
      mSelection = place;
      mSelected[static_cast<size_t>(place)] = 1;
      NextTutorialStep();
    } else if (step == 1 && mSelection >= 0) {
      const int selected = mSelection;
      mSelected[static_cast<size_t>(selected)] = 0;
      mSelection = -1;
      Swap(selected, place, mSwapTime);
    }
    return false;
  }
  int clicked = -1;
  for (int i = 0; i < n && clicked < 0; ++i)
    if (PlaceHit(i, point)) clicked = i;
  if (clicked < 0) return false;
  // Clicking the selected place deselects it, clicking another place while one is selected swaps
  // the two, and otherwise the click selects.
  if (clicked == mSelection) {
    mSelected[static_cast<size_t>(clicked)] = 0;
    mSelection = -1;
  } else if (mSelection >= 0) {
    const int selected = mSelection;
    mSelected[static_cast<size_t>(selected)] = 0;
    mSelection = -1;
    Swap(selected, clicked, mSwapTime);
  } else {
    mSelection = clicked;
    mSelected[static_cast<size_t>(clicked)] = 1;
  }
  PlaySound(mClickSound);
  return true;
}

void MinigameSwap::Draw() {
  End2dScope block;
  Begin2dUnlessOpen(block);
  Minigame::Draw();
  // Places are drawn only when a renderer exists and is in 2D mode after the base has drawn.
  if (!TRenderer::Existing() || !TRenderer::Existing()->IsIn2d()) return;
  if (ShowsGameContent()) DrawPlaces();
}
