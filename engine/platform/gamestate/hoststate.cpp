#include "engine/platform/gamestate/hoststate.h"

#include <cstring>
#include <mutex>

namespace {

TStr gCommandLine;
bool gQuarbMode = false;
// Installed by the main thread, read with the platform time by the sound
// thread as well.
std::mutex gHostPausedTimeLock;
std::function<int()> gHostPausedTime;

}  // namespace

void SetEngineCommandLine(TStr line) { gCommandLine = line; }

TStr GetEngineCommandLine() { return gCommandLine; }

bool IsHostControlled() { return std::strstr(gCommandLine.CStr(), "-pq=") != nullptr; }

void SetQuarbMode(bool on) { gQuarbMode = on; }

bool IsQuarbMode() { return gQuarbMode; }

void SetHostPausedTimeSource(std::function<int()> source) {
  std::lock_guard<std::mutex> hold(gHostPausedTimeLock);
  gHostPausedTime = std::move(source);
}

int HostPausedTime() {
  std::lock_guard<std::mutex> hold(gHostPausedTimeLock);
  return gHostPausedTime ? gHostPausedTime() : 0;
}
