// How position notifications reach their event handles. The mixer never
// signals under its own lock; it hands the handles to the signaller
// afterwards, on the thread that rendered (or that stopped the buffer).
#pragma once

#include <functional>

#include "oslayer/win32/types.h"

namespace dsound {

using EventSignaller = std::function<void(win32::HANDLE event)>;

// Replaces the signaller; an empty one restores the default.
void SetEventSignaller(EventSignaller signaller);

// Signals one notification event through the current signaller.
void SignalNotifyEvent(win32::HANDLE event);

}  // namespace dsound
