/*
 * Checks that each format converts ARGB to its stored bits and back as expected, and that each
 * searchable table entry is found again from its own masks.
 */
#include "oslayer/directx/raster/format.h"

#include <gtest/gtest.h>

namespace dx::raster {
namespace {

TEST(Format, ConvertsThroughMasks) {
  struct Case {
    Format format;
    uint32_t argb;
    uint32_t stored;
    // What ToArgb returns for stored, which differs from argb where narrowing dropped low bits or
    // the format has no alpha.
    uint32_t readBack;
  } cases[] = {
      {Format::kX8R8G8B8, 0x12345678, 0x12345678, 0xFF345678},  // missing alpha reads 255
      {Format::kA8R8G8B8, 0x12345678, 0x12345678, 0x12345678},
      {Format::kR5G6B5, 0xFF0080FF, 0x041F, 0xFF0082FF},  // blue 255, green 128, red 0
      {Format::kR5G6B5, 0x00FFFFFF, 0xFFFF, 0xFFFFFFFF},
      {Format::kX1R5G5B5, 0xFFFF0000, 0xFC00, 0xFFFF0000},
      {Format::kA1R5G5B5, 0x7FFF0000, 0x7C00, 0x00FF0000},
      {Format::kA1R5G5B5, 0x80FF0000, 0xFC00, 0xFFFF0000},
      {Format::kA4R4G4B4, 0xFF8040FF, 0xF84F, 0xFF8844FF},
  };
  // For R5G6B5 0xFF0080FF: green 0x80>>2=0x20 and blue 0xFF>>3=0x1F store as 0x041F; reading back,
  // Expand6(0x20)=0x82 and Expand5(0x1F)=0xFF give 0xFF0082FF.
  for (const Case& k : cases) {
    // The streamed format number identifies which case failed.
    EXPECT_EQ(FromArgb(k.format, k.argb), k.stored) << int(k.format);
    EXPECT_EQ(ToArgb(k.format, k.stored), k.readBack) << int(k.format);
  }
}

TEST(Format, FindsFormatsByMasks) {
  EXPECT_EQ(FormatFromMasks(16, 0xF800, 0x07E0, 0x001F, 0), Format::kR5G6B5);
  EXPECT_EQ(FormatFromMasks(16, 0x0F00, 0x00F0, 0x000F, 0xF000), Format::kA4R4G4B4);
  EXPECT_EQ(FormatFromMasks(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), Format::kA8R8G8B8);
  // No entry has 24 bits, so masks that otherwise match X8R8G8B8 still give kUnknown.
  EXPECT_EQ(FormatFromMasks(24, 0xFF0000, 0xFF00, 0xFF, 0), Format::kUnknown);
  // The round trip holds only while no two searched entries share all five values.
  for (int i = 1; i <= static_cast<int>(Format::kA4R4G4B4); ++i) {
    const FormatInfo& f = GetFormatInfo(static_cast<Format>(i));
    EXPECT_EQ(FormatFromMasks(f.bitCount, f.redMask, f.greenMask, f.blueMask, f.alphaMask), static_cast<Format>(i));
  }
}

}  // namespace
}  // namespace dx::raster
