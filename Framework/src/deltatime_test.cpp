#include "Framework/src/deltatime.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Framework/src/frameworktest_testutil.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/gamewindow.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "engine/platform/settings.h"
#include "engine/script/script.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowtest_testutil.h"

namespace {

// A manager of the update list that records its updates.
class Recorder : public SingletonBase {
 public:
  Recorder(std::string name, std::vector<std::string>* log) : mName(std::move(name)), mLog(log) {}
  void Update() override {
    mLog->push_back(mName);
    if (onUpdate) onUpdate();
  }
  std::function<void()> onUpdate;

 private:
  std::string mName;
  std::vector<std::string>* mLog;
};

class DeltaTimeTest : public frameworktest::FrameworkTest {
 protected:
  void TearDown() override {
    SetGameScript(nullptr);
    FrameworkTest::TearDown();
  }
  // A script global after running `code`.
  static std::string Eval(TScript& script, const char* code) { return frameworktest::Eval(script, code); }
  std::vector<std::string> mLog;
};

TEST_F(DeltaTimeTest, TicksEvery16MsAndRunsTheUnpausedManagersInListOrder) {
  StartFramework(false);
  Recorder a("a", &mLog), b("b", &mLog), c("c", &mLog), stranger("x", &mLog);
  mClock->AddToUpdateList(&a, false);
  mClock->AddToUpdateList(&b, true);
  mClock->AddToUpdateList(&c, false);
  mClock->SetPaused(&stranger, false);  // not on the list: nothing happens
  const uint32_t before = Now();
  Run(100);
  EXPECT_EQ(Now() - before, 96u);
  EXPECT_EQ(mClock->GetDelta(), DeltaTime::kTickMs);
  EXPECT_EQ(mLog, (std::vector<std::string>{"a", "c", "a", "c", "a", "c", "a", "c", "a", "c", "a", "c"}));
  // A manager changing entries during the pass affects those not yet run.
  mLog.clear();
  a.onUpdate = [&] { mClock->SetPaused(&b, false); };
  c.onUpdate = [&] { mClock->SetPaused(&a, true); };
  Ticks(2);
  EXPECT_EQ(mLog, (std::vector<std::string>{"a", "b", "c", "b", "c"}));
}

TEST_F(DeltaTimeTest, RestartingTheFrameTakesThePlatformTimeWithNoDelta) {
  StartFramework(false);
  Ticks(1);
  Run(10);
  mClock->RestartFrame();
  EXPECT_EQ(static_cast<int>(Now()), TPlatform::GetTimer());
  EXPECT_EQ(mClock->GetDelta(), 0);
  Ticks(1);
  EXPECT_EQ(mClock->GetDelta(), DeltaTime::kTickMs);  // from the previous tick's time
}

// Losing the focus: on the first tick in the background the tweens and
// sounds pause; later ticks only move the clock on. On the first tick in
// front again they resume and the rest of that tick runs.
TEST_F(DeltaTimeTest, FocusLossPausesTheManagersAndSkipsTheTick) {
  StartFramework(true);
  Recorder recorder("r", &mLog);
  mClock->AddToUpdateList(&recorder, false);
  Ticks(2);
  EXPECT_EQ(mLog.size(), 2u);
  EXPECT_TRUE(mClock->GetFocus());
  Machine().SetForeground(false);
  Ticks(1);
  EXPECT_FALSE(mClock->GetFocus());
  EXPECT_TRUE(mTweens->IsPaused());
  EXPECT_EQ(mLog.size(), 2u);
  const uint32_t away = Now();
  Ticks(5);
  EXPECT_EQ(Now() - away, 80u);
  EXPECT_EQ(mClock->GetDelta(), DeltaTime::kTickMs);
  EXPECT_EQ(mLog.size(), 2u);
  EXPECT_TRUE(mTweens->IsPaused());
  Machine().SetForeground(true);
  Ticks(1);
  EXPECT_TRUE(mClock->GetFocus());
  EXPECT_FALSE(mTweens->IsPaused());
  EXPECT_EQ(mLog.size(), 3u);
  EXPECT_EQ(mClock->GetDelta(), DeltaTime::kTickMs);
}

TEST_F(DeltaTimeTest, ActiveXSettingTurnsTheFocusWatchOff) {
  const struct {
    const char* value;
    bool watched;
  } cases[] = {{nullptr, true}, {"0", true}, {"1", false}, {"3", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "absent");
    if (c.value) SetConfig("activex", c.value);
    StartFramework(false);
    Recorder recorder("r", &mLog);
    mClock->AddToUpdateList(&recorder, false);
    Machine().SetForeground(false);
    mLog.clear();
    Ticks(3);
    EXPECT_EQ(mLog.size(), c.watched ? 0u : 3u);
    EXPECT_EQ(mTweens->IsPaused(), c.watched);
    EXPECT_EQ(mClock->GetFocus(), !c.watched);
    Machine().SetForeground(true);
    delete mAudio;
    delete mTweens;
    delete mClock;
    mAudio = nullptr;
    mTweens = nullptr;
    mClock = nullptr;
    mWindow.reset();
  }
}

// "GetFocus" answers the focus state to scripts; once the clock is gone, a
// kept copy of the function refuses to run.
TEST_F(DeltaTimeTest, GetFocusScriptFunctionFollowsTheFocusAndDiesWithTheClock) {
  TScript script;
  SetGameScript(&script);
  StartFramework(false);
  EXPECT_EQ(Eval(script, "result = tostring(GetFocus())"), "true");
  Machine().SetForeground(false);
  Ticks(1);
  EXPECT_EQ(Eval(script, "result = tostring(GetFocus())"), "false");
  script.DoLuaString("kept = GetFocus");
  delete mClock;
  mClock = nullptr;
  EXPECT_EQ(Eval(script, "result = tostring(GetFocus)"), "nil");
  EXPECT_EQ(Eval(script, "local ok, message = pcall(kept) result = tostring(ok)"), "false");
}

// After the display restored its textures the next tick starts a texture
// pass; every tick marks the screen for drawing.
TEST_F(DeltaTimeTest, DisplayRestoreRequestsATexturePassAndTicksInvalidateTheScreen) {
  TWindowManager windows;
  mRecord->windowManager = &windows;
  StartFramework(false);
  windows.ClearRedraw();
  Ticks(1);
  EXPECT_TRUE(windows.NeedsRedraw());
  mPlatform->GetRestoreTasks()->RunAll(0);
  EXPECT_TRUE(mClock->IsRefreshPending());
  windows.ClearRedraw();
  Ticks(1);
  EXPECT_FALSE(mClock->IsRefreshPending());
  EXPECT_TRUE(windows.NeedsRedraw());
  delete mClock;
  mClock = nullptr;
  EXPECT_EQ(mPlatform->GetRestoreTasks()->Count(), 0);
  mRecord->windowManager = nullptr;
}

// Records the types of the messages offered to the listeners.
class TypeListener : public TMessageListener {
 public:
  explicit TypeListener(std::vector<int>* types) : mTypes(types) {}
  bool OnMessage(TMessage* message) override {
    mTypes->push_back(message->GetType());
    return false;
  }

