/*
 * Maps each pixel format to its bit count and channel masks, finds a format by its masks, and
 * reads or writes one raw pixel of an Image; Load and Store choose a 4-byte access for 32-bit
 * formats and a 2-byte access for every other format.
 */
#include "oslayer/directx/raster/format.h"

#include <cstring>

namespace dx::raster {

const FormatInfo& GetFormatInfo(Format format) {
  // Rows are in enum order because the lookup indexes by the enum value, so a new format needs its
  // row at the same position.
  static const FormatInfo kInfos[] = {
      {0, 0, 0, 0, 0},                                   // unknown
      {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},       // X8R8G8B8
      {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},  // A8R8G8B8
      {16, 0xF800, 0x07E0, 0x001F, 0},                   // R5G6B5
      {16, 0x7C00, 0x03E0, 0x001F, 0},                   // X1R5G5B5
      {16, 0x7C00, 0x03E0, 0x001F, 0x8000},              // A1R5G5B5
      {16, 0x0F00, 0x00F0, 0x000F, 0xF000},              // A4R4G4B4
      {16, 0, 0, 0, 0},                                  // D16
  };
  return kInfos[static_cast<int>(format)];
}

Format FormatFromMasks(int bitCount, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
  // Searches only kX8R8G8B8 through kA4R4G4B4, so (16, 0, 0, 0, 0) matches neither kUnknown nor
  // D16; alpha 0x8000 picks A1R5G5B5 over X1R5G5B5.
  for (int i = 1; i <= static_cast<int>(Format::kA4R4G4B4); ++i) {
    const FormatInfo& f = GetFormatInfo(static_cast<Format>(i));
    if (f.bitCount == bitCount && f.redMask == red && f.greenMask == green && f.blueMask == blue &&
        f.alphaMask == alpha)
      return static_cast<Format>(i);
  }
  return Format::kUnknown;
}

uint32_t Image::Load(int x, int y) const {
  const uint8_t* p = Row(y);
  if (GetFormatInfo(format).bitCount == 32) {
    uint32_t v;
    // memcpy reads the pixel without the row needing uint32_t alignment.
    std::memcpy(&v, p + x * 4, 4);
    return v;
  }
  uint16_t v;
  std::memcpy(&v, p + x * 2, 2);
  return v;
}

void Image::Store(int x, int y, uint32_t raw) const {
  uint8_t* p = Row(y);
  if (GetFormatInfo(format).bitCount == 32) {
    std::memcpy(p + x * 4, &raw, 4);
    return;
  }
  // Keeps the low 16 bits, which hold everything FromArgb produces for 16-bit formats.
  uint16_t v = static_cast<uint16_t>(raw);
  std::memcpy(p + x * 2, &v, 2);
}

}  // namespace dx::raster
