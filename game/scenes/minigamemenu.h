// MinigameMenu: the chooser of the shop minigames, itself a minigame window
// (scrim, transitions, music) whose buttons and titles are its controls.
// What each button opens comes from the menu's description.
#pragma once

#include "game/scenes/minigame.h"

class MinigameMenu : public Minigame {
  QX_CLASS(MinigameMenu, Minigame)

 public:
  static TWindow* Create();

  // Gathers the buttons and titles as controls, then reads the common keys.
  void PostInit(TWindowStyle* style) override;
};
