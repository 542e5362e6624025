// The string table: a text is interned once whatever buffer it comes from,
// and its hash, which fixes table layouts and so traversal orders, is the
// language's: the length, then the bytes from the last, every one below 32
// bytes and one in each (length / 32 + 1) from there on.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/script/vm/lobject.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lstring.h"
#include "engine/script/vm/vmtest_testutil.h"

namespace {

uint32_t ReferenceHash(const std::string& s) {
  uint32_t h = static_cast<uint32_t>(s.size());
  size_t step = (s.size() >> 5) + 1;
  for (size_t l1 = s.size(); l1 >= step; l1 -= step) h = h ^ ((h << 5) + (h >> 2) + static_cast<unsigned char>(s[l1 - 1]));
  return h;
}

std::string SampleText(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = static_cast<char>((i * 151 + 7) & 0xFF);
  return s;
}

TEST(StringTable, TextsInternOnceAndHashAsTheLanguageDoes) {
  vmtest::Vm vm;
  lua_State* L = vm.L;
  for (size_t n = 0; n <= 70; n++) {
    std::string text = SampleText(n);
    std::unique_ptr<char[]> first(new char[n]), second(new char[n]);
    text.copy(first.get(), n);
    text.copy(second.get(), n);
    TString* ts = luaS_newlstr(L, first.get(), n);
    EXPECT_EQ(luaS_newlstr(L, second.get(), n), ts) << n;
    EXPECT_EQ(std::string(getstr(ts), n), text) << n;
    EXPECT_EQ(getstr(ts)[n], '\0') << n;
    EXPECT_EQ(ts->tsv.hash, ReferenceHash(text)) << n;
    if (n == 0) continue;
    // The last byte changed: a string of its own, with its own text.
    second[n - 1] = static_cast<char>(second[n - 1] ^ 0x40);
    TString* other = luaS_newlstr(L, second.get(), n);
    EXPECT_NE(other, ts) << n;
    EXPECT_EQ(std::string(getstr(other), n), std::string(second.get(), n)) << n;
  }
}

}  // namespace
