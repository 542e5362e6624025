// Fixtures of the price match's and the sort game's tests: a catalogue
// with prices in every band (one of them 100 or more), item pictures with
// transparent borders and their highlights, a game whose generator the
// test seeds, and the player's moves.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/scenes/minigameswap.h"
#include "game/scenes/minigametest_testutil.h"
#include "game/scenes/tutorial.h"

namespace minigametest {

// The game with a generator the test seeds.
template <class G>
class Seeded : public G {
 public:
  static TWindow* Create() { return new Seeded; }
  void Seed(unsigned seed) { this->mRandom.Seed(seed); }
};

struct CatalogueItem {
  const char* id;
  int price;
  const char* name;
};
// In catalogue order (the frame of each item's picture). Bands: low 10,
// medium 50.
inline const std::vector<CatalogueItem>& Catalogue() {
  static const std::vector<CatalogueItem> items = {
      {"pin", 5, "Pin"},    {"cup", 8, "Cup"},       {"bowl", 20, "Bowl"}, {"lamp", 30, "Lamp"}, {"vase", 45, "Vase"},
      {"clock", 60, "Clock"}, {"chair", 75, "Chair"}, {"sofa", 120, "Sofa"}, {"rug", 12, "Rug"},
  };
  return items;
}

class SwapGameTest : public MinigameSceneTest {
 protected:
  // Item pictures: 20 x 20, opaque only in their middle 10 x 10.
  static constexpr int kItemSize = 20;

  void SetUp() override {
    MinigameSceneTest::SetUp();
    std::vector<std::pair<std::string, std::string>> names;
    for (const CatalogueItem& item : Catalogue()) names.push_back({std::string("name_") + item.id, item.name});
    Strings(names);
    const int frames = static_cast<int>(Catalogue().size());
    auto paint = [](uint32_t colour) {
      return [colour](int frame, int x, int y) {
        const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
        return inside ? colour | static_cast<uint32_t>(frame * 0x10) : 0u;
      };
    };
    WriteAnimation("mg/items", frames, kItemSize, kItemSize, paint(0xFF800000u));
    WriteAnimation("mg/itemslit", frames, kItemSize, kItemSize, paint(0xFFFFFF00u));
    WriteSwapCatalogue();
  }

  // The catalogue scripts: the items of those ids (all by default), and
  // the item information without `skip`.
  void WriteSwapCatalogue(const std::vector<std::string>& ids = {}, const std::string& skip = "") {
    WriteAsset("scripts/minigameitems.lua", Items(ids));
    WriteAsset("scripts/scenes/iteminfo.lua", Info(skip));
  }
  static std::string Items(const std::vector<std::string>& ids) {
    std::string list;
    if (ids.empty()) {
      for (const CatalogueItem& item : Catalogue()) list += std::string("'") + item.id + "', ";
    } else {
      for (const std::string& id : ids) list += "'" + id + "', ";
    }
    return "small = { image = 'mg/items', hilight = 'mg/itemslit' }\nlarge = small\nitems = { " + list +
           "}\nlow = 10\nmedium = 50\n";
  }
  static std::string Info(const std::string& skip = "") {
    std::string info = "info = { ";
    for (const CatalogueItem& item : Catalogue()) {
      if (skip == item.id) continue;
      info += std::string(item.id) + " = { price = " + std::to_string(item.price) + ", name = 'name_" + item.id +
              "' }, ";
    }
    return info + "}\n";
  }

  // The game's children: its buttons ("check" runs `check`), the title and
  // the strikes, away from the places.
  template <class G>
  G* MakeGame(const std::string& extra, const char* check, bool withControls = true) {
    return Make<G>(mScene, GameDescription(", name = 'game'" + extra), [&](G* game) {
      Make<Button>(game, "{ name = 'close', x = 700, y = 10, w = 40, h = 20 }");
      if (!withControls) return;
      Make<Button>(game, std::string("{ name = 'check', x = 600, y = 520, w = 80, h = 30, command = function() ") +
                             check + "() end }");
      Child(game, "title", TRect(0, 0, 10, 10));
      Child(game, "strikes", TRect(0, 580, 10, 590));
    });
  }

  // The game's tutorial of two steps, its arrow off every place.
  Tutorial* MakeTutorial(Minigame* game) { return AddTutorial(game, {TVec2(0, 0), TVec2(0, 0)}); }

  // Opens the game and plays frames until the shuffle is over.
  bool OpenAndPlay(Minigame* game) {
    game->Open();
    return Reaches(game, Minigame::kPlaying, 600);
  }

  // Clicks place `a` and then place `b`, and waits for the swap to land.
  void SwapByClicks(MinigameSwap* game, const std::function<TPoint(int)>& at, int a, int b) {
    const TPoint first = at(a), second = at(b);
    Click(first.x, first.y);
    ASSERT_EQ(game->GetSelection(), a);
    ASSERT_TRUE(game->IsSelected(a));
    Click(second.x, second.y);
    EXPECT_EQ(game->GetSelection(), -1);
    EXPECT_FALSE(game->IsSelected(a));
    ASSERT_TRUE(Reaches(game, Minigame::kPlaying));
  }
  // Brings every piece home by clicks, from the first place on, leaving the
  // last `wrong` (0 or 2) places exchanged.
  void SortByClicks(MinigameSwap* game, const std::function<TPoint(int)>& at, int wrong = 0) {
    const int n = game->PlaceCount();
    for (int i = 0; i < n; ++i) {
      if (game->KeyAt(i) == i) continue;
      int j = i + 1;
      while (game->KeyAt(j) != i) ++j;
      SwapByClicks(game, at, i, j);
    }
    ASSERT_EQ(game->CountInPlace(), n);
    if (wrong == 2) SwapByClicks(game, at, n - 2, n - 1);
  }

  // What the scene does while a game runs: polls it until it has finished.
  bool Finishes(Minigame* game) {
    return FramesUntil([&] { return game->IsFinished(); }, 800);
  }
};

}  // namespace minigametest
