/*
 * Keeps the host state in file-scope globals that the setters replace and the getters read, with
 * no locking.
 */
#include "engine/platform/hoststate.h"

#include <cstring>

namespace {

TStr gCommandLine;
bool gQuarbMode = false;
std::function<int()> gHostPausedTime;

}  // namespace

void SetEngineCommandLine(TStr line) { gCommandLine = line; }

TStr GetEngineCommandLine() { return gCommandLine; }

// This is a plain substring search, so "-pq=" also matches inside any longer word.
bool IsHostControlled() { return std::strstr(gCommandLine.CStr(), "-pq=") != nullptr; }

void SetQuarbMode(bool on) { gQuarbMode = on; }

bool IsQuarbMode() { return gQuarbMode; }

void SetHostPausedTimeSource(std::function<int()> source) { gHostPausedTime = std::move(source); }

int HostPausedTime() { return gHostPausedTime ? gHostPausedTime() : 0; }
