// Debug queries: stack levels, function descriptions, locals and upvalues.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/vm/vmtest_testutil.h"

namespace {

// Shared by Where and Locals, which only append to it; each test clears it before running a
// script.
std::string trace;

// where(): describes every level of the stack.
int Where(lua_State* L) {
  lua_Debug ar;
  // lua_getstack returns 0 once the level passes the deepest frame; level 0 is Where's own native
  // frame.
  for (int level = 0; lua_getstack(L, level, &ar); level++) {
    // "S" fills what and short_src, "n" fills namewhat and name, and "l" fills currentline, which
    // is -1 for native frames, as the expected "[C]:-1" shows.
    lua_getinfo(L, "Snl", &ar);
    trace += std::string(ar.what) + " " + ar.short_src + ":" + std::to_string(ar.currentline) + " " +
             (ar.namewhat[0] ? std::string(ar.namewhat) + " " + ar.name : std::string("-")) + "\n";
  }
  return 0;
}

// locals(): names and values of the caller's locals.
int Locals(lua_State* L) {
  lua_Debug ar;
  // Level 1 is whoever called locals(); with no such caller, trace is left alone.
  if (!lua_getstack(L, 1, &ar)) return 0;
  const char* name;
  // Each lua_getlocal call pushes the local's value; the pop below keeps the stack balanced, and
  // nullptr ends the loop with nothing pushed.
  for (int n = 1; (name = lua_getlocal(L, &ar, n)) != nullptr; n++) {
    trace += std::string(name) + "=" + vmtest::ValueText(L, -1) + " ";
    lua_pop(L, 1);
  }
  trace += "\n";
  return 0;
}

}  // namespace

TEST(VmDebug, StackLevelsNameTheirFunctionsAndShowTailCalls) {
  vmtest::Vm vm;
  vmtest::Register(vm.L, "where", Where);
  trace.clear();
  EXPECT_EQ(vm.Run("local function inner() where() end\n"
                   "function outer() inner() end\n"
                   "outer()\n"
                   "local function tail() return where() end tail()",
                   "=chunk"),
            "");
  // Tail calling where keeps tail's frame, but t1 tail calling t2 replaces t1's frame with a
  // "(tail call)" level.
  EXPECT_EQ(trace,
            "C [C]:-1 global where\n"
            "Lua chunk:1 -\n"  // called through an upvalue: no name
            "Lua chunk:2 global outer\n"
            "main chunk:3 -\n"
            "C [C]:-1 global where\n"  // a native function is never tail called
            "Lua chunk:4 local tail\n"
            "main chunk:4 -\n");
  trace.clear();
  EXPECT_EQ(vm.Run("local function t2() where() end local function t1() return t2() end t1()", "=chunk"), "");
  EXPECT_EQ(trace,
            "C [C]:-1 global where\n"
            "Lua chunk:1 -\n"
            "tail (tail call):-1 -\n"
            "main chunk:1 -\n");
}

TEST(VmDebug, LocalsAndUpvaluesReadAndWriteAndInfoRefusesNonFunctions) {
  vmtest::Vm vm;
  vmtest::Register(vm.L, "locals", Locals);
  trace.clear();
  // Inside the do block c is active; after it only a and b are.
  EXPECT_EQ(vm.Run("local a, b = 1, L\"w\" do local c = 'x' locals() end locals()"), "");
  EXPECT_EQ(trace, "a=1 b=L\"w\" c=x \na=1 b=L\"w\" \n");
  ASSERT_EQ(vm.Run("local up = 42 function f() return up end"), "");
  lua_pushstring(vm.L, "f");
  lua_gettable(vm.L, LUA_GLOBALSINDEX);
  EXPECT_STREQ(lua_getupvalue(vm.L, -1, 1), "up");
  EXPECT_EQ(lua_tonumber(vm.L, -1), 42);
  lua_pop(vm.L, 1);
  lua_pushnumber(vm.L, 7);
  // The new value sits on top, so f is at -2; the call pops 7 into the upvalue.
  EXPECT_STREQ(lua_setupvalue(vm.L, -2, 1), "up");
  EXPECT_EQ(lua_getupvalue(vm.L, -1, 2), nullptr);
  lua_Debug ar;
  // The ">" option pops the function, so a copy is pushed to keep f on the stack.
  lua_pushvalue(vm.L, -1);
  ASSERT_EQ(lua_getinfo(vm.L, ">Su", &ar), 1);
  EXPECT_STREQ(ar.what, "Lua");
  EXPECT_EQ(ar.linedefined, 1);
  EXPECT_EQ(ar.nups, 1);
  EXPECT_EQ(vm.Run("out(f())"), "");
  EXPECT_EQ(vm.output, "7\n");
  lua_pushnumber(vm.L, 1);
  EXPECT_EQ(lua_pcall(vm.L, 0, 0, 0), LUA_ERRRUN);  // calling a number
  lua_settop(vm.L, 0);
  lua_pushnumber(vm.L, 1);
  // The ">" option on a non-function raises an error instead of returning 0.
  lua_pushcfunction(vm.L, [](lua_State* L) {
    lua_Debug d;
    lua_pushnumber(L, 1);
    lua_getinfo(L, ">S", &d);
    return 0;
  });
  EXPECT_EQ(lua_pcall(vm.L, 0, 0, 0), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(vm.L, -1), "value for `lua_getinfo' is not a function");
}
