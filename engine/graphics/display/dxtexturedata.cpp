/*
 * Keeps one DirectDraw surface per texture and moves pixels in and out of it. CreateSurface
 * releases any earlier surface and settles the size. It then makes either a plain off-screen
 * surface, falling back through several formats and memory kinds, or a D3DX texture, and adds its
 * bytes to a process-wide tally published through SetConfig. Source pixels are 4 bytes each in
 * blue, green, red, alpha order: D3DX surfaces load them as they are, others are converted per
 * pixel into the surface's masks, and ReadBack converts them back. Lock/Unlock and
 * LockForDecode/UnlockForDecode go in pairs, and Restore rebuilds a lost surface, giving up after
 * two failures in a row.
 */
#include "engine/graphics/display/dxtexturedata.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/graphics/display/dxcontext.h"
#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/display/platformlinks.h"
#include "engine/graphics/texture.h"
#include "engine/platform/dxerror.h"
#include "engine/platform/files/file.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "oslayer/directx/d3dx.h"
#include "oslayer/win32/gdi.h"

using namespace dx;

namespace {

// This file's failure reports name their source as the engine always has.
constexpr const char* kFile = ".\\dxtexturedata.cpp";
// Surface creation met a display that is being changed: count it as done,
// the restore pass makes the surface later.
constexpr HRESULT kCreationEnded = static_cast<HRESULT>(0x8876024Eu);

// Holds the bytes of all counted surfaces and the highest total seen. Every instance shares them,
// and they change only through UpdateTextureMemory.
int64_t gTextureMemory = 0;
int64_t gTextureMemoryPeak = 0;

// Holds one enumeration's result. valid with a matching bits means it was run for that depth, and
// found says a qualifying format turned up.
struct AlphaFormatCache {
  bool valid = false;
  DWORD bits = 0;
  bool found = false;
  DDPIXELFORMAT format{};
};
AlphaFormatCache gAlphaFormat;

TDxDisplayHandler* Handler() { return TDxDisplayHandler::Instance(); }
TPlatformData* Data() { return Handler() ? Handler()->GetData() : nullptr; }

// Gives the smallest power of two at or above n, never below 2 and stopping at 0x80000000: 0 and 1
// give 2, 100 gives 128, and 64 stays 64.
unsigned PowerOfTwoFrom2(unsigned n) {
  unsigned p = 2;
  while (p < n && p < 0x80000000u) p <<= 1;
  return p;
}

// Index of the lowest set bit, or 0 for an empty mask.
int LowBit(DWORD mask) { return mask ? std::countr_zero(mask) : 0; }
int BitCount(DWORD mask) { return std::popcount(mask); }

// An 8-bit channel value in the bits of `mask` (at most 8 of them).
uint32_t Place(uint8_t value, DWORD mask) {
  int n = BitCount(mask);
  if (n == 0) return 0;
  // The top n bits of the byte are kept. Example with green mask 0x07E0 (6 bits from bit 5): 0x80
  // >> 2 = 0x20, shifted to 0x400. An empty mask gives 0.
  uint32_t v = n >= 8 ? value : static_cast<uint32_t>(value) >> (8 - n);
  return (v << LowBit(mask)) & mask;
}

// The channel under `mask` as a byte: shifted so its top bit lands on bit 7.
uint8_t Extract(uint32_t pixel, DWORD mask) {
  // Example with mask 0xF800 (5 bits from bit 11): the shift is 8, so 0xF800 gives 0xF8 with its
  // low 3 bits zero. Mask 0x000F gives a shift of -4, moving the value up, and an empty mask gives
  // 0.
  int shift = LowBit(mask) + BitCount(mask) - 8;
  uint32_t v = pixel & mask;
  return static_cast<uint8_t>(shift >= 0 ? v >> shift : v << -shift);
}

void UpdateTextureMemory(int64_t delta) {
  gTextureMemory += delta;
  gTextureMemoryPeak = std::max(gTextureMemoryPeak, gTextureMemory);
  SetConfig("texture_ram_allocated", TStr::Format("%lld", static_cast<long long>(gTextureMemory)));
  SetConfig("max_texture_ram_allocated", TStr::Format("%lld", static_cast<long long>(gTextureMemoryPeak)));
}

// Keeps the first RGB format with alpha bits, no luminance and the wanted depth. A later one
// replaces it only with strictly more alpha bits and at least 3 blue bits. Example at 16 bits:
// alpha mask 0x8000 comes first, then alpha 0xF000 with blue 0x000F replaces it. Returning OK each
// time keeps the enumeration going over all formats.
HRESULT PickAlphaFormat(DDPIXELFORMAT* format, void* context) {
  auto* cache = static_cast<AlphaFormatCache*>(context);
  bool qualifies = (format->dwFlags & DDPF_ALPHAPIXELS) && (format->dwFlags & DDPF_RGB) &&
                   !(format->dwFlags & DDPF_LUMINANCE) && format->dwRGBBitCount == cache->bits;
  if (!qualifies) return D3DENUMRET_OK;
  if (!cache->found) {
    cache->found = true;
    cache->format = *format;
  } else if (BitCount(format->dwRGBAlphaBitMask) > BitCount(cache->format.dwRGBAlphaBitMask) &&
             BitCount(format->dwBBitMask) >= 3) {
    cache->format = *format;
  }
  return D3DENUMRET_OK;
}

// The device's best alpha texture format of the display's depth, if any.
bool FindAlphaFormat(IDirect3DDevice7* device, DWORD bits, DDPIXELFORMAT* out) {
  // Enumerates only when nothing is cached for this depth. A depth with no qualifying format is
  // cached as not found too, so it is not enumerated again until the depth changes or
  // ForgetCachedFormat runs.
  if (!gAlphaFormat.valid || gAlphaFormat.bits != bits) {
    gAlphaFormat = AlphaFormatCache{};
    gAlphaFormat.bits = bits;
    device->EnumTextureFormats(PickAlphaFormat, &gAlphaFormat);
    gAlphaFormat.valid = true;
  }
  if (gAlphaFormat.found) *out = gAlphaFormat.format;
  return gAlphaFormat.found;
}

// A file the restore can still read: the name cut at its first "?", as it
// is or with ".png" or ".jpg". Opened rather than looked up, as the file map
// keeps names whose files have gone.
bool CanFind(TStr name) {
  // Example: "a.bmp?x" tries "a.bmp", "a.bmp.png" and "a.bmp.jpg"; a name with no "?" is used
  // whole.
  int question = name.FindChar('?');
  if (question >= 0) name = name.SubStr(0, question);
  for (const TStr& candidate : {name, name + ".png", name + ".jpg"}) {
    TFile file;
    if (file.Open(candidate, kFileReadBinary)) return true;
  }
  return false;
}

// Starts from a zeroed description with only its size set, so a null surface reads as zero width,
// height and pitch.
DDSURFACEDESC2 Describe(IDirectDrawSurface7* surface) {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof(desc);
  if (surface) surface->GetSurfaceDesc(&desc);
  return desc;
}

}  // namespace

