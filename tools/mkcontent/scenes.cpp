// The shop's rooms, one per scene, and the items hidden in them. Each scene
// gets its own wall, floor and shelving, and twelve items of different kinds
// whose kinds, looks and places come from the seed. Where they stand is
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

namespace mkcontent {
namespace {

constexpr int kScenes = 20;
constexpr int kItemsPerScene = 12;
constexpr int kMinigameItems = 24;  // the first ones of the catalogue, two per scene until full

struct Spot {
  int x, y;  // the middle of the item's bottom edge
};

struct PlacedItem {
  std::string id, name, image;
  int kind, size;
  Spot spot;
  ItemLook look;
};

std::string SceneFolder(int scene) { return "scenes/" + std::to_string(scene); }

// The room and the spots where items may stand: on three shelves along the
// back wall, on the counter and on the floor.
Canvas DrawRoom(int scene, TRandom* random, std::vector<Spot>* spots) {
  Canvas room(800, 600);
  const Rgba wallTop{static_cast<uint8_t>(150 + random->RangeInt(0, 90)), static_cast<uint8_t>(140 + random->RangeInt(0, 90)),
                     static_cast<uint8_t>(120 + random->RangeInt(0, 90)), 255};
  room.VerticalGradient(0, 0, 800, 420, wallTop, Shade(wallTop, 0.75f));
  const Rgba floor{static_cast<uint8_t>(110 + random->RangeInt(0, 60)), static_cast<uint8_t>(70 + random->RangeInt(0, 40)),
                   static_cast<uint8_t>(40 + random->RangeInt(0, 30)), 255};
  room.VerticalGradient(0, 420, 800, 180, floor, Shade(floor, 0.6f));
  for (int board = 0; board < 8; ++board) room.FillRect(0, 440 + board * 22, 800, 2, Shade(floor, 0.5f));
  // Wallpaper stripes or diamonds, by scene.
  if (scene % 2 == 0) {
    for (int x = 0; x < 800; x += 40) room.FillRect(x, 0, 12, 420, Rgba{255, 255, 255, 24});
  } else {
    for (int y = 20; y < 400; y += 60)
      for (int x = (y / 60 % 2) * 30; x < 800; x += 60) room.Fill(Path().Star(static_cast<float>(x), static_cast<float>(y), 8, 4, 4), Rgba{255, 255, 255, 30});
  }
  // A window with the sky of the scene's hour.
  const int windowX = 60 + random->RangeInt(0, 480);
  room.FillRect(windowX - 6, 40, 172, 132, Rgba{100, 70, 40, 255});
  room.VerticalGradient(windowX, 46, 160, 120, Rgba{120, 180, 240, 255}, Rgba{230, 210, 170, 255});
  room.FillRect(windowX + 77, 46, 6, 120, Rgba{100, 70, 40, 255});
  // Three shelves.
  const Rgba wood{130, 86, 48, 255};
  const int shelfLeft = 40, shelfRight = 760;
  for (int shelf = 0; shelf < 3; ++shelf) {
    const int y = 200 + shelf * 80;
    room.FillRect(shelfLeft, y, shelfRight - shelfLeft, 12, wood);
    room.FillRect(shelfLeft, y + 12, shelfRight - shelfLeft, 5, Shade(wood, 0.6f));
    for (int x = shelfLeft + 50; x < shelfRight - 40; x += 95) spots->push_back(Spot{x + random->RangeInt(-10, 10), y});
  }
  // The counter, and the floor beside it; the scene's list covers the room
  // below y = 490, so nothing stands lower.
  room.FillRect(480, 470, 300, 24, Shade(wood, 1.1f));
  room.FillRect(490, 494, 280, 90, wood);
  for (int x = 520; x < 760; x += 80) spots->push_back(Spot{x, 470});
  for (int x = 80; x < 440; x += 110) spots->push_back(Spot{x, 486});
  // A rug.
  room.Fill(Path().Ellipse(240, 470, 170, 22), Rgba{static_cast<uint8_t>(100 + scene * 7 % 120), 40, 50, 200});
  return room;
}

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
    std::vector<Spot> spots;
    out->AddPicture(SceneFolder(scene) + "/room", DrawRoom(scene, &random, &spots));
    // Kinds without repeats in a scene, spots without repeats.
    std::vector<int> kinds(static_cast<size_t>(ItemKindCount()));
    for (size_t i = 0; i < kinds.size(); ++i) kinds[i] = static_cast<int>(i);
    for (size_t i = kinds.size() - 1; i > 0; --i) std::swap(kinds[i], kinds[static_cast<size_t>(random.RangeInt(0, static_cast<int>(i)))]);
    for (size_t i = spots.size() - 1; i > 0; --i) std::swap(spots[i], spots[static_cast<size_t>(random.RangeInt(0, static_cast<int>(i)))]);
    placement += "  [" + std::to_string(scene) + "] = {\n";
    for (int i = 0; i < kItemsPerScene; ++i) {
      char id[32];
      std::snprintf(id, sizeof id, "s%02di%02d", scene, i + 1);
      PlacedItem item;
      item.id = id;
      item.kind = kinds[static_cast<size_t>(i)];
      item.look = RandomLook(&random);
      item.name = std::string(item.look.colourName) + " " + ItemKindName(item.kind);
      item.size = random.RangeInt(56, 76);
      item.spot = spots[static_cast<size_t>(i)];
      char file[32];
      std::snprintf(file, sizeof file, "/item%02d", i + 1);
      item.image = SceneFolder(scene) + file;
      const Canvas picture = DrawItem(item.kind, item.look, item.size);
      const int middle = item.size / 2;
      AddAnimation(out, item.image, {AnimationFrame{picture, middle, middle}, AnimationFrame{Highlight(picture), middle, middle}});
      char line[320];
      std::snprintf(line, sizeof line,
                    "    { id = %s, name = %s, image = %s, x = %d, y = %d, w = %d, h = %d, kind = %s },\n",
                    LuaString(item.id).c_str(), LuaString(item.name).c_str(), LuaString(item.image).c_str(),
                    item.spot.x, item.spot.y, item.size, item.size, LuaString(ItemKindName(item.kind)).c_str());
      placement += line;
      if (static_cast<int>(large.size()) < kMinigameItems && i < 2) {
        large.push_back(AnimationFrame{DrawItem(item.kind, item.look, 120), 60, 60});
        small.push_back(AnimationFrame{DrawItem(item.kind, item.look, 60), 30, 30});
        minigameList += "  " + LuaString(item.id) + ",\n";
      }
    }
    placement += "  },\n";
  }
  placement += "}\n\n-- The items of the minigames' animations, frame by frame.\nminigameframes = {\n" + minigameList + "}\n";
  out->Add("scripts/scenes/placement.lua", placement);
  AddAnimation(out, "items/large", large, 740);
  AddAnimation(out, "items/small", small, 740);
}

}  // namespace mkcontent
