// Render-target blocks and fills. A block renders into the top-left corner
// of the screen's back buffer, not into the texture, and copies the drawn
// rectangle into the texture when it ends: that works on devices that cannot
// render into texture surfaces.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/graphics/display/dxcontext.h"
#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/display/platformlinks.h"
#include "engine/platform/dxerror.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/windowmanagerlink.h"
#include "oslayer/win32/gdi.h"

using namespace dx;

namespace {

// File name handed to ReportDxError, each call site adding its own code number.
constexpr const char* kFile = "dxdisplayhandler";

// A locked surface with its format, for reading and writing single pixels.
class LockedSurface {
 public:
  LockedSurface(IDirectDrawSurface7* surface, DWORD flags) : mSurface(surface) {
    mDesc.dwSize = sizeof(mDesc);
    // DDLOCK_WAIT is added to every lock, so Lock waits while the surface is busy instead of
    // failing.
    mResult = surface ? surface->Lock(nullptr, &mDesc, DDLOCK_WAIT | flags, nullptr) : win32::E_POINTER;
  }
  ~LockedSurface() {
    if (SUCCEEDED(mResult)) mSurface->Unlock(nullptr);
  }
  LockedSurface(const LockedSurface&) = delete;
  LockedSurface& operator=(const LockedSurface&) = delete;

