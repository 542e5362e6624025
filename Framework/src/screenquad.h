// ScreenQuad: the black quad over the whole 800 x 600 screen that screens
// draw as their black page, their covers and their scrims: four
// pre-transformed vertices drawn as two indexed triangles, with the alpha
// byte of every vertex set before each draw.
#pragma once

#include <cstdint>

#include "engine/graphics/renderer.h"

class ScreenQuad {
 public:
  ScreenQuad();
  // Draws the quad black at `alpha` (0..1, truncated to a byte); only
  // inside a 2D block.
  void Draw(float alpha);

  const TVertex& GetVertex(int index) const { return mVertices[index]; }

 private:
  static constexpr uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
  TVertex mVertices[4];
};

// Opens a 2D block into `block` unless one is open already; false when
// none can be opened (the caller draws nothing then).
bool Begin2dUnlessOpen(End2dScope& block);

// A drawing block of its own for the time of one draw (a window walk draws
// inside one 2D block, but a box or a quad may need a fresh 2D block or a
// 3D one): a 2D block the caller had open is ended first and opened again
// when this goes.
class OwnDrawBlock {
 public:
  enum Kind { k2d, k3d };
  explicit OwnDrawBlock(Kind kind);
  ~OwnDrawBlock();
  OwnDrawBlock(const OwnDrawBlock&) = delete;
  OwnDrawBlock& operator=(const OwnDrawBlock&) = delete;

  // False when the block could not be opened: draw nothing then.
  bool IsOpen() const { return mOpen; }

 private:
  TRenderer* mRenderer;
  Kind mKind;
  bool mWas2d = false;
  bool mOpen = false;
};
