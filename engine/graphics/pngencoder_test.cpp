#include "engine/graphics/pngencoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "engine/graphics/decoders/decodercheck_testutil.h"
#include "engine/graphics/decoders/pngdecoder.h"

namespace {

// Rows wider than the picture: only the picture's own pixels are written,
// and the engine's decoder reads them back unchanged, alpha included.
TEST(PngEncoderTest, RoundTripsThroughTheDecoder) {
  const unsigned width = 21, height = 9, rowPixels = 32;
  std::vector<uint8_t> pixels(static_cast<size_t>(rowPixels) * height * 4, 0xEE);
  auto source = [&](unsigned x, unsigned y) { return 0x01000000u * (x * 11 + y) + 0x00030507u * (x + y * 3); };
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x)
      for (int b = 0; b < 4; ++b) pixels[(y * rowPixels + x) * 4 + b] = static_cast<uint8_t>(source(x, y) >> (8 * b));
  std::string png;
  ASSERT_TRUE(EncodePng(pixels.data(), width, height, rowPixels * 4, &png));

  imagefixtures::MemoryFiles files;
  files.Add("round.png", imagefixtures::Bytes(png.begin(), png.end()));
  TDecodedImage image;
  ASSERT_TRUE(DecodePng("round.png", 1024, &image));
  EXPECT_TRUE(image.HasAlpha());
  imagefixtures::ExpectPixels(image, width, height, [&](unsigned x, unsigned y) {
    return x < width && y < height ? source(x, y) : 0;
  });
}

// Every row is stored unfiltered or with the Sub or Up filter, the ones a
// loader undoes fastest, also for pictures that other filters would shrink
// more (gradients in both directions, noise).
TEST(PngEncoderTest, StoresRowsOnlyWithTheFastFilters) {
  const unsigned width = 64, height = 48;
  std::vector<uint8_t> pixels(width * height * 4);
  uint32_t noise = 12345;
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      uint8_t* p = &pixels[(y * width + x) * 4];
      p[0] = static_cast<uint8_t>(x * 3 + y * 5);
      p[1] = static_cast<uint8_t>(x * y);
      p[2] = static_cast<uint8_t>(y < height / 2 ? noise >> 16 : x * 7);
      p[3] = static_cast<uint8_t>(255 - x - y);
    }
  std::string png;
  ASSERT_TRUE(EncodePng(pixels.data(), width, height, width * 4, &png));
  // The image data: every IDAT chunk's bytes, inflated.
  std::string compressed;
  for (size_t at = 8; at + 8 <= png.size();) {
    const auto* b = reinterpret_cast<const uint8_t*>(png.data() + at);
    const size_t length = static_cast<size_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
    if (png.compare(at + 4, 4, "IDAT") == 0) compressed += png.substr(at + 8, length);
    at += 12 + length;
  }
  std::vector<uint8_t> rows(height * (1 + width * 4));
  uLongf size = rows.size();
  ASSERT_EQ(uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
            Z_OK);
  ASSERT_EQ(size, rows.size());
  for (unsigned y = 0; y < height; ++y) EXPECT_LE(rows[y * (1 + width * 4)], 2) << "row " << y;
  // And the picture is still the same.
  imagefixtures::MemoryFiles files;
  files.Add("filters.png", imagefixtures::Bytes(png.begin(), png.end()));
  TDecodedImage image;
  ASSERT_TRUE(DecodePng("filters.png", 1024, &image));
  imagefixtures::ExpectPixels(image, width, height, [&](unsigned x, unsigned y) -> uint32_t {
    if (x >= width || y >= height) return 0;
    const uint8_t* p = &pixels[(y * width + x) * 4];
    return static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  });
}

TEST(PngEncoderTest, RefusesAnEmptyPicture) {
  std::string png = "stale";
  TStr reason;
  uint8_t pixel[4] = {};
  EXPECT_FALSE(EncodePng(pixel, 0, 0, 4, &png, &reason));
  EXPECT_TRUE(png.empty());
  EXPECT_FALSE(reason.IsEmpty());
}

}  // namespace
