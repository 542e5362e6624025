#include "Framework/src/tween/tminstruction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Framework/src/frameworktest_testutil.h"
#include "Framework/src/tween/tmstep.h"
#include "Framework/src/tween/tweentest_testutil.h"

namespace {

using tweentest::Progress;
using tweentest::RecordingCallBack;
using tweentest::Target;

constexpr float kTurn = -6.2831855f;

class TweenTest : public frameworktest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    StartFramework(false);
    mTarget.transform.callback = &mCallBack;
  }

  // Adds a step of one instruction, runs it to its end and checks the
  // target on every tick against `expect` (given the elapsed time); answers
  // the number of ticks it ran.
  int RunStep(TM_Instruction* instruction, const std::function<void(uint32_t elapsed)>& expect) {
    TM_Step* step = new TM_Step;
    step->Add(instruction);
    mTweens->Add(&mTarget.transform, step);
    Ticks(1);
    const uint32_t start = Now();
    int ticks = 1;
    for (;;) {
      expect(Now() - start);
      if (!mTweens->HasSequence(&mTarget.transform)) break;
      Ticks(1);
      ++ticks;
      if (ticks > 10000) {
        ADD_FAILURE() << "the step never ended";
        break;
      }
    }
    return ticks;
  }

  Target mTarget;
  RecordingCallBack mCallBack;
};

// Each property with each easing, on every frame, against the value the
// easing rule gives for that frame's elapsed time; the finishing frame
// applies the end value exactly and tells the callback.
TEST_F(TweenTest, EveryPropertyFollowsItsEasingAndEndsExactly) {
  const float easings[] = {1.0f, -0.5f, -0.75f};
  const struct {
    const char* name;
    std::function<TM_Instruction*(float easing)> make;
    std::function<void(const Target&, double p, bool ended)> check;
  } cases[] = {
      {"alpha", [](float e) { return new TM_Alpha(1000, 0, 0.2f, 0.9f, e); },
       [](const Target& t, double p, bool ended) {
         if (ended) {
           EXPECT_EQ(t.spec.alpha, 0.9f);
         } else {
           EXPECT_NEAR(t.spec.alpha, 0.2 + 0.7 * p, 1e-5);
         }
       }},
      {"scale", [](float e) { return new TM_Scale(1000, 0, 1.0f, 3.0f, e); },
       [](const Target& t, double p, bool ended) {
         const double v = ended ? 3.0 : 1.0 + 2.0 * p;
         EXPECT_NEAR(t.spec.matrix.m[0][0], v, 1e-4 * v);
         EXPECT_NEAR(t.spec.matrix.m[1][1], v, 1e-4 * v);
         EXPECT_NEAR(t.spec.matrix.m[0][1], 0.0, 1e-6);
         EXPECT_NEAR(t.transform.scale, v, 1e-5 * v);
       }},
      {"rotation", [](float e) { return new TM_Rotate(1000, 0, 0.0f, 0.375f, e); },
       [](const Target& t, double p, bool ended) {
         const double angle = (ended ? 0.375 : 0.375 * p) * kTurn;
         EXPECT_NEAR(t.spec.matrix.m[0][0], std::cos(angle), 1e-4);
         EXPECT_NEAR(t.spec.matrix.m[0][1], std::sin(angle), 1e-4);
         EXPECT_NEAR(t.spec.matrix.m[1][0], -std::sin(angle), 1e-4);
         if (ended) { EXPECT_EQ(t.transform.rotation, 0.375f); }
       }},
      {"move", [](float e) { return new TM_Move(1000, 0, TVec2(10, 20), TVec2(210, 120), e); },
       [](const Target& t, double p, bool ended) {
         if (ended) {
           EXPECT_EQ(t.Position(), TVec2(210, 120));
         } else {
           EXPECT_NEAR(t.Position().x, 10 + 200 * p, 1e-3);
           EXPECT_NEAR(t.Position().y, 20 + 100 * p, 1e-3);
         }
         EXPECT_EQ(t.spec.matrix.m[2][2], 1.0f);
       }},
  };
  for (const auto& c : cases) {
    for (float easing : easings) {
      SCOPED_TRACE(std::string(c.name) + " easing " + std::to_string(easing));
      mTarget.spec = TDrawSpec();
      mTarget.transform.scale = 1.0f;
      mTarget.transform.rotation = 0.0f;
      mCallBack.times.clear();
      double lastP = -1;
      const int ticks = RunStep(c.make(easing), [&](uint32_t elapsed) {
        const bool ended = elapsed >= 1000;
        const double p = ended ? 1.0 : Progress(elapsed, 0, 1000, easing);
        c.check(mTarget, p, ended);
        if (!ended) lastP = p;
      });
      EXPECT_EQ(ticks, 1000 / DeltaTime::kTickMs + 2);
      ASSERT_EQ(mCallBack.times.size(), 1u);
      EXPECT_EQ(mCallBack.times[0], Now());
      // The logistic curves leave a gap that the last frame closes at once.
      if (easing == -0.75f) { EXPECT_NEAR(lastP, 0.95, 0.01); }
      if (easing == -0.5f) { EXPECT_GT(lastP, 0.997); }
    }
  }
}

