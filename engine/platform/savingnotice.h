// Telling the player that the game cannot save: once a run, on the terminal
// (standard error) and in the log, whichever part finds it first (the look
// at the data folder at start-up, or a save that fails later), so the player
// hears of it without a flood of repeats.
#pragma once

#include "engine/platform/str.h"

// The words of that notice: the data folder named, then what went wrong
// there when it is known (`detail` may be null or empty).
TStr CannotSaveMessage(const char* folder, const char* detail);

// Writes `message` to standard error and to the log, unless a notice was
// given already this run; answers whether it was given now.
bool TellCannotSave(const TStr& message);

// A new run in the same process may tell it again.
void ResetCannotSaveNotice();
