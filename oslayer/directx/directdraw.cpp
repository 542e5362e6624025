// The DirectDraw object: cooperative levels, display modes, surface
// creation, capabilities and memory, the cooperative test and restore.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "oslayer/directx/internal.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/window/window.h"

namespace dx {
namespace detail {
namespace {

// Lists the modes on offer: the knobs' list when it is not empty, otherwise six sizes at 16 and
// then 32 bits, twelve in all, each with the knobs' refresh rate. SetDisplayModeLocked accepts
// only modes found here, and EnumDisplayModes walks them in this order.
std::vector<DisplayMode> Modes() {
  const Knobs& k = GetKnobs();
  if (!k.displayModes.empty()) return k.displayModes;
  std::vector<DisplayMode> modes;
  const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}};
  for (int bpp : {16, 32})
    for (const auto& s : sizes) modes.push_back({s[0], s[1], bpp, k.refreshRate});
  return modes;
}

// Clears the description, then fills it for the mode. The pitch has no row padding, unlike the
// 16-byte rows that CreateSurface counts for its memory check.
void DescribeMode(const DisplayMode& m, DDSURFACEDESC2* desc) {
  *desc = DDSURFACEDESC2{};
  desc->dwSize = sizeof(DDSURFACEDESC2);
  desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
  desc->dwWidth = m.width;
  desc->dwHeight = m.height;
  raster::Format format = DisplayFormat(m.bitsPerPixel);
  desc->lPitch = m.width * raster::BytesPerPixel(format);
  desc->dwRefreshRate = m.refreshRate;
  FillPixelFormat(format, &desc->ddpfPixelFormat);
}

// GUIDs of the secondary adapters: fixed, so tests can name them.
GUID AdapterGuid(int n) {
  // Adapter n differs from the others only in the first field, so DirectDrawCreateEx can match a
  // GUID back to its number.
  return GUID{0x51221AA0u + static_cast<DWORD>(n), 0x7A3B, 0x4C1D, {0x9E, 0x21, 0x51, 0x78, 0x44, 0x51, 0x58, 0x00}};
}

}  // namespace

// Each object gets its own shared DrawState, registered so that other objects see it when they
// check for exclusive mode. The constructing thread is recorded as the main thread, the one that
// walks TestCooperativeLevel's sequence.
DirectDraw::DirectDraw(int adapter) : mState(std::make_shared<DrawState>()) {
  mState->object = this;
  mState->mainThread = std::this_thread::get_id();
  mState->adapter = adapter;
  RegisterState(mState);
}

// Under the global lock, the state is detached from this object and leaves exclusive mode. The
// desktop mode is restored after the lock, and only if this object held exclusive mode and had set
// a mode.
DirectDraw::~DirectDraw() {
  bool restoreMode;
  {
    Guard guard(GlobalLock());
    mState->object = nullptr;
    restoreMode = mState->exclusive && mState->modeSet;
    mState->exclusive = false;
    mState->modeSet = false;
  }
  // Releasing the exclusive object gives the desktop its own mode back.
  if (restoreMode) win32::desktop::RestoreDisplayMode();
}

// A request for IDirect3D7 returns what CreateDirect3D gives for this object; unknown interfaces
// null the output and return E_NOINTERFACE.
HRESULT DirectDraw::QueryInterface(REFIID iid, void** object) {
  if (!object) return DDERR_INVALIDPARAMS;
  if (iid == IID_IDirectDraw7 || iid == IID_IUnknown) {
    AddRef();
    *object = static_cast<IDirectDraw7*>(this);
    return DD_OK;
  }
  if (iid == IID_IDirect3D7) {
    *object = CreateDirect3D(this);
    return DD_OK;
  }
  *object = nullptr;
  return win32::E_NOINTERFACE;
}

// The flags and outer object are ignored; each call makes a new clipper.
HRESULT DirectDraw::CreateClipper(DWORD, IDirectDrawClipper** clipper, IUnknown*) {
  if (!clipper) return DDERR_INVALIDPARAMS;
  *clipper = new Clipper();
  return DD_OK;
}

