#include "oslayer/directx/raster/rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "oslayer/directx/raster/kernels.h"

namespace dx::raster {
namespace {

// A target in memory with helpers to read pixels back as ARGB.
struct Canvas {
  std::vector<uint8_t> memory;
  std::vector<uint16_t> depthMemory;
  Target target;

  Canvas(int w, int h, Format format = Format::kX8R8G8B8, bool depth = false) {
    int bpp = BytesPerPixel(format);
    memory.assign(static_cast<size_t>(w) * h * bpp, 0);
    target.color = {memory.data(), w, h, w * bpp, format};
    target.viewport = {0, 0, w, h};
    if (depth) {
      depthMemory.assign(static_cast<size_t>(w) * h, 0xFFFF);
      target.depth = {reinterpret_cast<uint8_t*>(depthMemory.data()), w, h, w * 2, Format::kD16};
    }
  }
  void Fill(uint32_t argb) {
    for (int y = 0; y < target.color.height; ++y)
      for (int x = 0; x < target.color.width; ++x) target.color.SetArgb(x, y, argb);
  }
  uint32_t At(int x, int y) const { return target.color.GetArgb(x, y); }
  // Rows of '#' (pixel differs from `background`) and '.', for coverage checks.
  std::string Mask(uint32_t background) const {
    std::string s;
    for (int y = 0; y < target.color.height; ++y) {
      for (int x = 0; x < target.color.width; ++x) s += At(x, y) == background ? '.' : '#';
      s += '\n';
    }
    return s;
  }
};

struct Texture {
  std::vector<uint32_t> texels;
  Image image;
  Texture(int w, int h) : texels(static_cast<size_t>(w) * h, 0xFFFFFFFF) {
    image = {reinterpret_cast<uint8_t*>(texels.data()), w, h, w * 4, Format::kA8R8G8B8};
  }
  uint32_t& At(int x, int y) { return texels[static_cast<size_t>(y) * image.width + x]; }
};

Vertex V(float x, float y, uint32_t diffuse = 0xFFFFFFFF, float u = 0, float v = 0) {
  return Vertex{x, y, 0.5f, 1.0f, diffuse, 0, u, v};
}

// A screen quad as two triangles of a list (clockwise).
void Quad(const Target& t, const State& s, float x0, float y0, float x1, float y1, uint32_t colour = 0xFFFFFFFF,
          float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
  Vertex q[4] = {V(x0, y0, colour, u0, v0), V(x1, y0, colour, u1, v0), V(x1, y1, colour, u1, v1),
                 V(x0, y1, colour, u0, v1)};
  Draw(t, s, kTriangleFan, q, 4);
}

// Every kernel width this processor has, widest first: 512-, 256- and
// 128-bit vectors, and the portable kernels (32).
std::vector<int> KernelWidths() {
  std::vector<int> widths;
  for (int bits : {512, 256, 128, 32})
    if (bits <= WidestVectorBits()) widths.push_back(bits);
  return widths;
}

// The same quad as an indexed list in one of the two orders quads come in:
// corners TL TR BR BL as 0 1 2 + 0 2 3, or TL TR BL BR as 0 1 2 + 1 3 2.
void QuadAsList(const Target& t, const State& s, bool secondOrder, float x0, float y0, float x1, float y1,
                uint32_t colour, float u0, float v0, float u1, float v1) {
  Vertex q[4] = {V(x0, y0, colour, u0, v0), V(x1, y0, colour, u1, v0), V(x1, y1, colour, u1, v1),
                 V(x0, y1, colour, u0, v1)};
  const uint16_t first[6] = {0, 1, 2, 0, 2, 3}, second[6] = {0, 1, 2, 1, 3, 2};
  if (secondOrder) std::swap(q[2], q[3]);
  Draw(t, s, kTriangleList, q, 4, secondOrder ? second : first, 6);
}

State Untextured() {
  State s;
  s.colorOp = kOpSelectArg1;
  s.colorArg1 = kArgDiffuse;
  s.alphaOp = kOpSelectArg1;
  s.alphaArg1 = kArgDiffuse;
  s.cull = kCullNone;
  return s;
}

TEST(Rasterizer, AxisAlignedQuadCoversExactlyItsPixels) {
  // Whole corners, and half-pixel corners (the 2D convention), cover the
  // same pixels.
  const float corners[][4] = {{1, 1, 4, 3}, {0.5f, 0.5f, 3.5f, 2.5f}};
  for (const auto& q : corners) {
    SCOPED_TRACE(q[0]);
    Canvas c(8, 6);
    Quad(c.target, Untextured(), q[0], q[1], q[2], q[3], 0xFFFFFFFF);
    EXPECT_EQ(c.Mask(0xFF000000),
              "........\n"
              ".###....\n"
              ".###....\n"
              "........\n"
              "........\n"
              "........\n");
  }
}

TEST(Rasterizer, SharedEdgesAreDrawnOnce) {
  Canvas c(16, 16);
  State s = Untextured();
  s.blend = true;
  s.srcBlend = kBlendOne;
  s.destBlend = kBlendOne;
  // A fan of triangles around an off-grid centre, all meeting at shared edges.
  Vertex centre = V(7.3f, 6.7f, 0xFF101010);
  Vertex ring[] = {V(1.2f, 0.5f, 0xFF101010), V(13.7f, 2.25f, 0xFF101010), V(14.5f, 14.5f, 0xFF101010),
                   V(2.0f, 13.0f, 0xFF101010), V(1.2f, 0.5f, 0xFF101010)};
  for (int i = 0; i < 4; ++i) DrawTriangle(c.target, s, centre, ring[i], ring[i + 1]);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint32_t p = c.At(x, y) & 0xFFFFFF;
      EXPECT_TRUE(p == 0 || p == 0x101010) << x << "," << y << " " << std::hex << p;
    }
}

TEST(Rasterizer, CullsByScreenWinding) {
  struct Case {
    uint8_t cull;
    bool clockwiseDrawn, counterDrawn;
  } cases[] = {{kCullNone, true, true}, {kCullCW, false, true}, {kCullCCW, true, false}};
  for (const Case& k : cases) {
    State s = Untextured();
    s.cull = k.cull;
    Canvas cw(4, 4), ccw(4, 4);
    DrawTriangle(cw.target, s, V(0, 0), V(4, 0), V(0, 4));  // clockwise with y down
    DrawTriangle(ccw.target, s, V(0, 0), V(0, 4), V(4, 0));
    EXPECT_EQ(cw.At(0, 0) != 0xFF000000, k.clockwiseDrawn) << int(k.cull);
    EXPECT_EQ(ccw.At(0, 0) != 0xFF000000, k.counterDrawn) << int(k.cull);
  }
}

TEST(Rasterizer, ClipsToViewportAndTarget) {
  Canvas c(8, 8);
  c.target.viewport = {2, 1, 5, 4};
  Quad(c.target, Untextured(), -100, -100, 100, 100);
  EXPECT_EQ(c.Mask(0xFF000000),
            "........\n"
            "..###...\n"
            "..###...\n"
            "..###...\n"
            "........\n"
            "........\n"
            "........\n"
            "........\n");
  // Far outside coordinates are clipped geometrically, not wrapped around.
  Canvas d(8, 8);
  DrawTriangle(d.target, Untextured(), V(-1e7f, -1e7f), V(1e7f + 8, -1e7f), V(-1e7f, 1e7f + 8));
  EXPECT_EQ(d.At(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(d.At(3, 4), 0xFFFFFFFFu);
  EXPECT_EQ(d.At(4, 4), 0xFF000000u);  // on the right-hand edge x + y = 8
  EXPECT_EQ(d.At(7, 7), 0xFF000000u);
  c.target.viewport = {6, 6, 200, 200};
  DrawLine(c.target, Untextured(), V(0, 6.0f), V(100, 6.0f));
  EXPECT_EQ(c.At(5, 6), 0xFF000000u);
  EXPECT_EQ(c.At(6, 6), 0xFFFFFFFFu);
  EXPECT_EQ(c.At(7, 6), 0xFFFFFFFFu);
}

TEST(Rasterizer, PointsCoverTheNearestPixel) {
  Canvas c(4, 3);
  Vertex v[3] = {V(1.2f, 0.7f), V(2.5f, 2.49f), V(9, 1)};
  Draw(c.target, Untextured(), kPointList, v, 3);
  EXPECT_EQ(c.Mask(0xFF000000), "....\n.#..\n...#\n");
}

TEST(Rasterizer, LineRuleIncludesStartExcludesEnd) {
  struct Case {
    Vertex a, b;
    const char* mask;
  } cases[] = {
      {V(1, 1), V(5, 1), "......\n.####.\n......\n......\n"},
      {V(5, 1), V(1, 1), "......\n..####\n......\n......\n"},  // right to left: (1, 5]
      {V(0.25f, 2.25f), V(3.25f, 2.25f), "......\n......\n.###..\n......\n"},
      {V(1, 2.5f), V(3, 2.5f), "......\n......\n......\n.##...\n"},  // .5 rounds down the screen
      {V(0, 0), V(4, 2), "#.....\n.##...\n...#..\n......\n"},  // rows 0, .5, 1, 1.5
      {V(4, 0), V(4, 3), "....#.\n....#.\n....#.\n......\n"},
      // One pixel from a quarter-pixel span: start and end 3/4 pixel left.
      {V(2 - 0.75f, 1.25f), V(3 - 0.75f, 1.25f), "......\n..#...\n......\n......\n"},
  };
  for (const Case& k : cases) {
    Canvas c(6, 4);
    Vertex v[2] = {k.a, k.b};
    Draw(c.target, Untextured(), kLineList, v, 2);
    EXPECT_EQ(c.Mask(0xFF000000), k.mask) << k.a.x << "," << k.a.y << " -> " << k.b.x << "," << k.b.y;
  }
}

// Source colour 0x80 over destination 0x40 etc. for each factor pair.
TEST(Rasterizer, BlendPairsMixSourceAndTargetOn32And16BitTargets) {
  const uint32_t kDest = 0xFF408020;
  const uint32_t kSrc = 0x80C04010;  // alpha 128
  auto expect = [](uint8_t sf, uint8_t df, uint32_t s, uint32_t d) {
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      uint32_t sc = (s >> sh) & 0xFF, dc = (d >> sh) & 0xFF, sa = s >> 24;
      auto f = [&](uint8_t k) -> uint32_t {
        switch (k) {
          case kBlendZero: return 0;
          case kBlendOne: return 255;
          case kBlendSrcAlpha: return sa;
          case kBlendInvSrcAlpha: return 255 - sa;
          case kBlendSrcColor: return sc;
          case kBlendInvSrcColor: return 255 - sc;
        }
        return 0;
      };
      uint32_t v = (sc * f(sf) + 127) / 255 + (dc * f(df) + 127) / 255;
      out |= std::min<uint32_t>(v, 255) << sh;
    }
    return out;
  };
  struct Pair {
    uint8_t src, dest;
  } pairs[] = {{kBlendSrcAlpha, kBlendInvSrcAlpha}, {kBlendSrcAlpha, kBlendOne}, {kBlendOne, kBlendOne},
               {kBlendZero, kBlendInvSrcColor}, {kBlendZero, kBlendSrcColor}};
  for (Format format : {Format::kA8R8G8B8, Format::kR5G6B5}) {
    for (const Pair& p : pairs) {
      Canvas c(2, 2, format);
      c.Fill(kDest);
      uint32_t dest = c.At(0, 0);  // as the target stores it
      State s = Untextured();
      s.blend = true;
      s.srcBlend = p.src;
      s.destBlend = p.dest;
      Quad(c.target, s, -0.5f, -0.5f, 1.5f, 1.5f, kSrc);
      uint32_t want = ToArgb(format, FromArgb(format, expect(p.src, p.dest, kSrc, dest)));
      EXPECT_EQ(c.At(1, 1), want) << "format " << int(format) << " pair " << int(p.src) << "/" << int(p.dest);
    }
  }
  // Blending off writes the source as is.
  Canvas c(1, 1, Format::kA8R8G8B8);
  c.Fill(kDest);
  Quad(c.target, Untextured(), -0.5f, -0.5f, 0.5f, 0.5f, kSrc);
  EXPECT_EQ(c.At(0, 0), kSrc);
}

TEST(Rasterizer, StageSetUpsCombineTextureDiffuseAndFactorOnBothFormats) {
  Texture tex(1, 1);
  tex.At(0, 0) = 0x80FF8040;
  const uint32_t kDiffuse = 0xC0808080;
  struct Case {
    const char* name;
    uint8_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
    bool bound;
    uint32_t want;
  } cases[] = {
      {"modulate", kOpModulate, kArgTexture, kArgCurrent, kOpModulate, kArgTexture, kArgCurrent, true, 0x60804020},
      {"select texture", kOpSelectArg1, kArgTexture, kArgCurrent, kOpSelectArg1, kArgTexture, 0, true, 0x80FF8040},
      {"opaque by factor", kOpModulate, kArgTexture, kArgDiffuse, kOpSelectArg1, kArgTFactor, 0, true, 0xFF804020},
      {"alpha replicated", kOpSelectArg1, kArgTexture | kArgAlphaReplicate, 0, kOpSelectArg1, kArgTFactor, 0, true,
       0xFF808080},
      {"diffuse alpha replicated", kOpSelectArg1, kArgDiffuse | kArgAlphaReplicate, 0, kOpSelectArg1, kArgTFactor, 0,
       false, 0xFFC0C0C0},
      {"no texture is white", kOpModulate, kArgTexture, kArgCurrent, kOpModulate, kArgTexture, kArgCurrent, false,
       kDiffuse},
  };
  for (Format format : {Format::kA8R8G8B8, Format::kR5G6B5}) {
    for (const Case& k : cases) {
      Canvas c(1, 1, format);
      State s;
      s.cull = kCullNone;
      s.colorOp = k.colorOp;
      s.colorArg1 = k.colorArg1;
      s.colorArg2 = k.colorArg2;
      s.alphaOp = k.alphaOp;
      s.alphaArg1 = k.alphaArg1;
      s.alphaArg2 = k.alphaArg2;
      s.texture = k.bound ? &tex.image : nullptr;
      Quad(c.target, s, -0.5f, -0.5f, 0.5f, 0.5f, kDiffuse);
      EXPECT_EQ(c.At(0, 0), ToArgb(format, FromArgb(format, k.want))) << k.name << " format " << int(format);
    }
  }
}

TEST(Rasterizer, AlphaPassWritesAlphaIntoColour) {
  // The render-to-texture alpha pass: texture alpha replicated into colour,
  // added onto transparent black.
  Texture tex(2, 1);
  tex.At(0, 0) = 0x40FF0000;
  tex.At(1, 0) = 0xC000FF00;
  for (Format format : {Format::kA8R8G8B8, Format::kR5G6B5}) {
    Canvas c(2, 1, format);
    State s;
    s.cull = kCullNone;
    s.texture = &tex.image;
    s.colorOp = kOpSelectArg1;
    s.colorArg1 = kArgTexture | kArgAlphaReplicate;
    s.alphaOp = kOpSelectArg1;
    s.alphaArg1 = kArgTFactor;
    s.blend = true;
    s.srcBlend = kBlendSrcAlpha;
    s.destBlend = kBlendOne;
    s.alphaTest = true;
    s.alphaRef = 1;
    s.alphaFunc = kGreaterEqual;
    Quad(c.target, s, -0.5f, -0.5f, 1.5f, 0.5f);
    EXPECT_EQ(c.At(0, 0) & 0xFFFFFF, ToArgb(format, FromArgb(format, 0x404040)) & 0xFFFFFF);
    EXPECT_EQ(c.At(1, 0) & 0xFFFFFF, ToArgb(format, FromArgb(format, 0xC0C0C0)) & 0xFFFFFF);
  }
}

TEST(Rasterizer, AlphaTestDropsPixelsBelowReference) {
  Texture tex(3, 1);
  tex.At(0, 0) = 0x00FF0000;
  tex.At(1, 0) = 0x01FF0000;
  tex.At(2, 0) = 0xFFFF0000;
  Canvas c(3, 1, Format::kA8R8G8B8);
  c.Fill(0xFF0000FF);
  State s;
  s.cull = kCullNone;
  s.texture = &tex.image;
  s.alphaTest = true;
  s.alphaRef = 1;
  s.alphaFunc = kGreaterEqual;
  Quad(c.target, s, -0.5f, -0.5f, 2.5f, 0.5f);
  EXPECT_EQ(c.At(0, 0), 0xFF0000FFu);
  EXPECT_EQ(c.At(1, 0), 0x01FF0000u);
  EXPECT_EQ(c.At(2, 0), 0xFFFF0000u);
}

TEST(Rasterizer, DepthTestRejectsFartherPixelsAndWritesOnlyWhenEnabled) {
  Canvas c(2, 1, Format::kX8R8G8B8, true);
  State s = Untextured();
  s.zEnable = true;
  s.zWrite = true;
  auto quad = [&](float z, uint32_t colour) {
    Vertex q[4] = {V(-0.5f, -0.5f, colour), V(1.5f, -0.5f, colour), V(1.5f, 0.5f, colour), V(-0.5f, 0.5f, colour)};
    for (Vertex& v : q) v.z = z;
    Draw(c.target, s, kTriangleFan, q, 4);
  };
  quad(0.5f, 0xFFFF0000);
  quad(0.7f, 0xFF00FF00);  // behind: rejected
  EXPECT_EQ(c.At(0, 0), 0xFFFF0000u);
  quad(0.2f, 0xFF0000FF);
  EXPECT_EQ(c.At(1, 0), 0xFF0000FFu);
  EXPECT_EQ(c.depthMemory[0], static_cast<uint16_t>(std::lround(0.2 * 65535)));
  s.zWrite = false;
  quad(0.1f, 0xFFFFFFFF);
  EXPECT_EQ(c.At(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(c.depthMemory[0], static_cast<uint16_t>(std::lround(0.2 * 65535)));
}

TEST(Rasterizer, TexturingIsPerspectiveCorrect) {
  // A 2-texel-wide texture (black | white) on a quad whose right side is
  // four times farther away: the texel boundary lands left of the middle.
  Texture tex(2, 1);
  tex.At(0, 0) = 0xFF000000;
  tex.At(1, 0) = 0xFFFFFFFF;
  Canvas c(100, 1, Format::kX8R8G8B8);
  State s;
  s.cull = kCullNone;
  s.texture = &tex.image;
  auto v = [](float x, float y, float rhw, float u) { return Vertex{x, y, 0.5f, rhw, 0xFFFFFFFF, 0, u, 0.5f}; };
  Vertex q[4] = {v(-0.5f, -0.5f, 1.0f, 0), v(99.5f, -0.5f, 0.25f, 1), v(99.5f, 0.5f, 0.25f, 1),
                 v(-0.5f, 0.5f, 1.0f, 0)};
  Draw(c.target, s, kTriangleFan, q, 4);
  // u = 0.5 where t/(4 - 3t) = 0.5 with t = (x + 0.5)/100: t = 0.8, x = 79.5.
  EXPECT_EQ(c.At(79, 0), 0xFF000000u);
  EXPECT_EQ(c.At(80, 0), 0xFFFFFFFFu);
}

TEST(Rasterizer, AddressModesWrapClampOrMirrorAndBilinearMixesNeighbours) {
  Texture tex(2, 1);
  tex.At(0, 0) = 0xFF000000;
  tex.At(1, 0) = 0xFFFFFFFF;
  State s;
  s.cull = kCullNone;
  s.texture = &tex.image;
  // Four pixels over u 0..2: wrap repeats, clamp holds the edge texel,
  // mirror reflects.
  struct Case {
    uint8_t address;
    uint32_t want[4];
  } cases[] = {{kWrap, {0, 0xFFFFFF, 0, 0xFFFFFF}},
               {kClamp, {0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}},
               {kMirror, {0, 0xFFFFFF, 0xFFFFFF, 0}}};
  for (const Case& k : cases) {
    Canvas c(4, 1);
    s.addressU = k.address;
    Quad(c.target, s, -0.5f, -0.5f, 3.5f, 0.5f, 0xFFFFFFFF, 0, 0, 2, 1);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(c.At(x, 0) & 0xFFFFFF, k.want[x]) << int(k.address) << " x=" << x;
  }
  // Bilinear halfway between texel centres mixes them evenly.
  Canvas c(3, 1);
  s.addressU = kClamp;
  s.linearMag = s.linearMin = true;
  Quad(c.target, s, -0.5f, -0.5f, 2.5f, 0.5f, 0xFFFFFFFF, -0.25f, 0, 1.25f, 1);
  EXPECT_EQ(c.At(1, 0) & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(c.At(0, 0) & 0xFFFFFF, 0u);
}

TEST(Rasterizer, MipmappingSamplesTheLevelNearestTheScale) {
  Texture top(8, 8), half(4, 4), quarter(2, 2), eighth(1, 1);
  for (uint32_t& t : top.texels) t = 0xFFFF0000;
  for (uint32_t& t : half.texels) t = 0xFF00FF00;
  for (uint32_t& t : quarter.texels) t = 0xFF0000FF;
  eighth.texels[0] = 0xFFFFFFFF;
  Image levels[3] = {half.image, quarter.image, eighth.image};
  State s;
  s.cull = kCullNone;
  s.texture = &top.image;
  s.mipLevels = levels;
  s.mipCount = 3;
  struct Case {
    float size;
    bool mipmap;
    uint32_t want;
  } cases[] = {{8, true, 0xFF0000}, {4, true, 0x00FF00}, {2, true, 0x0000FF}, {1, true, 0xFFFFFF},
               {3, true, 0x00FF00},  // 8/3 texels per pixel: log2 1.4 rounds to level 1
               {1, false, 0xFF0000}};
  for (const Case& k : cases) {
    Canvas c(8, 8);
    s.mipmap = k.mipmap;
    Quad(c.target, s, -0.5f, -0.5f, k.size - 0.5f, k.size - 0.5f);
    EXPECT_EQ(c.At(0, 0) & 0xFFFFFF, k.want) << "size " << k.size << " mipmap " << k.mipmap;
  }
}

TEST(Rasterizer, FlatShadingUsesFirstVertex) {
  Canvas c(4, 4);
  State s = Untextured();
  s.gouraud = false;
  DrawTriangle(c.target, s, V(0, 0, 0xFFFF0000), V(4, 0, 0xFF00FF00), V(0, 4, 0xFF0000FF));
  EXPECT_EQ(c.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(c.At(2, 1), 0xFFFF0000u);
  s.gouraud = true;
  DrawTriangle(c.target, s, V(-0.5f, -0.5f, 0xFFFF0000), V(3.5f, -0.5f, 0xFF00FF00), V(-0.5f, 3.5f, 0xFF0000FF));
  EXPECT_NE(c.At(2, 0), 0xFFFF0000u);
}

TEST(Rasterizer, SpecularIsAddedWhenEnabled) {
  Canvas c(1, 1);
  State s = Untextured();
  Vertex q[4] = {V(-0.5f, -0.5f, 0xFF404040), V(0.5f, -0.5f, 0xFF404040), V(0.5f, 0.5f, 0xFF404040),
                 V(-0.5f, 0.5f, 0xFF404040)};
  for (Vertex& v : q) v.specular = 0x00F01020;
  Draw(c.target, s, kTriangleFan, q, 4);
  EXPECT_EQ(c.At(0, 0), 0xFF404040u);
  s.specular = true;
  Draw(c.target, s, kTriangleFan, q, 4);
  EXPECT_EQ(c.At(0, 0), 0xFFFF5060u);
}

TEST(Rasterizer, StripsKeepTheFirstWindingAndTrianglesWithBadIndicesAreSkipped) {
  Canvas c(4, 2);
  State s = Untextured();
  Vertex v[4] = {V(-0.5f, -0.5f), V(3.5f, -0.5f), V(-0.5f, 1.5f), V(3.5f, 1.5f)};
  s.cull = kCullCCW;
  Draw(c.target, s, kTriangleStrip, v, 4);  // both halves keep the first's winding
  EXPECT_EQ(c.Mask(0xFF000000), "####\n####\n");
  Canvas d(4, 2);
  uint16_t indices[6] = {0, 1, 2, 1, 3, 99};  // the second triangle points past the buffer
  Draw(d.target, s, kTriangleList, v, 4, indices, 6);
  EXPECT_EQ(d.Mask(0xFF000000), "###.\n#...\n");
}

// The specialised loops must give the same pixels as the general path.
TEST(Rasterizer, FastPathsMatchGeneralPath) {
  Texture tex(16, 16);
  std::mt19937 rng(7);
  for (uint32_t& t : tex.texels) t = rng();
  for (int bits : KernelWidths()) {
    for (Format format : {Format::kX8R8G8B8, Format::kA8R8G8B8, Format::kR5G6B5}) {
      SCOPED_TRACE("vectors up to " + std::to_string(bits) + " bits");
      SetVectorBitsLimit(bits);
      Canvas fast(64, 64, format), slow(64, 64, format);
      for (Canvas* c : {&fast, &slow}) {
        SetFastPathsEnabled(c == &fast);
        std::mt19937 scene(11);
        c->Fill(0xFF336699);
        for (int i = 0; i < 40; ++i) {
          State s;
          s.cull = kCullNone;
          s.texture = &tex.image;
          s.addressU = kWrap;
          s.alphaTest = (i % 3) == 0;
          s.alphaRef = 40;
          s.alphaFunc = kGreaterEqual;
          s.blend = (i % 4) != 0;
          s.srcBlend = kBlendSrcAlpha;
          s.destBlend = (i % 5) == 0 ? kBlendOne : kBlendInvSrcAlpha;
          s.colorArg2 = kArgDiffuse;
          s.alphaOp = kOpModulate;
          s.linearMag = s.linearMin = (i % 2) == 0;
          s.specular = (i % 7) == 3;  // not the fused kernel: the per-chunk output path
          float x = static_cast<float>(scene() % 56) - 0.5f, y = static_cast<float>(scene() % 56) - 0.5f;
          uint32_t tint = (i % 3) == 1 ? 0xFFFFFFFF : static_cast<uint32_t>(scene());
          // Widths that leave tails after the 8- and 4-pixel loops.
          float w = static_cast<float>(5 + scene() % 36);
          Quad(c->target, s, x, y, x + w, y + 16, tint, 0, 0, w / 16, 1);
          // The same as an indexed list whose two triangles make one rectangle.
          Vertex q[4] = {V(x + 3, y, tint, 0, 0), V(x + 19, y, tint, 1, 0), V(x + 19, y + 16, tint, 1, 1),
                         V(x + 3, y + 16, tint, 0, 1)};
          uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
          std::swap(q[2], q[3]);  // particle order: corners 0 1 2 3 are TL, TR, BL, BR
          Draw(c->target, s, kTriangleList, q, 4, idx, 6);
        }
      }
      SetFastPathsEnabled(true);
      // Stored bits, not colours: the fourth byte of an X8R8G8B8 target is
      // copied into textures by blits, so both paths must write the same there.
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
          ASSERT_EQ(fast.target.color.Load(x, y), slow.target.color.Load(x, y)) << int(format) << " " << x << "," << y;
    }
  }
  SetVectorBitsLimit(512);
}

// Axis-aligned quads drawn through the whole-rectangle kernels and through
// the general path (triangles, per-pixel sampling and blending) store the
// same bits; the kernels take exactly the quads whose samples land on texel
// centres a whole number of texels apart.
TEST(Rasterizer, RectangleKernelsMatchGeneralPathPixelForPixel) {
  constexpr int kW = 300, kH = 24;  // wider than one 256-pixel chunk
  enum Mode { kCopy, kOver, kAdded };
  struct Case {
    const char* name;
    float x, y;       // top-left corner; pixel centres are at whole numbers
    float w, h;       // size in pixels
    float du, dv;     // texels per pixel
    float u0, v0;     // texel coordinate at the top-left corner
    uint32_t tint;
    Mode mode;
    bool alphaTest;   // alpha >= 1, as the engine's 2D state sets it
    bool linear;
    Format target;
    Format texture;   // kUnknown: no texture
    bool kernel;      // the rectangle kernels draw it
  };
  const Format X = Format::kX8R8G8B8, A = Format::kA8R8G8B8, R = Format::kR5G6B5, None = Format::kUnknown;
  const Case cases[] = {
      {"sprite: tint, over, alpha test", 10.5f, 2.5f, 40, 16, 1, 1, 0, 0, 0x80C06040, kOver, true, true, X, A, true},
      {"opaque copy", -0.5f, -0.5f, kW, kH, 1, 1, 0, 0, 0xFFFFFFFF, kCopy, true, true, X, X, true},
      {"copy onto an A8R8G8B8 target", 3.5f, 1.5f, 33, 9, 1, 1, 5, 7, 0xFFFFFFFF, kCopy, false, false, A, A, true},
      {"glyph: white, over, point sampled", 100.5f, 5.5f, 8, 12, 1, 1, 64, 12, 0xFFFFFFFF, kOver, true, false, X, A, true},
      {"added blend", 20.5f, 4.5f, 25, 10, 1, 1, 3, 3, 0xC0FFFFFF, kAdded, true, true, X, A, true},
      {"tint alpha 0 with the alpha test draws nothing", 20.5f, 4.5f, 25, 10, 1, 1, 0, 0, 0x00FFFFFF, kOver, true,
       true, X, A, true},
      {"tint alpha 0 without the alpha test", 20.5f, 4.5f, 25, 10, 1, 1, 0, 0, 0x00FF8040, kOver, false, true, X, A,
       true},
      {"tint alpha 255, colour 0", 20.5f, 4.5f, 25, 10, 1, 1, 0, 0, 0xFF000000, kOver, true, true, X, A, true},
      {"odd width 1", 7.5f, 0.5f, 1, 20, 1, 1, 2, 2, 0x80FFFFFF, kOver, true, true, X, A, true},
      {"odd width 7", 7.5f, 0.5f, 7, 20, 1, 1, 2, 2, 0x80FFFFFF, kOver, true, true, X, A, true},
      {"odd width 13", 7.5f, 0.5f, 13, 20, 1, 1, 2, 2, 0xFF80FF80, kOver, true, true, X, A, true},
      {"odd width 263 across chunks", 7.5f, 0.5f, 263, 20, 1, 1, 2, 2, 0xE0FFFFFF, kOver, true, true, X, A, true},
      {"clipped at the left", -9.5f, 3.5f, 30, 10, 1, 1, 0, 0, 0x80C06040, kOver, true, true, X, A, true},
      {"clipped at the top", 40.5f, -6.5f, 30, 10, 1, 1, 0, 0, 0x80C06040, kOver, true, true, X, A, true},
      {"clipped at the right", kW - 20.5f, 3.5f, 30, 10, 1, 1, 0, 0, 0x80C06040, kOver, true, true, X, A, true},
      {"clipped at the bottom", 40.5f, kH - 4.5f, 30, 10, 1, 1, 0, 0, 0x80C06040, kOver, true, true, X, A, true},
      // Half a texel in, so that pixel centres fall on every other texel's centre.
      {"two texels per pixel across", 30.5f, 2.5f, 17, 9, 2, 1, 0.5f, 0, 0x80C06040, kOver, true, true, X, A, true},
      {"two texel rows per pixel row", 30.5f, 2.5f, 17, 9, 1, 2, 1, 0.5f, 0xFFFFFFFF, kCopy, false, false, X, A,
       true},
      {"two texels per pixel from a texel's edge", 30.5f, 2.5f, 17, 9, 2, 1, 0, 0, 0x80C06040, kOver, true, true, X,
       A, false},
      {"X8R8G8B8 texture, tinted over", 30.5f, 2.5f, 17, 9, 1, 1, 1, 0, 0x80C06040, kOver, true, true, X, X, true},
      {"solid colour over", 12.5f, 3.5f, 50, 11, 1, 1, 0, 0, 0x80FF2040, kOver, true, true, X, None, true},
      {"solid colour copy", 12.5f, 3.5f, 50, 11, 1, 1, 0, 0, 0x80FF2040, kCopy, false, true, A, None, true},
      {"sub-pixel position, bilinear", 10.25f, 2.5f, 40, 16, 1, 1, 0, 0, 0x80C06040, kOver, true, true, X, A, false},
      {"sub-pixel position, point sampled", 10.5f, 2.75f, 40, 16, 1, 1, 0, 0, 0xFFFFFFFF, kOver, true, false, X, A,
       false},
      {"half a texel off the centres", 10.5f, 2.5f, 40, 16, 1, 1, 0.5f, 0, 0xFFFFFFFF, kOver, true, true, X, A, false},
      {"scaled by one and a half", 10.5f, 2.5f, 40, 16, 1.5f, 1, 0, 0, 0xFFFFFFFF, kOver, true, true, X, A, false},
      {"texels past the texture's edge (wrapped)", 10.5f, 2.5f, 40, 16, 1, 1, -4, 0, 0xFFFFFFFF, kOver, true, true,
       X, A, false},
      {"16-bit target", 10.5f, 2.5f, 40, 16, 1, 1, 0, 0, 0x80C06040, kOver, true, true, R, A, false},
      // One texel coordinate for the whole quad (a quad without texture
      // coordinates drawn with a texture bound), outside the texture and in.
      {"one point everywhere, off the texture's corner", -0.5f, -0.5f, kW, kH, 0, 0, 0, 0, 0x80C06040, kOver,
       false, true, X, A, false},
      {"one point everywhere, inside, point sampled", 10.5f, 2.5f, 280, 16, 0, 0, 37.25f, 5.75f, 0xFFFFFFFF, kOver,
       true, false, X, A, false},
      {"one point in each row", 10.5f, 2.5f, 280, 16, 0, 1, 9.25f, 0, 0xFFFFFFFF, kCopy, false, true, X, X, false},
  };
  // Texels with random colours; alpha 0 and 255 in whole columns, random elsewhere.
  constexpr int kTexW = 512, kTexH = 64;
  std::mt19937 rng(29);
  std::vector<uint32_t> texels(kTexW * kTexH);
  for (int i = 0; i < kTexW * kTexH; ++i) {
    uint32_t c = rng();
    int column = i % kTexW;
    texels[i] = column % 5 == 0 ? c & 0x00FFFFFFu : column % 5 == 1 ? c | 0xFF000000u : c;
  }
  for (const Case& c : cases) {
    // Each kernel the processor has: 512-, 256- and 128-bit vectors, and the portable ones.
    for (int bits : KernelWidths()) {
      SCOPED_TRACE(std::string(c.name) + ", vectors up to " + std::to_string(bits) + " bits");
      SetVectorBitsLimit(bits);
      Image texture{reinterpret_cast<uint8_t*>(texels.data()), kTexW, kTexH, kTexW * 4, c.texture};
      State s;
      s.cull = kCullNone;
      s.texture = c.texture == None ? nullptr : &texture;
      s.addressU = s.addressV = kWrap;
      s.colorArg2 = s.alphaArg2 = kArgDiffuse;
      s.colorOp = s.alphaOp = kOpModulate;
      s.linearMag = s.linearMin = c.linear;
      s.alphaTest = c.alphaTest;
      s.alphaFunc = kGreaterEqual;
      s.alphaRef = 1;
      s.blend = c.mode != kCopy;
      s.srcBlend = kBlendSrcAlpha;
      s.destBlend = c.mode == kAdded ? kBlendOne : kBlendInvSrcAlpha;
      float u0 = c.u0 / kTexW, v0 = c.v0 / kTexH, u1 = (c.u0 + c.w * c.du) / kTexW, v1 = (c.v0 + c.h * c.dv) / kTexH;
      // As a fan, and as an indexed list in both orders.
      for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE("form " + std::to_string(form));
        Canvas fast(kW, kH, c.target), slow(kW, kH, c.target);
        std::mt19937 fill(5);
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) {
            uint32_t v = fill();
            fast.target.color.Store(x, y, v & (c.target == R ? 0xFFFF : ~0u));
            slow.target.color.Store(x, y, v & (c.target == R ? 0xFFFF : ~0u));
          }
        Canvas before = fast;
        before.target.color.pixels = before.memory.data();
        uint64_t kernelDraws = RectangleKernelDraws();
        if (form == 0) {
          Quad(fast.target, s, c.x, c.y, c.x + c.w, c.y + c.h, c.tint, u0, v0, u1, v1);
        } else {
          QuadAsList(fast.target, s, form == 2, c.x, c.y, c.x + c.w, c.y + c.h, c.tint, u0, v0, u1, v1);
        }
        EXPECT_EQ(RectangleKernelDraws() - kernelDraws, c.kernel ? 1u : 0u);
        SetFastPathsEnabled(false);
        Quad(slow.target, s, c.x, c.y, c.x + c.w, c.y + c.h, c.tint, u0, v0, u1, v1);
        SetFastPathsEnabled(true);
        int changed = 0, differ = 0;
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) {
            uint32_t f = fast.target.color.Load(x, y), g = slow.target.color.Load(x, y);
            changed += f != before.target.color.Load(x, y);
            if (f != g && differ++ < 3) ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << f << " != " << g;
          }
        EXPECT_EQ(differ, 0);
        // Only the case whose every pixel fails the alpha test leaves the target as it was.
        bool drawsNothing = c.alphaTest && (c.tint >> 24) == 0;
        EXPECT_EQ(changed == 0, drawsNothing) << changed << " pixels changed";
      }
    }
  }
  SetVectorBitsLimit(512);
}

// One indexed list of many quads (glyph runs, particles): each quad keeps
// its own colour, position and texels, whichever path draws it; between
// texel-exact quads lie quads at sub-pixel positions, sheared either way,
// scaled, shaded corner by corner, or mirrored.
TEST(Rasterizer, ManyQuadsInOneListMatchGeneralPath) {
  Texture tex(64, 32);
  std::mt19937 rng(17);
  for (uint32_t& t : tex.texels) t = rng();
  for (int bits : KernelWidths()) {
    SCOPED_TRACE("vectors up to " + std::to_string(bits) + " bits");
    SetVectorBitsLimit(bits);
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    std::mt19937 scene(23);
    for (int i = 0; i < 60; ++i) {
      float x = static_cast<float>(scene() % 100) - 0.5f, y = static_cast<float>(scene() % 50) - 0.5f;
      float w = static_cast<float>(1 + scene() % 12), h = static_cast<float>(1 + scene() % 14);
      float u0 = static_cast<float>(scene() % 40) / 64, v0 = static_cast<float>(scene() % 16) / 32;
      float u1 = u0 + w / 64, v1 = v0 + h / 32;
      uint32_t tint = i % 4 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(scene());
      uint32_t corner = tint;
      float shear = 0, drop = 0;  // texels the bottom edge's u lies right of the top's, the right edge's v below the left's
      switch (i % 7) {
        case 1: x += 0.25f; break;                       // off the pixel centres
        case 2:  // texels sheared along the rows: the diagonal alone would read three texels a pixel
          u0 = static_cast<float>(scene() % 20) / 64;
          u1 = u0 + w / 64;
          shear = 2 * w / 64;
          break;
        case 3: u1 = u0 + 2 * w / 64; break;             // two texels a pixel
        case 4: corner = tint ^ 0x00404040u; break;      // shaded corner by corner
        case 5: std::swap(u0, u1); break;                // mirrored
        case 6:  // and sheared down the columns
          h = static_cast<float>(1 + scene() % 9);
          v0 = static_cast<float>(scene() % 4) / 32;
          v1 = v0 + h / 32;
          drop = 2 * h / 32;
          break;
        default: break;
      }
      uint16_t base = static_cast<uint16_t>(vertices.size());
      const Vertex tl = V(x, y, tint, u0, v0), tr = V(x + w, y, tint, u1, v0 + drop);
      const Vertex bl = V(x, y + h, tint, u0 + shear, v1), br = V(x + w, y + h, corner, u1 + shear, v1 + drop);
      // Both index orders, and the corners listed across first or down first.
      const int order = i % 3;
      const Vertex corners[3][4] = {{tl, tr, br, bl}, {tl, tr, bl, br}, {tl, bl, br, tr}};
      vertices.insert(vertices.end(), corners[order], corners[order] + 4);
      const uint16_t first[6] = {0, 1, 2, 0, 2, 3}, second[6] = {0, 1, 2, 1, 3, 2};
      for (uint16_t k : order == 1 ? second : first) indices.push_back(static_cast<uint16_t>(base + k));
    }
    for (Format format : {Format::kX8R8G8B8, Format::kA8R8G8B8}) {
      Canvas fast(128, 64, format), slow(128, 64, format);
      State s;
      s.cull = kCullNone;
      s.texture = &tex.image;
      s.colorArg2 = s.alphaArg2 = kArgDiffuse;
      s.alphaOp = kOpModulate;
      s.alphaTest = true;
      s.alphaFunc = kGreaterEqual;
      s.alphaRef = 1;
      s.blend = true;
      s.srcBlend = kBlendSrcAlpha;
      s.destBlend = kBlendInvSrcAlpha;
      uint64_t kernelDraws = RectangleKernelDraws();
      for (Canvas* c : {&fast, &slow}) {
        SetFastPathsEnabled(c == &fast);
        c->Fill(0xFF204060);
        Draw(c->target, s, kTriangleList, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
             static_cast<int>(indices.size()));
      }
      SetFastPathsEnabled(true);
      EXPECT_GE(RectangleKernelDraws() - kernelDraws, 5u);  // the plain quads at least
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
          ASSERT_EQ(fast.target.color.Load(x, y), slow.target.color.Load(x, y)) << int(format) << " " << x << "," << y;
    }
  }
  SetVectorBitsLimit(512);
}

// A copy of some pixels that starts at a 64-byte boundary.
class AlignedPixels {
 public:
  explicit AlignedPixels(const std::vector<uint32_t>& pixels) : mCount(pixels.size()), mStorage(pixels.size() + 16) {
    std::copy(pixels.begin(), pixels.end(), Data());
  }
  uint32_t* Data() {
    return reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(mStorage.data()) + 63) & ~uintptr_t{63});
  }
  std::vector<uint32_t> Pixels() { return std::vector<uint32_t>(Data(), Data() + mCount); }

 private:
  size_t mCount;
  std::vector<uint32_t> mStorage;
};

// Each kernel of each set the processor has stores the same bits as the
// portable kernel in its table slot: widths that leave every kind of row
// tail, texels one, two and three apart, every stage, blend and alpha test.
TEST(Rasterizer, EveryKernelSetStoresThePortableSetsBits) {
  std::mt19937 rng(43);
  auto randomPixels = [&rng](size_t n) {
    std::vector<uint32_t> v(n);
    for (size_t i = 0; i < n; ++i) {
      uint32_t c = rng();
      v[i] = i % 7 == 0 ? c & 0x00FFFFFFu : i % 7 == 1 ? c | 0xFF000000u : c;  // alpha 0 and 255 among the rest
    }
    return v;
  };
  const Kernels& reference = PortableKernels();
  const int widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 23, 31, 33, 64, 100, 256};
  for (int bits : KernelWidths()) {
    SetVectorBitsLimit(bits);
    const Kernels& set = ActiveKernels();
    SCOPED_TRACE(set.name);
    EXPECT_EQ(set.bits, bits);
    for (int n : widths) {
      SCOPED_TRACE("width " + std::to_string(n));
      std::vector<uint32_t> tex = randomPixels(static_cast<size_t>(n) * 3 * 4), dst = randomPixels(n);
      const uint32_t mul = rng(), add = rng() & ~mul;
      std::vector<uint32_t> want(n), got(n);
      reference.mulAdd(tex.data(), n, mul, add, want.data());
      set.mulAdd(tex.data(), n, mul, add, got.data());
      EXPECT_EQ(got, want) << "mulAdd";
      for (int mode = 0; mode < 3; ++mode)
        for (int pass = 0; pass < 2; ++pass)
          for (int threshold : {0, 1, 130}) {
            SpanParams p;
            p.mul = pass ? 0xFFFFFFFFu : mul;
            p.add = pass ? 0 : add;
            p.threshold = threshold;
            p.destOr = threshold == 1 ? 0xFF000000u : 0;
            want = got = dst;
            reference.span[mode][pass](tex.data(), n, p, want.data());
            set.span[mode][pass](tex.data(), n, p, got.data());
            EXPECT_EQ(got, want) << "span mode " << mode << " pass " << pass << " threshold " << threshold;
          }
      // Rectangles of three rows in a target four pixels wider than they
      // are, starting at each pixel from a 64-byte boundary to the next
      // (the sets align their stores to the target).
      const int pitch = n + 4;
      std::vector<uint32_t> target = randomPixels(static_cast<size_t>(pitch) * 3 + 16);
      for (int stage = 0; stage < kStageCount; ++stage)
        for (int blend = 0; blend < 3; ++blend)
          for (int test = 0; test < 2; ++test)
            for (int step = 1; step <= 3; ++step)
              for (int offset = 0; offset < 16; ++offset) {
                RectJob j;
                j.tex = stage == kStageSolid ? nullptr : tex.data() + 1;
                j.texStep = stage == kStageSolid ? 1 : step;
                j.texPitch = stage == kStageSolid ? 0 : static_cast<ptrdiff_t>(n) * 3 + 1;
                j.width = n;
                j.height = 3;
                j.dstPitch = pitch;
                j.mul = stage == kStageMask ? 0x00FFFF00u : stage == kStageMul ? mul : 0;
                j.add = stage == kStageMask ? add & 0xFF0000FFu : step == 2 ? 0 : add;  // tinted sprites add nothing
                j.threshold = 100;
                j.destOr = blend == 1 ? 0xFF000000u : 0;
                AlignedPixels expected(target), actual(target);
                j.dst = expected.Data() + offset;
                reference.rect[stage][blend][test](j);
                j.dst = actual.Data() + offset;
                set.rect[stage][blend][test](j);
                EXPECT_EQ(actual.Pixels(), expected.Pixels()) << "rectangle stage " << stage << " blend " << blend << " test " << test
                                     << " step " << step << " offset " << offset;
              }
    }
  }
  SetVectorBitsLimit(512);
}

