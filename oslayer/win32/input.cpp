/*
 * Keeps keyboard and pointer state in a process-wide State guarded by its lock. It answers the
 * Win32 queries on that state (key state, capture, focus, cursor and mouse tracking) and turns
 * host input events into posted window messages. Every entry point holds state.lock only while it
 * reads or changes State. Calls that reach window procedures (CallProc, SendMessageW, Activate)
 * are made after the lock is dropped, so a procedure may call back into these functions without
 * locking the same mutex twice.
 */
#include "oslayer/win32/input.h"

#include <algorithm>

#include "oslayer/win32/clock.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/knobs.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/userstate.h"
#include "oslayer/win32/window/window.h"

namespace win32 {

using namespace user;

int16_t GetKeyState(int virtualKey) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  // This reads the key table of the calling thread's queue, not the async one. Only the low byte
  // of virtualKey is used, so 0x141 reads the same slot as 0x41.
  uint8_t key = QueueOf(state, std::this_thread::get_id()).syncKeys[virtualKey & 0xFF];
  // The down bit 0x80 becomes the sign bit 0x8000, and the toggle bit 0x01 is kept as it is.
  return static_cast<int16_t>(((key & 0x80) ? 0x8000 : 0) | (key & 0x01));
}

int16_t GetAsyncKeyState(int virtualKey) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  // Only the down bit of the async table is reported, as 0x8000 or 0; the toggle bit is dropped.
  return (state.asyncKeys[virtualKey & 0xFF] & 0x80) ? static_cast<int16_t>(0x8000) : 0;
}

namespace {

// The window under the pointer and whether it is inside its client area;
// lock held.
bool PointerInClientLocked(State& state, HWND hwnd) {
  if (state.pointerOutside) return false;
  auto window = Find(hwnd);
  if (!window) return false;
  RECT client = ClientRectOnScreenLocked(*window);
  POINT p = state.cursor;
  // Left and top are inclusive, right and bottom exclusive. With a client area of
  // (10,10)-(110,60), x 109 is inside and x 110 is not. Another window on top at that point also
  // makes the answer false.
  return WindowFromPointLocked(p) == hwnd && p.x >= client.left && p.x < client.right && p.y >= client.top &&
         p.y < client.bottom;
}

// The system's hover time (SPI_GETMOUSEHOVERTIME answers the same).
constexpr DWORD kHoverTime = 400;

// HOVER_DEFAULT asks for the system value; any other request is kept as given, so 0 stays 0.
DWORD HoverTime(DWORD requested) { return requested == HOVER_DEFAULT ? kHoverTime : requested; }

void PostLeaveLocked(State& state) {
  Tracking& track = state.tracking;
  HWND hwnd = track.hwnd;
  bool leave = track.leave;
  // Tracking is cleared before posting. As a result each request gives at most one WM_MOUSELEAVE,
  // and any hover request ends along with it.
  track = Tracking{};
  if (leave && hwnd) {
    MSG msg{hwnd, WM_MOUSELEAVE, 0, 0, static_cast<DWORD>(clock::NowMs()), state.cursor, 0};
    PostInputLocked(state, msg);
  }
}

}  // namespace

HWND SetCapture(HWND hwnd) {
  HWND previous;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    // Capturing a window that Find does not know fails with null and leaves the current capture in
    // place.
    if (!Find(hwnd)) return nullptr;
    previous = state.capture;
    state.capture = hwnd;
  }
  // Windows tells the old holder, even when it takes the capture again.
  if (previous) CallProc(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  // The host is asked to capture the mouse even when the same window already held the capture.
  backend::GetBackend().SetMouseCapture(true);
  return previous;
}

// Always returns TRUE, even when nothing held the capture. The old holder and the host are told
// only when something did.
BOOL ReleaseCapture() {
  HWND previous;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    previous = state.capture;
    state.capture = nullptr;
    // A drag that ended outside: the pointer left while the capture held it,
    // and no move over the window will come to say so.
    const Tracking& track = state.tracking;
    // The leave is posted under the lock, before WM_CAPTURECHANGED, so it is already queued when
    // the old holder's procedure runs.
    if (previous && track.hwnd && !PointerInClientLocked(state, track.hwnd)) PostLeaveLocked(state);
  }
  if (previous) {
    CallProc(previous, WM_CAPTURECHANGED, 0, 0);
    backend::GetBackend().SetMouseCapture(false);
  }
  return TRUE;
}

HWND GetCapture() {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.capture;
}

