/*
 * Creates and serves the program's window, either a framed top-level window or a child of a portal
 * host window, and carries out the record's window-side requests. CreateMainWindow registers the
 * class under the name set by SetWindowClassName, so that name must be set first. It then stores
 * the TPlatform facade in the window, so that PlatformWndProc can reach the record. The window
 * procedure turns messages into record flags read later (close, activity, mouse leave, redraw) and
 * hands WM_USER host events to the game-state bus. Display mode, full screen, cursor, clipboard
 * and URL calls act on the same record, and defer to the host parent when host-controlled.
 */
#include "engine/platform/shell/mainwindow.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/gamestate/gamestate.h"
#include "engine/platform/gamestate/hoststate.h"
#include "engine/platform/log.h"
#include "engine/platform/machineid.h"
#include "engine/platform/platform.h"
#include "engine/platform/shell/commandline.h"
#include "engine/platform/shell/displaylink.h"
#include "engine/platform/windowmanagerlink.h"
#include "engine/sound/soundmanager.h"
#include "oslayer/win32/clipboard.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/codepage.h"
#include "oslayer/win32/cursor.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/gdi.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/shell.h"
#include "oslayer/win32/sync.h"
#include "oslayer/win32/window/window.h"

using namespace win32;

namespace {

constexpr int kIconResource = 99;
constexpr int kWindowWidth = 480;
constexpr int kWindowHeight = 360;
constexpr int kAxTestClientWidth = 960;
constexpr int kAxTestClientHeight = 720;
constexpr UINT kTimerPeriodMs = 250;

// Window-side state shared by the window procedure and the display calls; ResetMainWindowState
// restores its defaults.
struct TWindowState {
  TStr className;
  // The created window's parent, read once after creation; WM_USER + 2 relays and host full-screen
  // requests go to it.
  HWND hostParent = nullptr;
  bool hostFullScreen = false;  // the state last requested of the host
  bool movedAway = false;       // minimised or moved off screen
  bool displaySetOnce = false;
};

TWindowState& State() {
  static TWindowState state;
  return state;
}

// The facade pointer lives in the window's extra bytes at offset 0, which RegisterWindowClass
// reserves; until SetFacadeOf runs, it reads as null.
TPlatform* FacadeOf(HWND window) {
  return reinterpret_cast<TPlatform*>(GetWindowLongPtrA(window, 0));
}

void SetFacadeOf(HWND window, TPlatform* platform, bool wide) {
  auto value = reinterpret_cast<LONG_PTR>(platform);
  if (wide) {
    SetWindowLongPtrW(window, 0, value);
  } else {
    SetWindowLongPtrA(window, 0, value);
  }
}

// Greys one item of the system menu, by command or by position.
void GreyMenuItem(HMENU menu, UINT item, BOOL byPosition) {
  // Only the item's state is changed: MFS_GRAYED greys the item without removing it.
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  info.fState = MFS_GRAYED;
  SetMenuItemInfoA(menu, item, byPosition, &info);
}

void GreySizeItem(HWND window) {
  if (HMENU menu = GetSystemMenu(window, FALSE)) GreyMenuItem(menu, SC_SIZE, FALSE);
}

// The frame offers no sizing, and the first four items are off too.
void GreySystemMenu(HWND window) {
  HMENU menu = GetSystemMenu(window, FALSE);
  if (!menu) return;
  GreyMenuItem(menu, SC_SIZE, FALSE);
  // Menu positions 0 to 3 are greyed by position, on top of the size command greyed by its ID.
  for (UINT position = 0; position < 4; ++position) GreyMenuItem(menu, position, TRUE);
}

bool RegisterWindowClass(TPlatformRecord* record) {
  const TStr& name = State().className;
  HINSTANCE instance = record->instance;
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(kIconResource));
  auto brush = HandleFromValue<HBRUSH>(HandleValue(GetStockObject(WHITE_BRUSH)));
  if (record->unicodeMode) {
    std::u16string wideName = codepage::Utf8To16(name.CStr());
    // The class reserves sizeof(void*) extra window bytes for the facade pointer and uses the
    // white stock brush. It takes the ANSI or the UTF-16 form according to the record's
    // unicodeMode.
    WNDCLASSW wc{CS_HREDRAW | CS_VREDRAW, PlatformWndProc, 0, sizeof(void*), instance, icon, arrow, brush, u"",
                 wideName.c_str()};
    return RegisterClassW(&wc) != 0;
  }
  WNDCLASSA wc{CS_HREDRAW | CS_VREDRAW, PlatformWndProc, 0, sizeof(void*), instance, icon, arrow, brush, "",
               name.CStr()};
  return RegisterClassA(&wc) != 0;
}

