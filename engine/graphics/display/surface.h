// An off-screen DirectDraw surface together with the description it was
// given on creation (the cursor's images and save areas live in these).
#pragma once

#include "oslayer/directx/ddraw.h"

class CSurface {
 public:
  CSurface() = default;
  ~CSurface() { Release(); }
  CSurface(const CSurface&) = delete;
  CSurface& operator=(const CSurface&) = delete;

  // Creates the surface and reads back its description.
  dx::HRESULT Create(dx::IDirectDraw7* directDraw, dx::DDSURFACEDESC2* desc);
  void Release();

  dx::IDirectDrawSurface7* GetSurface() const { return mSurface; }
  const dx::DDSURFACEDESC2& GetDesc() const { return mDesc; }
  bool IsColorKeyed() const { return mColorKeyed; }

 private:
  dx::IDirectDrawSurface7* mSurface = nullptr;
  dx::DDSURFACEDESC2 mDesc{};
  bool mColorKeyed = false;
};