// Returns null for a null texture, no data or no surface; the data is taken to be a
// TDxTextureData.
IDirectDrawSurface7* SurfaceOf(const TTexture* texture) {
  auto* data = texture ? static_cast<TDxTextureData*>(texture->GetData()) : nullptr;
  return data ? data->GetSurface() : nullptr;
}

int64_t TDxTextureData::GetTextureMemory() { return gTextureMemory; }

void TDxTextureData::ForgetCachedFormat() { gAlphaFormat = AlphaFormatCache{}; }

TDxTextureData::~TDxTextureData() {
  mHeldCopy.clear();
  if (mSurface) {
    // A depth surface attached for rendering goes with the surface.
    DDSCAPS2 caps{DDSCAPS_ZBUFFER, 0, 0, 0};
    IDirectDrawSurface7* depth = nullptr;
    if (SUCCEEDED(mSurface->GetAttachedSurface(&caps, &depth)) && depth) {
      mSurface->DeleteAttachedSurface(0, depth);
      depth->Release();
    }
  }
  ReleaseSurface();
}

void TDxTextureData::ReleaseSurface() {
  // Without a surface nothing is subtracted. mMadeByD3dx is cleared, so a later surface is
  // converted on upload unless D3DX makes it.
  if (!mSurface) return;
  // Only what this surface added is taken off again.
  if (mCountedBytes) UpdateTextureMemory(-mCountedBytes);
  mCountedBytes = 0;
  mSurface->Release();
  mSurface = nullptr;
  mMadeByD3dx = false;
}

void TDxTextureData::Count(IDirectDrawSurface7* surface) {
  DDSURFACEDESC2 desc = Describe(surface);
  // Counts pitch times height of the surface's own level; for example pitch 512 and 128 rows count
  // 65536 bytes. The count is kept so ReleaseSurface takes back exactly this amount.
  mCountedBytes = static_cast<int64_t>(desc.lPitch) * desc.dwHeight;
  if (mCountedBytes) UpdateTextureMemory(mCountedBytes);
}

