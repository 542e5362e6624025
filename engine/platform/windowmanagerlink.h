// What the layers below the window system (the display code, the cursor, the
// rasterizer) ask of the window manager: a full redraw, its movie and
// input-blocked flags and its root window's rectangle. The window manager
// registers itself while it exists, as the settings store's change hook is
// registered; with none registered there is no window manager to ask.
#pragma once

#include "engine/platform/rect.h"

class TWindowManagerLink {
 public:
  virtual ~TWindowManagerLink() = default;
  // The whole screen needs drawing again at the next paced draw.
  virtual void Invalidate() = 0;
  // A Flash movie window is shown: nothing is drawn or presented, and the
  // engine's cursor is left alone.
  virtual bool IsMoviePlaying() const = 0;
  // A movie window takes the mouse: button and wheel messages are dropped.
  virtual bool IsInputBlocked() const = 0;
  // The root window's rectangle in game units; false while there is none.
  virtual bool GetRootWindowRect(TRect* out) const = 0;
};

void SetWindowManagerLink(TWindowManagerLink* link);
// Null while no window manager exists.
TWindowManagerLink* GetWindowManagerLink();