  HRESULT Result() const { return mResult; }
  int Width() const { return static_cast<int>(mDesc.dwWidth); }
  int Height() const { return static_cast<int>(mDesc.dwHeight); }
  int Bits() const { return static_cast<int>(mDesc.ddpfPixelFormat.dwRGBBitCount); }
  const DDPIXELFORMAT& Format() const { return mDesc.ddpfPixelFormat; }
  uint32_t Get(int x, int y) const {
    const uint8_t* p = Address(x, y);
    uint32_t v = 0;
    // Bytes are joined least significant first: the 16-bit bytes 0x34, 0x12 give 0x1234.
    for (int i = 0; i < Bytes(); ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
  }
  void Put(int x, int y, uint32_t v) {
    uint8_t* p = Address(x, y);
    for (int i = 0; i < Bytes(); ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
  uint8_t* Address(int x, int y) const {
    // lPitch is the row stride in bytes and may exceed Width times the pixel size.
    return static_cast<uint8_t*>(mDesc.lpSurface) + y * mDesc.lPitch + x * Bytes();
  }

 private:
  // Integer division of the bit count: 16 bits give 2 bytes, 32 bits give 4.
  int Bytes() const { return Bits() / 8; }
  IDirectDrawSurface7* mSurface;
  DDSURFACEDESC2 mDesc{};
  HRESULT mResult;
};

// ORs `bits` into `count` pixels of type T from `row` (which may be
// unaligned).
template <class T>
void OrRow(uint8_t* row, int count, DWORD bits) {
  const T mask = static_cast<T>(bits);
  for (int x = 0; x < count; ++x, row += sizeof(T)) {
    T pixel;
    // Copies through a local so a row that is not T-aligned is still read and written whole.
    std::memcpy(&pixel, row, sizeof(T));
    pixel |= mask;
    std::memcpy(row, &pixel, sizeof(T));
  }
}

// Counts a mask's trailing zero bits: 0xF800 gives 11; a zero mask gives 0.
int Shift(DWORD mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// The channel under `mask`, scaled to 0..255.
int Channel(uint32_t pixel, DWORD mask) {
  if (!mask) return 255;
  uint32_t max = mask >> Shift(mask);
  uint32_t v = (pixel & mask) >> Shift(mask);
  // Rounds to nearest: a 5-bit field under 0xF800 holding 16 gives (16*255 + 15)/31 = 132; a
  // missing channel (mask 0) reads as full 255.
  return static_cast<int>((v * 255 + max / 2) / max);
}

// An 8-bit value placed under `mask`.
uint32_t Place(int value, DWORD mask) {
  if (!mask) return 0;
  uint32_t max = mask >> Shift(mask);
  // Inverse of Channel: 132 under 0xF800 gives (132*31 + 127)/255 = 16, shifted left 11; a zero
  // mask places nothing.
  return ((static_cast<uint32_t>(value) * max + 127) / 255) << Shift(mask) & mask;
}

bool HasAlpha(IDirectDrawSurface7* surface) {
  DDPIXELFORMAT format{};
  format.dwSize = sizeof(format);
  // True only for a non-null surface whose format can be read and has both the alpha flag and a
  // non-zero alpha mask.
  return surface && SUCCEEDED(surface->GetPixelFormat(&format)) && (format.dwFlags & DDPF_ALPHAPIXELS) &&
         format.dwRGBAlphaBitMask;
}

// The channel's mask ANDed with trunc(component x mask).
uint32_t FillPart(float component, DWORD mask) {
  // The product is masked, so low bits under the mask are dropped: 0.5 with 0xFF00 gives 32640 =
  // 0x7F80, masked to 0x7F00; negatives give 0, and the clamp keeps the conversion inside 32 bits.
  double v = static_cast<double>(component) * static_cast<double>(mask);
  if (v <= 0) return 0;
  return static_cast<uint32_t>(std::min(v, 4294967295.0)) & mask;
}

}  // namespace

// Returns false without a device or when the display is broken, and marks it broken for a null
// texture. Otherwise it records the block, draws unscaled into a viewport the size of the target
// and opens drawing. Modes 2 and 3 first copy the texture's contents into the back buffer; the
// alpha pass first clears that area. A true result must be paired with EndRenderTarget.
bool TDxDisplayHandler::BeginRenderTarget(IDirectDrawSurface7* texture, int width, int height, int mode) {
  TPlatformData* d = mData;
  if (!d->device.mDevice || d->state.mBroken) return false;
  if (!texture) {
    MarkBroken();
    return false;
  }
  d->block.mTargetMode = mode;
  d->block.mTargetSurface = texture;
  d->block.mTargetWidth = width;
  d->block.mTargetHeight = height;
  WaitForFlip();
  TPlatformRecord* rec = PlatformRecord();
  // Scale forced to 1 so the block draws at the texture's own size; the scale is put back from
  // viewportScaleY on failure and in EndRenderTarget.
  if (rec) rec->viewportScaleX = 1.0f;
  PushViewport(0, 0, width, height);
  d->rects.mTargetRect = TRect(0, 0, width, height);
  if (TWindowManagerLink* manager = GetWindowManagerLink()) manager->Invalidate();
  IDirectDrawSurface7* back = d->device.mContext->GetBackBuffer();
  if (mode == 2 || mode == 3) {
    // Bounded by the target area, so a texture larger than the screen copies only the part that
    // fits; one RECT serves as both source and destination.
    RECT r{0, 0, std::min(width, d->rects.mTargetArea.Width()), std::min(height, d->rects.mTargetArea.Height())};
    HRESULT hr = back->Blt(&r, texture, &r, DDBLT_WAIT, nullptr);
    if (FAILED(hr)) ReportDxError(hr, kFile, 701);
  } else if (mode == kTargetAlphaPass) {
    // A null target fills the back buffer within the clip and target area, with every channel
    // zero, alpha included.
    FillBlit(TRect(0, 0, width, height), TColor{0, 0, 0, 0}, nullptr, 0, 0);
  }
  WaitForFlip();
  if (!BeginDraw(false)) {
    // Undoes the block, the viewport push and the scale in reverse, so a failed begin leaves no
    // block open.
    d->block.mTargetSurface = nullptr;
    d->block.mTargetTexture.reset();
    PopViewport();
    if (rec) rec->viewportScaleX = rec->viewportScaleY.load();
    return false;
  }
  return true;
}

void TDxDisplayHandler::EndRenderTarget() {
  TPlatformData* d = mData;
  TPlatformRecord* rec = PlatformRecord();
  // Scale is restored even when no block is open, before the early return.
  if (rec) rec->viewportScaleX = rec->viewportScaleY.load();
  if (!d->block.mTargetSurface) return;
  EndDraw(false);
  PopViewport();
  // The copy area is taken from the block's rectangle, clipped to the target area, before
  // mTargetRect is set back to the full area.
  TRect r(0, 0, std::min(d->rects.mTargetRect.right, d->rects.mTargetArea.right),
          std::min(d->rects.mTargetRect.bottom, d->rects.mTargetArea.bottom));
  d->rects.mTargetRect = d->rects.mTargetArea;
  IDirectDrawSurface7* texture = d->block.mTargetSurface;
  // The alpha pass copies only alpha into the texture; other modes copy colour, and every mode
  // except 1 then makes the texture fully opaque.
  if (d->block.mTargetMode == kTargetAlphaPass) {
    CopyBackBufferAlphaToTexture(texture, d->block.mTargetWidth, d->block.mTargetHeight);
  } else {
    bool copied = false;
    // A direct Blt is tried only on a 32-bit display; on any other depth, or if the Blt fails, the
    // copy falls back to CopyBackBufferToTexture.
    if (d->device.mContext->GetDisplayModeDesc().ddpfPixelFormat.dwRGBBitCount == 32) {
      RECT area{r.left, r.top, r.right, r.bottom};
      copied = SUCCEEDED(texture->Blt(&area, d->device.mContext->GetBackBuffer(), &area, DDBLT_WAIT, nullptr));
    }
    if (!copied) CopyBackBufferToTexture(texture, r);
    if (d->block.mTargetMode != 1) MakeTextureOpaque(texture);
  }
  d->block.mTargetSurface = nullptr;
  d->block.mTargetTexture.reset();
}

// Copies a same-size rectangle from the back buffer into the texture, first through GDI device
// contexts and otherwise by locking both surfaces and converting each pixel between their formats.
void TDxDisplayHandler::CopyBackBufferToTexture(IDirectDrawSurface7* texture, const TRect& r) {
  IDirectDrawSurface7* back = mData->device.mContext->GetBackBuffer();
  if (!back || !texture || r.Width() <= 0 || r.Height() <= 0) return;
  win32::HDC backDc = nullptr, textureDc = nullptr;
  bool haveBack = SUCCEEDED(back->GetDC(&backDc));
  bool haveTexture = SUCCEEDED(texture->GetDC(&textureDc));
  if (haveBack && haveTexture)
    win32::StretchBlt(textureDc, r.left, r.top, r.Width(), r.Height(), backDc, r.left, r.top, r.Width(), r.Height(),
                      win32::SRCCOPY);
  // Each DC that was obtained is released, texture first, whether or not the copy ran.
  if (haveTexture) texture->ReleaseDC(textureDc);
  if (haveBack) back->ReleaseDC(backDc);
  // Once both DCs were obtained the GDI copy stands as the result; the locked path runs only when
  // a DC could not be got.
  if (haveBack && haveTexture) return;
  LockedSurface from(back, DDLOCK_READONLY);
  if (FAILED(from.Result())) {
    ReportDxError(from.Result(), kFile, 702);
    return;
  }
  LockedSurface to(texture, DDLOCK_WRITEONLY);
  if (FAILED(to.Result())) {
    ReportDxError(to.Result(), kFile, 703);
    return;
  }
  const DDPIXELFORMAT& in = from.Format();
  const DDPIXELFORMAT& out = to.Format();
  // Bounded by the rectangle and both surfaces' sizes, and negative left or top start at 0, so no
  // access falls outside either lock.
  int right = std::min({r.right, from.Width(), to.Width()});
  int bottom = std::min({r.bottom, from.Height(), to.Height()});
  for (int y = std::max(r.top, 0); y < bottom; ++y)
    for (int x = std::max(r.left, 0); x < right; ++x) {
      uint32_t p = from.Get(x, y);
      // Each channel is rescaled to the texture's field width, 565 red 31 becoming 255 in an 8-bit
      // field; the alpha field is set full, or left 0 if the texture has none.
      to.Put(x, y,
             Place(Channel(p, in.dwRBitMask), out.dwRBitMask) | Place(Channel(p, in.dwGBitMask), out.dwGBitMask) |
                 Place(Channel(p, in.dwBBitMask), out.dwBBitMask) | Place(255, out.dwRGBAlphaBitMask));
    }
}

// Sets every alpha bit of every pixel and leaves colour bits as they are; textures without alpha
// are left untouched.
void TDxDisplayHandler::MakeTextureOpaque(IDirectDrawSurface7* texture) {
  if (!HasAlpha(texture)) return;
  LockedSurface locked(texture, 0);
  if (FAILED(locked.Result())) {
    ReportDxError(locked.Result(), kFile, 704);
    return;
  }
  DWORD alpha = locked.Format().dwRGBAlphaBitMask;
  // Word by word for the usual widths: this runs over whole textures, the
  // start-up's calibration targets among them.
  for (int y = 0; y < locked.Height(); ++y) {
    // 32- and 16-bit rows are ORed a word at a time; other widths go pixel by pixel through Get
    // and Put.
    if (locked.Bits() == 32) {
      OrRow<uint32_t>(locked.Address(0, y), locked.Width(), alpha);
    } else if (locked.Bits() == 16) {
      OrRow<uint16_t>(locked.Address(0, y), locked.Width(), alpha);
    } else {
      for (int x = 0; x < locked.Width(); ++x) locked.Put(x, y, locked.Get(x, y) | alpha);
    }
  }
}

// Writes a brightness taken from the back buffer into the texture's alpha over the block's area,
// keeping the texture's colour bits.
void TDxDisplayHandler::CopyBackBufferAlphaToTexture(IDirectDrawSurface7* texture, int width, int height) {
  if (!HasAlpha(texture)) return;
  LockedSurface from(mData->device.mContext->GetBackBuffer(), DDLOCK_READONLY);
  if (FAILED(from.Result())) {
    ReportDxError(from.Result(), kFile, 705);
    return;
  }
  LockedSurface to(texture, 0);
  if (FAILED(to.Result())) {
    ReportDxError(to.Result(), kFile, 706);
    return;
  }
  DWORD alpha = to.Format().dwRGBAlphaBitMask;
  // Both surfaces bound the walk: a texture larger than the screen gets only
  // the part the back buffer holds.
  int right = std::min({width, to.Width(), from.Width()});
  int bottom = std::min({height, to.Height(), from.Height()});
  for (int y = 0; y < bottom; ++y)
    for (int x = 0; x < right; ++x) {
      uint32_t p = from.Get(x, y);
      // On a 32-bit back buffer the pixel's lowest byte is taken as is; otherwise the red field is
      // scaled, so 16-bit red 31 gives 255.
      int value = from.Bits() == 32 ? static_cast<int>(p & 0xFF) : Channel(p, from.Format().dwRBitMask);
      // Clears the alpha field, then places the value: 255 into a 4-bit field 0xF000 gives (255*15
      // + 127)/255 = 15, so 0xF000.
      to.Put(x, y, (to.Get(x, y) & ~alpha) | Place(value, alpha));
    }
}

// With no target while the renderer is drawing, the fill becomes a quad drawn in the current
// scene; otherwise it is a colour-fill blit.
void TDxDisplayHandler::FillRect(const TRect& rect, const TColor& colour, IDirectDrawSurface7* target,
                                 int targetWidth, int targetHeight) {
  TRendererLink* renderer = GetRendererLink();
  if (!target && renderer && renderer->IsDrawing()) {
    FillQuad(rect, colour);
    return;
  }
  FillBlit(rect, colour, target, targetWidth, targetHeight);
}

// Switches the renderer into 2D as needed, unbinds the texture, selects normal blending and draws;
// texture and modes are restored in reverse order, but normal blending stays selected.
void TDxDisplayHandler::FillQuad(const TRect& rect, const TColor& colour) {
  TRendererLink* renderer = GetRendererLink();
  bool was2d = renderer->IsIn2d(), was3d = renderer->IsIn3d();
  if (was3d) renderer->End3d();
  if (!was2d) renderer->Begin2d();
  // As the renderer's quad builder makes it: colour bytes truncated, the
  // alpha factor (1, or the colour's alpha in the alpha pass) clamped.
  float alpha = IsAlphaPass() ? colour.a : 1.0f;
  // Truncated then clamped: alpha 0.5 gives 127, and 1.2 gives 306, clamped to 255.
  int a = std::clamp(static_cast<int>(alpha * 255.0f), 0, 255);
  DWORD argb = TColor32(static_cast<int>(colour.r * 255.0f), static_cast<int>(colour.g * 255.0f),
                        static_cast<int>(colour.b * 255.0f), a)
                   .argb;
  DWORD specular = TColor32(0, 0, 0, 255).argb;
  DWORD reserved = 0x3F000000;  // 0.5f
  // Vertices are shifted by minus the viewport origin: with the viewport's left at 100, a
  // rectangle starting at x 150 is drawn at x 50.
  float ox = static_cast<float>(-mData->rects.mViewport.left), oy = static_cast<float>(-mData->rects.mViewport.top);
  float l = rect.left + ox, t = rect.top + oy, r = rect.right + ox, b = rect.bottom + oy;
  D3DLVERTEX v[4] = {{l, t, 0.1f, reserved, argb, specular, 0, 0},
                     {r, t, 0.1f, reserved, argb, specular, 1, 0},
                     {r, b, 0.1f, reserved, argb, specular, 1, 1},
                     {l, b, 0.1f, reserved, argb, specular, 0, 1}};
  renderer->SaveTextureAndUnbind();
  SetBlendMode(kBlendNormal);
  DrawVertices(D3DPT_TRIANGLEFAN, 2, v, 4);
  renderer->RestoreTexture();
  if (!was2d) renderer->End2d();
  if (was3d) renderer->Begin3d();
}

// Fills the rectangle with one colour by a blit: into the given target, bounded by its size, or
// into the back buffer, bounded by the clip and the target area and then scaled.
void TDxDisplayHandler::FillBlit(const TRect& rect, const TColor& colour, IDirectDrawSurface7* target,
                                 int targetWidth, int targetHeight) {
  IDirectDrawSurface7* surface =
      target ? target : (mData->device.mContext ? mData->device.mContext->GetBackBuffer() : nullptr);
  if (!surface) return;
  TRect bounds;
  if (target) {
    bounds = TRect(0, 0, targetWidth, targetHeight);
  } else {
    bounds.Intersect(mData->rects.mClipRect, mData->rects.mTargetArea);
  }
  TRect r;
  r.Intersect(rect, bounds);
  if (r.Width() <= 0 || r.Height() <= 0) return;
  TPlatformRecord* rec = PlatformRecord();
  float scale = 1.0f;
  // Only back-buffer fills are scaled; a scale of 2 turns columns 10..20 into 20..40.
  if (!target && rec && rec->GetViewportScale(&scale)) {
    r = TRect(static_cast<int>(r.left * scale), static_cast<int>(r.top * scale), static_cast<int>(r.right * scale),
              static_cast<int>(r.bottom * scale));
  }
  DDPIXELFORMAT f{};
  f.dwSize = sizeof(f);
  surface->GetPixelFormat(&f);
  DDBLTFX fx{};
  fx.dwSize = sizeof(fx);
  // Each part lies inside its own mask, and a format's masks do not overlap, so the sum equals
  // ORing the channels.
  fx.dwFillColor = FillPart(colour.a, f.dwRGBAlphaBitMask) + FillPart(colour.b, f.dwBBitMask) +
                   FillPart(colour.g, f.dwGBitMask) + FillPart(colour.r, f.dwRBitMask);
  RECT area{r.left, r.top, r.right, r.bottom};
  HRESULT hr = surface->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
  if (FAILED(hr)) ReportDxError(hr, kFile, 707);
}

// Switches the device to a new surface and sizes the target area and viewport to it, divided by
// the current scale. If the viewport is refused, the previous area is restored and tried once
// more. A 16-bit target failing with DDERR_CURRENTLYNOTAVAIL marks such targets as failing and the
// display broken. Returns true on every path.
bool TDxDisplayHandler::SetRenderTarget(IDirectDrawSurface7* from, IDirectDrawSurface7* to) {
  if (from == to) return true;
  TPlatformData* d = mData;
  if (!d->device.mDevice || !to) return true;
  d->device.mDevice->SetRenderTarget(to, 0);
  d->device.mRenderTarget = to;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof(desc);
  to->GetSurfaceDesc(&desc);
  TPlatformRecord* rec = PlatformRecord();
  float scale = rec && rec->viewportScaleX != 0 ? rec->viewportScaleX.load() : 1.0f;
  TRect previous = d->rects.mTargetArea;
  // Rounded to nearest: a 1600-pixel-wide surface at scale 1.5 gives 1066.67 + 0.5, truncated to
  // 1067.
  d->rects.mTargetArea = TRect(0, 0, static_cast<int>(desc.dwWidth / scale + 0.5f),
                         static_cast<int>(desc.dwHeight / scale + 0.5f));
  d->rects.mViewport = d->rects.mTargetArea;
  HRESULT hr = ApplyViewportRect(d->rects.mViewport);
  if (SUCCEEDED(hr)) return true;
  d->rects.mTargetArea = previous;
  ReportDxError(hr, kFile, 708);
  LogPrintf("Bad viewport in switching render target!");
  d->rects.mViewport = d->rects.mTargetArea;
  hr = ApplyViewportRect(d->rects.mViewport);
  if (SUCCEEDED(hr)) return true;
  ReportDxError(hr, kFile, 709);
  int bits = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount);
  if (hr == DDERR_CURRENTLYNOTAVAIL && bits == 16) {
    LogPrintf("Failed to SetRenderTarget with bit depth 16");
    d->device.mContext->mTargets16Fail = true;
    MarkBroken();
  } else {
    // Static, so this message is logged at most once per run of the program.
    static bool logged = false;
    if (!logged) LogPrintf("Failed to SetRenderTarget with alpha bit depth %d", bits);
    logged = true;
  }
  return true;
}
