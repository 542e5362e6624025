// MinigamePriceGuess: the shop game in which the player guesses an item's
// price on two digit rollers. The item picture and the rollers spin and
// slow to a stop on an item priced below 100 in steps of 5; the arrow
// buttons move the rollers up or down by 5 (held, faster and faster), and
// "CheckPrice" answers "higher" or "lower", costing a strike, until the
// guess is right (the hint reward) or the strikes run out (the rollers
// then show the true price).
#pragma once

#include <vector>

#include "engine/graphics/animatedsprite.h"
#include "engine/platform/str.h"
#include "engine/script/luabinding.h"
#include "game/scenes/minigame.h"
#include "game/scenes/minigamerules.h"

class Button;

class MinigamePriceGuess : public Minigame {
  QX_CLASS(MinigamePriceGuess, Minigame)

 public:
  // The slot-machine roll after the opening.
  static constexpr int kRolling = 13;

  MinigamePriceGuess();
  ~MinigamePriceGuess() override;
  static TWindow* Create();

  void PostInit(TWindowStyle* style) override;
  void Draw() override;
  bool Update() override;

  void Open() override;
  void OnOpened() override;
  void OnStrikeShown() override;
  void Finish(bool success) override;
  // The base's buttons and the two arrows.
  void EnableButtons(bool on) override;
  void PlaySuccess() override;

  // One step of 5 up or down on the rollers.
  void Scroll(bool up);
  // The script's "CheckPrice": the rollers' guess against the price.
  void CheckPrice();

  int GetPrice() const { return mPrice; }
  int GetItemIndex() const { return mItemIndex; }
  TStr GetItemName() const { return mItemName; }
  // What the rollers show, read as one number ("%d%d").
  int GetGuess() const;
  const std::vector<TAnimatedSpritePtr>& GetRollers() const { return mRollers; }
  Button* GetUpButton() const { return mUpButton; }
  Button* GetDownButton() const { return mDownButton; }

 private:
  // The rollers show a random multiple of 5.
  void Randomize();
  // The rollers show these two digits.
  void ShowDigits(const TStr& digits);
  void StopRoll();
  // While the tutorial shows, an arrow reacts only under the mouse; the one
  // the tutorial's arrow points at is lit.
  void GuardArrows();
  // Frees a locked arrow for the player.
  static void Unlock(Button* button);
  void ShowArrowEntry(int entry);

  int mPrice = 0;
  int mItemIndex = 0;
  TStr mItemName;
  TStr mHigherText;
  TStr mLowerText;
  TStr mFailureText;
  TStr mSuccessText;
  TStr mChangeSound;
  TStr mCelebrationSound;
  std::vector<TAnimatedSpritePtr> mRollers;
  Button* mUpButton = nullptr;
  Button* mDownButton = nullptr;
  minigamerules::Roll mRoll;
  float mStartSpeed = 0;
  float mDeceleration = 0;
  float mStep = 0;
  minigamerules::HoldRepeat mHold;
  minigamerules::HoldRepeat::Timing mHoldTiming;
  // "CheckPrice", bound to this game while it registered it last.
  TLuaBindings mCheckBinding;
};
