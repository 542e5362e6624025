// The window manager: the modal stack, input routing, the message queue and
// draw pacing. Until the window system lands it holds only what the lower
// layers (the display code, the event pump, the cursor) read and call, all
// inline so those layers need no link to engine_ui.
#pragma once

class TWindow;

class TWindowManager {
 public:
  TWindowManager() = default;
  virtual ~TWindowManager() = default;
  TWindowManager(const TWindowManager&) = delete;
  TWindowManager& operator=(const TWindowManager&) = delete;

  // The whole screen needs drawing again at the next paced draw.
  void Invalidate() { mRedraw = true; }
  bool NeedsRedraw() const { return mRedraw; }

  TWindow* mRootWindow = nullptr;  // the bottom modal; null until the platform makes one
  bool mRedraw = true;
  unsigned char mMovie = 0;         // a Flash movie window is shown: nothing is drawn or presented
  unsigned char mInputBlocked = 0;  // a movie window blocks mouse input
};
