/*
 * Checks TWindowScript in two layers. WindowScriptTest uses a bare script to check the window type
 * registry, the creation stack, and the three paths QueueMessage takes depending on whether the
 * coroutine waits for a message, runs, or is suspended elsewhere. ScreenScriptTest hands the
 * script to a window manager with a root window and drives the library through script
 * descriptions, screen coroutines and idle cycles, then inspects the windows that result. Both
 * fixtures read script values with a direct protected call on the state, because the script's own
 * calls would reach a waiting coroutine as a command. Static counters such as
 * TCountedMessage::live and the fake classes' fields are shared by all tests, so each test resets
 * the ones it reads.
 */
#include "engine/ui/windowscript.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/platform/log.h"
#include "engine/script/luafunction.h"
#include "engine/script/luautil.h"
#include "engine/script/message.h"
#include "engine/script/vm/lauxlib.h"
#include "engine/ui/countedmessage_testutil.h"
#include "engine/ui/image.h"
#include "engine/ui/luamessagewrapper.h"
#include "engine/ui/slider.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowtest_testutil.h"

namespace {

class WindowScriptTest : public ::testing::Test {
 protected:
  // live is a static count of message objects still alive; resetting it lets each test compare
  // against zero after only its own messages.
  void SetUp() override { TCountedMessage::live = 0; }
  // Both run their text directly: through the script's own calls it would
  // go to a coroutine that waits for messages, as a command.
  std::string Global(const char* name) {
    // tostring turns every result into text, so nil, booleans and numbers all compare as strings;
    // PopString takes the one result Evaluate left.
    Evaluate(TStr::Format("return tostring(%s)", name));
    return mScript.PopString().CStr();
  }
  // A function handle made from script text.
  TLuaFunction* Function(const char* source) {
    Evaluate(TStr::Format("return %s", source));
    // The handle is made right after Evaluate leaves the function on the top of the stack.
    return new TLuaFunction(mScript.GetState());
  }
  // Leaves the text's one result on the top.
  void Evaluate(TStr text) {
    lua_State* state = mScript.GetState();
    // On a load or call failure the test is marked failed but goes on, with the error left where
    // the result would be.
    if (luaL_loadbuffer(state, text.CStr(), text.Length(), "test") != 0 || LuaProtectedCall(state, 0, 1) != 0) {
      ADD_FAILURE() << text.CStr();
    }
  }
  // A zero threshold makes the collector run at once, so objects held only by dropped script
  // values are freed before counts are checked.
  void Collect() { lua_setgcthreshold(mScript.GetState(), 0); }

  // Declared before mScript, the capture is built first and destroyed last, so it sees everything
  // the script logs, including what it logs while being destroyed.
  TLogCapture mLog;
  TWindowScript mScript;
};

TEST_F(WindowScriptTest, RegisteredTypesAreFoundAndDefineTheirScriptFunction) {
  // Before registration neither the creator nor the script global exists.
  EXPECT_EQ(mScript.FindWindowType("Panel"), nullptr);
  EXPECT_EQ(Global("type(Panel)"), "nil");
  mScript.RegisterWindowType("Panel", &TWindow::Create);
  EXPECT_EQ(mScript.FindWindowType("Panel"), &TWindow::Create);
  EXPECT_EQ(Global("type(Panel)"), "function");
  // A later registration replaces the creator.
  TWindowCreator other = [] { return static_cast<TWindow*>(nullptr); };
  mScript.RegisterWindowType("Panel", other);
  EXPECT_EQ(mScript.FindWindowType("Panel"), other);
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
    // The made window has no parent, so the unique_ptr alone deletes it.
    std::unique_ptr<TWindow> made(mScript.FindWindowType(c.name)());
    EXPECT_STREQ(made->GetClassName(), c.className);
  }
}

TEST_F(WindowScriptTest, TheCreationStackRestartsAtEachCurrentModal) {
  TWindow modal;
  TWindow child;
  // SetCurrentModal restarts the stack as [modal] and PushParent appends child, so child is
  // current; a null modal leaves one null entry, hence a size of 1 with no current window.
  mScript.SetCurrentModal(&modal);
  mScript.PushParent(&child);
  EXPECT_EQ(mScript.GetCurrentWindow(), &child);
  mScript.SetCurrentModal(nullptr);
  ASSERT_EQ(mScript.GetCreationStack().size(), 1u);
  EXPECT_EQ(mScript.GetCurrentWindow(), nullptr);
}

