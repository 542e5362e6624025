// Damaged source text never crashes the compiler: seeded mutations of
// programs load either cleanly or with a syntax error.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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
