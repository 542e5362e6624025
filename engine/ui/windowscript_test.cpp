#include "engine/ui/windowscript.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/platform/log.h"
#include "engine/script/luafunction.h"
#include "engine/script/luautil.h"
#include "engine/script/message.h"
#include "engine/ui/countedmessage_testutil.h"
#include "engine/ui/image.h"
#include "engine/ui/luamessagewrapper.h"
#include "engine/ui/slider.h"
#include "engine/ui/windowmanager.h"

namespace {

class WindowScriptTest : public ::testing::Test {
 protected:
  void SetUp() override { TCountedMessage::live = 0; }
  std::string Global(const char* name) {
    mScript.DoLuaString(TStr::Format("return tostring(%s)", name), -1, 1);
    return mScript.PopString().CStr();
  }
  // A function handle made from script text.
  TLuaFunction* Function(const char* source) {
    mScript.DoLuaString(TStr::Format("return %s", source), -1, 1);
    return new TLuaFunction(mScript.GetState());
  }
  void Collect() { lua_setgcthreshold(mScript.GetState(), 0); }

  TLogCapture mLog;
  TWindowScript mScript;
};

TEST_F(WindowScriptTest, RegisteredTypesAreFoundAndDefineTheirScriptFunction) {
  EXPECT_EQ(mScript.FindWindowType("Window"), nullptr);
  mScript.RegisterWindowType("Window", &TWindow::Create);
  EXPECT_EQ(mScript.FindWindowType("Window"), &TWindow::Create);
  EXPECT_EQ(Global("type(Window)"), "function");
  // A later registration replaces the creator.
  TWindowCreator other = [] { return static_cast<TWindow*>(nullptr); };
  mScript.RegisterWindowType("Window", other);
  EXPECT_EQ(mScript.FindWindowType("Window"), other);
}

TEST_F(WindowScriptTest, TheEngineWidgetsAreRegisteredFromTheStart) {
  struct Case {
    const char* name;
    TWindowCreator creator;
    const char* className;
  } cases[] = {{"Slider", &TSlider::Create, "TSlider"}, {"Bitmap", &TImage::Create, "TImage"}};
  for (const Case& c : cases) {
    ASSERT_EQ(mScript.FindWindowType(c.name), c.creator) << c.name;
    EXPECT_EQ(Global(TStr::Format("type(%s)", c.name).CStr()), "function") << c.name;
    std::unique_ptr<TWindow> made(mScript.FindWindowType(c.name)());
    EXPECT_STREQ(made->GetClassName(), c.className);
  }
}

TEST_F(WindowScriptTest, TheCreationStackRestartsAtEachCurrentModal) {
  TWindow modal;
  TWindow child;
  mScript.SetCurrentModal(&modal);
  mScript.PushParent(&child);
  EXPECT_EQ(mScript.GetCurrentWindow(), &child);
  mScript.SetCurrentModal(nullptr);
  ASSERT_EQ(mScript.GetCreationStack().size(), 1u);
  EXPECT_EQ(mScript.GetCurrentWindow(), nullptr);
}

TEST_F(WindowScriptTest, WhileTheScriptRunsMessagesAndCommandsGoIntoItsQueues) {
  mScript.DoLuaString("gMessageQueue = {} gCommandQueue = {}");
  mScript.QueueMessage(new TCountedMessage(kButtonPress, "ok"), nullptr);
  std::unique_ptr<TLuaFunction> command(Function("function() ran = true end"));
  mScript.QueueMessage(nullptr, command.get());
  EXPECT_EQ(Global("gMessageQueue[1].name"), "ok");
  EXPECT_EQ(Global("table.getn(gCommandQueue)"), "1");
  EXPECT_EQ(Global("gMessageToQueue"), "nil");
  mScript.DoLuaString("gCommandQueue[1]()");
  EXPECT_EQ(Global("ran"), "true");
  mScript.DoLuaString("gMessageQueue = nil");
  Collect();
  EXPECT_EQ(TCountedMessage::live, 0);
}

TEST_F(WindowScriptTest, AWaitingCoroutineIsResumedWithTheMessageAndCommand) {
  mScript.DoLuaString(
      "seen = {}\n"
      "return function()\n"
      "  while true do\n"
      "    local message, command = coroutine.yield()\n"
      "    table.insert(seen, message.name .. ':' .. message.type)\n"
      "    if command then command() end\n"
      "  end\n"
      "end");
  ASSERT_TRUE(mScript.IsYielded());
  mScript.SetWaitState(TWindowScript::kWaitStateMessage);
  mScript.QueueMessage(new TCountedMessage(kButtonPress, "ok"), nullptr);
  std::unique_ptr<TLuaFunction> command(Function("function() commanded = true end"));
  mScript.QueueMessage(nullptr, command.get());
  EXPECT_EQ(Global("seen[1]"), "ok:3");
  EXPECT_EQ(Global("seen[2]"), ":8");
  EXPECT_EQ(Global("commanded"), "true");
  EXPECT_EQ(lua_gettop(mScript.GetState()), 0);
}

TEST_F(WindowScriptTest, APostedMessageObjectComesBackAsTheSameObject) {
  mScript.DoLuaString(
      "return function()\n"
      "  while true do got = coroutine.yield() end\n"
      "end");
  mScript.SetWaitState(TWindowScript::kWaitStateMessage);
  lua_State* state = mScript.GetState();
  TCountedMessage* message = new TCountedMessage(kGeneric, "mine");
  LuaPushMessage(state, message);
  lua_pushvalue(state, -1);
  LuaSetGlobal(state, "posted");
  mScript.QueueMessage(new TLuaMessageWrapper(state), nullptr);
  EXPECT_EQ(Global("got == posted"), "true");
  EXPECT_EQ(TCountedMessage::live, 1);
}

TEST_F(WindowScriptTest, SuspendedOutsideAWaitTheCommandRunsAndTheMessageIsDropped) {
  mScript.DoLuaString("return function() coroutine.yield() end");
  ASSERT_TRUE(mScript.IsYielded());
  std::unique_ptr<TLuaFunction> command(Function("function() direct = true end"));
  mScript.QueueMessage(new TCountedMessage(kGeneric, "lost"), command.get());
  EXPECT_EQ(TCountedMessage::live, 0);
  EXPECT_EQ(Global("direct"), "true");
  EXPECT_TRUE(mScript.IsYielded());
}

TEST_F(WindowScriptTest, AFailedResumeStopsDeliveryByResume) {
  mScript.DoLuaString("return function() coroutine.yield() error('broken') end");
  mScript.SetWaitState(TWindowScript::kWaitStateMessage);
  mScript.QueueMessage(new TCountedMessage(kGeneric, "first"), nullptr);
  EXPECT_EQ(mScript.GetWaitState(), TWindowScript::kWaitStateFailed);
  EXPECT_TRUE(mLog.Contains("lua_resume ERROR:"));
}

// The manager owns its script: it binds SetTopModalOnly there and, with
// no window script, drops what it would hand over.
TEST(WindowManagerScriptTest, TheManagerBindsItsFunctionAndKeepsTheLabelFlag) {
  TWindowManager manager;
  EXPECT_FALSE(manager.SwapScriptFlag(true));
  int before = TCountedMessage::live;
  manager.QueueScriptMessage(new TCountedMessage(kGeneric, "nowhere"), nullptr);
  EXPECT_EQ(TCountedMessage::live, before);
  auto* script = new TWindowScript;
  manager.SetWindowScript(script);
  EXPECT_TRUE(script->GetTranslateLabels());
  EXPECT_TRUE(manager.SwapScriptFlag(false));
  EXPECT_FALSE(script->GetTranslateLabels());
  script->DoLuaString("return type(SetTopModalOnly)", -1, 1);
  EXPECT_EQ(std::string(script->PopString().CStr()), "function");
  manager.RegisterWindowType("Window", &TWindow::Create);
  EXPECT_EQ(script->FindWindowType("Window"), &TWindow::Create);
}

}  // namespace