// The window rectangle's top-most visible sibling, in Z order.
HWND FirstVisibleWindow() {
  // Walks the top-level windows from the top of the Z order downward; the result is null when none
  // is visible.
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (IsWindowVisible(w)) return w;
  }
  return nullptr;
}

TSoundManager* SoundOf(TPlatformRecord* record) { return record ? record->soundManager : nullptr; }

void OnWindowPosChanging(TPlatform* platform, WINDOWPOS* pos) {
  // The size is enforced only for a framed window that is neither embedded nor host-controlled, on
  // XP or later.
  if (!platform || IsHostControlled() || platform->GetRecord()->embedded || !IsXpOrLater()) return;
  // Before the display exists there is no viewport to keep to.
  if ((pos->flags & SWP_NOSIZE) || DisplayIsFullScreen() || !DisplayExists()) return;
  TRect viewport = DisplayViewport();
  // The viewport is widened by the frame on both sides and the caption on top; for example, a
  // 640x480 viewport with 4-pixel frames and a 19-pixel caption gives 648 by 507.
  pos->cx = viewport.Width() + 2 * GetSystemMetrics(SM_CXFRAME);
  pos->cy = viewport.Height() + 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
}

void OnWindowPosChanged(TPlatformRecord* record, const WINDOWPOS* pos) {
  if (!record) return;
  TWindowState& state = State();
  // A non-zero size at coordinates above -10000 counts as on screen. Anything else counts as
  // hidden and deactivates the app.
  if (pos->cx != 0 && pos->cy != 0 && pos->x >= -10000 && pos->y >= -10000) {
    record->hiddenFromFullScreen = false;
    // Reactivation happens only once, on the first move back after a hide.
    if (state.movedAway) {
      OnAppActivate(record, true);
      state.movedAway = false;
    }
  } else {
    record->hiddenFromFullScreen = true;
    OnAppActivate(record, false);
    state.movedAway = true;
  }
}

LPARAM PointParam(POINT point) {
  // Packs x into the low 16 bits and y into the high 16 bits; an x of -1 becomes 0xFFFF, which a
  // signed 16-bit read turns back into -1.
  return static_cast<LPARAM>((static_cast<uint32_t>(point.y & 0xFFFF) << 16) | (point.x & 0xFFFF));
}

}  // namespace

// ---------------------------------------------------------------------------

void SetWindowClassName(TStr name) { State().className = name; }

TStr GetWindowClassName() { return State().className; }

HWND GetHostParent() { return State().hostParent; }

void ResetMainWindowState() { State() = TWindowState(); }

bool CreateMainWindow(TPlatform* platform) {
  TPlatformRecord* record = platform->GetRecord();
  TWindowState& state = State();
  RegisterWindowClass(record);
  HWND host = record->hostWindow;
  // A host window that no longer exists aborts the creation.
  if (host && !IsWindow(host)) {
    LogPrintf("Error: mExternalWindowParent is lost, exiting!");
    return false;
  }
  DWORD exStyle = host ? 0 : WS_EX_APPWINDOW;
  // With a host, the window is a visible child without a frame; without one, it is a captioned,
  // minimisable top-level window with a sizing frame.
  DWORD style = host ? (WS_CHILD | WS_VISIBLE) : (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX);
  HWND window;
  if (record->unicodeMode) {
    std::u16string wideName = codepage::Utf8To16(state.className.CStr());
    window = CreateWindowExW(exStyle, wideName.c_str(), u"Stelmark", style, 0, 0, kWindowWidth, kWindowHeight, host,
                             nullptr, record->instance, nullptr);
  } else {
    window = CreateWindowExA(exStyle, state.className.CStr(), "Stelmark", style, 0, 0, kWindowWidth, kWindowHeight,
                             host, nullptr, record->instance, nullptr);
  }
  record->mainWindow = window;
  if (!window) return false;
  state.hostParent = GetParent(window);
  // The handle is published in the config as a decimal int.
  SetConfig("hwnd", TStr::Format("%d", static_cast<int>(HandleValue(window))));
  if (record->axTest) {
    RECT frame{0, 0, kAxTestClientWidth, kAxTestClientHeight};
    // Turns the 960x720 client size into the outer window size for the window's own styles.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(window, SW_SHOWNORMAL);
  }
  GreySystemMenu(window);
  // Only from here on does PlatformWndProc find the facade. Messages sent during creation run with
  // a null platform and record, which each case checks for or never touches.
  SetFacadeOf(window, platform, record->unicodeMode);
  SetActiveWindow(window);
  return true;
}

