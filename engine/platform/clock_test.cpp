/*
 * Drives a clock with virtual time to check that it starts paused, counts from 0 on the first
 * Start, and reports and skips paused spans. It also checks that SetTime and Reset rebase it.
 */
#include "engine/platform/clock.h"

#include <gtest/gtest.h>

#include "engine/platform/virtualtime_testutil.h"

namespace {

class ClockTest : public VirtualTimeTest {};

TEST_F(ClockTest, PausedClockStandsStillAndResumesWhereItStopped) {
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
  // Reset leaves the clock paused but already started, so Start reports the 50 ms spent paused and
  // skips them, and the reading stays 0.
  EXPECT_EQ(clock.Start(), 50);
  EXPECT_EQ(clock.GetTime(), 0);
}

}  // namespace