TEST_F(TweenTest, LogisticProgressStartsNearZeroAndCrossesHalfInTheMiddle) {
  TM_Alpha alpha(1000, 100, 0, 1, -0.5f);
  EXPECT_NEAR(alpha.ComputeProgress(100), 0.0025, 0.0001);
  EXPECT_FLOAT_EQ(alpha.ComputeProgress(600), 0.5f);
  EXPECT_NEAR(alpha.ComputeProgress(1100), 0.9975, 0.0001);
  TM_Alpha linear(1000, 100, 0, 1, 1.0f);
  EXPECT_FLOAT_EQ(linear.ComputeProgress(350), 0.25f);
}

TEST_F(TweenTest, ZeroDurationFinishesOnTheFirstUpdateWithTheEndValue) {
  const int ticks = RunStep(new TM_Move(0, 0, TVec2(1, 2), TVec2(30, 40), -0.5f),
                            [&](uint32_t) { EXPECT_EQ(mTarget.Position(), TVec2(30, 40)); });
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(mCallBack.times.size(), 1u);
}

TEST_F(TweenTest, StartValueSentinelTakesWhatTheTargetShows) {
  mTarget.spec.alpha = 0.4f;
  RunStep(new TM_Alpha(500, 0, kTweenCurrent, 1.0f, 1.0f), [&](uint32_t elapsed) {
    if (elapsed < 500) { EXPECT_NEAR(mTarget.spec.alpha, 0.4 + 0.6 * elapsed / 500.0, 1e-5); }
  });
  mTarget.spec.SetPosition(70, 80);
  RunStep(new TM_Move(500, 0, TVec2(kTweenCurrent, kTweenCurrent), TVec2(170, 80), 1.0f), [&](uint32_t elapsed) {
    if (elapsed < 500) { EXPECT_NEAR(mTarget.Position().x, 70 + 100 * elapsed / 500.0, 1e-3); }
    EXPECT_EQ(mTarget.Position().y, 80.0f);
  });
}

// A delayed instruction leaves the target alone until its delay has passed,
// and then runs its own time from there.
TEST_F(TweenTest, DelayedInstructionBeginsAtItsDelay) {
  mTarget.spec.alpha = 0.5f;
  RunStep(new TM_Alpha(400, 300, 0.0f, 1.0f, 1.0f), [&](uint32_t elapsed) {
    if (elapsed < 300) {
      EXPECT_EQ(mTarget.spec.alpha, 0.5f);
    } else if (elapsed < 700) {
      EXPECT_NEAR(mTarget.spec.alpha, (elapsed - 300) / 400.0, 1e-5);
    } else {
      EXPECT_EQ(mTarget.spec.alpha, 1.0f);
    }
  });
}

