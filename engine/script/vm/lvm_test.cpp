// Numbers turned into text by the interpreter read exactly as "%.14g" prints
// them, through every path that converts: the API (narrow and wide) and
// concatenation in a script.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "engine/script/vm/vmtest_testutil.h"

namespace {

TEST(VmNumberText, ReadsAsTheCFormatDoes) {
  const double kValues[] = {
      0.0, -0.0, 1, -1, 9, 10, 1234567, -1234567, 99999999999999.0, -99999999999999.0, 1e14, -1e14,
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

}  // namespace