HWND SetFocus(HWND hwnd) {
  HWND previous;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (hwnd != nullptr && !Find(hwnd)) return nullptr;
    previous = state.focus;
    // Giving focus to the window that already has it returns at once and sends no messages.
    if (previous == hwnd) return previous;
    state.focus = hwnd;
  }
  // The old window gets WM_KILLFOCUS naming the new one before the new one gets WM_SETFOCUS naming
  // the old. A null hwnd only removes focus.
  if (previous) CallProc(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd) CallProc(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

HWND GetFocus() {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.focus;
}


BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  // A cbSize smaller than the struct fails; a larger one is accepted.
  if (track == nullptr || track->cbSize < sizeof(TRACKMOUSEEVENT)) return FALSE;
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  Tracking& current = state.tracking;
  if (track->dwFlags & TME_QUERY) {
    // A query overwrites the caller's flags, window and hover time with the current request, and
    // needs no valid hwndTrack.
    track->dwFlags = (current.hover ? TME_HOVER : 0) | (current.leave ? TME_LEAVE : 0);
    track->hwndTrack = current.hwnd;
    track->dwHoverTime = current.hoverTime;
    return TRUE;
  }
  if (!Find(track->hwndTrack)) return FALSE;
  if (track->dwFlags & TME_CANCEL) {
    // Cancelling for a window that is not being tracked still returns TRUE and changes nothing.
    if (current.hwnd == track->hwndTrack) {
      if (track->dwFlags & TME_HOVER) current.hover = false;
      if (track->dwFlags & TME_LEAVE) current.leave = false;
    }
    return TRUE;
  }
  // Tracking a different window drops the old request without posting its leave.
  if (current.hwnd != track->hwndTrack) current = Tracking{};
  current.hwnd = track->hwndTrack;
  // Holding the capture counts as being over the window, so a drag can start tracking even with
  // the pointer outside.
  if (!PointerInClientLocked(state, track->hwndTrack) && state.capture != track->hwndTrack) {
    // Not over the window now: a leave request is answered at once.
    if (track->dwFlags & TME_LEAVE) {
      // The flag is set first so PostLeaveLocked posts the leave. Since that call then clears
      // tracking, any hover requested with it is dropped as well.
      current.leave = true;
      PostLeaveLocked(state);
    }
    return TRUE;
  }
  if (track->dwFlags & TME_HOVER) {
    current.hover = true;
    current.hoverTime = HoverTime(track->dwHoverTime);
    current.hoverStart = clock::NowMs();
    current.anchor = state.cursor;
    // The hover clock and anchor restart on every request, and threads waiting on state.wake are
    // woken so they see the new hover time.
    state.wake.notify_all();
  }
  if (track->dwFlags & TME_LEAVE) current.leave = true;
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  *point = state.cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // This takes the same path as a host move, so it can post WM_MOUSEMOVE and leave messages; it
  // never fails.
  input::MouseMoveTo(x, y);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Delivering input.

namespace input {
namespace {

LPARAM ClientPointLocked(const Window& window, POINT screen) {
  RECT client = ClientRectOnScreenLocked(window);
  // Each coordinate is cut to 16 bits. A point left of the client area, such as x -5, travels as
  // 0xFFFB and reads back as -5 only when read as a signed 16-bit value.
  return MAKELPARAM(static_cast<WORD>(screen.x - client.left), static_cast<WORD>(screen.y - client.top));
}

// The window that gets the pointer's messages and its hit-test code.
struct Target {
  HWND hwnd = nullptr;
  bool captured = false;
};

Target PointerTarget() {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  // Capture wins over everything, even a pointer that is outside the host window.
  if (state.capture) return Target{state.capture, true};
  if (state.pointerOutside) return Target{};
  return Target{WindowFromPointLocked(state.cursor), false};
}

LRESULT HitTestAndSetCursor(const Target& target, UINT mouseMessage) {
  // A captured pointer is treated as in the client area, and no WM_NCHITTEST or WM_SETCURSOR is
  // sent.
  if (target.captured) return HTCLIENT;
  POINT cursor;
  GetCursorPos(&cursor);
  LRESULT hit =
      SendMessageW(target.hwnd, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(cursor.x), static_cast<WORD>(cursor.y)));
  SendMessageW(target.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(target.hwnd),
               MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(mouseMessage)));
  return hit;
}

// Leave for a tracked window the pointer is no longer over; lock held.
void CheckLeaveLocked(State& state, HWND over, bool inClient) {
  Tracking& track = state.tracking;
  // Nothing happens unless some window asked for hover or leave.
  if (!track.hwnd || (!track.leave && !track.hover)) return;
  if (state.capture == track.hwnd) return;  // a drag keeps the window
  // Moving within the tracked window's client area keeps tracking. A move onto its frame or onto
  // another window ends it.
  if (over == track.hwnd && inClient) return;
  PostLeaveLocked(state);
}

void PostMouseLocked(State& state, HWND hwnd, UINT message, WPARAM wParam) {
  auto window = Find(hwnd);
  if (!window) return;
  LPARAM lParam = ClientPointLocked(*window, state.cursor);
  MSG msg{hwnd, message, wParam, lParam, static_cast<DWORD>(clock::NowMs()), state.cursor, 0};
  PostInputLocked(state, msg);
}

}  // namespace