// mSurface is set only on success. A failed call leaves it as it was, which lets the fallback
// chains try the next description. It needs the display data and its DirectDraw object.
HRESULT TDxTextureData::MakeSurface(DDSURFACEDESC2* desc) {
  IDirectDrawSurface7* surface = nullptr;
  HRESULT hr = Data()->device.mDirectDraw->CreateSurface(desc, &surface, nullptr);
  if (SUCCEEDED(hr)) mSurface = surface;
  return hr;
}

void TDxTextureData::ReadSurfaceSize() {
  DDSURFACEDESC2 desc = Describe(mSurface);
  mSurfaceWidth = desc.dwWidth;
  mSurfaceHeight = desc.dwHeight;
}

bool TDxTextureData::CreateSurface(unsigned width, unsigned height, bool clear) {
  // A surface made earlier (a reload over a live one) is not leaked.
  ReleaseSurface();
  // A lock held as a copy is dropped along with the old surface, and the offsets restart at 0.
  mHeldCopy.clear();
  mHoldingCopy = false;
  mOffsetX = mOffsetY = 0;
  const unsigned requestedWidth = width, requestedHeight = height;
  TPlatformData* d = Data();
  bool plain = HasFlag(kTexturePlainSurface);
  // 1. Square-only devices get the power-of-two square, the image centred.
  if (!plain && d && d->device.mSquareTexturesOnly && width != height) {
    // Example with 100x60: sides 128 and 64 give a 128 square with offsets 14 and 34, while mWidth
    // and mHeight keep 100x60.
    unsigned side = std::max(PowerOfTwoFrom2(width), PowerOfTwoFrom2(height));
    mOffsetX = static_cast<int32_t>((side - width) / 2);
    mOffsetY = static_cast<int32_t>((side - height) / 2);
    width = height = side;
  }
  mWidth = requestedWidth;
  mHeight = requestedHeight;
  // 2. No device yet: only the sizes.
  if (!d || !d->device.mDirectDraw || !d->device.mDevice || !d->device.mPrimary) {
    // Without a device only the power-of-two sizes are recorded, and the result is whether
    // kTextureBlank is set.
    mSurfaceWidth = PowerOfTwoFrom2(width);
    mSurfaceHeight = PowerOfTwoFrom2(height);
    return HasFlag(kTextureBlank);
  }
  // 3. The display's format.
  DDSURFACEDESC2 primary = Describe(d->device.mPrimary);
  HRESULT hr;
  if (plain) {
    bool ended = false;
    hr = CreatePlainSurface(primary, width, height, &ended);
    if (ended) {
      mSurfaceWidth = PowerOfTwoFrom2(width);
      mSurfaceHeight = PowerOfTwoFrom2(height);
      return HasFlag(kTextureBlank);
    }
    // Only the plain path clears on request.
    if (SUCCEEDED(hr) && clear) Clear();
  } else {
    hr = CreateD3dxTexture(primary, width, height, requestedWidth, requestedHeight);
  }
  if (SUCCEEDED(hr)) {
    Count(mSurface);
    return true;
  }
  // 6. and 7. A failure while the display is not ready counts as done.
  ReportDxError(hr, kFile, 642);
  // On failure the surface sizes are the ones attempted. When the handler is not ready or creation
  // ended, true is returned with no surface, which Restore checks for. Otherwise the failure is
  // reported again and false returned.
  mSurfaceWidth = width;
  mSurfaceHeight = height;
  if (!Handler()->IsReady() || hr == kCreationEnded) return true;
  ReportDxError(hr, kFile, 704);
  ReleaseSurface();
  return false;
}

