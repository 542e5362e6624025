/*
 * Tests the message metatable and the message wrapper inside a script fixture. Counted messages
 * let each test read the live count to see when a message is deleted. Before each test the fixture
 * resets the count and creates the metatable. Messages are pushed as message objects and stored as
 * globals, then read by scripts, collected, held by native holders, or wrapped and pushed back.
 */
#include "engine/ui/luamessagemetatable.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/script/luamessage.h"
#include "engine/script/message.h"
#include "engine/script/script.h"
#include "engine/script/scriptfixture_testutil.h"
#include "engine/ui/countedmessage_testutil.h"
#include "engine/ui/luamessagewrapper.h"

namespace {

class MessageTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    // The count is static, so it is reset before each test to count only that test's messages.
    TCountedMessage::live = 0;
    TLuaMessageMetatable::Create(mScript.GetState());
  }
  // Setting the collection threshold to 0 makes the collector run at once, which frees any object
  // that is no longer referenced.
  void Collect() { lua_setgcthreshold(mScript.GetState(), 0); }
  void PushAsGlobal(const char* name, TMessage* message) {
    LuaPushMessage(mScript.GetState(), message);
    lua_pushstring(mScript.GetState(), name);
    // lua_insert moves the name below the object, so rawset receives the key and then the value.
    lua_insert(mScript.GetState(), -2);
    lua_rawset(mScript.GetState(), LUA_GLOBALSINDEX);
  }

  TScript mScript;
};

TEST_F(MessageTest, MessageObjectsAnswerTypeAndName) {
  lua_State* state = mScript.GetState();
  PushAsGlobal("msg", new TCountedMessage(7, "close"));
  mScript.DoLuaString(
      "t, n, w, other = msg.type, msg.name, msg.window, msg[1]\n"
      "kind = type( msg )");
  EXPECT_EQ(GlobalNumber(state, "t"), 7);
  EXPECT_EQ(GlobalString(state, "n"), "close");
  EXPECT_EQ(GlobalString(state, "kind"), "userdata");
  mScript.DoLuaString("return w == nil and other == nil", -1, 1);
  EXPECT_TRUE(mScript.PopBool());
  // The unknown keys raise no error, so nothing is logged.
  EXPECT_TRUE(mLog.Lines().empty());
}

TEST_F(MessageTest, CollectingTheObjectDeletesTheMessage) {
  PushAsGlobal("msg", new TCountedMessage(1, "a"));
  // The global msg still references the object, so this collection keeps the message alive.
  Collect();
  EXPECT_EQ(TCountedMessage::live, 1);
  // A native holder keeps it past the script's last reference.
  mScript.DoLuaString("return msg", -1, 1);
  // The holder is built from the object that the script returned onto the stack.
  TLuaMessage* held = new TLuaMessage(mScript.GetState());
  mScript.DoLuaString("msg = nil");
  Collect();
  // Only the native holder refers to the object now, and that keeps the message alive.
  ASSERT_EQ(TCountedMessage::live, 1);
  EXPECT_EQ(std::string(held->GetMessage()->GetName().CStr()), "a");
  delete held;
  // Deleting the holder drops the last reference, so this collection runs __gc and deletes the
  // message.
  Collect();
  EXPECT_EQ(TCountedMessage::live, 0);
}

TEST_F(MessageTest, OnlyMessageObjectsTurnIntoMessages) {
  lua_State* state = mScript.GetState();
  TCountedMessage* message = new TCountedMessage(2, "b");
  PushAsGlobal("msg", message);
  // newproxy(true) makes a userdata with a fresh metatable of its own, not the registered one.
  mScript.DoLuaString("proxy = newproxy( true ) plain = {}");
  struct Case {
    const char* global;
    bool isMessage;
  } cases[] = {{"msg", true}, {"proxy", false}, {"plain", false}, {"nothing", false}};
  for (const Case& c : cases) {
    lua_pushstring(state, c.global);
    lua_rawget(state, LUA_GLOBALSINDEX);
    EXPECT_EQ(LuaToMessage(state, -1), c.isMessage ? message : nullptr) << c.global;
    lua_pop(state, 1);
  }
  // Someone else's boxed pointer is refused too.
  int dummy = 0;
  lua_pushboxeduserdata(state, &dummy);
  EXPECT_EQ(LuaToMessage(state, -1), nullptr);
  // An index above the stack top refers to no value, and it also gives null.
  EXPECT_EQ(LuaToMessage(state, lua_gettop(state) + 1), nullptr);
  lua_settop(state, 0);
}

