// Jpeg2000 files through the engine's decoder.
#include "engine/graphics/decoders/jpeg2000decoder.h"
#include "fuzz/decoders_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunDecoder(&DecodeJpeg2000, "fuzz/input.jp2", data, size);
}
