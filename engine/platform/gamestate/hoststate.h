// What the engine knows of a program hosting it: the command line that says
// whether one controls the window, the Quarb portal mode and the time the
// host kept the game paused. Graphics and the platform time read these; the
// engine main and the host protocol, in the shell, set them.
#pragma once

#include <functional>

#include "engine/platform/str.h"

// The engine's command line, stored by the engine main.
void SetEngineCommandLine(TStr line);
TStr GetEngineCommandLine();
// "-pq=" anywhere on the command line: a host program controls the window.
bool IsHostControlled();

// The Quarb portal mode, switched on by the host protocol.
void SetQuarbMode(bool on);
bool IsQuarbMode();

// The time a host kept the game paused, in ms; the host protocol installs its
// source while it runs (none: 0).
void SetHostPausedTimeSource(std::function<int()> source);
int HostPausedTime();
