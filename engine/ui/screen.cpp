#include "engine/ui/screen.h"

#include "engine/ui/windowmanager.h"

TScreen::TScreen() {
  AddOwnFlags(kWindowOpaque | kWindowOffscreen);
  SetName("_screen_");
}

void TScreen::Draw() {}
