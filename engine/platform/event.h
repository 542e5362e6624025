// TEvent: one input event as the event pump hands it to the game's loop,
// which passes it on to the window manager. Every call of the pump fills
// exactly one.
#pragma once

struct TEvent {
  int type = 0;
  int code = 0;  // key code, character, button sub-code or new state, per type
  int x = 0;     // mouse position in display coordinates, 16 bits sign-extended
  int y = 0;
  int modifiers = 0;  // kModifier* bits
};

// Event types. 16 is never produced.
inline constexpr int kEventIdle = 1;   // nothing was waiting; the per-frame tasks ran: draw now
inline constexpr int kEventNone = 2;   // a message gave no input (also after a display restore)
inline constexpr int kEventClose = 3;  // the user closed the window
inline constexpr int kEventQuit = 4;   // the quit message, or the host window has gone
inline constexpr int kEventMouseDown = 5;
// Other buttons and the wheel: code 0 right up, 1 right down, 2 middle up,
// 3 middle down, 4 first extra button down, 5 second extra button down,
// 6 wheel forward, 7 wheel back.
inline constexpr int kEventMouseButton = 6;
inline constexpr int kEventMouseUp = 7;
inline constexpr int kEventMouseMove = 8;
inline constexpr int kEventMouseLeave = 9;
inline constexpr int kEventMouseHover = 10;
inline constexpr int kEventKeyDown = 11;
inline constexpr int kEventKeyUp = 12;
inline constexpr int kEventChar = 13;
inline constexpr int kEventWideChar = 14;
inline constexpr int kEventRedraw = 15;
inline constexpr int kEventDisplayReset = 17;
inline constexpr int kEventActivate = 18;           // code: the new state, 0 or 1
inline constexpr int kEventFullScreenToggled = 19;  // code: full screen afterwards

// Modifier bits.
inline constexpr int kModifierShift = 1;
inline constexpr int kModifierControl = 2;
inline constexpr int kModifierAlt = 4;
inline constexpr int kModifierExtended = 8;

// Engine key codes (one signed byte), shared with the window system. Keys
// not named here keep their virtual-key code.
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyUp = -128;
inline constexpr int kKeyDown = -127;
inline constexpr int kKeyLeft = -126;
inline constexpr int kKeyRight = -125;
inline constexpr int kKeyInsert = -124;
inline constexpr int kKeyPageUp = -123;
inline constexpr int kKeyPageDown = -122;
inline constexpr int kKeyDelete = -1;
