// Keyboard and mouse: virtual-key codes, key state, capture, focus, mouse
// tracking (hover and leave), the cursor position, and the entry points the
// backends use to deliver input. Both backends go through win32::input, so
// SDL events and scripted input produce the same messages.
#pragma once

#include <string>

#include "oslayer/win32/types.h"

namespace win32 {

// Virtual keys.
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_CANCEL = 0x03;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_XBUTTON1 = 0x05;
inline constexpr int VK_XBUTTON2 = 0x06;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_CLEAR = 0x0C;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_SNAPSHOT = 0x2C;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_HELP = 0x2F;
// '0'..'9' and 'A'..'Z' are their ASCII codes.
inline constexpr int VK_LWIN = 0x5B;
inline constexpr int VK_RWIN = 0x5C;
inline constexpr int VK_APPS = 0x5D;
inline constexpr int VK_NUMPAD0 = 0x60;
inline constexpr int VK_NUMPAD9 = 0x69;
inline constexpr int VK_MULTIPLY = 0x6A;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SEPARATOR = 0x6C;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F;
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F4 = 0x73;
inline constexpr int VK_F10 = 0x79;
inline constexpr int VK_F12 = 0x7B;
inline constexpr int VK_F24 = 0x87;
inline constexpr int VK_NUMLOCK = 0x90;
inline constexpr int VK_SCROLL = 0x91;
inline constexpr int VK_LSHIFT = 0xA0;
inline constexpr int VK_RSHIFT = 0xA1;
inline constexpr int VK_LCONTROL = 0xA2;
inline constexpr int VK_RCONTROL = 0xA3;
inline constexpr int VK_LMENU = 0xA4;
inline constexpr int VK_RMENU = 0xA5;
inline constexpr int VK_OEM_1 = 0xBA;
inline constexpr int VK_OEM_PLUS = 0xBB;
inline constexpr int VK_OEM_COMMA = 0xBC;
inline constexpr int VK_OEM_MINUS = 0xBD;
inline constexpr int VK_OEM_PERIOD = 0xBE;
inline constexpr int VK_OEM_2 = 0xBF;
inline constexpr int VK_OEM_3 = 0xC0;
inline constexpr int VK_OEM_4 = 0xDB;
inline constexpr int VK_OEM_5 = 0xDC;
inline constexpr int VK_OEM_6 = 0xDD;
inline constexpr int VK_OEM_7 = 0xDE;
inline constexpr int VK_OEM_102 = 0xE2;
inline constexpr int VK_PACKET = 0xE7;

// Key and button flags of mouse messages.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;
inline constexpr WPARAM MK_XBUTTON1 = 0x0020;
inline constexpr WPARAM MK_XBUTTON2 = 0x0040;
inline constexpr WORD XBUTTON1 = 0x0001;
inline constexpr WORD XBUTTON2 = 0x0002;
inline constexpr int WHEEL_DELTA = 120;

// lParam bits of key messages.
inline constexpr LPARAM KF_EXTENDED_BIT = LPARAM{1} << 24;
inline constexpr LPARAM KF_ALTDOWN_BIT = LPARAM{1} << 29;
inline constexpr LPARAM KF_REPEAT_BIT = LPARAM{1} << 30;
inline constexpr LPARAM KF_UP_BIT = LPARAM{1} << 31;

// TrackMouseEvent.
inline constexpr DWORD TME_HOVER = 0x00000001;
inline constexpr DWORD TME_LEAVE = 0x00000002;
inline constexpr DWORD TME_NONCLIENT = 0x00000010;
inline constexpr DWORD TME_QUERY = 0x40000000;
inline constexpr DWORD TME_CANCEL = 0x80000000u;
inline constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFFu;

struct TRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};

// The key state as of the last message taken from this thread's queue:
// negative (high bit) while down, low bit toggled by each press.
int16_t GetKeyState(int virtualKey);
// The state right now, whatever the queue holds.
int16_t GetAsyncKeyState(int virtualKey);

HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
HWND SetFocus(HWND window);
HWND GetFocus();
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);

namespace input {

enum class MouseButton { kLeft, kRight, kMiddle, kX1, kX2 };

// Delivering input. Call on the thread that owns the windows. Coordinates are
// desktop (screen) coordinates unless the name says client.
void MouseMoveTo(int screenX, int screenY);
// A point in the client area of the shown (main) window.
void MouseMoveInClient(int clientX, int clientY);
// The pointer left the shown window's area (SDL leave event).
void MouseLeftWindow();
void MouseButtonEvent(MouseButton button, bool down);
// One notch is WHEEL_DELTA; positive turns away from the user.
void MouseWheel(int delta);
// A key press or release. `extended` marks the right-hand Ctrl/Alt, the
// cursor block and keypad Enter/divide. `chars` are the UTF-16 units the key
// types (WM_CHAR after TranslateMessage); null lets the US layout decide.
void Key(int virtualKey, bool down, bool extended = false, const std::u16string* chars = nullptr);
// Characters typed without a key of their own (an input method, or a
// character no key has): WM_CHAR messages in the input queue, one per UTF-16
// unit, as an input method's text reaches a window.
void TypeText(const std::u16string& text);
// What the US layout types for the key with the current modifiers; empty for
// keys that type nothing.
std::u16string LayoutChars(int virtualKey, bool shift, bool control);

// The program gaining or losing the foreground (focus moving to another
// program and back).
void SetAppForeground(bool foreground);
// The user minimising, restoring or closing the shown window.
void MinimizeShownWindow();
void RestoreShownWindow();
void CloseShownWindow();

// The top-level window the backend shows (the first top-level window created,
// unless set); null when none.
HWND GetShownWindow();
void SetShownWindow(HWND window);

}  // namespace input
}  // namespace win32