 private:
  std::vector<int>* mTypes;
};

// A game window that cannot rebuild its textures for a number of calls.
class SlowTextures : public GameWindow {
 public:
  bool CreateTextures() override {
    ++calls;
    return calls > refusals;
  }
  int refusals = 0;
  int calls = 0;
};

class DeltaTimeWindowTest : public DeltaTimeTest {
 protected:
  void SetUp() override {
    DeltaTimeTest::SetUp();
    mWindows = new TWindowManager;
    mRecord->windowManager = mWindows;
  }
  void TearDown() override {
    delete mWindows;
    mRecord->windowManager = nullptr;
    DeltaTimeTest::TearDown();
  }
  // The probes' names in a walk of the subtree, each parent before its
  // children, in the order of the children lists.
  static void Expected(TWindow* window, windowtest::Journal* out) {
    for (TWindow* child : window->GetChildren()) {
      out->push_back(std::string(child->GetName().CStr()) + ".Update");
      Expected(child, out);
    }
  }
  windowtest::TProbeWindow* Probe(TWindow* parent, const char* name) {
    auto* probe = new windowtest::TProbeWindow(&mJournal, name, TRect(0, 0, 10, 10));
    parent->AddChild(probe, true);
    return probe;
  }

  TWindowManager* mWindows = nullptr;
  windowtest::Journal mJournal;
};

// Every window below the top modal gets its Update once a tick, parents
// first; the top modal itself and the layers it covers get none.
TEST_F(DeltaTimeWindowTest, WindowPassUpdatesTheTreeBelowTheTopModalOnly) {
  StartFramework(false);
  Ticks(1);  // no modal window yet: nothing to walk
  auto* root = new windowtest::TProbeModal(&mJournal, "root", TRect(0, 0, 800, 600));
  mWindows->SetRootWindow(root);
  TWindow* a = Probe(root, "a");
  Probe(a, "a1");
  Probe(Probe(a, "a2"), "a2x");
  Probe(root, "b");
  windowtest::Journal expected;
  Expected(root, &expected);
  mJournal.clear();
  Ticks(1);
  EXPECT_EQ(mJournal, expected);
  EXPECT_EQ(mJournal.size(), 5u);

  auto* top = new windowtest::TProbeModal(&mJournal, "top", TRect(0, 0, 800, 600));
  mWindows->PushModal(top);
  Probe(Probe(top, "c"), "c1");
  mJournal.clear();
  Ticks(2);
  EXPECT_EQ(mJournal, (windowtest::Journal{"c.Update", "c1.Update", "c.Update", "c1.Update"}));
}

// The focus messages go out once per loss and once per return, without a
// name or a target.
TEST_F(DeltaTimeWindowTest, FocusMessagesArePostedOncePerLossAndReturn) {
  std::vector<int> types;
  mWindows->AddMessageListener(new TypeListener(&types));
  StartFramework(false);
  Ticks(2);
  mWindows->DispatchMessages();
  EXPECT_TRUE(types.empty());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    types.clear();
    Machine().SetForeground(false);
    Ticks(4);
    EXPECT_EQ(mWindows->GetQueuedMessageCount(), 1);
    mWindows->DispatchMessages();
    Ticks(3);
    Machine().SetForeground(true);
    Ticks(3);
    mWindows->DispatchMessages();
    EXPECT_EQ(types, (std::vector<int>{DeltaTime::kFocusLostMessage, DeltaTime::kFocusRegainedMessage}));
  }
}

