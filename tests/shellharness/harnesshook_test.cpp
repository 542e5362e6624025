#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "engine/platform/shell/shelltest_testutil.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/module.h"
#include "oslayer/win32/window/window.h"

namespace {

using namespace shelltest;
using namespace win32;

class HarnessHookTest : public ShellScenarioTest {
 protected:
  void TearDown() override {
    for (const char* name : {"QX_TEST_HARNESS_LINE", "QX_TEST_HARNESS_WINDOW", "QX_TEST_HARNESS_SEEN"}) unsetenv(name);
    ShellScenarioTest::TearDown();
  }
};

// The harness sees the command line first and may replace it; every reader
// after it, the game main included, gets the replacement; at the end its
// window is sent the quit message.
TEST_F(HarnessHookTest, TheHarnessReplacesTheCommandLineAndHearsOfTheEnd) {
  harness::RecordingWindow harnessWindow(10, 10);
  char handle[32];
  std::snprintf(handle, sizeof handle, "%x", static_cast<unsigned>(HandleValue(harnessWindow.Handle())));
  std::string replacement = CommandLine("-from-harness");
  setenv("QX_TEST_HARNESS_WINDOW", handle, 1);
  setenv("QX_TEST_HARNESS_LINE", replacement.c_str(), 1);
  setenv("QX_TEST_HARNESS_SEEN", (mRoot + "/seen.txt").c_str(), 1);
  std::string gameLine;
  // First with a harness that someone else may change: it is never run. (One
  // test, so no other test of this program runs while the mode is changed.)
  const std::string harness = win32::GetProgramFolder() + "qxHarness.dll";
  ASSERT_EQ(chmod(harness.c_str(), 0757), 0);
  EXPECT_EQ(RunEngine("-original", [&](TPlatform*, const char* line) { gameLine = line; }), 0);
  ASSERT_EQ(chmod(harness.c_str(), 0755), 0);
  EXPECT_EQ(ReadFile(mRoot + "/seen.txt"), "");
  EXPECT_EQ(gameLine, "-original");
  EXPECT_TRUE(scenario().LogContains("qxHarness.dll refused: someone else may change it"));

  EXPECT_EQ(RunEngine("-original", [&](TPlatform*, const char* line) { gameLine = line; }), 0);
  EXPECT_EQ(ReadFile(mRoot + "/seen.txt"), "-original");
  EXPECT_EQ(gameLine, replacement);
  bool quitPosted = false;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    quitPosted |= msg.message == WM_QUIT && msg.hwnd == harnessWindow.Handle();
  }
  EXPECT_TRUE(quitPosted);
}

}  // namespace
