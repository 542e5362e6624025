#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Framework/src/animatedbitmap.h"
#include "Framework/src/animatedbitmap_testutil.h"
#include "Framework/src/tween/tweentest_testutil.h"

namespace bitmaptest {
namespace {

// --- Moves -------------------------------------------------------------------

// Ticks of 10 ms until the move's repeat pause is over, checking the
// position against the straight line at every tick.
TEST_F(BitmapTest, AMoveRunsAlongItsLineAndRepeatsAfterItsPause) {
  const struct {
    const char* what;
    const char* move;
    bool repeats;
  } cases[] = {
      {"repeating", "{ startx = 100, starty = 50, endx = 300, endy = 150, time = 400, delaymin = 60, delaymax = 60 }",
       true},
      {"delaymin -1: once", "{ startx = 100, starty = 50, endx = 300, endy = 150, time = 400, delaymin = -1 }",
       false},
      {"wrap false: once", "{ startx = 100, starty = 50, endx = 300, endy = 150, time = 400, wrap = false }", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnimatedBitmap* bitmap = FromTable(std::string("{ move = ") + c.move + " }");
    const uint32_t start = Now() + 10;  // the move begins with the next tick
    // The pause is counted down from the frame after the move ended, and the
    // repeat starts in the frame after it reached 0.
    const uint32_t restart = start + 400 + 60 + 10;
    for (uint32_t t = start; t <= restart + 200; t += 10) {
      Step(10);
      const TVec2 p = bitmap->GetPosition();
      float fraction = 1.0f;
      if (t < start + 400) {
        fraction = static_cast<float>(t - start) / 400.0f;
      } else if (c.repeats && t >= restart) {
        fraction = static_cast<float>(t - restart) / 400.0f;
      }
      ASSERT_NEAR(p.x, 100 + 200 * fraction, 1e-3) << "at " << t - start;
      ASSERT_NEAR(p.y, 50 + 100 * fraction, 1e-3) << "at " << t - start;
    }
    EXPECT_EQ(HasTweens(bitmap), c.repeats);
    delete bitmap;
  }
}

TEST_F(BitmapTest, ARandomMoveStartsPartWayAndTakesTheMatchingShareOfItsTime) {
  Step(1234);
  // The generator is seeded with the frame clock's time as the move is read.
  TRandom random;
  random.Seed(Now());
  const float u = random.NextFloat();
  const float from = 100 + 400 * u;
  const int time = static_cast<int>(1000 * (1.0f - u));
  AnimatedBitmap* bitmap =
      FromTable("{ move = { startx = 100, endx = 500, starty = 7, endy = 7, time = 1000, random = true,"
                " delaymin = 0, delaymax = 0 } }");
  Step(10);
  EXPECT_NEAR(bitmap->GetPosition().x, from, 1e-3);
  Advance(time / 2 / 10 * 10);
  const float elapsed = static_cast<float>(time / 2 / 10 * 10);
  EXPECT_NEAR(bitmap->GetPosition().x, from + (500 - from) * elapsed / static_cast<float>(time), 1e-2);
  // The repeat covers the whole line again, from the frame after the end.
  while (HasTweens(bitmap) && bitmap->GetPosition().x != 500) Step(10);
  Step(10);
  EXPECT_NEAR(bitmap->GetPosition().x, 100, 1e-3);
}

TEST_F(BitmapTest, AFadeAfterAMoveWaitsForItAndEndsItsRepeats) {
  AnimatedBitmap* bitmap = FromTable(
      "{ move = { startx = 0, endx = 100, time = 200, delaymin = 0, delaymax = 0 },"
      "  fade = { startalpha = 0.5, endalpha = 0, time = 100 } }");
  EXPECT_EQ(bitmap->GetTransform()->callback, nullptr);
  EXPECT_FLOAT_EQ(bitmap->GetSpec().alpha, 0.5f);
  Advance(210);  // the first tick begins the move
  EXPECT_EQ(bitmap->GetPosition().x, 100);
  EXPECT_FLOAT_EQ(bitmap->GetSpec().alpha, 0.5f);  // the move's step ran first
  Advance(110);
  EXPECT_EQ(bitmap->GetSpec().alpha, 0);
  Advance(500);
  EXPECT_FALSE(HasTweens(bitmap));
  EXPECT_EQ(bitmap->GetPosition().x, 100);
}

TEST_F(BitmapTest, AnOffsetMovesThePictureAndTheRepeatsWithIt) {
  AnimatedBitmap* bitmap = FromTable("{ move = { startx = 0, starty = 0, endx = 100, endy = 0, time = 100 } }");
  Advance(110);  // the first tick begins the move
  EXPECT_EQ(bitmap->GetPosition().x, 100);
  bitmap->SetOffset(50, 20);
  EXPECT_EQ(bitmap->GetPosition().x, 50);
  EXPECT_EQ(bitmap->GetPosition().y, 20);
  Step(10);  // the pause (0) is over: the repeat begins at the new place
  EXPECT_EQ(bitmap->GetPosition().x, 50);
  Advance(50);
  EXPECT_NEAR(bitmap->GetPosition().x, 50 + 100 * 0.5f, 1e-3);
  EXPECT_EQ(bitmap->GetPosition().y, 20);
}

// --- Rotation ------------------------------------------------------------------

// The swing of the description: out to +0.05 turn in 500 ms, a 200 ms wait,
// back to -0.05 turn in 500 ms, a 1000 ms wait, and out again.
TEST_F(BitmapTest, ASwingEasesOutAndBackWithItsPauses) {
  AnimatedBitmap* bitmap = FromTable(
      "{ rotate = { rotation = 0, oscillatestart = -0.05, oscillateend = 0.05, duration = 500,"
      " rotatemidpause = 200, rotateafterpause = 1000 } }");
  struct Leg {
    uint32_t begin;
    float from, to;
  };
  const uint32_t t0 = Now() + 10;
  const Leg legs[] = {{t0, 0.0f, 0.05f}, {t0 + 700, 0.05f, -0.05f}, {t0 + 2200, -0.05f, 0.05f}};
  auto expected = [&](uint32_t t) {
    float value = 0;
    for (const Leg& leg : legs) {
      if (t < leg.begin) break;
      const uint32_t elapsed = t - leg.begin;
      value = elapsed >= 500 ? leg.to
                             : leg.from + (leg.to - leg.from) *
                                              static_cast<float>(tweentest::Progress(elapsed, 0, 500, -0.5f));
    }
    return value;
  };
  for (uint32_t t = t0; t < t0 + 2500; t += 10) {
    Step(10);
    ASSERT_NEAR(bitmap->GetTransform()->rotation, expected(t), 1e-5) << "at " << t - t0;
  }
}

TEST_F(BitmapTest, ASpinTurnsEvenlyAndStartsOverAfterEachStep) {
  AnimatedBitmap* bitmap = FromTable("{ rotate = { rotation = 1, duration = 1000, delay = 100 } }");
  Advance(90);
  EXPECT_FALSE(HasTweens(bitmap));  // the delay
  Step(10);
  EXPECT_TRUE(HasTweens(bitmap));
  const uint32_t t0 = Now();
  Advance(250);
  EXPECT_NEAR(bitmap->GetTransform()->rotation, 0.25f * (Now() - t0) / 250.0f, 1e-5);
  Advance(750);
  EXPECT_FLOAT_EQ(bitmap->GetTransform()->rotation, 1.0f);
  // The next step starts from 0 in the following frame.
  Step(10);
  Advance(500);
  EXPECT_NEAR(bitmap->GetTransform()->rotation, 0.5f, 1e-5);
}

// --- Opacity -------------------------------------------------------------------

TEST_F(BitmapTest, OpacityAlternatesOrWandersBetweenItsBounds) {
  AnimatedBitmap* alternating =
      FromTable("{ alpha = { minopacity = 0.2, maxopacity = 0.8, minpause = 100, maxpause = 100 } }");
  AnimatedBitmap* wandering = FromTable(
      "{ alpha = { randomopacity = true, minopacity = 0.3, maxopacity = 0.6, minpause = 0, maxpause = 0 } }");
  std::set<float> seen;
  const uint32_t t0 = Now() + 10;
  for (uint32_t t = t0; t < t0 + 1000; t += 10) {
    Step(10);
    // The first change comes in the first frame, then one every 100 ms.
    const float expected = ((t - t0) / 100) % 2 == 0 ? 0.2f : 0.8f;
    ASSERT_FLOAT_EQ(alternating->GetSpec().alpha, expected) << "at " << t - t0;
    const float a = wandering->GetSpec().alpha;
    ASSERT_GE(a, 0.3f);
    ASSERT_LT(a, 0.6f);
    seen.insert(a);
  }
  EXPECT_GT(seen.size(), 50u);
}

// --- Paths -----------------------------------------------------------------------

TEST_F(BitmapTest, APathIsFollowedOnceOrInLoopsWithTheirPause) {
  WriteFiles({"paths/corner.txt"}, "0,0,100,0,\n100,100");
  // On the path's two legs, 1000 ms each.
  auto onPath = [](uint32_t elapsed) {
    if (elapsed >= 2000) return TVec2(100, 100);
    if (elapsed < 1000) return TVec2(0.1f * elapsed, 0);
    return TVec2(100, 0.1f * (elapsed - 1000));
  };
  const struct {
    const char* path;
    uint32_t delay;
    bool loops;
  } cases[] = {
      {"{ filename = 'paths/corner.txt', duration = 2000, loop = false, delay = 300 }", 300, false},
      {"{ filename = 'paths/corner.txt', duration = 2000, delaybetweenloop = 300 }", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    AnimatedBitmap* bitmap = FromTable(std::string("{ path = ") + c.path + " }");
    const uint32_t t0 = Now() + 10;
    const uint32_t second = t0 + 2000 + 300;  // a loop's next pass
    for (uint32_t t = t0; t < t0 + 3500; t += 10) {
      Step(10);
      uint32_t elapsed = t < t0 + c.delay ? 0 : t - t0 - c.delay;
      if (c.loops && t >= second) elapsed = t - second;
      const TVec2 p = bitmap->GetPosition();
      const TVec2 q = onPath(elapsed);
      ASSERT_NEAR(p.x, q.x, 1e-2) << "at " << t - t0;
      ASSERT_NEAR(p.y, q.y, 1e-2) << "at " << t - t0;
    }
    EXPECT_EQ(HasTweens(bitmap), c.loops);
    delete bitmap;
  }
}

// The path table's "rotate" is a flag (the description's "rotate" is a
// table): with it the picture turns toward its way, a tenth of the
// difference per frame.
TEST_F(BitmapTest, APathTurnsThePictureAlongItsWayOnlyWhenAsked) {
  WriteFiles({"paths/corner.txt"}, "0,0,100,0,100,100");
  for (bool rotate : {true, false}) {
    SCOPED_TRACE(rotate);
    AnimatedBitmap* bitmap = FromTable(std::string("{ path = { filename = 'paths/corner.txt', duration = 2000,") +
                                       " loop = false, rotate = " + (rotate ? "true" : "false") + " } }");
    Advance(1000);
    EXPECT_NEAR(bitmap->GetTransform()->rotation, 0, 1e-5);  // heading along +x
    Advance(900);
    EXPECT_NEAR(bitmap->GetTransform()->rotation, rotate ? M_PI / 2 : 0, rotate ? 0.01 : 1e-5);
    delete bitmap;
  }
}

// --- Sounds ----------------------------------------------------------------------

TEST_F(BitmapTest, SoundsPlayWhenTheirMotionStartsAndOnceMoreAfterTheirDelay) {
  WriteSteady("sfx/chime.ogg", 4.0);
  const struct {
    const char* description;
    int atOnce;
    uint32_t extraAt;  // ms after the start of the one extra play
  } cases[] = {
      {"{ move = { endx = 10, time = 5000, wrap = false, sound = 'sfx/chime.ogg', sounddelay = 300 } }", 1, 300},
      {"{ move = { endx = 10, time = 5000, wrap = false, delay = 200, sound = 'sfx/chime.ogg', sounddelay = 300 } }",
       0, 500},
      {"{ path = { filename = 'p.txt', loop = false, delay = 500, sound = 'sfx/chime.ogg', sounddelay = 200 } }", 1,
       700},
      {"{ alpha = { minpause = 10000, maxpause = 10000, delay = 100, sound = 'sfx/chime.ogg', sounddelay = 50 } }", 0,
       150},
  };
  WriteFiles({"p.txt"}, "0,0,1,1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    AnimatedBitmap* bitmap = FromTable(c.description);
    const int first = Plays("chime");
    EXPECT_EQ(first, c.atOnce);
    // The opacity's first change (with its play) comes in the first frame.
    const int atStart = first + (std::string(c.description).find("alpha") != std::string::npos ? 1 : 0);
    Advance(static_cast<int>(c.extraAt) - 10);
    EXPECT_EQ(Plays("chime"), atStart);
    Advance(20);
    EXPECT_EQ(Plays("chime"), atStart + 1);
    Advance(1000);
    EXPECT_EQ(Plays("chime"), atStart + 1);
    delete bitmap;
    EXPECT_EQ(Plays("chime"), -1);  // unregistered with its bitmap
  }
}

// --- Careless tables ------------------------------------------------------------

// Times far outside the int range, negative or not numbers at all read as
// whole milliseconds without overflowing, and the bitmap keeps running.
TEST_F(BitmapTest, TimesOutsideTheIntRangeNeitherOverflowNorStall) {
  WriteFrames("anim/bird_", 2);
  WriteSteady("sfx/chime.ogg", 1.0);
  AnimatedBitmap* bitmap = FromTable(
      "{ image = 'anim/bird_', framespeed = 0/0, x = 1e30, y = -1e30, layer = 1e12, flags = -1e20,"
      "  move = { endx = 10, time = 1e15, delay = -1e15, delaymin = -1e12, delaymax = 1e12,"
      "           sound = 'sfx/chime.ogg', sounddelay = -1e15 },"
      "  rotate = { rotation = 1, duration = -1e10, delay = -1e12, sound = 'sfx/chime.ogg', sounddelay = -1e12 },"
      "  alpha = { minpause = -1e12, maxpause = 1e12, delay = 1e12, sound = 'sfx/chime.ogg', sounddelay = 1e12 },"
      "  path = { filename = 'nowhere.txt', duration = 1e12, delaybetweenloop = -1e12 } }");
  EXPECT_FALSE(bitmap->IsAnimating());
  Advance(200);
  EXPECT_EQ(bitmap->GetFrame(), 0);
  delete bitmap;
}

}  // namespace
}  // namespace bitmaptest
