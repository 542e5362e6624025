/*
 * Creates and drives a DirectDraw 7 display for a window. It runs either full screen with a flip
 * chain, or windowed with a primary surface, an offscreen back buffer and a clipper. Both creators
 * first release whatever the object held, so either can be called again to switch modes. Each
 * success records the window, the mode and the screen bounds, then clears the buffers to black.
 * Present later flips or blits the back buffer to those cached bounds, and CreateSurface makes
 * further surfaces from the same DirectDraw object.
 */
#include "engine/graphics/display/display.h"

#include <vector>

#include "engine/platform/dxerror.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/msgbox.h"
#include "oslayer/win32/window/window.h"

using namespace dx;

namespace {

// Passed with a step number (101 to 105, 201 to 204) to ReportDxError, so a reported failure names
// the step that failed.
constexpr const char* kFile = "ddutil";
// A positive value counts as success to FAILED(), so callers must compare against it exactly; it
// is returned only when the adapter index passes the end of the enumerated list.
constexpr HRESULT kNoAdapter = 1;  // private: the adapter walk ran out

// With the fpuprecision setting on, DDSCL_FPUPRESERVE asks DirectDraw to leave the floating-point
// control word as the program set it.
DWORD CooperativeExtra() { return IsEnabled("fpuprecision") ? DDSCL_FPUPRESERVE : 0; }

// Parallel vectors with one entry per enumerated device, in enumeration order; hasGuid is false
// where the callback got no GUID, as DirectDraw does for the primary device.
struct AdapterList {
  std::vector<bool> hasGuid;
  std::vector<GUID> guids;
};

BOOL CollectAdapter(GUID* guid, char*, char*, void* context, HMONITOR) {
  auto* list = static_cast<AdapterList*>(context);
  list->hasGuid.push_back(guid != nullptr);
  list->guids.push_back(guid ? *guid : GUID{});
  return win32::TRUE;
}

struct DepthSearch {
  int width, height, asked;
  int chosen = 0;
};

HRESULT PickMode(DDSURFACEDESC2* mode, void* context) {
  auto* s = static_cast<DepthSearch*>(context);
  int bits = static_cast<int>(mode->ddpfPixelFormat.dwRGBBitCount);
  // Modes of 14 bits or fewer, and modes of any other size, are skipped.
  if (bits <= 14 || static_cast<int>(mode->dwWidth) != s->width || static_cast<int>(mode->dwHeight) != s->height)
    return DDENUMRET_OK;
  // An exact depth match ends the enumeration at once.
  if (bits == s->asked) {
    s->chosen = bits;
    return DDENUMRET_CANCEL;
  }
  // Otherwise the first matching mode is kept, but 16 bits overrides it. Asked 32 with only 24 and
  // 16 on offer gives 16, in either order.
  if (s->chosen == 0 || bits == 16) s->chosen = bits;
  return DDENUMRET_OK;
}

HRESULT FillBlack(IDirectDrawSurface7* surface) {
  DDBLTFX fx{};
  fx.dwSize = sizeof(fx);
  fx.dwFillColor = 0;
  return surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

}  // namespace

// The qualified call runs this class's own release.
CDisplay::~CDisplay() { CDisplay::ReleaseObjects(); }

// The back buffer goes before the front buffer it belongs to, and the cooperative level returns to
// normal before DirectDraw itself is released. Every pointer is nulled, so a second call does
// nothing.
void CDisplay::ReleaseObjects() {
  if (mBackBuffer) mBackBuffer->Release();
  mBackBuffer = nullptr;
  if (mFrontBuffer) mFrontBuffer->Release();
  mFrontBuffer = nullptr;
  if (mDirectDraw) {
    mDirectDraw->SetCooperativeLevel(mWindow, DDSCL_NORMAL);
    mDirectDraw->Release();
    mDirectDraw = nullptr;
  }
}

// The high 16 bits of flags give the first adapter to try and the low 16 bits are the creation
// flags: 0x00020001 starts at adapter 2 with flag bits 1.
HRESULT CDisplay::CreateFullScreenDisplay(HWND window, int width, int height, int depth, int flags) {
  // Each failing adapter hands on to the next one in the enumeration.
  for (int adapter = (flags >> 16) & 0xFFFF;; ++adapter) {
    HRESULT hr = TryFullScreen(window, width, height, depth, flags & 0xFFFF, adapter);
    if (hr == DD_OK) return DD_OK;
    // Any failure other than running out moves on to the next index; only the end of the list
    // stops the loop.
    if (hr != kNoAdapter) continue;
    LogPrintf("Failed to create a DirectDraw device after trying all GUIDs");
    // The message box appears only if this object has never created a display, so a later mode
    // switch that fails only logs.
    if (!mEverSucceeded)
      win32::MessageBoxA(window,
                         "Sorry, but this product isn't compatible with your display. Try using a different "
                         "display (for instance, the main display in your laptop), if you have the option.",
                         "Error", win32::MB_ICONERROR);
    return win32::E_FAIL;
  }
}

HRESULT CDisplay::TryFullScreen(HWND window, int width, int height, int depth, int flags, int adapter) {
  // Releases anything a previous attempt left, so each adapter starts from nothing.
  ReleaseObjects();
  // 1. DirectDraw for the adapter.
  HRESULT hr;
  // Adapter 0 is the default device; any other index names a position in the enumerated list.
  if (adapter == 0) {
    hr = DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&mDirectDraw), IID_IDirectDraw7, nullptr);
  } else {
    AdapterList list;
    DirectDrawEnumerateExA(CollectAdapter, &list,
                           DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES);
    size_t at = static_cast<size_t>(adapter);
    while (at < list.hasGuid.size() && !list.hasGuid[at]) ++at;
    if (at >= list.hasGuid.size()) return kNoAdapter;
    hr = DirectDrawCreateEx(&list.guids[at], reinterpret_cast<void**>(&mDirectDraw), IID_IDirectDraw7, nullptr);
  }
  if (FAILED(hr)) {
    mDirectDraw = nullptr;
    ReportDxError(hr, kFile, 101);
    return hr;
  }
  // 2. Exclusive mode.
  hr = mDirectDraw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | CooperativeExtra());
  if (FAILED(hr)) {
    ReportDxError(hr, kFile, 102);
    return hr;
  }
  // 3. Small video memories get 16-bit colour.
  DDCAPS caps{};
  caps.dwSize = sizeof(caps);
  // Under 16 MiB of free video memory, any request above 16 bits is cut to 16.
  if (SUCCEEDED(mDirectDraw->GetCaps(&caps, nullptr)) && caps.dwVidMemFree < 0x1000000u && depth > 16) depth = 16;
  // 4. The mode.
  int chosen = ChooseDepth(width, height, depth);
  hr = mDirectDraw->SetDisplayMode(width, height, chosen, 0, 0);
  if (FAILED(hr)) {
    LogPrintf("Failed to create screen at %d bpp.", depth);
    ReportDxError(hr, kFile, 103);
    return hr;
  }
  LogPrintf("Created screen at %d bpp.", depth);
  // 5. The flip chain, antialiased when asked and possible.
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.dwBackBufferCount = 1;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
  if (flags & kFlagAntialias) desc.ddsCaps.dwCaps2 = DDSCAPS2_HINTANTIALIASING;
  // One complex primary with one attached back buffer forms the flip chain that Flip in Present
  // swaps.
  hr = mDirectDraw->CreateSurface(&desc, &mFrontBuffer, nullptr);
  if (FAILED(hr)) {
    mFrontBuffer = nullptr;
    LogPrintf("FAILED to create front buffer with DDSCAPS2_ENABLEALPHACHANNEL");
    // Retries once without the antialiasing hint before giving up.
    desc.ddsCaps.dwCaps2 = 0;
    hr = mDirectDraw->CreateSurface(&desc, &mFrontBuffer, nullptr);
    if (FAILED(hr)) {
      mFrontBuffer = nullptr;
      ReportDxError(hr, kFile, 104);
      return hr;
    }
  }
  DDSCAPS2 backCaps{DDSCAPS_BACKBUFFER, 0, 0, 0};
  hr = mFrontBuffer->GetAttachedSurface(&backCaps, &mBackBuffer);
  if (FAILED(hr)) {
    mBackBuffer = nullptr;
    ReportDxError(hr, kFile, 105);
    return hr;
  }
  // GetAttachedSurface already counted the reference we keep.
  mWindow = window;
  mWindowed = false;
  // Full screen bounds are the whole screen, read from the system metrics.
  UpdateBounds();
  FillBlack(mBackBuffer);
  // Both buffers of the chain are cleared, so the first flip shows black either way.
  FillBlack(mFrontBuffer);
  mEverSucceeded = true;
  return DD_OK;
}

