/*
 * Exercises table and function handles against a live script state: getters and their defaults,
 * colour components, counts, pair walks, anchoring across garbage collection, protected calls,
 * deferred deletion and handles taken inside a coroutine. The fixture builds each handle from a
 * one-line expression run as a plain protected call. Several tests compare the stack height before
 * and after, to show the handles leave it unchanged.
 */
#include "engine/script/luatable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/script/luafunction.h"
#include "engine/script/luastackguard.h"
#include "engine/script/script.h"
#include "engine/script/scriptfixture_testutil.h"
#include "engine/script/vm/lauxlib.h"

namespace {

class LuaHandleTest : public ScriptFixture {
 protected:
  // A new handle on the value of a script expression.
  template <class H>
  H* Make(const char* expression) {
    // Not through DoLuaString, which would start a returned function as the
    // script's coroutine.
    std::string code = std::string("return ") + expression;
    lua_State* state = mScript.GetState();
    EXPECT_EQ(luaL_loadbuffer(state, code.data(), code.size(), "=test"), 0);
    EXPECT_EQ(lua_pcall(state, 0, 1, 0), 0);
    // The chunk returned one value, which the handle's constructor anchors and pops.
    return new H(state);
  }
  // A zero threshold forces a collection at once, which the weak-table checks depend on.
  void Collect() { lua_setgcthreshold(mScript.GetState(), 0); }
  // Whether weak[1] (a weak-valued table's entry) is still alive.
  bool WeakAlive() {
    mScript.DoLuaString("return weak[1] ~= nil", -1, 1);
    return mScript.PopBool();
  }

