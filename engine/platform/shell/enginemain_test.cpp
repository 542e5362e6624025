#include "engine/platform/shell/enginemain.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/platform/gamestate.h"
#include "engine/platform/hoststate.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/platform/shell/mainwindow.h"
#include "engine/platform/shell/shelltest_testutil.h"
#include "engine/platform/stringtable.h"
#include "oslayer/win32/module.h"
#include "oslayer/win32/window.h"

namespace {

using namespace shelltest;
using namespace win32;

class EngineMainTest : public ShellScenarioTest {};

TEST_F(EngineMainTest, StartsUpRunsTheGameMainAndTearsDown) {
  SetConfig("gamename", "Quill");
  SetConfig("publisher", "Wendak");
  struct Seen {
    bool facade = false;
    bool window = false;
    bool sound = false;
    bool cwdIsWork = false;
    std::string commandLine;
    std::string userDir, commonDir, busCommandLine;
    std::string installKey, startupDir, title, version;
  } seen;
  std::string line = CommandLine("--stringtest");
  HWND window = nullptr;
  int code = RunEngine(line, [&](TPlatform* platform, const char* commandLine) {
    seen.facade = TPlatform::GetInstance() == platform;
    window = platform->GetRecord()->mainWindow;
    seen.window = IsWindow(window);
    seen.sound = platform->GetSoundManager() != nullptr;
    seen.commandLine = commandLine;
    char current[4096];
    GetCurrentDirectoryA(sizeof current, current);
    seen.cwdIsWork = current == mRoot;
    TGameState* bus = TGameState::GetInstance();
    seen.busCommandLine = bus->GetState("cmdline").CStr();
    seen.userDir = bus->GetState("userdatadir").CStr();
    seen.commonDir = bus->GetState("commondatadir").CStr();
    seen.installKey = GetConfig("installkey").CStr();
    seen.startupDir = GetConfig("startupdir").CStr();
    seen.title = platform->GetTitle().CStr();
    seen.version = platform->GetVersion().CStr();
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(seen.facade);
  EXPECT_TRUE(seen.window);
  EXPECT_TRUE(seen.sound);
  EXPECT_TRUE(seen.cwdIsWork);
  EXPECT_EQ(seen.commandLine, line);
  EXPECT_EQ(seen.busCommandLine, line);
  EXPECT_EQ(seen.userDir, mRoot + "/appdata/Wendak/Quill");
  EXPECT_EQ(seen.commonDir, mRoot + "/common/Wendak/Quill");
  EXPECT_EQ(seen.installKey, GetProgramFolder());
  EXPECT_EQ(seen.startupDir, mStartFolder);
  EXPECT_EQ(seen.title, "Quill");
  EXPECT_FALSE(seen.version.empty());

  // Everything is gone again.
  EXPECT_EQ(TPlatform::GetInstance(), nullptr);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(GetSettings().empty());
  EXPECT_EQ(mWindows.created, 1);
  EXPECT_EQ(mWindows.calls.front(), "install window script");
  EXPECT_EQ(mWindows.calls.back(), "delete window manager");

  // The log names the working folder, then the title and version.
  std::string log = ReadFile(mRoot + "/appdata/Wendak/Quill/logfile.txt");
  size_t switching = log.find(": Switching current directory to: " + mRoot + "\n");
  size_t version = log.find(": Quill, version " + seen.version + ".\n");
  EXPECT_NE(switching, std::string::npos) << log;
  EXPECT_NE(version, std::string::npos) << log;
  EXPECT_LT(switching, version);
}

}  // namespace