// Tinted rectangles with the alpha test, whose sets may read the test off
// the texels' alpha: every tint alpha and threshold around the edges of
// Mul8's rounding, with and without constant colour channels, give the
// portable set's bits.
TEST(Rasterizer, TintedRectanglesTestAlphaAsThePortableSet) {
  std::mt19937 rng(47);
  constexpr int kW = 37, kH = 8;  // every texel alpha
  std::vector<uint32_t> tex(kW * kH), target(kW * kH);
  for (size_t i = 0; i < tex.size(); ++i) tex[i] = (static_cast<uint32_t>(i % 256) << 24) | (rng() & 0xFFFFFFu);
  for (uint32_t& t : target) t = rng();
  const Kernels& reference = PortableKernels();
  for (int bits : KernelWidths()) {
    SetVectorBitsLimit(bits);
    const Kernels& set = ActiveKernels();
    SCOPED_TRACE(set.name);
    for (uint32_t tintAlpha : {0u, 1u, 2u, 3u, 127u, 128u, 129u, 254u, 255u})
      for (int threshold : {1, 2, 3, 100, 128, 254, 255, 256})
        for (uint32_t add : {0u, 0x00400000u})
          for (int blend = 1; blend < 3; ++blend)
            for (int width : {3, 8, 37}) {  // two rows a vector, a tail after whole groups
            RectJob j;
            j.tex = tex.data();
            j.texPitch = kW;
            j.width = width;
            j.height = kH;
            j.dstPitch = kW;
            j.mul = (tintAlpha << 24) | (add ? 0x0000C080u : 0x00C0A080u);
            j.add = add;
            j.threshold = threshold;
            j.destOr = 0xFF000000u;
            std::vector<uint32_t> want = target, got = target;
            j.dst = want.data();
            reference.rect[kStageMul][blend][1](j);
            j.dst = got.data();
            set.rect[kStageMul][blend][1](j);
            EXPECT_EQ(got, want) << "tint alpha " << tintAlpha << " threshold " << threshold << " add " << add
                                 << " blend " << blend << " width " << width;
          }
  }
  SetVectorBitsLimit(512);
}

