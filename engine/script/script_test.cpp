/*
 * Tests TScript through a fixture that supplies script files (AddFile), a captured log (mLog,
 * CountLines) and readers of globals (GlobalNumber, GlobalString). Each test drives script text
 * through DoLuaString, RunScript, RunFunction or Resume. It then checks the stack height, the
 * globals, the exact log lines, and whether the task is scheduled (TimePastDue other than -1).
 * ClosureScript accepts closures while a coroutine waits in a yield; a plain TScript refuses them
 * and runs the call directly, so the tests cover both paths.
 */
#include "engine/script/script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/tasklist.h"
#include "engine/script/luabinding.h"
#include "engine/script/luatable.h"
#include "engine/script/scriptcode.h"
#include "engine/script/scriptfixture_testutil.h"

namespace {

class ScriptTest : public ScriptFixture {};

// Takes delivered closures the way the window script does: resumes the
// suspended coroutine with nil and the closure.
class ClosureScript : public TScript {
 public:
  // The closure arrives on the top. Pushing nil and moving it below the closure leaves nil,
  // closure, which the waiting coroutine.yield receives as (message, command). The method answers
  // true only when that resume succeeds.
  bool DeliverClosure() override {
    ++delivered;
    lua_pushnil(GetState());
    lua_insert(GetState(), -2);
    return Resume(2) == 0;
  }
  // Counts every delivery offered, whether or not its resume succeeded.
  int delivered = 0;
};

// A screen-like coroutine: waits, runs the commands it is resumed with.
constexpr const char* kWaitingScript =
    "return function()\n"
    "  local result\n"
    "  while true do\n"
    "    local message, command = coroutine.yield(result)\n"
    "    result = nil\n"
    "    if command then result = command() end\n"
    "  end\n"
    "end\n";

TEST_F(ScriptTest, ScriptFileRunsAsCoroutineOverTaskPasses) {
  AddFile("scripts/counter.lua",
          "count = 0\n"
          "return function()\n"
          "  while count < 3 do count = count + 1; coroutine.yield() end\n"
          "  finished = true\n"
          "end\n");
  // Raw pointer because the task list receives it; the test itself never deletes it.
  TScript* script = new TScript;
  lua_State* state = script->GetState();
  TTaskList tasks;
  tasks.Add(script);
  // A new script is unscheduled until a chunk hands back a coroutine body.
  EXPECT_EQ(script->TimePastDue(), -1);
  int top = lua_gettop(state);
  ASSERT_TRUE(script->RunScript("scripts/counter.lua"));
  // RunScript restores the stack height even though the coroutine stays suspended.
  EXPECT_EQ(lua_gettop(state), top);
  // The first resume happens inside RunScript and runs up to the first yield, so count is already
  // 1.
  EXPECT_EQ(GlobalNumber(state, "count"), 1);
  EXPECT_TRUE(script->IsYielded());
  EXPECT_NE(script->TimePastDue(), -1);
  // Each RunAll(0) pass resumes once: passes 2 and 3 raise count to 2 and 3, and each stops at a
  // yield.
  for (int pass = 2; pass <= 3; ++pass) {
    tasks.RunAll(0);
    EXPECT_EQ(GlobalNumber(state, "count"), pass);
    EXPECT_TRUE(script->IsYielded());
  }
  // With count at 3 the loop ends, finished is set and the body returns, so the coroutine is dead.
  tasks.RunAll(0);
  // GlobalString answers "" for a boolean, so the value is read raw from the globals table
  // instead.
  EXPECT_EQ(GlobalString(state, "finished"), "");  // a boolean, not a string
  lua_pushstring(state, "finished");
  lua_rawget(state, LUA_GLOBALSINDEX);
  EXPECT_TRUE(lua_toboolean(state, -1));
  lua_pop(state, 1);
  EXPECT_FALSE(script->IsYielded());
  EXPECT_EQ(script->TimePastDue(), -1);
  // A further pass leaves count at 3, and the finished task is still listed, doing nothing.
  tasks.RunAll(0);
  EXPECT_EQ(GlobalNumber(state, "count"), 3);
  EXPECT_EQ(tasks.Count(), 1);
  EXPECT_TRUE(mLog.Lines().empty());
}

TEST_F(ScriptTest, OnlyAChunkReturningAFunctionSchedulesTheTask) {
  struct Case {
    const char* code;
    bool scheduled;
  } cases[] = {
      {"return 5", false},
      {"x = 1", false},
      {"return function() coroutine.yield() end", true},
      // Finishes inside its first resume: nothing is left to resume.
      {"return function() done = true end", false},
  };
  // A fresh script per case; none of them may leave values on the stack.
  for (const Case& c : cases) {
    TScript script;
    script.DoLuaString(c.code);
    EXPECT_EQ(script.TimePastDue() != -1, c.scheduled) << c.code;
    EXPECT_EQ(lua_gettop(script.GetState()), 0) << c.code;
  }
  // The case that finishes inside its first resume must not be logged as a resume failure.
  EXPECT_EQ(CountLines("lua_resume"), 0);
}

TEST_F(ScriptTest, DoLuaStringReportsParseErrorsWithThePhaseWord) {
  TScript script;
  lua_State* state = script.GetState();
  script.DoLuaString("x = = 1");
  // A parse failure leaves the core's message on the stack.
  ASSERT_EQ(lua_gettop(state), 1);  // the message stays
  std::string message = lua_tostring(state, -1);
  std::vector<std::string> lines = mLog.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // The log line is prefixed with the method name and ends with the phase and the failing source
  // text.
  EXPECT_EQ(lines[0], "DoLuaString Lua Error: " + message + "\n\twhen parsing x = = 1");

  mLog.Clear();
  // Once LuaErrorMessage exists, it receives the same text without the source appended.
  script.DoLuaString("function LuaErrorMessage( text ) reported = text end");
  script.DoLuaString("y = = 2");
  EXPECT_EQ(GlobalString(state, "reported"), "Lua Error: " + std::string(lua_tostring(state, -1)) + "\n\twhen parsing");
}

TEST_F(ScriptTest, DoLuaStringRunsCompiledChunksAndPartsOfTexts) {
  // A compiled chunk holds zero bytes; the given length counts, not the
  // text's terminator.
  AddFile("scripts/chunk.lua", "value = 6 * 7\n");
  boost::shared_ptr<TScriptCode> code = TScriptCode::Get("scripts/chunk.lua", "", nullptr);
  ASSERT_TRUE(code);
  // Proves the compiled block holds a zero byte before its end, so only the explicit length can
  // carry all of it.
  ASSERT_LT(static_cast<int>(std::strlen(code->GetCode().CStr())), code->GetLength());
  TScript script;
  lua_State* state = script.GetState();
  script.DoLuaString(code->GetCode(), code->GetLength());
  EXPECT_EQ(GlobalNumber(state, "value"), 42);
  // A length cuts a source text short.
  script.DoLuaString("value = 5 value = 6", 9);
  EXPECT_EQ(GlobalNumber(state, "value"), 5);
  EXPECT_EQ(lua_gettop(state), 0);
  EXPECT_TRUE(mLog.Lines().empty());
}

TEST_F(ScriptTest, DoLuaStringRunErrorsGoThroughTheHandlerOnly) {
  TScript script;
  lua_State* state = script.GetState();
  script.DoLuaString("function LuaErrorMessage( text ) reported = text end");
  script.DoLuaString("error( 'boom' )");
  std::vector<std::string> lines = mLog.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // Lower-case "error" marks the line written by _ALERT, not the "Lua Error" text DoLuaString
  // builds.
  EXPECT_EQ(lines[0].rfind("Lua error: ", 0), 0u);
  EXPECT_NE(lines[0].find("boom"), std::string::npos);
  ASSERT_EQ(lua_gettop(state), 1);
  // _ALERT returns nothing, so the protected call's error value is nil and stays on the stack.
  EXPECT_TRUE(lua_isnil(state, -1));  // the handler's empty result
  // A non-text error never reaches LuaErrorMessage.
  EXPECT_EQ(GlobalString(state, "reported"), "");
}

TEST_F(ScriptTest, DoLuaStringReportsErrorsThatStayTextWithThePhaseRunning) {
  // A handler that fails itself leaves the core's own text as the error.
  TScript script;
  lua_State* state = script.GetState();
  // _ALERT itself fails, so the error value stays the core's string and DoLuaString formats and
  // reports it.
  script.DoLuaString(
      "function LuaErrorMessage( text ) reported = text end\n"
      "_ALERT = function( message ) error( 'handler down' ) end");
  script.DoLuaString("error( 'boom' )");
  ASSERT_EQ(lua_gettop(state), 1);
  ASSERT_EQ(lua_type(state, -1), LUA_TSTRING);
  std::string message = lua_tostring(state, -1);
  std::string text = "Lua Error: " + message + "\n\twhen running";
  std::vector<std::string> lines = mLog.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // The logged line carries the phase word "running" and the source; the handler's copy omits the
  // source.
  EXPECT_EQ(lines[0], "DoLuaString " + text + " error( 'boom' )");
  EXPECT_EQ(GlobalString(state, "reported"), text);
}

TEST_F(ScriptTest, RunScriptReportsLoadAndRunErrors) {
  AddFile("scripts/bad.lua", "x = = 1\n");
  AddFile("scripts/boom.lua", "error( 'kaput' )\n");
  TScript script;
  lua_State* state = script.GetState();
  // An empty name fails quietly.
  EXPECT_FALSE(script.RunScript(""));
  EXPECT_TRUE(mLog.Lines().empty());
  // A missing file is said, so that a missing start-up script is noticed.
  EXPECT_FALSE(script.RunScript("scripts/missing.lua"));
  EXPECT_EQ(mLog.Lines(), std::vector<std::string>{"Script file not found: scripts/missing.lua"});
  EXPECT_EQ(lua_gettop(state), 0);

  mLog.Clear();
  EXPECT_FALSE(script.RunScript("scripts/bad.lua"));
  std::vector<std::string> lines = mLog.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Lua error: ", 0), 0u);
  // A parse error in a file names the file and line.
  EXPECT_NE(lines[0].find("scripts/bad.lua:1:"), std::string::npos) << lines[0];
  EXPECT_EQ(lua_gettop(state), 0);

  mLog.Clear();
  EXPECT_FALSE(script.RunScript("scripts/boom.lua"));
  lines = mLog.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("kaput"), std::string::npos);
  // A run error gives two lines: _ALERT's text, then the file name with the call's status code.
  EXPECT_EQ(lines[1], "Failed to run script scripts/boom.lua: 1");
  EXPECT_EQ(lua_gettop(state), 0);
}

