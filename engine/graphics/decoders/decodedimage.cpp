/*
 * Sets up and frees the decoded image's pixel buffer, and reads single pixels from it. Allocate
 * asks the lender first and otherwise takes a zeroed side x side buffer of its own; either way the
 * size fields describe whichever memory Pixels() returns.
 */
#include "engine/graphics/decoders/decodedimage.h"

#include <algorithm>

uint64_t ImageSideFor(uint64_t width, uint64_t height) {
  uint64_t larger = std::max(width, height);
  uint64_t side = 1;
  while (side < larger) side <<= 1;
  return side;
}

bool TDecodedImage::Allocate(unsigned width, unsigned height, bool alpha) {
  // Releasing first means every false return leaves the image empty.
  Release();
  uint64_t side = ImageSideFor(width, height);
  // A side past 2^28 would not fit the byte count below; no caller allows one.
  if (side > (1u << 28)) return false;
  unsigned rows = 0;
  size_t pitch = 0;
  uint8_t* lent =
      mLender ? mLender->Lend(width, height, static_cast<unsigned>(side), alpha, &rows, &pitch) : nullptr;
  if (lent != nullptr) {
    mLent = lent;
    mPitch = pitch;
    mRows = rows;
  } else {
    // Four bytes per pixel: a side of 512 needs 1,048,576 zeroed bytes.
    size_t bytes = static_cast<size_t>(side) * static_cast<size_t>(side) * 4;
    mPixels.reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
    if (mPixels == nullptr) return false;
    mPitch = static_cast<size_t>(side) * 4;
    mRows = static_cast<unsigned>(side);
  }
  mWidth = width;
  mHeight = height;
  mSide = static_cast<unsigned>(side);
  mFilledRows = height;
  mAlpha = alpha;
  return true;
}

void TDecodedImage::Release() {
  mPixels.reset();
  mLent = nullptr;
  mPitch = 0;
  mRows = 0;
  mWidth = mHeight = mSide = mFilledRows = 0;
  mAlpha = false;
}

uint32_t TDecodedImage::Pixel(unsigned x, unsigned y) const {
  const uint8_t* p = Row(y) + static_cast<size_t>(x) * 4;
  // Byte 0 lands lowest and byte 3 highest.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool Fail(TDecodeError* error, TDecodeStatus status, TStr reason) {
  if (error != nullptr) error->Set(status, reason);
  return false;
}
