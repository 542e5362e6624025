// TScreen: the modal window at the bottom of the stack, the root screen
// that the platform makes when the display is first set. It covers the
// display opaquely and, unless told not to, clears it with its fill colour
// while it is on top.
#pragma once

#include "engine/platform/color.h"
#include "engine/ui/modalwindow.h"

class TScreen : public TModalWindow {
  QX_CLASS(TScreen, TModalWindow)

 public:
  TScreen();

  // Fills the viewport with the fill colour, unless noFill is set, when it
  // is the top modal or alwaysFill is set.
  void Draw() override;

  void SetAlwaysFill(bool on) { mAlwaysFill = on; }
  void SetNoFill(bool on) { mNoFill = on; }
  void SetFillColor(const TColor& color) { mFillColor = color; }
  bool GetNoFill() const { return mNoFill; }
  const TColor& GetFillColor() const { return mFillColor; }

 private:
  bool mAlwaysFill = false;
  bool mNoFill = false;
  TColor mFillColor{0, 0, 0, 0};
};
