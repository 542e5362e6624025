/*
 * The emulated display's mode, metrics and monitor queries, all kept in the shared user State
 * under its lock. Configure sets the starting mode and work area. ChangeDisplayMode and
 * RestoreDisplayMode both go through SetModeAndBroadcast, which updates the mode, republishes it
 * with SetScreenInfo, and then sends WM_DISPLAYCHANGE to a copy of the top-level window list.
 * While a changed mode is active, the work area is the whole screen, and size answers read the
 * current mode rather than the starting settings.
 */
#include "oslayer/win32/desktop.h"

#include "oslayer/win32/gdi.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/userstate.h"

namespace win32 {

using namespace user;

namespace {

// Frame and caption sizes of the classic look.
constexpr int kFrame = 4;
constexpr int kFixedFrame = 3;
constexpr int kCaption = 23;
constexpr int kEdge = 2;

// The one monitor's handle; the MonitorFrom* calls return it, and GetMonitorInfoA accepts no
// other.
const HMONITOR kMonitor = HandleFromValue<HMONITOR>(0x10001);

void InstallScreenInfoLocked(State& state) {
  ScreenInfo info;
  info.width = state.modeWidth;
  info.height = state.modeHeight;
  info.bitsPerPixel = state.modeBits;
  // Above 8 bits the colour count is -1; at 8 bits it is 1 << 8 = 256.
  info.numColors = state.modeBits > 8 ? -1 : (1 << state.modeBits);
  SetScreenInfo(info);
}

// The work area, clipped to the screen as it is now.
RECT WorkAreaLocked(const State& state) {
  // A full-screen mode has no taskbar, so its work area is the whole mode: 640 by 480 gives {0, 0,
  // 640, 480}.
  if (state.modeChanged) return RECT{0, 0, state.modeWidth, state.modeHeight};
  return state.desktop.workArea;
}

void BroadcastDisplayChange(int bits, int width, int height) {
  std::vector<HWND> tops;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    // The list is copied so the lock is not held while messages go out, since handlers may call
    // functions here that take the same lock.
    tops = state.topLevel;
  }
  for (HWND hwnd : tops) {
    SendMessageW(hwnd, WM_DISPLAYCHANGE, static_cast<WPARAM>(bits),
                 MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
  }
}

void SetModeAndBroadcast(int width, int height, int bits, bool changed) {
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    // When the size and depth are unchanged, only the flag is updated: no screen info is installed
    // and no message is sent.
    if (state.modeWidth == width && state.modeHeight == height && state.modeBits == bits) {
      state.modeChanged = changed;
      return;
    }
    state.modeWidth = width;
    state.modeHeight = height;
    state.modeBits = bits;
    state.modeChanged = changed;
    InstallScreenInfoLocked(state);
  }
  BroadcastDisplayChange(bits, width, height);
}

}  // namespace

namespace user {

int FixedMetric(int index) {
  switch (index) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME: return kFixedFrame;
    case SM_CXFRAME:
    case SM_CYFRAME: return kFrame;
    case SM_CXEDGE:
    case SM_CYEDGE: return kEdge;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 20;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXMINIMIZED: return 160;
    case SM_CYMINIMIZED: return 28;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS: return 1;
    case SM_CMOUSEBUTTONS: return 5;
    default: return 0;
  }
}

}  // namespace user

int GetSystemMetrics(int index) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  const RECT work = WorkAreaLocked(state);
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN: return state.modeWidth;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return state.modeHeight;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN: return 0;
    case SM_CXFULLSCREEN: return work.right - work.left;
    // With the default 728-row work area this is 728 - 0 - 23 = 705.
    case SM_CYFULLSCREEN: return work.bottom - work.top - kCaption;
    // A maximized window's frame hangs off each side: 1024 - 0 + 2 * 4 = 1032 for the default work
    // area.
    case SM_CXMAXIMIZED: return work.right - work.left + 2 * kFrame;
    case SM_CYMAXIMIZED: return work.bottom - work.top + 2 * kFrame;
    default: return user::FixedMetric(index);
  }
}

BOOL SystemParametersInfoA(UINT action, UINT, void* out, UINT) {
  // Every action writes through `out`, so a null one fails before the action is looked at; unknown
  // actions also answer FALSE.
  if (out == nullptr) return FALSE;
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  switch (action) {
    case SPI_GETWORKAREA: *static_cast<RECT*>(out) = WorkAreaLocked(state); return TRUE;
    case SPI_GETMOUSEHOVERTIME: *static_cast<UINT*>(out) = 400; return TRUE;
    case SPI_GETMOUSEHOVERWIDTH:
    case SPI_GETMOUSEHOVERHEIGHT: *static_cast<UINT*>(out) = 4; return TRUE;
    default: return FALSE;
  }
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  LockedWindow window(hwnd);
  State& state = window.GetState();
  // A handle that names no window still gets the monitor unless the caller asked for null.
  if (!window) return flags == MONITOR_DEFAULTTONULL ? nullptr : kMonitor;
  RECT rect = WindowRectOnScreenLocked(*window);
  // The window counts as on screen when any part of its screen rectangle overlaps 0..width by
  // 0..height; edges that only touch from outside do not count.
  bool overlaps = rect.right > 0 && rect.bottom > 0 && rect.left < state.modeWidth && rect.top < state.modeHeight;
  return overlaps || flags != MONITOR_DEFAULTTONULL ? kMonitor : nullptr;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  bool inside = point.x >= 0 && point.y >= 0 && point.x < state.modeWidth && point.y < state.modeHeight;
  return inside || flags != MONITOR_DEFAULTTONULL ? kMonitor : nullptr;
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
  // cbSize must be at least the size of MONITORINFO before anything is written.
  if (monitor != kMonitor || info == nullptr || info->cbSize < sizeof(MONITORINFO)) return FALSE;
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  info->rcMonitor = RECT{0, 0, state.modeWidth, state.modeHeight};
  info->rcWork = WorkAreaLocked(state);
  info->dwFlags = MONITORINFOF_PRIMARY;
  return TRUE;
}

namespace desktop {

void Configure(const Settings& settings) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.desktop = settings;
  state.modeWidth = settings.width;
  state.modeHeight = settings.height;
  state.modeBits = settings.bitsPerPixel;
  state.modeChanged = false;
  InstallScreenInfoLocked(state);
}

Settings GetSettings() {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.desktop;
}

void ChangeDisplayMode(int width, int height, int bitsPerPixel) {
  SetModeAndBroadcast(width, height, bitsPerPixel, true);
  backend::GetBackend().SetFullScreen(true, width, height);
}

void RestoreDisplayMode() {
  Settings settings = GetSettings();
  // Goes back to the Configure settings and clears modeChanged, so the stored work area applies
  // again.
  SetModeAndBroadcast(settings.width, settings.height, settings.bitsPerPixel, false);
  backend::GetBackend().SetFullScreen(false, settings.width, settings.height);
}

}  // namespace desktop
}  // namespace win32
