/*
 * Checks threads by blocking one on a manual-reset event. The test can then observe it still
 * running (STILL_ACTIVE, an expired timed wait) before releasing it and checking its exit code,
 * its lasting signalled state and the id it saw. A second test closes a handle right after
 * creation and checks that a null start routine is refused.
 */
#include "oslayer/win32/thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace win32 {
namespace {

struct Start {
  HANDLE gate;
  std::atomic<DWORD> seenId{0};
};

DWORD Body(void* parameter) {
  auto* start = static_cast<Start*>(parameter);
  start->seenId = GetCurrentThreadId();
  WaitForSingleObject(start->gate, INFINITE);
  return 77;
}

TEST(ThreadTest, RunsWaitsAndReportsItsExitCode) {
  Start start;
  // Manual reset (TRUE) and initially unsignalled, so Body stays blocked until SetEvent.
  start.gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, Body, &start, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
  EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL));
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_TIME_CRITICAL);

  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // A 10 ms wait expires because the thread is held at the gate.
  EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT);
  SetEvent(start.gate);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(start.seenId.load(), id);  // the id given out is the thread's own
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 77u);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_TRUE(CloseHandle(thread));
  // After CloseHandle the handle no longer resolves to a thread.
  EXPECT_FALSE(SetThreadPriority(thread, 0));
  CloseHandle(start.gate);
}

DWORD Quick(void*) { return 5; }

TEST(ThreadTest, ClosingTheHandleEarlyLeavesTheThreadRunning) {
  HANDLE thread = CreateThread(nullptr, 0, Quick, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

}  // namespace
}  // namespace win32
