// DirectDraw surfaces: memory in one of the pixel formats, blits with
// conversion and stretching, colour fills, locks, device contexts, the flip
// chain and the lost state.
#include <algorithm>
#include <cstring>
#include <new>

#include "oslayer/directx/internal.h"
#include "oslayer/directx/raster/rasterizer.h"
#include "oslayer/win32/gdi.h"

namespace dx::detail {
namespace {

// Restored surfaces hold undefined content: a loud colour shows missed redraws.
constexpr uint32_t kRestoredColour = 0xFFFF00FF;

bool ValidRect(const RECT& r) { return r.left < r.right && r.top < r.bottom; }

RECT Whole(int width, int height) { return RECT{0, 0, width, height}; }

bool Inside(const RECT& r, int width, int height) {
  return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height;
}

// Where the rows of a texture begin within their pages. A texture wider
// than the widest 3D target mostly holds a picture of the target's width
// from its left edge (a full-screen background in a power-of-two texture),
// copied to the target every frame. Were its rows to begin on a page, the
// processor's prefetcher, which runs ahead of a row up to the end of its
// page, would also read the padding after the picture on every row (several
// per cent of such a copy's time); begun this far into the page, the
// picture's rows end where their page ends. A picture narrower than the
// target gains too, one wider loses nothing. Rows still begin on a 64-byte
// line, as the drawing loops expect. Only textures whose pitch is whole
// pages, in memory mapped on its own, take a lead (see ZeroedAllocator).
size_t TextureRowLead(const DrawState& owner, int width, raster::Format format, DWORD caps) {
  constexpr size_t kPage = 4096;
  const size_t bpp = static_cast<size_t>(raster::BytesPerPixel(format));
  const size_t pitch = (static_cast<size_t>(width) * bpp + 15) & ~size_t{15};
  const size_t picture = static_cast<size_t>(owner.widestTarget) * bpp;
  if (!(caps & DDSCAPS_TEXTURE) || pitch % kPage != 0 || picture == 0 || picture >= pitch) return 0;
  return ((kPage - picture % kPage) % kPage) & ~size_t{63};
}

}  // namespace

Surface* AsSurface(IDirectDrawSurface7* surface) { return dynamic_cast<Surface*>(surface); }

Surface::Surface(std::shared_ptr<DrawState> owner, int width, int height, raster::Format format, DWORD caps,
                 DWORD caps2, bool videoMemory)
    : mOwner(std::move(owner)),
      mWidth(width),
      mHeight(height),
      mFormat(format),
      mCaps(caps),
      mCaps2(caps2),
      mVideoMemory(videoMemory),
      // A depth buffer gets pages of its own: cleared every frame but read
      // only by 3D drawing, it is never touched while a game draws in 2D.
      mMemory(ZeroedAllocator<uint8_t>(format == raster::Format::kD16,
                                       TextureRowLead(*mOwner, width, format, caps))) {
  // Rows are padded to 16 bytes, as drivers pad them: callers must use the pitch.
  mPitch = (width * raster::BytesPerPixel(format) + 15) & ~15;
  mMemory.resize(static_cast<size_t>(mPitch) * height);
  if (mVideoMemory) AddVideoMemory(static_cast<int64_t>(mMemory.size()));
  mOwner->surfaces.insert(this);
  if (caps & DDSCAPS_3DDEVICE) mOwner->widestTarget = std::max(mOwner->widestTarget, width);
}

void Surface::AddMipLevels(int levels) {
  int w = mWidth, h = mHeight, bpp = raster::BytesPerPixel(mFormat);
  for (int i = 1; i < levels && (w > 1 || h > 1); ++i) {
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
    int pitch = (w * bpp + 15) & ~15;
    mLevels.emplace_back(static_cast<size_t>(pitch) * h);
    mLevelImages.push_back(raster::Image{mLevels.back().data(), w, h, pitch, mFormat});
    if (mVideoMemory) AddVideoMemory(static_cast<int64_t>(mLevels.back().size()));
  }
}

// Each level is the 2x2 average of the one above (edges repeat on odd sizes).
void Surface::BuildMipLevels() {
  raster::Image above = Image();
  for (raster::Image& level : mLevelImages) {
    for (int y = 0; y < level.height; ++y)
      for (int x = 0; x < level.width; ++x) {
        int x0 = std::min(2 * x, above.width - 1), x1 = std::min(2 * x + 1, above.width - 1);
        int y0 = std::min(2 * y, above.height - 1), y1 = std::min(2 * y + 1, above.height - 1);
        uint32_t c[4] = {above.GetArgb(x0, y0), above.GetArgb(x1, y0), above.GetArgb(x0, y1), above.GetArgb(x1, y1)};
        uint32_t out = 0;
        for (int sh = 0; sh < 32; sh += 8) {
          uint32_t sum = 2;
          for (uint32_t v : c) sum += (v >> sh) & 0xFF;
          out |= (sum / 4) << sh;
        }
        level.SetArgb(x, y, out);
      }
    above = level;
  }
}

Surface::~Surface() {
  Guard guard(GlobalLock());
  if (mVideoMemory)
    for (const auto& level : mLevels) AddVideoMemory(-static_cast<int64_t>(level.size()));
  for (Surface* s : mAttached) s->Release();
  if (mClipper) mClipper->Release();
  if (mDc) win32::DeleteDC(mDc);
  if (mVideoMemory) AddVideoMemory(-static_cast<int64_t>(mMemory.size()));
  mOwner->surfaces.erase(this);
  if (mOwner->primary == this) mOwner->primary = nullptr;
  ForgetPrimary(this);
}

HRESULT Surface::QueryInterface(REFIID iid, void** object) {
  if (!object) return DDERR_INVALIDPARAMS;
  if (iid == IID_IDirectDrawSurface7 || iid == IID_IUnknown) {
    AddRef();
    *object = static_cast<IDirectDrawSurface7*>(this);
    return DD_OK;
  }
  *object = nullptr;
  return win32::E_NOINTERFACE;
}

HRESULT Surface::AddAttachedSurface(IDirectDrawSurface7* surface) {
  Guard guard(GlobalLock());
  Surface* s = AsSurface(surface);
  if (!s || s == this) return DDERR_INVALIDPARAMS;
  if (!(s->mCaps & DDSCAPS_ZBUFFER)) return DDERR_CANNOTATTACHSURFACE;
  if (std::find(mAttached.begin(), mAttached.end(), s) != mAttached.end()) return DDERR_SURFACEALREADYATTACHED;
  if (AttachedWith(DDSCAPS_ZBUFFER)) return DDERR_CANNOTATTACHSURFACE;
  if (s->mWidth < mWidth || s->mHeight < mHeight) return DDERR_CANNOTATTACHSURFACE;
  s->AddRef();  // the attachment keeps the depth buffer alive
  mAttached.push_back(s);
  return DD_OK;
}

HRESULT Surface::DeleteAttachedSurface(DWORD, IDirectDrawSurface7* surface) {
  Guard guard(GlobalLock());
  for (auto it = mAttached.begin(); it != mAttached.end(); ++it) {
    Surface* s = *it;
    bool implicit = (s->mCaps & DDSCAPS_BACKBUFFER) != 0;  // part of the flip chain, not detachable
    if (implicit || (surface && s != AsSurface(surface))) continue;
    mAttached.erase(it);
    s->Release();
    return DD_OK;
  }
  return DDERR_SURFACENOTATTACHED;
}

Surface* Surface::AttachedWith(DWORD caps) const {
  for (Surface* s : mAttached)
    if ((s->mCaps & caps) == caps) return s;
  return nullptr;
}

HRESULT Surface::GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** surface) {
  if (!caps || !surface) return DDERR_INVALIDPARAMS;
  Guard guard(GlobalLock());
  *surface = nullptr;
  Surface* s = AttachedWith(caps->dwCaps);
  if (!s) return DDERR_NOTFOUND;
  s->AddRef();
  *surface = s;
  return DD_OK;
}