LRESULT PlatformWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TPlatform* platform = FacadeOf(window);
  TPlatformRecord* record = platform ? platform->GetRecord() : nullptr;
  switch (message) {
    case WM_DESTROY:
      // Destroying the window ends the message loop.
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      // Minimising deactivates, and restoring or maximising reactivates; other size codes leave
      // the activity as it is.
      if (wParam == SIZE_MINIMIZED) {
        SetActive(record, false);
      } else if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED || wParam == SIZE_MAXSHOW) {
        SetActive(record, true);
      }
      break;
    case WM_PAINT:
      if (record && record->windowManager) {
        if (TWindowManagerLink* manager = GetWindowManagerLink()) manager->Invalidate();
        // The repaint is deferred: the window manager is invalidated and the record flagged, and
        // default processing then validates the region.
        record->redrawPending = true;
      }
      break;
    case WM_CLOSE:
      // The game decides: the pump reports it as a close event.
      if (record) record->closeRequested = true;
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased, so the white class brush never paints over the frame.
      return 1;
    case WM_ACTIVATEAPP:
      OnAppActivate(record, wParam == TRUE);
      break;
    case WM_SETCURSOR:
      // In the client area, a system cursor applied by the display counts as handled; otherwise
      // default processing sets the class cursor.
      if ((lParam & 0xFFFF) == HTCLIENT && DisplayExists() && DisplayApplySystemCursor()) return 1;
      break;
    case WM_MOUSEACTIVATE:
      if (record && !record->embedded) {
        record->clickActivated = true;
        // The click activation time is recorded in platform time, which leaves host pauses out.
        record->clickActivationTime = TPlatform::GetTimer();
      }
      break;
    case WM_WINDOWPOSCHANGING:
      OnWindowPosChanging(platform, reinterpret_cast<WINDOWPOS*>(lParam));
      break;
    case WM_WINDOWPOSCHANGED:
      OnWindowPosChanged(record, reinterpret_cast<const WINDOWPOS*>(lParam));
      break;
    case WM_DISPLAYCHANGE:
      // The desktop mode is refreshed only while the window is inactive.
      if (record && !record->active && DisplayExists()) DisplayUpdateDesktopMode();
      break;
    case WM_NCHITTEST: {
      LRESULT hit = record && record->unicodeMode ? DefWindowProcW(window, message, wParam, lParam)
                                                  : DefWindowProcA(window, message, wParam, lParam);
      // The frame cannot be dragged to another size.
      if (hit == HTGROWBOX || (hit >= HTMAXBUTTON && hit <= HTBORDER)) hit = HTNOWHERE;
      return hit;
    }
    case WM_TIMER:
      // Ticks of the timer set in SetDisplayMode are not acted on here.
      return 0;
    case WM_INITMENUPOPUP:
      GreySizeItem(window);
      return 0;
    case WM_MOUSEMOVE:
      if (DisplayExists()) {
        DisplayUpdateWindowBounds();
        auto x = static_cast<int16_t>(lParam & 0xFFFF);
        auto y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
        // The position passed on to default processing is the one DisplayUpdateCursor returns, not
        // the raw one.
        lParam = PointParam(DisplayUpdateCursor(x, y));
      }
      break;
    case WM_MOUSELEAVE:
      DisplayEraseCursor();
      if (record) {
        record->hoverTracking = false;
        record->mouseLeftPending = true;
        // The tracking flags are cleared so that a new leave can be requested; mouseLeftPending
        // reports this one.
        record->leaveTracking = false;
      }
      return 0;
    case WM_USER:
      // This is the host protocol's entry point: wParam becomes the "windowmessage" state, which
      // reaches HostHandleEvent. Events that arrive before a bus exists are dropped.
      if (TGameState* bus = TGameState::GetExisting()) bus->SetStateInt("windowmessage", static_cast<int>(wParam));
      return 1;
    case WM_USER + 2:
      // Relayed unchanged to the host parent.
      SendMessageA(State().hostParent, WM_USER + 2, wParam, lParam);
      return 1;
    case WM_USER + 100:
      return 1;
    default:
      break;
  }
  // Default processing uses the same character set as the class.
  if (record && record->unicodeMode) return DefWindowProcW(window, message, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

void SetActive(TPlatformRecord* record, bool on) {
  // Repeats are ignored, so activeTogglePending flips once per real change; two changes before it
  // is read leave it as it was.
  if (!record || record->active == on) return;
  if (TSoundManager* sound = SoundOf(record)) sound->SetActive(on);
  record->active = on;
  record->activeTogglePending = !record->activeTogglePending;
}

void OnAppActivate(TPlatformRecord* record, bool on) {
  if (!record || record->appActive == on) return;
  // SetActive runs first and may already switch the sound; the explicit sound calls below repeat
  // that.
  SetActive(record, on);
  record->appActive = on;
  record->appActivePending = true;
  TSoundManager* sound = SoundOf(record);
  if (on) {
    if (sound) sound->SetActive(true);
    record->hiddenFromFullScreen = false;
  } else {
    if (sound) sound->SetActive(false);
    // Losing activation in full screen marks the window hidden, which makes KeepInFront only
    // sleep.
    if (DisplayIsFullScreen()) record->hiddenFromFullScreen = true;
  }
}

void KeepInFront(TPlatformRecord* record) {
  if (record->hiddenFromFullScreen) {
    // While hidden, the caller is slowed by 50 ms instead of the window being raised.
    Sleep(50);
    return;
  }
  HWND main = record->mainWindow;
  if (!(static_cast<DWORD>(GetWindowLongA(main, GWL_EXSTYLE)) & WS_EX_TOPMOST)) {
    LogPrintf("Window does NOT have topmost style");
  }
  if (GetForegroundWindow() != main && !SetForegroundWindow(main)) {
    LogPrintf("Error using BringWindowToTop: %x", GetLastError());
  }
  SetActiveWindow(main);
  RECT rect{};
  GetWindowRect(main, &rect);
  // A window that has moved away from the origin is shown normally again.
  if (rect.left != 0 || rect.top != 0) ShowWindow(main, SW_SHOWNORMAL);
  HWND first = FirstVisibleWindow();
  if (first && first != main) {
    TRect viewport = DisplayViewport();
    // Only when another visible window lies above it is the window raised and sized to the
    // viewport.
    if (!SetWindowPos(main, HWND_TOP, 0, 0, viewport.Width(), viewport.Height(), SWP_DEFERERASE | SWP_NOCOPYBITS)) {
      LogPrintf("Error using BringWindowToTop: %x", GetLastError());
    }
  }
}

void SetDisplayMode(TPlatformRecord* record, int width, int height, bool fullScreen) {
  TWindowState& state = State();
  if (IsHostControlled()) {
    // When host-controlled, the host gets the request as WM_USER with 1 or 0, and the local
    // display stays windowed; IsFullScreen then answers from hostFullScreen.
    SendMessageA(state.hostParent, WM_USER, fullScreen ? 1 : 0, 0);
    state.hostFullScreen = fullScreen;
    fullScreen = false;
  }
  record->viewportScaleX = 1.0f;
  if (record->embedded) {
    RECT client{};
    GetClientRect(record->hostWindow, &client);
    // When embedded, the scale is the host's client width over the requested width, used for both
    // axes. A 960-pixel host with width 480 gives 2.0, and a width of 0 keeps 1.0.
    float scale = width > 0 ? static_cast<float>(client.right - client.left) / static_cast<float>(width) : 1.0f;
    record->viewportScaleX = scale;
    record->viewportScaleY = scale;
    fullScreen = false;
  }
  DisplaySetMode(width, height, fullScreen, record->hostWindow != nullptr);
  // Only the first mode change creates the text rasterizer and clears the root window.
  if (!state.displaySetOnce) {
    state.displaySetOnce = true;
    // Text needs the rasterizer, calibrated against this device; the root
    // window starts cleared.
    TextCreateRasterizer();
    TRect root;
    TWindowManagerLink* manager = GetWindowManagerLink();
    if (manager && manager->GetRootWindowRect(&root)) RendererFillRect(root);
  }
  DisplayCalibratePixelOffset();
  // Timer 0 ticks every 250 ms; setting it again with the same ID replaces the earlier timer.
  SetTimer(record->mainWindow, 0, kTimerPeriodMs, nullptr);
}

bool IsFullScreen(TPlatformRecord*) {
  if (IsHostControlled()) return State().hostFullScreen;
  return DisplayIsFullScreen();
}

bool SetFullScreen(TPlatformRecord*, bool on) {
  bool hosted = IsHostControlled();
  if (hosted) {
    SendMessageA(State().hostParent, WM_USER, on ? 1 : 0, 0);
    State().hostFullScreen = on;
    on = false;
  }
  bool done = DisplaySetFullScreen(on);
  // Host-controlled requests report success whatever the local display does.
  return hosted || done;
}

void SetCursorImage(TPlatformRecord* record, const boost::shared_ptr<TTexture>& image, int hotX, int hotY,
                    bool direct) {
  boost::shared_ptr<TTexture> shown = image;
  if (!direct) {
    // Non-direct images are remembered in the record, which HostResume uses to restore the cursor.
    // While the custom cursor is off, nothing is shown.
    record->cursorImage = image;
    record->cursorHotX = hotX;
    record->cursorHotY = hotY;
    if (!record->customCursor) return;
    // An empty image stands for the built-in arrow, loaded on first need.
    if (!shown) {
      if (!record->systemCursorImage) record->systemCursorImage = DisplaySystemCursorImage();
      shown = record->systemCursorImage;
    }
  }
  DisplaySetCursorImage(shown, hotX, hotY, direct);
  // Clears the class cursor so that the window class no longer supplies one.
  SetClassLongA(record->mainWindow, GCL_HCURSOR, 0);
}

void ShowCustomCursor(TPlatformRecord* record, bool on) {
  // Repeats are ignored, so the display is asked only on a real change.
  if (record->customCursor == on) return;
  record->customCursor = on;
  DisplayShowCursor(on);
}

void SetWindowTitle(TPlatformRecord* record, TStr text) {
  if (record->unicodeMode) {
    SetWindowTextW(record->mainWindow, codepage::Utf8To16(text.CStr()).c_str());
  } else {
    SetWindowTextA(record->mainWindow, text.CStr());
  }
}

HINSTANCE OpenUrl(TPlatformRecord* record, const char* target) {
  // In host-controlled full screen, the host's top-level ancestor is minimised first, so the
  // opened page can be seen.
  if (IsHostControlled() && State().hostFullScreen) {
    HWND top = record->hostWindow;
    while (HWND parent = GetParent(top)) top = parent;
    ShowWindow(top, SW_MINIMIZE);
  }
  TStr program;
  const char* parameter = nullptr;
  if (record->embedded) {
    // When embedded, the program is the word after "-host=" (6 characters), or iexplore.exe by
    // default, with the target as its parameter. Otherwise the shell opens the target itself.
    program = WordAfterSwitch(GetEngineCommandLine().CStr(), "-host=", 6);
    if (program.IsEmpty()) program = "iexplore.exe";
    parameter = target;
  }
  return ShellExecuteA(nullptr, "open", program.IsEmpty() ? target : program.CStr(), parameter, nullptr,
                       SW_SHOWNORMAL);
}

bool StringToClipboard(TPlatformRecord* record, TStr text) {
  if (!OpenClipboard(record->mainWindow)) return false;
  EmptyClipboard();
  // The size includes the terminating zero.
  size_t size = static_cast<size_t>(text.Length()) + 1;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) {
    CloseClipboard();
    return false;
  }
  std::memcpy(GlobalLock(block), text.CStr(), size);
  GlobalUnlock(block);
  // Once the data is set, the clipboard owns the block.
  SetClipboardData(CF_TEXT, block);
  CloseClipboard();
  return true;
}

