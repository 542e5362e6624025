// Ogg Vorbis sounds through the engine's data source, streamed and
// preloaded: opened, then read front to back and at a few positions.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/sound/oggdatasource.h"
#include "fuzz/fuzzutil.h"

namespace {

// Enough for a few seconds of stereo sound; the rest is not read.
constexpr uint32_t kMaxBytesRead = 1u << 20;

void ReadAround(TSoundDataSource& source) {
  if (source.GetSize() < 0 || source.GetChannels() <= 0 || source.GetRate() <= 0) std::abort();
  std::vector<uint8_t> buffer(4096);
  uint32_t position = 0;
  while (position < kMaxBytesRead) {
    uint32_t got = source.Read(buffer.data(), position, static_cast<uint32_t>(buffer.size()));
    if (got > buffer.size()) std::abort();
    if (got == 0) break;
    position += got;
  }
  const int64_t total = source.GetSize();
  for (int64_t at : {total / 2, total - 100, total, total + 4096, int64_t{0}}) {
    if (at < 0 || at > 0xFFFFFFFF) continue;
    if (source.Read(buffer.data(), static_cast<uint32_t>(at), 1000) > 1000) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  fuzz::MapInput("fuzz/sound.ogg", data, size);
  for (bool streamed : {true, false}) {
    TOggDataSource source;
    if (source.Open("fuzz/sound.ogg", streamed)) ReadAround(source);
  }
  // Short sounds are decoded into memory whole by the builder.
  TOggDataSourceBuilder builder;
  if (TSoundDataSourcePtr preloaded = builder.Build("fuzz/sound.ogg", false)) ReadAround(*preloaded);
  return 0;
}
