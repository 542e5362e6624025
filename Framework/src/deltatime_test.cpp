#include "Framework/src/deltatime.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Framework/src/frameworktest_testutil.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/tminstruction.h"
#include "Framework/src/tmstep.h"
#include "engine/platform/settings.h"
#include "engine/script/script.h"
#include "engine/ui/windowmanager.h"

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
  static std::string Eval(TScript& script, const char* code) {
    script.DoLuaString(code);
    lua_State* state = script.GetState();
    lua_pushstring(state, "result");
    lua_gettable(state, LUA_GLOBALSINDEX);
    const char* text = lua_tostring(state, -1);
    std::string value = text ? text : "nil";
    lua_pop(state, 1);
    return value;
  }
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

}  // namespace
