/*
 * Checks DecodeJpeg2000 against files built in memory by the imagefixtures encoder. A table of
 * pictures fixes, for each one, which component should fill each pixel byte, and ExpectedPixel
 * rebuilds every pixel of the padded buffer from the encoded samples. The other tests feed it
 * oversized, cut-short, subsampled and hostile files and check the failure status and reason.
 */
#include "engine/graphics/decoders/jpeg2000decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/decoders/decodercheck_testutil.h"

namespace {

using imagefixtures::Bytes;
using imagefixtures::J2kComponent;
using imagefixtures::J2kSpec;

// Each seed gives a different sample pattern, so components that land in the wrong byte show up as
// mismatches.
J2kComponent Component(unsigned w, unsigned h, int precision, int seed, bool isSigned = false, bool alpha = false) {
  J2kComponent c;
  c.precision = precision;
  c.isSigned = isSigned;
  c.alpha = alpha;
  c.samples = imagefixtures::PatternJ2kSamples(w, h, precision, isSigned, seed);
  return c;
}

J2kSpec Spec(unsigned w, unsigned h, bool codestream, OPJ_COLOR_SPACE space, int count, int precision,
             bool isSigned = false) {
  J2kSpec spec;
  spec.width = w;
  spec.height = h;
  spec.codestream = codestream;
  spec.colorSpace = space;
  // Seeds start at 1 so no two components of a picture share a pattern.
  for (int i = 0; i < count; ++i) spec.components.push_back(Component(w, h, precision, i + 1, isSigned));
  return spec;
}

// A lossless sample as the 8-bit value it stands for.
uint32_t SampleByte(const J2kComponent& c, unsigned x, unsigned y, unsigned width) {
  int64_t v = c.samples[static_cast<size_t>(y) * width + x];
  // Signed samples are moved to unsigned first: an 8-bit -128 becomes 0.
  if (c.isSigned) v += int64_t{1} << (c.precision - 1);
  // Above 8 bits the low bits are dropped (12-bit 2748 gives 171); below 8 bits the sample moves
  // up and is masked to a byte (4-bit 9 gives 144).
  return static_cast<uint32_t>(c.precision > 8 ? v >> (c.precision - 8) : (v << (8 - c.precision)) & 0xFF);
}

// One picture to decode and the component each pixel byte should come from.
struct J2kCase {
  const char* name;
  J2kSpec spec;
  // The component each of red, green, blue and alpha should come from (-1:
  // none; grey pictures give red, green and blue the same one).
  int red, green, blue, alpha;
};

// The expected pixel: the image area from the components, the rest repeating
// the last column and row.
uint32_t ExpectedPixel(const J2kCase& c, unsigned x, unsigned y) {
  // Clamping gives the edge padding: for the 33-wide rgb.jp2, column 50 of the buffer reads column
  // 32.
  x = std::min(x, c.spec.width - 1);
  y = std::min(y, c.spec.height - 1);
  auto byte = [&](int component, uint32_t missing) {
    return component < 0 ? missing : SampleByte(c.spec.components[component], x, y, c.spec.width);
  };
  // The packed pixel holds alpha in the top byte, then red, green and blue. A missing colour gives
  // 0 and a missing alpha gives 255.
  return byte(c.alpha, 255) << 24 | byte(c.red, 0) << 16 | byte(c.green, 0) << 8 | byte(c.blue, 0);
}

std::vector<J2kCase> Cases() {
  std::vector<J2kCase> cases;
  // Bare codestreams with an unspecified colour space have no channel definitions, so their
  // components are placed by position: two components are grey and alpha, four are red, green,
  // blue and alpha.
  cases.push_back({"grey.jp2", Spec(40, 24, false, OPJ_CLRSPC_GRAY, 1, 8), 0, 0, 0, -1});
  cases.push_back({"rgb.jp2", Spec(33, 50, false, OPJ_CLRSPC_SRGB, 3, 8), 0, 1, 2, -1});
  J2kCase rgba{"rgba.jp2", Spec(32, 32, false, OPJ_CLRSPC_SRGB, 4, 8), 0, 1, 2, 3};
  rgba.spec.components[3].alpha = true;  // written as a channel definition
  cases.push_back(rgba);
  cases.push_back({"rgba.j2k", Spec(20, 36, true, OPJ_CLRSPC_UNSPECIFIED, 4, 8), 0, 1, 2, 3});
  cases.push_back({"grey_alpha.j2k", Spec(17, 17, true, OPJ_CLRSPC_UNSPECIFIED, 2, 8), 0, 0, 0, 1});
  cases.push_back({"rgb.j2k", Spec(24, 24, true, OPJ_CLRSPC_UNSPECIFIED, 3, 8), 0, 1, 2, -1});
  cases.push_back({"grey_12_bit.j2k", Spec(30, 30, true, OPJ_CLRSPC_UNSPECIFIED, 1, 12), 0, 0, 0, -1});
  cases.push_back({"rgb_12_bit.jp2", Spec(16, 40, false, OPJ_CLRSPC_SRGB, 3, 12), 0, 1, 2, -1});
  cases.push_back({"grey_4_bit.j2k", Spec(16, 16, true, OPJ_CLRSPC_UNSPECIFIED, 1, 4), 0, 0, 0, -1});
  cases.push_back({"signed_rgb.j2k", Spec(16, 16, true, OPJ_CLRSPC_UNSPECIFIED, 3, 8, true), 0, 1, 2, -1});
  // Only a red component: red pixels, opaque, no alpha of its own.
  cases.push_back({"red_only.jp2", Spec(16, 16, false, OPJ_CLRSPC_SRGB, 1, 8), 0, -1, -1, -1});
  // A grey file with an unspecified channel before its opacity channel.
  J2kCase extra{"grey_extra_alpha.jp2", Spec(16, 16, false, OPJ_CLRSPC_GRAY, 3, 8), 0, 0, 0, 2};
  // Component 1 has no role, so only component 2 becomes alpha and the picture stays grey.
  extra.spec.components[2].alpha = true;
  cases.push_back(extra);
  return cases;
}

class Jpeg2000DecoderTest : public ::testing::Test {
 protected:
  imagefixtures::MemoryFiles files;
};

TEST_F(Jpeg2000DecoderTest, MapsComponentsToPixelBytesAndPadsTheEdges) {
  for (const J2kCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Bytes file = imagefixtures::EncodeJ2k(c.spec);
    ASSERT_FALSE(file.empty());
    files.Add(c.name, file);
    TDecodedImage image;
    TDecodeError error;
    // A limit of 1024 lets every picture in the table through, since none is wider or taller than
    // 50.
    ASSERT_TRUE(DecodeJpeg2000(c.name, 1024, &image, &error)) << error.reason.CStr();
    EXPECT_EQ(image.HasAlpha(), c.alpha >= 0);
    imagefixtures::ExpectPixels(image, c.spec.width, c.spec.height,
                                [&](unsigned x, unsigned y) { return ExpectedPixel(c, x, y); });
  }
}

TEST_F(Jpeg2000DecoderTest, RefusesAPictureLargerThanAllowedBeforeDecoding) {
  files.Add("wide.j2k", imagefixtures::EncodeJ2k(Spec(1100, 8, true, OPJ_CLRSPC_UNSPECIFIED, 1, 8)));
  // 1100 columns need a 2048 side, more than the 1024 limit used above.
  imagefixtures::ExpectRefusedUntilAllowed(DecodeJpeg2000, "wide.j2k", 2048);
}

TEST_F(Jpeg2000DecoderTest, DamagedAndHostileFilesFailCleanly) {
  Bytes good = imagefixtures::EncodeJ2k(Spec(64, 64, false, OPJ_CLRSPC_SRGB, 3, 8));
  Bytes goodStream = imagefixtures::EncodeJ2k(Spec(64, 64, true, OPJ_CLRSPC_UNSPECIFIED, 3, 8));
  J2kSpec subsampled = Spec(32, 32, true, OPJ_CLRSPC_UNSPECIFIED, 3, 8);
  subsampled.components[1].dx = subsampled.components[1].dy = 2;
  subsampled.components[1].samples = imagefixtures::PatternJ2kSamples(16, 16, 8, false, 9);
  J2kSpec subsampledFile = subsampled;
  subsampledFile.codestream = false;
  subsampledFile.colorSpace = OPJ_CLRSPC_SRGB;
  // Renaming the box type means the box walk never finds "jp2c", which gives the "no picture
  // header" failure.
  Bytes noCodestreamBox = good;
  for (size_t i = 0; i + 4 <= noCodestreamBox.size(); ++i) {
    if (std::memcmp(noCodestreamBox.data() + i, "jp2c", 4) == 0) {
      std::memcpy(noCodestreamBox.data() + i, "free", 4);
      break;
    }
  }
  // The 12 bytes match the JP2 signature, so the format is recognized and the failure comes later.
  Bytes signatureOnly(good.begin(), good.begin() + 12);
  Bytes junkAfterSignature = signatureOnly;
  // The run of 0x41 bytes reads as a box length far past the file's end, which stops the box walk
  // without a codestream.
  junkAfterSignature.resize(400, 0x41);
  // Empty and garbage files fail at the first-bytes check, and the 30-byte codestream is too short
  // for the 40-byte SIZ read.
  imagefixtures::ExpectFailures(
      DecodeJpeg2000, files,
      {
          {"empty.jp2", {}, TDecodeStatus::kNotRecognized},
          {"garbage.jp2", Bytes(400, 0x6A), TDecodeStatus::kNotRecognized},
          {"signature_only.jp2", signatureOnly, TDecodeStatus::kFailed},
          {"junk_after_signature.jp2", junkAfterSignature, TDecodeStatus::kFailed},
          {"no_codestream_box.jp2", noCodestreamBox, TDecodeStatus::kFailed, "no picture header"},
          {"cut_in_header.jp2", Bytes(good.begin(), good.begin() + 60), TDecodeStatus::kFailed},
          {"cut_in_header.j2k", Bytes(goodStream.begin(), goodStream.begin() + 30), TDecodeStatus::kFailed},
          {"subsampled.j2k", imagefixtures::EncodeJ2k(subsampled), TDecodeStatus::kFailed, "subsampled components"},
          {"subsampled.jp2", imagefixtures::EncodeJ2k(subsampledFile), TDecodeStatus::kFailed,
           "subsampled components"},
          {"five_components.j2k", imagefixtures::EncodeJ2k(Spec(16, 16, true, OPJ_CLRSPC_UNSPECIFIED, 5, 8)),
           TDecodeStatus::kFailed, "5 components"},
          {"huge.j2k", imagefixtures::WithJ2kSize(goodStream, 65536, 65536), TDecodeStatus::kTooLarge},
          {"huge.jp2", imagefixtures::WithJ2kSize(good, 65536, 65536), TDecodeStatus::kTooLarge},
          // Refused from the codestream's own header: the library would first
          // make a record for each of these tiles.
          {"one_pixel_tiles.j2k", imagefixtures::WithJ2kTiles(imagefixtures::WithJ2kSize(goodStream, 1000, 1000), 1, 1),
           TDecodeStatus::kFailed, "1000000 tiles"},
          {"one_pixel_tiles.jp2", imagefixtures::WithJ2kTiles(imagefixtures::WithJ2kSize(good, 1000, 1000), 1, 1),
           TDecodeStatus::kFailed, "1000000 tiles"},
          {"tall_thin_tiles.j2k", imagefixtures::WithJ2kTiles(imagefixtures::WithJ2kSize(goodStream, 6, 131092), 6, 4),
           TDecodeStatus::kTooLarge, "6x131092 is larger than 16384 pixels"},
      },
      "absent.jp2");
}

}  // namespace
