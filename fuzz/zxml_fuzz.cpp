// Packed XML blocks: whatever unpacks must pack and unpack to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/platform/files/zxml.h"
#include "fuzz/fuzzutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  IsZxml(data, size);
  std::string plain;
  if (!UnpackZxml(data, size, &plain)) return 0;
  std::string block, again;
  if (!PackZxml(plain.data(), plain.size(), &block) || !UnpackZxml(block.data(), block.size(), &again) ||
      again != plain)
    std::abort();
  return 0;
}
