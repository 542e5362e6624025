#include "engine/graphics/pngencoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/decodercheck_testutil.h"
#include "engine/graphics/pngdecoder.h"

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

TEST(PngEncoderTest, RefusesAnEmptyPicture) {
  std::string png = "stale";
  TStr reason;
  uint8_t pixel[4] = {};
  EXPECT_FALSE(EncodePng(pixel, 0, 0, 4, &png, &reason));
  EXPECT_TRUE(png.empty());
  EXPECT_FALSE(reason.IsEmpty());
}

}  // namespace
