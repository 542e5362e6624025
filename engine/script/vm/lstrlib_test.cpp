// The string library against arbitrary formats and patterns: every call ends
// with a result or an error message, never a crash (run under the sanitizers).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/script/vm/lauxlib.h"
#include "engine/script/vm/lstate.h"
#include "engine/script/vm/lua.h"
#include "engine/script/vm/lualib.h"

namespace {

// A small fixed generator, so that every run tries the same inputs.
class Sequence {
 public:
  explicit Sequence(uint32_t seed) : mState(seed) {}
  uint32_t Next() {
    mState = mState * 1664525u + 1013904223u;
    return mState >> 8;
  }
  std::string Pick(const std::string& alphabet, int maxLength) {
    std::string s;
    int n = static_cast<int>(Next() % (maxLength + 1));
    for (int i = 0; i < n; i++) s += alphabet[Next() % alphabet.size()];
    return s;
  }

 private:
  uint32_t mState;
};

class StringSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_open();
    luaopen_base(L);
    luaopen_string(L);
    lua_settop(L, 0);
  }
  void TearDown() override { lua_close(L); }

  // Calls string.<fn>(args...) protected; the outcome is a result or a message.
  void Call(const char* fn, const std::string& a, const std::string& b, lua_Number n) {
    lua_settop(L, 0);
    lua_pushliteral(L, "string");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, fn);
    lua_gettable(L, -2);
    lua_pushlstring(L, a.data(), a.size());
    lua_pushlstring(L, b.data(), b.size());
    lua_pushnumber(L, n);
    lua_pushnumber(L, 3);
    int status = lua_pcall(L, 4, LUA_MULTRET, 0);
    if (status != 0) {
      ASSERT_EQ(status, LUA_ERRRUN) << fn << " " << a << " " << b;
      ASSERT_EQ(lua_type(L, -1), LUA_TSTRING) << fn << " " << a << " " << b;
    }
  }

  lua_State* L = nullptr;
};

TEST_F(StringSweep, RandomPackAndUnpackFormatsEndInAResultOrAMessage) {
  Sequence seq(1);
  const std::string codes = "<=>@: ,cbBhHiIlLfdnzpPaAw0123456789q";
  for (int i = 0; i < 3000; i++) {
    std::string fmt = seq.Pick(codes, 12);
    std::string data = seq.Pick(std::string("\0\1\2\xff abc", 8), 20);
    Call("pack", fmt, data, seq.Next() % 300);
    Call("unpack", data, fmt, static_cast<int>(seq.Next() % 30) - 5);
  }
}

TEST_F(StringSweep, RandomFormatOptionsEndInAResultOrAMessage) {
  Sequence seq(2);
  const std::string chars = "%-+ #0123456789.cdiouxXeEfgGqQsBbFfdwz$a%";
  for (int i = 0; i < 3000; i++) Call("format", seq.Pick(chars, 10), seq.Pick("ab\"\\\n\0", 5), 1e10);
}

TEST_F(StringSweep, RandomPatternsInFindGsubAndGfindEndInAResultOrAMessage) {
  Sequence seq(3);
  const std::string chars = "()[]^$*+?.-%abfcdlpsuwxz1239";
  for (int i = 0; i < 5000; i++) {
    std::string pattern = seq.Pick(chars, 10);
    std::string subject = seq.Pick("abc(]) %\n", 16);
    Call("find", subject, pattern, 1);
    Call("gsub", subject, pattern, 2);
    Call("gfind", subject, pattern, 0);
  }
}

TEST_F(StringSweep, RandomLualexEscapesEndInAResultOrAMessage) {
  Sequence seq(4);
  const std::string chars = "\\xX0123456789abfnrtvAFg";
  for (int i = 0; i < 3000; i++) {
    std::string text = seq.Pick(chars, 12);
    Call("lualex", text, (i & 1) ? "1" : "0", 0);
  }
}

}  // namespace

