// Where a window goes on the desktop after its size or mode changed: wholly
// on the work area (the desktop less its panels), frame and caption
// included, and centred there when it stood centred before.
#pragma once

namespace backend {

struct PlacementRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// The window manager's frame around the client area.
struct FrameBorders {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The client area's new top-left for a client of `clientW` x `clientH` now
// at (clientX, clientY): centred on `work` when `centred`, else moved in by
// the least distance that puts the framed window on `work`. A framed window
// larger than the work area keeps its frame's top-left corner (the caption)
// on it.
void PlaceOnWorkArea(int clientW, int clientH, const FrameBorders& borders, const PlacementRect& work, bool centred,
                     int* clientX, int* clientY);

// Whether the framed window stands centred on the work area, to within a
// few pixels (window managers round the frame's place).
bool IsCentredOn(int clientX, int clientY, int clientW, int clientH, const FrameBorders& borders,
                 const PlacementRect& work);

}  // namespace backend