bool Surface::ClipToSurface(RECT* dest, RECT* source) const {
  RECT d = *dest;
  int dw = d.right - d.left, dh = d.bottom - d.top;
  int sw = source->right - source->left, sh = source->bottom - source->top;
  RECT c{std::max<LONG>(d.left, 0), std::max<LONG>(d.top, 0), std::min<LONG>(d.right, mWidth),
         std::min<LONG>(d.bottom, mHeight)};
  if (!ValidRect(c)) return false;
  // The source shrinks by the same proportion as the destination.
  RECT s = *source;
  s.left = source->left + static_cast<LONG>(static_cast<int64_t>(c.left - d.left) * sw / dw);
  s.right = source->left + static_cast<LONG>(static_cast<int64_t>(c.right - d.left) * sw / dw);
  s.top = source->top + static_cast<LONG>(static_cast<int64_t>(c.top - d.top) * sh / dh);
  s.bottom = source->top + static_cast<LONG>(static_cast<int64_t>(c.bottom - d.top) * sh / dh);
  *dest = c;
  *source = s;
  return ValidRect(s);
}

HRESULT Surface::ColourFill(const RECT& dest, DWORD value) {
  const bool whole = dest.left <= 0 && dest.top <= 0 && dest.right >= mWidth && dest.bottom >= mHeight;
  if (whole && mFormat == raster::Format::kD16) {
    // Zeros over calloc's zeros need nothing; any other value waits.
    mFillPending = !(value == 0 && mKnownZero);
    mPendingValue = value;
    return DD_OK;
  }
  if (value == 0 && mKnownZero && !mFillPending) return DD_OK;
  raster::FillRect(Image(), raster::Rect{dest.left, dest.top, dest.right, dest.bottom}, value);
  return DD_OK;
}

