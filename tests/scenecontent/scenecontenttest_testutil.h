// The scene screen on the game's own content: the whole game on the headless
// backend whose assets are the built ones (beside this program), with a
// start-up script of the test's own that opens the scene of the record and
// a stand-in for the map the finished scene goes back to.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Framework/src/animatedbitmap.h"
#include "Framework/src/settings.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "game/scenes/gameplay.h"
#include "game/scenes/playerdata.h"
#include "game/shell/gameshelltest_testutil.h"

namespace scenecontenttest {

// The built assets: the folder "assets" beside this test program.
inline std::filesystem::path BuiltAssets() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return self.parent_path() / "assets";
}

class SceneContentTest : public gameshelltest::GameShellTest {
 protected:
  void SetUp() override {
    GameShellTest::SetUp();
    const std::filesystem::path built = BuiltAssets();
    ASSERT_TRUE(std::filesystem::exists(built / "scripts" / "gameplay.lua")) << built;
    // Every built file but the screens this test stands in for.
    const std::filesystem::path assets = std::filesystem::path(mRoot) / "assets";
    std::filesystem::create_directories(assets / "scripts");
    for (const auto& entry : std::filesystem::directory_iterator(built)) {
      if (entry.path().filename() == "scripts" || entry.path().filename() == "particles") continue;
      std::filesystem::create_directory_symlink(entry.path(), assets / entry.path().filename());
    }
    std::filesystem::create_directories(assets / "particles");
    for (const auto& entry : std::filesystem::directory_iterator(built / "particles")) {
      std::filesystem::create_symlink(entry.path(), assets / "particles" / entry.path().filename());
    }
    // The cursor trail belongs to the game's start-up content; a build
    // without it gets a quiet one, so that only the scene's content is judged.
    if (!std::filesystem::exists(assets / "particles" / "mouse.lua")) {
      Write("assets/particles/mouse.lua", "SetNumParticles( 1 )\nfunction Update( seconds ) end\n");
    }
    for (const auto& entry : std::filesystem::directory_iterator(built / "scripts")) {
      const std::string name = entry.path().filename().string();
      if (name == "mainloop.lua" || name == "map.lua") continue;
      std::filesystem::create_symlink(entry.path(), assets / "scripts" / name);
    }
    // The start-up script runs what the test hands it in "gRun", in the
    // screen coroutine, over a modal of its own.
    Write("assets/scripts/mainloop.lua",
          "function SwapWithStoryboard( id ) gStoryboardAsked = id end\n"
          "return function()\n"
          "  PushModal( 'scenetest' )\n"
          "  while true do\n"
          "    if gRun then local run = gRun gRun = nil loadstring( run )() end\n"
          "    WaitForMessage()\n"
          "  end\n"
          "end\n");
    Write("assets/scripts/map.lua", "Window{ name = 'mapstandin', x = 0, y = 0, w = 800, h = 600 }()\n");
  }

  // Whether a fully opaque pixel of what stands in front of the scene's
  // items is at (x, y): a click there finds no item.
  static bool InFront(GamePlay* screen, int x, int y) {
    for (const auto& bitmap : screen->GetForegrounds())
      if (bitmap->GetSprite() && bitmap->GetSprite()->HitTest(x, y, TDrawSpec(), 255)) return true;
    return false;
  }

  // Runs script text in the screen coroutine at its next pass.
  static void Run(TPlatform* platform, const std::string& text) {
    platform->GetWindowManager()->GetWindowScript()->SetGlobal("gRun", text.c_str());
  }

  // Runs the game windowed with `body`, then closes it as a player would,
  // also when `body` stopped at a failed assertion.
  void Play(const std::function<void(TPlatform*)>& body) {
    RunGame([&](TPlatform* platform) {
      Windowed(platform);
      body(platform);
      machine().Close();
    });
  }

  // A new player at scene `scene` (1 to 20) with no visit under way, then
  // the scene screen as the map opens it; answers the screen once its list
  // has entered, its opening dialog is over and it takes clicks (a first
  // visit shows its intro tutorial, during which only the item it points at
  // can be clicked).
  GamePlay* OpenScene(TPlatform* platform, int scene) {
    // A scene still open saves its visit when it goes: let it go first.
    Run(platform, "ClearModalChildren()");
    EXPECT_TRUE(LoopUntil(platform, [&] { return Find(platform, "gameplay") == nullptr; }));
    RunFor(platform, 100);
    TSettings* settings = TSettings::Instance();
    if (settings->GetNumUsers() == 0) settings->CreateNewUser("Tester");
    PlayerData::Instance()->NewGame();
    PlayerData::Instance()->ClearGameData();
    PlayerData::CurrentRecord()->currentScene = static_cast<uint8_t>(scene - 1);
    Run(platform, "SwapToModal( 'scripts/gameplay.lua' )");
    GamePlay* screen = nullptr;
    const bool ready = LoopUntil(platform, [&] {
      screen = KindCast<GamePlay>(Find(platform, "gameplay"));
      if (!screen || screen->IsCheckPending()) return false;
      const int state = screen->GetSceneState();
      return state == GamePlay::kPlay || state == GamePlay::kTutorial || state == GamePlay::kDialog;
    });
    EXPECT_TRUE(ready) << "scene " << scene;
    if (!ready) return nullptr;
    EXPECT_TRUE(Settle(platform, screen)) << "scene " << scene;
    return screen;
  }

  // Lets the scene come to play: a character dialog is clicked through
  // (a click anywhere skips the line spoken) and a tutorial is closed with
  // its "ok" button; the intro tutorial is left showing unless `intro`.
  // False when the scene does not come to play.
  bool Settle(TPlatform* platform, GamePlay* screen, bool intro = false) {
    for (int guard = 0; guard < 12; ++guard) {
      const int state = screen->GetSceneState();
      if (state == GamePlay::kDialog) {
        ClickIn(platform, screen, 400, 40);
        RunFor(platform, 1500);
        continue;
      }
      if (state == GamePlay::kTutorial && (intro || screen->GetCurrentTutorial() != TStr("tutorial_intro"))) {
        TWindow* tutorial = screen->FindChild(screen->GetCurrentTutorial().CStr(), 1);
        TWindow* ok = tutorial ? tutorial->FindChild("ok", 1) : nullptr;
        if (!ok) return false;
        RunFor(platform, 500);  // its fade-in ends and the button takes clicks
        ClickIn(platform, ok, ok->GetWidth() / 2, ok->GetHeight() / 2);
        RunFor(platform, 500);
        continue;
      }
      if (state == GamePlay::kPlay || state == GamePlay::kTutorial) return !screen->IsCheckPending();
      RunFor(platform, 200);
    }
    return false;
  }

  // The log lines that say something went wrong (a first start's notice
  // that it found no profiles of this version is no fault).
  std::vector<std::string> ErrorLines() {
    std::vector<std::string> errors;
    for (const std::string& line : scenario().LogLines()) {
      if (line.find("Different version of profile data found") != std::string::npos) continue;
      for (const char* bad : {"ERROR:", "Lua error", "Failed to run script", "#####", "not found", "cannot load",
                              "cannot open", "Missing"}) {
        if (line.find(bad) != std::string::npos) {
          errors.push_back(line);
          break;
        }
      }
    }
    return errors;
  }
};

}  // namespace scenecontenttest
