// Damaged source text never crashes the compiler: seeded mutations of
// programs load either cleanly or with a syntax error.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lualib.h"
#include "engine/script/vm/vmtest_testutil.h"

namespace {

const char* const kSeeds[] = {
    "local t = {&4 &8 1, 2, x = 3, [4] = L\"w\\x41\"} for i = 1, 10 do if i == 3 then continue end t[i] = i << 2 | 1 end",
    "function a.b.c:m(x, ...) local s = x .. L\"\\1\" return arg.n, s end while x do repeat break 1 until nil end",
    "local f = function(a, b) return a ^ b, a & b, a >> 1, -a, not b end out(f(1, 2)) --[[ long\ncomment ]] x = [[s]]",
    "for k, v in next, {1, 2} do local function g() return k end continue 1 end do local a, b, c = 0x1F, 1e5, .5 end",
};

uint32_t Next(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

}  // namespace

TEST(VmFuzz, MutatedSourcesLoadOrFailWithASyntaxError) {
  static const char kBytes[] = "(){}[]=.,;:&|^<>~\"'\\-+*/ \n\tLx0123456789abcdefendiflocalcontinue\xff\xfe\x01";
  uint32_t seed = 12345;
  vmtest::Vm vm;
  for (int round = 0; round < 4000; round++) {
    std::string src = kSeeds[round % 4];
    int edits = 1 + static_cast<int>(Next(seed) % 6);
    for (int e = 0; e < edits; e++) {
      size_t pos = Next(seed) % (src.size() + 1);
      char c = kBytes[Next(seed) % (sizeof(kBytes) - 1)];
      switch (Next(seed) % 3) {
        case 0:
          src.insert(src.begin() + pos, c);
          break;
        case 1:
          if (pos < src.size()) src.erase(pos, 1 + Next(seed) % 4);
          break;
        default:
          if (pos < src.size()) src[pos] = c;
          break;
      }
    }
    if (round % 7 == 0) src = "\xFF\xFE" + src;  // also as (odd) 16-bit text
    int status = vmtest::LoadBuffer(vm.L, src, "=fuzz", 1 + Next(seed) % 5);
    ASSERT_TRUE(status == 0 || status == LUA_ERRSYNTAX) << status << " for: " << src;
    if (status != 0) {
      ASSERT_EQ(lua_type(vm.L, -1), LUA_TSTRING);
      ASSERT_EQ(std::string(lua_tostring(vm.L, -1)).rfind("fuzz:", 0), 0u) << lua_tostring(vm.L, -1);
    }
    lua_settop(vm.L, 0);
  }
}

namespace {

struct BudgetCase {
  const char* source;
  const char* error;  // "" when the run must finish
};

// The step budget the fuzzers run scripts under: every way of running on
// without end (loops, tail calls, pattern backtracking, repetition) stops,
// and stays stopped even when the script catches the error.
TEST(VmFuzz, AStepBudgetEndsEveryEndlessRun) {
  const BudgetCase cases[] = {
      {"while true do end", "1: test:1: step budget exhausted"},
      {"repeat local x = 1 until false", "1: test:1: step budget exhausted"},
      {"for i = 1, 1e12 do end", "1: test:1: step budget exhausted"},
      {"for k in function() return 1 end do end", "1: test:1: step budget exhausted"},
      {"local function f() return f() end\nf()", "1: test:1: step budget exhausted"},
      {"local function f(n) if n > 0 then return f(n - 1) end end\nf(1e9)", "1: test:1: step budget exhausted"},
      {"while true do pcall(function() while true do end end) end", "1: test:1: step budget exhausted"},
      {"string.find(string.rep('a', 40), string.rep('a*', 20) .. 'b')", "1: step budget exhausted"},
      {"string.rep('', 1e9)", "1: step budget exhausted"},
      {"for i = 1, 400 do end local s = string.rep('x', 20) assert(string.find(s, 'x*y') == nil)", ""},
  };
  for (const BudgetCase& c : cases) {
    vmtest::Vm vm;
    luaopen_base(vm.L);
    luaopen_string(vm.L);
    lua_settop(vm.L, 0);
    G(vm.L)->stepbudget = 1000;
    EXPECT_EQ(vm.Run(c.source), c.error) << c.source;
  }
}

// A step that builds a long string does work in its length: under a budget
// every KB made takes a step, so a loop that grows a string stops after
// building about as many KB as it has steps (found by fuzzing: a loop
// growing a string by concatenation ran for minutes on a budget of 20000).
// `built` counts the bytes the script made before it was stopped.
TEST(VmFuzz, StringsMadeUnderABudgetCostStepsByTheirLength) {
  const struct {
    const char* what;
    const char* source;
    const char* error;
    double maxBuilt;
  } cases[] = {
      {"a growing narrow string",
       "built = 0 local p = 'x' for i = 1, 10 do p = p .. p end\n"
       "local s, n = '', 0 while true do s = s .. p n = n + 1024 built = built + n end",
       "1: test:2: step budget exhausted", 1200 * 1024.0},
      {"a growing wide string",
       "built = 0 local p = L\"x\" for i = 1, 10 do p = p .. p end\n"
       "local s, n = L\"\", 0 while true do s = s .. p n = n + 2048 built = built + n end",
       "1: test:2: step budget exhausted", 1200 * 1024.0},
      {"the same long string made again and again",
       "built = 0 local p = 'x' for i = 1, 17 do p = p .. p end\n"
       "while true do local q = '' .. p built = built + 131072 end",
       "1: test:2: step budget exhausted", 1200 * 1024.0 + (1 << 17)},
      {"short strings cost nothing more", "built = 0 for i = 1, 900 do local s = 'k' .. i built = built + 1 end", "",
       1e9},
  };
  for (const auto& c : cases) {
    vmtest::Vm vm;
    G(vm.L)->stepbudget = 1000;
    EXPECT_EQ(vm.Run(c.source), c.error) << c.what;
    lua_pushstring(vm.L, "built");
    lua_rawget(vm.L, LUA_GLOBALSINDEX);
    double built = lua_tonumber(vm.L, -1);
    lua_pop(vm.L, 1);
    EXPECT_GT(built, 0) << c.what;
    EXPECT_LE(built, c.maxBuilt) << c.what;
  }
}

TEST(VmFuzz, WithoutABudgetRunsAreNotCounted) {
  vmtest::Vm vm;
  EXPECT_EQ(vm.Run("for i = 1, 100000 do end local function f(n) if n > 0 then return f(n - 1) end end f(100000)"), "");
  EXPECT_EQ(G(vm.L)->stepbudget, 0);
}

}  // namespace

namespace {

// A chunk whose first token is an empty string literal: the lexer has not
// needed its buffer yet, so the literal's text is a null pointer of length 0
// (found by fuzzing; the sanitizer pass checks the copy).
TEST(VmFuzz, AnEmptyStringAsTheFirstTokenLoads) {
  const struct {
    const char* source;
    int status;
  } cases[] = {
      {"(\"\"):len()", 0},
      {"(L\"\"):len()", 0},
      {"(''):len()", 0},
      {"\"\"", LUA_ERRSYNTAX},
  };
  for (const auto& c : cases) {
    vmtest::Vm vm;
    EXPECT_EQ(vmtest::LoadBuffer(vm.L, c.source), c.status) << c.source;
  }
}

}  // namespace
