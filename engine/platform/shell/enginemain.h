// The engine's entry: builds the platform record (single instance, folders,
// version, cursor thread), reads the switches, starts the log, builds the
// facade, the main window, the sound manager and the renderer, loads the
// game-state plug-ins, publishes the start-up values on the bus, runs the
// game's main function and tears everything down when it returns.
#pragma once

#include "engine/platform/str.h"
#include "oslayer/win32/types.h"

class TPlatform;
struct TPlatformRecord;

// The game's main function: called once with the facade and the command
// line; its result is not used.
using GameMainFunction = int (*)(TPlatform* platform, const char* commandLine);

// Answers the exit code of the process: 0, also when another instance runs
// (that one is brought to the front), 1 when a fatal error of the content
// ended the game (told on stderr and in a box first), and -1 when the host
// window given with "-wnd=" is missing or has gone. Whatever was built is torn down
// before it answers, so the caller ends the process by returning it.
int EngineMain(win32::HINSTANCE instance, win32::HINSTANCE previous, const char* commandLine, int showCommand,
               GameMainFunction gameMain, bool allowMultiple);

// The record with its start values, managers and cursor thread, the
// program's folder as the current one; null when another instance runs (its
// window is brought to the front first).
TPlatformRecord* CreatePlatformRecord(win32::HINSTANCE instance, win32::HINSTANCE previous, const char* commandLine,
                                      int showCommand, bool allowMultiple);

// The per-user, all-users and desktop folders under the application-data
// folder (publisher, then `title`), when not embedded or when hosted; then
// the current folder given with "-wd=". Answers that folder (empty when
// none), which the caller logs once the log is open.
TStr SetDataFolders(TStr title, TPlatformRecord* record);

// The test harness: "qxHarness.dll" from the program's folder, when there,
// may replace the command line before anything reads it; at the end its
// window is sent the quit message.
void LoadTestHarness(const char** commandLine);
void QuitTestHarness();

// The instance name: the program's path, lower case, without "\", "/" and
// ":"; the mutex and window-class names add "_MUTEX" and "_WNDCLASS".
TStr InstanceName(const char* programPath);
