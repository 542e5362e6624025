// Fixtures of the minigames' tests: a scene that renders its minigames'
// snapshots as the game's does, a minigame description with every table
// the base needs, a HUD with two hint meters, and the pictures and the
// item catalogue they name.
#pragma once

#include <string>

#include "Framework/src/gamescript.h"
#include "Framework/src/gamewindow.h"
#include "engine/script/luabinding.h"
#include "game/scenes/gameplayhud.h"
#include "game/scenes/minigame.h"
#include "game/scenes/scenetest_testutil.h"

namespace minigametest {

// A scene as the game's is for its minigames: it renders their snapshots
// when the display's textures are made.
class TestScene : public GameWindow {
 public:
  TestScene() : mBindings(GetGameScriptState()) {
    if (mBindings.GetState()) mBindings.BindMember("ShowGame", this, &TestScene::ShowGame);
  }
  // The scene's choosing of a minigame, by name.
  void ShowGame(TStr name) {
    if (Minigame* game = KindCast<Minigame>(FindChild(name, 1))) game->Open();
  }
  bool CreateTextures() override {
    for (TWindow* child : GetChildren()) {
      Minigame* game = KindCast<Minigame>(child);
      if (game && !game->RenderSnapshot()) return false;
    }
    return true;
  }

 private:
  TLuaBindings mBindings;
};

inline std::string GameDescription(const std::string& extra = "") {
  return "{ x = 0, y = 0, w = 800, h = 600, "
         "scrim = { scrim = 'mg/scrim', scrimtime = 200, scrimalpha = 0.5 }, "
         "window = { back = 'mg/back', x = 100, y = 50 }, "
         "windowtransition = { transitiontime = 300, xoffset = 0, yoffset = -600, rotationamount = 0.25 }, "
         "strikes = { max = 3, smallx = 10, smally = 20, smallgap = 4 }, "
         "hint = { string = '#hint', timegrow = 100, timeshrink = 100, maxscale = 1.5, timepath = 400, "
         "pathvert = 100, pathroundingx = 0.5, pathroundingy = 0.5, postwait = 150, ringsize = 2, "
         "ringspeed = 100, ringdelay = 50, image = 'mg/hint', particle = '', ringcount = 2, ring = 'mg/ring' }, "
         "coresounds = { }, "
         "tooltip = { font = { '', 12, { 1, 1, 1, 1 } }, w = 100, h = 20, timeinitialwait = 100, "
         "timevisible = 5000, timefade = 50, minx = 0, miny = 0, maxx = 800, maxy = 600, alphascrimmax = 0.5 }, "
         "strikelength = 1000, strikelargeon = 'mg/largeon', strikelargeoff = 'mg/largeoff', "
         "strikesmallon = 'mg/smallon', strikesmalloff = 'mg/smalloff', strikelargey = 300, "
         "strikelargexgap = 20, faildelay = 500" +
         extra + " }";
}

// A HUD strip at (0, 500) with two meters centred at (650, 50) and (710, 50)
// of the strip.
inline constexpr const char* kHud =
    "{ name = 'hud', x = 0, y = 500, w = 800, h = 100, "
    "items = { cols = 1, itemcount = 1, bounds = { x = 10, y = 0, w = 600, h = 90 } }, "
    "itemtext = { color = { 1, 1, 1, 1 }, lineheight = 16, font = '', flags = 5, width = 180, height = 20 }, "
    "hints = { max = 2, startx = 650, starty = 50, width = 60, "
    "hintinfo = { crossfadetime = 100, partfilltime = 90, partemptytime = 120, bottomy = 100, topy = 10, "
    "width = 40, height = 80, baseimage = 'mg/back', hilightimage = '', specularimage = '', "
    "hintimage = 'mg/back', hintimagedisabled = '' } }, "
    "tooltip = { font = { '', 12, { 1, 1, 1, 1 } }, w = 100, h = 20, timeinitialwait = 100, "
    "timevisible = 5000, timefade = 50, minx = 0, miny = 0, maxx = 800, maxy = 600, alphascrimmax = 0.5 } }";

class MinigameSceneTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Strings({{"item_a", "Umbrella"}, {"item_b", "Kettle"}});
    WriteSolid("mg/scrim.png", 8, 8, 0xFF000000u);
    WriteSolid("mg/back.png", 40, 110, 0xFF0000FFu);
    WriteSolid("mg/hint.png", 30, 20, 0xFFFFFF00u);
    WriteSolid("mg/ring.png", 10, 10, 0xFFFFFFFFu);
    WriteSolid("mg/largeon.png", 100, 40, 0xFFFF0000u);
    WriteSolid("mg/largeoff.png", 100, 40, 0xFF400000u);
    WriteSolid("mg/smallon.png", 12, 12, 0xFFFF0000u);
    WriteSolid("mg/smalloff.png", 12, 12, 0xFF400000u);
    WriteAnimation("mg/items", 3, 16, 16, [](int frame, int, int) { return 0xFF000000u | (frame * 0x40u); });
    WriteCatalogue("'umbrella', 'ghost', 'kettle'",
                   "umbrella = { price = 30, name = 'item_a' }, kettle = { price = 12, name = 'item_b' }");
    mScene = new TestScene;
    mRoot->AddChild(mScene, true);
    mScene->SetSize(800, 600);
  }

  // The catalogue scripts: the ids of the list "items" and the entries of
  // the table "info" (bands low 10, medium 50; pictures "mg/items").
  void WriteCatalogue(const std::string& ids, const std::string& info) {
    WriteAsset("scripts/minigameitems.lua",
               "small = { image = 'mg/items' }\nlarge = { image = 'mg/items' }\n"
               "items = { " + ids + " }\nlow = 10\nmedium = 50\n");
    WriteAsset("scripts/scenes/iteminfo.lua", "info = { " + info + " }\n");
  }
  // The description with the table of `key` renamed away ("no" put before
  // the first "key = {" found after `after`); unchanged when there is none.
  static std::string WithoutTable(std::string description, const std::string& key, const std::string& after = "") {
    const size_t from = after.empty() ? 0 : description.find(after);
    const size_t at = from == std::string::npos ? from : description.find(key + " = {", from);
    if (at != std::string::npos) description.replace(at, 0, "no");
    return description;
  }
  GamePlayHud* Hud() { return Make<GamePlayHud>(mScene, kHud); }
  // Frames until the game is in that state; false when it never gets there.
  bool Reaches(Minigame* game, int state, int limit = 400) {
    return FramesUntil([&] { return game->GetState() == state; }, limit);
  }

  TestScene* mScene = nullptr;
};

}  // namespace minigametest
