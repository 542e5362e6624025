/*
 * Tests the platform facade: its timer against virtual time and host pauses, its two task lists,
 * the missing sound factory, the order of shell build and teardown, forwarding to the shell, and
 * behaviour with no shell. A probe shell records what it sees at each stage. A task that reads the
 * facade from its destructor checks that tasks are deleted while the facade and its record can
 * still be reached. The shell is global, so each test that registers one clears it again at the
 * end.
 */
#include "engine/platform/platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/platform/gamestate/hoststate.h"
#include "engine/platform/platformshell.h"
#include "engine/platform/task.h"
#include "engine/platform/virtualtime_testutil.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/message.h"

namespace {

// The fixture supplies mPlatform and Advance, which moves the virtual clock.
class PlatformTest : public VirtualTimeTest {};

TEST_F(PlatformTest, TimerCountsFromTheRecordAndSkipsHostPauses) {
  EXPECT_EQ(TPlatform::GetInstance(), mPlatform);
  // The record takes its time base when it is made, so the timer starts at 0.
  EXPECT_EQ(TPlatform::GetTimer(), 0);
  Advance(250);
  EXPECT_EQ(mPlatform->GetTimer(), 250);
  int paused = 0;
  // The pause source is read on each GetTimer call, so changing paused later changes the result.
  SetHostPausedTimeSource([&] { return paused; });
  Advance(100);
  paused = 100;  // the host held the game for all of it
  // 250 plus the 100 advanced, less the 100 paused, gives 250.
  EXPECT_EQ(TPlatform::GetTimer(), 250);
  mPlatform->Sleep(40);  // the driving thread's sleep moves virtual time
  // 390 ms have passed in all; less the 100 paused, that gives 290.
  EXPECT_EQ(TPlatform::GetTimer(), 290);
}

// Counts its runs; never finishes.
struct Counter : TTask {
  bool DoTask() override {
    ++calls;
    return true;
  }
  int calls = 0;
};

TEST_F(PlatformTest, RestoreTasksAndFrameTasksAreSeparateLists) {
  auto* frame = new Counter;
  auto* restore = new Counter;
  mPlatform->AddTask(frame);
  mPlatform->AddRestoreTask(restore);
  EXPECT_TRUE(mPlatform->GetTaskList()->Contains(frame));
  EXPECT_FALSE(mPlatform->GetTaskList()->Contains(restore));
  // Running the restore list touches only the restore task, so the frame counter stays 0.
  mPlatform->GetRestoreTasks()->RunAll(0);
  EXPECT_EQ(restore->calls, 1);
  EXPECT_EQ(frame->calls, 0);
  EXPECT_TRUE(mPlatform->RemoveRestoreTask(restore));
  // A second removal finds nothing and answers false.
  EXPECT_FALSE(mPlatform->RemoveRestoreTask(restore));
  // Once removed, the task is no longer in the list, so the test deletes it itself; the frame task
  // is deleted by the facade's destructor.
  delete restore;
  // A new record starts with no sound manager and a mouse lock mode of 0.
  EXPECT_EQ(mPlatform->GetSoundManager(), nullptr);
  EXPECT_EQ(mPlatform->GetMouseLockMode(), 0);
}

// The sound layer lives above the facade and registers how to make its
// manager; until it has, asking for sound answers no and makes nothing.
TEST_F(PlatformTest, NoSoundWithoutTheSoundLayersFactory) {
  // No factory is registered in this test, so no manager is made.
  EXPECT_FALSE(mPlatform->CreateSoundManager());
  EXPECT_EQ(mPlatform->GetSoundManager(), nullptr);
}

struct ShellProbe : TPlatformShell {
  void Build(TPlatform* platform) override {
    // True only if the instance is already published and the record attached when Build runs.
    built = TPlatform::GetInstance() == platform && platform->GetRecord() != nullptr;
  }
  void Teardown(TPlatform* platform) override {
    // Still whole: the managers can be reached for their teardown.
    tornDown = TPlatform::GetInstance() == platform && platform->GetRecord() != nullptr;
  }
  // A task count of 0 here shows the per-frame tasks were deleted before this stage.
  void TeardownRecord(TPlatform* platform) override {
    // The record's own parts go once nothing can reach them through the facade.
    recordTornDown = TPlatform::GetInstance() == nullptr && platform->GetRecord() != nullptr &&
                     platform->GetRecord()->tasks.Count() == 0;
  }
  // Answers idle, so a forwarded call can be told apart from the no-shell quit.
  void GetEvent(TPlatform*, TEvent* event) override { event->type = kEventIdle; }
  void SetDisplay(TPlatform*, int width, int height, bool fullScreen) override {
    display = std::to_string(width) + "x" + std::to_string(height) + (fullScreen ? " full" : " window");
  }
  bool StringToClipboard(TPlatform*, TStr text) override {
    clipboard = text.CStr();
    return true;
  }
  bool built = false;
  bool tornDown = false;
  bool recordTornDown = false;
  std::string display;
  std::string clipboard;
};

TEST(PlatformInstanceTest, ShellBuildsAfterTheInstanceAndTearsDownFirst) {
  ShellProbe shell;
  SetPlatformShell(&shell);
  auto* platform = new TPlatform(new TPlatformRecord);
  // Adding a task makes the empty list at TeardownRecord show a deletion and not an empty start.
  platform->AddTask(new Counter);
  EXPECT_TRUE(shell.built);
  EXPECT_FALSE(shell.tornDown);
  delete platform;
  EXPECT_TRUE(shell.tornDown);
  EXPECT_TRUE(shell.recordTornDown);
  // The shell is global; clearing it keeps later tests shell-less.
  SetPlatformShell(nullptr);
}

TEST(PlatformInstanceTest, WindowOperationsForwardToTheShell) {
  ShellProbe shell;
  SetPlatformShell(&shell);
  {
    TPlatform platform(new TPlatformRecord);
    TEvent event;
    platform.GetEvent(&event);
    EXPECT_EQ(event.type, kEventIdle);
    platform.SetDisplay(800, 600, false);
    EXPECT_EQ(shell.display, "800x600 window");
    // The free function reaches the shell through the published instance.
    EXPECT_TRUE(StringToClipboard("copied"));
    EXPECT_EQ(shell.clipboard, "copied");
  }
  SetPlatformShell(nullptr);
}

// Lower layers' tests run the facade without a shell: its loop must end and
// nothing pretends to have a window or a display.
TEST(PlatformInstanceTest, WithoutAShellTheEventLoopQuitsAndThereIsNoWindow) {
  TPlatform platform(new TPlatformRecord);
  TEvent event;
  // Preset to idle, so a quit proves GetEvent overwrote it.
  event.type = kEventIdle;
  platform.GetEvent(&event);
  EXPECT_EQ(event.type, kEventQuit);
  EXPECT_FALSE(platform.CreateMainWindow());
  EXPECT_FALSE(platform.IsFullScreen());
  EXPECT_TRUE(platform.IsFrameDone());
  EXPECT_TRUE(platform.GetClipboardText().IsEmpty());
  EXPECT_FALSE(StringToClipboard("lost"));
  EXPECT_FALSE(IsDisplayValid());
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
  // Set after construction, so each reader sees it only if the record is still whole when that
  // reader is deleted.
  platform->GetRecord()->title = "Merlafund";
  platform->AddTask(new FacadeReader(&frameSeen));
  platform->AddRestoreTask(new FacadeReader(&restoreSeen));
  // Both readers seeing the title shows that each list was deleted while the instance was still
  // published.
  delete platform;
  EXPECT_EQ(frameSeen, "Merlafund");
  EXPECT_EQ(restoreSeen, "Merlafund");
}

TEST(PlatformInstanceTest, PostQuitEndsTheEventLoopWithItsCode) {
  TPlatform platform(new TPlatformRecord);
  platform.PostQuit(3);
  win32::MSG msg = {};
  // PostQuit puts a WM_QUIT on this thread's queue with the exit code in wParam.
  ASSERT_TRUE(win32::PeekMessageA(&msg, nullptr, 0, 0, win32::PM_REMOVE));
  EXPECT_EQ(msg.message, win32::WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  // Exactly one message was posted.
  EXPECT_FALSE(win32::PeekMessageA(&msg, nullptr, 0, 0, win32::PM_REMOVE));
}

TEST(PlatformInstanceTest, CreateGuidGivesFreshVersionFourGuids) {
  unsigned char a[16] = {}, b[16] = {};
  TPlatform::CreateGuid(a);
  TPlatform::CreateGuid(b);
  // The two calls must differ in at least one byte.
  EXPECT_NE(memcmp(a, b, 16), 0);
  EXPECT_EQ(a[7] >> 4, 4);  // Data3's high byte (little-endian) carries the version
}

TEST(PlatformInstanceTest, NoFacadeMeansRawSystemTime) {
  // The virtual clock reads 777 and no facade exists yet, so GetTimer returns the clock unchanged.
  win32::clock::UseVirtual(777);
  EXPECT_EQ(TPlatform::GetInstance(), nullptr);
  EXPECT_EQ(TPlatform::GetTimer(), 777);
  {
    TPlatform platform(new TPlatformRecord);
    EXPECT_EQ(TPlatform::GetInstance(), &platform);
  }
  // Leaving the scope clears the instance again.
  EXPECT_EQ(TPlatform::GetInstance(), nullptr);
  // Restores the real clock for the tests that follow.
  win32::clock::UseReal();
}

}  // namespace
