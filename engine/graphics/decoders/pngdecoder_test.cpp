/*
 * Checks DecodePng against pixels worked out from each spec's source samples by the PNG format's
 * own rules, never by asking libpng. Each case is encoded by the fixture encoder, registered as an
 * in-memory file and decoded with a side limit of 1024. The whole padded buffer is then compared,
 * with 0 expected outside the picture. Further tests cover a gamma chunk, refusal of an oversized
 * picture, and the status each damaged, empty or absent file must give.
 */
#include "engine/graphics/decoders/pngdecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/graphics/decoders/decodercheck_testutil.h"

namespace {

using imagefixtures::Bytes;
using imagefixtures::PngSpec;

// What a source sample means as an 8-bit value: low depths scale to the full
// range, 16-bit samples keep their high byte.
uint32_t To8(uint32_t sample, int depth) {
  // A 16-bit sample keeps only its high byte, so 0x1234 becomes 0x12.
  if (depth == 16) return sample >> 8;
  // Low depths stretch to 0..255 by sample * 255 / (2^depth - 1): depth 2 sample 2 gives 2 * 255 /
  // 3 = 170, and depth 1 sample 1 gives 255.
  return sample * 255 / ((1u << depth) - 1);
}

// The pixel a spec's sample stands for, as 0xAARRGGBB, read from the source
// data by the format's own rules (not by any decoder).
uint32_t ExpectedPixel(const PngSpec& spec, unsigned x, unsigned y) {
  const int channels = imagefixtures::PngChannels(spec.colorType);
  // Samples are stored one uint16_t per channel, row after row, so pixel (x, y) starts at (y *
  // width + x) * channels; a palette spec has one channel, the index.
  const uint16_t* s = spec.samples.data() + (static_cast<size_t>(y) * spec.width + x) * channels;
  uint32_t r, g, b, a = 255;
  switch (spec.colorType) {
    case PNG_COLOR_TYPE_PALETTE: {
      const png_color& c = spec.palette[s[0]];
      r = c.red, g = c.green, b = c.blue;
      // Only indices inside the transparency list take an alpha from it; later indices stay at
      // 255, just as a short tRNS chunk leaves them opaque.
      if (s[0] < spec.paletteAlpha.size()) a = spec.paletteAlpha[s[0]];
      break;
    }
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      r = g = b = To8(s[0], spec.bitDepth);
      if (channels == 2) a = To8(s[1], spec.bitDepth);
      // A negative transparentGrey means no grey key; a sample equal to the key becomes fully
      // transparent.
      if (spec.transparentGrey >= 0 && s[0] == spec.transparentGrey) a = 0;
      break;
    // Covers RGB and RGB with alpha, three or four channels.
    default:
      r = To8(s[0], spec.bitDepth), g = To8(s[1], spec.bitDepth), b = To8(s[2], spec.bitDepth);
      if (channels == 4) a = To8(s[3], spec.bitDepth);
  }
  // Packed as 0xAARRGGBB, the same layout the decoded image's pixels are compared in.
  return a << 24 | r << 16 | g << 8 | b;
}

std::vector<png_color> TestPalette(int count) {
  std::vector<png_color> palette(count);
  for (int i = 0; i < count; ++i)
    palette[i] = {static_cast<png_byte>(i * 7), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 131)};
  return palette;
}

PngSpec Spec(unsigned w, unsigned h, int colorType, int depth) {
  PngSpec spec;
  spec.width = w;
  spec.height = h;
  spec.colorType = colorType;
  spec.bitDepth = depth;
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    // The palette has 2^depth entries, capped at 256, so every index the pattern can produce has a
    // colour; a 4-bit palette gets 16.
    spec.palette = TestPalette(1 << std::min(depth, 8));
    spec.samples = imagefixtures::PatternSamples(w, h, 1, depth);
  } else {
    spec.samples = imagefixtures::PatternSamples(w, h, imagefixtures::PngChannels(colorType), depth);
  }
  return spec;
}