TEST_F(WindowScriptTest, WhileTheScriptRunsMessagesAndCommandsGoIntoItsQueues) {
  // Creating the queue globals stands in for a running script: with no coroutine waiting,
  // QueueMessage appends to gMessageQueue and gCommandQueue, and gMessageToQueue must stay unset.
  mScript.DoLuaString("gMessageQueue = {} gCommandQueue = {}");
  mScript.QueueMessage(new TCountedMessage(kButtonPress, "ok"), nullptr);
  std::unique_ptr<TLuaFunction> command(Function("function() ran = true end"));
  mScript.QueueMessage(nullptr, command.get());
  EXPECT_EQ(Global("gMessageQueue[1].name"), "ok");
  EXPECT_EQ(Global("table.getn(gCommandQueue)"), "1");
  EXPECT_EQ(Global("gMessageToQueue"), "nil");
  mScript.DoLuaString("gCommandQueue[1]()");
  EXPECT_EQ(Global("ran"), "true");
  // Dropping the queue and collecting frees the message object, so a live count of zero shows the
  // script took ownership.
  mScript.DoLuaString("gMessageQueue = nil");
  Collect();
  EXPECT_EQ(TCountedMessage::live, 0);
}

TEST_F(WindowScriptTest, AWaitingCoroutineIsResumedWithTheMessageAndCommand) {
  // The returned function runs as the script's coroutine and yields at once, so it is suspended
  // before any message arrives.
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
  // Marking the yield as a wait for a message makes QueueMessage resume the coroutine instead of
  // queueing.
  mScript.SetWaitState(TWindowScript::kWaitStateMessage);
  mScript.QueueMessage(new TCountedMessage(kButtonPress, "ok"), nullptr);
  std::unique_ptr<TLuaFunction> command(Function("function() commanded = true end"));
  mScript.QueueMessage(nullptr, command.get());
  // Even with a null message the coroutine receives a message object it can index: an empty name
  // and type 8, against 3 for the button press.
  EXPECT_EQ(Global("seen[1]"), "ok:3");
  EXPECT_EQ(Global("seen[2]"), ":8");
  EXPECT_EQ(Global("commanded"), "true");
  // Both resumes leave nothing behind on the main state's stack.
  EXPECT_EQ(lua_gettop(mScript.GetState()), 0);
}

TEST_F(WindowScriptTest, APostedMessageObjectComesBackAsTheSameObject) {
  mScript.DoLuaString(
      "return function()\n"
      "  while true do got = coroutine.yield() end\n"
      "end");
  mScript.SetWaitState(TWindowScript::kWaitStateMessage);
  lua_State* state = mScript.GetState();
  // The message is pushed as a script object and also kept in the global posted, so the coroutine
  // must receive that very object, and the global keeps it alive (live stays 1).
  TCountedMessage* message = new TCountedMessage(kGeneric, "mine");
  LuaPushMessage(state, message);
  lua_pushvalue(state, -1);
  LuaSetGlobal(state, "posted");
  mScript.QueueMessage(new TLuaMessageWrapper(state), nullptr);
  EXPECT_EQ(Global("got == posted"), "true");
  EXPECT_EQ(TCountedMessage::live, 1);
}

TEST_F(WindowScriptTest, SuspendedOutsideAWaitTheCommandRunsAndTheMessageIsDropped) {
  // Here the wait state is still kWaitStateNone, so the yield is not a wait for a message: the
  // command runs directly, the message is deleted, and the coroutine stays suspended.
  mScript.DoLuaString("return function() coroutine.yield() end");
  ASSERT_TRUE(mScript.IsYielded());
  std::unique_ptr<TLuaFunction> command(Function("function() direct = true end"));
  mScript.QueueMessage(new TCountedMessage(kGeneric, "lost"), command.get());
  EXPECT_EQ(TCountedMessage::live, 0);
  EXPECT_EQ(Global("direct"), "true");
  EXPECT_TRUE(mScript.IsYielded());
}

TEST_F(WindowScriptTest, AFailedResumeStopsDeliveryByResume) {
  // Resuming makes the coroutine raise an error, which must set the failed wait state and log the
  // resume error.
  mScript.DoLuaString("return function() coroutine.yield() error('broken') end");
  mScript.SetWaitState(TWindowScript::kWaitStateMessage);
  mScript.QueueMessage(new TCountedMessage(kGeneric, "first"), nullptr);
  EXPECT_EQ(mScript.GetWaitState(), TWindowScript::kWaitStateFailed);
  EXPECT_TRUE(mLog.Contains("lua_resume ERROR:"));
}

