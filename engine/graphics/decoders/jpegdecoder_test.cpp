#include "engine/graphics/decoders/jpegdecoder.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "engine/graphics/decoders/decodercheck_testutil.h"

namespace {

using imagefixtures::Bytes;
using imagefixtures::JpegSpec;

struct ReferenceErrors {
  jpeg_error_mgr pub;
  jmp_buf recovery;
};

[[noreturn]] void ReferenceErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ReferenceErrors*>(cinfo->err)->recovery, 1);
}
void ReferenceQuiet(j_common_ptr) {}

// libjpeg's own decode of the bytes, from memory, as 0xAARRGGBB pixels (grey
// output repeated into the three colours).
bool ReferenceDecode(const Bytes& file, unsigned* width, unsigned* height, std::vector<uint32_t>* pixels) {
  jpeg_decompress_struct cinfo{};
  ReferenceErrors errors{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = ReferenceErrorExit;
  errors.pub.output_message = ReferenceQuiet;
  std::vector<uint8_t> row;
  if (setjmp(errors.recovery) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  *width = cinfo.output_width;
  *height = cinfo.output_height;
  pixels->assign(static_cast<size_t>(*width) * *height, 0);
  row.resize(static_cast<size_t>(*width) * cinfo.output_components);
  while (cinfo.output_scanline < cinfo.output_height) {
    unsigned y = cinfo.output_scanline;
    JSAMPROW rows = row.data();
    jpeg_read_scanlines(&cinfo, &rows, 1);
    for (unsigned x = 0; x < *width; ++x) {
      uint32_t r = grey ? row[x] : row[x * 3], g = grey ? row[x] : row[x * 3 + 1], b = grey ? row[x] : row[x * 3 + 2];
      (*pixels)[static_cast<size_t>(y) * *width + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

JpegSpec Spec(unsigned w, unsigned h, int components, bool progressive) {
  JpegSpec spec;
  spec.width = w;
  spec.height = h;
  spec.components = components;
  spec.progressive = progressive;
  spec.samples = imagefixtures::PatternBytes(w, h, components);
  return spec;
}

class JpegDecoderTest : public ::testing::Test {
 protected:
  // Decodes the file through the engine and compares it pixel by pixel with
  // the library's own decode; the buffer past the picture stays 0.
  void ExpectSameAsLibrary(const std::string& name, const Bytes& file) {
    files.Add(name, file);
    unsigned width = 0, height = 0;
    std::vector<uint32_t> reference;
    ASSERT_TRUE(ReferenceDecode(file, &width, &height, &reference));
    TDecodedImage image;
    TDecodeError error;
    ASSERT_TRUE(DecodeJpeg(name.c_str(), 1024, &image, &error)) << error.reason.CStr();
    EXPECT_FALSE(image.HasAlpha());
    imagefixtures::ExpectPixels(image, width, height, [&](unsigned x, unsigned y) {
      return x < width && y < height ? reference[static_cast<size_t>(y) * width + x] : 0;
    });
  }

  imagefixtures::MemoryFiles files;
};

TEST_F(JpegDecoderTest, DecodesLikeTheLibrary) {
  struct Case {
    const char* name;
    JpegSpec spec;
  } cases[] = {
      {"baseline.jpg", Spec(45, 30, 3, false)},
      {"progressive.jpg", Spec(61, 77, 3, true)},
      {"grey.jpg", Spec(33, 8, 1, false)},
      {"grey_progressive.jpg", Spec(16, 16, 1, true)},
      {"one_pixel.jpg", Spec(1, 1, 3, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = imagefixtures::EncodeJpeg(c.spec);
    ExpectSameAsLibrary(c.name, file);
  }
}

// A file that ends inside the picture data is finished with the premature-end
// warning, exactly as the library's own readers finish it.
TEST_F(JpegDecoderTest, FileEndingInsideTheDataDecodesWhatItHas) {
  Bytes file = imagefixtures::EncodeJpeg(Spec(120, 90, 3, false));
  ExpectSameAsLibrary("cut.jpg", Bytes(file.begin(), file.begin() + file.size() * 2 / 3));
}

TEST_F(JpegDecoderTest, RefusesAPictureLargerThanAllowedBeforeDecoding) {
  files.Add("tall.jpg", imagefixtures::EncodeJpeg(Spec(8, 1500, 1, false)));
  imagefixtures::ExpectRefusedUntilAllowed(DecodeJpeg, "tall.jpg", 2048);
}

// Library errors come back to the decoder and fail the decode; the program
// goes on.
TEST_F(JpegDecoderTest, DamagedAndHostileFilesFailCleanly) {
  Bytes good = imagefixtures::EncodeJpeg(Spec(64, 64, 3, false));
  Bytes damagedTables = good;
  for (size_t i = 2; i + 1 < damagedTables.size(); ++i)
    if (damagedTables[i] == 0xFF && damagedTables[i + 1] == 0xC4) {  // the first Huffman table
      damagedTables[i + 4] = 0x7F;                                   // an invalid table class
      break;
    }
  imagefixtures::ExpectFailures(
      DecodeJpeg, files,
      {
          {"empty.jpg", {}, TDecodeStatus::kFailed},
          {"garbage.jpg", Bytes(500, 0x33), TDecodeStatus::kFailed},
          {"cut_in_header.jpg", Bytes(good.begin(), good.begin() + 40), TDecodeStatus::kFailed},
          {"damaged_tables.jpg", damagedTables, TDecodeStatus::kFailed},
          {"cmyk.jpg", imagefixtures::EncodeJpeg(Spec(16, 16, 4, false)), TDecodeStatus::kFailed},
          {"huge.jpg", imagefixtures::WithJpegSize(good, 65500, 65500), TDecodeStatus::kTooLarge},
      },
      "absent.jpg");
}

// A progressive picture keeps every coefficient in memory at once: a large
// one passes the library's 16 MB working limit, which fails the decode.
TEST_F(JpegDecoderTest, WorkingMemoryLimitFailsTheDecode) {
  JpegSpec spec = Spec(2048, 2048, 3, true);
  spec.fullChroma = true;
  files.Add("big_progressive.jpg", imagefixtures::EncodeJpeg(spec));
  TDecodedImage image;
  TDecodeError error;
  EXPECT_FALSE(DecodeJpeg("big_progressive.jpg", 16384, &image, &error));
  EXPECT_EQ(error.status, TDecodeStatus::kFailed);
  EXPECT_TRUE(image.IsEmpty());
}

}  // namespace
