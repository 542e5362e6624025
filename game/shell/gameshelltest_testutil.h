// Game shell tests: the whole game on the headless backend under the
// virtual clock. The engine starts with its window system, the game's
// start-up runs (managers, window types, "scripts/mainloop.lua" from the
// test's own assets folder), and the test drives the game's loop with
// scripted input, reading what the screens did from their windows and the
// window script's globals.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/platform/shell/shelltest_testutil.h"
#include "engine/script/luautil.h"
#include "engine/ui/enginewindowsystem.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "game/shell/gamemain.h"

namespace gameshelltest {

class GameShellTest : public shelltest::ShellScenarioTest {
 protected:
  void SetUp() override {
    ShellScenarioTest::SetUp();
    SetWindowSystem(GetEngineWindowSystem());
  }
  void TearDown() override {
    ClearSettings();
    ShellScenarioTest::TearDown();
  }

  // Settings of the test's own, stored with the game's configuration
  // before each run (the engine empties the store when it ends).
  virtual void Configure() {}

  // Runs the game as its entry does: the configuration, then the engine
  // with the game's start-up, then `body`, then the loop until a close or a
  // quit, then shutdown, then `after`. The engine's exit code is checked:
  // 0, or 1 where a fatal report is to end the game (`fatal`).
  void RunGame(const std::function<void(TPlatform*)>& body,
               const std::function<void(TPlatform*)>& after = nullptr, bool fatal = false) {
    ConfigureGame();
    Configure();
    int code = RunEngine(CommandLine(), [&](TPlatform* platform, const char*) {
      GameStartUp(platform);
      DrainEvents(platform);
      body(platform);
      TEvent event;
      GameLoop(platform, event);
      GameShutDown(platform, event);
      if (after) after(platform);
    });
    EXPECT_EQ(code, fatal ? 1 : 0);
  }
  // The display in a window of 800 x 600, so that clicks anywhere on the
  // screen reach the game (without stored preferences it starts full
  // screen, where the headless machine's window is smaller).
  static void Windowed(TPlatform* platform) {
    platform->SetDisplay(800, 600, false);
    Pump(platform);
  }
  // Events until the queue is empty, each through the game's loop.
  static void Pump(TPlatform* platform) {
    TEvent event;
    for (int guard = 0; guard < 100; ++guard) {
      platform->GetEvent(&event);
      ASSERT_TRUE(GameHandleEvent(platform, event));
      if (event.type == kEventIdle) return;
    }
  }
  // Events through the game's loop until `done` holds or `limit` events
  // have passed; answers `done`. Idle waits move the virtual clock on.
  static bool LoopUntil(TPlatform* platform, const std::function<bool()>& done, int limit = 5000) {
    TEvent event;
    for (int i = 0; i < limit && !done(); ++i) {
      platform->GetEvent(&event);
      if (!GameHandleEvent(platform, event)) return done();
    }
    return done();
  }
  // The loop for `ms` milliseconds of virtual time.
  static void RunFor(TPlatform* platform, int ms) {
    const uint32_t until = TPlatform::GetTimer() + static_cast<uint32_t>(ms);
    LoopUntil(platform, [until] { return static_cast<int32_t>(TPlatform::GetTimer() - until) >= 0; }, 100000);
  }
  // A file below the test's folder (the game's assets are in "assets/").
  void Write(const std::string& relative, const std::string& bytes) {
    std::string path = mRoot + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A global of the window script, described, read without running script
  // code (a call into the state while a screen waits would end its wait).
  static std::string Global(TPlatform* platform, const char* name) {
    lua_State* state = platform->GetWindowManager()->GetWindowScript()->GetState();
    LuaGetGlobal(state, name);
    std::string value = LuaDescribe(state, -1).CStr();
    lua_pop(state, 1);
    return value;
  }
  // The named window of the top modal, null when there is none.
  static TWindow* Find(TPlatform* platform, const char* name) {
    TWindow* top = platform->GetWindowManager()->GetTopModal();
    return top ? top->FindChild(name, -1) : nullptr;
  }
  // A left click at a point of a window (its own coordinates), through the
  // machine's mouse.
  void ClickIn(TPlatform* platform, TWindow* window, int x, int y) {
    TPoint point{x, y};
    window->LocalToScreen(point);
    machine().Click(point.x, point.y);
    Pump(platform);
  }
};

}  // namespace gameshelltest