struct PngCase {
  const char* name;
  PngSpec spec;
  // Expected HasAlpha(): true only where the file has an alpha channel or a palette with a
  // transparency chunk.
  bool alpha;  // the decoder's alpha result
};

std::vector<PngCase> Cases() {
  std::vector<PngCase> cases;
  cases.push_back({"rgb", Spec(37, 21, PNG_COLOR_TYPE_RGB, 8), false});
  cases.push_back({"rgba", Spec(16, 16, PNG_COLOR_TYPE_RGB_ALPHA, 8), true});
  cases.push_back({"palette", Spec(30, 5, PNG_COLOR_TYPE_PALETTE, 8), false});
  PngCase transparent{"palette_with_transparency", Spec(30, 5, PNG_COLOR_TYPE_PALETTE, 8), true};
  transparent.spec.paletteAlpha = {0, 17, 128, 200, 255, 1};  // entries past these stay opaque
  cases.push_back(transparent);
  cases.push_back({"palette_4_bit", Spec(13, 9, PNG_COLOR_TYPE_PALETTE, 4), false});
  cases.push_back({"grey", Spec(20, 3, PNG_COLOR_TYPE_GRAY, 8), false});
  cases.push_back({"grey_alpha", Spec(9, 40, PNG_COLOR_TYPE_GRAY_ALPHA, 8), true});
  cases.push_back({"grey_1_bit", Spec(19, 7, PNG_COLOR_TYPE_GRAY, 1), false});
  cases.push_back({"grey_2_bit", Spec(19, 7, PNG_COLOR_TYPE_GRAY, 2), false});
  cases.push_back({"grey_4_bit", Spec(19, 7, PNG_COLOR_TYPE_GRAY, 4), false});
  // A grey transparency chunk becomes alpha bytes, but the file's own colour
  // type has no alpha channel, so the alpha result stays false.
  PngCase keyed{"grey_with_transparent_value", Spec(12, 12, PNG_COLOR_TYPE_GRAY, 8), false};
  // The key is copied from sample 5, so at least that pixel, and any other with the same grey,
  // must decode to alpha 0.
  keyed.spec.transparentGrey = keyed.spec.samples[5];
  cases.push_back(keyed);
  cases.push_back({"rgb_16_bit", Spec(11, 6, PNG_COLOR_TYPE_RGB, 16), false});
  cases.push_back({"rgba_16_bit", Spec(6, 11, PNG_COLOR_TYPE_RGB_ALPHA, 16), true});
  cases.push_back({"grey_16_bit", Spec(8, 8, PNG_COLOR_TYPE_GRAY, 16), false});
  PngCase interlaced{"interlaced", Spec(33, 17, PNG_COLOR_TYPE_RGB_ALPHA, 8), true};
  interlaced.spec.interlaced = true;
  cases.push_back(interlaced);
  cases.push_back({"one_pixel", Spec(1, 1, PNG_COLOR_TYPE_RGB, 8), false});
  return cases;
}

class PngDecoderTest : public ::testing::Test {
 protected:
  imagefixtures::MemoryFiles files;
};

TEST_F(PngDecoderTest, DecodesEveryColourTypeIntoThePaddedBuffer) {
  for (const PngCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Bytes file = imagefixtures::EncodePng(c.spec);
    ASSERT_FALSE(file.empty());
    std::string name = std::string(c.name) + ".png";
    files.Add(name, file);
    TDecodedImage image;
    TDecodeError error;
    ASSERT_TRUE(DecodePng(name.c_str(), 1024, &image, &error)) << error.reason.CStr();
    EXPECT_EQ(error.status, TDecodeStatus::kOk);
    EXPECT_EQ(image.HasAlpha(), c.alpha);
    // The callback gives the expected value for any buffer position, so padding beyond the picture
    // must read 0.
    imagefixtures::ExpectPixels(image, c.spec.width, c.spec.height, [&](unsigned x, unsigned y) {
      return x < c.spec.width && y < c.spec.height ? ExpectedPixel(c.spec, x, y) : 0;
    });
  }
}

