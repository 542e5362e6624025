/*
 * Builds and runs a Direct3D 7 context on top of CDisplay. Create takes the mouse mutex, then
 * CreateLocked drops any earlier context and checks the desktop's size and colour count. It makes
 * a full-screen or windowed display, reads the resulting mode, picks a device by enumeration,
 * attaches a depth buffer to the back buffer, creates the device and checks its texture limit.
 * Some failures set members (mNoWindowMemory, mForceVideoMemory, mDesktopColours, mFewColours)
 * that steer later attempts. Present and PrepareBackBuffer draw or erase the software cursor
 * around the display's own work, under the same mutex.
 */
#include "engine/graphics/display/dxcontext.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/graphics/display/platformlinks.h"
#include "engine/platform/dxerror.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/gdi.h"
#include "oslayer/win32/sync.h"
#include "oslayer/win32/window/window.h"

using namespace dx;

namespace {

constexpr const char* kFile = "directx";

// With no platform record these three answer not embedded, no host window and a scale of 1.
bool IsEmbedded() { return PlatformRecord() && PlatformRecord()->embedded; }
bool HasHostWindow() { return PlatformRecord() && PlatformRecord()->hostWindow; }
float HostScale() { return PlatformRecord() ? PlatformRecord()->viewportScaleX.load() : 1.0f; }

// Shared between ChooseDevice and PickDevice during enumeration. depthBit is the DDBD_ flag for
// the display's depth, and embedded lets software devices qualify.
struct DeviceSearch {
  DWORD depthBit;
  bool embedded;
  bool found = false;
  bool hardware = false;
  D3DDEVICEDESC7 desc{};
};

// A device must draw Gouraud colour at the display's depth, and in hardware
// unless the game is embedded; a hardware device with T&L ends the search.
HRESULT PickDevice(char*, char*, D3DDEVICEDESC7* desc, void* context) {
  auto* s = static_cast<DeviceSearch*>(context);
  bool hardware = (desc->dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
  if (!hardware && !s->embedded) return D3DENUMRET_OK;
  if (!(desc->dwDeviceRenderBitDepth & s->depthBit)) return D3DENUMRET_OK;
  if (!(desc->dpcTriCaps.dwShadeCaps & D3DPSHADECAPS_COLORGOURAUDRGB)) return D3DENUMRET_OK;
  s->found = true;
  s->hardware = hardware;
  s->desc = *desc;
  // Every qualifying device overwrites the previous one. So unless a hardware T&L device stops the
  // search, the last qualifying device enumerated is kept.
  if (hardware && (desc->dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) return D3DENUMRET_CANCEL;
  return D3DENUMRET_OK;
}

// Flags must equal DDPF_ZBUFFER exactly, so formats with other flags such as stencil bits are
// passed over. The first remaining format of at least 16 bits wins; with none, the zeroed format
// set by CreateDepthBuffer stays.
HRESULT PickDepthFormat(DDPIXELFORMAT* format, void* context) {
  if (format->dwFlags == DDPF_ZBUFFER && format->dwZBufferBitDepth >= 16) {
    *static_cast<DDPIXELFORMAT*>(context) = *format;
    return D3DENUMRET_CANCEL;
  }
  return D3DENUMRET_OK;
}

// Any depth other than 8, 16 or 24 maps to DDBD_32.
DWORD DepthBit(DWORD bits) {
  switch (bits) {
    case 8: return DDBD_8;
    case 16: return DDBD_16;
    case 24: return DDBD_24;
    default: return DDBD_32;
  }
}

// Rounds to the nearest pixel: 333 at a scale of 1.5 gives 499.5, plus 0.5, truncated to 500.
int Scaled(int size) { return static_cast<int>(static_cast<float>(size) * HostScale() + 0.5f); }

}  // namespace

// The fresh GUID in the name gives each context its own named mutex rather than one shared by name
// with other contexts.
TDXContext::TDXContext() {
  unsigned char guid[16];
  TPlatform::CreateGuid(guid);
  uint32_t words[4];
  std::memcpy(words, guid, sizeof(words));
  char name[96];
  std::snprintf(name, sizeof(name), "TDXContextMouseMutex:%x:%x:%x:%x", words[0], words[1], words[2], words[3]);
  mMouseMutex = win32::CreateMutexA(nullptr, win32::FALSE, name);
  ReadDesktopMode();
}

TDXContext::~TDXContext() {
  ReleaseCursor();
  Release();
  if (mMouseMutex) win32::CloseHandle(mMouseMutex);
  mStandardImage.reset();
  mDirectImage.reset();
}

// NUMCOLORS is -1 on desktops above 8 bits per pixel; CreateLocked reads that as not palettised.
void TDXContext::ReadDesktopMode() {
  win32::HDC dc = win32::GetDC(nullptr);
  SetDesktopMode(win32::GetDeviceCaps(dc, win32::NUMCOLORS), win32::GetDeviceCaps(dc, win32::HORZRES),
                 win32::GetDeviceCaps(dc, win32::VERTRES));
  win32::ReleaseDC(nullptr, dc);
}

void TDXContext::SetDesktopMode(int colours, int width, int height) {
  mDesktopColours = colours;
  mDesktopWidth = width;
  mDesktopHeight = height;
}

// For example, an 800x600 client never fits on an 800x600 desktop, because one edge and one frame
// width (plus the caption vertically) are added.
bool TDXContext::IsDesktopTooSmall(int clientWidth, int clientHeight) const {
  using win32::GetSystemMetrics;
  return mDesktopWidth < clientWidth + GetSystemMetrics(win32::SM_CXEDGE) + GetSystemMetrics(win32::SM_CXFRAME) ||
         mDesktopHeight < clientHeight + GetSystemMetrics(win32::SM_CYEDGE) + GetSystemMetrics(win32::SM_CYFRAME) +
                              GetSystemMetrics(win32::SM_CYCAPTION);
}

// Undoes creation in reverse: device, then Direct3D, then the display mode and display objects.
// Pointers are nulled, so a repeated call skips them.
void TDXContext::Release() {
  if (mDevice) mDevice->Release();
  mDevice = nullptr;
  if (mDirect3D) mDirect3D->Release();
  mDirect3D = nullptr;
  if (mDisplay.GetDirectDraw()) mDisplay.GetDirectDraw()->RestoreDisplayMode();
  // The cursor's surfaces go with the display; the images stay and are set
  // again on the next display.
  ReleaseCursorSurfaces();
  mCursorDrawn = false;
  if (HasCursorImage()) mCursorLost = true;
  mDisplay.ReleaseObjects();
  // A null window invalidates every window, so the desktop repaints after the mode change.
  win32::InvalidateRect(nullptr, nullptr, win32::TRUE);
}

// A host window forces a windowed display and clears mNoWindowMemory, so windowed creation is
// tried again. If the wait does not return WAIT_OBJECT_0, creation still runs but the mutex is not
// released.
bool TDXContext::Create(HWND window, bool fullScreen, int width, int height, int depth, int flags) {
  if (HasHostWindow()) {
    fullScreen = false;
    mNoWindowMemory = false;
  }
  bool locked = win32::WaitForSingleObject(mMouseMutex, win32::INFINITE) == win32::WAIT_OBJECT_0;
  bool ok = CreateLocked(window, fullScreen, width, height, depth, flags);
  if (locked) win32::ReleaseMutex(mMouseMutex);
  return ok;
}

bool TDXContext::CreateLocked(HWND window, bool fullScreen, int width, int height, int depth, int flags) {
  Release();
  ReadDesktopMode();
  // Only windowed creation needs room on the desktop; full screen sets its own mode.
  if (!IsEmbedded() && IsDesktopTooSmall(width, height) && !fullScreen) return false;
  // Any value other than -1 is a palette desktop. 16 colours or fewer are refused outright and
  // noted in mFewColours; more allow only full screen.
  if (mDesktopColours != -1) {
    if (mDesktopColours <= 16) {
      mFewColours = true;
      return false;
    }
    if (!fullScreen) return false;  // a palettised desktop
  }
  // Once a windowed display ran out of video memory, windowed creation stays refused until a host
  // window clears the flag.
  if (mNoWindowMemory && !fullScreen) return false;

  int surfaceWidth = width, surfaceHeight = height;
  if (fullScreen) {
    HRESULT hr = mDisplay.CreateFullScreenDisplay(window, width, height, depth, flags);
    if (FAILED(hr)) {
      ReportDxError(hr, kFile, 301);
      return false;
    }
  } else {
    // The depth buffer below gets these same scaled sizes, so it matches the back buffer.
    if (IsEmbedded()) {
      surfaceWidth = Scaled(width);
      surfaceHeight = Scaled(height);
    }
    HRESULT hr =
        mDisplay.CreateWindowedDisplay(window, mClipWindow, surfaceWidth, surfaceHeight, mForceVideoMemory, flags);
    if (FAILED(hr)) {
      if (hr == DDERR_OUTOFVIDEOMEMORY) mNoWindowMemory = true;
      ReportDxError(hr, kFile, 302);
      return false;
    }
  }
  // The real mode is read after creation because CDisplay may choose another depth than asked (16
  // for 32). ChooseDevice matches devices against this mode.
  mDisplayMode = DDSURFACEDESC2{};
  mDisplayMode.dwSize = sizeof(mDisplayMode);
  GetDirectDraw()->GetDisplayMode(&mDisplayMode);

  HRESULT hr = GetDirectDraw()->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&mDirect3D));
  if (FAILED(hr)) {
    mDirect3D = nullptr;
    ReportDxError(hr, kFile, 303);
    return false;
  }
  if (!ChooseDevice()) return false;
  if (!CreateDepthBuffer(fullScreen, surfaceWidth, surfaceHeight)) return false;

