#include "Framework/src/tween/transformmanager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Framework/src/frameworktest_testutil.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "Framework/src/tween/tweentest_testutil.h"

namespace {

using tweentest::RecordingCallBack;
using tweentest::Target;

// Records the elapsed time of every update it gets.
class CountingInstruction : public TM_Instruction {
 public:
  CountingInstruction(uint32_t duration, std::vector<uint32_t>* log) : TM_Instruction(duration, 0, 1.0f), mLog(log) {}
  void Begin(TM_Transform*) override {}
  bool Update(uint32_t elapsed) override {
    mLog->push_back(elapsed);
    return elapsed < mEnd;
  }

 private:
  std::vector<uint32_t>* mLog;
};

class TransformManagerTest : public frameworktest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    StartFramework(false);
  }
  static TM_Step* StepOf(TM_Instruction* a, TM_Instruction* b = nullptr) {
    TM_Step* step = new TM_Step;
    step->Add(a);
    if (b) step->Add(b);
    return step;
  }
  // A step of one counting instruction.
  TM_Step* Counting(uint32_t duration, std::vector<uint32_t>* log) { return StepOf(new CountingInstruction(duration, log)); }
};

TEST_F(TransformManagerTest, StepsOfOneTargetRunOneAfterTheOther) {
  Target target;
  std::vector<uint32_t> first, second;
  mTweens->Add(&target.transform, Counting(100, &first));
  mTweens->Add(&target.transform, Counting(50, &second));
  EXPECT_EQ(mTweens->GetSequenceCount(), 1);
  EXPECT_FALSE(mClock->IsPaused(mTweens));
  Ticks(8);  // elapsed 0 .. 112: the first step ends on its eighth frame
  EXPECT_EQ(first.back(), 112u);
  EXPECT_TRUE(second.empty());
  Ticks(1);
  EXPECT_EQ(second, std::vector<uint32_t>{0});  // its own time, from the frame after
  Ticks(4);
  EXPECT_EQ(second, (std::vector<uint32_t>{0, 16, 32, 48, 64}));
  EXPECT_FALSE(mTweens->HasSequence(&target.transform));
  Ticks(1);
  EXPECT_TRUE(mClock->IsPaused(mTweens));  // nothing left: off the update list
}

