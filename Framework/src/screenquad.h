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