TEST_F(StringSweep, IntegerFormatsPrintAsTheCFormatDoes) {
  const char* const kForms[] = {"%d", "%i", "%5d", "%-4i", "%+d", "%03d", "<%d>"};
  const lua_Number kValues[] = {0, -0.0, 7, -42, 2147483647.0, -2147483648.0, 2.9, -2.9, 1e10, -1e10, 4294967301.0};
  for (const char* form : kForms) {
    for (lua_Number v : kValues) {
      char expected[64];
      snprintf(expected, sizeof(expected), form, luaL_numbertoint(v));
      lua_settop(L, 0);
      lua_pushliteral(L, "string");
      lua_gettable(L, LUA_GLOBALSINDEX);
      lua_pushliteral(L, "format");
      lua_gettable(L, -2);
      lua_pushstring(L, form);
      lua_pushnumber(L, v);
      ASSERT_EQ(lua_pcall(L, 2, 1, 0), 0) << form << " " << v;
      EXPECT_STREQ(lua_tostring(L, -1), expected) << form << " " << v;
    }
  }
}

// Literal runs short and long, with items landing on each side of the
// buffer's block boundary (where a %d has no room left to be written in place).
TEST_F(StringSweep, FormatsAcrossTheBufferBlockPrintAsTheCFormatDoes) {
  struct Item {
    const char* form;
    const char* args;  // per item: 'n' a number, 's' the text "v"
  };
  const Item kItems[] = {{"%d", "n"}, {"%d%d", "nn"}, {"<%s>%d", "sn"}, {"%5d|%%", "n"}, {"%d-%s-%d", "nsn"}};
  const int kRuns[] = {0, 1, 3, 15, 16, 17, 40, 495, 499, 500, 501, 505, 511, 512, 513, 1030};
  const lua_Number kValues[] = {0, 7, -42, 12345, 2.5, -2147483648.0, 2147483647.0};
  for (int run : kRuns) {
    for (const Item& item : kItems) {
      for (lua_Number v : kValues) {
        std::string form(static_cast<size_t>(run), 'x');
        for (size_t i = 0; i < form.size(); i += 7) form[i] = static_cast<char>('a' + i % 26);
        form = form + item.form + "end";
        // The expected text, item by item as the C library prints each.
        std::string want;
        for (size_t i = 0; i < form.size(); i++) {
          if (form[i] != '%') {
            want += form[i];
            continue;
          }
          size_t j = i + 1;
          while (std::isdigit(static_cast<unsigned char>(form[j]))) j++;
          std::string spec = form.substr(i, j - i + 1);
          char text[64];
          if (form[j] == '%')
            snprintf(text, sizeof(text), "%%");
          else if (form[j] == 's')
            snprintf(text, sizeof(text), spec.c_str(), "v");
          else
            snprintf(text, sizeof(text), spec.c_str(), luaL_numbertoint(v));
          want += text;
          i = j;
        }
        lua_settop(L, 0);
        lua_pushliteral(L, "string");
        lua_gettable(L, LUA_GLOBALSINDEX);
        lua_pushliteral(L, "format");
        lua_gettable(L, -2);
        lua_pushlstring(L, form.data(), form.size());
        int nargs = 1;  // the format
        for (const char* a = item.args; *a != '\0'; a++, nargs++) {
          if (*a == 's')
            lua_pushliteral(L, "v");
          else
            lua_pushnumber(L, v);
        }
        ASSERT_EQ(lua_pcall(L, nargs, 1, 0), 0) << form << " " << v << ": " << lua_tostring(L, -1);
        EXPECT_EQ(std::string(lua_tostring(L, -1), lua_strlen(L, -1)), want) << run << " " << item.form << " " << v;
      }
    }
  }
}