TEST_F(ScriptTest, ClosuresReachTheSuspendedCoroutineWithAStableStack) {
  AddFile("scripts/screen.lua", kWaitingScript);
  ClosureScript script;
  lua_State* state = script.GetState();
  ASSERT_TRUE(script.RunScript("scripts/screen.lua"));
  ASSERT_TRUE(script.IsYielded());
  int top = lua_gettop(state);
  // Two hundred delivered commands plus a resume every tenth cycle must leave the height
  // unchanged; a leak of even one slot per cycle would show here.
  for (int cycle = 1; cycle <= 200; ++cycle) {
    script.DoLuaString("calls = ( calls or 0 ) + 1");
    ASSERT_EQ(lua_gettop(state), top) << cycle;
    if (cycle % 10 == 0) {
      script.Animate();
      ASSERT_EQ(lua_gettop(state), top) << cycle;
    }
    ASSERT_TRUE(script.IsYielded());
  }
  EXPECT_EQ(script.delivered, 200);
  EXPECT_EQ(GlobalNumber(state, "calls"), 200);

  // A call with arguments becomes a closure over them; what the coroutine
  // yields back (the command's result) is the call's one result.
  script.DoLuaString("function add( a, b ) sum = a + b; return sum end");
  lua_pushstring(state, "add");
  lua_rawget(state, LUA_GLOBALSINDEX);
  lua_pushnumber(state, 2);
  lua_pushnumber(state, 40);
  // Delivery count: 200 from the loop, 201 for the definition of add, 202 for this call.
  EXPECT_EQ(script.RunFunction(2, 1), 0);
  ASSERT_EQ(lua_gettop(state), top + 1);
  EXPECT_EQ(lua_tonumber(state, -1), 42);
  lua_pop(state, 1);
  EXPECT_EQ(GlobalNumber(state, "sum"), 42);
  EXPECT_EQ(script.delivered, 202);
  // With nresults 1 the command's result comes back through the coroutine's yield: sum 42 doubled
  // is 84.
  script.DoLuaString("return sum * 2", -1, 1);
  ASSERT_EQ(lua_gettop(state), top + 1);
  EXPECT_EQ(lua_tonumber(state, -1), 84);
  lua_pop(state, 1);
  // A command without a result answers nil; no results leave the height.
  script.DoLuaString("sum = 0", -1, 1);
  ASSERT_EQ(lua_gettop(state), top + 1);
  EXPECT_TRUE(lua_isnil(state, -1));
  lua_pop(state, 1);
  lua_pushstring(state, "add");
  lua_rawget(state, LUA_GLOBALSINDEX);
  lua_pushnumber(state, 1);
  lua_pushnumber(state, 1);
  EXPECT_EQ(script.RunFunction(2, 0), 0);
  EXPECT_EQ(lua_gettop(state), top);
  EXPECT_EQ(GlobalNumber(state, "sum"), 2);
  // 203 and 204 were the two DoLuaString calls, 205 this RunFunction with no results.
  EXPECT_EQ(script.delivered, 205);

  // Two results: called directly on the suspended thread.
  lua_pushstring(state, "add");
  lua_rawget(state, LUA_GLOBALSINDEX);
  lua_pushnumber(state, 1);
  lua_pushnumber(state, 2);
  // Asking for two results bypasses delivery (the count stays 205); add returns one value, so the
  // second is padded with nil.
  EXPECT_EQ(script.RunFunction(2, 2), 0);
  EXPECT_EQ(script.delivered, 205);
  ASSERT_EQ(lua_gettop(state), top + 2);
  EXPECT_EQ(lua_tonumber(state, -2), 3);
  EXPECT_TRUE(lua_isnil(state, -1));
  lua_settop(state, top);
  EXPECT_TRUE(mLog.Lines().empty());
}