// 4. A plain off-screen surface in the display's format (with alpha: the
// device's alpha format, or the display's with alpha bits added).
HRESULT TDxTextureData::CreatePlainSurface(const DDSURFACEDESC2& primary, unsigned width, unsigned height,
                                           bool* ended) {
  TPlatformData* d = Data();
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.dwWidth = width;
  desc.dwHeight = height;
  desc.ddpfPixelFormat = primary.ddpfPixelFormat;
  if (d->device.mSeparateTextureMemories) {
    desc.dwFlags |= DDSD_TEXTURESTAGE;
    desc.dwTextureStage = 0;
  }
  // The surface keeps the display's pixel format. It goes in system memory for a non-hardware
  // device or when large textures are allowed, and in video memory otherwise.
  bool systemMemory = !d->device.mContext->mHardwareDevice || HasFlag(kTextureLargeAllowed);
  if (!systemMemory) {
    DDSCAPS2 caps{DDSCAPS_VIDEOMEMORY, 0, 0, 0};
    DWORD total = 0, free = 0;
    d->device.mDirectDraw->GetAvailableVidMem(&caps, &total, &free);
  }
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | (systemMemory ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY);
  if (HasFlag(kTextureAlpha)) return CreateAlphaPlainSurface(primary, &desc);
  HRESULT hr = MakeSurface(&desc);
  // An ended creation is detected only on this path; the alpha path returns without setting
  // *ended.
  if (hr == kCreationEnded) {
    *ended = true;
    return hr;
  }
  if (FAILED(hr)) {
    ReportDxError(hr, kFile, 456);
    // XOR with both flags swaps the memory kind, so a video-memory request is retried once in
    // system memory and the reverse.
    desc.ddsCaps.dwCaps ^= DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY;
    hr = MakeSurface(&desc);
    if (FAILED(hr)) ReportDxError(hr, kFile, 459);
  }
  if (SUCCEEDED(hr)) ReadSurfaceSize();
  return hr;
}

// Makes up to four tries, each only if the one before failed or was skipped. First comes the
// device's best alpha format at the display depth, then the display format with alpha added, then
// that again in video memory, then the display format as a texture. For a 16-bit display the added
// format has 4 bits per channel; otherwise it is 32 bits with alpha in the top byte and the
// display's colour masks. A surface that ends up without alpha pixels is only logged.
HRESULT TDxTextureData::CreateAlphaPlainSurface(const DDSURFACEDESC2& primary, DDSURFACEDESC2* desc) {
  TPlatformData* d = Data();
  const DDPIXELFORMAT& display = primary.ddpfPixelFormat;
  HRESULT hr = win32::E_FAIL;
  DDPIXELFORMAT found{};
  bool haveFormat = FindAlphaFormat(d->device.mDevice, display.dwRGBBitCount, &found);
  if (haveFormat) {
    desc->ddpfPixelFormat = found;
    hr = MakeSurface(desc);
    if (FAILED(hr)) ReportDxError(hr, kFile, 355);
  }
  if (!haveFormat || FAILED(hr)) {
    DDPIXELFORMAT& f = desc->ddpfPixelFormat;
    f = display;
    f.dwFlags |= DDPF_ALPHAPIXELS;
    if (display.dwRGBBitCount == 16) {
      f.dwRGBAlphaBitMask = 0xF000;
      f.dwRBitMask = 0x0F00;
      f.dwGBitMask = 0x00F0;
      f.dwBBitMask = 0x000F;
    } else {
      f.dwRGBBitCount = 32;
      f.dwRGBAlphaBitMask = 0xFF000000;
    }
    hr = MakeSurface(desc);
    if (FAILED(hr)) {
      desc->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
      hr = MakeSurface(desc);
    }
    if (FAILED(hr)) {
      desc->ddpfPixelFormat = display;
      desc->ddsCaps.dwCaps = DDSCAPS_TEXTURE;
      hr = MakeSurface(desc);
    }
  }
  if (SUCCEEDED(hr)) {
    ReadSurfaceSize();
    DDPIXELFORMAT made{};
    made.dwSize = sizeof(made);
    mSurface->GetPixelFormat(&made);
    if (!(made.dwFlags & DDPF_ALPHAPIXELS)) LogPrintf("SURFACE request FAILED to get DDPF_ALPHAPIXELS.");
  }
  return hr;
}

