// The scenario harness: one object per test that installs the headless
// backend on a virtual clock, gives access to its knobs and scripted input,
// steps time and provides a private temporary folder. Everything it changes
// is put back when it goes (real clock, null backend, no windows, no
// overrides). It needs only the platform stand-in; tests of the engine add
// the engine's log capture (engine/platform/enginescenario_testutil.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "oslayer/backend/headless/headlessbackend.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/window/window.h"

namespace harness {

class Scenario {
 public:
  explicit Scenario(uint64_t startMs = 100000);
  ~Scenario();
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  backend::HeadlessBackend& Backend() { return *mBackend; }

  // Virtual time: moves the clock on (timers, hovers and captured sound follow).
  void Step(uint64_t milliseconds);
  uint64_t Now() const;

  // Takes every waiting message of this thread through TranslateMessage and
  // DispatchMessageW, as a plain message loop would; answers them in order.
  std::vector<win32::MSG> PumpMessages();

  // A fresh folder of this test's own (removed at the end).
  const std::string& TempFolder();

 private:
  backend::HeadlessBackend* mBackend = nullptr;  // owned by the backend registry
  std::string mTemp;
};

// One message as a window procedure saw it.
struct SeenMessage {
  win32::HWND hwnd;
  win32::UINT message;
  win32::WPARAM wParam;
  win32::LPARAM lParam;
};

// A top-level window whose procedure records every message and then hands it
// to DefWindowProcW. Its client area is width x height at (x, y).
class RecordingWindow {
 public:
  RecordingWindow(int clientWidth, int clientHeight, int x = 100, int y = 80,
                  win32::DWORD style = 0x00CA0000 /* caption, sysmenu, minimize box */);
  ~RecordingWindow();
  win32::HWND Handle() const { return mWindow; }
  const std::vector<SeenMessage>& Seen() const;
  // The messages seen, restricted to the codes in `wanted` (all when empty).
  std::vector<win32::UINT> Codes(const std::vector<win32::UINT>& wanted = {}) const;
  void Clear();

 private:
  win32::HWND mWindow = nullptr;
};

// A fixture holding one scenario.
class ScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override { mScenario = std::make_unique<Scenario>(); }
  void TearDown() override { mScenario.reset(); }
  Scenario& scenario() { return *mScenario; }
  backend::HeadlessBackend& machine() { return mScenario->Backend(); }

 private:
  std::unique_ptr<Scenario> mScenario;
};

}  // namespace harness
