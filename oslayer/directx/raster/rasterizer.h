// The software rasterizer behind the Direct3D 7 device: screen-space
// triangles and lines through one texture stage, alpha test, depth test and
// blending, into surface memory.
//
// Coverage rules:
// - Pixel centres lie at integer coordinates. Vertices are snapped to 1/256
//   of a pixel. A triangle covers a pixel whose centre lies inside it; a
//   centre exactly on an edge belongs to the triangle only when the edge is a
//   top edge (horizontal, the triangle below it) or a left edge. So the quad
//   (-0.5,-0.5)-(1.5,1.5) covers exactly pixels 0 and 1 in each direction and
//   quads sharing edges never overlap or leave gaps.
// - Lines: a line is x-major when |dx| >= |dy|. An x-major line covers the
//   columns whose centre x lies in the half-open interval from its start
//   (included) to its end (excluded), each at row floor(y + 0.5) of the line
//   at that column; y-major lines likewise with rows and columns swapped.
//   So a line from (2,5) to (6,5) covers pixels 2..5 of row 5.
// - Everything drawn is clipped to the viewport and the target.
// Colour arithmetic is 8-bit per channel; a product a*b/255 is rounded to the
// nearest integer, sums saturate at 255.
#pragma once

#include <cstdint>

#include "oslayer/directx/raster/format.h"

namespace dx::raster {

// The numeric values match the Direct3D 7 enumerations so the device can
// pass states through unchanged.
enum Compare : uint8_t { kNever = 1, kLess, kEqual, kLessEqual, kGreater, kNotEqual, kGreaterEqual, kAlways };
enum BlendFactor : uint8_t {
  kBlendZero = 1,
  kBlendOne,
  kBlendSrcColor,
  kBlendInvSrcColor,
  kBlendSrcAlpha,
  kBlendInvSrcAlpha,
  kBlendDestAlpha,
  kBlendInvDestAlpha,
  kBlendDestColor,
  kBlendInvDestColor,
};
enum TextureOp : uint8_t {
  kOpDisable = 1,
  kOpSelectArg1,
  kOpSelectArg2,
  kOpModulate,
  kOpModulate2x,
  kOpModulate4x,
  kOpAdd,
  kOpAddSigned,
  kOpAddSigned2x,
  kOpSubtract,
};
enum TextureArg : uint8_t {
  kArgDiffuse = 0,
  kArgCurrent = 1,
  kArgTexture = 2,
  kArgTFactor = 3,
  kArgSpecular = 4,
  kArgSelectMask = 0x0F,
  kArgComplement = 0x10,
  kArgAlphaReplicate = 0x20,
};
enum Address : uint8_t { kWrap = 1, kMirror = 2, kClamp = 3, kBorder = 4 };
enum Cull : uint8_t { kCullNone = 1, kCullCW = 2, kCullCCW = 3 };
enum Primitive : uint8_t { kPointList = 1, kLineList, kLineStrip, kTriangleList, kTriangleStrip, kTriangleFan };

struct State {
  bool zEnable = false;
  bool zWrite = false;
  uint8_t zFunc = kLessEqual;
  bool alphaTest = false;
  uint8_t alphaFunc = kAlways;
  uint8_t alphaRef = 0;
  bool blend = false;
  uint8_t srcBlend = kBlendOne;
  uint8_t destBlend = kBlendZero;
  bool specular = false;
  bool gouraud = true;
  uint8_t cull = kCullCCW;
  uint32_t textureFactor = 0xFFFFFFFF;
  // Stage 0.
  uint8_t colorOp = kOpModulate;
  uint8_t colorArg1 = kArgTexture;
  uint8_t colorArg2 = kArgCurrent;
  uint8_t alphaOp = kOpSelectArg1;
  uint8_t alphaArg1 = kArgTexture;
  uint8_t alphaArg2 = kArgCurrent;
  uint8_t addressU = kWrap;
  uint8_t addressV = kWrap;
  bool linearMag = false;
  bool linearMin = false;
  const Image* texture = nullptr;  // none reads as opaque white
  // Smaller levels of the texture (each half the size of the one before);
  // with mipmapping on, a primitive samples the level nearest its scale.
  const Image* mipLevels = nullptr;
  int mipCount = 0;
  bool mipmap = false;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct Target {
  Image color;
  Image depth;  // pixels null: no depth buffer
  Rect viewport;
};

// A vertex in render-target pixels: z in 0..1, rhw = 1/w for perspective.
struct Vertex {
  float x, y, z, rhw;
  uint32_t diffuse;   // 0xAARRGGBB
  uint32_t specular;  // 0x..RRGGBB
  float u, v;
};

// Draws `count` vertices (or, with indices, `indexCount` indices into them)
// as the given primitive. A point covers the pixel whose centre is nearest
// (ties go right and down).
void Draw(const Target& target, const State& state, Primitive type, const Vertex* vertices, int count,
          const uint16_t* indices = nullptr, int indexCount = 0);
void DrawTriangle(const Target& target, const State& state, const Vertex& a, const Vertex& b, const Vertex& c);
void DrawLine(const Target& target, const State& state, const Vertex& a, const Vertex& b);
void DrawPoint(const Target& target, const State& state, const Vertex& p);

// Fills a rectangle of an image with one stored value (colour or depth).
void FillRect(const Image& image, const Rect& rect, uint32_t raw);

// Turns the specialised span loops off so tests can compare them with the
// general path. Not for production.
void SetFastPathsEnabled(bool enabled);

// How many rectangles this thread has drawn through the whole-rectangle
// kernels, so tests can tell which path a draw took.
uint64_t RectangleKernelDraws();

// Caps the vectors the span kernels use at 512, 256 or 128 bits (the
// processor's own limit still holds), so tests reach every kernel.
void SetVectorBitsLimit(int bits);

// The widest vectors the kernels can use on this processor (512, 256 or
// 128 bits; 32 where the build has only the portable kernels).
int WidestVectorBits();

// a*b/255 rounded to nearest, exact for 8-bit inputs.
inline uint32_t Mul8(uint32_t a, uint32_t b) {
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

}  // namespace dx::raster