int CDisplay::ChooseDepth(int width, int height, int depth) {
  DepthSearch search{width, height, depth};
  mDirectDraw->EnumDisplayModes(0, nullptr, &search, PickMode);
  return search.chosen ? search.chosen : depth;
}

void CDisplay::FitWindow(HWND window, int width, int height) {
  DWORD style = static_cast<DWORD>(win32::GetWindowLongA(window, win32::GWL_STYLE));
  style = (style & ~win32::WS_POPUP) | win32::WS_CAPTION | win32::WS_THICKFRAME | win32::WS_MINIMIZEBOX;
  win32::SetWindowLongA(window, win32::GWL_STYLE, static_cast<LONG>(style));
  DWORD exStyle = static_cast<DWORD>(win32::GetWindowLongA(window, win32::GWL_EXSTYLE));
  RECT r{0, 0, width, height};
  win32::AdjustWindowRectEx(&r, style, win32::GetMenu(window) != nullptr, exStyle);
  win32::SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                      win32::SWP_NOMOVE | win32::SWP_NOZORDER | win32::SWP_NOACTIVATE);
  win32::SetWindowPos(window, win32::HWND_NOTOPMOST, 0, 0, 0, 0,
                      win32::SWP_NOMOVE | win32::SWP_NOSIZE | win32::SWP_NOACTIVATE);
  RECT work{};
  win32::SystemParametersInfoA(win32::SPI_GETWORKAREA, 0, &work, 0);
  RECT now{};
  win32::GetWindowRect(window, &now);
  int x = now.left < work.left ? work.left : now.left;
  int y = now.top < work.top ? work.top : now.top;
  if (x != now.left || y != now.top)
    win32::SetWindowPos(window, nullptr, x, y, 0, 0, win32::SWP_NOSIZE | win32::SWP_NOZORDER | win32::SWP_NOACTIVATE);
}

