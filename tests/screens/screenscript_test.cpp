// Screens run as a game runs them: the engine starts with its window system,
// a start-up script opens screens as script coroutines, and the engine's
// event loop drives them (idle cycles, time-outs, keys, message delivery).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/platform/platform.h"
#include "engine/platform/shell/shelltest_testutil.h"
#include "engine/script/luautil.h"
#include "engine/script/message.h"
#include "engine/ui/enginewindowsystem.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "oslayer/win32/input.h"

namespace {

class ScreenScriptTest : public shelltest::ShellScenarioTest {
 protected:
  void SetUp() override {
    ShellScenarioTest::SetUp();
    SetWindowSystem(GetEngineWindowSystem());
  }

  void Write(const std::string& relative, const std::string& text) {
    std::string path = mRoot + "/assets/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  // Runs the engine: the start-up script "scripts/start.lua" runs in the
  // window script, then `body` drives the loop.
  void Run(const std::function<void(TPlatform*, TWindowScript*)>& body) {
    Play([&](TPlatform* platform) {
      TWindowScript* script = platform->GetWindowManager()->GetWindowScript();
      ASSERT_NE(script, nullptr);
      script->RunScript("scripts/start.lua");
      body(platform, script);
    });
  }

  // Events through the window manager until `done` holds or `limit` events
  // have passed; answers `done`. Idle waits move the virtual clock on.
  static bool LoopUntil(TPlatform* platform, const std::function<bool()>& done, int limit = 2000) {
    TEvent event;
    for (int i = 0; i < limit && !done(); ++i) {
      platform->GetEvent(&event);
      if (event.type == kEventQuit || event.type == kEventClose) return done();
      platform->GetWindowManager()->HandleEvent(event);
    }
    return done();
  }
  // Read without running script code: a call into the state while a screen
  // waits would reach it as a command and end its wait.
  static std::string Global(TWindowScript* script, const char* name) {
    lua_State* state = script->GetState();
    LuaGetGlobal(state, name);
    std::string value = LuaDescribe(state, -1).CStr();
    lua_pop(state, 1);
    return value;
  }
  static std::function<bool()> IsSet(TWindowScript* script, const char* name) {
    return [script, name] { return Global(script, name) != "nil"; };
  }
};

TEST_F(ScreenScriptTest, ADialogClosedByItsOwnTimedCommandMakesDoModalReturnItsValue) {
  Write("scripts/dialog.lua",
        "Window{ name = 'body', w = 200, h = 100 }()\n"
        "local due = GetTimer() + 100\n"
        "local function tick()\n"
        "  if GetTimer() >= due then CloseWindow( 'ok' ) else table.insert( gCommandQueue, tick ) end\n"
        "end\n"
        "table.insert( gCommandQueue, tick )\n");
  Write("scripts/start.lua",
        "return function()\n"
        "  started = GetTimer()\n"
        "  local answer = DoModal( 'scripts/dialog.lua' )\n"
        "  elapsed = GetTimer() - started\n"
        "  after = tostring( gReturnValue )\n"
        "  result = answer\n"
        "end\n");
  Run([&](TPlatform* platform, TWindowScript* script) {
    TWindowManager* manager = platform->GetWindowManager();
    EXPECT_EQ(manager->GetTopModal()->GetName(), TStr("scripts/dialog.lua"));
    EXPECT_NE(manager->GetTopModal()->FindChild("body", -1), nullptr);
    ASSERT_TRUE(LoopUntil(platform, IsSet(script, "result")));
    EXPECT_EQ(Global(script, "result"), "ok");
    EXPECT_EQ(Global(script, "after"), "nil");
    EXPECT_GE(std::stoi(Global(script, "elapsed")), 100);
    EXPECT_EQ(manager->GetTopModal(), manager->GetRootWindow());
  });
  EXPECT_FALSE(scenario().LogContains("rror")) << testing::PrintToString(scenario().LogLines());
}

TEST_F(ScreenScriptTest, TheClosingOfAModalCarriesItsPushedIdentifier) {
  Write("scripts/start.lua",
        "return function()\n"
        "  pushed = PushModal( 'layer' )\n"
        "  DoPopModal( pushed )\n"
        "  local m\n"
        "  repeat m = WaitForMessage() until m and m.type == kModalClosed\n"
        "  closed = m.name\n"
        "end\n");
  Run([&](TPlatform* platform, TWindowScript* script) {
    ASSERT_TRUE(LoopUntil(platform, IsSet(script, "closed")));
    EXPECT_EQ(Global(script, "closed"), Global(script, "pushed"));
    EXPECT_EQ(Global(script, "pushed").size(), 8u);
  });
}

TEST_F(ScreenScriptTest, MessagesDeferredByAPauseComeBackNewestFirst) {
  Write("scripts/start.lua",
        "return function()\n"
        "  PostMessage( CreateNamedMessage( kGeneric, 'first' ) )\n"
        "  PostMessage( CreateNamedMessage( kGeneric, 'second' ) )\n"
        "  Pause( 50 )\n"
        "  order = WaitForMessage().name .. ',' .. WaitForMessage().name\n"
        "end\n");
  Run([&](TPlatform* platform, TWindowScript* script) {
    ASSERT_TRUE(LoopUntil(platform, IsSet(script, "order")));
    EXPECT_EQ(Global(script, "order"), "second,first");
  });
}

TEST_F(ScreenScriptTest, APauseThatMayBeAbortedEndsEarlyOnAKey) {
  Write("scripts/start.lua",
        "return function()\n"
        "  local start = GetTimer()\n"
        "  Pause( 500, true )\n"
        "  paused = GetTimer() - start\n"
        "  Pause( 100 )\n"
        "  local start2 = GetTimer()\n"
        "  Pause( 200 )\n"
        "  full = GetTimer() - start2\n"
        "end\n");
  Run([&](TPlatform* platform, TWindowScript* script) {
    int begun = TPlatform::GetTimer();
    ASSERT_TRUE(LoopUntil(platform, [&] { return TPlatform::GetTimer() - begun >= 100; }));
    ASSERT_EQ(Global(script, "paused"), "nil");
    machine().PressKey(win32::VK_SPACE);
    ASSERT_TRUE(LoopUntil(platform, IsSet(script, "paused")));
    int paused = std::stoi(Global(script, "paused"));
    EXPECT_GE(paused, 100);
    EXPECT_LT(paused, 500);
    // A key during a pause that may not be aborted does not end it.
    ASSERT_TRUE(LoopUntil(platform, IsSet(script, "full")));
    EXPECT_GE(std::stoi(Global(script, "full")), 200);
  });
}

TEST_F(ScreenScriptTest, WaitForMessageEndsAtTheNextIdleCycleOrItsTimeOutOrAMessage) {
  Write("scripts/start.lua",
        "return function()\n"
        "  local t = GetTimer()\n"
        "  local m = WaitForMessage()\n"
        "  untimed = tostring( m ) .. ' ' .. ( GetTimer() - t )\n"
        "  t = GetTimer()\n"
        "  m = WaitForMessage( 200 )\n"
        "  timed = tostring( m ) .. ' ' .. ( GetTimer() - t )\n"
        "  t = GetTimer()\n"
        "  waiting = true\n"
        "  m = WaitForMessage( 5000 )\n"
        "  arrived = m.name .. ' ' .. ( GetTimer() - t )\n"
        "end\n");
  Run([&](TPlatform* platform, TWindowScript* script) {
    ASSERT_TRUE(LoopUntil(platform, IsSet(script, "untimed")));
    std::string untimed = Global(script, "untimed");
    EXPECT_EQ(untimed.substr(0, 4), "nil ");
    EXPECT_LT(std::stoi(untimed.substr(4)), 50) << untimed;
    ASSERT_TRUE(LoopUntil(platform, IsSet(script, "waiting")));
    std::string timed = Global(script, "timed");
    EXPECT_EQ(timed.substr(0, 4), "nil ");
    EXPECT_GE(std::stoi(timed.substr(4)), 200) << timed;
    LoopUntil(platform, [] { return false; }, 5);
    platform->GetWindowManager()->PostMessage(new TMessage(kGeneric, "native", nullptr));
    ASSERT_TRUE(LoopUntil(platform, IsSet(script, "arrived")));
    std::string arrived = Global(script, "arrived");
    EXPECT_EQ(arrived.substr(0, 7), "native ");
    EXPECT_LT(std::stoi(arrived.substr(7)), 5000) << arrived;
  });
}

TEST_F(ScreenScriptTest, AScriptErrorInAScreenIsReportedWithItsPlaceAndTheGameGoesOn) {
  Write("scripts/broken.lua",
        "Window{ name = 'fine' }()\n"
        "local t = nil\n"
        "t.field = 1\n");
  Write("scripts/start.lua",
        "return function()\n"
        "  DoModal( 'scripts/broken.lua' )\n"
        "  unreachable = true\n"
        "end\n");
  Run([&](TPlatform* platform, TWindowScript* script) {
    EXPECT_TRUE(scenario().LogContains("broken.lua:3:")) << testing::PrintToString(scenario().LogLines());
    EXPECT_EQ(Global(script, "unreachable"), "nil");
    // The engine goes on: events still reach the windows, and the script
    // state still runs what it is given.
    int begun = TPlatform::GetTimer();
    EXPECT_TRUE(LoopUntil(platform, [&] { return TPlatform::GetTimer() - begun >= 200; }));
    EXPECT_TRUE(script->DoLuaString("alive = 1"));
    EXPECT_EQ(Global(script, "alive"), "1");
  });
}

// A screen whose description fails part-way, then is swapped for another
// screen twice, as a faded-out screen swaps (a native call of SwapToModal),
// with events between: each swap builds the new screen under the modal.
struct FailedDescriptionCase {
  const char* form;
  const char* start;
};

void PrintTo(const FailedDescriptionCase& c, std::ostream* out) { *out << c.form; }

class SwapAfterFailedDescriptionTest : public ScreenScriptTest,
                                       public testing::WithParamInterface<FailedDescriptionCase> {};

TEST_P(SwapAfterFailedDescriptionTest, TheNewScreenIsBuiltUnderTheModalAtEachSwap) {
  Write("scripts/b.lua", "Window{ name = 'page', w = 40, h = 30, Window{ name = 'label' } }()\n");
  Write("scripts/start.lua", GetParam().start);
  Run([&](TPlatform* platform, TWindowScript* script) {
    TWindowManager* manager = platform->GetWindowManager();
    TWindow* modal = manager->GetTopModal();
    ASSERT_EQ(modal->GetName(), TStr("a"));
    ASSERT_NE(modal->FindChild("w", -1), nullptr);
    EXPECT_TRUE(scenario().LogContains("start.lua:3: attempt to index"))
        << testing::PrintToString(scenario().LogLines());
    for (int swap = 1; swap <= 2; ++swap) {
      ASSERT_TRUE(script->DoLuaString("SwapToModal( 'scripts/b.lua' )")) << swap;
      LoopUntil(platform, [] { return false; }, 4);
      // Checked without stopping: the second swap is where a window freed
      // meanwhile would be used.
      ASSERT_EQ(manager->GetTopModal(), modal) << swap;
      EXPECT_EQ(modal->GetChildren().size(), 1u) << swap;
      TWindow* page = modal->FindChild("page", -1);
      EXPECT_TRUE(page && page->GetParent() == modal) << swap;
      EXPECT_TRUE(page && page->FindChild("label", -1)) << swap;
      EXPECT_EQ(modal->GetWidth(), 40) << swap;
    }
    EXPECT_EQ(script->GetCreationStack().size(), 1u);
  });
}

const FailedDescriptionCase kFailedDescriptionCases[] = {
    // The error ends the screen's coroutine.
    {"TopLevel",
     "return function()\n"
     "  PushModal( 'a' )\n"
     "  Window{ name = 'w', w = 50, h = 50, function() local t = nil; t.x = 1 end }()\n"
     "end\n"},
    // The screen catches the error, reports it and goes on waiting.
    {"UnderPcall",
     "return function()\n"
     "  PushModal( 'a' )\n"
     "  local ok, e = pcall( Window{ name = 'w', w = 50, h = 50, function() local t = nil; t.x = 1 end } )\n"
     "  _ALERT( e )\n"
     "  while true do WaitForMessage() end\n"
     "end\n"},
};

INSTANTIATE_TEST_SUITE_P(Forms, SwapAfterFailedDescriptionTest, testing::ValuesIn(kFailedDescriptionCases),
                         [](const testing::TestParamInfo<FailedDescriptionCase>& info) { return info.param.form; });

}  // namespace
