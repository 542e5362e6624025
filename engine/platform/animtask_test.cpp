#include "engine/platform/animtask.h"

#include <gtest/gtest.h>

#include "engine/platform/clock.h"
#include "engine/platform/tasklist.h"
#include "engine/platform/virtualtime_testutil.h"

namespace {

class AnimTaskTest : public VirtualTimeTest {};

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

TEST_F(AnimTaskTest, NewTaskIsDueAtOnceAndOneShotRunsOnce) {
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

TEST_F(AnimTaskTest, CatchUpRunsUntilNoLongerLate) {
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

TEST_F(AnimTaskTest, CatchUpEndsWhenTheTaskStopsItself) {
  SelfStopper task;
  task.Schedule(100, true, false, true);
  Advance(450);  // four runs due
  EXPECT_TRUE(task.DoTask());
  EXPECT_EQ(task.calls, 2);  // a stopped task is not late: the loop ends
  EXPECT_EQ(task.TimePastDue(), -1);
  Advance(1000);
  EXPECT_FALSE(task.Ready(0));
}

TEST_F(AnimTaskTest, CatchUpOnAClockBelowZeroStopsAtTheFirstDueTimeAhead) {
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

TEST_F(AnimTaskTest, MoreThanASecondLateResynchronisesFromNow) {
  Counter task;
  task.Schedule(100, true, false, true);
  Advance(1500);
  task.DoTask();
  EXPECT_EQ(task.calls, 1);
  EXPECT_EQ(task.GetNextDue(), 1600);
}

TEST_F(AnimTaskTest, CatchUpWithoutPeriodRunsOnce) {
  Counter task;
  task.Schedule(0, false, false, true);
  Advance(300);
  EXPECT_TRUE(task.DoTask());  // would spin forever if the due time never moved
  EXPECT_EQ(task.calls, 1);
}

TEST_F(AnimTaskTest, FromNowCountsFromTheRun) {
  Counter task;
  task.Schedule(100, true, true, true);
  Advance(250);
  task.DoTask();
  EXPECT_EQ(task.calls, 1);  // the next due time is now + period: never late
  EXPECT_EQ(task.GetNextDue(), 350);
}

TEST_F(AnimTaskTest, TasksOnAPausedClockWait) {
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

TEST_F(AnimTaskTest, SwitchingClocksKeepsLateness) {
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

}  // namespace