HRESULT CDisplay::CreateWindowedDisplay(HWND window, HWND clipWindow, int width, int height, bool forceVideoMemory,
                                        int flags) {
  ReleaseObjects();
  // Windowed mode always uses the default device.
  HRESULT hr = DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&mDirectDraw), IID_IDirectDraw7, nullptr);
  if (FAILED(hr)) {
    mDirectDraw = nullptr;
    return hr;
  }
  if (FAILED(mDirectDraw->SetCooperativeLevel(window, DDSCL_NORMAL | CooperativeExtra()))) return win32::E_FAIL;
  // Unless embedded, the window gets a normal frame sized so its client area is width by height.
  if (!(flags & kFlagEmbedded)) FitWindow(window, width, height);

  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS;
  // In windowed mode the primary surface is the whole desktop; the clipper attached below keeps
  // blits inside the window.
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  hr = mDirectDraw->CreateSurface(&desc, &mFrontBuffer, nullptr);
  if (FAILED(hr)) {
    mFrontBuffer = nullptr;
    ReportDxError(hr, kFile, 201);
    return hr;
  }
  desc = DDSURFACEDESC2{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = width;
  desc.dwHeight = height;
  // The back buffer has the requested size; Present stretches it to the window's current client
  // rectangle.
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | (forceVideoMemory ? DDSCAPS_VIDEOMEMORY : 0);
  if (flags & kFlagAntialias) desc.ddsCaps.dwCaps2 = DDSCAPS2_HINTANTIALIASING;
  hr = mDirectDraw->CreateSurface(&desc, &mBackBuffer, nullptr);
  if (FAILED(hr)) {
    mBackBuffer = nullptr;
    ReportDxError(hr, kFile, 202);
    return hr;
  }
  IDirectDrawClipper* clipper = nullptr;
  hr = mDirectDraw->CreateClipper(0, &clipper, nullptr);
  if (FAILED(hr)) {
    ReportDxError(hr, kFile, 203);
    return hr;
  }
  // Clips to clipWindow when given, otherwise to the window itself.
  hr = clipper->SetHWnd(0, clipWindow ? clipWindow : window);
  if (SUCCEEDED(hr)) hr = mFrontBuffer->SetClipper(clipper);
  // Released whether or not attaching succeeded, so a failed attach leaks nothing.
  clipper->Release();  // the primary surface holds it now
  if (FAILED(hr)) {
    ReportDxError(hr, kFile, 204);
    return hr;
  }
  mWindow = window;
  mWindowed = true;
  UpdateBounds();
  FillBlack(mBackBuffer);
  mEverSucceeded = true;
  return DD_OK;
}