// The bilinear blend and the sampled rows of each set against the portable
// set's: every weight, rows stepping across the texture's edges (whose
// samples go to the edge function), point and linear, both 32-bit formats.
TEST(Rasterizer, EveryKernelSetSamplesAsThePortableSet) {
  std::mt19937 rng(47);
  Texture tex(13, 9);
  for (uint32_t& t : tex.texels) t = rng();
  auto edge = [](const Image&, int64_t s, int64_t r, bool linear, uint8_t, uint8_t) {
    return static_cast<uint32_t>(s * 31 + r * 7 + (linear ? 1 : 0));
  };
  const Kernels& reference = PortableKernels();
  for (int bits : KernelWidths()) {
    SetVectorBitsLimit(bits);
    const Kernels& set = ActiveKernels();
    SCOPED_TRACE(set.name);
    for (uint32_t wx = 0; wx <= 256; ++wx) {
      const uint32_t c[4] = {static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()),
                             static_cast<uint32_t>(rng())};
      const uint32_t wy = static_cast<uint32_t>(rng() % 257);
      ASSERT_EQ(set.bilerp(c[0], c[1], c[2], c[3], wx, wy), reference.bilerp(c[0], c[1], c[2], c[3], wx, wy))
          << wx << " " << wy;
    }
    for (Format format : {Format::kA8R8G8B8, Format::kX8R8G8B8}) {
      tex.image.format = format;
      for (bool linear : {false, true}) {
        SampleRowJob job;
        job.texture = &tex.image;
        job.linear = linear;
        job.edge = edge;
        job.s = -(int64_t{3} << 16) + 1234;  // from left of the texture across it and past its right edge
        job.r = (int64_t{4} << 16) + 40000;
        job.ds = (int64_t{1} << 16) / 3 + 77;
        job.dr = -(int64_t{1} << 16) / 11;
        std::vector<uint32_t> want(60), got(60);
        reference.sampleRow(job, 60, want.data());
        set.sampleRow(job, 60, got.data());
        EXPECT_EQ(got, want) << int(format) << " linear " << linear;
      }
    }
  }
  SetVectorBitsLimit(512);
}

