// Colours: four floats in 0..1 (not enforced), and the packed 0xAARRGGBB word.
#pragma once

#include <cstdint>

struct TColor {
  float r = 0, g = 0, b = 0, a = 0;
};

class TColor32 {
 public:
  TColor32() = default;
  TColor32(unsigned packed) : argb(packed) {}  // NOLINT: the word is the value
  // Each channel's low 8 bits.
  TColor32(int r, int g, int b, int a)
      : argb((static_cast<uint32_t>(a & 255) << 24) | (static_cast<uint32_t>(r & 255) << 16) |
             (static_cast<uint32_t>(g & 255) << 8) | static_cast<uint32_t>(b & 255)) {}
  // Truncated, not clamped: channels outside 0..1 spill into their neighbours.
  explicit TColor32(const TColor& c)
      : argb((Channel(c.a) << 24) | (Channel(c.r) << 16) | (Channel(c.g) << 8) | Channel(c.b)) {}

  int GetAlpha() const { return static_cast<int>(argb >> 24); }
  int GetRed() const { return static_cast<int>((argb >> 16) & 255); }
  int GetGreen() const { return static_cast<int>((argb >> 8) & 255); }
  int GetBlue() const { return static_cast<int>(argb & 255); }
  void SetAlpha(int v) { SetByte(24, v); }
  void SetRed(int v) { SetByte(16, v); }
  void SetGreen(int v) { SetByte(8, v); }
  void SetBlue(int v) { SetByte(0, v); }

  bool operator==(const TColor32& o) const { return argb == o.argb; }

  uint32_t argb = 0;

 private:
  static uint32_t Channel(float v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f)); }
  void SetByte(int shift, int v) {
    argb = (argb & ~(255u << shift)) | (static_cast<uint32_t>(v & 255) << shift);
  }
};
