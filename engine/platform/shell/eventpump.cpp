/*
 * Turns the Win32 message queue into the engine's events, one per GetNextEvent call. Each call
 * zeroes the event and then tries three sources in order: the host checks in HostEvent, the flags
 * the window procedure left on the record in PendingEvent, and one queued message through
 * Translate and its On* helpers. If none of them gives an event, the call makes an idle pass. A
 * translated message is still dispatched afterwards, so the character messages TranslateMessage
 * adds come out of later calls. Flags that cross calls live on the record, while the pump's own
 * state lives in a function-local static that ResetEventPump replaces.
 */
#include "engine/platform/shell/eventpump.h"

#include "engine/platform/gamestate/gamestate.h"
#include "engine/platform/gamestate/hoststate.h"
#include "engine/platform/platform.h"
#include "engine/platform/shell/displaylink.h"
#include "engine/platform/shell/mainwindow.h"
#include "engine/platform/windowmanagerlink.h"
#include "engine/platform/windowsystem.h"
#include "engine/sound/soundmanager.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/window/window.h"

using namespace win32;

namespace {

// Kept between calls; only ResetEventPump puts it back to its start.
struct TPumpState {
  bool firstCall = true;
  WCHAR highSurrogate = 0;  // the first half of a pair typed in Unicode mode
};

// Built on first use; every helper here and ResetEventPump share this one instance.
TPumpState& Pump() {
  static TPumpState state;
  return state;
}

// Without a display handler there is nothing to restore.
bool DisplayNeedsRestore() { return DisplayExists() && !DisplayIsReady(); }

// Sets only type, code and modifiers, so x and y keep what GetNextEvent's reset or AtCursor put
// there; that is how mouse events carry the position.
void Fill(TEvent* out, int type, int code = 0, int modifiers = 0) {
  out->type = type;
  out->code = code;
  out->modifiers = modifiers;
}

// The mouse position the engine's cursor stands at, 16 bits sign-extended.
void AtCursor(TEvent* out) {
  POINT at = DisplayCursorPosition();
  out->x = static_cast<int16_t>(at.x);
  out->y = static_cast<int16_t>(at.y);
}

// GetKeyState is negative while the key is held. Only Control and Shift are read here; Alt is
// added by OnAltKeyDown alone.
int KeyModifiers() {
  int modifiers = 0;
  if (GetKeyState(VK_CONTROL) < 0) modifiers |= kModifierControl;
  if (GetKeyState(VK_SHIFT) < 0) modifiers |= kModifierShift;
  return modifiers;
}

bool IsExtended(LPARAM lParam) { return (lParam & KF_EXTENDED_BIT) != 0; }

// TranslateMessage posts character messages for key-downs, and a later call reads them. The A or W
// dispatch matches the function that peeked the message.
void Dispatch(const MSG& msg, bool wide) {
  TranslateMessage(&msg);
  if (wide) {
    DispatchMessageW(&msg);
  } else {
    DispatchMessageA(&msg);
  }
}

bool IsButtonRelease(UINT message) {
  return message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP;
}

// The click-activation and movie filters: true drops the message.
bool FilteredOut(TPlatformRecord* record, UINT message) {
  TWindowManagerLink* manager = GetWindowManagerLink();
  bool dropped = false;
  // Example: activation at 1000 ms and a press at 1300 ms gives 300 < 400, so the press is
  // dropped, while a press at 1500 ms passes. The first button release clears the flag whether or
  // not that release is itself dropped. While a movie plays the timing test is skipped and the
  // flag is kept.
  if (record->clickActivated && !(manager && manager->IsMoviePlaying())) {
    bool soon = TPlatform::GetTimer() - record->clickActivationTime < kClickActivationMs;
    if (IsButtonRelease(message)) record->clickActivated = false;
    dropped = soon;
  }
  // Input blocked by the manager drops every button and wheel message, whatever the click state.
  if (manager && manager->IsInputBlocked()) dropped = true;
  return dropped;
}

void OnKeyDown(TPlatformRecord*, const MSG& msg, TEvent* out) {
  int modifiers = KeyModifiers();
  if (IsExtended(msg.lParam)) modifiers |= kModifierExtended;
  int key = static_cast<int>(msg.wParam);
  // Insert passes only with Shift alone: the extended bit is masked out, so Insert alone,
  // Ctrl+Insert and Ctrl+Shift+Insert all give an empty event.
  if (key == VK_INSERT && (modifiers & ~kModifierExtended) != kModifierShift) {
    Fill(out, kEventNone);
    return;
  }
  Fill(out, kEventKeyDown, TranslateKeyDown(key), modifiers);
}

void OnAltKeyDown(TPlatformRecord* record, const MSG& msg, TEvent* out) {
  int key = static_cast<int>(msg.wParam);
  if (key == VK_RETURN) {
    // An embedded game that the host does not control leaves Alt+Enter alone.
    if (record->embedded && !IsHostControlled()) {
      Fill(out, kEventNone);
      return;
    }
    // A host-controlled game switches through the record's SetFullScreen; otherwise the display
    // handler toggles itself. Either way the code reports the display's state after the toggle, 1
    // for full screen.
    if (IsHostControlled()) {
      SetFullScreen(record, !IsFullScreen(record));
    } else {
      DisplaySetFullScreen(!DisplayIsFullScreen());
    }
    Fill(out, kEventFullScreenToggled, DisplayIsFullScreen() ? 1 : 0);
    return;
  }
  if (key == VK_F1) {
    RendererToggleDebugInfo();
    Fill(out, kEventNone);
    return;
  }
  // Any other Alt key goes out as its raw virtual key, not TranslateKeyDown's code, with Alt plus
  // any Control and Shift.
  int modifiers = kModifierAlt | KeyModifiers();
  if (IsExtended(msg.lParam)) modifiers |= kModifierExtended;
  Fill(out, kEventKeyDown, key, modifiers);
}

void OnChar(TPlatformRecord* record, const MSG& msg, TEvent* out) {
  auto unit = static_cast<unsigned>(msg.wParam);
  // Narrow mode passes the code unit through, so é arrives as 233.
  if (!record->unicodeMode) {
    Fill(out, kEventChar, static_cast<int>(unit), KeyModifiers());
    return;
  }
  WCHAR& high = Pump().highSurrogate;
  // A high surrogate is kept and gives an empty event. A low surrogate with no kept half is
  // dropped too.
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    high = static_cast<WCHAR>(unit);
    Fill(out, kEventNone);
  } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (high == 0) {
      Fill(out, kEventNone);
      return;
    }
    // Example: U+1F600 arrives as D83D then DE00. 0x3D << 10 is 0xF400; adding 0x10000 and 0x200
    // gives 0x1F600, which is 128512. The kept half is then cleared.
    int codePoint = 0x10000 + ((high - 0xD800) << 10) + static_cast<int>(unit - 0xDC00);
    high = 0;
    Fill(out, kEventWideChar, codePoint, KeyModifiers());
  } else {
    Fill(out, kEventWideChar, static_cast<int>(unit), KeyModifiers());
  }
}