void MouseMoveTo(int screenX, int screenY) {
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    // A pointer that did not move makes no message.
    if (!state.pointerOutside && state.cursor.x == screenX && state.cursor.y == screenY) return;
    state.cursor = POINT{screenX, screenY};
    state.pointerOutside = false;
  }
  // The lock is dropped here because the hit test sends messages to window procedures. It is taken
  // again below, so tracking may have changed in between.
  Target target = PointerTarget();
  LRESULT hit = target.hwnd ? HitTestAndSetCursor(target, WM_MOUSEMOVE) : HTNOWHERE;
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  CheckLeaveLocked(state, target.hwnd, hit == HTCLIENT);
  // Moves over a frame or over no window post nothing.
  if (!target.hwnd || hit != HTCLIENT) return;
  Tracking& track = state.tracking;
  if (track.hover && track.hwnd == target.hwnd) {
    UINT width = 4, height = 4;
    // A move of more than two pixels from the anchor on either axis restarts the hover timer. From
    // (100,100), a move to (102,98) keeps the timer and a move to (103,100) restarts it.
    if (std::abs(screenX - track.anchor.x) > static_cast<int>(width / 2) ||
        std::abs(screenY - track.anchor.y) > static_cast<int>(height / 2)) {
      track.anchor = state.cursor;
      track.hoverStart = clock::NowMs();
    }
  }
  PostMouseLocked(state, target.hwnd, WM_MOUSEMOVE, MouseKeyFlagsLocked(state));
}

void MouseMoveInClient(int clientX, int clientY) {
  POINT origin{0, 0};
  HWND shown = GetShownWindow();
  // With no shown window, the client point is taken as a screen point.
  if (shown) ClientToScreen(shown, &origin);
  MouseMoveTo(origin.x + clientX, origin.y + clientY);
}

void MouseLeftWindow() {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.pointerOutside = true;
  // A later MouseMoveTo clears pointerOutside again.
  CheckLeaveLocked(state, nullptr, false);
}

void MouseButtonEvent(MouseButton button, bool down) {
  static constexpr int kKeys[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2};
  // All three tables are indexed by the MouseButton value, so its order must be left, right,
  // middle, X1, X2. Both X buttons share their messages and are told apart by wParam's high word.
  static constexpr UINT kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_XBUTTONDOWN, WM_XBUTTONDOWN};
  static constexpr UINT kUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP, WM_XBUTTONUP, WM_XBUTTONUP};
  const int index = static_cast<int>(button);
  const UINT message = down ? kDown[index] : kUp[index];
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    uint8_t& key = state.asyncKeys[kKeys[index]];
    // Only the down bit changes here; mouse buttons never toggle.
    key = static_cast<uint8_t>(down ? (key | 0x80) : (key & ~0x80));
  }
  Target target = PointerTarget();
  if (!target.hwnd) return;
  if (down && !target.captured) {
    HWND top = GetAncestorTopLevel(target.hwnd);
    POINT cursor;
    GetCursorPos(&cursor);
    // A press outside capture does its own hit test, because WM_MOUSEACTIVATE needs the hit code
    // before WM_SETCURSOR is sent.
    LRESULT hit = SendMessageW(target.hwnd, WM_NCHITTEST, 0,
                               MAKELPARAM(static_cast<WORD>(cursor.x), static_cast<WORD>(cursor.y)));
    if (GetForegroundWindow() != top) {
      LRESULT answer = SendMessageW(target.hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                    MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(message)));
      if (answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT) Activate(top, WA_CLICKACTIVE);
      // Activation is only asked for when the top-level window is not in the foreground. Both
      // ACTIVATE answers activate it, and both EAT answers drop the click.
      if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT) return;
    }
    SendMessageW(target.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(target.hwnd),
                 MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(message)));
    if (hit != HTCLIENT) return;  // the frame is the window manager's business
  } else if (!target.captured) {
    if (HitTestAndSetCursor(target, message) != HTCLIENT) return;
  }
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  WPARAM wParam = MouseKeyFlagsLocked(state);
  if (button == MouseButton::kX1 || button == MouseButton::kX2) {
    wParam = MAKEWPARAM(static_cast<WORD>(wParam), button == MouseButton::kX1 ? XBUTTON1 : XBUTTON2);
  }
  PostMouseLocked(state, target.hwnd, message, wParam);
}

