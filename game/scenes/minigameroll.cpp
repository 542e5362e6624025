/*
 * Shared base of the roll games: opening starts the roll and turns the buttons off, and each
 * unpaused frame either advances the roll or runs play. Once the roll stops, the game deals its
 * item through StopRoll. Every frame also steps the shop states and plays the celebration sound on
 * each flash tick. RegisterRollSounds and UseAnimation are meant to run before the game opens,
 * because opening reads the start speed from the stored animation.
 */
#include "game/scenes/minigameroll.h"

#include <algorithm>

#include "Framework/src/deltatime.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/screenquad.h"
#include "engine/graphics/renderer.h"
#include "game/scenes/scenestyle.h"

// Releases the two sounds that RegisterRollSounds registered.
MinigameRoll::~MinigameRoll() {
  scenestyle::UnregisterSound(mChangeSound);
  scenestyle::UnregisterSound(mCelebrationSound);
}

void MinigameRoll::BindCheckPrice() {
  mCheckBinding.SetState(GetGameScriptState());
  // Without a script state nothing is bound, so no "CheckPrice" call can reach this game.
  if (mCheckBinding.GetState()) mCheckBinding.BindMember("CheckPrice", this, &MinigameRoll::CheckPrice);
}

void MinigameRoll::RegisterRollSounds(const TStr& change, const TStr& celebration) {
  mChangeSound = scenestyle::RegisterSound(change);
  mCelebrationSound = scenestyle::RegisterSound(celebration);
}

void MinigameRoll::UseAnimation(const MinigameRollLooks& animation) {
  mAnimation = animation;
  mShop.Set(animation.flashAmount, animation.flashDelay, animation.statusFadeTime, animation.hintDelay);
}

void MinigameRoll::OnOpened() {
  Minigame::OnOpened();
  // Uses the start speed stored by UseAnimation; with nothing stored it is 0, and the first
  // Advance reports a stop.
  mRoll.Start(mAnimation.startSpeed);
  mState = kRolling;
  EnableButtons(false);
}

bool MinigameRoll::Update() {
  // While paused no time reaches the roll, play or flash.
  if (mPaused) return Minigame::Update();
  const DeltaTime* clock = DeltaTime::Instance();
  // A negative delta counts as 0, and so does a missing clock.
  const uint32_t dt = clock ? static_cast<uint32_t>(std::max(0, clock->GetDelta())) : 0;
  switch (mState) {
    case kRolling: {
      bool stopped = false;
      const int steps = mRoll.Advance(dt, mAnimation.deceleration, mAnimation.step, &stopped);
      // A stopping frame takes no steps, so StopRoll alone sets up play.
      if (stopped) {
        StopRoll();
      } else {
        OnRollSteps(steps);
      }
      break;
    }
    case kPlaying:
      UpdatePlay(dt);
      break;
    default:
      break;
  }
  // Shop states step in every state; each tick other than kNone reaches the game before its sound.
  const minigamerules::ResultFlash::Tick tick = StepShopStates(dt);
  if (tick != minigamerules::ResultFlash::kNone) {
    OnFlashTick(tick);
    PlaySound(mCelebrationSound);
  }
  if (mState != kRolling) ItemToolTip(mItemName);
  return Minigame::Update();
}

void MinigameRoll::OnStrikeShown() {
  Minigame::OnStrikeShown();
  // A strike that reaches the maximum ends the game as a failure through the result flash.
  if (mStrikes.count == mStrikes.max) Finish(false);
}

void MinigameRoll::Finish(bool success) {
  Minigame::Finish(success);
  mState = kResultFlash;
  // The flash restarts its count and timer for this result.
  mShop.flash.Reset();
}

void MinigameRoll::Draw() {
  End2dScope block;
  Begin2dUnlessOpen(block);
  Minigame::Draw();
  // Game content is drawn only when a renderer is in 2D after the base has drawn.
  if (!TRenderer::Existing() || !TRenderer::Existing()->IsIn2d()) return;
  if (!ShowsGameContent()) return;
  const TDrawSpec origin;
  // The digits come after the picture, so they lie over it.
  if (mCatalogue.itemPicture->GetTexture()) mCatalogue.itemPicture->Draw(origin);
  DrawDigits(origin);
}
