// The picture half of texture loading: the first byte picks the file type
// and whether a mask comes with it; the rest is the picture, then after a
// separator the mask (a PNG).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/graphics/decoders/imageload.h"
#include "engine/graphics/texturedataflags.h"
#include "fuzz/fuzzutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::Init();
  const uint8_t choice = data[0];
  std::vector<std::string> parts = fuzz::Split(data + 1, size - 1);
  static const char* const kNames[] = {"fuzz/pic.png", "fuzz/pic.jpg", "fuzz/pic.jp2", "fuzz/pic.j2k"};
  const char* name = kNames[choice & 3];
  fuzz::MapInput(name, reinterpret_cast<const uint8_t*>(parts[0].data()), parts[0].size());
  const char* mask = nullptr;
  if ((choice & 4) && parts.size() > 1) {
    fuzz::MapInput("fuzz/mask.png", reinterpret_cast<const uint8_t*>(parts[1].data()), parts[1].size());
    mask = "fuzz/mask.png";
  }
  uint8_t flags = static_cast<uint8_t>(kTextureAlphaFollowsImage | ((choice & 8) ? kTextureMipmap : 0));
  TImageLoadResult result;
  TDecodeError error;
  if (!LoadTextureImage(name, mask, &flags, &result, &error)) {
    if (!result.image.IsEmpty()) std::abort();
    return 0;
  }
  const TDecodedImage& image = result.image;
  if (image.IsEmpty() || image.Width() > image.Side() || image.Height() > image.Side()) std::abort();
  uint32_t sum = 0;
  for (unsigned y = 0; y < image.Height(); ++y) sum += image.Pixel(image.Width() - 1, y);
  fuzz::Keep(sum);
  return 0;
}
