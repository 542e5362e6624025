// The demo's window and its backend: a top-level window whose client area
// is the scene's size, and the message pump that keeps it alive.
#pragma once

#include "oslayer/win32/types.h"

namespace dxdemo {

bool HaveDisplay();
// Installs the backend that shows windows on the screen; false when this
// build has none.
bool InstallWindowedBackend();
win32::HWND CreateDemoWindow();
// Dispatches waiting messages; false once the window was closed.
bool PumpDemoWindow();
win32::RECT ClientRectOnScreen(win32::HWND window);

}  // namespace dxdemo
