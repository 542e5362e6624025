// What the backend asks of SDL, and through it of the window manager, when
// the program's window changes: the program's own wishes only. What the
// window manager said (minimised, restored) reaches the program as events;
// the program following such a word is not asked of the window manager
// again, for a word read late would undo a newer one (a window manager that
// starts unmaps and maps the window at once, and a "minimised" read after
// the window is back on the screen would minimise it for good).
#pragma once

#include "oslayer/backend/backend.h"

namespace backend {

// SDL's word on the window now.
struct SdlWindowState {
  bool hidden = false;
  bool minimized = false;
};

struct WindowRequests {
  bool show = false;
  bool hide = false;
  bool minimize = false;
  bool restore = false;
};

// The requests for the program's window going from `was` to `now` (of
// which only being visible and minimised count here), with
// `managerMinimized` what the window manager last said of minimising and
// `sdl` what SDL says now.
WindowRequests RequestsFor(const WindowInfo& was, const WindowInfo& now, bool managerMinimized,
                           const SdlWindowState& sdl);

}  // namespace backend
