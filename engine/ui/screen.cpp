/*
 * Clears the whole viewport to the fill colour when the root screen draws. It does nothing under
 * noFill, and unless alwaysFill is set it fills only while it is the top modal.
 */
#include "engine/ui/screen.h"

#include "engine/graphics/renderer.h"
#include "engine/ui/windowmanager.h"

TScreen::TScreen() {
  AddOwnFlags(kWindowOpaque | kWindowOffscreen);
  SetName("_screen_");
}

void TScreen::Draw() {
  if (mNoFill) return;
  TWindowManager* manager = GetWindowManager();
  // With no window manager, the screen never counts as top.
  bool top = manager && manager->GetTopModal() == this;
  if (!mAlwaysFill && !top) return;
  TRenderer* renderer = TRenderer::Existing();
  if (!renderer) return;
  TRect viewport;
  renderer->GetViewport(viewport);
  renderer->FillRect(TRect(0, 0, viewport.Width(), viewport.Height()), mFillColor);
}