TEST_F(TweenTest, ScalesComposeThroughRatios) {
  mTarget.spec.matrix.m[0][0] = 0.5f;  // the owner's own scale stays underneath
  mTarget.spec.matrix.m[1][1] = 0.5f;
  RunStep(new TM_Scale(300, 0, 1.0f, 2.0f, 1.0f), [](uint32_t) {});
  EXPECT_NEAR(mTarget.spec.matrix.m[0][0], 1.0, 1e-5);
  RunStep(new TM_Scale(300, 0, kTweenCurrent, 1.0f, 1.0f), [](uint32_t) {});
  EXPECT_NEAR(mTarget.spec.matrix.m[0][0], 0.5, 1e-5);
  EXPECT_EQ(mTarget.transform.scale, 1.0f);
}

// Scaled down to nothing, a target still comes back: the scale is set
// directly, keeping the rotation it has.
TEST_F(TweenTest, ScaleComesBackFromZero) {
  mTarget.spec.SetPosition(40, mTarget.spec.Position().y);
  RunStep(new TM_Rotate(100, 0, 0.0f, 0.25f, 1.0f), [](uint32_t) {});
  RunStep(new TM_Scale(200, 0, 1.0f, 0.0f, 1.0f), [](uint32_t) {});
  EXPECT_EQ(mTarget.spec.matrix.m[0][0], 0.0f);
  EXPECT_EQ(mTarget.transform.scale, 0.0f);
  RunStep(new TM_Scale(200, 0, kTweenCurrent, 2.0f, 1.0f), [&](uint32_t elapsed) {
    if (elapsed >= 200) return;
    const double v = 2.0 * elapsed / 200.0;
    EXPECT_NEAR(mTarget.spec.matrix.m[0][1], v * std::sin(0.25 * kTurn), 1e-4);
  });
  const double angle = 0.25 * kTurn;
  EXPECT_NEAR(mTarget.spec.matrix.m[0][0], 2 * std::cos(angle), 1e-5);
  EXPECT_NEAR(mTarget.spec.matrix.m[0][1], 2 * std::sin(angle), 1e-5);
  EXPECT_NEAR(mTarget.spec.matrix.m[1][0], -2 * std::sin(angle), 1e-5);
  EXPECT_EQ(mTarget.spec.Position().x, 40.0f);
  // A scale starting from a given value at 0 is set directly as well.
  RunStep(new TM_Scale(100, 0, 1.0f, 0.0f, 1.0f), [](uint32_t) {});
  RunStep(new TM_Scale(100, 0, 1.5f, 1.0f, 1.0f), [&](uint32_t elapsed) {
    if (elapsed == 0) { EXPECT_NEAR(std::hypot(mTarget.spec.matrix.m[0][0], mTarget.spec.matrix.m[0][1]), 1.5, 1e-5); }
  });
  EXPECT_NEAR(std::hypot(mTarget.spec.matrix.m[0][0], mTarget.spec.matrix.m[0][1]), 1.0, 1e-5);
}

TEST_F(TweenTest, RotationOfOneTurnComesFullCircle) {
  bool sawHalf = false;
  RunStep(new TM_Rotate(1000, 0, 0.0f, 1.0f, 1.0f), [&](uint32_t elapsed) {
    if (elapsed >= 496 && elapsed <= 504) {
      EXPECT_NEAR(mTarget.spec.matrix.m[0][0], -1.0, 1e-3);
      sawHalf = true;
    }
  });
  EXPECT_TRUE(sawHalf);
  EXPECT_EQ(mTarget.transform.rotation, 1.0f);
  EXPECT_NEAR(mTarget.spec.matrix.m[0][0], 1.0, 1e-4);
  EXPECT_NEAR(mTarget.spec.matrix.m[0][1], 0.0, 1e-4);
}