void Surface::WritePendingFill() {
  if (!mFillPending) return;
  mFillPending = false;
  mKnownZero = false;
  raster::FillRect(raster::Image{mMemory.data(), mWidth, mHeight, mPitch, mFormat},
                   raster::Rect{0, 0, mWidth, mHeight}, mPendingValue);
}

HRESULT Surface::CopyFrom(Surface* source, const RECT& d, const RECT& s, bool colourKey) {
  raster::Image dst = Image();
  int dw = d.right - d.left, dh = d.bottom - d.top;
  int sw = s.right - s.left, sh = s.bottom - s.top;
  // Copy through a temporary when source and destination share memory.
  std::vector<uint8_t> copy;
  raster::Image src = source->Image();
  if (source == this) {
    try {
      copy.assign(mMemory.begin(), mMemory.end());
    } catch (const std::bad_alloc&) {
      return DDERR_OUTOFMEMORY;
    }
    src.pixels = copy.data();
  }
  int bpp = raster::BytesPerPixel(mFormat);
  // Blits move bits: formats that differ only in an alpha or unused bit copy
  // as they are (what was drawn into an X8R8G8B8 back buffer's fourth byte
  // reaches an A8R8G8B8 texture); other formats are converted.
  const raster::FormatInfo& fs = raster::GetFormatInfo(src.format);
  const raster::FormatInfo& fd = raster::GetFormatInfo(dst.format);
  bool sameLayout = fs.bitCount == fd.bitCount && fs.redMask == fd.redMask && fs.greenMask == fd.greenMask &&
                    fs.blueMask == fd.blueMask;
  bool plain = !colourKey && dw == sw && dh == sh && sameLayout;
  DWORD keyLow = source->mSourceKey.dwColorSpaceLowValue, keyHigh = source->mSourceKey.dwColorSpaceHighValue;
  keyHigh = std::max(keyHigh, keyLow);
  for (int y = 0; y < dh; ++y) {
    int sy = s.top + static_cast<int>(static_cast<int64_t>(y) * sh / dh);
    if (plain) {
      std::memcpy(dst.Row(d.top + y) + d.left * bpp, src.Row(sy) + s.left * bpp, static_cast<size_t>(dw) * bpp);
      continue;
    }
    for (int x = 0; x < dw; ++x) {
      int sx = s.left + static_cast<int>(static_cast<int64_t>(x) * sw / dw);
      uint32_t raw = src.Load(sx, sy);
      if (colourKey && raw >= keyLow && raw <= keyHigh) continue;
      if (sameLayout) {
        dst.Store(d.left + x, d.top + y, raw);
      } else {
        dst.SetArgb(d.left + x, d.top + y, raster::ToArgb(src.format, raw));
      }
    }
  }
  return DD_OK;
}