// The manager owns its script: it binds SetTopModalOnly there and, with
// no window script, drops what it would hand over.
TEST(WindowManagerScriptTest, TheManagerBindsItsFunctionAndKeepsTheLabelFlag) {
  // With no window script the manager keeps the label flag itself: SwapScriptFlag returns the old
  // value (false) and stores true, and a queued message is deleted, so live ends where it began.
  TWindowManager manager;
  EXPECT_FALSE(manager.SwapScriptFlag(true));
  int before = TCountedMessage::live;
  manager.QueueScriptMessage(new TCountedMessage(kGeneric, "nowhere"), nullptr);
  EXPECT_EQ(TCountedMessage::live, before);
  // The manager takes the raw pointer and is responsible for it; on attach it passes the stored
  // flag (true) to the script.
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

// --- The library with a window manager, a root screen and the platform's
// per-frame tasks: screens written as script coroutines ---------------------

namespace {

// A window whose parent refuses it: its activation fails.
class TStubbornWindow : public TWindow {
 public:
  // Activation always fails, so a parent refuses this window; gone counts destructions to show the
  // refused window was deleted.
  static TWindow* Create() { return new TStubbornWindow; }
  ~TStubbornWindow() override { ++gone; }
  bool Activate() override { return false; }
  static int gone;
};
int TStubbornWindow::gone = 0;

// A movie that plays until told otherwise.
class TFakeMovie : public TMovieHost {
 public:
  // Playing becomes whatever startable says, so a test can make Start fail or succeed.
  bool Start(bool, bool, bool) override { return playing = startable; }
  bool IsPlaying() override { return playing; }
  void Close() override {
    playing = false;
    ++closed;
  }
  // Installed as the factory, it records the name each movie was asked for.
  static TMovieHost* Make(TStr name) {
    started = name.CStr();
    return new TFakeMovie;
  }
  static bool playing;
  static bool startable;
  static int closed;
  static std::string started;
};
// These statics persist across tests; each movie test sets the ones it reads.
bool TFakeMovie::playing = false;
bool TFakeMovie::startable = true;
int TFakeMovie::closed = 0;
std::string TFakeMovie::started;

class ScreenScriptTest : public windowtest::WindowSystemTest {
 protected:
  void SetUp() override {
    WindowSystemTest::SetUp();
    // The root window must exist before the script is attached, so descriptions made outside a
    // modal go under it.
    MakeRoot();
    script = new TWindowScript;
    manager->SetWindowScript(script);
    TStubbornWindow::gone = 0;
  }
  void TearDown() override {
    // Clearing the factory keeps a fake movie from leaking into later tests, which would otherwise
    // start movies.
    TWindowScript::SetMovieHostFactory(nullptr);
    WindowSystemTest::TearDown();
  }
  // A script expression as text, evaluated directly: through the script's
  // own calls it would reach a waiting screen as a command and wake it.
  std::string Eval(const std::string& expression) {
    lua_State* state = script->GetState();
    std::string text = "return tostring(" + expression + ")";
    // Restoring the saved top after reading keeps repeated evaluations from piling values on the
    // stack.
    int top = lua_gettop(state);
    if (luaL_loadbuffer(state, text.c_str(), text.size(), "test") != 0 || LuaProtectedCall(state, 0, 1) != 0) {
      ADD_FAILURE() << expression;
    }
    std::string value = LuaToString(state, -1).CStr();
    lua_settop(state, top);
    return value;
  }
  // Starts a screen: the body runs as the script's coroutine.
  void StartScreen(const std::string& body) {
    // The wrapper returns the body as a function, which becomes the coroutine; a script error
    // fails the test at once.
    ASSERT_TRUE(script->DoLuaString(TStr(("return function() " + body + " end").c_str())));
  }
  // One idle cycle of the engine: time moves on, the per-frame tasks run
  // (the screen's timed wait among them), then the manager's idle pass.
  void Cycle(int ms = 1) {
    // Advancing time first lets the screen's timed waits see their time pass when the tasks run.
    scenario().Step(ms);
    mPlatform->GetTaskList()->RunAll(0);
    Send(kEventIdle);
  }
  TWindow* Find(const char* name) { return root->FindChild(name, -1); }

  TWindowScript* script = nullptr;
};

// Each case is a script expression and the text it must give.
struct HelperCase {
  const char* expression;
  const char* expected;
};

TEST_F(ScreenScriptTest, ThePureHelpersOfTheLibraryAnswerAsScreensExpect) {
  // Traces: only the first "&" is removed ("Sa&ve &as" gives "Save &as" and key "@v"); a trailing
  // "&" or one before a multi-byte character gives no key; "@s" tags "S" ignoring case, "@A" tags
  // the first "a"; Color(255,0,0) scales to 1,0,0 with alpha 1; DistributeX(3) over 400 uses
  // divisor 4 for 100,200,300, and DistributeY(2) over 300 gives 100,200.
  const HelperCase cases[] = {
      {"table.concat({StripKeyFromLabel('&Quit')}, '|')", "Quit|@Q"},
      {"table.concat({StripKeyFromLabel('Quit')}, '|')", "Quit|"},
      {"table.concat({StripKeyFromLabel('Sa&ve &as')}, '|')", "Save &as|@v"},
      {"table.concat({StripKeyFromLabel('End&')}, '|')", "End|"},
      {"table.concat({StripKeyFromLabel('&\\195\\169t\\195\\169')}, '|')", "\xC3\xA9t\xC3\xA9|"},
      {"TagHotKey('@Q', 'Quit')", "<u>Q</u>uit"},
      {"TagHotKey('@X', 'Quit')", "Quit"},
      {"TagHotKey('@s', 'Save as')", "<u>S</u>ave as"},
      {"TagHotKey('@A', 'Save as')", "S<u>a</u>ve as"},
      {"TagHotKey('', 'Quit')", "Quit"},
      {"_GetString('#Hello', '', '', '', '', '')", "Hello"},
      {"GetString('#Hello')", "Hello"},
      {"GetString('#')", ""},
      {"table.concat(Color(255, 0, 0), ',')", "1,0,0,1"},
      {"table.concat(Color(255, 255, 255, 0), ',')", "1,1,1,0"},
      {"table.concat(FColor(0.5, 0, 0), ',')", "0.5,0,0,1"},
      {"kSliderPageDown .. ',' .. kModalClosed .. ',' .. kPushButtonAlignment", "12,6,5"},
      {"(function() gDialogWidth = 400 return table.concat(DistributeX(3), ',') .. ' ' .. divisor end)()",
       "100,200,300 4"},
      {"(function() gDialogHeight = 300 return table.concat(DistributeY(2), ',') end)()", "100,200"},
  };
  // Each failure names its expression, so one broken helper does not hide the others.
  for (const HelperCase& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST_F(ScreenScriptTest, TypeNamesReachTheScriptAsValuesNotAsCode) {
  // Each name would break or inject code if pasted into script text: a bracket closer, a quote, a
  // statement with a comment, a line break.
  const char* names[] = {"Odd]]name", "Quote'd", "x = 1 injected = true --", "Line\nbreak"};
  for (const char* name : names) {
    script->RegisterWindowType(name, &TWindow::Create);
    lua_State* state = script->GetState();
    LuaGetGlobal(state, name);
    ASSERT_TRUE(lua_isfunction(state, -1)) << name;
    // Its description records the type under exactly that name.
    lua_newtable(state);
    // Calling the defined function with an empty table runs it on a description; no error and a
    // nil injected show the name was never parsed.
    ASSERT_EQ(lua_pcall(state, 1, 0, 0), 0) << name;
  }
  EXPECT_EQ(Eval("injected"), "nil");
  // Indexing _G reaches a global whose name is not a valid identifier.
  script->DoLuaString("t = {} _ = _G['Odd]]name'](t)");
  EXPECT_EQ(Eval("t.typename"), "Odd]]name");
}

TEST_F(ScreenScriptTest, ButtonsNameThemselvesToTheirCommandAsAValue) {
  // The name holds a bracket closer and a statement, and must come back unchanged without running.
  script->SetButtonName("ok]]; injected = true; --");
  EXPECT_EQ(Eval("GetButtonName()"), "ok]]; injected = true; --");
  EXPECT_EQ(Eval("injected"), "nil");
}

TEST_F(ScreenScriptTest, DescriptionsMakeWindowsByTypeWithStylesAndTheirParentChains) {
  // Trace: panel at 10,20 sized 300x200 spans 10,20 to 310,220; 'a' takes w50/h30 from base;
  // AppendStyle adds w70 over base, so 'b' is 70 wide, 30 high, at y 40. The trailing () runs each
  // description, its function entries in order between the windows.
  ASSERT_TRUE(script->DoLuaString(
      "PushModal('form')\n"
      "base = { h = 30, w = 50 }\n"
      "Window{ name = 'panel', x = 10, y = 20, w = 300, h = 200,\n"
      "  function() insideWidth = gDialogWidth end,\n"
      "  SetStyle( base ),\n"
      "  Window{ name = 'a' },\n"
      "  AppendStyle{ w = 70 },\n"
      "  Window{ name = 'b', y = 40 },\n"
      "  function() lastWidth = gDialogWidth end,\n"
      "}()\n"
      "Window{ name = 'after' }()\n"));
  TWindow* form = manager->GetTopModal();
  ASSERT_EQ(form->GetName(), TStr("form"));
  TWindow* panel = Find("panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetParent(), form);
  EXPECT_EQ(panel->GetRect(), TRect(10, 20, 310, 220));
  TWindow* a = Find("a");
  TWindow* b = Find("b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->GetParent(), panel);
  EXPECT_EQ(a->GetRect(), TRect(0, 0, 50, 30));
  // w from the appended style, h from its parent, y from the description.
  EXPECT_EQ(b->GetRect(), TRect(0, 40, 70, 70));
  // The sizes of the latest window made, for the entries that follow it.
  EXPECT_EQ(Eval("insideWidth"), "300");
  EXPECT_EQ(Eval("lastWidth"), "70");
  // The styles set inside a description end with it.
  TWindow* after = Find("after");
  // 'after' sits outside the panel's description, so its styles no longer apply (width 0) and the
  // stack is back to just the modal.
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->GetParent(), form);
  EXPECT_EQ(after->GetWidth(), 0);
  EXPECT_EQ(script->GetCreationStack().size(), 1u);
}

TEST_F(ScreenScriptTest, BeginGroupMarksOnlyTheNextWindow) {
  // BeginGroup sets beginGroup on the next window only: 'one' gets 1, 'two' and 'g' get 0, hence
  // "100".
  ASSERT_TRUE(script->DoLuaString(
      "PushModal('group')\n"
      "seen = {}\n"
      "function Creating( name, t ) table.insert( seen, t ) end\n"
      "Window{ name = 'g', BeginGroup(), Window{ name = 'one' }, Window{ name = 'two' } }()\n"
      "result = seen[1].beginGroup .. seen[2].beginGroup .. seen[3].beginGroup\n"));
  // Descriptions are seen inner first: 'one', 'two', then 'g' itself.
  EXPECT_EQ(Eval("result"), "100");
}

TEST_F(ScreenScriptTest, AWindowThatIsNotMadeTakesNoChildrenAndLeavesItsParentCurrent) {
  // One creator makes nothing and the other makes a window its parent refuses; in both cases the
  // children listed inside are skipped and 'outer' stays current for 'inner'.
  script->RegisterWindowType("Nothing", [] { return static_cast<TWindow*>(nullptr); });
  script->RegisterWindowType("Stubborn", &TStubbornWindow::Create);
  ASSERT_TRUE(script->DoLuaString(
      "PushModal('form')\n"
      "Window{ name = 'outer',\n"
      "  Nothing{ name = 'n', Window{ name = 'lost1' } },\n"
      "  Stubborn{ name = 's', Window{ name = 'lost2' } },\n"
      "  Window{ name = 'inner' },\n"
      "}()\n"));
  TWindow* outer = Find("outer");
  ASSERT_NE(outer, nullptr);
  ASSERT_EQ(outer->GetChildren().size(), 1u);
  EXPECT_EQ(outer->GetChildren().front()->GetName(), TStr("inner"));
  EXPECT_EQ(Find("lost1"), nullptr);
  EXPECT_EQ(Find("lost2"), nullptr);
  // The refused window was freed at once.
  EXPECT_EQ(TStubbornWindow::gone, 1);
  EXPECT_EQ(script->GetCreationStack().size(), 1u);
  EXPECT_EQ(script->GetCurrentWindow(), manager->GetTopModal());
}

TEST_F(ScreenScriptTest, DestroyWindowRefusesModalsAndWindowsBeingMade) {
  // DestroyWindow logs and refuses a window whose description is still running and the current
  // modal; a finished ordinary window is destroyed.
  ASSERT_TRUE(script->DoLuaString(
      "PushModal('form')\n"
      "Window{ name = 'keep', function() DestroyWindow( 'keep' ) end }()\n"
      "Window{ name = 'gone' }()\n"));
  TWindow* form = manager->GetTopModal();
  EXPECT_TRUE(scenario().LogContains("DestroyWindow: 'keep'")) << testing::PrintToString(scenario().LogLines());
  scenario().ClearLog();
  script->DoLuaString("DestroyWindow( 'form' )");
  EXPECT_TRUE(scenario().LogContains("DestroyWindow: 'form'"));
  EXPECT_EQ(manager->GetTopModal(), form);
  EXPECT_FALSE(manager->IsScheduledForDelete(form));
  script->DoLuaString("DestroyWindow( 'gone' )");
  EXPECT_EQ(Find("gone"), nullptr);
  EXPECT_NE(Find("keep"), nullptr);
}

// Each case runs a description that fails under pcall after PushModal('form'),
// then makes 'next'; `window` must then have `parent`.
struct FailedDescriptionCase {
  const char* description;
  const char* error;
  const char* window;
  const char* parent;
};

TEST_F(ScreenScriptTest, AFailedDescriptionLeavesTheCreationStackAsItFoundIt) {
  // An error inside nested descriptions must unwind the stack back to the modal. In the third case
  // the error is caught inside 'w', so the outer pcall succeeds (caught is "nil") and 'x' still
  // lands under 'w'.
  const FailedDescriptionCase cases[] = {
      {"Window{ name = 'w', function() error( 'boom', 0 ) end }", "boom", "next", "form"},
      {"Window{ name = 'w', Window{ name = 'v', function() error( 'boom', 0 ) end } }", "boom", "next", "form"},
      // Caught inside an enclosing description, which goes on as before.
      {"Window{ name = 'w', function() pcall( Window{ name = 'v', function() error( 'boom', 0 ) end } ) end,"
       " Window{ name = 'x' } }",
       "nil", "x", "w"},
      // The error value itself goes on, not a copy of its text.
      {"Window{ name = 'w', function() error( thrown ) end }", "thrown", "next", "form"},
  };
  for (const FailedDescriptionCase& c : cases) {
    ASSERT_TRUE(script->DoLuaString(TStr::Format("PushModal( 'form' )\n"
                                                 "thrown = {}\n"
                                                 "local ok, e = pcall( %s )\n"
                                                 "caught = e == thrown and 'thrown' or tostring( e )\n"
                                                 "Window{ name = 'next' }()\n",
                                                 c.description)))
        << c.description;
    TWindow* form = manager->GetTopModal();
    EXPECT_EQ(Eval("caught"), c.error) << c.description;
    EXPECT_EQ(script->GetCreationStack().size(), 1u) << c.description;
    TWindow* window = form->FindChild(c.window, -1);
    TWindow* parent = window ? window->GetParent() : nullptr;
    EXPECT_EQ(std::string(parent ? parent->GetName().CStr() : "(not found)"), c.parent) << c.description;
    // Each case pushes its own modal, so popping it gives the next case a fresh one.
    script->DoLuaString("PopModal( 'form' )");
  }
}

TEST_F(ScreenScriptTest, AfterClearModalChildrenTheModalIsTheParentAgain) {
  // Clearing from inside 'old' removes 'old' itself, and the stack restarts at the modal, so
  // 'inner' and 'after' both land directly under it.
  ASSERT_TRUE(script->DoLuaString(
      "PushModal( 'form' )\n"
      "Window{ name = 'old', function() ClearModalChildren() end, Window{ name = 'inner' } }()\n"
      "Window{ name = 'after' }()\n"));
  TWindow* form = manager->GetTopModal();
  // 'old' went with the cleared children; what its description makes after
  // the clearing goes under the modal.
  EXPECT_EQ(form->FindChild("old", -1), nullptr);
  for (const char* name : {"inner", "after"}) {
    TWindow* window = form->FindChild(name, -1);
    ASSERT_NE(window, nullptr) << name;
    EXPECT_EQ(window->GetParent(), form) << name;
  }
  EXPECT_EQ(script->GetCreationStack().size(), 1u);
}

TEST_F(ScreenScriptTest, StylesStackedOnThemselvesOrInACircleEndTheSearch) {
  // Appending a default style to itself must not make it its own parent, and a two-style circle
  // must still end a tag search with nil.
  ASSERT_TRUE(script->DoLuaString(
      "s = { w = 5 }\n"
      "SetDefaultStyle( s )\n"
      "AppendStyle( s )()\n"
      "selfParent = s.parent == s\n"
      "a = {} b = { parent = a } a.parent = b\n"
      "SetDefaultStyle( a )\n"
      "missing = GetTag( {}, 'missing' )\n"));
  EXPECT_EQ(Eval("selfParent"), "false");
  EXPECT_EQ(Eval("missing"), "nil");
  EXPECT_EQ(Eval("GetTag( { parent = { x = 1 } }, 'x' )"), "nil");  // the description's own parent is not followed
}

TEST_F(ScreenScriptTest, ASplashMovieWaitsOutItsTimeOutsUntilTheMovieEnds) {
  // Installing the fake factory lets DisplaySplash start a movie; its modal is named after the
  // function.
  TWindowScript::SetMovieHostFactory(&TFakeMovie::Make);
  TFakeMovie::startable = true;
  TFakeMovie::closed = 0;
  StartScreen("DisplaySplash( 'intro.swf', nil, 100 ) splashDone = true");
  EXPECT_EQ(TFakeMovie::started, "intro.swf");
  EXPECT_EQ(manager->GetTopModal()->GetName(), TStr("DisplaySplash"));
  // Every wait of 1 ms ends without a message; the movie goes on.
  for (int i = 0; i < 20; ++i) Cycle(10);
  EXPECT_FALSE(scenario().LogContains("error")) << testing::PrintToString(scenario().LogLines());
  EXPECT_EQ(Eval("splashDone"), "nil");
  // Once the movie stops, two cycles let the wait end, close the movie once and pop the splash
  // modal back to root.
  TFakeMovie::playing = false;
  Cycle(10);
  Cycle(10);
  EXPECT_EQ(Eval("splashDone"), "true");
  EXPECT_EQ(TFakeMovie::closed, 1);
  EXPECT_EQ(manager->GetTopModal(), root);
}

TEST_F(ScreenScriptTest, WithoutAMovieOrAnImageTheSplashEndsAtOnce) {
  // With no factory no movie starts, so the splash returns at once with inMovie false and no modal
  // left.
  StartScreen("inMovieSeen = DisplaySplash( 'intro.swf', nil, 100 ) splashDone = tostring(inMovie)");
  EXPECT_EQ(Eval("splashDone"), "false");
  EXPECT_EQ(manager->GetTopModal(), root);
  EXPECT_EQ(Eval("StartMovie( '', false, false )"), "false");
}

TEST_F(ScreenScriptTest, AbortingAMovieResumesTheScreenThatWaitsOnIt) {
  TWindowScript::SetMovieHostFactory(&TFakeMovie::Make);
  TFakeMovie::startable = true;
  // The screen yields while the movie plays; AbortMovie must close the movie and resume it, so the
  // loop ends and aborted is set.
  StartScreen("StartMovie( 'm.swf', false, true ) while IsMoviePlaying() do Yield() end aborted = true");
  EXPECT_EQ(Eval("aborted"), "nil");
  script->AbortMovie();
  EXPECT_EQ(Eval("aborted"), "true");
  EXPECT_FALSE(script->IsMoviePlaying());
}

TEST_F(ScreenScriptTest, ANativeCallWhileTheScreenWaitsRunsAsItsCommand) {
  // While the screen waits for a message, script text run from native code is handed to the
  // coroutine as a command; its result still comes back to the caller, and the screen keeps
  // waiting.
  StartScreen("while true do WaitForMessage() end");
  ASSERT_TRUE(script->IsYielded());
  ASSERT_TRUE(script->DoLuaString("ran = 'inside' return 40 + 2", -1, 1));
  EXPECT_EQ(script->PopNumber(), 42);
  EXPECT_EQ(Eval("ran"), "inside");
  EXPECT_TRUE(script->IsYielded());
}

TEST_F(ScreenScriptTest, EnableWindowFindsWindowsUpTheModalChainAndAnswersWhetherItDid) {
  // 'below' is made under root before the modal, so EnableWindow must search down the modal chain;
  // depth 2 counts root and form.
  ASSERT_TRUE(script->DoLuaString(
      "Window{ name = 'below' }()\n"
      "PushModal('form')\n"
      "Window{ name = 'here' }()\n"));
  EXPECT_EQ(Eval("EnableWindow( 'here', false )"), "true");
  EXPECT_FALSE(Find("here")->HasFlag(kWindowShown));
  EXPECT_EQ(Eval("EnableWindow( 'below', false )"), "true");
  EXPECT_FALSE(Find("below")->HasFlag(kWindowShown));
  EXPECT_EQ(Eval("EnableWindow( 'nowhere', true )"), "false");
  EXPECT_EQ(Eval("GetWindowDepth()"), "2");
  EXPECT_EQ(Eval("GetLabel( 'nowhere' )"), "nowhere_is_not_found");
}

struct PositionCase {
  const char* x;
  const char* y;
  int left;
  int top;
};

TEST_F(ScreenScriptTest, SetPositionResolvesCoordinatesAgainstTheParent) {
  ASSERT_TRUE(script->DoLuaString(
      "PushModal('form')\n"
      "Window{ name = 'panel', w = 300, h = 200, Window{ name = 'c', w = 50, h = 20 } }()\n"));
  // Traces in a 300x200 parent with a 50x20 child: -60 gives 300-60=240 and -30 gives 170; kCenter
  // gives (300-50)/2=125 and (200-20)/2+5=95; kMax-50 gives 250 and kMax alone gives 200.
  const PositionCase cases[] = {
      {"10", "20", 10, 20},
      {"-60", "-30", 240, 170},            // negative: from the far edge
      {"kCenter", "kCenter + 5", 125, 95},  // centred, and offset from there
      {"kMax - 50", "kMax", 250, 200},      // from the far edge itself
  };
  for (const PositionCase& c : cases) {
    ASSERT_TRUE(script->DoLuaString(TStr::Format("SetPosition( 'c', %s, %s )", c.x, c.y)));
    EXPECT_EQ(Find("c")->GetRect(), TRect(c.left, c.top, c.left + 50, c.top + 20)) << c.x << ", " << c.y;
  }
}

TEST_F(ScreenScriptTest, ButtonsFocusAndHotKeysAreReachedByName) {
  // RegisterHotkey with no button leaves "@W" unassigned; RealSetFocus on an unknown name clears
  // the focus.
  ASSERT_TRUE(script->DoLuaString(
      "PushModal('form')\n"
      "Window{ name = 'panel', Button{ name = 'toggle' }, Window{ name = 'field' } }()\n"
      "SetButtonToggleState( 'toggle', true )\n"
      "RegisterHotkey( '@Q', 'toggle' )\n"
      "RegisterHotkey( '@W' )\n"
      "_RegisterHotkey( '', 'field' )\n"
      "SetFocus( 'field' )\n"));
  auto* modal = manager->GetTopModalWindow();
  EXPECT_EQ(Eval("GetButtonToggleState( 'toggle' )"), "true");
  EXPECT_EQ(Eval("GetButtonToggleState( 'field' )"), "false");
  EXPECT_EQ(modal->GetHotkey("@Q"), TStr("toggle"));
  EXPECT_TRUE(modal->GetHotkey("@W").IsEmpty());
  EXPECT_EQ(manager->GetFocus(), Find("field"));
  script->DoLuaString("RealSetFocus( 'nowhere' )");
  EXPECT_EQ(manager->GetFocus(), nullptr);
  // A close message names the current window: the modal being built.
  EXPECT_EQ(Eval("CreateCloseMessage().name"), std::string(modal->GetIdString().CStr()));
  EXPECT_EQ(Eval("CreateCloseMessage().type"), "1");
  script->DoLuaString("ClearModalChildren()");
  EXPECT_TRUE(modal->GetChildren().empty());
  EXPECT_EQ(modal->GetWidth(), 0);
}

TEST_F(ScreenScriptTest, EachPushedModalHasItsOwnIdentifierAndPopsWithThoseAboveIt) {
  // Pushing the same name twice yields distinct identifiers; depth 4 counts root plus three
  // modals, and popping 'second' also pops 'third', leaving 'first' on top.
  ASSERT_TRUE(script->DoLuaString("first = PushModal( 'x' ) second = PushModal( 'x' ) third = PushModal( 'y' )"));
  EXPECT_NE(Eval("first"), Eval("second"));
  EXPECT_EQ(Eval("GetWindowDepth()"), "4");
  script->DoLuaString("DoPopModal( second )");
  EXPECT_EQ(Eval("GetWindowDepth()"), "2");
  EXPECT_EQ(std::string(manager->GetTopModal()->GetIdString().CStr()), Eval("first"));
}

TEST_F(ScreenScriptTest, MessagesForAScreenThatIsNotWaitingAreKeptForItsNextWait) {
  // Messages queued before the screen starts are kept: a wait that skips the queue returns nil
  // only after an idle cycle, then the queue is read newest first.
  script->QueueMessage(new TMessage(kGeneric, "early", nullptr), nullptr);
  script->QueueMessage(new TMessage(kGeneric, "later", nullptr), nullptr);
  StartScreen(
      "skipped = tostring( WaitForMessage( nil, true ) )\n"
      "got = WaitForMessage().name\n"
      "rest = WaitForMessage().name\n"
      "m = CreateNamedMessage( kGeneric, 'again' )\n"
      "PostMessage( m ) PostMessage( m )\n"
      "same = ( WaitForMessage() == m ) and ( WaitForMessage() == m )\n");
  // Skipping the queue, the first wait ends at the next idle cycle.
  EXPECT_EQ(Eval("skipped"), "nil");
  Cycle();
  EXPECT_EQ(Eval("skipped"), "nil");
  // The queue is read newest first.
  EXPECT_EQ(Eval("got"), "later");
  EXPECT_EQ(Eval("rest"), "early");
  // The same object posted twice comes back twice.
  for (int i = 0; i < 3 && Eval("same") == "nil"; ++i) Cycle();
  EXPECT_EQ(Eval("same"), "true");
}

TEST_F(ScreenScriptTest, TheGameReplacesAnEngineTypeByRegisteringItsNameAgain) {
  // Registering Button again replaces the engine's creator, so Button{} makes the refusing window,
  // which is freed and never found.
  script->RegisterWindowType("Button", &TStubbornWindow::Create);
  ASSERT_TRUE(script->DoLuaString("PushModal('form') Window{ name = 'w' }() Button{ name = 'b' }()"));
  EXPECT_NE(Find("w"), nullptr);
  // The replacement was made (and, refusing its parent, freed).
  EXPECT_EQ(TStubbornWindow::gone, 1);
  EXPECT_EQ(Find("b"), nullptr);
}

}  // namespace