// Called from CreateSurface, which already holds the global lock. A cooperative level must be set
// first, and only one primary may exist per object. The primary takes the current mode's size and
// format whatever the description asks, and memory caps are stripped. A flip chain needs exclusive
// mode, a back buffer count above 0, and free video memory for two surfaces of the mode; one back
// buffer is attached whatever the count.
HRESULT DirectDraw::CreatePrimary(const DDSURFACEDESC2& desc, IDirectDrawSurface7** out) {
  DrawState& state = *mState;
  if (state.cooperativeFlags == 0) return DDERR_NOCOOPERATIVELEVELSET;
  if (state.primary) return DDERR_PRIMARYSURFACEALREADYEXISTS;
  Mode mode = CurrentMode(state);
  raster::Format format = DisplayFormat(mode.bitsPerPixel);
  DWORD caps = desc.ddsCaps.dwCaps & ~(DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY | DDSCAPS_LOCALVIDMEM);
  bool chain = (caps & DDSCAPS_FLIP) && (desc.dwFlags & DDSD_BACKBUFFERCOUNT) && desc.dwBackBufferCount > 0;
  if (chain && !state.exclusive) return DDERR_NOEXCLUSIVEMODE;
  int64_t bytes = static_cast<int64_t>(mode.width) * mode.height * raster::BytesPerPixel(format);
  // The windowed primary is the desktop itself; a flip chain takes video memory.
  if (chain && bytes * 2 > VideoMemoryFree()) return DDERR_OUTOFVIDEOMEMORY;
  Surface* primary = nullptr;
  try {
    primary = new Surface(mState, mode.width, mode.height, format, caps | DDSCAPS_VISIBLE | DDSCAPS_FRONTBUFFER,
                          desc.ddsCaps.dwCaps2, chain);
    if (chain) {
      // The back buffer keeps the primary's 3D-device cap, so a device can render into it.
      DWORD backCaps = DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX | (caps & DDSCAPS_3DDEVICE);
      primary->AttachBackBuffer(
          new Surface(mState, mode.width, mode.height, format, backCaps, desc.ddsCaps.dwCaps2, true));
    }
  } catch (const std::bad_alloc&) {
    if (primary) primary->Release();
    return DDERR_OUTOFMEMORY;
  }
  state.primary = primary;
  *out = primary;
  return DD_OK;
}

