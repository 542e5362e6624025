// The scenario harness (tests/harness) for tests of the engine and above: the
// headless machine on a virtual clock, plus the engine's log lines captured
// while it runs. The capture starts after the machine is set up and ends
// before it is taken down.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/log.h"
#include "tests/harness/scenario.h"

namespace harness {

class EngineScenario : public Scenario {
 public:
  explicit EngineScenario(uint64_t startMs = 100000) : Scenario(startMs) {}

  // Log lines written while the scenario runs.
  std::vector<std::string> LogLines() const { return mLog.Lines(); }
  bool LogContains(const std::string& text) const { return mLog.Contains(text); }
  void ClearLog() { mLog.Clear(); }

 private:
  TLogCapture mLog;
};

// A fixture holding one engine scenario.
class EngineScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override { mScenario = std::make_unique<EngineScenario>(); }
  void TearDown() override { mScenario.reset(); }
  EngineScenario& scenario() { return *mScenario; }
  backend::HeadlessBackend& machine() { return mScenario->Backend(); }

 private:
  std::unique_ptr<EngineScenario> mScenario;
};

}  // namespace harness