TEST_F(ScriptTest, ACoroutineEndedByADeliveredCommandStopsTheTask) {
  ClosureScript script;
  lua_State* state = script.GetState();
  script.DoLuaString(
      "return function()\n"
      "  local message, command = coroutine.yield()\n"
      "  command()\n"
      "end\n");
  ASSERT_TRUE(script.IsYielded());
  ASSERT_NE(script.TimePastDue(), -1);
  // The delivered command's result is discarded by the body, which then returns, so the coroutine
  // ends.
  script.DoLuaString("function again() ran = ( ran or 0 ) + 1 end return again", -1, 1);
  EXPECT_FALSE(script.IsYielded());
  lua_settop(state, 0);
  script.Animate();
  script.Animate();
  // A dead coroutine is never resumed again: again never ran, since only its definition was
  // executed.
  EXPECT_EQ(GlobalNumber(state, "ran"), 0);
  EXPECT_EQ(script.TimePastDue(), -1);
  EXPECT_TRUE(mLog.Lines().empty());

  // Resuming with a function below the values must not start it as a body.
  lua_pushstring(state, "again");
  lua_rawget(state, LUA_GLOBALSINDEX);
  lua_pushnumber(state, 1);
  // Resume drops the one value above the function and refuses; the function stays in slot 1 and is
  // not run.
  EXPECT_EQ(script.Resume(1), LUA_ERRRUN);
  EXPECT_EQ(GlobalNumber(state, "ran"), 0);
  ASSERT_EQ(lua_gettop(state), 1);
  EXPECT_TRUE(lua_isfunction(state, 1));
  std::vector<std::string> lines = mLog.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "lua_resume ERROR: cannot resume dead coroutine");
}