// Callbacks may add steps, for their own target or for new ones, and remove
// sequences; each remaining sequence is updated exactly once per frame and
// a sequence made during the frame first runs on the next.
TEST_F(TransformManagerTest, CallbacksChangingSequencesNeitherSkipNorRepeatOthers) {
  enum Action { kRemoveSelf, kRemoveEarlier, kRemoveLater, kRemoveEarlierAndSelf, kAddOwn, kAddNew, kRemoveAll };
  const struct {
    const char* name;
    Action action;
    std::vector<std::string> alive;  // sequences left after the frame
  } cases[] = {
      {"remove self", kRemoveSelf, {"a", "c"}},
      {"remove earlier", kRemoveEarlier, {"c"}},
      {"remove later", kRemoveLater, {"a"}},
      {"remove earlier and self", kRemoveEarlierAndSelf, {"c"}},
      {"add own step", kAddOwn, {"a", "b", "c"}},
      {"add new target", kAddNew, {"a", "c", "d"}},
      {"remove all", kRemoveAll, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, Target> targets;
    std::map<std::string, std::vector<uint32_t>> logs;
    RecordingCallBack callback;
    for (const char* name : {"a", "b", "c"}) mTweens->Add(&targets[name].transform, Counting(name[0] == 'b' ? 40 : 500, &logs[name]));
    targets["b"].transform.callback = &callback;
    callback.onComplete = [&](TM_Transform* self) {
      switch (c.action) {
        case kRemoveSelf: mTweens->Remove(self); break;
        case kRemoveEarlier: mTweens->Remove(&targets["a"].transform); break;
        case kRemoveLater: mTweens->Remove(&targets["c"].transform); break;
        case kRemoveEarlierAndSelf:
          mTweens->Remove(&targets["a"].transform);
          mTweens->Remove(self);
          break;
        case kAddOwn: mTweens->Add(self, Counting(500, &logs["b"])); break;
        case kAddNew: mTweens->Add(&targets["d"].transform, Counting(500, &logs["d"])); break;
        case kRemoveAll: mTweens->Remove(nullptr); break;
      }
    };
    Ticks(4);  // b's step ends at elapsed 48, on the fourth frame
    ASSERT_EQ(callback.times.size(), 1u);
    const size_t cUpdates = (c.action == kRemoveLater || c.action == kRemoveAll) ? 3 : 4;
    EXPECT_EQ(logs["a"].size(), 4u);
    EXPECT_EQ(logs["c"].size(), cUpdates);
    EXPECT_TRUE(logs["d"].empty());
    std::vector<std::string> alive;
    for (auto& [name, target] : targets) {
      if (mTweens->HasSequence(&target.transform)) alive.push_back(name);
    }
    EXPECT_EQ(alive, c.alive);
    Ticks(1);
    if (c.action == kAddNew) { EXPECT_EQ(logs["d"], std::vector<uint32_t>{0}); }
    if (c.action == kAddOwn) { EXPECT_EQ(logs["b"].back(), 0u); }
    for (const std::string& name : c.alive) EXPECT_EQ(logs[name].size(), name == "d" ? 1u : 5u);
    mTweens->Remove(nullptr);
  }
}

TEST_F(TransformManagerTest, PausedTargetResumesAtTheSameElapsedTime) {
  Target paused, running;
  std::vector<uint32_t> pausedLog, runningLog;
  mTweens->Add(&paused.transform, Counting(1000, &pausedLog));
  mTweens->Add(&paused.transform, Counting(100, &pausedLog));
  mTweens->Add(&running.transform, Counting(10000, &runningLog));
  Ticks(10);
  EXPECT_EQ(pausedLog.back(), 144u);
  mTweens->Pause(&paused.transform);
  Run(5000);
  EXPECT_EQ(pausedLog.size(), 10u);
  mTweens->Resume(&paused.transform);
  Ticks(1);
  // 5 s later by the clock, one frame later by the step.
  EXPECT_EQ(pausedLog.back(), 160u);
  EXPECT_GT(runningLog.back(), 5000u);
  pausedLog.clear();
  while (pausedLog.empty() || pausedLog.back() < 1000) Ticks(1);
  pausedLog.clear();
  Ticks(1);
  EXPECT_EQ(pausedLog, std::vector<uint32_t>{0});  // the next step starts afresh
}

// The global pause remembers what it paused: targets paused on their own,
// before or during it, stay paused after the global resume.
TEST_F(TransformManagerTest, GlobalResumeResumesOnlyWhatTheGlobalPausePaused) {
  Target a, b, c;
  std::vector<uint32_t> aLog, bLog, cLog;
  mTweens->Add(&a.transform, Counting(100000, &aLog));
  mTweens->Add(&b.transform, Counting(100000, &bLog));
  mTweens->Add(&c.transform, Counting(100000, &cLog));
  Ticks(2);
  mTweens->Pause(&a.transform);
  mTweens->Pause(nullptr);
  mTweens->Pause(nullptr);
  EXPECT_TRUE(mClock->IsPaused(mTweens));
  mTweens->Pause(&c.transform);
  Run(1000);
  EXPECT_EQ(aLog.size() + bLog.size() + cLog.size(), 6u);
  mTweens->Resume(nullptr);
  EXPECT_FALSE(mClock->IsPaused(mTweens));
  Ticks(1);
  EXPECT_EQ(aLog.size(), 2u);
  EXPECT_EQ(bLog, (std::vector<uint32_t>{0, 16, 32}));
  EXPECT_EQ(cLog.size(), 2u);
  mTweens->Resume(&a.transform);
  Ticks(1);
  EXPECT_EQ(aLog.back(), 32u);
}

TEST_F(TransformManagerTest, LoopingSequenceRestartsWithTheStartValuesItCaptured) {
  Target target;
  RecordingCallBack callback;
  target.transform.callback = &callback;
  target.spec.alpha = 0.25f;
  TM_Step* step = StepOf(new TM_Alpha(64, 0, kTweenCurrent, 1.0f, 1.0f));
  mTweens->Add(&target.transform, step);
  mTweens->SetLoop(&target.transform);
  Ticks(5);  // elapsed 0..64: the round ends
  EXPECT_EQ(target.spec.alpha, 1.0f);
  EXPECT_EQ(callback.times.size(), 1u);  // told at the end of every round
  Ticks(1);
  EXPECT_EQ(target.spec.alpha, 0.25f);  // the captured start, not the current 1.0
  Ticks(1);
  EXPECT_NEAR(target.spec.alpha, 0.25 + 0.75 * 16 / 64.0, 1e-6);
  Ticks(3);
  EXPECT_EQ(callback.times.size(), 2u);
  EXPECT_TRUE(mTweens->HasSequence(&target.transform));
}

TEST_F(TransformManagerTest, PingPongMoveSwingsBetweenItsEndsInHalves) {
  Target target;
  target.spec.SetPosition(100, 50);
  mTweens->AddPingPongMove(&target.transform, 1001, TVec2(600, 50), 1.0f);
  TM_Step* step = mTweens->Find(&target.transform)->steps[0];
  ASSERT_EQ(step->instructions.size(), 2u);
  for (TM_Instruction* half : step->instructions) EXPECT_EQ(half->GetDuration(), 500u);
  EXPECT_EQ(step->instructions[0]->GetDelay(), 500u);  // back, in the first slot
  EXPECT_EQ(step->instructions[1]->GetDelay(), 0u);
  Ticks(1);
  int rounds = 0;
  while (rounds < 3) {
    Ticks(1);
    const TM_Step* running = mTweens->Find(&target.transform)->steps[0];
    const uint32_t elapsed = Now() - running->startTime;
    const float x = target.Position().x;
    if (elapsed == 0) {
      ++rounds;
      EXPECT_EQ(x, 100.0f);
    } else if (elapsed < 500) {
      EXPECT_NEAR(x, 100 + 500 * elapsed / 500.0, 1e-3);
    } else if (elapsed < 1000) {
      EXPECT_NEAR(x, 600 - 500 * (elapsed - 500) / 500.0, 1e-3);
    } else {
      EXPECT_EQ(x, 100.0f);  // the round has ended exactly where it began
    }
    EXPECT_EQ(target.Position().y, 50.0f);
  }
}

TEST_F(TransformManagerTest, RemovingEverythingLeavesTheUpdateListUntilTheNextAdd) {
  Target a, b;
  RecordingCallBack callback;
  a.transform.callback = &callback;
  std::vector<uint32_t> log;
  mTweens->Add(&a.transform, Counting(30, &log));
  mTweens->Add(&b.transform, Counting(30, &log));
  mTweens->Remove(nullptr);
  EXPECT_TRUE(mClock->IsPaused(mTweens));
  Ticks(3);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(callback.times.empty());  // a removed target is not told
  mTweens->Remove(&a.transform);  // nothing to remove: nothing happens
  mTweens->Add(&a.transform, Counting(30, &log));
  EXPECT_FALSE(mClock->IsPaused(mTweens));
  Ticks(3);
  EXPECT_EQ(log, (std::vector<uint32_t>{0, 16, 32}));
  EXPECT_EQ(callback.times.size(), 1u);
}

// Losing the focus pauses every tween on the next tick; the time away does
// not count once the focus is back.
TEST_F(TransformManagerTest, FocusLossPausesTweensAndTheTimeAwayDoesNotCount) {
  Target target;
  mTweens->Add(&target.transform, StepOf(new TM_Alpha(1000, 0, 0.0f, 1.0f, 1.0f)));
  Ticks(11);  // elapsed 160
  EXPECT_NEAR(target.spec.alpha, 0.16, 1e-6);
  Machine().SetForeground(false);
  Ticks(1);
  EXPECT_TRUE(mTweens->IsPaused());
  EXPECT_NEAR(target.spec.alpha, 0.16, 1e-6);  // the tick that saw the loss updated nothing
  Run(3000);
  EXPECT_NEAR(target.spec.alpha, 0.16, 1e-6);
  Machine().SetForeground(true);
  Ticks(1);
  EXPECT_FALSE(mTweens->IsPaused());
  // Paused at the loss tick (176), resumed 3 s later: one frame on.
  EXPECT_NEAR(target.spec.alpha, 0.176, 1e-6);
}

}  // namespace
