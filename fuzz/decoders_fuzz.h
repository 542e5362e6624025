// One decoder's fuzz target: the input is the file; the decoded picture must
// lie within its buffer, which must be as large as the decoder says.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "engine/graphics/decoders/decodedimage.h"
#include "fuzz/fuzzutil.h"

namespace fuzz {

// Pictures up to this side are decoded; larger ones are refused early.
inline constexpr unsigned kMaxDecodeSide = 2048;

using TDecoder = bool (*)(const char*, unsigned, TDecodedImage*, TDecodeError*);

inline int RunDecoder(TDecoder decode, const char* name, const uint8_t* data, size_t size) {
  Init();
  MapInput(name, data, size);
  TDecodedImage image;
  TDecodeError error;
  if (!decode(name, kMaxDecodeSide, &image, &error)) {
    if (!image.IsEmpty() || error.status == TDecodeStatus::kOk) std::abort();
    return 0;
  }
  if (image.IsEmpty() || image.Width() > image.Side() || image.Height() > image.Side() || image.Side() > kMaxDecodeSide)
    std::abort();
  // Touches every byte, so a short buffer shows.
  uint32_t sum = 0;
  for (unsigned y = 0; y < image.Side(); ++y)
    for (unsigned x = 0; x < image.Side(); ++x) sum += image.Pixel(x, y);
  fuzz::Keep(sum);
  return 0;
}

}  // namespace fuzz
