// TLayeredWindow: a window whose children are sorted into a fixed number of
// layers, one of which is shown at a time. Buttons keep one image per look
// in their layers; scripts flip any layered window with DoSelectLayer.
// A child may sit in several layers; a child in none is hidden by every
// layer change.
#pragma once

#include <vector>

#include "engine/ui/window.h"

class TLayeredWindow : public TWindow {
  QX_CLASS(TLayeredWindow, TWindow)

 public:
  // Layer 0 is current: children added before any selection join it only.
  explicit TLayeredWindow(unsigned layerCount);

  // New children join the current layer, or every layer while the current
  // layer is kAllLayers. Nothing changes when the base refuses the child.
  bool AddChild(TWindow* child, bool activate) override;
  // Also takes the child out of every layer it sits in.
  void RemoveChild(TWindow* child) override;

  // Hides every direct child, then shows the members of the layer (layer 0
  // for kAllLayers). Selecting the current layer again does nothing, and an
  // index outside the layers is ignored.
  void SelectLayer(int index);

  int GetCurrentLayer() const { return mCurrentLayer; }
  unsigned GetLayerCount() const { return static_cast<unsigned>(mLayers.size()); }
  // The members of one layer, in the order they were added; the lists do not
  // own the windows.
  const std::vector<TWindow*>& GetLayer(unsigned index) const { return mLayers.at(index); }

  static constexpr int kAllLayers = -1;

 private:
  int mCurrentLayer = 0;
  std::vector<std::vector<TWindow*>> mLayers;
};
