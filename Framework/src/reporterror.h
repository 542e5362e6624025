// The framework's error reports. Every class of the game reports a problem
// with a short message, its source file's name and the line of the check;
// a fatal report also ends the game, but only at the next dispatch of
// messages, so the caller still runs its own failure path and must not use
// what it failed to build.
#pragma once

#include "engine/platform/str.h"

// Logs "ERROR:%s   FILE:%s LINE:%d" with the source file cut after its last
// "/"; a fatal report then notes the error for the game's end (the first
// one of a run is told to the player) and calls QuitGame.
void ReportError(TStr message, TStr sourceFile, int line, bool fatal);
// Asks the window script to post the quit message ("kQuitNow", named
// "quit"); without a window script, posts the quit message itself.
void QuitGame();