// After the display lost its textures, each game window anywhere in the
// tree is asked to rebuild its own; one that cannot yet is asked again on
// the next tick, and on such ticks the screen is not marked for drawing.
TEST_F(DeltaTimeWindowTest, GameWindowsRebuildTexturesUntilTheyManage) {
  StartFramework(false);
  auto* root = new windowtest::TProbeModal(&mJournal, "root", TRect(0, 0, 800, 600));
  mWindows->SetRootWindow(root);
  TWindow* holder = Probe(root, "holder");
  auto* slow = new SlowTextures;
  slow->refusals = 2;
  holder->AddChild(slow, true);
  auto* quick = new SlowTextures;
  root->AddChild(quick, true);
  Ticks(2);
  EXPECT_EQ(slow->calls, 0);  // only after a restore
  mPlatform->GetRestoreTasks()->RunAll(0);
  std::vector<bool> redrawn;
  for (int i = 0; i < 5; ++i) {
    mWindows->ClearRedraw();
    Ticks(1);
    redrawn.push_back(mWindows->NeedsRedraw());
  }
  EXPECT_EQ(slow->calls, 3);
  EXPECT_EQ(quick->calls, 3);  // asked along while the pass repeats
  EXPECT_EQ(redrawn, (std::vector<bool>{false, false, true, true, true}));
}

}  // namespace
