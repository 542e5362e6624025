// TDxTextureData: a texture's pixels in a DirectDraw surface: made in the
// right size and format (a D3DX texture, or a plain off-screen surface for
// images that are only copied), uploaded from and read back to 32-bit
// pixels, copied, filled, released on device loss and rebuilt afterwards.
// Made only by the display handler on behalf of a new texture.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graphics/texturedata.h"
#include "oslayer/directx/ddraw.h"

// The device surface of a texture's data, or null.
dx::IDirectDrawSurface7* SurfaceOf(const TTexture* texture);

class TDxTextureData : public TTextureData {
 public:
  TDxTextureData() = default;
  ~TDxTextureData() override;

  void ReleaseSurface() override;
  bool Restore() override;
  bool Upload(int sourceRowPixels, int rows, const uint8_t* pixels) override;
  bool CreateSurface(unsigned width, unsigned height, bool clear) override;
  void BltTo(int x, int y, const TRect* rect, const boost::shared_ptr<TTexture>& target) override;
  void Clear() override;
  bool Lock(uint8_t** pixels, unsigned* pitch) override;
  void Unlock() override;
  bool LockForDecode(uint8_t** pixels, size_t* pitch, unsigned* width, unsigned* rows) override;
  void UnlockForDecode() override;

  dx::IDirectDrawSurface7* GetSurface() const { return mSurface; }

  // Texture memory of the surfaces alive now, in bytes, and its peak; also
  // kept in the settings "texture_ram_allocated" and "max_texture_ram_allocated".
  static int64_t GetTextureMemory();
  // The alpha format found among the device's texture formats is cached per
  // display depth; a new device must choose again.
  static void ForgetCachedFormat();

 private:
  dx::HRESULT CreatePlainSurface(const dx::DDSURFACEDESC2& primary, unsigned width, unsigned height, bool* ended);
  dx::HRESULT CreateAlphaPlainSurface(const dx::DDSURFACEDESC2& primary, dx::DDSURFACEDESC2* desc);
  dx::HRESULT CreateD3dxTexture(const dx::DDSURFACEDESC2& primary, unsigned width, unsigned height,
                                unsigned requestedWidth, unsigned requestedHeight);
  dx::HRESULT MakeSurface(dx::DDSURFACEDESC2* desc);
  void ReadSurfaceSize();
  // Locks the whole surface, waiting; a failure is reported under `line`.
  bool LockWhole(dx::DDSURFACEDESC2* desc, int line);
  bool UploadConverted(int sourceRowPixels, int rows, const uint8_t* pixels);
  bool ReadBack(uint32_t* out, unsigned rowPixels);
  void GdiCopy(dx::IDirectDrawSurface7* dest, const dx::RECT& to, const dx::RECT& from, bool stretch);
  void Count(dx::IDirectDrawSurface7* surface);
  // A restore that failed: the display is marked broken (throttled) so
  // that its restore pass comes again; false.
  bool RetryLater();

  dx::IDirectDrawSurface7* mSurface = nullptr;
  dx::DWORD mMipLevels = 0;  // for D3DX: 0 the top level only, all bits all levels
  bool mMadeByD3dx = false;
  std::vector<uint32_t> mHeldCopy;  // handed out by Lock when the surface is not A8R8G8B8
  bool mHoldingCopy = false;
  int64_t mCountedBytes = 0;  // what this surface added to the texture memory
  // The last restore failed; a second failure in a row is given up instead
  // of breaking the display again.
  bool mRestoreFailed = false;
};
