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

// Memory a decoder's rows can go straight into (a locked texture), so that
// no full-size buffer of its own is filled and then copied.
class TPixelLender {
 public:
  virtual ~TPixelLender() = default;
  // Zeroed memory for a width x height picture in a side x side image, its
  // alpha decided: `*rows` rows (at least the picture's, at most `side`) of
  // `*pitch` bytes (at least side x 4). Null when it cannot lend; the image
  // then allocates its own buffer.
  virtual uint8_t* Lend(unsigned width, unsigned height, unsigned side, bool alpha, unsigned* rows,
                        size_t* pitch) = 0;
};

class TDecodedImage {
 public:
  TDecodedImage() = default;
  TDecodedImage(TDecodedImage&&) noexcept = default;
  TDecodedImage& operator=(TDecodedImage&&) noexcept = default;
  TDecodedImage(const TDecodedImage&) = delete;
  TDecodedImage& operator=(const TDecodedImage&) = delete;

  // A zeroed side x side buffer for a width x height picture, the side being
  // ImageSideFor(width, height), or what the lender (if any) lends for it.
  // `alpha` is the decoder's alpha result. False (and empty) when it cannot
  // be had.
  bool Allocate(unsigned width, unsigned height, bool alpha = false);
  // Frees the buffer; the lender stays for the next Allocate.
  void Release();
  // Where the next Allocate asks first; null for a buffer of the image's own.
  void SetLender(TPixelLender* lender) { mLender = lender; }
  // The rows are lent memory, not the image's own.
  bool IsLent() const { return mLent != nullptr; }

  bool IsEmpty() const { return Pixels() == nullptr; }
  unsigned Width() const { return mWidth; }
  unsigned Height() const { return mHeight; }
  unsigned Side() const { return mSide; }
  // From one row to the next: side x 4 bytes, or more in lent memory.
  size_t RowBytes() const { return mPitch; }
  // The rows there are: all `side` of them, or as many as were lent.
  unsigned Rows() const { return mRows; }
  // The rows from the top that may hold anything but zeros: the picture's
  // after Allocate; more once a decoder pads past the picture or a mask
  // taller than it is merged. An upload into zeroed memory stops there.
  unsigned FilledRows() const { return mFilledRows; }
  void SetFilledRows(unsigned rows) { mFilledRows = rows < mRows ? rows : mRows; }
  uint8_t* Pixels() { return mLent ? mLent : mPixels.get(); }
  const uint8_t* Pixels() const { return mLent ? mLent : mPixels.get(); }
  uint8_t* Row(unsigned y) { return Pixels() + y * RowBytes(); }
  const uint8_t* Row(unsigned y) const { return Pixels() + y * RowBytes(); }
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
  TPixelLender* mLender = nullptr;
  uint8_t* mLent = nullptr;
  size_t mPitch = 0;
  unsigned mRows = 0;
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
