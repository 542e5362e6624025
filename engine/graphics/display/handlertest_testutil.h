// A display handler on a platform record with a recording main window, a
// stand-in window manager, a private "common:" folder and an exit that only
// records.
#pragma once

#include <memory>
#include <string>

#include "engine/graphics/display/displaytest_testutil.h"
#include "engine/graphics/display/dxcontext.h"
#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/gamestate/hoststate.h"
#include "engine/platform/platform.h"
#include "engine/platform/windowmanagerlink.h"
#include "oslayer/win32/window/window.h"

namespace displaytest {

inline int gExitCode = 0;
inline int gExitCount = 0;
inline void RecordExit(int code) {
  gExitCode = code;
  ++gExitCount;
}

// Stands in for the window manager: remembers redraw requests, and shows a
// movie or has a root window when a test says so.
class StandInWindowManager : public TWindowManagerLink {
 public:
  void Invalidate() override { redraw = true; }
  bool IsMoviePlaying() const override { return movie; }
  bool IsInputBlocked() const override { return inputBlocked; }
  bool GetRootWindowRect(TRect* out) const override {
    if (!hasRoot) return false;
    *out = root;
    return true;
  }

  bool redraw = true;
  bool movie = false;
  bool inputBlocked = false;
  bool hasRoot = false;
  TRect root;
};

class HandlerTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    gExitCode = 0;
    gExitCount = 0;
    ClearFileMap();  // names resolved by earlier tests point at their folders
    SetFileFolderRoots((scenario().TempFolder() + "/user").c_str(), scenario().TempFolder().c_str(), "");
    auto* record = new TPlatformRecord;
    record->mainWindow = window();
    SetWindowManagerLink(&windowManager);
    platform = std::make_unique<TPlatform>(record);
    win32::SetForegroundWindow(window());
    TDxDisplayHandler::SetExitFunction(RecordExit);
  }
  void TearDown() override {
    TDxDisplayHandler::Destroy();
    platform.reset();
    SetWindowManagerLink(nullptr);
    TDxDisplayHandler::SetExitFunction(nullptr);
    SetFileFolderRoots("", "", "");
    ClearFileMap();
    SetEngineCommandLine("");
    SetQuarbMode(false);
    DisplayTest::TearDown();
  }
  TPlatformRecord* record() { return platform->GetRecord(); }
  TDxDisplayHandler* Make() { return handler = TDxDisplayHandler::Create(); }
  TPlatformData* data() { return handler->GetData(); }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& b : machine().MessageBoxes()) texts.push_back(b.text);
    return texts;
  }
  // Writes the memory note as outside data would arrive.
  void WriteNote(const std::string& text);

  StandInWindowManager windowManager;
  std::unique_ptr<TPlatform> platform;
  TDxDisplayHandler* handler = nullptr;
};

}  // namespace displaytest