// 5. A texture made by D3DX, which may enlarge it.
HRESULT TDxTextureData::CreateD3dxTexture(const DDSURFACEDESC2& primary, unsigned width, unsigned height,
                                          unsigned requestedWidth, unsigned requestedHeight) {
  TPlatformData* d = Data();
  bool mipmap = HasFlag(kTextureMipmap);
  bool alpha = HasFlag(kTextureAlpha);
  DWORD flags = mipmap ? 0 : D3DX_TEXTURE_NOMIPMAP;
  DWORD levels = mipmap ? 0 : 1;
  bool display16 = primary.ddpfPixelFormat.dwRGBBitCount == 16;
  // The asked format follows the display depth and the alpha flag. D3DX may change the format as
  // well as the sizes in w and h, which come back as made.
  D3DX_SURFACEFORMAT asked =
      display16 ? (alpha ? D3DX_SF_A4R4G4B4 : D3DX_SF_R5G6B5) : (alpha ? D3DX_SF_A8R8G8B8 : D3DX_SF_X8R8G8B8);
  D3DX_SURFACEFORMAT format = asked;
  DWORD w = width, h = height;
  IDirectDrawSurface7* surface = nullptr;
  HRESULT hr = D3DXCreateTexture(d->device.mDevice, &flags, &w, &h, &format, nullptr, &surface, &levels);
  if (FAILED(hr)) return hr;
  mSurface = surface;
  // The offsets centre the requested image in what was made and replace any set in step 1; a
  // 100x60 request made at 128x64 gives 14 and 2.
  mOffsetX = (static_cast<int32_t>(w) - static_cast<int32_t>(requestedWidth)) / 2;
  mOffsetY = (static_cast<int32_t>(h) - static_cast<int32_t>(requestedHeight)) / 2;
  // A 32-bit display that got another format is reported to the handler as out of video memory.
  if (format != asked && primary.ddpfPixelFormat.dwRGBBitCount == 32) {
    LogPrintf("D3DXCreateTexture::CreateSurface: Created a 16 bit texture when requesting 32 bits. Switching to 16 "
              "bit mode");
    Handler()->OnOutOfVideoMemory();
  }
  mSurfaceWidth = w;
  mSurfaceHeight = h;
  mMadeByD3dx = true;
  mMipLevels = mipmap ? 0xFFFFFFFFu : 0;
  return hr;
}

bool TDxTextureData::Upload(int sourceRowPixels, int rows, const uint8_t* pixels) {
  if (!mSurface || !pixels) return false;
  if (!mMadeByD3dx) return UploadConverted(sourceRowPixels, rows, pixels);
  // D3DX reads the part of the buffer the surface covers; a buffer smaller
  // than the surface is loaded into the matching corner only.
  RECT area{0, 0, static_cast<LONG>(std::min<uint32_t>(mSurfaceWidth, static_cast<uint32_t>(sourceRowPixels))),
            static_cast<LONG>(std::min<uint32_t>(mSurfaceHeight, static_cast<uint32_t>(rows)))};
  // Example: a 128x64 surface and a 100x60 source load the area {0,0,100,60}. An empty area loads
  // nothing and still gives true, and a null rectangle is passed when the area is the whole
  // surface.
  if (area.right <= 0 || area.bottom <= 0) return true;
  RECT* whole = (area.right == static_cast<LONG>(mSurfaceWidth) && area.bottom == static_cast<LONG>(mSurfaceHeight))
                    ? nullptr
                    : &area;
  HRESULT hr = D3DXLoadTextureFromMemory(Data() ? Data()->device.mDevice : nullptr, mSurface, mMipLevels,
                                         const_cast<uint8_t*>(pixels), nullptr, D3DX_SF_A8R8G8B8,
                                         static_cast<DWORD>(sourceRowPixels) * 4, whole,
                                         HasFlag(kTextureMipmap) ? D3DX_FT_LINEAR : D3DX_FT_POINT);
  // A failed load is reported, yet true is still returned.
  if (FAILED(hr)) ReportDxError(hr, kFile, 838);
  return true;
}

bool TDxTextureData::LockWhole(DDSURFACEDESC2* desc, int line) {
  *desc = DDSURFACEDESC2{};
  desc->dwSize = sizeof(*desc);
  HRESULT hr = mSurface->Lock(nullptr, desc, DDLOCK_WAIT, nullptr);
  if (FAILED(hr)) ReportDxError(hr, kFile, line);
  return SUCCEEDED(hr);
}

