/*
 * Tests ReportError through the engine scenario harness, which captures log lines and pumps the
 * window message queue. A report that is not fatal only logs. A fatal one logs, keeps the first
 * fatal message of a run, and posts one WM_QUIT directly when no game script is set. When a stub
 * window script is set, it asks that script to post kQuitNow instead.
 */
#include "Framework/src/reporterror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Framework/src/gamescript.h"
#include "engine/platform/fatalerror.h"
#include "engine/script/script.h"
#include "oslayer/win32/message.h"
#include "engine/platform/enginescenario_testutil.h"

namespace {

using harness::EngineScenarioTest;

int QuitMessages(harness::Scenario& scenario) {
  int quits = 0;
  // Counts only the WM_QUIT entries among the pumped messages; other messages are ignored.
  for (const win32::MSG& msg : scenario.PumpMessages()) quits += msg.message == win32::WM_QUIT;
  return quits;
}

TEST_F(EngineScenarioTest, ErrorReportLogsTheMessageTheFileNameAndTheLine) {
  // The last case has nothing after its final slash, so the logged file name is empty, and its
  // empty message leaves just the separators.
  const struct {
    const char* message;
    const char* file;
    int line;
    const char* logged;
  } cases[] = {
      {"itemsTable", "/src/game/Framework/src/audiomanager", 142, "ERROR:itemsTable   FILE:audiomanager LINE:142"},
      {"NULL param", "soundplayadata", 56, "ERROR:NULL param   FILE:soundplayadata LINE:56"},
      {"initialize", "fadeeffect.cpp", 26, "ERROR:initialize   FILE:fadeeffect.cpp LINE:26"},
      {"", "folder/", 0, "ERROR:   FILE: LINE:0"},
  };
  for (const auto& c : cases) {
    scenario().ClearLog();
    ReportError(c.message, c.file, c.line, false);
    EXPECT_EQ(scenario().LogLines(), std::vector<std::string>{c.logged});
  }
  // None of these reports was fatal, so no quit is queued.
  EXPECT_EQ(QuitMessages(scenario()), 0);
}

TEST_F(EngineScenarioTest, FatalErrorReportPostsOneQuitAfterLogging) {
  ReportError("textDefinitionLeftTable", "characterdialog", 77, true);
  EXPECT_EQ(scenario().LogLines(),
            std::vector<std::string>{"ERROR:textDefinitionLeftTable   FILE:characterdialog LINE:77"});
  EXPECT_EQ(QuitMessages(scenario()), 1);
}

// A fatal report is kept for the game's end, which tells the player; the
// first one of a run stands (what follows usually comes from it), and a
// report that is not fatal keeps nothing.
TEST_F(EngineScenarioTest, FatalErrorReportIsKeptForTheEndOfTheGame) {
  const struct {
    const char* name;
    bool firstFatal, secondFatal;
    const char* kept;
  } cases[] = {
      {"neither fatal", false, false, ""},
      {"the first fatal", true, false, "itemsTable (gameplay, line 120)"},
      {"the second fatal", false, true, "room (scene, line 7)"},
      {"both fatal", true, true, "itemsTable (gameplay, line 120)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared first so that each case starts with no kept error; the pump at the end drops the
    // quit a fatal case posted.
    ClearFatalError();
    ReportError("itemsTable", "/src/game/gameplay", 120, c.firstFatal);
    ReportError("room", "scene", 7, c.secondFatal);
    EXPECT_EQ(std::string(GetFatalError().CStr()), c.kept);
    scenario().PumpMessages();
  }
  ClearFatalError();
}

// With the window script in place, the quit goes through the script
// library's message queue: a kQuitNow message named "quit".
TEST_F(EngineScenarioTest, FatalErrorReportAsksTheWindowScriptToQuit) {
  TScript script;
  // Stub Lua definitions record each posted message as kind:name instead of queuing it.
  script.DoLuaString(
      "kQuitNow = 5\n"
      "posted = {}\n"
      "function CreateNamedMessage(kind, name) return {kind = kind, name = name} end\n"
      "function PostMessage(m) table.insert(posted, m.kind .. ':' .. m.name) end\n");
  SetGameScript(&script);
  ReportError("itemsTable", "scene", 12, true);
  // Reset straight after, so later tests fall back to the direct quit.
  SetGameScript(nullptr);
  script.DoLuaString("result = table.getn(posted) .. ' ' .. posted[1]");
  lua_State* state = script.GetState();
  lua_pushstring(state, "result");
  lua_gettable(state, LUA_GLOBALSINDEX);
  EXPECT_STREQ(lua_tostring(state, -1), "1 5:quit");
  lua_pop(state, 1);
  // The quit went through the script stub, so no WM_QUIT reaches the window queue.
  EXPECT_EQ(QuitMessages(scenario()), 0);
}

}  // namespace
