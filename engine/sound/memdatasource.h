// TMemDataSource: a sound decoded completely into memory (short preloaded
// effects), so that it plays without decoding.
#pragma once

#include <memory>

#include "engine/sound/sounddatasource.h"

class TMemDataSource : public TSoundDataSource {
 public:
  // The largest block a source may be decoded into.
  static constexpr uint32_t kMaxBytes = 256u << 20;

  // Copies the format and decodes the whole source with one read. A source
  // larger than kMaxBytes, or one whose block cannot be had, leaves the
  // result invalid.
  explicit TMemDataSource(TSoundDataSource& source);
  bool IsValid() const { return mData != nullptr; }

  uint32_t Read(void* buffer, uint32_t position, uint32_t count) override;
  int64_t GetSize() override { return mSize; }
  int GetRate() override { return mRate; }
  int GetChannels() override { return mChannels; }
  double GetDuration() override { return mDuration; }

 private:
  std::unique_ptr<uint8_t[]> mData;
  uint32_t mSize = 0;
  int mChannels;
  int mRate;
  double mDuration;
};
