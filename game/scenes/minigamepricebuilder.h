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

#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/animatedsprite.h"
#include "engine/graphics/sprite.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"
#include "engine/script/luabinding.h"
#include "game/scenes/minigameroll.h"

// The price builder's description.
struct PriceBuilderLooks {
  // The "number" table: the tiles.
  struct Number {
    TStr sprite;
    float x = 0;
    float xOffset = 0;
    float y = 0;
    TStr highlight;
    TVec2 highlightPosition;
  };
  // The "item" table: where the item picture stands.
  struct Item {
    TVec2 position;
  };
  // The "tagnumbers" table: where the tiles go, "xdist" apart.
  struct Tags {
    TVec2 position;
    float gap = 0;
  };
  Item item;
  Number number;
  MinigameRollLooks animation;
  MinigameStatusLooks status;
  Tags tags;
  int maxNumbers = 0;
  TStr changeSound, celebrationSound, rolloverSound, tagMoveSound;
  TStr success, failure, numberCorrect;
};

class MinigamePriceBuilder : public MinigameRoll {
  QX_CLASS(MinigamePriceBuilder, MinigameRoll)

 public:
  // A tile has reached its tag.
  static constexpr int kTileArrived = TransformComplete::kFirstGameId;

  // One digit tile; the target of its own flight to a tag.
  class Number : public TM_Transform {
   public:
    Number(const PriceBuilderLooks::Number& looks, int index);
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
  bool OnMouseDown(const TPoint& point) override;

  void Open() override;
  void Finish(bool success) override;

  // The script's "CheckPrice" and a tile's arrival: once the tags hold the
  // whole price, right wins and wrong costs a strike.
  void CheckPrice() override;

  const std::vector<std::unique_ptr<Number>>& GetNumbers() const { return mNumbers; }
  const std::vector<TVec2>& GetTagPositions() const { return mTagPositions; }
  TStr GetPrice() const { return mPrice; }
  TStr GetBuilt() const { return mBuilt; }

 protected:
  void OnTransformComplete(int id) override;
  // Every tile shows a new digit, all different, and the picture moves on.
  void OnRollSteps(int steps) override;
  void StopRoll() override;
  // The tile under the mouse (or the tutorial's arrow) is lit.
  void UpdatePlay(uint32_t dt) override;
  // The placed tiles blink with the status text.
  void OnFlashTick(minigamerules::ResultFlash::Tick tick) override;
  void DrawDigits(const TDrawSpec& origin) override;

 private:
  TStr mPrice;
  TStr mBuilt;
  TStr mFailureText;
  TStr mSuccessText;
  TStr mCorrectText;
  TStr mRolloverSound;
  TStr mTagMoveSound;
  std::vector<std::unique_ptr<Number>> mNumbers;
  std::vector<TVec2> mTagPositions;
  uint32_t mTagTime = 0;
};
