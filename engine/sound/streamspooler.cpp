#include "engine/sound/streamspooler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TStreamSpooler::TStreamSpooler(TSoundDataSourcePtr source) : mSource(std::move(source)) {}

bool TStreamSpooler::Read(uint32_t count, void* buffer, uint32_t* got, bool loop) {
  if (count != 0) std::memset(buffer, 0, count);
  *got = 0;
  if (!mSource || count == 0) return true;
  // Positions are 32-bit; a source cannot claim more than they reach.
  const uint64_t size = static_cast<uint64_t>(std::clamp<int64_t>(mSource->GetSize(), 0, UINT32_MAX));
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (*got < count) {
    const uint32_t want = count - *got;
    const uint64_t left = size > mPosition ? size - mPosition : 0;
    const bool short_ = left < want;
    const uint32_t take = short_ ? static_cast<uint32_t>(left) : want;
    const uint32_t read = take != 0 ? std::min(mSource->Read(out + *got, mPosition, take), take) : 0;
    mPosition += read;
    *got += read;
    if (!short_ && read == take) continue;  // the request is filled
    // The data has ended (or failed to decode further).
    if (!loop) return false;
    // A source that yields nothing from its start cannot loop.
    if (read == 0 && mPosition == 0) return false;
    mPosition = 0;
  }
  return true;
}

void TStreamSpooler::Seek(float seconds) {
  if (!mSource) return;
  const int64_t frame = static_cast<int64_t>(std::trunc(static_cast<double>(seconds) * mSource->GetRate()));
  const int64_t bytes = frame * mSource->GetChannels() * 2;
  mPosition = static_cast<uint32_t>(std::clamp<int64_t>(bytes, 0, UINT32_MAX));
}

float TStreamSpooler::GetLength() { return mSource ? static_cast<float>(mSource->GetDuration()) : 0.0f; }

void TStreamSpooler::Release() { delete this; }