  // Two failures are not reported but change the next attempt. Surface not in video memory sets
  // mForceVideoMemory for the next windowed display. No palette attached sets mDesktopColours to
  // 32, which the check above then treats as a palette desktop and allows only full screen.
  hr = mDirect3D->CreateDevice(mDeviceDesc.deviceGUID, GetBackBuffer(), &mDevice);
  if (FAILED(hr)) {
    mDevice = nullptr;
    if (hr == D3DERR_SURFACENOTINVIDMEM) {
      mForceVideoMemory = true;
    } else if (hr == DDERR_NOPALETTEATTACHED) {
      mDesktopColours = 32;  // the display handler then treats the desktop as palettised
    } else {
      ReportDxError(hr, kFile, 306);
    }
    return false;
  }
  ResetCursorStateLocked();
  mCursorOnBackBuffer = false;
  D3DDEVICEDESC7 caps{};
  mDevice->GetCaps(&caps);
  // The device is released again here, so this failure leaves no context behind.
  if (caps.dwMaxTextureWidth < 1024 || caps.dwMaxTextureHeight < 1024) {
    LogPrintf("TDXContext::Create - context does not support 1024x1024 textures! Failing!");
    Release();
    return false;
  }
  LogDeviceIdentifier();
  return true;
}

bool TDXContext::ChooseDevice() {
  DeviceSearch search{DepthBit(mDisplayMode.ddpfPixelFormat.dwRGBBitCount), IsEmbedded()};
  mDirect3D->EnumDevices(PickDevice, &search);
  mHardwareDevice = search.found && search.hardware;
  if (search.found) mDeviceDesc = search.desc;
  // Outside embedding only a hardware device will do; embedded, a software one is accepted.
  if (!mHardwareDevice && !IsEmbedded()) {
    LogPrintf("TDXContext::Create failed! Could not find a hardware renderer.");
    return false;
  }
  // Embedded with no qualifying device at all: nothing to create one from.
  return search.found;
}

