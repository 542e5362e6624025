// MinigameRoll: what the price builder and the price guess share. Both open
// on the item picture and a row of digits that spin like a slot machine and
// slow to a stop on the item to price; the answer goes through the script
// function "CheckPrice": right starts the result flash and the success
// sequence, wrong costs a strike, and the last strike starts the flash that
// ends in the failure. The games give the digits, what a step of the roll
// and its stop do, and the check.
#pragma once

#include <cstdint>

#include "engine/graphics/drawspec.h"
#include "engine/platform/str.h"
#include "engine/script/luabinding.h"
#include "engine/ui/stylekeys.h"
#include "game/scenes/minigame.h"
#include "game/scenes/minigamerules.h"

// The roll games' "animation" table: the roll's start speed (steps per
// second), its deceleration and the distance of one step, then the shop
// times, and the builder's tag flight.
struct MinigameRollLooks {
  float startSpeed = 0;
  float deceleration = 0;
  float step = 0;
  int flashAmount = 0;
  int flashDelay = 0;
  int statusFadeTime = 0;
  int hintDelay = 0;
  int tagTime = 0;
};

namespace minigamelooks {

// The "animation" keys of a roll game, whose names carry the game's prefix:
// Names holds its "...startspeed", "...deceleration", "...step",
// "...flashamount", "...flashdelay" and, for the builder, "...totagtime"
// (null where the game has none; such a key reads as missing).
template <const auto& Names>
inline constexpr TStyleKey<MinigameRollLooks> kRollKeys[] = {
    StyleFloat(Names[0], &MinigameRollLooks::startSpeed),
    StyleFloat(Names[1], &MinigameRollLooks::deceleration),
    StyleFloat(Names[2], &MinigameRollLooks::step),
    StyleInt(Names[3], &MinigameRollLooks::flashAmount),
    StyleInt(Names[4], &MinigameRollLooks::flashDelay),
    StyleInt("timestatusfade", &MinigameRollLooks::statusFadeTime),
    StyleInt("hintdelay", &MinigameRollLooks::hintDelay),
    StyleInt(Names[5], &MinigameRollLooks::tagTime),
};

}  // namespace minigamelooks

class MinigameRoll : public Minigame {
  QX_CLASS(MinigameRoll, Minigame)

 public:
  // The slot-machine roll after the opening.
  static constexpr int kRolling = 13;

  ~MinigameRoll() override;

  bool Update() override;
  void Draw() override;
  // The roll starts; "check" and "close" stay off until it stops.
  void OnOpened() override;
  // The last strike ends the game.
  void OnStrikeShown() override;
  // The result flash starts.
  void Finish(bool success) override;
  // The base's success sequence: fade out, hint text, reward.
  void PlaySuccess() override { StartSuccessSequence(); }

  // The script's "CheckPrice".
  virtual void CheckPrice() = 0;

  int GetItemIndex() const { return mItemIndex; }
  TStr GetItemName() const { return mItemName; }

 protected:
  // Binds "CheckPrice" to this game: the game that bound it last gets the
  // calls.
  void BindCheckPrice();
  // Registers the change and celebration sounds (in this order).
  void RegisterRollSounds(const TStr& change, const TStr& celebration);
  // The roll's speeds and the shop times.
  void UseAnimation(const MinigameRollLooks& animation);

  // The roll went `steps` steps on this frame.
  virtual void OnRollSteps(int steps) = 0;
  // The roll has run out: the item and its digits are dealt for play.
  virtual void StopRoll() = 0;
  // Per frame while playing.
  virtual void UpdatePlay(uint32_t dt) = 0;
  // A tick of the result flash (before its celebration sound).
  virtual void OnFlashTick(minigamerules::ResultFlash::Tick tick) = 0;
  // The digits, drawn over the item picture.
  virtual void DrawDigits(const TDrawSpec& origin) = 0;

  int32_t mItemIndex = 0;
  TStr mItemName;
  TStr mChangeSound;
  TStr mCelebrationSound;
  minigamerules::Roll mRoll;
  MinigameRollLooks mAnimation;
  // "CheckPrice", bound to this game while it is the one that bound it last.
  TLuaBindings mCheckBinding;
};
