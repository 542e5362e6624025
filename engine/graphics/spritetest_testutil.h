// The sprite tests' start: the renderer over an 800x600 window (as for the
// texture tests), small painted textures, and a reference model of where
// and how images land on the screen, computed from placements the test
// works out by hand, to check whole frames pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/sprite.h"
#include "engine/graphics/texturetest_testutil.h"

namespace displaytest {

// A frame as a list of textured draws over black, blended in the test's own
// arithmetic: a pixel takes the texel under its centre, tinted, faded by the
// alpha, and blended over what lies below by its alpha.
class SpriteTestModel {
 public:
  struct Point {
    float x = 0, y = 0;
  };
  struct Tint {
    int r = 255, g = 255, b = 255;
  };
  // Texel (u, v) of a width x height image lands at origin + u du + v dv.
  struct Image {
    Point origin, du, dv;
    int width = 0, height = 0;
    std::function<uint32_t(int, int)> texel;  // 0xAARRGGBB
    Tint tint;
    float alpha = 1.0f;
  };

  SpriteTestModel(int width, int height)
      : mWidth(width), mHeight(height), mPixels(static_cast<size_t>(width) * height, 0u) {}

  void Draw(const Image& image) {
    float det = image.du.x * image.dv.y - image.du.y * image.dv.x;
    int alphaByte = image.alpha >= 1.0f ? 255 : image.alpha <= 0.0f ? 0 : static_cast<int>(image.alpha * 255.0f);
    for (int y = 0; y < mHeight; ++y)
      for (int x = 0; x < mWidth; ++x) {
        float px = static_cast<float>(x) + 0.5f - image.origin.x, py = static_cast<float>(y) + 0.5f - image.origin.y;
        float u = (px * image.dv.y - py * image.dv.x) / det;
        float v = (image.du.x * py - image.du.y * px) / det;
        if (u < 0 || v < 0 || u >= static_cast<float>(image.width) || v >= static_cast<float>(image.height)) continue;
        uint32_t t = image.texel(static_cast<int>(u), static_cast<int>(v));
        int sa = static_cast<int>(t >> 24) * alphaByte / 255;
        uint32_t& d = mPixels[static_cast<size_t>(y) * mWidth + x];
        int channels[3] = {static_cast<int>(t >> 16 & 255) * image.tint.r / 255,
                           static_cast<int>(t >> 8 & 255) * image.tint.g / 255,
                           static_cast<int>(t & 255) * image.tint.b / 255};
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
          int shift = 16 - 8 * c;
          int below = static_cast<int>(d >> shift & 255);
          out |= static_cast<uint32_t>((channels[c] * sa + below * (255 - sa)) / 255) << shift;
        }
        d = out;
      }
  }

  uint32_t At(int x, int y) const { return mPixels[static_cast<size_t>(y) * mWidth + x]; }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }

 private:
  int mWidth, mHeight;
  std::vector<uint32_t> mPixels;  // 0xRRGGBB
};

class SpriteTest : public FrontEndTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(TSprite::GetLivingCount(), 0) << "a test kept sprites past its end";
    FrontEndTest::TearDown();
  }

  static TTexturePtr Textured(int width, int height, std::function<uint32_t(int, int)> paint) {
    TTexturePtr texture = TTexture::Create(width, height, true);
    EXPECT_TRUE(texture);
    if (texture) Paint(texture, paint);
    return texture;
  }
  static TTexturePtr Solid(int width, int height, uint32_t argb) {
    return Textured(width, height, [argb](int, int) { return argb; });
  }
  // The texture's pixels as the model reads them.
  static std::function<uint32_t(int, int)> Texels(const TTexturePtr& texture) {
    int width = texture->GetWidth();
    std::vector<uint32_t> copy;
    for (int y = 0; y < texture->GetHeight(); ++y)
      for (int x = 0; x < width; ++x) copy.push_back(TexturePixel(texture, x, y));
    return [copy, width](int u, int v) { return copy[static_cast<size_t>(v) * width + u]; };
  }
  static std::string Rect(const TRect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
  }

  // The presented frame against the model, each channel within 2 (the
  // device's rounding); names the first few pixels that differ.
  void ExpectFrame(const SpriteTestModel& expected) {
    std::vector<uint32_t> frame = machine().FramePixels();
    ASSERT_EQ(frame.size(), static_cast<size_t>(expected.Width()) * expected.Height());
    int wrong = 0;
    std::string report;
    for (int y = 0; y < expected.Height(); ++y)
      for (int x = 0; x < expected.Width(); ++x) {
        uint32_t got = frame[static_cast<size_t>(y) * expected.Width() + x] & 0xFFFFFF, want = expected.At(x, y);
        bool close = true;
        for (int shift : {0, 8, 16})
          close = close && std::abs(static_cast<int>(got >> shift & 255) - static_cast<int>(want >> shift & 255)) <= 2;
        if (close) continue;
        if (++wrong <= 8) {
          char line[96];
          std::snprintf(line, sizeof(line), "  (%d, %d): drawn %06x, expected %06x\n", x, y, got, want);
          report += line;
        }
      }
    EXPECT_EQ(wrong, 0) << report;
  }
};

}  // namespace displaytest
