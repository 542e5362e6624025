/*
 * Reads a block of bytes in memory from a position kept within 0..mSize. Close only drops the
 * pointer, and text-mode reads skip carriage returns.
 */
#include "engine/platform/files/blockfiledata.h"

#include <cstring>

void TBlockFileData::Close() {
  mData = nullptr;
  mSize = 0;
  mPosition = 0;
}

void TBlockFileData::Seek(int offset, int origin) {
  // Sums are made in long long so a large offset cannot overflow; Seek(-5, kSeekCurrent) at
  // position 2 gives -3, clamped to 0. An unknown origin leaves the position as it was.
  long long next = mPosition;
  if (origin == kSeekCurrent) next = static_cast<long long>(mPosition) + offset;
  else if (origin == kSeekStart) next = offset;
  else if (origin == kSeekEnd) next = static_cast<long long>(mSize) + offset;
  if (next < 0) next = 0;
  if (next > mSize) next = mSize;
  mPosition = static_cast<int>(next);
}

int TBlockFileData::Read(void* buffer, int length) {
  if (mData == nullptr || length <= 0) return 0;
  int left = mSize - mPosition;
  if (length > left) length = left;
  auto* out = static_cast<unsigned char*>(buffer);
  if (mMode != kFileReadText) {
    std::memcpy(out, mData + mPosition, static_cast<size_t>(length));
    mPosition += length;
    return length;
  }
  int delivered = 0;
  // Text mode counts delivered bytes, not consumed ones: from "a\r\nb" a read of 2 consumes three
  // bytes and returns "a\n".
  while (delivered < length && mPosition < mSize) {
    unsigned char c = mData[mPosition++];
    if (c != '\r') out[delivered++] = c;
  }
  return delivered;
}