bool TDXContext::CreateDepthBuffer(bool fullScreen, int width, int height) {
  mDepthFormat = DDPIXELFORMAT{};
  mDirect3D->EnumZBufferFormats(mDeviceDesc.deviceGUID, PickDepthFormat, &mDepthFormat);
  // Hardware devices get the depth buffer in video memory, software devices in system memory.
  DDSCAPS2 caps{DDSCAPS_ZBUFFER | (mHardwareDevice ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY), 0, 0, 0};
  CSurface* depth = nullptr;
  HRESULT hr = mDisplay.CreateSurface(&depth, width, height, &mDepthFormat, &caps);
  if (FAILED(hr)) {
    if (!fullScreen && hr == DDERR_OUTOFVIDEOMEMORY) mNoWindowMemory = true;
    ReportDxError(hr, kFile, 304);
    return false;
  }
  hr = GetBackBuffer()->AddAttachedSurface(depth->GetSurface());
  // A failed attachment is reported, yet the function still answers true and creation goes on.
  if (FAILED(hr)) ReportDxError(hr, kFile, 305);
  delete depth;  // the attachment keeps the surface alive
  return true;
}

void TDXContext::LogDeviceIdentifier() {
  DDDEVICEIDENTIFIER2 id{};
  if (FAILED(GetDirectDraw()->GetDeviceIdentifier(&id, 0))) return;
  // The last byte is forced to zero in case the driver fills the whole array.
  id.szDriver[sizeof(id.szDriver) - 1] = 0;
  id.szDescription[sizeof(id.szDescription) - 1] = 0;
  uint32_t g[4];
  std::memcpy(g, &id.guidDeviceIdentifier, sizeof(g));
  char text[1400];
  std::snprintf(text, sizeof(text),
                "Device identifier:  \n  Driver: '%s'\n  Description: '%s'\n  Version: %x:%x\n  Vendor ID: %x (%d)\n"
                "  Device ID: %x (%d)\n  SubSys:  : %x (%d)\n  Revision:  %x (%d)\n  GUID:      %x:%x:%x:%x\n",
                id.szDriver, id.szDescription, static_cast<unsigned>(id.liDriverVersion.HighPart),
                static_cast<unsigned>(id.liDriverVersion.LowPart), id.dwVendorId, static_cast<int>(id.dwVendorId),
                id.dwDeviceId, static_cast<int>(id.dwDeviceId), id.dwSubSysId, static_cast<int>(id.dwSubSysId),
                id.dwRevision, static_cast<int>(id.dwRevision), g[0], g[1], g[2], g[3]);
  LogPrintf("%s", text);
  std::string description = id.szDescription;
  // These chipsets draw indexed vertex lists wrongly.
  if (description.find("Intel") != std::string::npos &&
      (description.find("82810E") != std::string::npos || description.find("82845") != std::string::npos ||
       description.find(" 965 ") != std::string::npos))
    SetConfig("brokenindexedverts", "1");
}

