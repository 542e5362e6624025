// Window tests that draw: the window-system fixture on a headless 800 x 600
// display with an asset cache and the "common:" file root in the test's
// temporary folder, paced frames, a back-buffer pixel probe, coloured probe
// windows and pictures written as PNG files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/picturefile_testutil.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/files/filemap.h"
#include "engine/ui/windowtest_testutil.h"
#include "oslayer/directx/knobs.h"
#include "oslayer/win32/window/window.h"

namespace windowtest {

inline constexpr uint32_t kRed = 0xFF0000;
inline constexpr uint32_t kGreen = 0x00FF00;
inline constexpr uint32_t kBlue = 0x0000FF;
inline constexpr uint32_t kYellow = 0xFFFF00;
inline constexpr uint32_t kGrey = 0x808080;

inline TColor ColorOf(uint32_t rgb) {
  return TColor{((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, 1.0f};
}

// A window that fills its rectangle with one colour and notes each draw.
class TColorWindow : public TProbe<TWindow> {
 public:
  TColorWindow(Journal* journal, const char* name, const TRect& rect, uint32_t rgb)
      : TProbe<TWindow>(journal, name, rect), mColor(ColorOf(rgb)) {}
  void Draw() override {
    mDraws->push_back(std::string(GetName().CStr()) + ".Draw");
    TRenderer::Existing()->FillRect(GetLocalRect(), mColor);
  }
  Journal* mDraws = nullptr;

 private:
  TColor mColor;
};

// Brings the main window to the front and opens an 800 x 600 windowed
// display on it, its clip stack covering the display as setting the
// display does.
inline void OpenTestDisplay(win32::HWND window) {
  win32::SetForegroundWindow(window);
  TRenderer* renderer = TRenderer::Instance();
  renderer->GetDisplayHandler()->SetDisplay(800, 600, false, true, false, false);
  ASSERT_TRUE(renderer->GetDisplayHandler()->IsDisplayUsable());
  renderer->PopClipRect();
  renderer->PushClipRect(TRect(0, 0, 800, 600));
}

class WindowDrawTest : public WindowSystemTest {
 protected:
  void SetUp() override {
    WindowSystemTest::SetUp();
    dx::ResetKnobs();
    ClearFileMap();
    SetFileFolderRoots((scenario().TempFolder() + "/user").c_str(), scenario().TempFolder().c_str(), "");
    mRecord->assetManager = &mAssets;
    mWindow = std::make_unique<harness::RecordingWindow>(800, 600, 100, 50);
    mRecord->mainWindow = mWindow->Handle();
    OpenTestDisplay(mWindow->Handle());
    MakeRoot();
  }
  void TearDown() override {
    delete manager;  // its windows go while the renderer still exists
    manager = nullptr;
    mRecord->windowManager = nullptr;
    TRenderer::Destroy();
    mRecord->assetManager = nullptr;
    mWindow.reset();
    SetFileFolderRoots("", "", "");
    ClearFileMap();
    dx::ResetKnobs();
    WindowSystemTest::TearDown();
  }
  TColorWindow* Colored(TWindow* parent, const char* name, const TRect& rect, uint32_t rgb) {
    auto* window = new TColorWindow(&journal, name, rect, rgb);
    window->mDraws = &draws;
    parent->AddChild(window, true);
    return window;
  }
  // One paced frame; answers the draws it made.
  Journal Frame() {
    draws.clear();
    scenario().Step(TWindowManager::kForegroundDrawInterval);
    manager->Invalidate();
    Send(kEventIdle);
    return draws;
  }
  // Log lines of the test so far that contain `text`.
  std::vector<std::string> LogLinesWith(const std::string& text) {
    std::vector<std::string> found;
    for (const std::string& line : scenario().LogLines())
      if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
  }
  uint32_t Pixel(int x, int y) { return machine().PixelAt(x, y) & 0xFFFFFF; }

  // Writes common:<name> as a PNG picture whose pixels `paint` gives as
  // 0xAARRGGBB.
  template <class Painter>
  void WritePicture(const std::string& name, int width, int height, Painter paint) {
    WritePictureFile(scenario().TempFolder() + "/" + name, width, height, paint);
  }

  Journal draws;
  TAssetManager mAssets;
  std::unique_ptr<harness::RecordingWindow> mWindow;
};

}  // namespace windowtest
