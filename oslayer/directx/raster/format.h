// Pixel formats of surfaces and textures, and conversion to and from 32-bit
// ARGB through the channel masks. A format without alpha reads as opaque.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dx::raster {

enum class Format : uint8_t {
  kUnknown,
  kX8R8G8B8,
  kA8R8G8B8,
  kR5G6B5,
  kX1R5G5B5,
  kA1R5G5B5,
  kA4R4G4B4,
  kD16,  // depth buffer: one 16-bit depth value per pixel
};

struct FormatInfo {
  int bitCount;
  uint32_t redMask;
  uint32_t greenMask;
  uint32_t blueMask;
  uint32_t alphaMask;
};

const FormatInfo& GetFormatInfo(Format format);
inline int BytesPerPixel(Format format) { return GetFormatInfo(format).bitCount / 8; }
// The format with exactly these masks, or kUnknown.
Format FormatFromMasks(int bitCount, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);

// One channel by bit replication (5 bits 0x1F -> 0xFF, 4 bits 0xA -> 0xAA).
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }
inline uint32_t Expand4(uint32_t v) { return v * 0x11; }

// A stored pixel as 0xAARRGGBB. Narrowing conversions truncate.
inline uint32_t ToArgb(Format format, uint32_t raw) {
  switch (format) {
    case Format::kA8R8G8B8:
      return raw;
    case Format::kX8R8G8B8:
      return raw | 0xFF000000u;
    case Format::kR5G6B5:
      return 0xFF000000u | (Expand5((raw >> 11) & 0x1F) << 16) | (Expand6((raw >> 5) & 0x3F) << 8) |
             Expand5(raw & 0x1F);
    case Format::kX1R5G5B5:
    case Format::kA1R5G5B5: {
      uint32_t a = format == Format::kX1R5G5B5 || (raw & 0x8000) ? 0xFF000000u : 0;
      return a | (Expand5((raw >> 10) & 0x1F) << 16) | (Expand5((raw >> 5) & 0x1F) << 8) | Expand5(raw & 0x1F);
    }
    case Format::kA4R4G4B4:
      return (Expand4((raw >> 12) & 0xF) << 24) | (Expand4((raw >> 8) & 0xF) << 16) |
             (Expand4((raw >> 4) & 0xF) << 8) | Expand4(raw & 0xF);
    default:
      return 0xFF000000u;
  }
}

inline uint32_t FromArgb(Format format, uint32_t argb) {
  uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  switch (format) {
    case Format::kA8R8G8B8:
    case Format::kX8R8G8B8:
      return argb;
    case Format::kR5G6B5:
      return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case Format::kX1R5G5B5:
      return 0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case Format::kA1R5G5B5:
      return ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case Format::kA4R4G4B4:
      return ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    default:
      return 0;
  }
}

// A rectangle of pixels in memory.
struct Image {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;  // bytes per row
  Format format = Format::kUnknown;

  uint8_t* Row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * pitch; }
  uint32_t Load(int x, int y) const;
  void Store(int x, int y, uint32_t raw) const;
  uint32_t GetArgb(int x, int y) const { return ToArgb(format, Load(x, y)); }
  void SetArgb(int x, int y, uint32_t argb) const { Store(x, y, FromArgb(format, argb)); }
};

}  // namespace dx::raster