TEST_F(ScriptTest, ClosuresSurviveGlobalsThatRefuseEverything) {
  // Globals that can be neither read when missing nor written, and no
  // _ALERT: the closure cannot be made, which is logged, never fatal.
  AddFile("scripts/screen.lua", kWaitingScript);
  ClosureScript script;
  lua_State* state = script.GetState();
  // _ALERT is removed and the globals table raises errors on missing reads and on every write.
  script.DoLuaString(
      "_ALERT = nil\n"
      "setmetatable( _G, { __index = function( t, k ) error( 'no global ' .. k ) end,\n"
      "                    __newindex = function( t, k, v ) error( 'read-only ' .. k ) end } )");
  ASSERT_TRUE(script.RunScript("scripts/screen.lua"));
  ASSERT_TRUE(script.IsYielded());
  mLog.Clear();
  int top = lua_gettop(state);
  // A number, not a function, is offered, so even a built closure could not run anything.
  lua_pushnumber(state, 1);  // no function: nothing may run
  EXPECT_NE(script.RunFunction(0, 1), 0);
  // Each failed attempt to reach the global GetClosure is logged: two reads and one write, with no
  // crash.
  EXPECT_EQ(CountLines("no global GetClosure"), 2);
  EXPECT_EQ(CountLines("read-only GetClosure"), 1);
  // Nothing is delivered and the coroutine stays suspended, ready for later commands.
  EXPECT_EQ(script.delivered, 0);
  EXPECT_TRUE(script.IsYielded());
  lua_settop(state, top);
}

