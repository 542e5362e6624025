/*
 * Makes the minigame menu. PostInit collects four game buttons and two titles as controls, in this
 * list's order, before the base reads its keys. A missing child is only logged.
 */
#include "game/scenes/minigamemenu.h"

#include "Framework/src/reporterror.h"

TWindow* MinigameMenu::Create() { return new MinigameMenu; }

void MinigameMenu::PostInit(TWindowStyle* style) {
  for (const char* name :
       {"priceguessbutton", "pricematchbutton", "sortitemsbutton", "pricebuilderbutton", "title", "titleds"}) {
    // A description without one of them still makes a working menu.
    if (TWindow* control = FindChild(name, -1)) {
      mControls.push_back(control);
    } else {
      ReportError(TStr::Format("minigame menu child not found: %s", name), "minigamemenu", 30, false);
    }
  }
  Minigame::PostInit(style);
}
