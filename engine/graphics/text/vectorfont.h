// TVectorFont: a font of glyph outlines in the "MVC4" format (.mvec files and
// the built-in font). Glyphs are found by code point with a binary search;
// outline programs are read in place from the font data.
//
// The format, little-endian, coordinates signed 16-bit in 1/128 units:
//   0   "MVC4"
//   4   glyph count N (uint16)
//   6   6 bytes, not read
//   12  N glyph records of 18 bytes, sorted by code point:
//         code point (uint32), left extent, right extent, top, bottom,
//         advance (int16 each; y grows downwards), outline offset (uint32)
//   then the outline programs (see the opcodes below).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/platform/str.h"

// Outline program opcodes; coordinates follow as int16 pairs, x before y.
inline constexpr uint8_t kOutlineNewGroup = 1;     // no operands
inline constexpr uint8_t kOutlineFillStyle = 2;    // style byte
inline constexpr uint8_t kOutlineFillStyle2 = 3;   // style byte, the other side
inline constexpr uint8_t kOutlineMoveTo = 4;       // x, y
inline constexpr uint8_t kOutlineLineTo = 5;       // x, y
inline constexpr uint8_t kOutlineCurveTo = 6;      // cx, cy, x, y
inline constexpr uint8_t kOutlineColour = 7;       // red, green, blue bytes
inline constexpr uint8_t kOutlineEnd = 8;

inline constexpr int kVectorFontHeaderSize = 12;
inline constexpr int kVectorFontRecordSize = 18;
inline constexpr float kVectorFontUnit = 128.0f;
// Larger font files are refused before anything is allocated for them.
inline constexpr int kVectorFontMaxFileSize = 16 * 1024 * 1024;

// The part of a line that ascent and descent take: 15 % margin above, 5 % below.
inline float GetLineFraction() { return 1.0f - 0.15f - 0.05f; }

class TVectorFont {
 public:
  // Takes the data and reads it. Damaged data (wrong magic, a glyph table or
  // outline past the end, unsorted code points, malformed outline programs)
  // leaves the font empty, with a log line naming the font by `name` (its
  // file, or the built-in font's name).
  TVectorFont(std::vector<uint8_t> data, TStr name);
  ~TVectorFont();
  TVectorFont(const TVectorFont&) = delete;
  TVectorFont& operator=(const TVectorFont&) = delete;

  // A font on a fresh copy of the built-in data.
  static std::unique_ptr<TVectorFont> CreateBuiltIn();
  // Reads a whole font file by virtual name into `out`: false when it does
  // not open (quietly, so callers can fall back) or is larger than
  // kVectorFontMaxFileSize or cannot be read whole (with a log line).
  static bool ReadFontFile(TStr name, std::vector<uint8_t>* out);
  // A font from a file; null when ReadFontFile fails.
  static std::unique_ptr<TVectorFont> Load(TStr name);
  // The length in bytes of the outline program at p, up to and including its
  // end opcode, when it is well formed within `available` bytes: known
  // opcodes only and at most one new style group. 0 when it is not.
  static size_t CheckOutline(const uint8_t* p, size_t available);

  bool IsEmpty() const { return mGlyphCount == 0; }
  // Never the same for two fonts of one run, so (serial, glyph) names an
  // outline for good: the data of a font never changes.
  uint64_t GetSerial() const { return mSerial; }
  int GetGlyphCount() const { return mGlyphCount; }
  uint32_t GetCodePoint(int index) const;
  // Index of the glyph of a code point, or -1.
  int FindGlyph(uint32_t codePoint) const;
  // The glyph's outline program (checked at load), or null when the index is
  // out of range.
  const uint8_t* GetOutline(int index) const;

  // Record values in font units (/128); 0 when the index is out of range.
  float GetAdvance(int index) const;
  float GetLeftExtent(int index) const;
  float GetRightExtent(int index) const;
  float GetTop(int index) const;
  float GetBottom(int index) const;
  // Vertical scale that makes a glyph fit the line box; 1 when out of range.
  float GetFitFactor(int index) const;

  float GetAscent() const { return mAscent; }
  float GetDescent() const { return mDescent; }
  // The top margin (15 % of the line) or the bottom margin (5 %).
  float GetMargin(bool top) const;

 private:
  bool Read(const TStr& name);
  void ComputeMetrics();
  int16_t RecordField(int index, int offset) const;

  static std::atomic<uint64_t> sNextSerial;

  std::vector<uint8_t> mData;
  uint64_t mSerial;
  int mGlyphCount = 0;
  std::vector<uint32_t> mCodePoints;
  std::vector<float> mFitFactors;
  float mAscent = 0;
  float mDescent = 0;
};
