// The inline byte copy and compare of short texts: every length around the
// load widths they use, buffers of exactly the text's size (the sanitizer
// build sees any read or write past them), texts differing in one byte.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/script/vm/lobject.h"

namespace {

// A heap block of exactly `text''s bytes.
std::unique_ptr<char[]> ExactCopy(const std::string& text) {
  std::unique_ptr<char[]> block(new char[text.size()]);
  for (size_t i = 0; i < text.size(); i++) block[i] = text[i];
  return block;
}

std::string PatternText(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = static_cast<char>((i * 37 + static_cast<size_t>(seed) * 11 + 5) & 0xFF);
  return s;
}

TEST(ShortBytes, CompareFindsEveryDifferingByteAtEveryLength) {
  for (size_t n = 0; n <= 40; n++) {
    std::string text = PatternText(n, 1);
    auto a = ExactCopy(text);
    auto b = ExactCopy(text);
    EXPECT_TRUE(luaO_samebytes(a.get(), b.get(), n)) << n;
    for (size_t i = 0; i < n; i++) {
      for (int flip : {0x01, 0x80}) {
        std::string other = text;
        other[i] = static_cast<char>(other[i] ^ flip);
        auto c = ExactCopy(other);
        EXPECT_FALSE(luaO_samebytes(a.get(), c.get(), n)) << n << " byte " << i;
        EXPECT_FALSE(luaO_samebytes(c.get(), a.get(), n)) << n << " byte " << i;
      }
    }
  }
}

TEST(ShortBytes, CopyWritesExactlyTheTextAtEveryLength) {
  const size_t kGuard = 16;
  for (size_t n = 0; n <= 40; n++) {
    std::string text = PatternText(n, 2);
    auto source = ExactCopy(text);
    auto exact = ExactCopy(std::string(n, '\0'));
    luaO_copybytes(exact.get(), source.get(), n);
    EXPECT_EQ(std::string(exact.get(), n), text) << n;
    // In a larger block: the bytes around the copy stay as they were.
    std::string around(n + 2 * kGuard, '#');
    luaO_copybytes(&around[kGuard], source.get(), n);
    EXPECT_EQ(around, std::string(kGuard, '#') + text + std::string(kGuard, '#')) << n;
  }
}

}  // namespace