void MouseWheel(int delta) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  // The wheel goes to the focus window, or to the active one when nothing has focus, never to the
  // window under the pointer.
  HWND hwnd = state.focus ? state.focus : state.active;
  if (!hwnd || !Find(hwnd)) return;
  // The delta is cut to 16 bits in wParam's high word, so both 120 and -120 (0xFF88) fit.
  WPARAM wParam = MAKEWPARAM(static_cast<WORD>(MouseKeyFlagsLocked(state)), static_cast<WORD>(delta));
  // The wheel message carries screen coordinates.
  LPARAM lParam = MAKELPARAM(static_cast<WORD>(state.cursor.x), static_cast<WORD>(state.cursor.y));
  MSG msg{hwnd, WM_MOUSEWHEEL, wParam, lParam, static_cast<DWORD>(clock::NowMs()), state.cursor, 0};
  PostInputLocked(state, msg);
}

namespace {

// Set-1 scan codes of the keys, for lParam bits 16 to 23.
BYTE ScanCode(int vk) {
  static const char kLetters[] = "\x1e\x30\x2e\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32\x31\x18\x19\x10\x13\x1f"
                                 "\x14\x16\x2f\x11\x2d\x15\x2c";
  // Letters index kLetters by their offset from 'A'. Any key not handled here gets scan code 0.
  if (vk >= 'A' && vk <= 'Z') return static_cast<BYTE>(kLetters[vk - 'A']);
  // The digit row runs from '1' at 0x02 up to '9' at 0x0A, with '0' coming after it at 0x0B.
  if (vk >= '1' && vk <= '9') return static_cast<BYTE>(0x02 + vk - '1');
  if (vk == '0') return 0x0B;
  // F1 to F10 run on from 0x3B; F11 and F12 are handled separately in the switch.
  if (vk >= VK_F1 && vk <= VK_F1 + 9) return static_cast<BYTE>(0x3B + vk - VK_F1);
  switch (vk) {
    case VK_ESCAPE: return 0x01;
    case VK_BACK: return 0x0E;
    case VK_TAB: return 0x0F;
    case VK_RETURN: return 0x1C;
    case VK_CONTROL: return 0x1D;
    case VK_SHIFT: return 0x2A;
    case VK_MENU: return 0x38;
    case VK_SPACE: return 0x39;
    case VK_CAPITAL: return 0x3A;
    case VK_HOME: return 0x47;
    case VK_UP: return 0x48;
    case VK_PRIOR: return 0x49;
    case VK_LEFT: return 0x4B;
    case VK_RIGHT: return 0x4D;
    case VK_END: return 0x4F;
    case VK_DOWN: return 0x50;
    case VK_NEXT: return 0x51;
    case VK_INSERT: return 0x52;
    case VK_DELETE: return 0x53;
    case VK_F1 + 10: return 0x57;
    case VK_F12: return 0x58;
    case VK_OEM_MINUS: return 0x0C;
    case VK_OEM_PLUS: return 0x0D;
    case VK_OEM_4: return 0x1A;
    case VK_OEM_6: return 0x1B;
    case VK_OEM_1: return 0x27;
    case VK_OEM_7: return 0x28;
    case VK_OEM_3: return 0x29;
    case VK_OEM_5: return 0x2B;
    case VK_OEM_COMMA: return 0x33;
    case VK_OEM_PERIOD: return 0x34;
    case VK_OEM_2: return 0x35;
    default: return 0;
  }
}

void SetAsyncKeyLocked(State& state, int vk, bool down) {
  uint8_t& key = state.asyncKeys[vk & 0xFF];
  // The toggle bit flips only on a press of a key that is not already down, so auto-repeat does
  // not flip Caps Lock again. A release never toggles.
  if (down && !(key & 0x80)) key ^= 0x01;
  key = static_cast<uint8_t>(down ? (key | 0x80) : (key & ~0x80));
}

}  // namespace

