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
#include "game/scenes/minigameroll.h"

class Button;

// The price guess's description.
struct PriceGuessLooks {
  // The "item" table: where the item picture stands, and the string-table
  // labels of the four texts.
  struct Item {
    TVec2 position;
    TStr higher, lower, failure, success;
  };
  // The "numbers" table: the two rollers.
  struct Numbers {
    TStr image;
    float firstX = 0;
    float secondX = 0;
    float y = 0;
  };
  Item item;
  MinigameRollLooks animation;
  MinigameStatusLooks status;
  Numbers numbers;
  TStr changeSound, celebrationSound;
  int scrollPause = 0;
  int scrollMin = 0;
  int scrollMax = 0;
  int scrollDecrease = 0;
};

class MinigamePriceGuess : public MinigameRoll {
  QX_CLASS(MinigamePriceGuess, MinigameRoll)

 public:
  MinigamePriceGuess();
  ~MinigamePriceGuess() override;
  static TWindow* Create();

  void PostInit(TWindowStyle* style) override;

  void Open() override;
  // The result flash, with the true price shown.
  void Finish(bool success) override;
  // The base's buttons and the two arrows.
  void EnableButtons(bool on) override;

  // One step of 5 up or down on the rollers.
  void Scroll(bool up);
  // The script's "CheckPrice": the rollers' guess against the price.
  void CheckPrice() override;

  int GetPrice() const { return mPrice; }
  // What the rollers show, read as one number ("%d%d").
  int GetGuess() const;
  const std::vector<TAnimatedSpritePtr>& GetRollers() const { return mRollers; }
  Button* GetUpButton() const { return mUpButton; }
  Button* GetDownButton() const { return mDownButton; }

 protected:
  void DrawDigits(const TDrawSpec& origin) override;
  // The picture and the rollers move on, once per step.
  void OnRollSteps(int steps) override;
  // The arrows blink with the status text.
  void OnFlashTick(minigamerules::ResultFlash::Tick tick) override;
  // A held arrow steps the rollers.
  void UpdatePlay(uint32_t dt) override;
  void StopRoll() override;

 private:
  // The rollers show a random multiple of 5.
  void Randomize();
  // The rollers show these two digits.
  void ShowDigits(const TStr& digits);
  // While the tutorial shows, an arrow reacts only under the mouse; the one
  // the tutorial's arrow points at is lit.
  void GuardArrows();
  // Frees a locked arrow for the player.
  static void Unlock(Button* button);
  void ShowArrowEntry(int entry);

  int mPrice = 0;
  TStr mHigherText;
  TStr mLowerText;
  TStr mFailureText;
  TStr mSuccessText;
  std::vector<TAnimatedSpritePtr> mRollers;
  Button* mUpButton = nullptr;
  Button* mDownButton = nullptr;
  minigamerules::HoldRepeat mHold;
  minigamerules::HoldRepeat::Timing mHoldTiming;
};
