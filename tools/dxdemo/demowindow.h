// The demo's window: a top-level window whose client area
// is the scene's size, and the message pump that keeps it alive.
#pragma once

#include "oslayer/win32/types.h"

namespace dxdemo {

win32::HWND CreateDemoWindow();
// Waits up to waitMs for messages, then dispatches those waiting; false
// once the window was closed.
bool PumpDemoWindow(int waitMs = 0);
win32::RECT ClientRectOnScreen(win32::HWND window);

}  // namespace dxdemo