bool TDxTextureData::UploadConverted(int sourceRowPixels, int rows, const uint8_t* pixels) {
  DDSURFACEDESC2 desc;
  if (!LockWhole(&desc, 869)) return false;
  const DDPIXELFORMAT& f = desc.ddpfPixelFormat;
  int bits = static_cast<int>(f.dwRGBBitCount);
  bool alpha = HasFlag(kTextureAlpha);
  // The image area, never past the surface or the source buffer.
  uint32_t width = std::min({mWidth, desc.dwWidth, static_cast<uint32_t>(std::max(sourceRowPixels, 0))});
  uint32_t height = std::min({mHeight, desc.dwHeight, static_cast<uint32_t>(std::max(rows, 0))});
  // 15-bit surfaces use 2 bytes per pixel. Other depths write nothing, yet the surface is still
  // unlocked and true returned.
  int bytes = bits == 15 ? 2 : bits / 8;
  if (bits == 15 || bits == 16 || bits == 24 || bits == 32) {
    for (uint32_t y = 0; y < height; ++y) {
      // Rows start at the surface's top-left corner, with the offsets not applied, and the source
      // stride is sourceRowPixels × 4 bytes.
      const uint8_t* in = pixels + static_cast<size_t>(y) * static_cast<size_t>(sourceRowPixels) * 4;
      uint8_t* out = static_cast<uint8_t*>(desc.lpSurface) + static_cast<size_t>(y) * desc.lPitch;
      for (uint32_t x = 0; x < width; ++x, in += 4, out += bytes) {
        // Example with 16-bit 565 masks and source blue 0xFF, green 0x80, red 0: 0x001F | 0x0400 =
        // 0x041F, written low byte first as 0x1F, 0x04. Without the alpha flag the whole alpha
        // mask is set, making pixels opaque; 24-bit pixels get no alpha.
        uint32_t v = Place(in[0], f.dwBBitMask) | Place(in[1], f.dwGBitMask) | Place(in[2], f.dwRBitMask);
        if (bits != 24) v |= alpha ? Place(in[3], f.dwRGBAlphaBitMask) : f.dwRGBAlphaBitMask;
        for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
      }
    }
  }
  HRESULT hr = mSurface->Unlock(nullptr);
  if (FAILED(hr)) {
    ReportDxError(hr, kFile, 971);
    return false;
  }
  return true;
}

// Does the inverse of UploadConverted into rows of rowPixels 32-bit values, and pixels past the
// image, surface or row are left as they were. Alpha reads 255 without the alpha flag or at 24
// bits. An unknown depth writes nothing and gives false; a failed unlock is reported but still
// gives true.
bool TDxTextureData::ReadBack(uint32_t* out, unsigned rowPixels) {
  DDSURFACEDESC2 desc;
  if (!LockWhole(&desc, 989)) return false;
  const DDPIXELFORMAT& f = desc.ddpfPixelFormat;
  int bits = static_cast<int>(f.dwRGBBitCount);
  bool known = bits == 15 || bits == 16 || bits == 24 || bits == 32;
  if (known) {
    int bytes = bits == 15 ? 2 : bits / 8;
    bool alpha = HasFlag(kTextureAlpha) && bits != 24;
    uint32_t width = std::min({mWidth, desc.dwWidth, rowPixels});
    uint32_t height = std::min(mHeight, desc.dwHeight);
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* in = static_cast<const uint8_t*>(desc.lpSurface) + static_cast<size_t>(y) * desc.lPitch;
      uint8_t* row = reinterpret_cast<uint8_t*>(out + static_cast<size_t>(y) * rowPixels);
      for (uint32_t x = 0; x < width; ++x, in += bytes) {
        uint32_t p = 0;
        for (int i = 0; i < bytes; ++i) p |= static_cast<uint32_t>(in[i]) << (8 * i);
        uint8_t* o = row + x * 4;
        o[0] = Extract(p, f.dwBBitMask);
        o[1] = Extract(p, f.dwGBitMask);
        o[2] = Extract(p, f.dwRBitMask);
        o[3] = alpha ? Extract(p, f.dwRGBAlphaBitMask) : 255;
      }
    }
  }
  HRESULT hr = mSurface->Unlock(nullptr);
  if (!known) return false;
  if (FAILED(hr)) ReportDxError(hr, kFile, 1083);
  return true;
}

// A 32-bit surface with masks 0xFF000000, 0xFF0000, 0xFF00 and 0xFF is locked in place, with the
// pitch given in pixels. Any other format gets a converted copy of the whole surface with the
// surface width as pitch, and Unlock converts it back. A second Lock while a copy is held fails.
bool TDxTextureData::Lock(uint8_t** pixels, unsigned* pitch) {
  if (!mSurface || mHoldingCopy) return false;
  DDPIXELFORMAT f{};
  f.dwSize = sizeof(f);
  mSurface->GetPixelFormat(&f);
  bool direct = f.dwRGBBitCount == 32 && f.dwRBitMask == 0xFF0000 && f.dwGBitMask == 0xFF00 &&
                f.dwBBitMask == 0xFF && f.dwRGBAlphaBitMask == 0xFF000000;
  if (direct) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    HRESULT hr = mSurface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
    if (FAILED(hr)) return false;
    if (pixels) *pixels = static_cast<uint8_t*>(desc.lpSurface);
    if (pitch) *pitch = static_cast<unsigned>(desc.lPitch / 4);
    return true;
  }
  mHeldCopy.assign(static_cast<size_t>(mSurfaceWidth) * mSurfaceHeight, 0);
  if (!ReadBack(mHeldCopy.data(), mSurfaceWidth)) {
    mHeldCopy.clear();
    return false;
  }
  mHoldingCopy = true;
  if (pixels) *pixels = reinterpret_cast<uint8_t*>(mHeldCopy.data());
  if (pitch) *pitch = mSurfaceWidth;
  return true;
}

