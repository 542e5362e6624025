/*
 * Keeps a non-owning list of child pointers for each layer beside the base window's child list.
 * AddChild and RemoveChild keep the layer lists in step with the base list. SelectLayer hides
 * every direct child, sets the shown flag on the members of the chosen layer and asks the manager
 * to redraw. A layer list can still hold a window that was deleted without RemoveChild, so each
 * entry is checked against the live child list before it is shown.
 */
#include "engine/ui/layeredwindow.h"

#include <algorithm>

#include "engine/ui/windowmanager.h"

TLayeredWindow::TLayeredWindow(unsigned layerCount) : mLayers(layerCount) {}

bool TLayeredWindow::AddChild(TWindow* child, bool activate) {
  // The base call comes first, so a child it refuses is never entered in any layer list.
  if (!TWindow::AddChild(child, activate)) return false;
  if (mCurrentLayer == kAllLayers) {
    // Under kAllLayers the same pointer goes into every list, so with 4 layers it is stored 4
    // times.
    for (std::vector<TWindow*>& layer : mLayers) layer.push_back(child);
  } else if (static_cast<size_t>(mCurrentLayer) < mLayers.size()) {
    // A window made without layers has no current one to join.
    mLayers[static_cast<size_t>(mCurrentLayer)].push_back(child);
  }
  return true;
}

void TLayeredWindow::RemoveChild(TWindow* child) {
  TWindow::RemoveChild(child);
  // Every layer is searched because the child may have joined several of them, or all of them.
  for (std::vector<TWindow*>& layer : mLayers) {
    auto it = std::find(layer.begin(), layer.end(), child);
    if (it != layer.end()) layer.erase(it);
  }
}

void TLayeredWindow::SelectLayer(int index) {
  // The early return also skips the hide walk and Invalidate, so shown flags set by hand survive a
  // repeated selection.
  if (index == mCurrentLayer) return;
  // Accepted values run from kAllLayers (-1) to layerCount-1. With 4 layers, 4 and -2 are ignored.
  // With 0 layers, only kAllLayers passes, and nothing is shown.
  if (index < kAllLayers || index >= static_cast<int>(mLayers.size())) return;
  mCurrentLayer = index;
  TWindowClearFlags hide(~static_cast<uint32_t>(kWindowShown), false);
  ForEachChild(&hide, false);
  if (!mLayers.empty()) {
    const std::vector<TWindow*>& shown = mLayers[index == kAllLayers ? 0 : static_cast<size_t>(index)];
    const std::list<TWindow*>& children = GetChildren();
    for (TWindow* window : shown) {
      // A child deleted outright leaves its parent's list without passing
      // through RemoveChild; its entry here must not be followed.
      if (std::find(children.begin(), children.end(), window) == children.end()) continue;
      window->SetFlags(window->GetFlags() | kWindowShown);
    }
  }
  // The redraw is requested after any real switch, even when the window has no layers.
  if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
}
