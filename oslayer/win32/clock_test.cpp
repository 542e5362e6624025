#include "oslayer/win32/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

namespace win32 {
namespace {

class VirtualClockTest : public ::testing::Test {
 protected:
  void SetUp() override { clock::UseVirtual(5000); }
  void TearDown() override { clock::UseReal(); }
};

TEST_F(VirtualClockTest, DrivingThreadSleepMovesTime) {
  EXPECT_EQ(timeGetTime(), 5000u);
  Sleep(16);
  EXPECT_EQ(timeGetTime(), 5016u);
  EXPECT_EQ(GetTickCount(), 5016u);
}

TEST_F(VirtualClockTest, OtherThreadSleepWaitsForVirtualTime) {
  std::atomic<bool> started{false}, woke{false};
  std::thread sleeper([&] {
    started = true;
    Sleep(50);
    woke = true;
  });
  // The deadline counts from when the sleeper starts: time must not move
  // before then, however late the system runs the new thread.
  while (!started) std::this_thread::yield();
  // Real time passes, virtual time does not: the sleeper stays asleep.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(woke);
  clock::Advance(49);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(woke);
  clock::Advance(1);
  sleeper.join();
  EXPECT_TRUE(woke);
}

TEST_F(VirtualClockTest, CalendarStartsAtTheFixedDateAndFollowsVirtualTime) {
  const struct {
    uint64_t advanceMs;
    int64_t expectedSeconds;  // after this advance, counted from the fixed start
  } steps[] = {{0, 0}, {999, 0}, {1, 1}, {60000, 61}, {86400000, 86461}};
  for (const auto& step : steps) {
    clock::Advance(step.advanceMs);
    EXPECT_EQ(clock::CalendarSeconds(), clock::kVirtualCalendarStart + step.expectedSeconds) << step.advanceMs;
  }
  // A new virtual run starts the calendar again, whatever its start in ms.
  clock::UseVirtual(123456);
  EXPECT_EQ(clock::CalendarSeconds(), clock::kVirtualCalendarStart);
  Sleep(2500);
  EXPECT_EQ(clock::CalendarSeconds(), clock::kVirtualCalendarStart + 2);
}

TEST(RealClockTest, CalendarIsTheSystemsDate) {
  clock::UseReal();
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const int64_t now = clock::CalendarSeconds();
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
  EXPECT_GT(now, clock::kVirtualCalendarStart - 86400 * 365);  // not some small count from start-up
}

TEST_F(VirtualClockTest, ListenersSeeEveryAdvance) {
  uint64_t seen = 0;
  int id = clock::AddAdvanceListener([&](uint64_t now) { seen = now; });
  Sleep(7);
  EXPECT_EQ(seen, 5007u);
  clock::RemoveAdvanceListener(id);
  Sleep(3);
  EXPECT_EQ(seen, 5007u);
}

TEST_F(VirtualClockTest, DrivingThreadTimedWaitMovesTimeToDeadline) {
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lock(m);
  EXPECT_FALSE(clock::WaitOn(lock, cv, 100, [] { return false; }));
  EXPECT_EQ(clock::NowMs(), 5100u);
  EXPECT_TRUE(clock::WaitOn(lock, cv, 100, [] { return true; }));
  EXPECT_EQ(clock::NowMs(), 5100u);
}

TEST(RealClockTest, TimeIsMonotonicAndNonZero) {
  DWORD a = timeGetTime();
  Sleep(2);
  DWORD b = timeGetTime();
  EXPECT_GT(a, 0u);
  EXPECT_GE(b - a, 2u);
}

}  // namespace
}  // namespace win32