// Everything runs under the mouse lock so the cursor cannot move between drawing and erasing it.
// Bounds are refreshed first so a windowed frame lands where the window is now. A lost cursor
// image or failed cursor surfaces only leave the cursor out of this frame.
HRESULT TDXContext::Present() {
  LockMouse(win32::INFINITE);
  mDisplay.UpdateBounds();
  // Cursor images that cannot be set again, or surfaces that cannot be made,
  // leave the frame without the cursor; the frame is still shown.
  if (mCursorLost) RestoreMouseImage();
  bool withCursor = !mCursorLost;
  if (withCursor && mCursorRecreate) withCursor = CreateCursorSurfaces();
  if (withCursor) {
    mCursorDrawn = false;
    DrawCursor(-1, -1, true);
  }
  // The vertical-blank wait only applies in a window; full screen presents by flipping.
  if (mDisplay.IsWindowed() && mVSync && GetDirectDraw())
    GetDirectDraw()->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
  HRESULT hr = mDisplay.Present();
  // mCursorOnBackBuffer is true only while the cursor is erased from the back buffer after a
  // windowed present. mCursorDrawn is set again because the window still shows the cursor.
  if (mDisplay.IsWindowed()) {
    mCursorOnBackBuffer = true;
    if (mCursorDrawn) {
      // The window shows the cursor now; the back buffer gets its clean
      // picture back for the next partial redraw.
      EraseCursorFromBackBuffer();
      mCursorDrawn = true;
    }
  }
  mCursorOnBackBuffer = false;
  UnlockMouse();
  return hr;
}

// Clears with depth 1.0 and stencil 0. Without a device it does nothing.
void TDXContext::ClearDepth(DWORD flags) {
  if (!mDevice) return;
  HRESULT hr = mDevice->Clear(0, nullptr, flags, 0, 1.0f, 0);
  if (FAILED(hr)) ReportDxError(hr, kFile, 310);
}

// A windowed back buffer is never flipped and still holds the last frame. In full screen the front
// is copied back so partial redraws start from what is shown, then the copied cursor is removed.
HRESULT TDXContext::PrepareBackBuffer() {
  if (mDisplay.IsWindowed()) return DD_OK;
  IDirectDrawSurface7* back = GetBackBuffer();
  IDirectDrawSurface7* front = GetFrontBuffer();
  if (!back || !front) return win32::E_POINTER;
  LockMouse(win32::INFINITE);
  HRESULT hr = back->BltFast(0, 0, front, nullptr, DDBLTFAST_WAIT);
  // The copy shows the cursor the front buffer had; the frame starts without.
  if (SUCCEEDED(hr)) EraseCursorFromBackBuffer();
  UnlockMouse();
  return hr;
}
