// The program's entry on Linux: what a game's `main` calls after storing its
// configuration. It joins argv into the one command line the engine reads,
// picks the backend, and runs the engine main with the game's main function.
//
// Three environment variables of ours steer it, never the command line:
//   QX_BACKEND  "sdl" or "headless"; by default SDL when DISPLAY or
//               WAYLAND_DISPLAY names a display it can open, else headless
//               (with a line on stderr saying why);
//   QX_INPUT    the file of scripted input to play: required headless,
//               optional on a display (played in real time there);
//   QX_FRAMES   the folder its "shot" lines write PNG frames to (the folder
//               the program started in when unset).
// Under the headless backend time is virtual: it moves only as the program
// waits and as the input file says, so a run repeats exactly.
#pragma once

#include <string>

#include "engine/platform/shell/enginemain.h"

// The process's exit status: the engine main's (0 on a normal quit, 1 when
// a fatal content error ended the game, -1 when a host window has gone), 2 when the environment asks for something that
// cannot run (an unknown backend, a headless run without a usable input
// file), 1 when a shot could not be written.
int RunEngine(int argc, char** argv, GameMainFunction gameMain, bool allowMultiple = false);

// argv[1..] joined by blanks. An argument holding a blank is quoted, after
// its "=" when it has one, as the engine's switches read quotes there
// ("-wd=/my games" becomes -wd="/my games").
std::string JoinArguments(int argc, char** argv);
