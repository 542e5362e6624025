// Numbers turned into text by the interpreter read exactly as "%.14g" prints
// them, through every path that converts: the API (narrow and wide) and
// concatenation in a script.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/script/vm/vmtest_testutil.h"

namespace {

TEST(VmNumberText, ReadsAsTheCFormatDoes) {
  const double kValues[] = {
      0.0, -0.0, 1, -1, 9, 10, 99, 100, -100, 1000000, 12345678, 1234567, -1234567, 99999999999999.0, -99999999999999.0, 1e14, -1e14,
      123456789012345.0, 9007199254740992.0, -9007199254740992.0, 9223372036854775808.0, 0.5, -2.5, 1e-7,
      1.0 / 3, 1e300, 4294967296.0, 12345678901234.5, 2147483648.0, -2147483649.0,
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),
  };
  vmtest::Vm vm;
  lua_State* L = vm.L;
  for (double v : kValues) {
    char expected[64];
    snprintf(expected, sizeof(expected), "%.14g", v);
    lua_pushnumber(L, v);
    EXPECT_STREQ(lua_tostring(L, -1), expected) << v;
    lua_pushnumber(L, v);
    const lua_WChar* w = lua_towstring(L, -1);
    std::string narrowed;
    for (size_t i = 0; i < lua_strlen(L, -1); i++) narrowed.push_back(static_cast<char>(w[i]));
    EXPECT_EQ(narrowed, expected) << v;
    lua_settop(L, 0);
    lua_pushstring(L, "x");
    lua_pushnumber(L, v);
    lua_settable(L, LUA_GLOBALSINDEX);
    vm.output.clear();
    ASSERT_EQ(vm.Run("out('' .. x)"), "");
    EXPECT_EQ(vm.output, std::string(expected) + "\n") << v;
  }
}

// Whole numbers are written digit by digit from a counted length: every
// digit count, each side of a power of ten and of 2^32, either sign, through
// the API and through joins of two and of more operands.
TEST(VmNumberText, WholeNumbersOfEveryDigitCountReadAsTheCFormatDoes) {
  std::vector<double> values = {4294967295.0, 4294967296.0, 4294967297.0, 99999999999999.0, 100000000000000.0};
  for (double p = 1; p <= 1e15; p *= 10) {
    values.push_back(p - 1);
    values.push_back(p);
    values.push_back(p + 1);
  }
  size_t count = values.size();
  for (size_t i = 0; i < count; i++) values.push_back(-values[i]);
  vmtest::Vm vm;
  lua_State* L = vm.L;
  for (double v : values) {
    char expected[64];
    snprintf(expected, sizeof(expected), "%.14g", v);
    lua_settop(L, 0);
    lua_pushnumber(L, v);
    EXPECT_STREQ(lua_tostring(L, -1), expected) << v;
    lua_pushstring(L, "x");
    lua_pushnumber(L, v);
    lua_settable(L, LUA_GLOBALSINDEX);
    vm.output.clear();
    ASSERT_EQ(vm.Run("out('<' .. x, x .. '>', '<' .. x .. '>' .. x)"), "");
    EXPECT_EQ(vm.output, "<" + std::string(expected) + "\t" + expected + ">\t<" + expected + ">" + expected + "\n") << v;
  }
}

// Reads and writes of slots a table already has take a shorter path in the
// interpreter; metamethods still apply wherever the slot holds nil, and a
// metatable changed through such a write is seen by the next lookup.
TEST(VmTableAccess, MetamethodsApplyToEverySlotHoldingNil) {
  struct Case {
    const char* script;
    const char* output;
  };
  const Case cases[] = {
      {"local t = setmt({1, nil, 3}, {__index = function(t, k) return 'i' .. k end}) "
       "out(t[1], t[2], t[3], t[4], t[1.5], t.x)",
       "1\ti2\t3\ti4\ti1.5\tix\n"},
      {"local log = '' local t = setmt({1, 2, 3}, {__newindex = function(t, k, v) log = log .. k .. '=' .. v end}) "
       "t[2] = nil t[2] = 5 t[3] = 6 t.y = 7 out(t[2], t[3], t.y, log)",
       "nil\t6\tnil\t2=5y=7\n"},
      {"local t = {x = 1} local seen = '' setmt(t, {__newindex = function(t, k, v) seen = seen .. k end}) "
       "t.x = nil t.x = 2 t.x = nil out(t.x, seen)",
       "nil\txx\n"},
      {"local mt = {} local t = setmt({}, mt) local a = t.x "
       "mt.__index = function() return 'first' end local b = t.x "
       "mt.__index = nil local c = t.x "
       "mt.__index = function() return 'again' end out(a, b, c, t.x)",
       "nil\tfirst\tnil\tagain\n"},
      {"local t = {10, 20} t[1] = 'a' t[2.0] = 'b' t[3] = 'c' t['k'] = 'd' out(t[1], t[2], t[3], t.k, t[0], t[-1])",
       "a\tb\tc\td\tnil\tnil\n"},
      {"g = 1 g = g + 1 local o = {n = 5} function o:get() return self.n end out(g, o:get())", "2\t5\n"},
      // New fields of a table that is its own metatable, and of one whose
      // "__newindex" is a table: neither is inserted past the metamethod.
      {"local log = '' local t = {} setmt(t, t) t.__newindex = function(t, k, v) log = log .. k .. v end "
       "t.a = 1 t.b = 2 out(t.a, t.b, log)",
       "nil\tnil\ta1b2\n"},
      {"local store = {} local t = setmt({}, {__newindex = store}) t.a = 1 t.b = 2 out(store.a, store.b)", "1\t2\n"},
      {"local t = {} setmt(t, t) t.x = 1 t.__index = function(t, k) return 'i' .. k end t.y = 2 out(t.x, t.y, t.z)",
       "1\t2\tiz\n"},
  };
  for (const Case& c : cases) {
    vmtest::Vm vm;
    ASSERT_EQ(vm.Run(c.script), "") << c.script;
    EXPECT_EQ(vm.output, c.output) << c.script;
  }
}

}  // namespace