// The checks run in this order: injected failure, antialiasing knob, primary, injected texture
// failure, size, texture limits, pixel format, then memory. Without DDSD_CAPS the surface is plain
// offscreen. Sizes must be 1 to 16384, and textures must also fit the knobs' limits and be square
// when the knob asks. The format is the display's unless the description names one, and z buffers
// are always D16.
HRESULT DirectDraw::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown*) {
  if (!desc || !surface) return DDERR_INVALIDPARAMS;
  Guard guard(GlobalLock());
  *surface = nullptr;
  if (HRESULT hr = Inject(Call::kCreateSurface)) return hr;
  bool hasCaps = (desc->dwFlags & DDSD_CAPS) != 0;
  DWORD caps = hasCaps ? desc->ddsCaps.dwCaps : DDSCAPS_OFFSCREENPLAIN;
  DWORD caps2 = hasCaps ? desc->ddsCaps.dwCaps2 : 0;
  const Knobs& k = GetKnobs();
  if (k.antialiasingUnsupported && (caps2 & DDSCAPS2_HINTANTIALIASING)) return DDERR_INVALIDCAPS;
  if (caps & DDSCAPS_PRIMARYSURFACE) return CreatePrimary(*desc, surface);
  bool texture = (caps & DDSCAPS_TEXTURE) != 0;
  if (texture)
    if (HRESULT hr = Inject(Call::kCreateTexture)) return hr;
  if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
  DWORD w = desc->dwWidth, h = desc->dwHeight;
  if (w == 0 || h == 0) return DDERR_INVALIDPARAMS;
  if (w > 16384 || h > 16384) return DDERR_TOOBIGSIZE;
  if (texture && (w > k.maxTextureWidth || h > k.maxTextureHeight || (k.squareTexturesOnly && w != h)))
    return DDERR_INVALIDPARAMS;
  raster::Format format = DisplayFormat(CurrentMode(*mState).bitsPerPixel);
  if (desc->dwFlags & DDSD_PIXELFORMAT) format = FormatOf(desc->ddpfPixelFormat);
  if (caps & DDSCAPS_ZBUFFER) {
    format = raster::Format::kD16;
    if ((desc->dwFlags & DDSD_PIXELFORMAT) && FormatOf(desc->ddpfPixelFormat) != raster::Format::kD16)
      return DDERR_INVALIDPIXELFORMAT;
  }
  if (format == raster::Format::kUnknown) return DDERR_INVALIDPIXELFORMAT;
  // Rows are counted rounded up to 16 bytes, so a 20-byte row counts as 32; the product is taken
  // in 64 bits.
  int64_t bytes = static_cast<int64_t>((w * raster::BytesPerPixel(format) + 15) & ~15u) * h;
  // Managed textures are kept in system memory and paged in as needed.
  bool managed = (caps2 & (DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_D3DTEXTUREMANAGE)) != 0;
  bool video = !(caps & DDSCAPS_SYSTEMMEMORY) && !managed;
  if (video && bytes > VideoMemoryFree()) {
    // Plain surfaces that did not ask for video memory fall back to system memory.
    bool mayFallBack = !(caps & (DDSCAPS_VIDEOMEMORY | DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_ZBUFFER));
    if (!mayFallBack) return DDERR_OUTOFVIDEOMEMORY;
    video = false;
  }
  // Memory-placement caps are dropped before the surface is made, and where it lives is passed
  // separately as video.
  caps &= ~(DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY | DDSCAPS_LOCALVIDMEM);
  Surface* made = nullptr;
  try {
    made = new Surface(mState, static_cast<int>(w), static_cast<int>(h), format, caps, caps2, video);
    // Mip levels are added only when the caps ask for a mipmap and the count is above 1, and at
    // most 16 are made.
    if ((caps & DDSCAPS_MIPMAP) && (desc->dwFlags & DDSD_MIPMAPCOUNT) && desc->dwMipMapCount > 1)
      made->AddMipLevels(static_cast<int>(std::min<DWORD>(desc->dwMipMapCount, 16)));
  } catch (const std::bad_alloc&) {
    if (made) made->Release();
    return DDERR_OUTOFMEMORY;  // the machine's memory, not the card's
  }
  *surface = made;
  return DD_OK;
}