// A button press: the window takes the focus when hosted, and the capture.
void TakeMouse(TPlatformRecord* record) {
  // The capture keeps the release arriving at this window even if the pointer leaves it before
  // letting go.
  if (record->hostWindow) SetFocus(record->mainWindow);
  SetCapture(record->mainWindow);
}

void OnMouseMessage(TPlatformRecord* record, const MSG& msg, TEvent* out) {
  if (FilteredOut(record, msg.message)) {
    Fill(out, kEventNone);
    return;
  }
  // The low word of wParam holds the key flags, and MouseModifiers keeps only Control and Shift
  // from them.
  int modifiers = MouseModifiers(static_cast<int>(msg.wParam & 0xFFFF));
  // Left press and release have their own event types. The other buttons share kEventMouseButton
  // with a code per action: right down 1 and up 0, middle down 3 and up 2, wheel 6 or 7, extra
  // buttons 4 and 5. Releases carry no modifiers.
  switch (msg.message) {
    case WM_LBUTTONDOWN:
      TakeMouse(record);
      Fill(out, kEventMouseDown, 0, modifiers);
      break;
    case WM_LBUTTONUP:
      ReleaseCapture();
      Fill(out, kEventMouseUp);
      break;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      TakeMouse(record);
      Fill(out, kEventMouseButton, msg.message == WM_RBUTTONDOWN ? 1 : 3, modifiers);
      break;
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      ReleaseCapture();
      Fill(out, kEventMouseButton, msg.message == WM_RBUTTONUP ? 0 : 2);
      break;
    case WM_MOUSEWHEEL:
      // The wheel delta is the signed high word of wParam: a positive delta gives 6, and a zero or
      // negative one gives 7.
      Fill(out, kEventMouseButton, static_cast<int16_t>((msg.wParam >> 16) & 0xFFFF) > 0 ? 6 : 7, modifiers);
      break;
    case WM_XBUTTONDOWN:
      TakeMouse(record);
      // X-button releases never reach here, because Translate sends WM_XBUTTONUP to its default
      // empty event.
      if (msg.wParam & MK_XBUTTON1) {
        Fill(out, kEventMouseButton, 4, modifiers);
      } else if (msg.wParam & MK_XBUTTON2) {
        Fill(out, kEventMouseButton, 5, modifiers);
      } else {
        Fill(out, kEventNone);
      }
      break;
    default:
      Fill(out, kEventNone);
      break;
  }
}

