// Sound data sources: 16-bit signed little-endian PCM at byte positions, made
// by builders registered per file extension.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "engine/platform/str.h"

class TSoundDataSource {
 public:
  virtual ~TSoundDataSource() = default;
  // Copies up to `count` bytes of PCM from byte `position`; the bytes copied.
  virtual uint32_t Read(void* buffer, uint32_t position, uint32_t count) = 0;
  // Sample frames x channels x 2.
  virtual int64_t GetSize() = 0;
  virtual int GetRate() = 0;
  virtual int GetChannels() = 0;
  virtual double GetDuration() = 0;
};

using TSoundDataSourcePtr = boost::shared_ptr<TSoundDataSource>;

class TSoundDataSourceBuilder {
 public:
  virtual ~TSoundDataSourceBuilder() = default;
  // Empty when the file cannot be used.
  virtual TSoundDataSourcePtr Build(TStr name, bool streamed) = 0;
};

// Extensions without the dot, compared exactly; a later registration
// replaces an earlier one. Builders are static objects, not owned.
void RegisterSoundDataSourceBuilder(TStr extension, TSoundDataSourceBuilder* builder);
void UnregisterSoundDataSourceBuilder(TStr extension);

// A name with a registered extension goes to that builder; otherwise the
// first registered extension whose file (name + "." + extension) exists
// builds it from the name as asked. Empty when nothing fits.
TSoundDataSourcePtr CreateSoundDataSource(TStr name, bool streamed);