std::u16string LayoutChars(int vk, bool shift, bool control) {
  static const char kShiftedDigits[] = ")!@#$%^&*(";
  struct Oem {
    int vk;
    char plain;
    char shifted;
  };
  static constexpr Oem kOem[] = {{VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'},  {VK_OEM_COMMA, ',', '<'},
                                 {VK_OEM_MINUS, '-', '_'},  {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
                                 {VK_OEM_3, '`', '~'},      {VK_OEM_4, '[', '{'},     {VK_OEM_5, '\\', '|'},
                                 {VK_OEM_6, ']', '}'},      {VK_OEM_7, '\'', '"'}};
  if (vk >= 'A' && vk <= 'Z') {
    // Control with a letter gives its control code: for Ctrl+C, 'C' - 'A' + 1 is 3. Caps Lock is
    // applied by the caller through shift.
    if (control) return std::u16string(1, static_cast<char16_t>(vk - 'A' + 1));
    return std::u16string(1, static_cast<char16_t>(shift ? vk : vk - 'A' + 'a'));
  }
  switch (vk) {
    // Control turns Enter into a line feed and Backspace into DEL, and Ctrl+Tab types nothing.
    case VK_RETURN: return std::u16string(1, control ? u'\n' : u'\r');
    case VK_BACK: return std::u16string(1, control ? char16_t{0x7F} : char16_t{8});
    case VK_TAB: return control ? u"" : u"\t";
    case VK_ESCAPE: return u"\x1b";
    case VK_SPACE: return u" ";
    case VK_MULTIPLY: return u"*";
    case VK_ADD: return u"+";
    case VK_SUBTRACT: return u"-";
    case VK_DECIMAL: return u".";
    case VK_DIVIDE: return u"/";
    default: break;
  }
  // Under Control, other keys type nothing except the three bracket-row keys, which give control
  // codes 0x1B to 0x1D.
  if (control) {
    if (vk == VK_OEM_4) return u"\x1b";
    if (vk == VK_OEM_5) return u"\x1c";
    if (vk == VK_OEM_6) return u"\x1d";
    return u"";
  }
  // A shifted digit indexes kShiftedDigits by its value, so Shift+'2' gives '@'.
  if (vk >= '0' && vk <= '9') return std::u16string(1, static_cast<char16_t>(shift ? kShiftedDigits[vk - '0'] : vk));
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return std::u16string(1, static_cast<char16_t>('0' + vk - VK_NUMPAD0));
  for (const Oem& oem : kOem) {
    if (oem.vk == vk) return std::u16string(1, static_cast<char16_t>(shift ? oem.shifted : oem.plain));
  }
  return u"";
}

void Key(int vk, bool down, bool extended, const std::u16string* chars) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto isDown = [&](int key) { return (state.asyncKeys[key] & 0x80) != 0; };
  // These two are read before the table changes. wasDown marks auto-repeat, and altBefore decides
  // whether a release still happened under Alt.
  const bool wasDown = isDown(vk);
  const bool altBefore = isDown(VK_MENU);
  SetAsyncKeyLocked(state, vk, down);
  // Generic Shift also sets the left Shift key, while Control and Alt set the left or right side
  // according to extended.
  if (vk == VK_SHIFT) SetAsyncKeyLocked(state, VK_LSHIFT, down);
  if (vk == VK_CONTROL) SetAsyncKeyLocked(state, extended ? VK_RCONTROL : VK_LCONTROL, down);
  if (vk == VK_MENU) SetAsyncKeyLocked(state, extended ? VK_RMENU : VK_LMENU, down);
  const bool alt = isDown(VK_MENU);
  const bool control = isDown(VK_CONTROL);
  // altUsed records whether another key went down while Alt was held. Releasing Alt after such a
  // key gives WM_KEYUP instead of WM_SYSKEYUP.
  if (down && vk == VK_MENU && !wasDown) state.altUsed = false;
  if (down && vk != VK_MENU && alt) state.altUsed = true;

  UINT message;
  bool context;
  if (down) {
    // Alt with another key, Alt itself and F10 are "system" keys; with Ctrl
    // held too (AltGr) they are ordinary ones.
    message = (vk == VK_F10 || (alt && !control)) ? WM_SYSKEYDOWN : WM_KEYDOWN;
    context = alt && message == WM_SYSKEYDOWN;
  } else {
    bool menuAlone = vk == VK_MENU && !state.altUsed;
    message = (vk == VK_F10 || (altBefore && !control && (vk != VK_MENU || menuAlone))) ? WM_SYSKEYUP : WM_KEYUP;
    // Releasing Alt itself never sets the Alt-down context bit.
    context = altBefore && message == WM_SYSKEYUP && vk != VK_MENU;
  }
  // The repeat count of 1 goes in the low word and the scan code in bits 16 to 23.
  LPARAM lParam = 1 | (static_cast<LPARAM>(ScanCode(vk)) << 16);
  if (extended) lParam |= KF_EXTENDED_BIT;
  if (context) lParam |= KF_ALTDOWN_BIT;
  // The previous-state flag is set on every release and on a press of a key that was already down.
  if (!down || wasDown) lParam |= KF_REPEAT_BIT;
  if (!down) lParam |= KF_UP_BIT;

  HWND hwnd = state.focus ? state.focus : state.active;
  // The key tables are already updated even when no window is there to take the message.
  if (!hwnd || !Find(hwnd)) return;
  MSG msg{hwnd, message, static_cast<WPARAM>(vk), lParam, static_cast<DWORD>(clock::NowMs()), state.cursor, 0};
  if (down) {
    bool shift = isDown(VK_SHIFT);
    // Caps Lock's toggle bit reverses Shift for letters only.
    if (vk >= 'A' && vk <= 'Z' && (state.asyncKeys[VK_CAPITAL] & 0x01)) shift = !shift;
    // With Ctrl and Alt both held, the layout gives plain characters. Characters passed in by the
    // caller take the place of the layout's.
    std::u16string typed = chars ? *chars : LayoutChars(vk, shift, control && !alt);
    Queue& queue = QueueOf(state, Find(hwnd)->thread);
    DWORD id = queue.nextTyped++;
    if (queue.nextTyped == 0) queue.nextTyped = 1;
    queue.typed[id] = typed;
    // Ids come from the queue's counter and skip 0 when it wraps. Dropping the entry 256 ids back
    // keeps the map from growing, and the message carries its id in lPrivate.
    queue.typed.erase(id - 256);  // keep only recent presses
    msg.lPrivate = id;
  }
  PostInputLocked(state, msg);
}

void TypeText(const std::u16string& text) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  HWND hwnd = state.focus ? state.focus : state.active;
  if (!hwnd || !Find(hwnd)) return;
  // One WM_CHAR is posted per UTF-16 unit, so a character outside the BMP arrives as two surrogate
  // messages, with no key messages around them.
  for (char16_t unit : text) {
    MSG msg{hwnd, WM_CHAR, unit, 1, static_cast<DWORD>(clock::NowMs()), state.cursor, 0};
    PostInputLocked(state, msg);
  }
}

