// The engine's message pump. The game's loop calls it once per turn and
// every call fills exactly one event: a pending internal event (activation,
// a display reset, a redraw, a close, the mouse leaving), one window message
// turned into input, or, when the queue is empty, an idle event after sound,
// the per-frame tasks and a wait of at most 1 ms. It also holds the program
// while a host pauses it and restores a lost display. Main thread only.
#pragma once

#include "engine/platform/event.h"

struct TPlatformRecord;

void GetNextEvent(TPlatformRecord* record, TEvent* out);

// Engine key code of a pressed key: the cursor block, Insert, Delete, Page
// Up and Down become the kKey* codes, the keypad and punctuation keys their
// characters; other keys keep their virtual-key code.
int TranslateKeyDown(int virtualKey);
// The same, with the special keys' codes as their low 16 bits (Up 65408).
int TranslateKeyUp(int virtualKey);
// Modifier bits from a mouse message's key flags (MK_CONTROL, MK_SHIFT).
int MouseModifiers(int keyFlags);

// Clicks that activated the window are dropped for this long.
inline constexpr int kClickActivationMs = 400;

// The pump's own state back to its start: the first call publishes the
// portal's load and ready states again.
void ResetEventPump();