BOOL Track(TPlatformRecord* record, DWORD flags) {
  // Asks for one hover or leave notice. Callers store the nonzero result as the flag that a
  // request is live, so a failed request is retried on the next move.
  TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), flags, record->mainWindow, HOVER_DEFAULT};
  return TrackMouseEvent(&track);
}

// Step 12: one message turned into an event by the message table.
void Translate(TPlatformRecord* record, const MSG& msg, TEvent* out) {
  switch (msg.message) {
    case WM_QUIT:
      Fill(out, kEventQuit);
      return;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint and EndPaint validate the window so the paint message stops repeating, and the
      // engine draws on the redraw event instead. Clearing hoverTracking lets the next move arm
      // hover tracking again.
      BeginPaint(record->mainWindow, &paint);
      EndPaint(record->mainWindow, &paint);
      Fill(out, kEventRedraw);
      record->hoverTracking = false;
      return;
    }
    case WM_KEYDOWN:
      OnKeyDown(record, msg, out);
      return;
    case WM_SYSKEYDOWN:
      // A WM_SYSKEYDOWN without the Alt bit, such as F10, is handled as an ordinary key.
      if (msg.lParam & KF_ALTDOWN_BIT) {
        OnAltKeyDown(record, msg, out);
      } else {
        OnKeyDown(record, msg, out);
      }
      return;
    case WM_KEYUP:
      Fill(out, kEventKeyUp, TranslateKeyUp(static_cast<int>(msg.wParam)), KeyModifiers());
      return;
    case WM_CHAR:
      OnChar(record, msg, out);
      return;
    case WM_MOUSEMOVE:
      Fill(out, kEventMouseMove);
      // A request is made only while none is live. WM_MOUSEHOVER below re-arms hover, because each
      // hover notice ends its request.
      if (!record->hoverTracking) record->hoverTracking = Track(record, TME_HOVER);
      if (!record->leaveTracking) record->leaveTracking = Track(record, TME_LEAVE);
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_XBUTTONDOWN:
      OnMouseMessage(record, msg, out);
      return;
    case WM_CAPTURECHANGED:
      // lParam is the window taking the capture. Losing it to our own window gives nothing; losing
      // it elsewhere is reported as the mouse leaving, at 0,0 instead of the cursor position.
      if (reinterpret_cast<HWND>(msg.lParam) == record->mainWindow) {
        Fill(out, kEventNone);
      } else {
        Fill(out, kEventMouseLeave);
        out->x = 0;
        out->y = 0;
      }
      return;
    case WM_MOUSEHOVER:
      record->hoverTracking = Track(record, TME_HOVER);
      Fill(out, kEventMouseHover);
      return;
    default:
      Fill(out, kEventNone);
      return;
  }
}