TEST(Rasterizer, DegenerateInputDrawsNothingOrClipsSafely) {
  Canvas c(8, 8, Format::kX8R8G8B8, true);
  State s = Untextured();
  s.zEnable = true;
  float nan = std::nanf(""), inf = INFINITY;
  DrawTriangle(c.target, s, V(nan, 0), V(4, 0), V(0, 4));
  DrawTriangle(c.target, s, V(0, 0), V(inf, 0), V(0, 4));
  DrawLine(c.target, s, V(0, 0), V(inf, 2));
  DrawTriangle(c.target, s, V(1, 1), V(5, 5), V(3, 3));  // no area
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(c.At(x, y), 0xFF000000u);
  // A sliver with wild colour, depth and texture slopes stays in range.
  Texture tex(4, 4);
  s.texture = &tex.image;
  s.colorOp = kOpModulate;
  s.colorArg1 = kArgTexture;
  s.colorArg2 = kArgDiffuse;
  s.linearMag = s.linearMin = true;
  Vertex a{0, 0, -5, 1, 0xFF000000, 0, -1e30f, 1e30f}, b{8, 0.001f, 7, 1e-30f, 0xFFFFFFFF, 0, 1e30f, -1e30f},
      d{0, 8, 0.5f, 3, 0x80FF00FF, 0, 0, 0};
  DrawTriangle(c.target, s, a, b, d);
  // Whatever the slopes, nothing lands beyond the triangle's long edge.
  for (int y = 0; y < 8; ++y)
    for (int x = 8 - y; x < 8; ++x) EXPECT_EQ(c.At(x, y), 0xFF000000u) << x << "," << y;
}

