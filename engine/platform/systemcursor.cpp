/*
 * Draws the arrow from its character rows into 32 x 32 palette indices and encodes them as a PNG
 * with zlib: one filter byte per row, deflated pixel data, and chunks each closed by a CRC.
 * SystemCursorPng builds the bytes on first call and keeps them for the run.
 * RegisterSystemCursorImage enters those bytes as a memory file unless a file of that name exists.
 */
#include "engine/platform/systemcursor.h"

#include <zlib.h>

#include <cstring>
#include <string>

#include "engine/platform/files/filemap.h"

namespace {

constexpr int kSide = 32;

// The arrow, its tip at (2, 2): 'X' outline (black), '.' fill (white), the
// rest the colour key.
const char* const kArrow[] = {
    "X",           "XX",         "X.X",        "X..X",       "X...X",        "X....X",
    "X.....X",     "X......X",   "X.......X",  "X........X", "X.........X",  "X......XXXXX",
    "X...X..X",    "X..XX..X",   "X.X  X..X",  "XX   X..X",  "X     X..X",   "      X..X",
    "       X..X", "       X..X", "        XX",
};
// Offsets the picture so kArrow's row 0, column 0 lands on pixel (2, 2).
constexpr int kOriginX = 2, kOriginY = 2;

// Big-endian, as PNG stores its integers.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  // The CRC covers type and data but not the length, so it starts after the length.
  size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  uLong crc = crc32(0L, out->data() + start, static_cast<uInt>(out->size() - start));
  Put32(out, static_cast<uint32_t>(crc));
}

std::vector<uint8_t> Encode() {
  // Palette: 0 the colour key (magenta), 1 black, 2 white.
  std::vector<uint8_t> rows;
  for (int y = 0; y < kSide; ++y) {
    // Each of the 32 rows gets a leading filter byte, giving 32 * 33 bytes in all.
    rows.push_back(0);  // no filter
    for (int x = 0; x < kSide; ++x) {
      int ay = y - kOriginY, ax = x - kOriginX;
      char c = ' ';
      // Rows are ragged: pixels past a string's end or below the last row take the colour key.
      if (ay >= 0 && ay < static_cast<int>(std::size(kArrow)) && ax >= 0 &&
          ax < static_cast<int>(std::strlen(kArrow[ay])))
        c = kArrow[ay][ax];
      rows.push_back(c == 'X' ? 1 : c == '.' ? 2 : 0);
    }
  }
  // compressBound is the worst case; the buffer is trimmed to the real size afterwards.
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION) != Z_OK)
    return {};
  packed.resize(packedSize);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(&header, kSide);
  Put32(&header, kSide);
  header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, no filter set, not interlaced
  Chunk(&png, "IHDR", header);
  Chunk(&png, "PLTE", {255, 0, 255, 0, 0, 0, 255, 255, 255});
  Chunk(&png, "IDAT", packed);
  Chunk(&png, "IEND", {});
  return png;
}

}  // namespace

const std::vector<uint8_t>& SystemCursorPng() {
  // Built once, on first use; later calls return the same bytes.
  static const std::vector<uint8_t> png = Encode();
  return png;
}

void RegisterSystemCursorImage() {
  // An existing file of that name, such as an asset, takes precedence.
  if (FileExists(kSystemCursorName)) return;
  const std::vector<uint8_t>& png = SystemCursorPng();
  RegisterMemoryFile(kSystemCursorName, png.data(), static_cast<unsigned>(png.size()));
}