HRESULT CDisplay::Present() {
  // Fails when no display has been created or the last creation stopped part way.
  if (!mFrontBuffer || !mBackBuffer) return win32::E_POINTER;
  for (;;) {
    HRESULT hr;
    if (mWindowed) {
      // A minimised window has no area on the screen: there is nothing to
      // show, and a blit to its empty rectangle would only fail.
      if (mWindowBounds.right <= mWindowBounds.left || mWindowBounds.bottom <= mWindowBounds.top) return DD_OK;
      DDBLTFX fx{};
      fx.dwSize = sizeof(fx);
      fx.dwDDFX = DDBLTFX_NOTEARING;
      hr = mFrontBuffer->Blt(&mWindowBounds, mBackBuffer, nullptr, DDBLT_WAIT | DDBLT_DDFX, &fx);
    } else {
      hr = mFrontBuffer->Flip(nullptr, 0);
    }
    // Retries until the previous flip or blit has finished.
    if (hr == DDERR_WASSTILLDRAWING) continue;
    if (hr == DDERR_SURFACELOST) {
      // Restores both surfaces but still returns the lost-surface error, so the caller knows their
      // contents are gone and must redraw.
      mFrontBuffer->Restore();
      mBackBuffer->Restore();
    }
    return hr;
  }
}

void CDisplay::UpdateBounds() {
  if (mWindowed) {
    // Client coordinates start at 0, 0; both corners are converted so the rectangle is in screen
    // coordinates, which the primary surface blit needs.
    win32::GetClientRect(mWindow, &mWindowBounds);
    POINT topLeft{mWindowBounds.left, mWindowBounds.top};
    POINT bottomRight{mWindowBounds.right, mWindowBounds.bottom};
    win32::ClientToScreen(mWindow, &topLeft);
    win32::ClientToScreen(mWindow, &bottomRight);
    mWindowBounds = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  } else {
    mWindowBounds = RECT{0, 0, win32::GetSystemMetrics(win32::SM_CXSCREEN), win32::GetSystemMetrics(win32::SM_CYSCREEN)};
  }
}

POINT CDisplay::GetWindowOrigin() {
  UpdateBounds();
  return POINT{mWindowBounds.left, mWindowBounds.top};
}

// On success the caller owns *out; on any failure *out is left null, once out itself is valid.
HRESULT CDisplay::CreateSurface(CSurface** out, int width, int height, const DDPIXELFORMAT* format,
                                const DDSCAPS2* caps) {
  if (!mDirectDraw) return win32::E_POINTER;
  if (!out) return win32::E_INVALIDARG;
  *out = nullptr;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = width;
  desc.dwHeight = height;
  // Given caps replace the default wholesale; without them the surface is plain offscreen.
  if (caps) {
    desc.ddsCaps = *caps;
  } else {
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  }
  if (format) {
    // The pixel format is applied only when given; otherwise it follows the display's.
    desc.dwFlags |= DDSD_PIXELFORMAT;
    desc.ddpfPixelFormat = *format;
  }
  auto* surface = new CSurface;
  HRESULT hr = surface->Create(mDirectDraw, &desc);
  if (FAILED(hr)) {
    // A surface that failed to create is deleted here, so a failure hands nothing to the caller.
    delete surface;
    return hr;
  }
  *out = surface;
  return hr;
}
