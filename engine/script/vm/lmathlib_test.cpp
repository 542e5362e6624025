// The math library's generator is the run-time library's one: seeding it from
// a script and drawing from C++ walk the same sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/lua.h"
#include "engine/script/vm/lualib.h"
#include "oslayer/win32/crt.h"

namespace {

double Fraction(int r) {
  return static_cast<double>(r % win32::CRT_RAND_MAX) / win32::CRT_RAND_MAX;
}

double RunNumber(lua_State* L, const char* src) {
  EXPECT_EQ(luaL_loadbuffer(L, src, strlen(src), "=test"), 0);
  EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
  double value = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return value;
}

TEST(MathLibrary, RandomDrawsFromTheRunTimeGenerator) {
  lua_State* L = lua_open();
  luaopen_base(L);
  luaopen_math(L);
  lua_settop(L, 0);

  win32::srand(42);
  const int first = win32::rand(), second = win32::rand(), third = win32::rand(), fourth = win32::rand();

  EXPECT_EQ(RunNumber(L, "math.randomseed(42) return math.random()"), Fraction(first));
  EXPECT_EQ(win32::rand(), second);  // the script's draw moved the shared state
  EXPECT_EQ(RunNumber(L, "return math.random(10)"), std::floor(Fraction(third) * 10) + 1);
  win32::srand(42);
  win32::rand();
  win32::rand();
  win32::rand();
  EXPECT_EQ(RunNumber(L, "return math.random(-5, 5)"), std::floor(Fraction(fourth) * 11) - 5);
  lua_close(L);
}

}  // namespace
