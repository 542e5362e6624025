#include "oslayer/win32/instancelock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "oslayer/win32/sync.h"
#include "oslayer/win32/tempfolder_testutil.h"
#include "oslayer/win32/window/window.h"

namespace win32 {
namespace {

// Points the lock folder at a fresh private folder and puts it back.
class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    mHadOld = old != nullptr;
    if (old) mOld = old;
    setenv("XDG_RUNTIME_DIR", mFolder.Root().c_str(), 1);
  }
  void TearDown() override {
    if (mHadOld) {
      setenv("XDG_RUNTIME_DIR", mOld.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }
  bool Exists(const std::string& name) const { return mFolder.Exists(name); }

  testing::TempFolder mFolder{"qx-instancelock"};
  std::string mOld;
  bool mHadOld = false;
};

TEST_F(InstanceLockTest, AnOwnedMutexHeldByAnotherProcessAlreadyExists) {
  const char* name = "cgamesx.exe_MUTEX";
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The first instance: claims the name and runs until told to end.
    CreateMutexA(nullptr, TRUE, name);
    const char status = GetLastError() == ERROR_SUCCESS ? 'y' : 'n';
    char ignored;
    if (write(ready[1], &status, 1) != 1 || read(done[0], &ignored, 1) < 0) _exit(2);
    _exit(0);
  }
  char status = 0;
  ASSERT_EQ(read(ready[0], &status, 1), 1);
  EXPECT_EQ(status, 'y');

  SetLastError(0);
  HANDLE second = CreateMutexA(nullptr, TRUE, name);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // The second instance does not own what it merely opened.
  EXPECT_FALSE(ReleaseMutex(second));
  CloseHandle(second);

  // The first instance ends: its claim goes with it.
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int exitStatus = 0;
  ASSERT_EQ(waitpid(child, &exitStatus, 0), child);
  EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0);
  HANDLE now = CreateMutexA(nullptr, TRUE, name);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(ReleaseMutex(now));
  CloseHandle(now);
  // Claiming again in the same process finds our own claim, not another's.
  HANDLE again = CreateMutexA(nullptr, TRUE, name);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(again);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// A byte from `fd` within `ms`; 0 when none came.
char ReadByte(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  char c = 0;
  if (poll(&p, 1, ms) != 1 || read(fd, &c, 1) != 1) return 0;
  return c;
}

// The second start finds the first instance's window by its class, though
// it lives in another process, and asks that process to bring it to the
// front: the first instance hears the request once, whichever of the two
// calls of the start-up made it. Other classes are not found, and once the
// first instance has ended there is nothing to find or ask.
TEST_F(InstanceLockTest, ASecondStartFindsTheFirstInstancesWindowAndAsksItToTheFront) {
  // A name of its own: a claim lasts as long as the process that made it.
  const char* name = "cgamesy.exe_MUTEX";
  int ready[2], asked[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(asked), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The first instance: claims the name with its window's class
    // announced, then reports each request to come to the front until told
    // to end (or the test has gone: its end of the pipe closes).
    close(done[1]);
    instancelock::PublishWindowClass("CGamesY.exe_WNDCLASS");
    CreateMutexA(nullptr, TRUE, name);
    if (write(ready[1], GetLastError() == ERROR_SUCCESS ? "y" : "n", 1) != 1) _exit(2);
    for (int turn = 0; turn < 12000; ++turn) {
      pollfd p{done[0], POLLIN, 0};
      if (poll(&p, 1, 5) == 1) _exit(0);
      if (instancelock::TakeFrontRequest() && write(asked[1], "f", 1) != 1) _exit(2);
    }
    _exit(3);
  }
  ASSERT_EQ(ReadByte(ready[0], 10000), 'y');

  SetLastError(0);
  HANDLE second = CreateMutexA(nullptr, TRUE, name);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(second);
  EXPECT_EQ(FindWindowA("cgamesy.exe_OTHERCLASS", nullptr), nullptr);
  EXPECT_EQ(FindWindowA("cgamesy.exe_WNDCLASS", "Some title"), nullptr);  // titles are not announced
  HWND other = FindWindowA("cgamesy.exe_WNDCLASS", nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(ReadByte(asked[0], 100), 0);  // found, not yet asked
  const struct {
    const char* call;
    std::function<BOOL()> ask;
  } kCalls[] = {
      {"SetForegroundWindow", [&] { return SetForegroundWindow(other); }},
      {"ShowWindow", [&] { return ShowWindow(other, SW_SHOWNORMAL); }},
  };
  for (const auto& c : kCalls) {
    SCOPED_TRACE(c.call);
    EXPECT_TRUE(c.ask());
    EXPECT_EQ(ReadByte(asked[0], 10000), 'f');
  }
  EXPECT_FALSE(ShowWindow(other, SW_MINIMIZE));  // only coming to the front is asked for
  EXPECT_EQ(ReadByte(asked[0], 100), 0);         // once each, and none for that

  ASSERT_EQ(write(done[1], "x", 1), 1);
  int exitStatus = 0;
  ASSERT_EQ(waitpid(child, &exitStatus, 0), child);
  EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0);
  EXPECT_EQ(FindWindowA("cgamesy.exe_WNDCLASS", nullptr), nullptr);
  EXPECT_FALSE(SetForegroundWindow(other));
  for (int fd : {ready[0], ready[1], asked[0], asked[1], done[0], done[1]}) close(fd);
}

TEST_F(InstanceLockTest, OnlyOwnedCreationsMakeLockFilesAndNamesStayInTheFolder) {
  HANDLE shared = CreateMutexA(nullptr, FALSE, "TSoundManagerMutex");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_FALSE(Exists("TSoundManagerMutex"));
  HANDLE owned = CreateMutexA(nullptr, TRUE, "prog_MUTEX");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(Exists("prog_MUTEX"));
  CloseHandle(shared);
  CloseHandle(owned);

  EXPECT_EQ(instancelock::LockFilePath("prog_MUTEX"), mFolder.Path("prog_MUTEX"));
  for (const char* bad : {"", ".", "..", "../escape", "a/b"}) {
    EXPECT_EQ(instancelock::LockFilePath(bad), "") << bad;
  }
  // A name that cannot be a file is still a mutex of this process.
  HANDLE odd = CreateMutexA(nullptr, TRUE, "../escape_MUTEX");
  EXPECT_NE(odd, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  struct stat info;
  EXPECT_NE(stat("/tmp/escape_MUTEX", &info), 0);
  CloseHandle(odd);
}

TEST_F(InstanceLockTest, ARelativeRuntimeFolderFallsBackToTmp) {
  setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
  EXPECT_EQ(instancelock::LockFilePath("x_MUTEX"), "/tmp/x_MUTEX");
}

}  // namespace
}  // namespace win32
