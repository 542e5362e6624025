// table.concat: what it joins, with which separators and ranges, and what it
// refuses.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/lstate.h"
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

// A collection inside table.concat runs finalisers, and a finaliser may
// change the table being joined. The collection is forced at the first point
// inside the call that can collect: the threshold is dropped to nothing just
// before the call, whose arguments (a string separator and both bounds) need
// no allocation. The result is the join before or after the change, or the
// error for an element that is gone; never a mixture of both.
TEST_F(TableConcatTest, AFinaliserChangingTheTableMidwayGivesAWholeResult) {
  const std::string a(300, 'a'), x(5000, 'x');
  struct Case {
    const char* change;  // what the finaliser does to t
    std::string before;  // the join of t as it was
    std::string after;   // the join after the change, or the error's text
  };
  const Case cases[] = {
      {"t[2] = string.rep('x', 5000)", a + ",b,c", a + "," + x + ",c"},
      {"t[2] = nil", a + ",b,c", "table contains non-strings"},
      {"t[3] = 12345", a + ",b,c", a + ",b,12345"},
      {"t[1] = 'z'", a + ",b,c", "z,b,c"},
  };
  for (const Case& c : cases) {
    lua_settop(L, 0);
    std::string setup = "ran = false t = {string.rep('a', 300), 'b', 'c'} "
                        "local u = newproxy(true) "
                        "getmetatable(u).__gc = function() ran = true " +
                        std::string(c.change) + " end";
    ASSERT_EQ(luaL_loadbuffer(L, setup.data(), setup.size(), "=setup"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    lua_pushstring(L, "table");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, "concat");
    lua_gettable(L, -2);
    lua_pushstring(L, "t");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, ",");
    lua_pushnumber(L, 1);
    lua_pushnumber(L, 3);
    G(L)->GCthreshold = 0;
    int status = lua_pcall(L, 4, 1, 0);
    std::string result = lua_tostring(L, -1) ? std::string(lua_tostring(L, -1), lua_strlen(L, -1)) : "?";
    if (status != 0)
      EXPECT_NE(result.find(c.after), std::string::npos) << c.change << ": " << result;
    else
      EXPECT_TRUE(result == c.before || result == c.after) << c.change << ": " << result.size() << " bytes";
    lua_pushstring(L, "ran");
    lua_gettable(L, LUA_GLOBALSINDEX);
    EXPECT_TRUE(lua_toboolean(L, -1)) << c.change << ": no collection ran";
  }
}

}  // namespace