HRESULT Surface::Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx) {
  Guard guard(GlobalLock());
  PollFocus(*mOwner);
  Surface* src = source ? AsSurface(source) : nullptr;
  if (source && !src) return DDERR_INVALIDPARAMS;
  if (mLost || (src && src->mLost)) return DDERR_SURFACELOST;
  if (HRESULT hr = Inject(Call::kBlt, *mOwner)) return hr;
  if (Busy() || (src && src->Busy())) return DDERR_SURFACEBUSY;
  RECT d = destRect ? *destRect : Whole(mWidth, mHeight);
  if (!ValidRect(d)) return DDERR_INVALIDRECT;
  if (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL)) {
    if (!fx) return DDERR_INVALIDPARAMS;
    RECT unused = d;
    if (!Inside(d, mWidth, mHeight)) {
      if (!mClipper) return DDERR_INVALIDRECT;
      if (!ClipToSurface(&d, &unused)) return DD_OK;
    }
    ColourFill(d, (flags & DDBLT_DEPTHFILL) ? fx->dwFillDepth : fx->dwFillColor);
    Written(false);
    return DD_OK;
  }
  if (!src) return DDERR_INVALIDPARAMS;
  if (mFormat == raster::Format::kD16 || src->mFormat == raster::Format::kD16) return DDERR_INVALIDPIXELFORMAT;
  RECT s = sourceRect ? *sourceRect : Whole(src->mWidth, src->mHeight);
  if (!ValidRect(s) || !Inside(s, src->mWidth, src->mHeight)) return DDERR_INVALIDRECT;
  // The windowed present: the whole 3D back buffer into the window's area
  // (stretched when the area has another size). Other blits to the primary,
  // such as the cursor's, show again the area last presented.
  bool present = (mCaps & DDSCAPS_PRIMARYSURFACE) && src != this && (src->mCaps & DDSCAPS_3DDEVICE) &&
                 s.left == 0 && s.top == 0 && s.right == src->mWidth && s.bottom == src->mHeight;
  RECT shown = d;
  if (!Inside(d, mWidth, mHeight)) {
    if (!mClipper) return DDERR_INVALIDRECT;
    if (!ClipToSurface(&d, &s)) return DD_OK;
  }
  if (HRESULT hr = CopyFrom(src, d, s, (flags & DDBLT_KEYSRC) && src->mHasSourceKey); FAILED(hr)) return hr;
  if (present) {
    PresentFrom(this, &shown, true);
  } else {
    Written(false);
  }
  return DD_OK;
}

HRESULT Surface::BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, RECT* sourceRect, DWORD trans) {
  Guard guard(GlobalLock());
  PollFocus(*mOwner);
  Surface* src = AsSurface(source);
  if (!src) return DDERR_INVALIDPARAMS;
  if (mLost || src->mLost) return DDERR_SURFACELOST;
  if (HRESULT hr = Inject(Call::kBlt, *mOwner)) return hr;
  if (Busy() || src->Busy()) return DDERR_SURFACEBUSY;
  if (mFormat == raster::Format::kD16 || src->mFormat == raster::Format::kD16) return DDERR_INVALIDPIXELFORMAT;
  RECT s = sourceRect ? *sourceRect : Whole(src->mWidth, src->mHeight);
  if (!ValidRect(s) || !Inside(s, src->mWidth, src->mHeight)) return DDERR_INVALIDRECT;
  // BltFast does not clip: the whole rectangle must fit.
  int64_t right = static_cast<int64_t>(x) + (s.right - s.left), bottom = static_cast<int64_t>(y) + (s.bottom - s.top);
  if (right > mWidth || bottom > mHeight) return DDERR_INVALIDRECT;
  RECT d{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(right), static_cast<LONG>(bottom)};
  if (HRESULT hr = CopyFrom(src, d, s, (trans & DDBLTFAST_SRCCOLORKEY) && src->mHasSourceKey); FAILED(hr))
    return hr;
  Written(false);
  return DD_OK;
}

HRESULT Surface::Flip(IDirectDrawSurface7*, DWORD) {
  Guard guard(GlobalLock());
  PollFocus(*mOwner);
  Surface* back = AttachedWith(DDSCAPS_BACKBUFFER);
  if (!(mCaps & DDSCAPS_FLIP) || !back) return DDERR_NOTFLIPPABLE;
  if (mLost || back->mLost) return DDERR_SURFACELOST;
  if (HRESULT hr = Inject(Call::kFlip, *mOwner)) return hr;
  if (Busy() || back->Busy()) return DDERR_SURFACEBUSY;
  std::swap(mMemory, back->mMemory);
  std::swap(mKnownZero, back->mKnownZero);
  std::swap(mFillPending, back->mFillPending);
  std::swap(mPendingValue, back->mPendingValue);
  RECT whole = Whole(mWidth, mHeight);
  PresentFrom(this, &whole, true);
  return DD_OK;
}

namespace {

// A knob's count of DDERR_WASSTILLDRAWING answers still to give. Only the
// thread that made the DirectDraw object counts them down: the cursor
// thread's polls see the same pending present without using up the answers
// a test meant for the main thread.
HRESULT StillDrawing(const DrawState& state, int Knobs::*pending) {
  Guard guard(GlobalLock());
  int& left = GetKnobs().*pending;
  if (left <= 0) return DD_OK;
  if (std::this_thread::get_id() == state.mainThread) --left;
  return DDERR_WASSTILLDRAWING;
}

}  // namespace

