// GamePlayItem: one hidden item of a scene. It is a tween target (the spin
// and fade of a find move its sprite's draw spec); it carries its catalogue
// name and price, its depth in the scene, its state in the visit and the
// two particle values (home position and hint radius) the hint effects read.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>

#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/animatedsprite.h"
#include "engine/platform/str.h"

class ParticleVector;
class TLuaTable;
class GamePlayItem;
using GamePlayItemPtr = boost::shared_ptr<GamePlayItem>;

class GamePlayItem : public TM_Transform {
 public:
  // The picture's frames: the item, its highlight (which gives the size)
  // and, when there are more than two, the click mask.
  static constexpr int kNormalFrame = 0;
  static constexpr int kHighlightFrame = 1;
  static constexpr int kMaskFrame = 2;

  GamePlayItem();
  ~GamePlayItem();
  GamePlayItem(const GamePlayItem&) = delete;
  GamePlayItem& operator=(const GamePlayItem&) = delete;

  // Builds an item from its scene entry and the catalogue ("info"): null
  // only when the entry is no table. An id missing from the catalogue is
  // reported and leaves the item's defaults.
  static GamePlayItemPtr Load(TLuaTable* entry, TLuaTable* catalogue, int minSize, int extraSize);

  // Whether the item's picture loaded: one that did not cannot be seen, so
  // the scene never asks for it.
  bool HasPicture() const { return sprite && sprite->GetTexture() != nullptr; }
  // Whether the visible item is hit at the point (alpha threshold 1; the
  // click mask when the picture has one).
  bool HitTest(int x, int y);
  // The find animation's draw: while spinning the normal picture fades into
  // the highlight as the tweened alpha falls.
  void Draw();

  TStr name;
  uint8_t collecting = 0;
  uint8_t active = 0;
  uint8_t found = 0;
  uint8_t spinning = 0;
  uint8_t removed = 0;
  int32_t minigame = -1;
  int32_t depth = 0;  // smaller is nearer the viewer
  int32_t price = 0;
  TAnimatedSpritePtr sprite;
  std::unique_ptr<ParticleVector> positionVector;  // home position (x, y)
  std::unique_ptr<ParticleVector> radiusVector;    // hint circle radius

  // Home position, as loaded.
  float x = 0.0f;
  float y = 0.0f;
  // The radius the hint circle uses (the value of radiusVector).
  float radius = 0.0f;
};
