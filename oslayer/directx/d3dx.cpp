// D3DX: texture creation sized and formatted for the device, uploads with
// conversion, and the off-centre orthographic projection.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "oslayer/directx/d3dx.h"
#include "oslayer/directx/internal.h"

namespace dx {
namespace {

// Counts D3DXInitialize calls not yet matched by D3DXUninitialize. The check before the decrement
// keeps it at zero or above.
std::atomic<int> gInitialized{0};

// Formats with no raster counterpart, such as the palettes, R8G8B8 and X4R4G4B4, come back as
// kUnknown. Choose replaces that with the display format, and the upload rejects it.
raster::Format FromD3dx(D3DX_SURFACEFORMAT f) {
  switch (f) {
    case D3DX_SF_A8R8G8B8: return raster::Format::kA8R8G8B8;
    case D3DX_SF_X8R8G8B8: return raster::Format::kX8R8G8B8;
    case D3DX_SF_R5G6B5: return raster::Format::kR5G6B5;
    case D3DX_SF_R5G5B5: return raster::Format::kX1R5G5B5;
    case D3DX_SF_A1R5G5B5: return raster::Format::kA1R5G5B5;
    case D3DX_SF_A4R4G4B4: return raster::Format::kA4R4G4B4;
    default: return raster::Format::kUnknown;
  }
}

// Inverse of FromD3dx over the six shared formats, so a chosen format reports back to the caller
// as the same D3DX value. kX1R5G5B5 is written as D3DX_SF_R5G5B5.
D3DX_SURFACEFORMAT ToD3dx(raster::Format f) {
  switch (f) {
    case raster::Format::kA8R8G8B8: return D3DX_SF_A8R8G8B8;
    case raster::Format::kX8R8G8B8: return D3DX_SF_X8R8G8B8;
    case raster::Format::kR5G6B5: return D3DX_SF_R5G6B5;
    case raster::Format::kX1R5G5B5: return D3DX_SF_R5G5B5;
    case raster::Format::kA1R5G5B5: return D3DX_SF_A1R5G5B5;
    case raster::Format::kA4R4G4B4: return D3DX_SF_A4R4G4B4;
    default: return D3DX_SF_UNKNOWN;
  }
}

bool Wide(raster::Format f) { return f == raster::Format::kA8R8G8B8 || f == raster::Format::kX8R8G8B8; }

// Between the 32-bit formats a pixel keeps its bits, but for a source
// without alpha, which reads as opaque: whole rows at a time, as every
// picture a game loads takes this way. False for other formats.
bool CopyWide(const raster::Image& src, const raster::Image& dst) {
  // Both sides must be 32 bits per pixel for the row copies below. Any 16-bit side falls back to
  // the caller's per-pixel conversion.
  if (!Wide(src.format) || !Wide(dst.format)) return false;
  // The destination is walked with the source's width and height; the caller gives both images the
  // same size.
  const size_t rowBytes = static_cast<size_t>(src.width) * 4;
  for (int y = 0; y < src.height; ++y) {
    const uint8_t* from = src.Row(y);
    uint8_t* to = dst.Row(y);
    // An alpha source is copied verbatim, alpha byte included, into either 32-bit destination.
    if (src.format == raster::Format::kA8R8G8B8) {
      std::memcpy(to, from, rowBytes);
      continue;
    }
    for (size_t x = 0; x < rowBytes; x += 4) {
      uint32_t pixel;
      std::memcpy(&pixel, from + x, 4);
      // An X8R8G8B8 source's top byte carries no meaning, so it is forced to 0xFF. For example
      // 0x00336699 becomes 0xFF336699 and reads opaque in an A8R8G8B8 texture.
      pixel |= 0xFF000000u;
      std::memcpy(to + x, &pixel, 4);
    }
  }
  return true;
}

// The closest format the device offers: unknown requests get the display's.
raster::Format Choose(D3DX_SURFACEFORMAT requested, raster::Format display) {
  raster::Format f = FromD3dx(requested);
  if (f == raster::Format::kUnknown) f = display;
  // Halves the depth but keeps whether there is an alpha channel: A8R8G8B8 becomes A4R4G4B4 and
  // X8R8G8B8 becomes R5G6B5. 16-bit choices pass through unchanged.
  if (GetKnobs().texturesDowngradeTo16) {
    if (f == raster::Format::kA8R8G8B8) f = raster::Format::kA4R4G4B4;
    if (f == raster::Format::kX8R8G8B8) f = raster::Format::kR5G6B5;
  }
  return f;
}

// Zero or D3DX_DEFAULT stands for 256 before the clamp. A request of 1024 on a device with a 512
// maximum becomes 512.
DWORD Clamp(DWORD size, DWORD maximum) { return std::clamp<DWORD>(size == 0 || size == D3DX_DEFAULT ? 256 : size, 1, maximum); }

}  // namespace

HRESULT D3DXInitialize() {
  ++gInitialized;
  return DD_OK;
}

HRESULT D3DXUninitialize() {
  if (gInitialized.load() > 0) --gInitialized;
  return DD_OK;
}

HRESULT D3DXCreateTexture(IDirect3DDevice7* device, DWORD* flags, DWORD* width, DWORD* height,
                          D3DX_SURFACEFORMAT* format, PALETTEENTRY*, IDirectDrawSurface7** texture, DWORD* mipLevels) {
  if (!device || !texture) return DDERR_INVALIDPARAMS;
  *texture = nullptr;
  // A failure set up through the knobs ends the call here, before any surface exists.
  if (HRESULT hr = detail::Inject(Call::kCreateTexture)) return hr;
  D3DDEVICEDESC7 caps;
  device->GetCaps(&caps);
  DWORD w = Clamp(width ? *width : D3DX_DEFAULT, caps.dwMaxTextureWidth);
  DWORD h = Clamp(height ? *height : D3DX_DEFAULT, caps.dwMaxTextureHeight);
  // A 256x64 request on a square-only device becomes 256x256.
  if (caps.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) w = h = std::max(w, h);
  IDirectDrawSurface7* target = nullptr;
  // The DirectDraw object is found through the current render target. The interface GetDDInterface
  // hands back is released once CreateSurface has run. A device with no render target gets
  // DDERR_INVALIDOBJECT.
  device->GetRenderTarget(&target);
  IDirectDraw7* directDraw = nullptr;
  if (target) {
    target->GetDDInterface(reinterpret_cast<void**>(&directDraw));
    target->Release();
  }
  if (!directDraw) return DDERR_INVALIDOBJECT;
  DDSURFACEDESC2 display;
  directDraw->GetDisplayMode(&display);
  raster::Format chosen =
      Choose(format ? *format : D3DX_SF_UNKNOWN, detail::FormatOf(display.ddpfPixelFormat));
  // All levels down to 1x1 unless no mipmaps or a count was asked for.
  DWORD full = 1;
  // Counts one level per halving of the longer side. A side of 256 gives 256, 128, and so on down
  // to 1: nine levels. 256x64 also gives nine.
  for (DWORD side = std::max(w, h); side > 1; side /= 2) ++full;
  DWORD levels = (flags && (*flags & D3DX_TEXTURE_NOMIPMAP)) ? 1 : full;
  // A requested count can only trim the chain, never lengthen it: 20 on a 256 texture stays 9. The
  // count is ignored when mipmaps are off.
  if (levels > 1 && mipLevels && *mipLevels != 0 && *mipLevels != D3DX_DEFAULT) levels = std::min(*mipLevels, full);
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.dwWidth = w;
  desc.dwHeight = h;
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  if (levels > 1) {
    desc.dwFlags |= DDSD_MIPMAPCOUNT;
    desc.dwMipMapCount = levels;
    desc.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
  }
  detail::FillPixelFormat(chosen, &desc.ddpfPixelFormat);
  HRESULT hr = directDraw->CreateSurface(&desc, texture, nullptr);
  directDraw->Release();
  // On failure the in/out sizes, format and level count keep what the caller passed.
  if (FAILED(hr)) return hr;
  if (width) *width = w;
  if (height) *height = h;
  if (format) *format = ToD3dx(chosen);
  if (mipLevels) *mipLevels = levels;
  return DD_OK;
}

HRESULT D3DXLoadTextureFromMemory(IDirect3DDevice7*, IDirectDrawSurface7* texture, DWORD, void* source,
                                  PALETTEENTRY*, D3DX_SURFACEFORMAT sourceFormat, DWORD sourcePitch, RECT* destRect,
                                  D3DX_FILTERTYPE) {
  if (!texture || !source) return DDERR_INVALIDPARAMS;
  raster::Format from = FromD3dx(sourceFormat);
  if (from == raster::Format::kUnknown) return DDERR_INVALIDPIXELFORMAT;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof(desc);
  // The copy size is the rectangle's when one is given. Otherwise it is the whole surface's, taken
  // from the description Lock fills in along with the pointer, pitch and destination format.
  HRESULT hr = texture->Lock(destRect, &desc, DDLOCK_WAIT, nullptr);
  if (FAILED(hr)) return hr;
  raster::Format to = detail::FormatOf(desc.ddpfPixelFormat);
  int w = destRect ? destRect->right - destRect->left : static_cast<int>(desc.dwWidth);
  int h = destRect ? destRect->bottom - destRect->top : static_cast<int>(desc.dwHeight);
  int bpp = raster::BytesPerPixel(from);
  // A packed 64-pixel A8R8G8B8 row gives a pitch of 256 bytes.
  int pitch = (sourcePitch == 0 || sourcePitch == D3DX_DEFAULT) ? w * bpp : static_cast<int>(sourcePitch);
  raster::Image src{static_cast<uint8_t*>(source), w, h, pitch, from};
  raster::Image dst{static_cast<uint8_t*>(desc.lpSurface), w, h, desc.lPitch, to};
  // Every other format pair goes one pixel at a time through 32-bit ARGB.
  if (!CopyWide(src, dst)) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) dst.SetArgb(x, y, src.GetArgb(x, y));
  }
  // Unlock's result becomes the call's result.
  return texture->Unlock(destRect);
}

D3DXMATRIX* D3DXMatrixOrthoOffCenter(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf) {
  if (!out) return nullptr;
  *out = D3DXMATRIX{};
  // Maps l..r to -1..1, b..t to -1..1 and zn..zf to 0..1, with the translation in the fourth row.
  // For l=0 and r=640, _11 is 2/640 and _41 is -1, so x=640 lands on 1.
  out->_11 = 2.0f / (r - l);
  out->_22 = 2.0f / (t - b);
  out->_33 = 1.0f / (zf - zn);
  out->_41 = (l + r) / (l - r);
  out->_42 = (t + b) / (b - t);
  out->_43 = zn / (zn - zf);
  out->_44 = 1.0f;
  return out;
}

}  // namespace dx