// Step 13: nothing waiting.
void Idle(TPlatformRecord* record, TEvent* out) {
  // When full screen and active, the window is kept in front, except while an activation change
  // still waits to be reported.
  if (DisplayIsFullScreen() && record->active && !record->activeTogglePending) KeepInFront(record);
  if (record->soundManager) record->soundManager->DispatchNotifications();
  record->tasks.RunAll(0);
  Fill(out, kEventIdle);
  // With no handles this only waits, for at most 1 ms; it is the pump's one wait when the queue is
  // empty.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, 0);
}

// Steps 1 to 3: the host window gone, the portal's first states, a host pause.
bool HostEvent(TPlatformRecord* record, TEvent* out) {
  // In quarb or host-controlled mode, a host window that no longer exists ends the game.
  if ((IsQuarbMode() || IsHostControlled()) && record->hostWindow && !IsWindow(record->hostWindow)) {
    Fill(out, kEventQuit);
    return true;
  }
  TGameState* bus = TGameState::GetInstance();
  // Only the first call after start or after ResetEventPump publishes these two states, with a 500
  // ms sleep between them.
  if (Pump().firstCall) {
    Pump().firstCall = false;
    if (bus) bus->SetStateInt("loadbroadcast", 0);
    TPlatform::Sleep(500);
    if (bus) bus->SetStateInt("sessionready", 0);
  }
  // While paused, each turn sleeps 1 ms and dispatches one message, and a dispatched message can
  // end the pause. A WM_QUIT leaves with a quit event and the pause still set.
  while (bus && bus->QueryPaused()) {
    TPlatform::Sleep(1);
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) continue;
    if (msg.message == WM_QUIT) {
      Fill(out, kEventQuit);
      return true;
    }
    Dispatch(msg, record->unicodeMode);
  }
  return false;
}

// Steps 4 to 11: the flags the window procedure raised, one per call.
bool PendingEvent(TPlatformRecord* record, TEvent* out) {
  // The checks run in this order and each returns after one event, so several raised flags come
  // out over successive calls, activation first.
  if (record->activeTogglePending) {
    record->activeTogglePending = false;
    if (!record->active) DisplayResetWorkingCount();
    Fill(out, kEventActivate, record->active ? 1 : 0);
    return true;
  }
  MSG msg;
  // A quit waiting while the display is lost is taken first, so a restore that keeps failing
  // cannot hold it back.
  if (DisplayNeedsRestore() && PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    Fill(out, kEventQuit);
    return true;
  }
  // The restore is tried only while active and not hidden from full screen. It returns an empty
  // event so the game gets its turn between attempts.
  if (DisplayNeedsRestore() && record->active && !record->hiddenFromFullScreen) {
    DisplayRestore();
    Fill(out, kEventNone);
    return true;
  }
  if (record->displayResetPending) {
    record->displayResetPending = false;
    Fill(out, kEventDisplayReset);
    return true;
  }
  if (record->redrawPending) {
    record->redrawPending = false;
    Fill(out, kEventRedraw);
    // A redraw also restores a lost display when the window is not hidden, even if it is inactive.
    if (DisplayNeedsRestore() && !record->hiddenFromFullScreen) DisplayRestore();
    return true;
  }
  if (record->appActivePending) {
    record->appActivePending = false;
    Fill(out, kEventActivate, record->appActive ? 1 : 0);
    return true;
  }
  if (record->closeRequested) {
    record->closeRequested = false;
    TWindowSystem* windows = GetWindowSystem();
    // A close aborts a playing movie but leaves the window itself to the game.
    if (windows && record->windowManager) windows->AbortMovie(record->windowManager);
    Fill(out, kEventClose);
    return true;
  }
  if (record->mouseLeftPending) {
    record->mouseLeftPending = false;
    Fill(out, kEventMouseLeave);
    AtCursor(out);
    return true;
  }
  return false;
}

}  // namespace

