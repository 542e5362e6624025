#include "engine/platform/clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/platform/animtask.h"
#include "engine/platform/hoststate.h"
#include "engine/platform/platform.h"
#include "engine/platform/platformshell.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/message.h"

namespace {

// Platform time on the virtual clock: a facade made at virtual 10000 ms.
class PlatformTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::clock::UseVirtual(10000);
    mPlatform = new TPlatform(new TPlatformRecord);
  }
  void TearDown() override {
    delete mPlatform;
    SetHostPausedTimeSource(nullptr);
    win32::clock::UseReal();
  }
  static void Advance(int ms) { win32::clock::Advance(static_cast<uint64_t>(ms)); }
  TPlatform* mPlatform = nullptr;
};

TEST_F(PlatformTimeTest, TimerCountsFromTheRecordAndSkipsHostPauses) {
  EXPECT_EQ(TPlatform::GetInstance(), mPlatform);
  EXPECT_EQ(TPlatform::GetTimer(), 0);
  Advance(250);
  EXPECT_EQ(mPlatform->GetTimer(), 250);
  int paused = 0;
  SetHostPausedTimeSource([&] { return paused; });
  Advance(100);
  paused = 100;  // the host held the game for all of it
  EXPECT_EQ(TPlatform::GetTimer(), 250);
  mPlatform->Sleep(40);  // the driving thread's sleep moves virtual time
  EXPECT_EQ(TPlatform::GetTimer(), 290);
}

TEST_F(PlatformTimeTest, PausedClockStandsStillAndResumesWhereItStopped) {
  TClock clock;
  EXPECT_TRUE(clock.IsPaused());
  Advance(500);
  EXPECT_EQ(clock.GetTime(), 0);
  EXPECT_EQ(clock.Start(), 0);  // first start counts from 0
  Advance(300);
  EXPECT_EQ(clock.GetTime(), 300);
  EXPECT_EQ(clock.Start(), 0);  // already running
  EXPECT_FALSE(clock.Pause());
  EXPECT_TRUE(clock.Pause());
  Advance(5000);
  EXPECT_EQ(clock.GetTime(), 300);
  EXPECT_EQ(clock.Start(), 5000);  // the span spent paused
  Advance(20);
  EXPECT_EQ(clock.GetTime(), 320);
  clock.Pause();
  Advance(70);
  EXPECT_EQ(clock.Start(), 70);
  EXPECT_EQ(clock.GetTime(), 320);
  clock.SetTime(1000);
  Advance(5);
  EXPECT_EQ(clock.GetTime(), 1005);
  clock.Reset();
  Advance(50);
  EXPECT_EQ(clock.GetTime(), 0);
  EXPECT_EQ(clock.Start(), 50);
  EXPECT_EQ(clock.GetTime(), 0);
}

// Counts Animate calls; finishes after `limit` calls.
struct Counter : TAnimTask {
  explicit Counter(TClock* clock = nullptr) : TAnimTask(clock) {}
  bool Animate() override {
    ++calls;
    return calls < limit;
  }
  int calls = 0;
  int limit = 1 << 30;
};

TEST_F(PlatformTimeTest, NewTaskIsDueAtOnceAndOneShotRunsOnce) {
  Counter task;
  EXPECT_TRUE(task.Ready(0));
  EXPECT_FALSE(task.Ready(1));
  task.SetRunInDrawPass(true);
  EXPECT_TRUE(task.Ready(1));
  task.Stop();
  EXPECT_FALSE(task.Ready(0));
  EXPECT_FALSE(task.Ready(1));
  EXPECT_EQ(task.TimePastDue(), -1);
  task.Schedule(100, false, true, false);
  EXPECT_FALSE(task.Ready(0));
  EXPECT_EQ(task.TimePastDue(), -100);
  Advance(100);
  EXPECT_TRUE(task.Ready(0));
}

TEST_F(PlatformTimeTest, CatchUpRunsUntilNoLongerLate) {
  Counter task;
  task.Schedule(100, true, false, true);
  Advance(450);  // 350 ms past due
  EXPECT_TRUE(task.DoTask());
  EXPECT_EQ(task.calls, 4);  // due 200, 300, 400, then 500 lies ahead
  EXPECT_EQ(task.GetNextDue(), 500);
  EXPECT_FALSE(task.Ready(0));

  Counter lazy;
  lazy.Schedule(100, true, false, false);
  Advance(450);
  lazy.DoTask();
  EXPECT_EQ(lazy.calls, 1);
}

