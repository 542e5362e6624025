// Internal to the rasterizer: per-primitive set-up and the span shader that
// turns one row of covered pixels into stored colours.
#pragma once

#include "oslayer/directx/raster/rasterizer.h"

namespace dx::raster {

// An attribute as a plane over screen pixels: f(x, y) = c + dx*x + dy*y.
struct Plane {
  double c = 0;
  double dx = 0;
  double dy = 0;
  double At(double x, double y) const { return c + dx * x + dy * y; }
};

struct Setup {
  const Target* target = nullptr;
  const State* state = nullptr;
  const Image* texture = nullptr;  // the level sampled (state->texture or a smaller one)
  Rect clip;  // viewport within the target
  Plane z;
  Plane w;        // 1/w, perspective only
  Plane u, v;     // u/w and v/w when perspective, else u and v
  Plane diffuse[4];   // a, r, g, b in 0..255
  Plane specular[4];  // [1..3] r, g, b
  bool persp = false;
  bool linear = false;
  bool fast = true;
  bool diffuseVaries = false;
  bool specularVaries = false;
  uint32_t flatDiffuse = 0xFFFFFFFF;
  uint32_t flatSpecular = 0;

  // Filled by PrepareSpans once per primitive.
  bool needTexture = false;
  bool alignedSteps = false;  // one texel per pixel along rows, v constant
  double texWidth = 0, texHeight = 0;
  bool needSpecular = false;
  bool simpleStage = false;  // texel * mul + add, per channel
  uint32_t mul = 0;
  uint32_t add = 0;
  bool fused = false;  // one loop from texels to a 32-bit target
  int threshold = 0;   // alpha test as alpha >= threshold
  int blendMode = 0;   // fused: 0 copy, 1 source-alpha over, 2 source-alpha added
};

// Classifies the state for the span loops; call after the planes are set.
void PrepareSpans(Setup& setup);

// Gives a primitive of one diffuse colour that colour, after PrepareSpans
// (the rest of the classification does not depend on it).
void SetFlatDiffuse(Setup& setup, uint32_t diffuse);

// Shades pixels x..x+count-1 of row y (already clipped to setup.clip).
void ShadeSpan(const Setup& setup, int y, int x, int count);

// Shades the pixels col0..col1 x row0..row1 (clipped) of an axis-aligned
// rectangle in one go when its state and texture mapping allow (the fused
// kernels, a 32-bit target, every sample on a texel centre a whole number
// of texels apart); false, having drawn nothing, otherwise.
bool ShadeRectangle(const Setup& setup, int col0, int row0, int col1, int row1);

}  // namespace dx::raster
