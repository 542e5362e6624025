/*
 * Checks TWindowStyle against real script tables. Each test runs a script that defines
 * gCurrentDefaultStyle and a description, wraps the description in a style through the fixture,
 * and reads keys with the typed getters. The checks cover fallbacks, conversions, log lines and
 * the stack height.
 */
#include "engine/ui/windowstyle.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/script/luafunction.h"
#include "engine/script/luatable.h"
#include "engine/script/script.h"
#include "engine/script/scriptfixture_testutil.h"

namespace {

class WindowStyleTest : public ScriptFixture {
 protected:
  // A style over the global table `name` (the handle is the test's).
  TWindowStyle* Style(const char* name) {
    // The fixture keeps this handle and deletes it in TearDown, while each test deletes the style
    // it is given.
    mHandle = mScript.GetGlobalTable(name);
    EXPECT_NE(mHandle, nullptr);
    return new TWindowStyle(mHandle);
  }
  void TearDown() override {
    delete mHandle;
    ScriptFixture::TearDown();
  }

  TScript mScript;
  TLuaTable* mHandle = nullptr;
};

TEST_F(WindowStyleTest, KeysFallBackToTheDefaultStyleChain) {
  mScript.DoLuaString(
      "gCurrentDefaultStyle = { y = 7, parent = { w = 100, parent = { z = 'deep' } } }\n"
      "d = { x = 5, parent = { h = 1 }, text = '12', word = 'abc' }");
  TWindowStyle* style = Style("d");
  lua_State* state = mScript.GetState();
  int top = lua_gettop(state);
  struct Case {
    const char* key;
    double expected;
  } cases[] = {{"x", 5}, {"y", 7}, {"w", 100}, {"h", -1}, {"text", 12}, {"word", 0}, {"missing", -1}};
  for (const Case& c : cases) EXPECT_EQ(style->GetNumber(c.key, -1), c.expected) << c.key;
  EXPECT_EQ(std::string(style->GetString("z", "").CStr()), "deep");
  EXPECT_EQ(style->GetInt("x", 0), 5);
  EXPECT_EQ(style->GetInt("missing", -3), -3);
  EXPECT_EQ(lua_gettop(state), top);
  delete style;
}

TEST_F(WindowStyleTest, DescriptionsOwnParentIsNotFollowed) {
  mScript.DoLuaString("gCurrentDefaultStyle = {} d = { parent = { w = 100 }, v = -2.7 }");
  TWindowStyle* style = Style("d");
  EXPECT_EQ(style->GetNumber("w", 9), 9);
  // Truncation toward zero turns -2.7 into -2, not -3.
  EXPECT_EQ(style->GetInt("v", 0), -2);
  delete style;
}

TEST_F(WindowStyleTest, TypedGettersAndTheirDefaults) {
  mScript.DoLuaString(
      "gCurrentDefaultStyle = { font = 'sans', click = function() end }\n"
      "d = { shown = false, label = 'yes', red = { 255, 0, 0 }, kids = { 1 }, count = 3, blob = {} }");
  TWindowStyle* style = Style("d");
  EXPECT_FALSE(style->GetBool("shown", true));
  EXPECT_TRUE(style->GetBool("missing", true));
  // A found number reads as true, while the string 'yes' and an empty table read as false and each
  // writes one log line.
  EXPECT_TRUE(style->GetBool("count", false));
  EXPECT_FALSE(style->GetBool("label", true));
  EXPECT_EQ(CountLines("PopBool used on lua string yes"), 1);
  EXPECT_FALSE(style->GetBool("blob", true));
  EXPECT_EQ(CountLines("PopBool used on a type that isn't a number, a boolean, or nil. (type: 5)"), 1);
  TColor red = style->GetColor("red", TColor{1, 1, 1, 1});
  EXPECT_EQ(red.r, 255.0f);
  EXPECT_EQ(red.g, 0.0f);
  // red has three entries, so alpha is read as 0 rather than kept at the default 1.
  EXPECT_EQ(red.a, 0.0f);
  EXPECT_EQ(style->GetColor("missing", TColor{1, 1, 1, 1}).a, 1.0f);
  EXPECT_EQ(std::string(style->GetString("font", "").CStr()), "sans");
  EXPECT_EQ(std::string(style->GetString("count", "").CStr()), "3");
  // A table found under a string key gives an empty string, not the default.
  EXPECT_EQ(std::string(style->GetString("kids", "none").CStr()), "");
  TLuaTable* kids = style->GetTable("kids");
  ASSERT_NE(kids, nullptr);
  EXPECT_EQ(kids->GetCount(), 1);
  delete kids;
  EXPECT_EQ(style->GetTable("missing"), nullptr);
  TLuaFunction* click = style->GetFunction("click");
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(click->GetType(), LUA_TFUNCTION);
  delete click;
  // Every getter above, whether it found its key or not, leaves the stack empty.
  EXPECT_EQ(lua_gettop(mScript.GetState()), 0);
  delete style;
}

TEST_F(WindowStyleTest, ACyclicParentChainEndsTheSearch) {
  mScript.DoLuaString(
      "loop = { a = 1 } loop.parent = loop\n"
      "gCurrentDefaultStyle = loop d = {}");
  TWindowStyle* style = Style("d");
  // a is found in loop at the first level. nowhere makes the search follow loop.parent until the
  // depth limit, then fall back to 4.
  EXPECT_EQ(style->GetNumber("a", 0), 1);
  EXPECT_EQ(style->GetNumber("nowhere", 4), 4);
  delete style;
  // A style with no description returns each default without touching the script.
  TWindowStyle empty(nullptr);
  EXPECT_EQ(empty.GetNumber("a", 6), 6);
}

}  // namespace
