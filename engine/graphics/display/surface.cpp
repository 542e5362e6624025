/*
 * Creates the surface after releasing any earlier one, then caches the description it got; if
 * either step fails, no surface is held.
 */
#include "engine/graphics/display/surface.h"

using namespace dx;

HRESULT CSurface::Create(IDirectDraw7* directDraw, DDSURFACEDESC2* desc) {
  if (!directDraw || !desc) return win32::E_INVALIDARG;
  Release();
  HRESULT hr = directDraw->CreateSurface(desc, &mSurface, nullptr);
  if (FAILED(hr)) {
    mSurface = nullptr;
    return hr;
  }
  mDesc = DDSURFACEDESC2{};
  // GetSurfaceDesc needs dwSize set before it fills the struct.
  mDesc.dwSize = sizeof(mDesc);
  hr = mSurface->GetSurfaceDesc(&mDesc);
  if (FAILED(hr)) Release();
  return hr;
}

void CSurface::Release() {
  if (mSurface) mSurface->Release();
  mSurface = nullptr;
}
