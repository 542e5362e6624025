#include "oslayer/win32/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "oslayer/win32/clock.h"
#include "oslayer/win32/thread.h"

namespace win32 {
namespace {

// Unique names: tests run in parallel processes, but also share one process
// when run together.
std::string Name(const char* base) {
  return std::string(base) + ":" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

TEST(MutexTest, NamedMutexIsSharedRecursiveForItsOwnerAndFreedWithItsLastHandle) {
  std::string name = Name("TSoundManagerMutex");
  HANDLE a = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE b = CreateMutexA(nullptr, TRUE, name.c_str());
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE c = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
  ASSERT_NE(c, nullptr);
  EXPECT_NE(a, b);

  EXPECT_EQ(WaitForSingleObject(a, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);  // same mutex, same owner
  // Another thread cannot take it until both holds are released.
  auto tryOther = [&] {
    DWORD r = 0;
    std::thread([&] {
      r = WaitForSingleObject(c, 0);
      if (r == WAIT_OBJECT_0) ReleaseMutex(c);
    }).join();
    return r;
  };
  EXPECT_EQ(tryOther(), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(a));
  EXPECT_EQ(tryOther(), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(c));
  EXPECT_EQ(tryOther(), WAIT_OBJECT_0);
  EXPECT_FALSE(ReleaseMutex(a));  // not the owner any more
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

  EXPECT_TRUE(CloseHandle(a));
  EXPECT_TRUE(CloseHandle(b));
  EXPECT_TRUE(CloseHandle(c));
  EXPECT_FALSE(CloseHandle(c));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The last handle gone, the name is free again.
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_FAILED);
}

TEST(MutexTest, InitialOwnerHoldsItAndUnnamedMutexesAreDistinct) {
  HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
  HANDLE other = CreateMutexA(nullptr, TRUE, nullptr);
  DWORD r = 0;
  std::thread([&] { r = WaitForSingleObject(m, 0); }).join();
  EXPECT_EQ(r, WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(other));
  EXPECT_FALSE(ReleaseMutex(other));
  CloseHandle(m);
  CloseHandle(other);
}

TEST(MutexTest, ThreadThatEndsHoldingItAbandonsIt) {
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  // The system reuses the identities of finished threads: a new thread must
  // not find itself the owner already, but take the abandoned mutex once.
  for (int i = 0; i < 20; ++i) {
    std::thread([&] {
      ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
      ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // held twice
    }).join();
    DWORD first = 0, second = 0;
    BOOL released = FALSE, releasedAgain = TRUE;
    std::thread([&] {
      first = WaitForSingleObject(m, 0);
      released = ReleaseMutex(m);
      releasedAgain = ReleaseMutex(m);  // the dead owner's holds are gone
      second = WaitForSingleObject(m, 0);
      ReleaseMutex(m);
    }).join();
    EXPECT_EQ(first, WAIT_ABANDONED) << i;
    EXPECT_TRUE(released);
    EXPECT_FALSE(releasedAgain);
    EXPECT_EQ(second, WAIT_OBJECT_0);
    if (first != WAIT_ABANDONED) break;
  }
  // Released properly, a mutex is not abandoned.
  std::thread([&] {
    WaitForSingleObject(m, 0);
    ReleaseMutex(m);
  }).join();
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST(MutexTest, WaiterBlockedOnAnOwnerThatEndsTakesItAbandoned) {
  HANDLE m = CreateMutexA(nullptr, FALSE, Name("TSoundManagerMutex").c_str());
  std::atomic<bool> held{false}, finish{false};
  std::thread owner([&] {
    WaitForSingleObject(m, INFINITE);
    held = true;
    while (!finish) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  DWORD r = 0;
  std::thread waiter([&] {
    r = WaitForSingleObject(m, INFINITE);
    ReleaseMutex(m);
  });
  finish = true;
  owner.join();
  waiter.join();
  EXPECT_EQ(r, WAIT_ABANDONED);
  CloseHandle(m);
}

class VirtualWaitTest : public ::testing::Test {
 protected:
  void SetUp() override { clock::UseVirtual(1000); }
  void TearDown() override { clock::UseReal(); }
};

TEST_F(VirtualWaitTest, TimedWaitOnAHeldMutexTimesOutInVirtualTime) {
  HANDLE m = CreateMutexA(nullptr, FALSE, Name("TDXContextMouseMutex").c_str());
  std::atomic<bool> held{false}, done{false};
  std::thread holder([&] {
    WaitForSingleObject(m, INFINITE);
    held = true;
    while (!done) std::this_thread::yield();
    ReleaseMutex(m);
  });
  while (!held) std::this_thread::yield();
  EXPECT_EQ(WaitForSingleObject(m, 5), WAIT_TIMEOUT);
  EXPECT_EQ(clock::NowMs(), 1005u);  // the driving thread's wait moved time
  done = true;
  holder.join();
  EXPECT_EQ(WaitForSingleObject(m, 5), WAIT_OBJECT_0);
  ReleaseMutex(m);
  CloseHandle(m);
}

TEST_F(VirtualWaitTest, OtherThreadWaitsUntilVirtualDeadline) {
  HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> result{1234};
  std::atomic<bool> started{false};
  std::thread waiter([&] {
    started = true;
    result = WaitForSingleObject(e, 250);
  });
  // The deadline counts from the start of the wait: let it begin first.
  while (!started) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(result.load(), 1234u);  // real time alone does not time it out
  // On a loaded machine the waiter may take its start time only after an
  // advance; time moves on until its own deadline comes.
  const uint64_t before = clock::NowMs();
  while (result.load() == 1234u) {
    clock::Advance(250);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_TIMEOUT);
  EXPECT_GE(clock::NowMs() - before, 250u);
  CloseHandle(e);
}

TEST(EventTest, AutoResetLetsOneWaiterThroughManualResetAll) {
  HANDLE autoEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
  SetEvent(autoEvent);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  // A waiter blocked on another thread wakes when the event is set.
  DWORD r = 0;
  std::thread waiter([&] { r = WaitForSingleObject(autoEvent, INFINITE); });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  SetEvent(autoEvent);
  waiter.join();
  EXPECT_EQ(r, WAIT_OBJECT_0);
  EXPECT_FALSE(SetEvent(nullptr));
  CloseHandle(autoEvent);
  CloseHandle(manual);
}

}  // namespace
}  // namespace win32