// Each mode that matches the filter's width, height and bit count, where the filter's flags name
// them, is described and handed to the callback. DDENUMRET_CANCEL stops the walk, and the flags
// are ignored.
HRESULT DirectDraw::EnumDisplayModes(DWORD, DDSURFACEDESC2* filter, void* context, LPDDENUMMODESCALLBACK2 callback) {
  if (!callback) return DDERR_INVALIDPARAMS;
  for (const DisplayMode& m : Modes()) {
    if (filter) {
      if ((filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != static_cast<DWORD>(m.width)) continue;
      if ((filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != static_cast<DWORD>(m.height)) continue;
      if ((filter->dwFlags & DDSD_PIXELFORMAT) &&
          filter->ddpfPixelFormat.dwRGBBitCount != static_cast<DWORD>(m.bitsPerPixel))
        continue;
    }
    DDSURFACEDESC2 desc;
    DescribeMode(m, &desc);
    if (callback(&desc, context) == DDENUMRET_CANCEL) break;
  }
  return DD_OK;
}

HRESULT DirectDraw::FlipToGDISurface() { return DD_OK; }

// At least one of the two structures is needed. Driver caps add 3D support and the video memory
// figures; emulation caps hold only the common blit caps.
HRESULT DirectDraw::GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) {
  if (!driverCaps && !emulationCaps) return DDERR_INVALIDPARAMS;
  Guard guard(GlobalLock());
  DWORD common = DDCAPS_BLT | DDCAPS_BLTCOLORFILL | DDCAPS_BLTSTRETCH | DDCAPS_COLORKEY | DDCAPS_CANBLTSYSMEM;
  if (driverCaps) {
    *driverCaps = DDCAPS{};
    driverCaps->dwSize = sizeof(DDCAPS);
    driverCaps->dwCaps = common | DDCAPS_3D;
    driverCaps->dwVidMemTotal = GetKnobs().videoMemoryTotal;
    driverCaps->dwVidMemFree = VideoMemoryFree();
    driverCaps->ddsCaps.dwCaps = DDSCAPS_3DDEVICE | DDSCAPS_TEXTURE | DDSCAPS_ZBUFFER | DDSCAPS_FLIP |
                                 DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
  }
  if (emulationCaps) {
    *emulationCaps = DDCAPS{};
    emulationCaps->dwSize = sizeof(DDCAPS);
    emulationCaps->dwCaps = common;
  }
  return DD_OK;
}

HRESULT DirectDraw::GetDisplayMode(DDSURFACEDESC2* desc) {
  if (!desc) return DDERR_INVALIDPARAMS;
  Guard guard(GlobalLock());
  Mode m = CurrentMode(*mState);
  // The reported refresh rate is always the knob's, since SetDisplayModeLocked ignores the rate it
  // is given.
  DescribeMode({m.width, m.height, m.bitsPerPixel, GetKnobs().refreshRate}, desc);
  return DD_OK;
}

HRESULT DirectDraw::GetMonitorFrequency(DWORD* frequency) {
  if (!frequency) return DDERR_INVALIDPARAMS;
  *frequency = GetKnobs().refreshRate;
  return DD_OK;
}

// Never reports being in the vertical blank.
HRESULT DirectDraw::GetVerticalBlankStatus(BOOL* inBlank) {
  if (!inBlank) return DDERR_INVALIDPARAMS;
  *inBlank = win32::FALSE;
  return DD_OK;
}

// Clears modeSet under the lock and restores the desktop mode only when a mode had been set, so
// two calls in a row restore once.
HRESULT DirectDraw::RestoreDisplayMode() {
  bool wasSet;
  {
    Guard guard(GlobalLock());
    wasSet = mState->modeSet;
    mState->modeSet = false;
  }
  // Outside our lock: the desktop tells the windows, whose procedures may call back.
  if (wasSet) win32::desktop::RestoreDisplayMode();
  return DD_OK;
}

HRESULT DirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
  bool restoreMode = false;
  {
    Guard guard(GlobalLock());
    HRESULT hr = SetCooperativeLevelLocked(window, flags, &restoreMode);
    if (FAILED(hr)) return hr;
  }
  if (restoreMode) win32::desktop::RestoreDisplayMode();
  return DD_OK;
}

// The caller holds the global lock. DDSCL_EXCLUSIVE and DDSCL_FULLSCREEN must come together, and
// without them DDSCL_NORMAL is required. Exclusive mode needs a window and fails while any other
// live object holds it; asking again from the same object is allowed. Leaving exclusive mode after
// a mode was set tells the caller to restore the desktop mode once the lock is released.
HRESULT DirectDraw::SetCooperativeLevelLocked(HWND window, DWORD flags, bool* restoreMode) {
  if (HRESULT hr = Inject(Call::kSetCooperativeLevel)) return hr;
  bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
  if (exclusive != ((flags & DDSCL_FULLSCREEN) != 0)) return DDERR_INVALIDPARAMS;
  if (!exclusive && !(flags & DDSCL_NORMAL)) return DDERR_INVALIDPARAMS;
  if (exclusive) {
    if (!window) return DDERR_INVALIDPARAMS;
    for (auto& other : LiveStates())
      if (other != mState && other->exclusive) return DDERR_EXCLUSIVEMODEALREADYSET;
  } else if (mState->exclusive && mState->modeSet) {
    mState->modeSet = false;  // leaving exclusive mode gives the desktop its mode back
    *restoreMode = true;
  }
  mState->window = window;
  mState->cooperativeFlags = flags;
  mState->exclusive = exclusive;
  return DD_OK;
}

