// Shared set-up of the display tests: the scenario harness (headless backend,
// virtual clock, log capture) whose machine's knobs go back after each test,
// and a recording main window.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/platform/enginescenario_testutil.h"
#include "engine/platform/settings.h"
#include "oslayer/win32/desktop.h"

namespace displaytest {

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mScenario = std::make_unique<harness::EngineScenario>();
    mWindow = std::make_unique<harness::RecordingWindow>(800, 600, 100, 50);
  }
  void TearDown() override {
    mWindow.reset();
    mScenario.reset();  // the machine's knobs go back with it
    win32::desktop::Configure(win32::desktop::Settings());
    ClearSettings();
  }
  harness::EngineScenario& scenario() { return *mScenario; }
  backend::HeadlessBackend& machine() { return mScenario->Backend(); }
  win32::HWND window() const { return mWindow->Handle(); }
  void Fail(dx::Call call, win32::HRESULT result, int skip = 0, int count = 1) {
    machine().Display().failures[static_cast<int>(call)] = dx::Failure{result, skip, count};
  }

  std::unique_ptr<harness::EngineScenario> mScenario;
  std::unique_ptr<harness::RecordingWindow> mWindow;
};

// One pixel of a surface as stored.
inline uint32_t SurfacePixel(dx::IDirectDrawSurface7* s, int x, int y) {
  dx::DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  if (s->Lock(nullptr, &d, dx::DDLOCK_WAIT, nullptr) != dx::DD_OK) return 0xDEADBEEF;
  const uint8_t* row = static_cast<const uint8_t*>(d.lpSurface) + y * d.lPitch;
  uint32_t v = d.ddpfPixelFormat.dwRGBBitCount == 32 ? reinterpret_cast<const uint32_t*>(row)[x]
                                                     : reinterpret_cast<const uint16_t*>(row)[x];
  s->Unlock(nullptr);
  return v;
}

inline void FillSurface(dx::IDirectDrawSurface7* s, win32::RECT* r, uint32_t value) {
  dx::DDBLTFX fx{};
  fx.dwSize = sizeof(fx);
  fx.dwFillColor = value;
  ASSERT_EQ(s->Blt(r, nullptr, nullptr, dx::DDBLT_COLORFILL | dx::DDBLT_WAIT, &fx), dx::DD_OK);
}

}  // namespace displaytest
