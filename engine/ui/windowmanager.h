// The window manager: the modal stack, input routing, the message queue and
// draw pacing. Until the window system lands it holds only what the lower
// layers read and call, which they reach through the link it registers
// while it lives; all inline, so those layers need no link to engine_ui.
#pragma once

#include "engine/platform/windowmanagerlink.h"

class TWindow;

class TWindowManager : public TWindowManagerLink {
 public:
  TWindowManager() { SetWindowManagerLink(this); }
  ~TWindowManager() override {
    if (GetWindowManagerLink() == this) SetWindowManagerLink(nullptr);
  }
  TWindowManager(const TWindowManager&) = delete;
  TWindowManager& operator=(const TWindowManager&) = delete;

  void Invalidate() override { mRedraw = true; }
  bool NeedsRedraw() const { return mRedraw; }
  bool IsMoviePlaying() const override { return mMovie != 0; }
  bool IsInputBlocked() const override { return mInputBlocked != 0; }
  // No window has a rectangle until the window tree exists, so there is no
  // root window to measure yet.
  bool GetRootWindowRect(TRect*) const override { return false; }

  TWindow* mRootWindow = nullptr;  // the bottom modal; null until the platform makes one
  bool mRedraw = true;
  unsigned char mMovie = 0;         // a Flash movie window is shown: nothing is drawn or presented
  unsigned char mInputBlocked = 0;  // a movie window blocks mouse input
};