HRESULT DirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags) {
  HWND window;
  {
    Guard guard(GlobalLock());
    HRESULT hr = SetDisplayModeLocked(width, height, bitsPerPixel, refreshRate, flags);
    if (FAILED(hr)) return hr;
    // The window is read while still locked, for the repositioning done after the lock is
    // released.
    window = mState->window;
  }
  // Outside our lock: the windows hear of the change and may call back.
  win32::desktop::ChangeDisplayMode(static_cast<int>(width), static_cast<int>(height), static_cast<int>(bitsPerPixel));
  // The exclusive window covers the whole screen in the new mode, above the
  // others, as DirectDraw does on Windows; programs rely on it to get a client
  // area of the mode's size (and clicks anywhere on the screen).
  const DWORD style = static_cast<DWORD>(win32::GetWindowLongA(window, win32::GWL_STYLE));
  if (win32::IsWindow(window) && !(style & win32::WS_CHILD)) {
    win32::SetWindowPos(window, win32::HWND_TOPMOST, 0, 0, static_cast<int>(width), static_cast<int>(height),
                        win32::SWP_NOACTIVATE);
  }
  return DD_OK;
}

// The caller holds the lock. Refresh rate and flags are ignored, and the size and depth must match
// a listed mode. A change to a different mode marks every surface of this object lost; setting the
// same mode again loses nothing.
HRESULT DirectDraw::SetDisplayModeLocked(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD, DWORD) {
  if (HRESULT hr = Inject(Call::kSetDisplayMode)) return hr;
  if (!mState->exclusive) return DDERR_NOEXCLUSIVEMODE;
  bool known = false;
  for (const DisplayMode& m : Modes())
    known = known || (static_cast<DWORD>(m.width) == width && static_cast<DWORD>(m.height) == height &&
                      static_cast<DWORD>(m.bitsPerPixel) == bitsPerPixel);
  if (!known) return DDERR_INVALIDMODE;
  Mode next{static_cast<int>(width), static_cast<int>(height), static_cast<int>(bitsPerPixel)};
  Mode now = CurrentMode(*mState);
  if (next.width != now.width || next.height != now.height || next.bitsPerPixel != now.bitsPerPixel) {
    // Surfaces made for the old mode do not survive a mode change.
    for (Surface* s : mState->surfaces) s->MarkLost();
  }
  mState->mode = next;
  mState->modeSet = true;
  return DD_OK;
}

// The vertical blank comes at every whole refresh period of the clock;
// waiting for its beginning sleeps until the next one.
HRESULT DirectDraw::WaitForVerticalBlank(DWORD flags, HANDLE) {
  if (!(flags & DDWAITVB_BLOCKBEGIN)) return DD_OK;
  // At 60 Hz the period is 1000 / 60 = 16 ms, so at time 1000 the wait is 16 - 1000 % 16 = 8 ms. A
  // refresh rate of 0 counts as 1, and rates above 1000 give a period of 0 and no wait.
  DWORD period = 1000 / static_cast<DWORD>(std::max(GetKnobs().refreshRate, 1));
  if (period == 0) return DD_OK;
  DWORD now = win32::timeGetTime();
  win32::Sleep(period - now % period);
  return DD_OK;
}

// The caps argument is ignored, and either output may be null.
HRESULT DirectDraw::GetAvailableVidMem(DDSCAPS2*, DWORD* total, DWORD* free) {
  Guard guard(GlobalLock());
  if (total) *total = GetKnobs().videoMemoryTotal;
  if (free) *free = VideoMemoryFree();
  return DD_OK;
}

// While the object is not cooperative, this fails with DDERR_NOEXCLUSIVEMODE in exclusive mode and
// DDERR_WRONGMODE otherwise. Otherwise it restores the content of every lost surface.
HRESULT DirectDraw::RestoreAllSurfaces() {
  Guard guard(GlobalLock());
  if (!IsCooperative(*mState)) return mState->exclusive ? DDERR_NOEXCLUSIVEMODE : DDERR_WRONGMODE;
  for (Surface* s : mState->surfaces)
    if (s->Lost()) s->RestoreContent();
  return DD_OK;
}

// When the knobs hold a scripted sequence, its front is returned, and only the main thread
// consumes it. Once the sequence is empty, the answer comes from IsCooperative.
HRESULT DirectDraw::TestCooperativeLevel() {
  Guard guard(GlobalLock());
  Knobs& k = GetKnobs();
  if (!k.cooperativeSequence.empty()) {
    HRESULT next = k.cooperativeSequence.front();
    // Only the main thread walks the sequence; the cursor thread's checks
    // see the current answer.
    if (std::this_thread::get_id() == mState->mainThread)
      k.cooperativeSequence.erase(k.cooperativeSequence.begin());
    return next;
  }
  return IsCooperative(*mState) ? DD_OK : DDERR_NOEXCLUSIVEMODE;
}