// Coverage against the edge functions evaluated at every pixel centre.
TEST(Rasterizer, CoverageMatchesBruteForceOnRandomTriangles) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> coord(-4.0f, 36.0f);
  for (int round = 0; round < 300; ++round) {
    Canvas c(32, 32);
    Vertex v[3];
    for (Vertex& p : v) {
      // Half the rounds on the quarter-pixel grid, where ties happen.
      float x = coord(rng), y = coord(rng);
      if (round % 2) {
        x = std::round(x * 4) / 4;
        y = std::round(y * 4) / 4;
      }
      p = V(x, y);
    }
    DrawTriangle(c.target, Untextured(), v[0], v[1], v[2]);
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
      X[i] = std::llround(v[i].x * 256.0);
      Y[i] = std::llround(v[i].y * 256.0);
    }
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area < 0) {
      std::swap(X[1], X[2]);
      std::swap(Y[1], Y[2]);
    }
    for (int py = 0; py < 32; ++py)
      for (int px = 0; px < 32; ++px) {
        bool inside = area != 0;
        for (int i = 0; i < 3 && inside; ++i) {
          int j = (i + 1) % 3;
          int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
          int64_t e = dx * (py * 256 - Y[i]) - dy * (px * 256 - X[i]);
          bool topLeft = dy < 0 || (dy == 0 && dx > 0);
          inside = e > 0 || (e == 0 && topLeft);
        }
        ASSERT_EQ(c.At(px, py) != 0xFF000000u, inside) << "round " << round << " at " << px << "," << py;
      }
  }
}

}  // namespace
}  // namespace dx::raster