void SetAppForeground(bool foreground) {
  if (!foreground) {
    DeactivateProgram();
    return;
  }
  HWND target;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    // Reactivation happens only when the program is not already in the foreground, and only for
    // the last active or shown window if it is visible and not minimized.
    if (state.foreground) return;
    target = state.lastActive ? state.lastActive : state.shown;
    auto window = Find(target);
    if (!window || !(window->style & WS_VISIBLE) || (window->style & WS_MINIMIZE)) return;
  }
  Activate(target, WA_ACTIVE, true);
}

void MinimizeShownWindow() {
  HWND shown = GetShownWindow();
  // These calls act only when the window is in the other state, so calling one twice does nothing
  // more.
  if (shown && !IsIconic(shown)) ShowWindow(shown, SW_MINIMIZE);
}

void RestoreShownWindow() {
  HWND shown = GetShownWindow();
  if (shown && IsIconic(shown)) ShowWindow(shown, SW_RESTORE);
}

void CloseShownWindow() {
  HWND shown = GetShownWindow();
  // Closing is sent as SC_CLOSE through WM_SYSCOMMAND, the same request a title-bar close makes.
  if (shown) SendMessageW(shown, WM_SYSCOMMAND, SC_CLOSE, 0);
}

HWND GetShownWindow() {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.shown;
}

void SetShownWindow(HWND hwnd) {
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    // An unknown hwnd clears the shown window, but shownExplicit is set either way.
    // NotifyShownWindow runs after the lock is dropped.
    state.shown = Find(hwnd) ? hwnd : nullptr;
    state.shownExplicit = true;
  }
  NotifyShownWindow();
}

}  // namespace input

namespace knobs {

void SetForegroundLocked(bool locked) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.foregroundLocked = locked;
}

}  // namespace knobs
}  // namespace win32