TEST_F(ScriptTest, PlainScriptRunsRefusedClosuresDirectly) {
  AddFile("scripts/screen.lua", kWaitingScript);
  TScript script;
  lua_State* state = script.GetState();
  ASSERT_TRUE(script.RunScript("scripts/screen.lua"));
  int top = lua_gettop(state);
  // With delivery refused, each command runs directly: 50 runs of +2 give 100.
  for (int cycle = 0; cycle < 50; ++cycle) script.DoLuaString("x = ( x or 0 ) + 2");
  EXPECT_EQ(lua_gettop(state), top);
  EXPECT_EQ(GlobalNumber(state, "x"), 100);
  EXPECT_TRUE(script.IsYielded());
}

TEST_F(ScriptTest, PopBoolFollowsTheEngineTruthRules) {
  TScript script;
  lua_State* state = script.GetState();
  struct Case {
    const char* value;  // a script expression
    bool result;
    const char* logged;  // null: nothing
    bool popped;
  } cases[] = {
      {"nil", false, nullptr, true},
      {"true", true, nullptr, true},
      {"false", false, nullptr, true},
      {"0", false, nullptr, true},
      {"-2", true, nullptr, true},
      {"'1'", false, "PopBool used on lua string 1", true},
      {"{}", false, "PopBool used on a type that isn't a number, a boolean, or nil. (type: 5)", false},
  };
  for (const Case& c : cases) {
    mLog.Clear();
    script.DoLuaString((std::string("return ") + c.value).c_str(), -1, 1);
    ASSERT_EQ(lua_gettop(state), 1) << c.value;
    EXPECT_EQ(script.PopBool(), c.result) << c.value;
    EXPECT_EQ(lua_gettop(state), c.popped ? 0 : 1) << c.value;
    std::vector<std::string> lines = mLog.Lines();
    if (c.logged) {
      ASSERT_EQ(lines.size(), 1u) << c.value;
      EXPECT_EQ(lines[0], c.logged);
    } else {
      EXPECT_TRUE(lines.empty()) << c.value;
    }
    lua_settop(state, 0);
  }
}

