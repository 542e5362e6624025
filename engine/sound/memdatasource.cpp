/*
 * Decodes a whole source into one buffer at construction, then serves every read from that buffer
 * under the sound lock, clipped to the decoded size.
 */
#include "engine/sound/memdatasource.h"

#include <cstring>
#include <new>

#include "engine/sound/soundmanager.h"

TMemDataSource::TMemDataSource(TSoundDataSource& source)
    : mChannels(source.GetChannels()), mRate(source.GetRate()), mDuration(source.GetDuration()) {
  const int64_t size = source.GetSize();
  if (size < 0 || size > kMaxBytes) return;
  // An empty source still gets a one-byte block, so mData is non-null and IsValid reports true for
  // it.
  mData.reset(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
  if (!mData) return;
  mSize = static_cast<uint32_t>(size);
  // Whatever the source cannot deliver of what it claimed stays silent.
  const uint32_t got = mSize == 0 ? 0 : source.Read(mData.get(), 0, mSize);
  if (got < mSize) std::memset(mData.get() + got, 0, mSize - got);
}

uint32_t TMemDataSource::Read(void* buffer, uint32_t position, uint32_t count) {
  TSoundLock lock;
  if (position >= mSize) return 0;
  // Reads are clipped to the data. With mSize 100, position 90 and count 50, 10 bytes are copied
  // and returned.
  if (count > mSize - position) count = mSize - position;
  std::memcpy(buffer, mData.get() + position, count);
  return count;
}