// The event is reset first, so every field the chosen path does not set is zero.
void GetNextEvent(TPlatformRecord* record, TEvent* out) {
  *out = TEvent();
  if (HostEvent(record, out) || PendingEvent(record, out)) return;
  MSG msg;
  bool wide = record->unicodeMode;
  // Wide or narrow peeking follows unicodeMode, and Dispatch below uses the same choice.
  BOOL got = wide ? PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) : PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
  if (!got) {
    Idle(record, out);
    return;
  }
  // The position is set before Translate, which may still override it, as it does for a lost
  // capture.
  AtCursor(out);
  Translate(record, msg, out);
  if (msg.message == WM_QUIT) return;
  bool rightButton = msg.message == WM_RBUTTONDOWN || msg.message == WM_RBUTTONUP;
  // A host embedding the game keeps its own context menu off the game.
  if (record->embedded && rightButton && msg.hwnd == record->mainWindow) return;
  // The window procedure sees every message except WM_QUIT and the embedded right-button case.
  // TranslateMessage here makes the character message a later call reads.
  Dispatch(msg, wide);
}

// The kKey* codes are negative (left arrow is -126 in the tests), and TranslateKeyUp relies on
// that.
int TranslateKeyDown(int virtualKey) {
  switch (virtualKey) {
    case VK_PRIOR: return kKeyPageUp;
    case VK_NEXT: return kKeyPageDown;
    case VK_LEFT: return kKeyLeft;
    case VK_UP: return kKeyUp;
    case VK_RIGHT: return kKeyRight;
    case VK_DOWN: return kKeyDown;
    case VK_INSERT: return kKeyInsert;
    case VK_DELETE: return kKeyDelete;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SEPARATOR: return '\n';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case VK_OEM_1: return ';';
    case VK_OEM_PLUS: return '+';
    case VK_OEM_COMMA: return ',';
    case VK_OEM_MINUS: return '-';
    case VK_OEM_PERIOD: return '.';
    case VK_OEM_2: return '/';
    case VK_OEM_3: return '`';
    case VK_OEM_4: return '[';
    case VK_OEM_5: return '\\';
    case VK_OEM_6: return ']';
    case VK_OEM_7: return '\'';
    default: break;
  }
  // Example: VK_NUMPAD0 + 7 gives '7'.
  if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9) return '0' + (virtualKey - VK_NUMPAD0);
  return virtualKey;
}

int TranslateKeyUp(int virtualKey) {
  int code = TranslateKeyDown(virtualKey);
  // Only negative codes are masked: left arrow -126 & 0xFFFF is 65410, and Delete -1 becomes
  // 65535. Characters and plain virtual keys stay unchanged.
  return code < 0 ? (code & 0xFFFF) : code;
}

// Button bits in the flags are ignored.
int MouseModifiers(int keyFlags) {
  int modifiers = 0;
  if (keyFlags & MK_CONTROL) modifiers |= kModifierControl;
  if (keyFlags & MK_SHIFT) modifiers |= kModifierShift;
  return modifiers;
}

// This also drops a kept high surrogate, so half a pair typed before the reset never joins a later
// low half.
void ResetEventPump() { Pump() = TPumpState(); }
