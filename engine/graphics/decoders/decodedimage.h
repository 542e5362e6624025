// The decoders' output: a square power-of-two buffer of 32-bit pixels (bytes
// blue, green, red, alpha) with the picture in its top-left corner, and why a
// decode failed when it did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/platform/str.h"

// The smallest power of two at least the larger of width and height (1 for an
// empty picture). Computed wide, so no header value can wrap it.
uint64_t ImageSideFor(uint64_t width, uint64_t height);

class TDecodedImage {
 public:
  TDecodedImage() = default;
  TDecodedImage(TDecodedImage&&) noexcept = default;
  TDecodedImage& operator=(TDecodedImage&&) noexcept = default;
  TDecodedImage(const TDecodedImage&) = delete;
  TDecodedImage& operator=(const TDecodedImage&) = delete;

  // A zeroed side x side buffer for a width x height picture, the side being
  // ImageSideFor(width, height). False (and empty) when it cannot be had.
  bool Allocate(unsigned width, unsigned height);
  void Release();

  bool IsEmpty() const { return mPixels == nullptr; }
  unsigned Width() const { return mWidth; }
  unsigned Height() const { return mHeight; }
  unsigned Side() const { return mSide; }
  size_t RowBytes() const { return static_cast<size_t>(mSide) * 4; }
  // The rows from the top that may hold anything but zeros: the picture's
  // after Allocate; more once a decoder pads past the picture or a mask
  // taller than it is merged. An upload into zeroed memory stops there.
  unsigned FilledRows() const { return mFilledRows; }
  void SetFilledRows(unsigned rows) { mFilledRows = rows < mSide ? rows : mSide; }
  uint8_t* Pixels() { return mPixels.get(); }
  const uint8_t* Pixels() const { return mPixels.get(); }
  uint8_t* Row(unsigned y) { return mPixels.get() + y * RowBytes(); }
  const uint8_t* Row(unsigned y) const { return mPixels.get() + y * RowBytes(); }
  // The pixel as a little-endian 0xAARRGGBB word.
  uint32_t Pixel(unsigned x, unsigned y) const;

  // The decoder's alpha result: the picture brought an alpha channel of its own.
  bool HasAlpha() const { return mAlpha; }
  void SetAlpha(bool alpha) { mAlpha = alpha; }

 private:
  struct FreeBytes {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], FreeBytes> mPixels;
  unsigned mWidth = 0;
  unsigned mHeight = 0;
  unsigned mSide = 0;
  unsigned mFilledRows = 0;
  bool mAlpha = false;
};

enum class TDecodeStatus {
  kOk,
  kCannotOpen,     // no such file, or it would not open
  kNotRecognized,  // not this decoder's format
  kTooLarge,       // larger than the side allowed; refused before decoding
  kFailed,         // damaged, unsupported or out of memory: see the reason
};

// Why a decode or a load failed, for the tools; the engine itself only
// returns false.
struct TDecodeError {
  TDecodeStatus status = TDecodeStatus::kOk;
  TStr reason;

  void Set(TDecodeStatus s, TStr why) {
    status = s;
    reason = why;
  }
};

// Records a failure when the caller asked for one; returns false, so a
// decoder can `return Fail(...)`.
bool Fail(TDecodeError* error, TDecodeStatus status, TStr reason);