TEST_F(TweenTest, MoveWithOrientationFacesItsDirection) {
  RunStep(new TM_Move(200, 0, TVec2(0, 0), TVec2(0, 50), 1.0f, true), [](uint32_t) {});
  // Straight down the screen: pi/2 - atan2(0, 50) = pi/2.
  EXPECT_NEAR(mTarget.spec.matrix.m[0][0], 0.0, 1e-6);
  EXPECT_NEAR(mTarget.spec.matrix.m[0][1], 1.0, 1e-6);
}

// A path through (0, 0), (100, 0) and (100, 100): even speed over its
// length, so with linear easing the corner comes at half time.
class PathTest : public TweenTest {
 protected:
  void WritePath(const std::string& name, const std::string& text) {
    mFolder.Write("assets/" + name, text);
    BuildFileMap();
  }
  // The point `share` of the way along the corner path, shifted by `origin`.
  static TVec2 Along(double share, TVec2 origin = TVec2()) {
    const double d = 200 * share;
    return d <= 100 ? TVec2(origin.x + d, origin.y) : TVec2(origin.x + 100, origin.y + d - 100);
  }
  void ExpectNear(TVec2 a, TVec2 b, double tolerance = 1e-3) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
  }
};

TEST_F(PathTest, PathFileIsFollowedAtEvenSpeedWithEachEasing) {
  WritePath("paths/corner.txt", "0,0,100,0,\n100,100");
  for (float easing : {1.0f, -0.5f, -0.75f}) {
    SCOPED_TRACE(easing);
    bool sawCorner = false;
    auto* path = new TM_MovePath("paths/corner.txt", TVec2(kTweenCurrent, kTweenCurrent), false, 0, 2000, 0, easing);
    EXPECT_EQ(path->GetPointCount(), 3);
    RunStep(path, [&](uint32_t elapsed) {
      if (elapsed >= 2000) {
        EXPECT_EQ(mTarget.Position(), TVec2(100, 100));
        return;
      }
      ExpectNear(mTarget.Position(), Along(Progress(elapsed, 0, 2000, easing)));
      if (easing == 1.0f && elapsed >= 992 && elapsed <= 1008) {
        ExpectNear(mTarget.Position(), TVec2(100, 0), 1.0);
        sawCorner = true;
      }
    });
    if (easing == 1.0f) { EXPECT_TRUE(sawCorner); }
  }
}

TEST_F(PathTest, PathFileShiftedToAnOriginAndStartedPartWay) {
  WritePath("paths/corner.txt", "0,0,100,0,100,100");
  const TVec2 origin(300, 200);
  // Half way along: the move starts at the corner and ends 1000 ms early.
  auto* path = new TM_MovePath("paths/corner.txt", origin, false, 0.5f, 2000, 0, 1.0f);
  const int ticks = RunStep(path, [&](uint32_t elapsed) {
    if (elapsed + 1000 >= 2000) {
      EXPECT_EQ(mTarget.Position(), TVec2(400, 300));
      return;
    }
    ExpectNear(mTarget.Position(), Along(0.5 + elapsed / 2000.0, origin));
  });
  EXPECT_EQ(ticks, 1000 / DeltaTime::kTickMs + 2);
}

// Repeated points (segments of no length) are dropped, so no position is
// ever NaN; the path behaves as the one without them.
TEST_F(PathTest, ZeroLengthSegmentsAreDropped) {
  WritePath("paths/repeats.txt", "0,0,0,0,100,0,100,0,100,0,100,100,100,100");
  auto* path = new TM_MovePath("paths/repeats.txt", TVec2(kTweenCurrent, kTweenCurrent), false, 0, 2000, 0, 1.0f);
  EXPECT_EQ(path->GetPointCount(), 3);
  RunStep(path, [&](uint32_t elapsed) {
    EXPECT_FALSE(std::isnan(mTarget.Position().x) || std::isnan(mTarget.Position().y));
    if (elapsed < 2000) ExpectNear(mTarget.Position(), Along(elapsed / 2000.0));
  });
  EXPECT_EQ(mTarget.Position(), TVec2(100, 100));
}

