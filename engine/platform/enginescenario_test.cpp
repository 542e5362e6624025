/*
 * Checks that EngineScenario swaps in the headless backend and captures log lines only while it
 * lives. Afterwards the null backend is back, and a fresh capture sees the later line alone.
 */
#include "engine/platform/enginescenario_testutil.h"

#include <gtest/gtest.h>

namespace harness {
namespace {

TEST(EngineScenarioHarness, CapturesTheLogOnlyWhileItRuns) {
  {
    EngineScenario scenario(5000);
    EXPECT_STREQ(backend::GetBackend().GetName(), "headless");
    LogPrintf("Window does NOT have topmost style");
    EXPECT_TRUE(scenario.LogContains("topmost style"));
    EXPECT_EQ(scenario.LogLines().size(), 1u);
    scenario.ClearLog();
    EXPECT_TRUE(scenario.LogLines().empty());
  }
  TLogCapture after;
  LogPrintf("after the scenario");
  EXPECT_EQ(after.Lines().size(), 1u);
  EXPECT_STREQ(backend::GetBackend().GetName(), "null");
}

}  // namespace
}  // namespace harness
