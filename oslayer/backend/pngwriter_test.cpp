// The PNG writer's options as each caller uses them: the chunks written, the
// row filters allowed, and the pixels read back.
#include "oslayer/backend/pngwriter.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "oslayer/win32/tempfolder_testutil.h"

namespace backend {
namespace {

// type is the four-letter chunk name; data is its payload, without the length and CRC around it.
struct Chunk {
  std::string type;
  std::string data;
};

// Four bytes read most significant first: 00 00 00 25 gives 37.
uint32_t BigEndian(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The file's chunks in order; empty when the signature or a length is wrong.
std::vector<Chunk> Chunks(const std::string& file) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  // The signature is compared over its full 8 bytes rather than as a C string.
  if (file.size() < 8 || file.compare(0, 8, kSignature, 8) != 0) return {};
  std::vector<Chunk> chunks;
  // Each chunk takes 4 length bytes, 4 type bytes, its data and 4 CRC bytes, hence 12 + length.
  // CRCs are not checked, and fewer than 12 trailing bytes are ignored.
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = BigEndian(file, at);
    // A length that runs past the end empties the whole result, so the callers' size checks fail.
    if (at + 12 + length > file.size()) return {};
    chunks.push_back({file.substr(at + 4, 4), file.substr(at + 8, length)});
    at += 12 + length;
  }
  return chunks;
}

// The filter byte of each row, from the inflated image data.
std::vector<int> RowFilters(const std::vector<Chunk>& chunks, unsigned width, unsigned height, int channels) {
  std::string packed;
  for (const Chunk& c : chunks)
    if (c.type == "IDAT") packed += c.data;
  // Each inflated row is one filter byte plus 8-bit samples: 37 RGB pixels give 1 + 111 = 112
  // bytes.
  const size_t rowBytes = 1 + static_cast<size_t>(width) * channels;
  std::vector<unsigned char> raw(rowBytes * height);
  uLongf rawLength = static_cast<uLongf>(raw.size());
  // The data must inflate to exactly the expected size. A zlib error or any other length gives an
  // empty list.
  if (uncompress(raw.data(), &rawLength, reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK ||
      rawLength != raw.size()) {
    return {};
  }
  std::vector<int> filters;
  for (unsigned y = 0; y < height; ++y) filters.push_back(raw[y * rowBytes]);
  return filters;
}

// The picture read back as 0xAARRGGBB.
std::vector<uint32_t> Decode(const std::string& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // Decoding uses libpng's simplified API. BGRA bytes land in uint32 values as 0xAARRGGBB on the
  // little-endian machines the writer requires. A stride of 0 means packed rows, and any failure
  // gives an empty vector.
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  return pixels;
}

// A picture whose rows differ in every way, with alpha that is not all one
// value: 0xAARRGGBB.
std::vector<uint32_t> Pattern(unsigned width, unsigned height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x)
      pixels[y * width + x] = ((x * 2654435761u ^ y * 40503u) & 0x7FFFFFFFu) | (x + y) % 3 * 0x40000000u;
  return pixels;
}

TEST(PngWriterTest, EachCallersOptionsGiveItsLayout) {
  struct Case {
    const char* name;
    PngOptions options;
    int colorType;
    bool srgbChunk;
    // Bit f is set when filter byte value f may appear: 0x1F allows all five, and 0x07 allows
    // none, sub and up.
    int allowedFilters;  // a bit per filter byte value
  } cases[] = {
      // The backends' frame shots: RGB, no colour chunk, libpng's own filters.
      {"shot", PngOptions{}, PNG_COLOR_TYPE_RGB, false, 0x1F},
      // The engine's pictures: RGBA with sRGB, the filters that decode fastest.
      {"picture", PngOptions{true, true, PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP}, PNG_COLOR_TYPE_RGB_ALPHA,
       true, 0x07},
      {"rgba only", PngOptions{true, false, 0}, PNG_COLOR_TYPE_RGB_ALPHA, false, 0x1F},
  };
  const unsigned width = 37, height = 23;
  const std::vector<uint32_t> pixels = Pattern(width, height);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file;
    ASSERT_TRUE(EncodePng(reinterpret_cast<const uint8_t*>(pixels.data()), width, height, width * 4, c.options, &file));
    std::vector<Chunk> chunks = Chunks(file);
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
    EXPECT_EQ(BigEndian(chunks[0].data, 0), width);
    EXPECT_EQ(BigEndian(chunks[0].data, 4), height);
    // In IHDR, width sits at offset 0, height at 4, bit depth at byte 8 and colour type at byte 9.
    EXPECT_EQ(chunks[0].data[8], 8);  // bit depth
    EXPECT_EQ(chunks[0].data[9], c.colorType);
    std::vector<std::string> between;
    for (size_t i = 1; i + 1 < chunks.size(); ++i)
      if (chunks[i].type != "IDAT") between.push_back(chunks[i].type);
    EXPECT_EQ(between, c.srgbChunk ? std::vector<std::string>{"sRGB"} : std::vector<std::string>{});
    // Rows are 4 samples a pixel with alpha and 3 without.
    std::vector<int> filters = RowFilters(chunks, width, height, c.options.alpha ? 4 : 3);
    ASSERT_EQ(filters.size(), height);
    for (int f : filters) EXPECT_NE((c.allowedFilters >> f) & 1, 0) << "filter " << f;
    std::vector<uint32_t> back = Decode(file);
    ASSERT_EQ(back.size(), pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
      // An RGB file drops the fourth byte, so it decodes as opaque and alpha 0xFF is expected.
      const uint32_t want = c.options.alpha ? pixels[i] : (pixels[i] | 0xFF000000u);
      ASSERT_EQ(back[i], want) << "pixel " << i;
    }
  }
}