HRESULT Surface::GetBltStatus(DWORD) { return StillDrawing(*mOwner, &Knobs::bltsStillDrawing); }

HRESULT Surface::GetFlipStatus(DWORD) { return StillDrawing(*mOwner, &Knobs::flipsStillDrawing); }

HRESULT Surface::GetCaps(DDSCAPS2* caps) {
  if (!caps) return DDERR_INVALIDPARAMS;
  DDSURFACEDESC2 desc;
  GetSurfaceDesc(&desc);
  *caps = desc.ddsCaps;
  return DD_OK;
}

HRESULT Surface::GetClipper(IDirectDrawClipper** clipper) {
  if (!clipper) return DDERR_INVALIDPARAMS;
  Guard guard(GlobalLock());
  *clipper = mClipper;
  if (!mClipper) return DDERR_NOCLIPPERATTACHED;
  mClipper->AddRef();
  return DD_OK;
}

HRESULT Surface::SetClipper(IDirectDrawClipper* clipper) {
  Guard guard(GlobalLock());
  Clipper* c = clipper ? dynamic_cast<Clipper*>(clipper) : nullptr;
  if (clipper && !c) return DDERR_INVALIDPARAMS;
  if (c) c->AddRef();
  if (mClipper) mClipper->Release();
  mClipper = c;
  return DD_OK;
}

HRESULT Surface::GetColorKey(DWORD flags, DDCOLORKEY* key) {
  if (!key || !(flags & DDCKEY_SRCBLT)) return DDERR_INVALIDPARAMS;
  Guard guard(GlobalLock());
  if (!mHasSourceKey) return DDERR_NOCOLORKEY;
  *key = mSourceKey;
  return DD_OK;
}

HRESULT Surface::SetColorKey(DWORD flags, DDCOLORKEY* key) {
  if (!(flags & DDCKEY_SRCBLT)) return DDERR_INVALIDPARAMS;
  Guard guard(GlobalLock());
  mHasSourceKey = key != nullptr;
  if (key) mSourceKey = *key;
  return DD_OK;
}

HRESULT Surface::GetDC(HDC* dc) {
  if (!dc) return DDERR_INVALIDPARAMS;
  Guard guard(GlobalLock());
  PollFocus(*mOwner);
  *dc = nullptr;
  if (mLost) return DDERR_SURFACELOST;
  if (HRESULT hr = Inject(Call::kGetDC, *mOwner)) return hr;
  if (mDc) return DDERR_DCALREADYCREATED;
  if (mLocks > 0) return DDERR_SURFACEBUSY;
  if (mFormat == raster::Format::kD16) return DDERR_CANTCREATEDC;
  const raster::FormatInfo& info = raster::GetFormatInfo(mFormat);
  win32::PixelView view;
  WritePendingFill();
  mKnownZero = false;
  view.bits = mMemory.data();
  view.width = mWidth;
  view.height = mHeight;
  view.pitch = mPitch;
  view.bitCount = info.bitCount;
  view.redMask = info.redMask;
  view.greenMask = info.greenMask;
  view.blueMask = info.blueMask;
  view.alphaMask = info.alphaMask;
  mDc = win32::CreateViewDC(view);
  *dc = mDc;
  return DD_OK;
}

HRESULT Surface::ReleaseDC(HDC dc) {
  Guard guard(GlobalLock());
  if (!mDc || dc != mDc) return DDERR_NODC;
  win32::DeleteDC(mDc);
  mDc = nullptr;
  Written(false);
  return DD_OK;
}

HRESULT Surface::GetPixelFormat(DDPIXELFORMAT* format) {
  if (!format) return DDERR_INVALIDPARAMS;
  FillPixelFormat(mFormat, format);
  return DD_OK;
}

