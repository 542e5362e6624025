// The cursor thread: between frames it moves the engine-drawn cursor to the
// mouse every 16 ms while the display is usable (every 250 ms otherwise), so
// the cursor follows the mouse however slowly the game draws.
#pragma once

#include <mutex>

#include "oslayer/win32/types.h"

struct TPlatformRecord;

// One turn: asks the display handler to draw the cursor at the mouse when
// the handler exists, no movie shows and the display is usable. Answers how
// long to sleep before the next turn, in milliseconds.
int CursorThreadTurn();
// The thread's body: turns until the record's stop flag is set.
win32::DWORD CursorThreadProc(void* record);
// Starts the thread for the record (time-critical priority); stops it and
// waits for its end.
void StartCursorThread(TPlatformRecord* record);
void StopCursorThread(TPlatformRecord* record);

// Held by the cursor thread for a whole turn; the display handler's teardown
// takes it too, so that a turn never reaches a handler being destroyed.
std::mutex& CursorTurnLock();
