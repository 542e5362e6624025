// A fatal error of the game's content ends the game as a quit does. The note
// kept here lets the engine's end tell the player so (and end the process
// with a failure status) instead of closing as if all went well.
#pragma once

#include "engine/platform/str.h"

// Keeps the first fatal error of the run: the ones after it usually follow
// from it.
void NoteFatalError(TStr message);
// The error kept; empty when the run had none.
TStr GetFatalError();
// Forgets it, for the next run in the same process.
void ClearFatalError();