TEST_F(StringSweep, PatternClassesMatchTheCPredicatesForEveryByte) {
  struct Class {
    char letter;
    int (*predicate)(int);
  };
  const Class kClasses[] = {
      {'a', isalpha}, {'c', iscntrl}, {'d', isdigit}, {'l', islower},  {'p', ispunct},
      {'s', isspace}, {'u', isupper}, {'w', isalnum}, {'x', isxdigit},
  };
  auto found = [this](int c, const std::string& pattern) {
    char text = static_cast<char>(c);
    lua_settop(L, 0);
    lua_pushliteral(L, "string");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushliteral(L, "find");
    lua_gettable(L, -2);
    lua_pushlstring(L, &text, 1);
    lua_pushlstring(L, pattern.data(), pattern.size());
    EXPECT_EQ(lua_pcall(L, 2, 1, 0), 0) << pattern;
    return !lua_isnil(L, -1);
  };
  for (int c = 0; c < 256; c++) {
    for (const Class& k : kClasses) {
      bool in = k.predicate(c) != 0;
      char upper = static_cast<char>(k.letter - 'a' + 'A');
      EXPECT_EQ(found(c, std::string("%") + k.letter), in) << k.letter << " " << c;
      EXPECT_EQ(found(c, std::string("%") + upper), !in) << upper << " " << c;
      EXPECT_EQ(found(c, std::string("[%") + k.letter + "]"), in) << k.letter << " " << c;
    }
    EXPECT_EQ(found(c, std::string("%z", 2)), c == 0) << c;
    EXPECT_EQ(found(c, std::string("%Z", 2)), c != 0) << c;
    // Any other escaped character stands for itself.
    EXPECT_EQ(found(c, "%q"), c == 'q') << c;
    EXPECT_EQ(found(c, "%Q"), c == 'Q') << c;
  }
}

// Counts at and beyond the int range repeat nothing when they are not
// positive (the smallest int once overflowed in the count-down).
TEST_F(StringSweep, RepWithCountsAtTheEdgesOfTheIntRange) {
  const struct {
    lua_Number count;
    const char* result;
  } cases[] = {{-2147483648.0, ""}, {-1e300, ""}, {-1, ""}, {0, ""}, {0.9, ""}, {1, "ab"}, {3.7, "ababab"}};
  for (const auto& c : cases) {
    lua_settop(L, 0);
    lua_pushliteral(L, "string");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushliteral(L, "rep");
    lua_gettable(L, -2);
    lua_pushliteral(L, "ab");
    lua_pushnumber(L, c.count);
    ASSERT_EQ(lua_pcall(L, 2, 1, 0), 0) << c.count << ": " << lua_tostring(L, -1);
    EXPECT_STREQ(lua_tostring(L, -1), c.result) << c.count;
  }
}

// Under a step budget every try of a pattern at a position takes its steps
// (one per item entered), also where the pattern's first item rules the
// position out at a glance: the budget runs out at the same point as if each
// position had been tried in full.
TEST_F(StringSweep, PatternStepsAreChargedAtEveryPositionTried) {
  const struct {
    const char* fn;
    const char* subject;
    const char* pattern;
    long steps;
  } cases[] = {
      {"gsub", "  ", "(%w+)", 6},    // three positions, two items entered at each
      {"gsub", "ab", "(%w+)", 6},    // the word takes four, the end two
      {"gsub", "a,b", "%a", 4},      // two matches, the comma, the end
      {"find", "  a", "%a", 3},      // found at the third position
      {"find", "xyz", "((%d))", 12},  // four positions, three items each
      {"find", "xyz", "%d*", 2},     // may match nothing: found at once
  };
  for (const auto& c : cases) {
    lua_settop(L, 0);
    lua_pushliteral(L, "string");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, c.fn);
    lua_gettable(L, -2);
    lua_pushstring(L, c.subject);
    lua_pushstring(L, c.pattern);
    int args = 2;
    if (std::string(c.fn) == "gsub") {
      lua_pushliteral(L, "x");
      args = 3;
    }
    const long budget = 1000000;
    G(L)->stepbudget = budget;
    ASSERT_EQ(lua_pcall(L, args, LUA_MULTRET, 0), 0) << c.fn << " " << c.pattern << ": " << lua_tostring(L, -1);
    EXPECT_EQ(budget - G(L)->stepbudget, c.steps) << c.fn << " " << c.subject << " " << c.pattern;
    G(L)->stepbudget = 0;
  }
}
