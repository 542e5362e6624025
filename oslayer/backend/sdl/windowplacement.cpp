#include "oslayer/backend/sdl/windowplacement.h"

#include <algorithm>
#include <cstdlib>

namespace backend {

namespace {

// One axis: where the frame's near edge goes.
int PlaceAxis(int frame, int at, int low, int extent, bool centred) {
  if (frame >= extent) return low;
  if (centred) return low + (extent - frame) / 2;
  return std::clamp(at, low, low + extent - frame);
}

// Window managers round the frame's place; a window centred by its client
// area alone (before it was framed) counts as centred too.
constexpr int kCentreSlack = 4;

}  // namespace

void PlaceOnWorkArea(int clientW, int clientH, const FrameBorders& borders, const PlacementRect& work, bool centred,
                     int* clientX, int* clientY) {
  const int frameW = clientW + borders.left + borders.right;
  const int frameH = clientH + borders.top + borders.bottom;
  *clientX = PlaceAxis(frameW, *clientX - borders.left, work.x, work.w, centred) + borders.left;
  *clientY = PlaceAxis(frameH, *clientY - borders.top, work.y, work.h, centred) + borders.top;
}

bool IsCentredOn(int clientX, int clientY, int clientW, int clientH, const FrameBorders& borders,
                 const PlacementRect& work) {
  int x = clientX, y = clientY;
  PlaceOnWorkArea(clientW, clientH, borders, work, true, &x, &y);
  return std::abs(x - clientX) <= kCentreSlack + (borders.left + borders.right + 1) / 2 &&
         std::abs(y - clientY) <= kCentreSlack + (borders.top + borders.bottom + 1) / 2;
}

}  // namespace backend