HRESULT Surface::GetSurfaceDesc(DDSURFACEDESC2* desc) {
  if (!desc) return DDERR_INVALIDPARAMS;
  Guard guard(GlobalLock());
  *desc = DDSURFACEDESC2{};
  desc->dwSize = sizeof(DDSURFACEDESC2);
  desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  desc->dwWidth = mWidth;
  desc->dwHeight = mHeight;
  desc->lPitch = mPitch;
  FillPixelFormat(mFormat, &desc->ddpfPixelFormat);
  desc->ddsCaps.dwCaps = mCaps | (mVideoMemory ? DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM : DDSCAPS_SYSTEMMEMORY);
  desc->ddsCaps.dwCaps2 = mCaps2;
  if (AttachedWith(DDSCAPS_BACKBUFFER)) {
    desc->dwFlags |= DDSD_BACKBUFFERCOUNT;
    desc->dwBackBufferCount = 1;
  }
  if (!mLevels.empty()) {
    desc->dwFlags |= DDSD_MIPMAPCOUNT;
    desc->dwMipMapCount = MipLevelCount();
  }
  if (mFormat == raster::Format::kD16) {
    desc->dwFlags |= DDSD_ZBUFFERBITDEPTH;
    desc->dwMipMapCount = 0;
  }
  return DD_OK;
}

HRESULT Surface::IsLost() {
  Guard guard(GlobalLock());
  PollFocus(*mOwner);
  return mLost ? DDERR_SURFACELOST : DD_OK;
}

HRESULT Surface::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD, HANDLE) {
  if (!desc) return DDERR_INVALIDPARAMS;
  Guard guard(GlobalLock());
  PollFocus(*mOwner);
  if (mLost) return DDERR_SURFACELOST;
  if (HRESULT hr = Inject(Call::kLock, *mOwner)) return hr;
  if (mDc || mLocks > 0) return DDERR_SURFACEBUSY;
  RECT r = rect ? *rect : Whole(mWidth, mHeight);
  if (!ValidRect(r) || !Inside(r, mWidth, mHeight)) return DDERR_INVALIDRECT;
  GetSurfaceDesc(desc);
  desc->dwFlags |= DDSD_LPSURFACE;
  WritePendingFill();
  mKnownZero = false;
  desc->lpSurface = mMemory.data() + static_cast<size_t>(r.top) * mPitch + r.left * raster::BytesPerPixel(mFormat);
  ++mLocks;
  return DD_OK;
}

HRESULT Surface::Unlock(RECT*) {
  Guard guard(GlobalLock());
  if (mLocks == 0) return DDERR_NOTLOCKED;
  --mLocks;
  Written(false);
  return DD_OK;
}

void Surface::RestoreContent() {
  uint32_t raw = mFormat == raster::Format::kD16 ? 0xFFFF : raster::FromArgb(mFormat, kRestoredColour);
  mFillPending = false;
  raster::FillRect(Image(), raster::Rect{0, 0, mWidth, mHeight}, raw);
  mLost = false;
}

HRESULT Surface::Restore() {
  Guard guard(GlobalLock());
  if (!IsCooperative(*mOwner)) return mOwner->exclusive ? DDERR_NOEXCLUSIVEMODE : DDERR_WRONGMODE;
  if (!mLost) return DD_OK;
  RestoreContent();
  // A flip chain comes back as a whole.
  for (Surface* s : mAttached)
    if (s->mLost && (s->mCaps & DDSCAPS_BACKBUFFER)) s->RestoreContent();
  return DD_OK;
}

HRESULT Surface::GetDDInterface(void** directDraw) {
  if (!directDraw) return DDERR_INVALIDPARAMS;
  Guard guard(GlobalLock());
  *directDraw = nullptr;
  if (!mOwner->object) return DDERR_INVALIDOBJECT;
  mOwner->object->AddRef();
  *directDraw = static_cast<IDirectDraw7*>(mOwner->object);
  return DD_OK;
}

void Surface::Written(bool present) {
  if (!mLevels.empty()) BuildMipLevels();
  if (mCaps & DDSCAPS_PRIMARYSURFACE) PresentFrom(this, nullptr, present);
}

HRESULT Clipper::QueryInterface(REFIID iid, void** object) {
  if (!object) return DDERR_INVALIDPARAMS;
  if (iid == IID_IDirectDrawClipper || iid == IID_IUnknown) {
    AddRef();
    *object = static_cast<IDirectDrawClipper*>(this);
    return DD_OK;
  }
  *object = nullptr;
  return win32::E_NOINTERFACE;
}

HRESULT Clipper::SetHWnd(DWORD, HWND window) {
  Guard guard(GlobalLock());
  mWindow = window;
  return DD_OK;
}

HRESULT Clipper::GetHWnd(HWND* window) {
  if (!window) return DDERR_INVALIDPARAMS;
  Guard guard(GlobalLock());
  *window = mWindow;
  return DD_OK;
}

}  // namespace dx::detail
