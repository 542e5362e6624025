// The objects a shop sells, drawn from shapes: each kind has its own
// silhouette, and a look (colours, proportions, a pattern) picked per
// scene, so the same kind differs from scene to scene.
#pragma once

#include <string>
#include <vector>

#include "engine/platform/random.h"
#include "tools/mkcontent/canvas.h"

namespace mkcontent {

struct ItemLook {
  Rgba body, trim, accent;
  float squash = 1.0f;  // width factor of the silhouette (0.8 .. 1.2)
  int pattern = 0;      // 0 plain, 1 stripes, 2 dots
  const char* colourName = "";  // of the body, for the item's name
};

// Names of the kinds, in drawing order of ItemKindCount().
int ItemKindCount();
const char* ItemKindName(int kind);
// A look drawn from `random`.
ItemLook RandomLook(TRandom* random);
// The item drawn to fill a `size` x `size` picture.
Canvas DrawItem(int kind, const ItemLook& look, int size);

}  // namespace mkcontent
