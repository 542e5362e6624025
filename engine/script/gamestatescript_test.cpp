/*
 * Tests the game-state bus's script globals. They appear when a bus is created, scripts read and
 * write states through the handler chain, and the queries answer booleans. Other tests cover the
 * bus dying before the script state, the script state closing before the bus, and a hook that
 * answers no state. The fixture installs the hook and one recording handler before any bus exists,
 * so the first GetInstance binds into the fixture's script.
 */
#include "engine/script/gamestatescript.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/script/script.h"
#include "engine/script/scriptfixture_testutil.h"

namespace {

// A handler that records writes and answers the restart query as told.
class TScriptedHandler : public TGameStateHandler {
 public:
  bool SetState(const char* key, const char* value) override {
    writes.push_back(std::string(key) + "=" + value);
    return false;
  }
  const char* GetState(const char* key, const char* value) override {
    // Only "systemmode" gets an answer of its own; every other key passes back the value it was
    // called with.
    return std::string(key) == "systemmode" ? "pvx" : value;
  }
  bool QueryRestartMode() override { return restart; }
  bool QueryJumpToMenu() override { return menu; }

  std::vector<std::string> writes;
  bool restart = false;
  bool menu = false;
};

class GameStateScriptTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    mScript = std::make_unique<TScript>();
    lua_State* state = mScript->GetState();
    // The lambda captures this script's state, so every bus created from now on binds its globals
    // there.
    InstallGameStateScriptHook([state] { return state; });
    mHandler = new TScriptedHandler;
    TGameState::AddHandler(mHandler);
  }
  void TearDown() override {
    // The bus goes first, while the script state is still open, so its bindings can clear their
    // globals; the hook is removed before the script closes so no later bus binds into a closed
    // state.
    TGameState::DeleteInstance();
    TGameState::DeleteHandlers();
    InstallGameStateScriptHook(nullptr);
    mScript.reset();
    ScriptFixture::TearDown();
  }
  lua_State* State() { return mScript->GetState(); }
  std::string GlobalType(const char* name) {
    lua_pushstring(State(), name);
    // A raw read of the globals table, so that a metatable on it cannot answer for a missing name.
    lua_rawget(State(), LUA_GLOBALSINDEX);
    std::string type = lua_typename(State(), lua_type(State(), -1));
    lua_pop(State(), 1);
    return type;
  }

  std::unique_ptr<TScript> mScript;
  TScriptedHandler* mHandler = nullptr;
};

TEST_F(GameStateScriptTest, FunctionsAppearWhenTheBusIsCreated) {
  const char* names[] = {"GetState", "_SetState", "QueryMuteGame", "QueryRestartMode", "QueryJumpToMenu"};
  for (const char* name : names) EXPECT_EQ(GlobalType(name), "nil") << name;
  // Creating the bus runs the hook, which is what binds the five names.
  ASSERT_NE(TGameState::GetInstance(), nullptr);
  for (const char* name : names) EXPECT_EQ(GlobalType(name), "function") << name;
}

TEST_F(GameStateScriptTest, ScriptsWriteAndReadStatesThroughTheChain) {
  TGameState* bus = TGameState::GetInstance();
  bus->SetState("level", "4");
  // From the expectations, "++level" takes the stored 4 to 5 and the written value is ignored; the
  // number 250 arrives as the string "250" because _SetState takes TStr arguments.
  mScript->DoLuaString(
      "_SetState('++level', 'ignored')\n"
      "_SetState('score', 250)\n"
      "level = GetState('level')\n"
      "mode = GetState('systemmode')\n"
      "missing = GetState('nothing')\n"
      "levelType = type(level)\n");
  EXPECT_EQ(GlobalString(State(), "level"), "5");
  EXPECT_EQ(GlobalString(State(), "levelType"), "string");
  EXPECT_EQ(GlobalString(State(), "mode"), "pvx");
  // An unknown key answers the empty string, and the lookup leaves the key existing on the bus.
  EXPECT_EQ(GlobalString(State(), "missing"), "");
  EXPECT_TRUE(bus->HasState("nothing"));
  EXPECT_EQ(std::string(bus->PeekState("score").CStr()), "250");
  // The handler sees the stored value after the increment ("level=5"), not the "++level" key the
  // script passed.
  EXPECT_EQ(mHandler->writes, (std::vector<std::string>{"level=4", "level=5", "score=250"}));
  EXPECT_EQ(CountLines("rror"), 0);
}

TEST_F(GameStateScriptTest, QueriesAnswerBooleans) {
  struct Case {
    bool restart, menu;
    const char* mute;
    const char* expected;  // restart, menu, mute as the script prints them
  } cases[] = {
      {false, false, "0", "false false false"},
      {true, false, "1", "true false true"},
      {false, true, "", "false true false"},
  };
  TGameState* bus = TGameState::GetInstance();
  for (const Case& c : cases) {
    mHandler->restart = c.restart;
    mHandler->menu = c.menu;
    bus->SetState("mute", c.mute);
    mScript->DoLuaString(
        "local r, m, u = QueryRestartMode(), QueryJumpToMenu(), QueryMuteGame()\n"
        "assert(type(r) == 'boolean' and type(m) == 'boolean' and type(u) == 'boolean')\n"
        "answers = tostring(r) .. ' ' .. tostring(m) .. ' ' .. tostring(u)\n");
    EXPECT_EQ(GlobalString(State(), "answers"), c.expected);
  }
  EXPECT_EQ(CountLines("assert"), 0);
}

TEST_F(GameStateScriptTest, DeletedBusTakesItsMemberFunctionsAlong) {
  TGameState::GetInstance();
  mScript->DoLuaString("kept = GetState");
  // Deleting the bus destroys its bindings, which clear the globals and null the object in every
  // binding block.
  TGameState::DeleteInstance();
  EXPECT_EQ(GlobalType("GetState"), "nil");
  EXPECT_EQ(GlobalType("QueryMuteGame"), "nil");
  // A copy kept by the script refuses the call instead of reaching freed memory.
  mScript->DoLuaString("ok = pcall(kept, 'level') and 'called' or 'refused'");
  EXPECT_EQ(GlobalString(State(), "ok"), "refused");
}

TEST_F(GameStateScriptTest, BusOutlivingItsScriptStateGoesQuietly) {
  TGameState* bus = TGameState::GetInstance();
  mScript->DoLuaString("_SetState('level', '2')");
  // Closing the script changes its open serial, so the bus's bindings treat the state as dead from
  // here on.
  mScript.reset();
  // The bindings find their state closed and leave it alone.
  bus->SetState("level", "3");
  EXPECT_EQ(mHandler->writes, (std::vector<std::string>{"level=2", "level=3"}));
  // The bus's bindings find the state gone and touch nothing when they are destroyed here.
  TGameState::DeleteInstance();
  mHandler = nullptr;  // went with the bus
  EXPECT_EQ(TGameState::GetExisting(), nullptr);
}

TEST_F(GameStateScriptTest, NoScriptStateRegistersNothing) {
  // Replaces the fixture's hook, so the bus created next gets no globals.
  InstallGameStateScriptHook([] { return static_cast<lua_State*>(nullptr); });
  ASSERT_NE(TGameState::GetInstance(), nullptr);
  EXPECT_EQ(GlobalType("GetState"), "nil");
  // A state that appears later can still be given the functions.
  RegisterGameStateScript(TGameState::GetInstance(), State());
  mScript->DoLuaString("_SetState('gamemode', 'easy')");
  EXPECT_EQ(std::string(TGameState::GetInstance()->PeekState("gamemode").CStr()), "easy");
}

}  // namespace
