// table.concat: what it joins, with which separators and ranges, and what it
// refuses.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/lua.h"
#include "engine/script/vm/lualib.h"
#include "engine/script/vm/vmtest_testutil.h"

namespace {

class TableConcatTest : public vmtest::LibraryStateTest {
 protected:
  // The chunk's one result as text, or "error: " and the message.
  std::string Result(const std::string& chunk) {
    lua_settop(L, 0);
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") != 0 || lua_pcall(L, 0, 1, 0) != 0)
      return std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    return std::string(lua_tostring(L, -1), lua_strlen(L, -1));
  }
};

TEST_F(TableConcatTest, JoinsTextAndNumbersWithSeparatorsOverRanges) {
  struct Case {
    const char* chunk;
    std::string expected;
  };
  const Case cases[] = {
      {"return table.concat({'a', 'b', 'c'})", "abc"},
      {"return table.concat({'a', 'b', 'c'}, ', ')", "a, b, c"},
      {"return table.concat({1, 2.5, 10}, '-')", "1-2.5-10"},
      {"return table.concat({'a', 'b', 'c', 'd'}, '', 2, 3)", "bc"},
      {"return table.concat({'a', 'b'}, ',', 2)", "b"},
      {"return table.concat({'a', 'b'}, ',', 3, 2)", ""},
      {"return table.concat({}, ',')", ""},
      {"return table.concat({'x'}, ',')", "x"},
      {"return table.concat({'a\\0b', 'c'}, '\\0')", std::string("a\0b\0c", 5)},
      {"return table.concat({'a', 'b', 'c'}, 7)", "a7b7c"},
  };
  for (const Case& c : cases) EXPECT_EQ(Result(c.chunk), c.expected) << c.chunk;
}

TEST_F(TableConcatTest, ALongJoinEqualsJoiningPieceByPiece) {
  EXPECT_EQ(Result("local t, s = {}, '' "
                   "for i = 1, 3000 do t[i] = 'item' .. i end "
                   "for i = 1, 3000 do s = s .. (i > 1 and ';' or '') .. t[i] end "
                   "return tostring(table.concat(t, ';') == s) .. string.len(s)"),
            "true25892");  // 3,000 x "item", 10,893 digits, 2,999 separators
}

TEST_F(TableConcatTest, RefusesWhatIsNotText) {
  for (const char* chunk : {"return table.concat({'a', {}, 'c'})", "return table.concat({'a', true})",
                            "return table.concat({'a', 'b'}, ',', 1, 3)"}) {
    std::string result = Result(chunk);
    EXPECT_EQ(result.rfind("error: ", 0), 0u) << chunk;
    EXPECT_NE(result.find("table contains non-strings"), std::string::npos) << chunk << ": " << result;
  }
}

}  // namespace