  TScript mScript;
};

TEST_F(LuaHandleTest, GettersAnswerValuesOrDefaults) {
  TLuaTable* t = Make<TLuaTable>("{ x = 'abc', w = '12', n = 3, flag = false, on = 1, name = 7, "
                                 "[2] = 'second', sub = { 1 } }");
  lua_State* state = mScript.GetState();
  int top = lua_gettop(state);
  struct NumberCase {
    const char* key;
    double defaultValue;
    double expected;
  } numbers[] = {{"x", 5, 0}, {"missing", 5, 5}, {"w", 0, 12}, {"n", 0, 3}, {"flag", 9, 0}};
  for (const NumberCase& c : numbers) EXPECT_EQ(t->GetNumber(c.key, c.defaultValue), c.expected) << c.key;
  EXPECT_EQ(t->GetNumber(2.0, 1), 0);
  EXPECT_FALSE(t->GetBool("flag", true));
  EXPECT_TRUE(t->GetBool("on", false));
  EXPECT_TRUE(t->GetBool("missing", true));
  EXPECT_EQ(std::string(t->GetString("name", "d").CStr()), "7");
  EXPECT_EQ(std::string(t->GetString(2.0, "d").CStr()), "second");
  EXPECT_EQ(std::string(t->GetString("missing", "d").CStr()), "d");
  // A table is found but does not convert, so the answer is empty, not the default "d".
  EXPECT_EQ(std::string(t->GetString("sub", "d").CStr()), "");
  EXPECT_EQ(t->GetTable("x"), nullptr);
  EXPECT_EQ(t->GetTable("missing"), nullptr);
  TLuaTable* sub = t->GetTable("sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetNumber(1.0, 0), 1);
  delete sub;
  EXPECT_TRUE(t->PushByName("n"));
  EXPECT_EQ(lua_tonumber(state, -1), 3);
  lua_pop(state, 1);
  EXPECT_FALSE(t->PushByName("missing"));
  EXPECT_FALSE(t->PushByIndex(9));
  // Only PushByName("n") left a value, and it was popped above, so the height is back to where it
  // started.
  EXPECT_EQ(lua_gettop(state), top);
  delete t;
}

TEST_F(LuaHandleTest, ColoursTakeMissingComponentsFromTheDefault) {
  TLuaTable* t = Make<TLuaTable>("{ half = { 1, 0.5 }, full = { 0.1, 0.2, 0.3, 0.4 }, text = 'red', "
                                 "[3] = { 0, 1 } }");
  // Missing components fall back to this colour: half {1, 0.5} reads r 1, g 0.5, b 0 and a 1.
  TColor base{0, 0, 0, 1};
  TColor half = t->GetColor("half", base);
  EXPECT_EQ(half.r, 1.0f);
  EXPECT_EQ(half.g, 0.5f);
  EXPECT_EQ(half.b, 0.0f);
  EXPECT_EQ(half.a, 1.0f);
  TColor full = t->GetColor("full", base);
  EXPECT_EQ(full.a, 0.4f);
  // A string where a table is expected gives the whole default.
  TColor text = t->GetColor("text", base);
  EXPECT_EQ(text.a, 1.0f);
  EXPECT_EQ(text.r, 0.0f);
  TColor byIndex = t->GetColor(3.0, base);
  EXPECT_EQ(byIndex.g, 1.0f);
  EXPECT_EQ(byIndex.a, 1.0f);
  delete t;
}

TEST_F(LuaHandleTest, CountFollowsGetn) {
  struct Case {
    const char* table;
    int count;
  } cases[] = {{"{ 1, 2, nil, 4 }", 4}, {"{ n = 2, 1, 2, 3 }", 2}, {"{ [7.5] = true }", 7}, {"{}", 0}};
  for (const Case& c : cases) {
    TLuaTable* t = Make<TLuaTable>(c.table);
    EXPECT_EQ(t->GetCount(), c.count) << c.table;
    delete t;
  }
}

TEST_F(LuaHandleTest, NextWalksEveryPairAndLeavesNoKeyBehind) {
  TLuaTable* t = Make<TLuaTable>("{ 10, 20, a = 'x', b = 'y' }");
  lua_State* state = mScript.GetState();
  int top = lua_gettop(state);
  std::set<std::string> seen;
  TLuaObjectWrapper* key = nullptr;
  // Next deletes and replaces the key handle itself, so the loop deletes only values. The final
  // null key leaves nothing to free.
  while (TLuaObjectWrapper* value = t->Next(&key)) {
    ASSERT_NE(key, nullptr);
    seen.insert(std::string(key->ToString().CStr()) + "=" + value->ToString().CStr());
    delete value;
  }
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(seen, (std::set<std::string>{"1=10", "2=20", "a=x", "b=y"}));
  EXPECT_EQ(lua_gettop(state), top);

  TLuaTable* empty = Make<TLuaTable>("{}");
  key = nullptr;
  EXPECT_EQ(empty->Next(&key), nullptr);
  EXPECT_EQ(key, nullptr);
  delete empty;
  delete t;
  // Every key and value handle released its anchor: only the script's own
  // registry entries remain.
  lua_pushnil(state);
  int lightKeys = 0;
  // The key stays on the stack for the next lua_next call, and each value is popped.
  while (lua_next(state, LUA_REGISTRYINDEX)) {
    lightKeys += lua_type(state, -2) == LUA_TLIGHTUSERDATA;
    lua_pop(state, 1);
  }
  EXPECT_EQ(lightKeys, 0);
}

TEST_F(LuaHandleTest, NextWithAKeyNoLongerInTheTableStopsWithALogLine) {
  TLuaTable* t = Make<TLuaTable>("{ a = 1 }");
  TLuaObjectWrapper* key = Make<TLuaObjectWrapper>("'not a key of it'");
  // The string is no key of the table, so lua_next raises an error. LuaSafeNext reports it once
  // through _ALERT and ends the walk, and the old key handle is deleted anyway.
  EXPECT_EQ(t->Next(&key), nullptr);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(CountLines("Lua error: "), 1);
  delete t;
}

TEST_F(LuaHandleTest, HandlesKeepValuesAliveUntilDeleted) {
  mScript.DoLuaString("weak = setmetatable( {}, { __mode = 'v' } )");
  TLuaTable* first = Make<TLuaTable>("(function() local t = { v = 3 } weak[1] = t return t end)()");
  // Pushing the table again lets a second handle anchor it, so two anchors hold it.
  first->Push();
  TLuaTable* second = new TLuaTable(mScript.GetState());
  Collect();
  EXPECT_TRUE(WeakAlive());
  delete first;
  Collect();
  // The second handle's anchor keeps the weak entry alive after the first handle is gone.
  EXPECT_TRUE(WeakAlive());
  EXPECT_EQ(second->GetNumber("v", 0), 3);
  delete second;
  Collect();
  // With no handle left, only the weak table refers to the value, so collection clears weak[1].
  EXPECT_FALSE(WeakAlive());

  TLuaFunction* function = Make<TLuaFunction>("(function() local f = function() return 41 + 1 end weak[1] = f return f end)()");
  Collect();
  EXPECT_TRUE(WeakAlive());
  {
    TLuaStackGuard guard(mScript.GetState());
    // Call leaves the result on the stack, and the guard removes it after the check.
    EXPECT_EQ(function->Call(), 0);
    EXPECT_EQ(lua_tonumber(mScript.GetState(), -1), 42);
  }
  delete function;
  Collect();
  EXPECT_FALSE(WeakAlive());
}

TEST_F(LuaHandleTest, FunctionCallsAreProtected) {
  lua_State* state = mScript.GetState();
  TLuaFunction* failing = Make<TLuaFunction>("function() error( 'inside' ) end");
  TLuaFunction* notFunction = Make<TLuaFunction>("5");
  int top = lua_gettop(state);
  EXPECT_EQ(failing->Call(), LUA_ERRRUN);
  EXPECT_EQ(CountLines("inside"), 1);
  EXPECT_EQ(lua_gettop(state), top + 2);  // the handler and the (nil) error value
  lua_settop(state, top);
  // A number handle cannot be called: the call fails and the height is unchanged.
  EXPECT_EQ(notFunction->Call(), LUA_ERRRUN);
  EXPECT_EQ(lua_gettop(state), top);
  EXPECT_EQ(notFunction->ToString(), TStr("5"));
  EXPECT_EQ(notFunction->GetType(), LUA_TNUMBER);
  delete failing;
  delete notFunction;
}

TEST_F(LuaHandleTest, ParkedHandlesGoBeforeTheScriptRunsAgainOrWithIt) {
  // Counts its deletions.
  class TCounted : public TLuaObjectWrapper {
   public:
    TCounted(lua_State* state, int* deleted) : TLuaObjectWrapper(state), mDeleted(deleted) {}
    ~TCounted() override { ++*mDeleted; }

   private:
    int* mDeleted;
  };
  int deleted = 0;
  TScript* script = new TScript;
  lua_State* state = script->GetState();
  auto park = [&] {
    lua_pushnumber(state, 1);
    // The constructor anchors and pops the pushed number, and DeferDelete parks the handle with
    // the script that owns the state.
    TScript::DeferDelete(new TCounted(state, &deleted));
  };
  park();
  EXPECT_EQ(deleted, 0);
  // DoLuaString goes through RunFunction, which flushes the queue first.
  script->DoLuaString("x = 1");  // a run
  EXPECT_EQ(deleted, 1);
  // The returned function becomes the script's coroutine and yields at once, so Animate has
  // something to resume.
  script->DoLuaString("return function() coroutine.yield() end");
  park();
  EXPECT_EQ(deleted, 1);
  script->Animate();  // a resume
  EXPECT_EQ(deleted, 2);
  park();
  park();
  // The destructor flushes the two parked handles before closing the state.
  delete script;
  EXPECT_EQ(deleted, 4);

  // A state that no script owns has nobody to park with: deleted at once.
  lua_State* bare = lua_open();
  lua_pushnumber(bare, 1);
  // The bare state is in no script's owner map, so FromState finds nothing.
  TScript::DeferDelete(new TCounted(bare, &deleted));
  EXPECT_EQ(deleted, 5);
  lua_close(bare);
}

TEST_F(LuaHandleTest, HandlesMadeInsideACoroutineOutliveIt) {
  mScript.DoLuaString(
      "co = coroutine.create( function() coroutine.yield( { v = 8 } ) end )\n"
      "ok, t = coroutine.resume( co )");
  lua_State* state = mScript.GetState();
  mScript.DoLuaString("return co", -1, 1);
  lua_State* thread = lua_tothread(state, -1);
  lua_pushstring(thread, "t");
  lua_rawget(thread, LUA_GLOBALSINDEX);
  // The handle is made on the coroutine's stack but keeps the state's main thread.
  TLuaTable* t = new TLuaTable(thread);
  lua_settop(state, 0);
  // Dropping the globals leaves the handle's anchor as the only reference to the table.
  mScript.DoLuaString("co = nil t = nil");
  Collect();
  EXPECT_EQ(t->GetNumber("v", 0), 8);
  delete t;
}

}  // namespace
