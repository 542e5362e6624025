// TStreamSpooler: a cursor over a shared sound data source that hands out
// PCM in pieces and can wrap around to the start for looping.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/sound/sounddatasource.h"

class TStreamSpooler {
 public:
  explicit TStreamSpooler(TSoundDataSourcePtr source);
  virtual ~TStreamSpooler() = default;
  TStreamSpooler(const TStreamSpooler&) = delete;
  TStreamSpooler& operator=(const TStreamSpooler&) = delete;

  // Fills `count` bytes (zeros past the data) and reports the bytes of data
  // in *got. True while data remains; looping wraps to the start and stays
  // true unless the source yields nothing at all.
  virtual bool Read(uint32_t count, void* buffer, uint32_t* got, bool loop);
  // Moves to the sample frame at that time.
  virtual void Seek(float seconds);
  // The source's duration in seconds.
  virtual float GetLength();
  // Deletes the spooler.
  virtual void Release();
  virtual void Rewind() { Seek(0.0f); }

  uint32_t GetPosition() const { return mPosition; }
  const TSoundDataSourcePtr& GetSource() const { return mSource; }

 private:
  TSoundDataSourcePtr mSource;
  uint32_t mPosition = 0;
};

// Owners release spoolers through Release.
struct TStreamSpoolerRelease {
  void operator()(TStreamSpooler* spooler) const { spooler->Release(); }
};
using TStreamSpoolerPtr = std::unique_ptr<TStreamSpooler, TStreamSpoolerRelease>;
