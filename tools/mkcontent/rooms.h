// The shops' rooms: each shop its own trade, furniture, wall and colours,
// its shelves crowded with painted stock, and a picture of things that stand
// in front of the items. The items themselves are separate pictures the
// scene draws between the two; the room says where they stand.
#pragma once

#include <string>
#include <vector>

#include "engine/platform/random.h"
#include "tools/mkcontent/canvas.h"

namespace mkcontent {

// Where an item stands: the middle of its picture's bottom edge, and the
// size of its square picture.
struct ItemSpot {
  int x = 0, y = 0, size = 0;
};

struct ItemForRoom {
  int size = 0;
  Rgba body;  // painted things of this colour stand beside it
};

struct Room {
  Canvas back{800, 600};
  Canvas front{800, 600};
  std::vector<ItemSpot> spots;  // one per item asked for, in the same order
};

// The room of shop `scene` (1..20) with a place for every item, and things
// of the kinds `decoys` (item kinds the shop does not list) painted among
// the stock. Nothing in front covers an item's middle or more than about a
// third of its picture.
Room DrawShopRoom(int scene, const std::vector<ItemForRoom>& items, const std::vector<int>& decoys, TRandom* random);

// The trade of shop `scene`, as its sign reads.
std::string ShopTrade(int scene);

}  // namespace mkcontent