// Each row of 5 pixels sits in 8 slots, so the three filler pixels after it must not reach the
// file.
TEST(PngWriterTest, RowsApartByMoreThanAPictureRowAreRead) {
  const unsigned width = 5, height = 4, stride = 8;
  const std::vector<uint32_t> pixels = Pattern(width, height);
  std::vector<uint32_t> padded(stride * height, 0xDEADBEEF);
  for (unsigned y = 0; y < height; ++y)
    std::memcpy(&padded[y * stride], &pixels[y * width], width * 4);
  std::string file;
  ASSERT_TRUE(EncodePng(reinterpret_cast<const uint8_t*>(padded.data()), width, height, stride * 4,
                        PngOptions{true, false, 0}, &file));
  EXPECT_EQ(Decode(file), pixels);
}

TEST(PngWriterTest, RefusesRowsShorterThanThePicture) {
  std::vector<uint32_t> pixels(16);
  std::string file = "stale";
  std::string reason;
  // 15 bytes cannot hold a row of 4 pixels. The output, which held "stale", is cleared even though
  // the call fails.
  EXPECT_FALSE(EncodePng(reinterpret_cast<const uint8_t*>(pixels.data()), 4, 4, 15, PngOptions(), &file, &reason));
  EXPECT_EQ(reason, "rows too long or too short");
  EXPECT_TRUE(file.empty());
}

TEST(PngWriterTest, WriteRgbPngSavesTheFileOrSaysItCannot) {
  win32::testing::TempFolder folder("qx-pngwriter");
  const std::vector<uint32_t> pixels = {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC, 0x00DDEEFF, 0x00000000};
  ASSERT_TRUE(WriteRgbPng(folder.Path("frame.png"), pixels, 3, 2));
  std::ifstream in(folder.Path("frame.png"), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::vector<uint32_t> back = Decode(bytes.str());
  ASSERT_EQ(back.size(), pixels.size());
  // Pixels given as 0x00RRGGBB come back with alpha 0xFF and the same colour bytes.
  for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(back[i], pixels[i] | 0xFF000000u) << i;

  struct Case {
    const char* name;
    std::string path;
    size_t pixelCount;
    int width, height;
  } refused[] = {
      {"no such folder", folder.Path("missing/frame.png"), 6, 3, 2},
      {"fewer pixels than the size", folder.Path("short.png"), 5, 3, 2},
      {"no width", folder.Path("empty.png"), 6, 0, 2},
  };
  // Each refusal is a separate cause: the file cannot be opened, the pixels fall short of 3 x 2,
  // or the width is zero.
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(WriteRgbPng(c.path, std::vector<uint32_t>(pixels.begin(), pixels.begin() + c.pixelCount), c.width,
                             c.height));
  }
}

}  // namespace
}  // namespace backend
