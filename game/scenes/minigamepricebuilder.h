// MinigamePriceBuilder: the shop game in which the player builds an item's
// price from digit tiles. The item picture and the tiles spin like a slot
// machine and slow to a stop on an item priced below 100; the tiles then
// show the price's two digits and one decoy in random order. Each clicked
// tile flies to the next price tag; once the tags hold as many digits as
// the price has, the built price is checked: right wins the hint reward,
// wrong costs a strike and says how many digits stood in place.
#pragma once

#include <memory>
#include <vector>

#include "Framework/src/transformmanager.h"
#include "engine/graphics/animatedsprite.h"
#include "engine/graphics/sprite.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"
#include "engine/script/luabinding.h"
#include "game/scenes/minigame.h"
#include "game/scenes/minigamerules.h"

class TLuaTable;

class MinigamePriceBuilder : public Minigame {
  QX_CLASS(MinigamePriceBuilder, Minigame)

 public:
  // The slot-machine roll after the opening.
  static constexpr int kRolling = 13;
  // A tile has reached its tag.
  static constexpr int kTileArrived = TransformComplete::kFirstGameId;

  // One digit tile; the target of its own flight to a tag.
  class Number : public TM_Transform {
   public:
    Number(const TLuaTable& table, int index);
    ~Number();
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;

    // Whether the point hits the digit and the tile is still free.
    bool HitTest(int x, int y) const;
    // Back where it rests, at once.
    void GoHome();
    int GetDigit() const { return digit->GetFrame(); }
    void SetDigit(int value) { digit->SetFrame(value); }
    TVec2 GetPosition() const;

    bool highlighted = false;
    bool placed = false;
    TAnimatedSpritePtr digit;
    TSpritePtr highlight;
    TVec2 home;
  };

  static TWindow* Create();
  ~MinigamePriceBuilder() override;

  void PostInit(TWindowStyle* style) override;
  void Draw() override;
  bool Update() override;
  bool OnMouseDown(const TPoint& point) override;

  void Open() override;
  void OnOpened() override;
  void OnStrikeShown() override;
  void Finish(bool success) override;
  void PlaySuccess() override;

  // The script's "CheckPrice" and a tile's arrival: once the tags hold the
  // whole price, right wins and wrong costs a strike.
  void CheckPrice();

  const std::vector<std::unique_ptr<Number>>& GetNumbers() const { return mNumbers; }
  const std::vector<TVec2>& GetTagPositions() const { return mTagPositions; }
  int GetItemIndex() const { return mItemIndex; }
  TStr GetPrice() const { return mPrice; }
  TStr GetBuilt() const { return mBuilt; }
  TStr GetItemName() const { return mItemName; }

 protected:
  void OnTransformComplete(int id) override;

 private:
  // The roll has run out: the item and its tiles are dealt for play.
  void StopRoll();

  int32_t mItemIndex = 0;
  TStr mPrice;
  TStr mItemName;
  TStr mBuilt;
  TStr mFailureText;
  TStr mSuccessText;
  TStr mCorrectText;
  TStr mCelebrationSound;
  TStr mChangeSound;
  TStr mRolloverSound;
  TStr mTagMoveSound;
  std::vector<std::unique_ptr<Number>> mNumbers;
  std::vector<TVec2> mTagPositions;
  minigamerules::Roll mRoll;
  float mStartSpeed = 0;
  float mDeceleration = 0;
  float mStep = 0;
  uint32_t mTagTime = 0;
  // "CheckPrice", bound to this game while it is the one opened last.
  TLuaBindings mCheckBinding;
};