// Stops itself on its `stopAt`th call.
struct SelfStopper : Counter {
  bool Animate() override {
    Counter::Animate();
    if (calls == stopAt) Stop();
    return true;
  }
  int stopAt = 2;
};

TEST_F(PlatformTimeTest, CatchUpEndsWhenTheTaskStopsItself) {
  SelfStopper task;
  task.Schedule(100, true, false, true);
  Advance(450);  // four runs due
  EXPECT_TRUE(task.DoTask());
  EXPECT_EQ(task.calls, 2);  // a stopped task is not late: the loop ends
  EXPECT_EQ(task.TimePastDue(), -1);
  Advance(1000);
  EXPECT_FALSE(task.Ready(0));
}

TEST_F(PlatformTimeTest, CatchUpOnAClockBelowZeroStopsAtTheFirstDueTimeAhead) {
  TClock countdown;
  countdown.Start();
  countdown.SetTime(-260);  // a clock that counts up to zero
  Counter task(&countdown);
  task.Schedule(100, true, false, true);  // due at -160
  Advance(250);                           // now -10: due -160 and -60 have passed
  EXPECT_TRUE(task.DoTask());
  EXPECT_EQ(task.calls, 2);
  EXPECT_EQ(task.GetNextDue(), 40);
  EXPECT_FALSE(task.Ready(0));
}

TEST_F(PlatformTimeTest, MoreThanASecondLateResynchronisesFromNow) {
  Counter task;
  task.Schedule(100, true, false, true);
  Advance(1500);
  task.DoTask();
  EXPECT_EQ(task.calls, 1);
  EXPECT_EQ(task.GetNextDue(), 1600);
}

TEST_F(PlatformTimeTest, CatchUpWithoutPeriodRunsOnce) {
  Counter task;
  task.Schedule(0, false, false, true);
  Advance(300);
  EXPECT_TRUE(task.DoTask());  // would spin forever if the due time never moved
  EXPECT_EQ(task.calls, 1);
}

TEST_F(PlatformTimeTest, FromNowCountsFromTheRun) {
  Counter task;
  task.Schedule(100, true, true, true);
  Advance(250);
  task.DoTask();
  EXPECT_EQ(task.calls, 1);  // the next due time is now + period: never late
  EXPECT_EQ(task.GetNextDue(), 350);
}