TEST_F(MessageTest, WrapperHoldsThePostedObject) {
  lua_State* state = mScript.GetState();
  TCountedMessage* message = new TCountedMessage(3, "posted");
  LuaPushMessage(state, message);
  // The wrapper pops the object, so the stack is left empty.
  TLuaMessageWrapper* wrapper = new TLuaMessageWrapper(state);
  EXPECT_EQ(lua_gettop(state), 0);
  EXPECT_EQ(wrapper->GetType(), 3);
  EXPECT_EQ(std::string(wrapper->GetName().CStr()), "posted");
  EXPECT_EQ(wrapper->GetHeld(), message);
  EXPECT_TRUE(wrapper->IsKindOf(TMessage::ClassId()));
  EXPECT_TRUE(wrapper->IsKindOf(TLuaMessageWrapper::ClassId()));
  EXPECT_FALSE(message->IsKindOf(TLuaMessageWrapper::ClassId()));
  EXPECT_STREQ(wrapper->GetClassName(), "TLuaMessageWrapper");
  // The wrapper holds the object, so the collection keeps the message.
  Collect();
  EXPECT_EQ(TCountedMessage::live, 1);
  wrapper->PushObject();
  // PushObject gives back the very object that was posted, which still yields the original
  // message.
  EXPECT_EQ(LuaToMessage(state, -1), message);
  lua_pop(state, 1);
  delete wrapper;
  Collect();
  EXPECT_EQ(TCountedMessage::live, 0);

  lua_pushnumber(state, 5);
  // A number is no message object, so this wrapper is empty.
  TLuaMessageWrapper notAMessage(state);
  EXPECT_EQ(notAMessage.GetHeld(), nullptr);
  EXPECT_EQ(notAMessage.GetType(), 0);
}

TEST_F(MessageTest, ACollectionHandlerCalledByAScriptFreesTheMessageOnce) {
  lua_State* state = mScript.GetState();
  PushAsGlobal("msg", new TCountedMessage(5, "once"));
  // The first call deletes the message and strips the metatable; the second call finds no message
  // and returns.
  mScript.DoLuaString("local collect = getmetatable( msg ).__gc collect( msg ) collect( msg )");
  EXPECT_EQ(TCountedMessage::live, 0);
  // The object is a plain userdata now: no message, no fields.
  lua_pushstring(state, "msg");
  lua_rawget(state, LUA_GLOBALSINDEX);
  EXPECT_EQ(LuaToMessage(state, -1), nullptr);
  lua_pop(state, 1);
  // Once stripped, the object answers no fields, and its metatable has no __gc.
  mScript.DoLuaString("return msg.name == nil and msg.type == nil and getmetatable( msg ).__gc == nil", -1, 1);
  EXPECT_TRUE(mScript.PopBool());
  EXPECT_TRUE(mLog.Lines().empty());
  mScript.DoLuaString("msg = nil");
  Collect();
  // The real collection later finds no message, so nothing more is deleted and the count stays 0.
  EXPECT_EQ(TCountedMessage::live, 0);
}

TEST_F(MessageTest, CreatingTheMetatableAgainKeepsEarlierObjectsWorking) {
  lua_State* state = mScript.GetState();
  PushAsGlobal("msg", new TCountedMessage(6, "early"));
  // The second Create refills the same registry table, so msg keeps a working metatable.
  TLuaMessageMetatable::Create(state);
  mScript.DoLuaString("name = msg.name");
  EXPECT_EQ(GlobalString(state, "name"), "early");
  mScript.DoLuaString("msg = nil");
  Collect();
  EXPECT_EQ(TCountedMessage::live, 0);
  // Create leaves the stack as it found it.
  EXPECT_EQ(lua_gettop(state), 0);
}

TEST_F(MessageTest, ClosingTheStateDeletesMessagesStillHeldByScripts) {
  {
    TScript other;
    TLuaMessageMetatable::Create(other.GetState());
    LuaPushMessage(other.GetState(), new TCountedMessage(4, "left"));
    lua_pushstring(other.GetState(), "keep");
    lua_insert(other.GetState(), -2);
    lua_rawset(other.GetState(), LUA_GLOBALSINDEX);
    EXPECT_EQ(TCountedMessage::live, 1);
  }
  // Closing the state at the end of the scope collects every object, so the message still held by
  // a global is deleted.
  EXPECT_EQ(TCountedMessage::live, 0);
}

}  // namespace