void TDxTextureData::Unlock() {
  if (!mHoldingCopy) {
    if (mSurface) mSurface->Unlock(nullptr);
    return;
  }
  // The copy is written back through UploadConverted, which trims it to the image size, and then
  // its memory is freed.
  if (mSurface)
    UploadConverted(static_cast<int>(mSurfaceWidth), static_cast<int>(mSurfaceHeight),
                    reinterpret_cast<const uint8_t*>(mHeldCopy.data()));
  mHeldCopy.clear();
  mHeldCopy.shrink_to_fit();
  mHoldingCopy = false;
}

// D3DX keeps a 32-bit source's bits as they are in either 32-bit format
// (an X8R8G8B8 texture keeps the alpha byte too), so only those take a
// decoder's pixels directly.
bool TDxTextureData::LockForDecode(uint8_t** pixels, size_t* pitch, unsigned* width, unsigned* rows) {
  // Gives the locked surface's bytes, its pitch in bytes and its full size. All four outputs must
  // be non-null and UnlockForDecode must follow; the alpha mask is not checked.
  if (!mSurface || !mMadeByD3dx || mHoldingCopy) return false;
  DDPIXELFORMAT f{};
  f.dwSize = sizeof(f);
  mSurface->GetPixelFormat(&f);
  if (f.dwRGBBitCount != 32 || f.dwRBitMask != 0xFF0000 || f.dwGBitMask != 0xFF00 || f.dwBBitMask != 0xFF)
    return false;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof(desc);
  if (FAILED(mSurface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return false;
  *pixels = static_cast<uint8_t*>(desc.lpSurface);
  *pitch = static_cast<size_t>(desc.lPitch);
  *width = desc.dwWidth;
  *rows = desc.dwHeight;
  return true;
}

void TDxTextureData::UnlockForDecode() {
  if (mSurface) mSurface->Unlock(nullptr);
}

// Fills with 0; a lost surface is restored and the fill is tried once more.
void TDxTextureData::Clear() {
  if (!mSurface) return;
  DDBLTFX fx{};
  fx.dwSize = sizeof(fx);
  fx.dwFillColor = 0;
  HRESULT hr = mSurface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
  if (hr == DDERR_SURFACELOST) {
    HRESULT restored = mSurface->Restore();
    if (FAILED(restored)) ReportDxError(restored, kFile, 795);
    hr = mSurface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    if (FAILED(hr)) ReportDxError(hr, kFile, 796);
  } else if (FAILED(hr)) {
    ReportDxError(hr, kFile, 799);
  }
}

// Copies through device contexts. A stretch takes its size from `to`, while a plain copy takes its
// size from `from`. The source context is released only if it was obtained, and base picks the
// report tags.
void TDxTextureData::GdiCopy(IDirectDrawSurface7* dest, const RECT& to, const RECT& from, bool stretch) {
  int base = stretch ? 1137 : 1175;
  win32::HDC destDc = nullptr, sourceDc = nullptr;
  HRESULT hr = dest->GetDC(&destDc);
  if (FAILED(hr)) {
    ReportDxError(hr, kFile, base);
    return;
  }
  hr = mSurface->GetDC(&sourceDc);
  if (FAILED(hr)) {
    ReportDxError(hr, kFile, base + 2);
  } else {
    bool copied = stretch ? win32::StretchBlt(destDc, to.left, to.top, to.right - to.left, to.bottom - to.top,
                                              sourceDc, from.left, from.top, from.right - from.left,
                                              from.bottom - from.top, win32::SRCCOPY)
                          : win32::BitBlt(destDc, to.left, to.top, from.right - from.left, from.bottom - from.top,
                                          sourceDc, from.left, from.top, win32::SRCCOPY);
    if (!copied) ReportDxError(win32::E_FAIL, kFile, base + 4);
    hr = mSurface->ReleaseDC(sourceDc);
    if (FAILED(hr)) ReportDxError(hr, kFile, base + 6);
  }
  hr = dest->ReleaseDC(destDc);
  if (FAILED(hr)) ReportDxError(hr, kFile, stretch ? 1147 : 1182);
}

// Copies onto the target texture's surface, or onto the back buffer when target is empty; with no
// destination, MarkBrokenThrottled is called. A null rect copies the whole image from the
// surface's top-left. Example of a scaled copy at 0.5: {0,0,100,50} goes to {0,0,50,25}. A lost
// surface also calls MarkBrokenThrottled, and other failures fall back to GdiCopy.
void TDxTextureData::BltTo(int x, int y, const TRect* rect, const boost::shared_ptr<TTexture>& target) {
  if (!mSurface) return;
  TDxDisplayHandler* handler = Handler();
  IDirectDrawSurface7* dest = target ? SurfaceOf(target.get())
                                     : (handler && handler->GetContext() ? handler->GetContext()->GetBackBuffer()
                                                                         : nullptr);
  if (!dest) {
    if (handler) handler->MarkBrokenThrottled();
    return;
  }
  TRect r = rect ? *rect : TRect(0, 0, static_cast<int>(mWidth), static_cast<int>(mHeight));
  RECT from{r.left, r.top, r.right, r.bottom};
  TPlatformRecord* record = PlatformRecord();
  float scale = 1.0f;
  // Onto the screen of a hosted game the rectangle is scaled to device
  // pixels (and the position is not used); anything else is a plain copy.
  bool stretch = !target && record && record->GetViewportScale(&scale);
  auto scaled = [scale](LONG v) { return static_cast<LONG>(static_cast<float>(v) * scale + 0.5f); };
  RECT to = stretch ? RECT{scaled(from.left), scaled(from.top), scaled(from.right), scaled(from.bottom)}
                    : RECT{x, y, x + from.right - from.left, y + from.bottom - from.top};
  HRESULT hr = stretch ? dest->Blt(&to, mSurface, &from, DDBLT_WAIT, nullptr)
                       : dest->BltFast(static_cast<DWORD>(x), static_cast<DWORD>(y), mSurface, &from, DDBLTFAST_WAIT);
  if (hr == DDERR_SURFACELOST) {
    handler->MarkBrokenThrottled();
  } else if (FAILED(hr)) {
    // Reported once per run and kind of copy; the GDI copies it instead.
    static bool logged[2] = {false, false};
    if (!logged[stretch]) ReportDxError(hr, kFile, stretch ? 1133 : 1171);
    logged[stretch] = true;
    GdiCopy(dest, to, from, stretch);
  }
}

bool TDxTextureData::Restore() {
  // Copies: Load rewrites the names it is given.
  const TStr file = mFileName, mask = mMaskName;
  // With a file, the file is reloaded, and a success without a surface counts as a failure. On a
  // load failure, a file or mask that can no longer be opened gives up at once without marking the
  // display broken. Without a file, a fresh cleared surface of the image size is made.
  if (!file.IsEmpty()) {
    bool withMask = !mask.IsEmpty();
    if (Load(file.CStr(), withMask ? mask.CStr() : nullptr)) {
      // A load counts a surface it could not make as done; a restore that
      // ends without one has not restored anything and tries again.
      if (!mSurface) return RetryLater();
      mRestoreFailed = false;
      return true;
    }
    if (withMask) {
      LogPrintf("TDxTextureData::Restore: Failed to restore from file %s and %s.", file.CStr(), mask.CStr());
      if (!CanFind(file) || !CanFind(mask)) return false;
    } else {
      LogPrintf("TDxTextureData::Restore: Failed to restore from file %s.", file.CStr());
      if (!CanFind(file)) return false;
    }
    return RetryLater();
  }
  if (CreateSurface(mWidth, mHeight, true)) {
    if (!mSurface) return RetryLater();
    mRestoreFailed = false;
    return true;
  }
  LogPrintf("TDxTextureData::Restore: Failed to restore %dx%d texture (%d,%d)", static_cast<int>(mWidth),
            static_cast<int>(mHeight), static_cast<int>(mSurfaceWidth), static_cast<int>(mSurfaceHeight));
  return RetryLater();
}

bool TDxTextureData::RetryLater() {
  // A device that went away while restoring is cured by another restore, a
  // damaged file is not, so a second failure in a row gives up (the display
  // goes on without this texture) instead of breaking the display again.
  if (mRestoreFailed) return false;
  // The first failure marks the display broken and sets the flag, and a success in Restore clears
  // it; false is returned either way.
  mRestoreFailed = true;
  if (Handler()) Handler()->MarkBrokenThrottled();
  return false;
}