// The driver name and description are copied from the knobs, cut to fit the fields. The device
// GUID puts the vendor id above the device id in its first field, so it changes with either knob.
HRESULT DirectDraw::GetDeviceIdentifier(DDDEVICEIDENTIFIER2* id, DWORD) {
  if (!id) return DDERR_INVALIDPARAMS;
  const Knobs& k = GetKnobs();
  *id = DDDEVICEIDENTIFIER2{};
  std::snprintf(id->szDriver, sizeof(id->szDriver), "%s", k.driverName.c_str());
  std::snprintf(id->szDescription, sizeof(id->szDescription), "%s", k.adapterDescription.c_str());
  id->liDriverVersion.HighPart = 0x00070000;
  id->liDriverVersion.LowPart = 0x00010000;
  id->dwVendorId = k.vendorId;
  id->dwDeviceId = k.deviceId;
  id->dwSubSysId = k.subSysId;
  id->dwRevision = k.revision;
  id->guidDeviceIdentifier = GUID{k.vendorId << 16 | k.deviceId, 0x51A7, 0x11D3, {0x9A, 0x40, 0, 0, 0, 0, 0, 1}};
  id->dwWHQLLevel = 1;
  return DD_OK;
}

}  // namespace detail

using namespace detail;

// Only IID_IDirectDraw7 is offered. A null GUID or one of the small DDCREATE values picks adapter
// 0. Otherwise the GUID must be one AdapterGuid gives for 1 up to the secondary adapter count,
// else DDERR_INVALIDDIRECTDRAWGUID. The injected failure is checked after the GUID, so a bad GUID
// is reported first.
HRESULT DirectDrawCreateEx(GUID* guid, void** directDraw, REFIID iid, IUnknown*) {
  if (!directDraw) return DDERR_INVALIDPARAMS;
  *directDraw = nullptr;
  if (!(iid == IID_IDirectDraw7)) return DDERR_INVALIDPARAMS;
  Guard guard(GlobalLock());
  int adapter = 0;
  // Small values stand for DDCREATE_HARDWAREONLY / DDCREATE_EMULATIONONLY:
  // both mean the default device here.
  if (reinterpret_cast<uintptr_t>(guid) <= DDCREATE_EMULATIONONLY) guid = nullptr;
  if (guid) {
    adapter = -1;
    for (int n = 1; n <= GetKnobs().secondaryAdapters; ++n)
      if (*guid == AdapterGuid(n)) adapter = n;
    if (adapter < 0) return DDERR_INVALIDDIRECTDRAWGUID;
  }
  if (HRESULT hr = Inject(Call::kDirectDrawCreate)) return hr;
  *directDraw = static_cast<IDirectDraw7*>(new DirectDraw(adapter));
  return DD_OK;
}

// The primary display comes first with a null GUID, and a callback returning false stops there.
// Secondary adapters follow only when the flags ask for attached or detached secondary devices,
// each with the GUID DirectDrawCreateEx accepts for it.
HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, DWORD flags) {
  if (!callback) return DDERR_INVALIDPARAMS;
  char description[] = "Primary Display Driver";
  char name[] = "display";
  if (!callback(nullptr, description, name, context, nullptr)) return DD_OK;
  if (!(flags & (DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES))) return DD_OK;
  for (int n = 1; n <= GetKnobs().secondaryAdapters; ++n) {
    GUID guid = AdapterGuid(n);
    char desc[64], driver[64];
    std::snprintf(desc, sizeof(desc), "Secondary Display Adapter %d", n);
    // Adapter n is named after display number n + 1.
    std::snprintf(driver, sizeof(driver), "\\\\.\\DISPLAY%d", n + 1);
    if (!callback(&guid, desc, driver, context, nullptr)) break;
  }
  return DD_OK;
}

}  // namespace dx