TEST_F(PlatformTimeTest, TasksOnAPausedClockWait) {
  TClock clock;
  clock.Start();
  TTaskList list;
  auto* task = new Counter(&clock);
  task->Schedule(100, true, false, true);
  list.Add(task);
  Advance(100);
  list.RunAll(0);
  EXPECT_EQ(task->calls, 1);
  clock.Pause();
  Advance(1000);
  list.RunAll(0);
  EXPECT_EQ(task->calls, 1);
  clock.Start();
  Advance(100);
  list.RunAll(0);
  EXPECT_EQ(task->calls, 2);
  task->limit = 3;
  Advance(100);
  list.RunAll(0);  // Animate says finished: the list deletes it
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(PlatformTimeTest, SwitchingClocksKeepsLateness) {
  TClock clock;
  clock.Start();
  clock.SetTime(5000);
  Counter task;
  task.Schedule(100, false, true, false);
  Advance(30);
  EXPECT_EQ(task.TimePastDue(), -70);
  task.SetClock(&clock);
  EXPECT_EQ(task.TimePastDue(), -70);
  EXPECT_EQ(task.GetNextDue(), 5100);
  Advance(100);
  EXPECT_EQ(task.TimePastDue(), 30);
  task.SetClock(nullptr);
  EXPECT_EQ(task.TimePastDue(), 30);
  task.Stop();
  task.SetClock(&clock);
  EXPECT_EQ(task.TimePastDue(), -1);  // not scheduled stays so
}

TEST_F(PlatformTimeTest, RestoreTasksAndFrameTasksAreSeparateLists) {
  auto* frame = new Counter;
  auto* restore = new Counter;
  mPlatform->AddTask(frame);
  mPlatform->AddRestoreTask(restore);
  EXPECT_TRUE(mPlatform->GetTaskList()->Contains(frame));
  EXPECT_FALSE(mPlatform->GetTaskList()->Contains(restore));
  mPlatform->GetRestoreTasks()->RunAll(0);
  EXPECT_EQ(restore->calls, 1);
  EXPECT_EQ(frame->calls, 0);
  EXPECT_TRUE(mPlatform->RemoveRestoreTask(restore));
  EXPECT_FALSE(mPlatform->RemoveRestoreTask(restore));
  delete restore;
  EXPECT_EQ(mPlatform->GetSoundManager(), nullptr);
  EXPECT_EQ(mPlatform->GetMouseLockMode(), 0);
}

// The sound layer lives above the facade and registers how to make its
// manager; until it has, asking for sound answers no and makes nothing.
TEST_F(PlatformTimeTest, NoSoundWithoutTheSoundLayersFactory) {
  EXPECT_FALSE(mPlatform->CreateSoundManager());
  EXPECT_EQ(mPlatform->GetSoundManager(), nullptr);
}

struct ShellProbe : TPlatformShell {
  void Build(TPlatform* platform) override {
    built = TPlatform::GetInstance() == platform && platform->GetRecord() != nullptr;
  }
  void Teardown(TPlatform* platform) override {
    // Still whole: the managers can be reached for their teardown.
    tornDown = TPlatform::GetInstance() == platform && platform->GetRecord() != nullptr;
  }
  bool built = false;
  bool tornDown = false;
};

TEST(PlatformInstanceTest, ShellBuildsAfterTheInstanceAndTearsDownFirst) {
  ShellProbe shell;
  SetPlatformShell(&shell);
  auto* platform = new TPlatform(new TPlatformRecord);
  EXPECT_TRUE(shell.built);
  EXPECT_FALSE(shell.tornDown);
  delete platform;
  EXPECT_TRUE(shell.tornDown);
  SetPlatformShell(nullptr);
}

// A task that, like a script state, reaches the facade from its destructor.
struct FacadeReader : TTask {
  explicit FacadeReader(std::string* seen) : seen(seen) {}
  ~FacadeReader() override {
    TPlatform* platform = TPlatform::GetInstance();
    *seen = platform ? std::string(platform->GetTitle().CStr()) : "<no facade>";
    if (platform) platform->RemoveTask(this);
  }
  bool DoTask() override { return true; }
  std::string* seen;
};

TEST(PlatformInstanceTest, TasksLeaveBeforeTheRecordTheyMayReach) {
  std::string frameSeen, restoreSeen;
  auto* platform = new TPlatform(new TPlatformRecord);
  platform->GetRecord()->title = "Merlafund";
  platform->AddTask(new FacadeReader(&frameSeen));
  platform->AddRestoreTask(new FacadeReader(&restoreSeen));
  delete platform;
  EXPECT_EQ(frameSeen, "Merlafund");
  EXPECT_EQ(restoreSeen, "Merlafund");
}

TEST(PlatformInstanceTest, PostQuitEndsTheEventLoopWithItsCode) {
  TPlatform platform(new TPlatformRecord);
  platform.PostQuit(3);
  win32::MSG msg = {};
  ASSERT_TRUE(win32::PeekMessageA(&msg, nullptr, 0, 0, win32::PM_REMOVE));
  EXPECT_EQ(msg.message, win32::WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(win32::PeekMessageA(&msg, nullptr, 0, 0, win32::PM_REMOVE));
}

TEST(PlatformInstanceTest, CreateGuidGivesFreshVersionFourGuids) {
  unsigned char a[16] = {}, b[16] = {};
  TPlatform::CreateGuid(a);
  TPlatform::CreateGuid(b);
  EXPECT_NE(memcmp(a, b, 16), 0);
  EXPECT_EQ(a[7] >> 4, 4);  // Data3's high byte (little-endian) carries the version
}

TEST(PlatformInstanceTest, NoFacadeMeansRawSystemTime) {
  win32::clock::UseVirtual(777);
  EXPECT_EQ(TPlatform::GetInstance(), nullptr);
  EXPECT_EQ(TPlatform::GetTimer(), 777);
  {
    TPlatform platform(new TPlatformRecord);
    EXPECT_EQ(TPlatform::GetInstance(), &platform);
  }
  EXPECT_EQ(TPlatform::GetInstance(), nullptr);
  win32::clock::UseReal();
}

}  // namespace