TStr GetClipboardText(TPlatformRecord* record) {
  // CF_TEXT must be available even when the UTF-16 form is read.
  if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(record->mainWindow)) return TStr();
  TStr text;
  if (record->unicodeMode && IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    HANDLE block = GetClipboardData(CF_UNICODETEXT);
    const auto* wide = static_cast<const WCHAR*>(GlobalLock(block));
    if (wide) {
      size_t units = GlobalSize(block) / sizeof(WCHAR);
      // One UTF-16 unit yields at most 3 UTF-8 bytes, and a surrogate pair yields 4 for two units,
      // so four bytes per unit plus a zero always fit.
      std::vector<char> utf8(units * 4 + 1, '\0');
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
      text = TStr(utf8.data());
      GlobalUnlock(block);
    }
  } else {
    HANDLE block = GetClipboardData(CF_TEXT);
    const auto* bytes = static_cast<const char*>(GlobalLock(block));
    if (bytes) {
      // The block's size bounds the text when its zero is missing.
      size_t size = GlobalSize(block);
      text = TStr(bytes, static_cast<unsigned>(strnlen(bytes, size)));
      GlobalUnlock(block);
    }
  }
  CloseClipboard();
  return text;
}

void OnSettingChanged(TPlatformRecord* record, TStr key, TStr value) {
  if (key == "vsync") {
    DisplaySetVSync(value.ToInt() != 0);
  } else if (key == "viewportscale") {
    // Only the X scale changes.
    record->viewportScaleX = value.ToFloat();
  }
}

void PublishBuildTag(TPlatformRecord* record) { SetConfig("buildtag", record->buildTag); }

void TRecordSettingHook::OnSettingChanged(TStr key, TStr value) {
  // Nothing happens when no facade exists.
  if (TPlatform* platform = TPlatform::GetInstance()) ::OnSettingChanged(platform->GetRecord(), key, value);
}
