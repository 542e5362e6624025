// Fixture of the scene screen's tests: a scene of four items (pictures,
// foreground, sounds and paths written by the test), the item catalogue, a
// HUD with four meters, and helpers to open and close the screen, play it
// by clicks and read what it saved.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "game/scenes/gameplay.h"
#include "game/scenes/gameplayhud.h"
#include "game/scenes/playerdata.h"
#include "game/scenes/scenetest_testutil.h"

namespace gameplaytest {

inline constexpr uint32_t kOpaque = 0xFF8040C0u;
inline constexpr uint32_t kClear = 0x00000000u;

// The scene's items: 40 x 40 pictures; the cup is opaque only in its left
// half, the lamp is half hidden by the foreground.
inline constexpr const char* kItems =
    "items = {\n"
    "  { id = 'cup', x = 100, y = 100, depth = 2, image = 'items/cup' },\n"
    "  { id = 'vase', x = 300, y = 100, depth = 1, image = 'items/solid' },\n"
    "  { id = 'lamp', x = 500, y = 100, depth = 3, image = 'items/solid' },\n"
    "  { id = 'book', x = 100, y = 300, depth = 2, image = 'items/solid' },\n"
    "}\n";

inline constexpr const char* kCatalogue =
    "info = { cup = { name = 'cup', price = 12 }, vase = { name = 'vase', price = 300 },\n"
    "         lamp = { name = 'lamp', price = 45 }, book = { name = 'book', price = 7 } }\n";

inline constexpr const char* kHud =
    "{ name = 'hud', x = 0, y = 500, w = 800, h = 100,\n"
    "  items = { cols = 2, itemcount = 4, bounds = { x = 0, y = 0, w = 600, h = 100 } },\n"
    "  itemanimatedelay = 50,\n"
    "  itemtext = { font = '', width = 120, height = 20, lineheight = 12, color = { 1, 1, 1, 1 },\n"
    "               entertime = 100, enterdist = 40, strikethroughtime = 100 },\n"
    "  hints = { max = 4, startx = 650, starty = 50, width = 30,\n"
    "            hintinfo = { width = 20, height = 40, bottomy = 40, topy = 0 } },\n"
    "  tooltip = { font = { '', 12 } } }";

class GamePlayTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    if (HasFatalFailure()) return;
    mScript->DoLuaString("quits = 0 function PostMessage() quits = quits + 1 end function CreateNamedMessage() end");
    mSettings->CreateNewUser("Ann");
    mPlayer->NewGame();
    WriteAnimation("items/cup", 2, 40, 40, [](int, int x, int) { return x < 20 ? kOpaque : kClear; });
    WriteAnimation("items/solid", 2, 40, 40, [](int, int, int) { return kOpaque; });
    // The foreground covers the left half of the lamp.
    WritePicture("scene/front.png", 800, 600,
                 [](int x, int y) { return x >= 500 && x < 520 && y >= 100 && y < 140 ? kOpaque : kClear; });
    WritePicture("scene/back.png", 800, 600, [](int, int) { return 0xFF202020u; });
    WriteSteady("sounds/click.ogg", 0.1);
    WriteSteady("sounds/miss.ogg", 0.05);
    WriteAsset("paths/found_item_left.txt", "0,0,-10,-20");
    WriteAsset("paths/found_item_right.txt", "0,0,10,-20");
    WriteAsset("paths/penalty.txt", "0,0,5,5");
    WriteScene(kItems);
    WriteAsset("scripts/scenes/iteminfo.lua", kCatalogue);
  }
  void TearDown() override {
    mScreen = nullptr;
    SceneTest::TearDown();
  }

  void WriteScene(const std::string& items, const std::string& extra = "") {
    WriteAsset("scripts/scenes/1.lua",
               "background = { order = { 'back' }, back = { image = 'scene/back.png' } }\n"
               "foreground = { order = { 'front' }, front = { image = 'scene/front.png' } }\n" +
                   items + extra);
  }
  std::string Description(const std::string& extra = "") {
    return "{ name = 'scene', x = 0, y = 0, w = 800, h = 600, itemcount = 4, quickfindtime = 500,\n"
           "  fastclickamount = 3, fastclicktime = 2000, fastclickpath = 'paths/penalty.txt',\n"
           "  itemtext = { font = { '', 12, { 1, 1, 1, 1 } }, dsfont = { '', 12, { 0, 0, 0, 1 } }, w = 100, h = 20,\n"
           "               currency = 'currency', quickfind = 'quickfind', wavecount = 1, dsspace = 2 },\n"
           "  animation = { itemspintime = 100, itemfadeouttime = 100, timeitemtext = 400, fastclickduration = 300 },\n"
           "  audio = { itemclick = { 'sounds/click.ogg' }, clickmiss = 'sounds/miss.ogg' },\n"
           "  audiotracks = { ambient = {}, music = {}, playlist = {} },\n"
           "  minigames = {}, dialoginfo = {}" + extra + " }";
  }
  // The screen with `extra` keys in its description; `children` adds more
  // children (tutorials, minigames) after the HUD.
  GamePlay* Open(const std::string& extra = "", const std::function<void(GamePlay*)>& children = nullptr) {
    mScreen = Make<GamePlay>(mRoot, Description(extra), [&](GamePlay* screen) {
      Make<GamePlayHud>(screen, kHud);
      if (children) children(screen);
    });
    return mScreen;
  }
  void Close() {
    Delete(mScreen);
    mScreen = nullptr;
  }
  // Frames until the scene takes clicks again (its lines have entered, a
  // find has ended and been checked).
  void UntilPlay() {
    ASSERT_TRUE(FramesUntil(
        [&] { return mScreen->GetSceneState() == GamePlay::kPlay && !mScreen->IsCheckPending(); }));
  }
  // Every meter of the record empty (a new game starts with two full).
  void EmptyMeters() { std::fill(std::begin(mPlayer->record.hintParts), std::end(mPlayer->record.hintParts), 0); }
  // Clicks an item and waits until the scene takes clicks again.
  void Find(int x, int y) {
    Click(x, y);
    UntilPlay();
  }
  GamePlayItem* Item(const char* name) {
    for (const GamePlayItemPtr& item : mScreen->GetItems())
      if (item->name == TStr(name)) return item.get();
    return nullptr;
  }
  bool Struck(const char* name) {
    for (const auto& line : mScreen->GetHud()->GetItems())
      if (line->GetText() == TStr(name)) return line->IsStruck();
    return false;
  }
  std::vector<uint8_t> Stored(const char* key) { return scenetest::StoredUserData(*mSettings, key); }
  static uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint32_t>(scenetest::Int32At(b, at)); }

  GamePlay* mScreen = nullptr;
};

}  // namespace gameplaytest