// A gamma chunk of 1.0 against a 2.2 screen raises every sample to 1/2.2.
TEST_F(PngDecoderTest, GammaChunkCorrectsForTheScreen) {
  PngSpec spec = Spec(16, 16, PNG_COLOR_TYPE_RGB, 8);
  spec.gamma = 1.0;
  files.Add("gamma.png", imagefixtures::EncodePng(spec));
  TDecodedImage image;
  ASSERT_TRUE(DecodePng("gamma.png", 1024, &image));
  int changed = 0;
  for (unsigned y = 0; y < 16; ++y)
    for (unsigned x = 0; x < 16; ++x) {
      uint32_t source = ExpectedPixel(spec, x, y), got = image.Pixel(x, y);
      EXPECT_EQ(got >> 24, 255u);
      for (int shift = 0; shift < 24; shift += 8) {
        double v = ((source >> shift) & 0xFF) / 255.0;
        // Worked example: a source of 64 is 0.251, and 0.251^(1/2.2) is about 0.534, so 136 is
        // expected; a difference of 1 is allowed for rounding.
        int want = static_cast<int>(std::lround(255 * std::pow(v, 1 / 2.2)));
        int have = static_cast<int>((got >> shift) & 0xFF);
        EXPECT_NEAR(have, want, 1) << "at " << x << "," << y;
        // Counts channels whose value moved; 16 * 16 * 3 = 768 channels are checked, and more than
        // 100 must change so the test cannot pass with no correction at all.
        changed += have != static_cast<int>((source >> shift) & 0xFF);
      }
    }
  EXPECT_GT(changed, 100);
}

TEST_F(PngDecoderTest, RefusesAPictureLargerThanAllowedBeforeDecoding) {
  // A single row, so the width alone decides the refusal while the file stays tiny.
  files.Add("wide.png", imagefixtures::EncodePng(Spec(1025, 1, PNG_COLOR_TYPE_GRAY, 8)));
  imagefixtures::ExpectRefusedUntilAllowed(DecodePng, "wide.png", 2048);
}

TEST_F(PngDecoderTest, DamagedAndHostileFilesFailCleanly) {
  Bytes good = imagefixtures::EncodePng(Spec(64, 64, PNG_COLOR_TYPE_RGB_ALPHA, 8));
  Bytes badChecksum = good;
  // Byte 29 is the first byte of the header chunk's CRC: the 8-byte signature, 4-byte length,
  // 4-byte type and 13 data bytes come before it.
  badChecksum[29] ^= 0xFF;  // the header chunk's checksum
  // Empty and garbage files fail the signature check before libpng runs; truncated files pass it
  // and then hit the short read that ReadThroughFile reports as "Read Error". The huge case only
  // rewrites the header's size, so it must be refused as too large before any allocation.
  imagefixtures::ExpectFailures(
      DecodePng, files,
      {
          {"empty.png", {}, TDecodeStatus::kNotRecognized},
          {"garbage.png", Bytes(300, 0x5A), TDecodeStatus::kNotRecognized},
          {"signature_only.png", Bytes(good.begin(), good.begin() + 8), TDecodeStatus::kFailed, "Read Error"},
          {"cut_in_header.png", Bytes(good.begin(), good.begin() + 20), TDecodeStatus::kFailed, "Read Error"},
          {"cut_in_data.png", Bytes(good.begin(), good.begin() + good.size() / 2), TDecodeStatus::kFailed,
           "Read Error"},
          {"bad_checksum.png", badChecksum, TDecodeStatus::kFailed},
          {"huge.png", imagefixtures::WithPngSize(good, 65536, 65536), TDecodeStatus::kTooLarge},
      },
      "absent.png");
}

}  // namespace
