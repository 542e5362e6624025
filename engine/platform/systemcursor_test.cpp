/*
 * Checks the generated cursor by parsing it back: the signature, four chunks with matching CRCs,
 * the header fields, the palette, and pixel indices after inflating the pixel data. It also checks
 * that building the file map enters the picture, and that an asset of the same name replaces it.
 */
#include "engine/platform/systemcursor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "engine/platform/files/file.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/testfolder_testutil.h"

namespace {

uint32_t Big32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

// The chunks of a PNG file by type, each checked against its CRC.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Chunks(const std::vector<uint8_t>& png) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;
  // Skips the 8-byte signature.
  size_t at = 8;
  // 12 bytes per chunk besides its data: length, type and CRC.
  while (at + 12 <= png.size()) {
    uint32_t length = Big32(&png[at]);
    if (at + 12 + length > png.size()) break;
    std::string type(png.begin() + at + 4, png.begin() + at + 8);
    // The CRC runs over the 4 type bytes plus the data.
    uint32_t crc = static_cast<uint32_t>(crc32(0L, &png[at + 4], length + 4));
    EXPECT_EQ(crc, Big32(&png[at + 8 + length])) << type;
    chunks.emplace_back(type, std::vector<uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + length));
    at += 12 + length;
  }
  // The chunks must end exactly at the file's end, with no truncated chunk and no trailing bytes.
  EXPECT_EQ(at, png.size());
  return chunks;
}

TEST(SystemCursorTest, PictureIsA32By32PaletteArrowOnTheColourKey) {
  const std::vector<uint8_t>& png = SystemCursorPng();
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::string(png.begin(), png.begin() + 8), std::string("\x89PNG\r\n\x1a\n", 8));
  auto chunks = Chunks(png);
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[0].first, "IHDR");
  const std::vector<uint8_t>& header = chunks[0].second;
  EXPECT_EQ(Big32(&header[0]), 32u);
  EXPECT_EQ(Big32(&header[4]), 32u);
  EXPECT_EQ(header[8], 8);  // bits per index
  EXPECT_EQ(header[9], 3);  // palette
  EXPECT_EQ(chunks[1].first, "PLTE");
  EXPECT_EQ(chunks[1].second, (std::vector<uint8_t>{255, 0, 255, 0, 0, 0, 255, 255, 255}));
  EXPECT_EQ(chunks[2].first, "IDAT");
  EXPECT_EQ(chunks[3].first, "IEND");
  // 32 rows, each a filter byte and then 32 indices.
  std::vector<uint8_t> rows(32 * 33);
  uLongf size = static_cast<uLongf>(rows.size());
  ASSERT_EQ(uncompress(rows.data(), &size, chunks[2].second.data(), static_cast<uLong>(chunks[2].second.size())),
            Z_OK);
  ASSERT_EQ(size, rows.size());
  // The + 1 skips the row's filter byte.
  auto index = [&](int x, int y) { return rows[static_cast<size_t>(y) * 33 + 1 + x]; };
  EXPECT_EQ(index(0, 0), 0);  // the colour key around the arrow
  // (2, 2) is kArrow[0][0], an 'X'.
  EXPECT_EQ(index(2, 2), 1);  // the tip is outline
  // y = 6 and x = 3 give kArrow[4] = "X...X" at column 1, a '.'.
  EXPECT_EQ(index(3, 6), 2);  // the body is filled
  EXPECT_EQ(index(31, 31), 0);
}

TEST(SystemCursorTest, BuildingTheFileMapEntersItUnlessAnAssetHasTheName) {
  TTestFolder folder;
  ClearFileMap();
  BuildFileMap();
  std::string whole;
  // The picture is expected to be present right after the map is built.
  ASSERT_TRUE(ReadWholeFile(kSystemCursorName, &whole, 1 << 20));
  EXPECT_EQ(whole, std::string(SystemCursorPng().begin(), SystemCursorPng().end()));
  folder.Write("assets/__systemcursor__.png", "asset");
  ClearFileMap();
  BuildFileMap();
  ASSERT_TRUE(ReadWholeFile(kSystemCursorName, &whole, 1 << 20));
  // After the rebuild the asset's bytes replace the built-in picture.
  EXPECT_EQ(whole, "asset");
}

}  // namespace
