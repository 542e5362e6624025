/*
 * Checks that a Scenario installs the headless backend on virtual time, gives a stable temp folder
 * and pumps posted messages to a recording window. After the scope it checks that the null
 * backend, the real clock, a deleted folder and no top-level windows are all back. The fixture
 * test checks the default start time and a desktop knob.
 */
#include "tests/harness/scenario.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "oslayer/win32/clock.h"
#include "oslayer/win32/desktop.h"

namespace harness {
namespace {

TEST(ScenarioHarness, InstallsHeadlessOnVirtualTimeAndPutsEverythingBack) {
  std::string folder;
  {
    Scenario scenario(5000);
    EXPECT_STREQ(backend::GetBackend().GetName(), "headless");
    EXPECT_TRUE(win32::clock::IsVirtual());
    EXPECT_EQ(scenario.Now(), 5000u);
    scenario.Step(250);
    // timeGetTime follows the virtual clock: 5000 + 250 = 5250.
    EXPECT_EQ(win32::timeGetTime(), 5250u);

    folder = scenario.TempFolder();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(scenario.TempFolder(), folder);

    RecordingWindow window(64, 48);
    EXPECT_TRUE(win32::IsWindow(window.Handle()));
    win32::PostMessageW(window.Handle(), win32::WM_USER + 7, 0, 0);
    auto taken = scenario.PumpMessages();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(window.Codes({win32::WM_USER + 7}).size(), 1u);
  }
  EXPECT_STREQ(backend::GetBackend().GetName(), "null");
  EXPECT_FALSE(win32::clock::IsVirtual());
  EXPECT_FALSE(std::filesystem::exists(folder));
  // The window is destroyed before the Scenario, in reverse order of declaration, so no top-level
  // window is left.
  EXPECT_EQ(win32::GetTopWindow(nullptr), nullptr);
}

class HarnessFixture : public ScenarioTest {};

TEST_F(HarnessFixture, GivesTheMachineKnobs) {
  machine().SetDesktop(800, 600, 32);
  EXPECT_EQ(win32::GetSystemMetrics(win32::SM_CXSCREEN), 800);
  scenario().Step(10);
  // The fixture's default start is 100000 ms, so one step of 10 gives 100010.
  EXPECT_EQ(scenario().Now(), 100010u);
}

}  // namespace
}  // namespace harness
