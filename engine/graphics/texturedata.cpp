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

// 7. The surface: as wide as the decoded buffer, as high as the picture
// needs unless the device takes only squares.
void SurfaceSizeFor(const TTextureData& data, unsigned side, unsigned height, unsigned* width, unsigned* rows) {
  TRenderer* renderer = TRenderer::Existing();
  bool square = renderer && renderer->NeedsSquareTextures() && !data.HasFlag(kTexturePlainSurface);
  *width = side;
  *rows = square ? side : PowerOfTwo(height);
}

// 8.
bool TooLarge(const TTextureData& data, unsigned width, unsigned rows) {
  return (width > kMaxTextureSide || rows > kMaxTextureSide) && !data.HasFlag(kTextureLargeAllowed);
}

// Lends the decoder the surface Load would make, locked, so that the
// picture goes straight into it instead of into a buffer copied afterwards.
class SurfaceLender : public TPixelLender {
 public:
  explicit SurfaceLender(TTextureData* data) : mData(data) {}
  ~SurfaceLender() override { Unlock(); }

  uint8_t* Lend(unsigned, unsigned height, unsigned side, bool, unsigned* rows, size_t* pitch) override {
    Unlock();
    mTried = false;
    unsigned width = 0, surfaceRows = 0;
    SurfaceSizeFor(*mData, side, height, &width, &surfaceRows);
    // Too large: Load refuses it with its reason.
    if (TooLarge(*mData, width, surfaceRows)) return nullptr;
    mTried = true;
    mMade = mData->CreateSurface(width, surfaceRows, false);
    mCreated = mCreated || mMade;
    uint8_t* pixels = nullptr;
    unsigned lockedWidth = 0;
    if (!mMade || !mData->LockForDecode(&pixels, pitch, &lockedWidth, rows)) return nullptr;
    mLocked = true;
    // A device that shrank the surface gets the picture the usual way.
    if (lockedWidth != side || *rows < height || *rows > side) {
      Unlock();
      return nullptr;
    }
    return pixels;
  }
  void Unlock() {
    if (mLocked) mData->UnlockForDecode();
    mLocked = false;
  }
  // Whether the last lend made a surface, and whether that succeeded.
  bool Tried() const { return mTried; }
  bool Made() const { return mMade; }
  // A surface made for a picture that then failed to load goes again.
  void Discard() {
    Unlock();
    if (mCreated) mData->ReleaseSurface();
  }

 private:
  TTextureData* mData;
  bool mTried = false;
  bool mMade = false;
  bool mCreated = false;
  bool mLocked = false;
};

}  // namespace

bool TTextureData::Load(const char* name, const char* mask) {
  // 1. to 6.: the picture, found, decoded (into the new surface where it
  // can go there) and merged with its mask.
  TImageLoadResult picture;
  TDecodeError error;
  mLoadError = TDecodeError();
  SurfaceLender lender(this);
  const bool loaded = LoadTextureImage(name, mask, &mFlags, &picture, &error, &lender);
  lender.Unlock();
  if (!loaded) {
    lender.Discard();
    mLoadError = error;
    return false;
  }
  const TDecodedImage& image = picture.image;
  // 7.
  unsigned surfaceWidth = 0, surfaceHeight = 0;
  SurfaceSizeFor(*this, image.Side(), image.Height(), &surfaceWidth, &surfaceHeight);
  // 8.
  if (TooLarge(*this, surfaceWidth, surfaceHeight)) {
    lender.Discard();
    mLoadError.Set(TDecodeStatus::kTooLarge,
                   TStr::Format("%ux%u is larger than %u pixels", surfaceWidth, surfaceHeight, kMaxTextureSide));
    return false;
  }
  // 9.
  mFileName = picture.fileName;
  mMaskName = picture.maskName;
  // 10. and 11. The picture's buffer goes with `picture` on every path; a
  // surface made for the decoder is the one.
  bool made = lender.Tried() ? lender.Made() : CreateSurface(surfaceWidth, surfaceHeight, false);
  mWidth = image.Width();
  mHeight = image.Height();
  mOffsetX = (static_cast<int32_t>(surfaceWidth) - static_cast<int32_t>(mWidth)) / 2;
  mOffsetY = (static_cast<int32_t>(surfaceHeight) - static_cast<int32_t>(mHeight)) / 2;
  // A new surface is zeroed: rows of the buffer past its filled ones would
  // copy zeros over zeros, touching pages nothing else needs.
  const unsigned rows = std::min(surfaceHeight, image.FilledRows());
  if (made && !image.IsLent()) Upload(static_cast<int>(image.Side()), static_cast<int>(rows), image.Pixels());
  // 12. Also without a surface: the names stay, and a restore makes it later.
  return true;
}
