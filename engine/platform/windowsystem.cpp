/*
 * Stores the registered window system in one pointer; null means none.
 */
#include "engine/platform/windowsystem.h"

namespace {

TWindowSystem* gWindowSystem = nullptr;

}  // namespace

void SetWindowSystem(TWindowSystem* system) { gWindowSystem = system; }

TWindowSystem* GetWindowSystem() { return gWindowSystem; }