// Paths that cannot run are reported and leave the target where it is; the
// step still ends, so the callback is told.
TEST_F(PathTest, PathsThatCannotRunAreReportedAndDoNotMoveTheTarget) {
  WritePath("paths/point.txt", "5,5,7");
  WritePath("paths/empty.txt", "");
  WritePath("paths/same.txt", "3,4,3,4");
  const struct {
    const char* file;
    const char* logged;
  } cases[] = {
      {"paths/missing.txt", "ERROR:paths/missing.txt   FILE:tminstruction LINE:235"},
      {"paths/empty.txt", "ERROR:Unable to read file   FILE:tminstruction LINE:245"},
      {"paths/point.txt", "ERROR:Path needs two points: paths/point.txt   FILE:tminstruction LINE:"},
      {"paths/same.txt", "ERROR:Path needs two points: paths/same.txt   FILE:tminstruction LINE:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    mScenario->ClearLog();
    mCallBack.times.clear();
    mTarget.spec.SetPosition(11, 12);
    auto* path = new TM_MovePath(c.file, TVec2(kTweenCurrent, kTweenCurrent), true, 0, 1000, 0, 1.0f);
    EXPECT_EQ(path->GetPointCount(), 0);
    EXPECT_EQ(mScenario->LogLines().size(), 1u);
    EXPECT_TRUE(mScenario->LogContains(c.logged));
    EXPECT_EQ(RunStep(path, [](uint32_t) {}), 1);
    EXPECT_EQ(mTarget.Position(), TVec2(11, 12));
    EXPECT_EQ(mTarget.spec.matrix.m[0][0], 1.0f);
    EXPECT_EQ(mCallBack.times.size(), 1u);
  }
  mScenario->ClearLog();
  TM_MovePath fromPoints(std::vector<TVec2>{TVec2(1, 1)}, 1000, 0, 1.0f);
  EXPECT_TRUE(mScenario->LogContains("ERROR:Path needs two points: points"));
}

// Started at its very end, a path has no segment left: it finishes at once
// on its last point.
TEST_F(PathTest, PathStartedAtItsEndFinishesOnItsLastPoint) {
  const std::vector<TVec2> points = {TVec2(0, 0), TVec2(10, 0), TVec2(10, 10)};
  EXPECT_EQ(RunStep(new TM_MovePath(points, 1000, 1.0f, 1.0f), [](uint32_t) {}), 1);
  EXPECT_EQ(mTarget.Position(), TVec2(10, 10));
  EXPECT_EQ(RunStep(new TM_MovePath(points, 1000, 5.0f, -0.5f), [](uint32_t) {}), 1);
  EXPECT_EQ(mTarget.Position(), TVec2(10, 10));
}

// With orientation the heading turns to face the path, a tenth of the way
// per frame, and the matrix always shows the heading the target keeps.
TEST_F(PathTest, OrientedPathTurnsTheTargetTowardItsDirection) {
  WritePath("paths/long.txt", "0,0,100,0,100,3000");
  auto* path = new TM_MovePath("paths/long.txt", TVec2(kTweenCurrent, kTweenCurrent), true, 0, 3100, 0, 1.0f);
  float previous = 0;
  RunStep(path, [&](uint32_t elapsed) {
    const float heading = mTarget.transform.rotation;
    EXPECT_NEAR(mTarget.spec.matrix.m[0][0], std::cos(heading), 1e-4);
    EXPECT_NEAR(mTarget.spec.matrix.m[0][1], std::sin(heading), 1e-4);
    if (elapsed < 80) { EXPECT_NEAR(heading, 0.0, 1e-6); }  // along +x
    if (elapsed > 200 && elapsed < 3000) {
      EXPECT_GE(heading, previous - 1e-6f);  // turning toward pi/2 (down the screen)
    }
    previous = heading;
  });
  EXPECT_NEAR(mTarget.transform.rotation, 1.5707964, 1e-3);
}

}  // namespace