TEST_F(ScriptTest, PopsConvertOrDefaultAndGlobalsRoundTrip) {
  TScript script;
  lua_State* state = script.GetState();
  // Five results, popped from the top: 'abc', then 'text', then the table, then 0.5, then 1.
  script.DoLuaString("return 1, 0.5, { 0.25 }, 'text', 'abc'", -1, 5);
  // A string that does not convert to a number pops as 0.
  EXPECT_EQ(script.PopNumber(), 0);  // "abc" does not convert
  EXPECT_EQ(std::string(script.PopString().CStr()), "text");
  TColor partial = script.PopColor();
  EXPECT_EQ(partial.r, 0.25f);
  // A one-element table fills only r; missing components are 0.
  EXPECT_EQ(partial.a, 0.0f);
  EXPECT_EQ(script.PopNumber(), 0.5);
  EXPECT_EQ(script.PopNumber(), 1);
  EXPECT_EQ(lua_gettop(state), 0);

  // The quotes survive because SetGlobal stores a value rather than building source text.
  script.SetGlobal("name", "it's \"quoted\"");
  EXPECT_EQ(GlobalString(state, "name"), "it's \"quoted\"");
  script.DoLuaString("settings = { width = 640 }; count = '12'");
  // A numeric string converts to 12; a missing global answers 0.
  EXPECT_EQ(script.GetGlobalNumber("count"), 12);
  EXPECT_EQ(script.GetGlobalNumber("nothing"), 0);
  TLuaTable* settings = script.GetGlobalTable("settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->GetNumber("width", 0), 640);
  delete settings;
  // A global that is not a table yields no handle.
  EXPECT_EQ(script.GetGlobalTable("count"), nullptr);
  EXPECT_EQ(GlobalString(state, "LUA_PATH"), "assets/?;?;../?;../../?");
  EXPECT_EQ(lua_gettop(state), 0);
}

TEST_F(ScriptTest, ToParamsAnswersExactlyTheCountedValues) {
  TScript script;
  lua_State* state = script.GetState();
  script.DoLuaString(
      "function pack( ... ) return arg end\n"
      "local p = pack( toparams{ 1, nil, 3 } )\n"
      "n, a, b, c = p.n, p[1], p[2], p[3]\n"
      "m = pack( toparams{ n = 2, 'x', 'y', 'z' } ).n\n"
      "e = pack( toparams{} ).n");
  EXPECT_EQ(GlobalNumber(state, "n"), 3);
  EXPECT_EQ(GlobalNumber(state, "a"), 1);
  EXPECT_EQ(GlobalString(state, "b"), "");
  EXPECT_EQ(GlobalNumber(state, "c"), 3);
  EXPECT_EQ(GlobalNumber(state, "m"), 2);
  EXPECT_EQ(GlobalNumber(state, "e"), 0);
}

TEST_F(ScriptTest, AlertLogsReadableTextForAnyValue) {
  TScript script;
  struct Case {
    const char* call;
    const char* line;  // the logged line starts with this
  } cases[] = {
      {"_ALERT( 'plain' )", "Lua error: plain"},
      {"_ALERT( 12 )", "Lua error: 12"},
      {"_ALERT( nil )", "Lua error: nil"},
      {"_ALERT()", "Lua error: nil"},
      {"_ALERT( towstring( 'wide' ) )", "Lua error: wide"},
      {"_ALERT( L\"h\\x00e9\" )", "Lua error: h\xc3\xa9"},
      {"_ALERT( {} )", "Lua error: table: "},
      {"_ALERT( false )", "Lua error: false"},
  };
  for (const Case& c : cases) {
    mLog.Clear();
    script.DoLuaString(c.call);
    std::vector<std::string> lines = mLog.Lines();
    ASSERT_EQ(lines.size(), 1u) << c.call;
    EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << c.call << " logged " << lines[0];
  }
}

TEST_F(ScriptTest, DumpTableWritesThroughDebugOut) {
  TScript script;
  lua_State* state = script.GetState();
  // The default DebugOut writes nothing to the log.
  script.DoLuaString("DebugOut( 'goes nowhere' )");
  EXPECT_TRUE(mLog.Lines().empty());
  script.DoLuaString(
      "DebugOut = function( text ) dumped = text end\n"
      "DumpTable{ a = { b = 1 } }");
  // Nesting is shown with two spaces per level.
  EXPECT_EQ(GlobalString(state, "dumped"), "Dump Table: \n  a -> {\n    b -> 1\n  }\n");
  // The accumulator global is empty again after the dump.
  EXPECT_EQ(GlobalString(state, "_accumulated_table_data"), "");
  // A table that contains itself is cut off with an ellipsis line instead of recursing without
  // end.
  script.DoLuaString("deep = {} deep.self = deep DumpTable( deep )");
  std::string dumped = GlobalString(state, "dumped");
  EXPECT_NE(dumped.find("            ...\n"), std::string::npos) << dumped;
  EXPECT_TRUE(mLog.Lines().empty());
}

TEST_F(ScriptTest, FailingMetamethodsInEngineReadsAreLoggedNotFatal) {
  TScript script;
  // Both a table's reads and the globals' reads and writes raise errors from metamethods.
  script.DoLuaString(
      "t = setmetatable( {}, { __index = function( t, k ) error( 'no field ' .. k ) end } )\n"
      "setmetatable( _G, { __index = function( t, k ) error( 'no global ' .. k ) end,\n"
      "                    __newindex = function( t, k, v ) error( 'read-only ' .. k ) end } )");
  // Each engine read or write is protected: the error is logged once, the default is answered, and
  // the stack stays empty.
  EXPECT_EQ(script.GetGlobalNumber("missing"), 0);
  EXPECT_EQ(CountLines("no global missing"), 1);
  TLuaTable* t = script.GetGlobalTable("t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetNumber("x", 5), 5);
  EXPECT_EQ(CountLines("no field x"), 1);
  delete t;
  script.SetGlobal("fresh", "value");
  EXPECT_EQ(CountLines("read-only fresh"), 1);
  EXPECT_EQ(lua_gettop(script.GetState()), 0);
}

TEST_F(ScriptTest, AFunctionResultInsideTheRunningCoroutineKeepsItsSchedule) {
  TScript script;
  struct TNested {
    TScript* script;
    // Runs a chunk that answers a function while the outer coroutine is running.
    void Run() { script->DoLuaString("return function() end"); }
  } nested{&script};
  TLuaBindings bindings(script.GetState());
  bindings.BindMember("Nested", &nested, &TNested::Run);
  // The nested result must not replace the running coroutine or its schedule.
  script.DoLuaString("return function() Nested() coroutine.yield() after = true end");
  EXPECT_TRUE(script.IsYielded());
  EXPECT_NE(script.TimePastDue(), -1);
  script.Animate();
  // after is still unset here; it becomes a boolean, which GlobalString reads as "".
  EXPECT_EQ(GlobalString(script.GetState(), "after"), "");
  // Reading it through a result proves the outer body went on past its yield and finished, so the
  // task is unscheduled.
  script.DoLuaString("return after", -1, 1);
  EXPECT_TRUE(script.PopBool());
  EXPECT_EQ(script.TimePastDue(), -1);
}

TEST_F(ScriptTest, ANestedCallAnsweringAFunctionLeavesTheCallersFrameAlone) {
  TScript script;
  struct TNested {
    TScript* script;
    // Runs a chunk that answers a function, then hands back its argument.
    int Run(lua_State* state) {
      script->DoLuaString("return function() started = true end");
      lua_pushvalue(state, 1);
      return 1;
    }
  } nested{&script};
  TLuaBindings bindings(script.GetState());
  bindings.BindMember("Nested", &nested, &TNested::Run);
  // The binding's own return value must reach the caller, and the function the inner chunk
  // answered is never started.
  script.DoLuaString("return function() seen = Nested( 'kept' ) coroutine.yield() end");
  EXPECT_EQ(GlobalString(script.GetState(), "seen"), "kept");
  EXPECT_EQ(GlobalString(script.GetState(), "started"), "");
  EXPECT_TRUE(script.IsYielded());
  EXPECT_TRUE(mLog.Lines().empty());
}

TEST_F(ScriptTest, RunFunctionAndResumeFailuresAreLogged) {
  TScript script;
  lua_State* state = script.GetState();
  script.DoLuaString("function fail() error( 'twice' ) end");
  lua_pushstring(state, "fail");
  lua_rawget(state, LUA_GLOBALSINDEX);
  // Asking for two results from a failing function logs the script error, then a line carrying
  // nresults and the status.
  EXPECT_EQ(script.RunFunction(0, 2), LUA_ERRRUN);
  std::vector<std::string> lines = mLog.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("twice"), std::string::npos);
  EXPECT_EQ(lines[1], "TScript::RunFunction failure. Too many return results? (2, FAILURE CODE 1)");
  lua_settop(state, 0);

  mLog.Clear();
  // The body fails only after its first yield, so the failure surfaces in Animate.
  script.DoLuaString("return function() coroutine.yield() error( 'late' ) end");
  EXPECT_NE(script.TimePastDue(), -1);
  script.Animate();
  lines = mLog.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("lua_resume ERROR: ", 0), 0u);
  EXPECT_NE(lines[0].find("late"), std::string::npos);
  // A failed resume unschedules the task and leaves no suspended coroutine.
  EXPECT_EQ(script.TimePastDue(), -1);
  EXPECT_FALSE(script.IsYielded());
}

}  // namespace
