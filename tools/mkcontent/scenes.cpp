// The shops' rooms, one per scene, and the items hidden in them. Each shop
// is a room of its own (rooms.cpp) with twelve items of different kinds
// whose kinds, looks and places come from the seed; a visit asks for some
// of them. Where they stand is
// written as data for the scene scripts (scripts/scenes/placement.lua), and
// every item also goes into the minigames' item animations. An item is an
// animation of two frames registered at their middle: the object, then its
// highlight (shown as a found item spins away).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/mkcontent/animation.h"
#include "tools/mkcontent/items.h"
#include "tools/mkcontent/output.h"
#include "tools/mkcontent/rooms.h"

namespace mkcontent {
namespace {

constexpr int kScenes = 20;
constexpr int kItemsPerScene = 12;
constexpr int kMinigameItems = 24;  // the first ones of the catalogue, two per scene until full

struct PlacedItem {
  std::string id, name, image;
  int kind, size;
  ItemSpot spot;
  ItemLook look;
};

std::string SceneFolder(int scene) { return "scenes/" + std::to_string(scene); }

std::string LuaString(const std::string& text) { return "\"" + text + "\""; }

// The object lit up: every pixel moved a third of the way to warm white.
Canvas Highlight(const Canvas& item) {
  Canvas lit(item.Width(), item.Height());
  for (int y = 0; y < item.Height(); ++y) {
    for (int x = 0; x < item.Width(); ++x) {
      const Rgba p = item.At(x, y);
      if (p.a == 0) continue;
      lit.Blend(x, y, WithAlpha(Mix(p, Rgba{255, 250, 220, 255}, 0.35f), p.a), 1.0f);
    }
  }
  return lit;
}

}  // namespace

void MakeScenes(Output* out) {
  std::string placement =
      "-- Made by tools/mkcontent: where each scene's items stand in its room\n"
      "-- (x, y: the middle of the picture's bottom edge; the picture is\n"
      "-- registered at its middle) and what they are.\n"
      "placement = {\n";
  std::vector<AnimationFrame> large, small;
  std::string minigameList;
  for (int scene = 1; scene <= kScenes; ++scene) {
    TRandom random = out->RandomFor("scene" + std::to_string(scene));
    // Kinds without repeats in a scene.
    std::vector<int> kinds(static_cast<size_t>(ItemKindCount()));
    for (size_t i = 0; i < kinds.size(); ++i) kinds[i] = static_cast<int>(i);
    for (size_t i = kinds.size() - 1; i > 0; --i) std::swap(kinds[i], kinds[static_cast<size_t>(random.RangeInt(0, static_cast<int>(i)))]);
    // The first shop's lesson points at its first item: the one of the
    // longest name, which stands out on the list.
    if (scene == 1) {
      auto longest = std::max_element(kinds.begin(), kinds.begin() + kItemsPerScene, [](int a, int b) {
        return std::string(ItemKindName(a)).size() < std::string(ItemKindName(b)).size();
      });
      std::iter_swap(kinds.begin(), longest);
    }
    std::vector<PlacedItem> placed(kItemsPerScene);
    std::vector<ItemForRoom> forRoom;
    for (int i = 0; i < kItemsPerScene; ++i) {
      PlacedItem& item = placed[static_cast<size_t>(i)];
      item.kind = kinds[static_cast<size_t>(i)];
      item.look = RandomLook(&random);
      item.size = random.RangeInt(50, 72);
      forRoom.push_back(ItemForRoom{item.size, item.look.body});
    }
    // The kinds the shop does not list stand among its stock.
    const std::vector<int> decoys(kinds.begin() + kItemsPerScene, kinds.end());
    const Room room = DrawShopRoom(scene, forRoom, decoys, &random);
    if (room.spots.size() != placed.size()) {
      out->Problem("shop " + std::to_string(scene) + " has no room for its items");
      return;
    }
    out->AddPicture(SceneFolder(scene) + "/room", room.back);
    out->AddPicture(SceneFolder(scene) + "/front", room.front);
    placement += "\t[" + std::to_string(scene) + "] = {\n";
    for (int i = 0; i < kItemsPerScene; ++i) {
      PlacedItem& item = placed[static_cast<size_t>(i)];
      char id[32];
      std::snprintf(id, sizeof id, "s%02di%02d", scene, i + 1);
      item.id = id;
      item.name = std::string(item.look.colourName) + " " + ItemKindName(item.kind);
      item.spot = room.spots[static_cast<size_t>(i)];
      char file[32];
      std::snprintf(file, sizeof file, "/item%02d", i + 1);
      item.image = SceneFolder(scene) + file;
      const Canvas picture = DrawItem(item.kind, item.look, item.size);
      const int middle = item.size / 2;
      AddAnimation(out, item.image, {AnimationFrame{picture, middle, middle}, AnimationFrame{Highlight(picture), middle, middle}});
      char line[320];
      std::snprintf(line, sizeof line,
                    "\t\t{ id = %s, name = %s, image = %s, x = %d, y = %d, w = %d, h = %d, kind = %s },\n",
                    LuaString(item.id).c_str(), LuaString(item.name).c_str(), LuaString(item.image).c_str(),
                    item.spot.x, item.spot.y, item.size, item.size, LuaString(ItemKindName(item.kind)).c_str());
      placement += line;
      if (static_cast<int>(large.size()) < kMinigameItems && i < 2) {
        large.push_back(AnimationFrame{DrawItem(item.kind, item.look, 120), 60, 60});
        small.push_back(AnimationFrame{DrawItem(item.kind, item.look, 60), 30, 30});
        minigameList += "\t" + LuaString(item.id) + ",\n";
      }
    }
    placement += "\t},\n";
  }
  placement += "}\n\n-- The items of the minigames' animations, frame by frame.\nminigameframes = {\n" + minigameList + "}\n";
  out->Add("scripts/scenes/placement.lua", placement);
  AddAnimation(out, "items/large", large, 740);
  AddAnimation(out, "items/small", small, 740);
}

}  // namespace mkcontent
