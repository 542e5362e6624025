// Png files through the engine's decoder.
#include "engine/graphics/decoders/pngdecoder.h"
#include "fuzz/decoders_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunDecoder(&DecodePng, "fuzz/input.png", data, size);
}
