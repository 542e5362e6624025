#include "engine/graphics/texturedata.h"

#include <algorithm>

#include "engine/graphics/decoders/imageload.h"
#include "engine/graphics/renderer.h"

namespace {

// The smallest power of two at least n (at least 1).
unsigned PowerOfTwo(unsigned n) {
  unsigned p = 1;
  while (p < n && p < 0x80000000u) p <<= 1;
  return p;
}

}  // namespace

bool TTextureData::Load(const char* name, const char* mask) {
  // 1. to 6.: the picture, found, decoded and merged with its mask.
  TImageLoadResult picture;
  TDecodeError error;
  mLoadError = TStr();
  if (!LoadTextureImage(name, mask, &mFlags, &picture, &error)) {
    mLoadError = error.reason;
    return false;
  }
  const TDecodedImage& image = picture.image;
  // 7. The surface: as wide as the decoded buffer, as high as the picture
  // needs unless the device takes only squares.
  TRenderer* renderer = TRenderer::Existing();
  bool square = renderer && renderer->NeedsSquareTextures() && !HasFlag(kTexturePlainSurface);
  unsigned surfaceWidth = image.Side();
  unsigned surfaceHeight = square ? image.Side() : PowerOfTwo(image.Height());
  // 8.
  if ((surfaceWidth > kMaxTextureSide || surfaceHeight > kMaxTextureSide) && !HasFlag(kTextureLargeAllowed)) {
    mLoadError = TStr::Format("%ux%u is larger than %u pixels", surfaceWidth, surfaceHeight, kMaxTextureSide);
    return false;
  }
  // 9.
  mFileName = picture.fileName;
  mMaskName = picture.maskName;
  // 10. and 11. The picture's buffer goes with `picture` on every path.
  bool made = CreateSurface(surfaceWidth, surfaceHeight, false);
  mWidth = image.Width();
  mHeight = image.Height();
  mOffsetX = (static_cast<int32_t>(surfaceWidth) - static_cast<int32_t>(mWidth)) / 2;
  mOffsetY = (static_cast<int32_t>(surfaceHeight) - static_cast<int32_t>(mHeight)) / 2;
  // A new surface is zeroed: rows of the buffer past its filled ones would
  // copy zeros over zeros, touching pages nothing else needs.
  const unsigned rows = std::min(surfaceHeight, image.FilledRows());
  if (made) Upload(static_cast<int>(image.Side()), static_cast<int>(rows), image.Pixels());
  // 12. Also without a surface: the names stay, and a restore makes it later.
  return true;
}
