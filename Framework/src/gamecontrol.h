// GameControl: the side of the game's controls (its buttons and sliders)
// that a screen turns on and off. A screen keeps its controls switched off
// while it fades in and while it fades out, so that nothing is pressed on a
// screen that is not fully there; GameWindow::UIEnabler finds the controls
// in the window tree by this interface, so a control class takes part by
// deriving from it as well as from its window class.
#pragma once

class GameControl {
 public:
  virtual ~GameControl() = default;

  // A switched-off control ignores the mouse and shows its disabled look.
  virtual void SetControlEnabled(bool enabled) = 0;
};
