// A display handler on a platform record with a recording main window, a
// window manager, a private "common:" folder and an exit that only records.
#pragma once

#include <memory>
#include <string>

#include "engine/graphics/displaytest_testutil.h"
#include "engine/graphics/dxcontext.h"
#include "engine/graphics/dxdisplayhandler.h"
#include "engine/platform/filemap.h"
#include "engine/platform/platform.h"
#include "engine/ui/windowmanager.h"
#include "oslayer/win32/window.h"

namespace displaytest {

inline int gExitCode = 0;
inline int gExitCount = 0;
inline void RecordExit(int code) {
  gExitCode = code;
  ++gExitCount;
}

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
    record->windowManager = &windowManager;
    platform = std::make_unique<TPlatform>(record);
    win32::SetForegroundWindow(window());
    TDxDisplayHandler::SetExitFunction(RecordExit);
  }
  void TearDown() override {
    TDxDisplayHandler::Destroy();
    platform.reset();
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

  TWindowManager windowManager;
  std::unique_ptr<TPlatform> platform;
  TDxDisplayHandler* handler = nullptr;
};

}  // namespace displaytest
