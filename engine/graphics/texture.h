// TTexture: the engine's drawable image, an asset owning one device pixel
// store (TTextureData). Textures are made and shared through factories that
// look in the asset cache first, under a key built from the file name and
// the options, so every user of an image with the same options shares one
// texture while anyone holds it. Blank textures are render targets and
// scratch surfaces; plain surfaces are only ever copied (the cursor).
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>

#include "engine/graphics/drawspec.h"
#include "engine/graphics/texturedata.h"
#include "engine/platform/asset.h"
#include "engine/platform/rect.h"
#include "engine/platform/str.h"

class TTexture;
using TTexturePtr = boost::shared_ptr<TTexture>;

class TTexture : public TAsset {
  QX_CLASS(TTexture, TAsset)

 public:
  // Flags of Get.
  static constexpr int kMipmap = 1;
  static constexpr int kAlphaOn = 2;
  static constexpr int kAlphaOff = 4;  // neither: the image decides

  struct Size {
    int width = 0;
    int height = 0;
  };

  TTexture();
  ~TTexture() override;

  // Device loss and restore.
  void Release() override;
  void Restore() override;

  // A textured quad under the spec; nothing outside a 2D block, without
  // data, or for a plain surface.
  virtual void Draw(const TDrawSpec& spec);
  virtual void DrawAt(float x, float y, float alpha, float scale, float angle, int flags);
  // Copies pixels (a null rect: the whole image, else the rect cut to the
  // image) to (x, y) of `target`, or of the back buffer without a target.
  // Nothing while the renderer draws.
  virtual void CopyRect(int x, int y, const TRect* rect, const TTexturePtr& target);
  virtual int GetWidth() const;
  virtual int GetHeight() const;

  // Factories: an empty reference means failure (the reasons are logged by
  // the loader and the surface code).
  static TTexturePtr Get(TStr name, int flags);
  static TTexturePtr GetWithMask(TStr name, TStr mask, bool mipmap);
  static TTexturePtr GetPlainSurface(TStr name);
  // A blank texture of that size (its own unique name).
  static TTexturePtr Create(int width, int height, bool alpha);
  // A new texture cached under `name` (empty: its unique name).
  static TTexturePtr CreateNamed(TStr name);

  static TStr MakeCacheKey(TStr name, bool alpha, bool mipmap, bool plain);
  static TStr MakeMaskCacheKey(TStr name, TStr mask, bool mipmap, bool plain);
  static TStr MakeUniqueName(const TTexture* texture);

  // 32-bit pixels for reading and writing; `pitch` in pixels.
  bool Lock(uint8_t** pixels, unsigned* pitch);
  void Unlock();

  // The image plus its centring padding, each rounded up to even.
  Size GetPaddedSize() const;
  bool IsPlainSurface() const;
  bool HasAlpha() const;
  TTextureData* GetData() const { return mData.get(); }

 protected:
  // Caches an asset under the key (when a cache exists).
  static void Cache(TStr key, const TAssetPtr& asset);

 private:
  template <class SetUp>
  static TTexturePtr FindOrLoad(TStr key, TStr name, const TStr& mask, SetUp setUp);

  std::unique_ptr<TTextureData> mData;
};
