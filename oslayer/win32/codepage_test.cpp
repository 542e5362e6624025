#include "oslayer/win32/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace win32 {
namespace {

TEST(CodePageTest, Utf8AndUtf16ConvertBothWaysWithSizes) {
  const char* text = "a\xC3\xA9\xF0\x9F\x98\x80";  // a, é, U+1F600
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0), 5);
  WCHAR wide[8];
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 8), 5);
  EXPECT_EQ(std::u16string(wide), u"a\u00E9\U0001F600");
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 4), 0);  // does not fit
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr), 8);
  char back[16];
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, back, 16, nullptr, nullptr), 8);
  EXPECT_STREQ(back, text);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, 2, back, 16, nullptr, nullptr), 3);
}

TEST(CodePageTest, BytesThatAreNoCharacterStandForThemselves) {
  // Past U+10FFFF (and lead bytes that cannot start a character) there is no
  // surrogate pair to make; each byte comes through alone, never a pair that
  // names another character.
  struct Case {
    const char* text;
    std::u16string wide;
  } const cases[] = {
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},
      {"\xF8\x88\x80\x80\x80", u"\u00F8\u0088\u0080\u0080\u0080"},
      {"a\x80" "b", u"a\u0080b"},
  };
  for (const Case& c : cases) {
    WCHAR wide[16] = {};
    ASSERT_GT(MultiByteToWideChar(CP_UTF8, 0, c.text, -1, wide, 16), 0) << c.text;
    EXPECT_EQ(std::u16string(wide), c.wide) << c.text;
  }
}

}  // namespace
}  // namespace win32
