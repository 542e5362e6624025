/*
 * Runs EngineMain end to end through the ShellScenarioTest fixture and checks what a run leaves
 * behind. Each test sets its settings, then calls RunEngine (or EngineMain directly) with a
 * command line and a game-main body. It looks at the facade, the bus, the settings, the log,
 * stderr and the message boxes the fixture's machine records, both from inside the body during the
 * run and after it returns. Settings must be set again before every run, because each run ends
 * with them cleared. The second fixture adds Start, which answers the exit code together with
 * whether the game main ran.
 */
#include "engine/platform/shell/enginemain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/fatalerror.h"
#include "engine/platform/gamestate/gamestate.h"
#include "engine/platform/gamestate/hoststate.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/platform/shell/mainwindow.h"
#include "engine/platform/shell/shelltest_testutil.h"
#include "engine/platform/stringtable.h"
#include "oslayer/win32/module.h"
#include "oslayer/win32/msgbox.h"
#include "oslayer/win32/thread.h"
#include "oslayer/win32/window/window.h"

namespace {

using namespace shelltest;
using namespace win32;

class EngineMainTest : public ShellScenarioTest {};

TEST_F(EngineMainTest, StartsUpRunsTheGameMainAndTearsDown) {
  // The game name and publisher set here build the expected data folders below: publisher first,
  // then game name.
  SetConfig("gamename", "Quill");
  SetConfig("publisher", "Wendak");
  struct Seen {
    bool facade = false;
    bool window = false;
    bool sound = false;
    bool renderer = false;
    bool cursorThread = false;
    bool cwdIsWork = false;
    std::string commandLine;
    std::string userDir, commonDir, busCommandLine;
    std::string installKey, startupDir, title, version;
  } seen;
  std::string line = CommandLine("--stringtest");
  HWND window = nullptr;
  // Everything is read inside the game main, while the facade, window, cursor thread and bus still
  // exist; after RunEngine returns, all of them have been torn down.
  int code = RunEngine(line, [&](TPlatform* platform, const char* commandLine) {
    seen.facade = TPlatform::GetInstance() == platform;
    window = platform->GetRecord()->mainWindow;
    seen.window = IsWindow(window);
    seen.sound = platform->GetSoundManager() != nullptr;
    seen.renderer = TRenderer::Existing() != nullptr && TDxDisplayHandler::Instance() != nullptr;
    DWORD state = 0;
    HANDLE thread = platform->GetRecord()->cursorThread;
    // STILL_ACTIVE as the exit code means the cursor thread started in CreatePlatformRecord is
    // still running while the game runs.
    seen.cursorThread = thread && GetExitCodeThread(thread, &state) && state == STILL_ACTIVE;
    seen.commandLine = commandLine;
    char current[4096];
    GetCurrentDirectoryA(sizeof current, current);
    // The expected folder is mRoot, which the log below names as the "-wd=" target, so the line
    // CommandLine builds is expected to switch there.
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
  EXPECT_TRUE(seen.renderer);
  EXPECT_TRUE(seen.cursorThread);
  EXPECT_TRUE(seen.cwdIsWork);
  EXPECT_EQ(seen.commandLine, line);
  EXPECT_EQ(seen.busCommandLine, line);
  EXPECT_EQ(seen.userDir, mRoot + "/appdata/Wendak/Quill");
  EXPECT_EQ(seen.commonDir, mRoot + "/common/Wendak/Quill");
  // EngineMain stores the short path of the program folder as installkey, so here the short and
  // long forms are expected to be equal.
  EXPECT_EQ(seen.installKey, GetProgramFolder());
  EXPECT_EQ(seen.startupDir, mStartFolder);
  EXPECT_EQ(seen.title, "Quill");
  EXPECT_FALSE(seen.version.empty());

  // Everything is gone again.
  EXPECT_EQ(TPlatform::GetInstance(), nullptr);
  EXPECT_FALSE(IsWindow(window));
  // TeardownRecord clears the settings, so even the game name and publisher set above are gone.
  EXPECT_TRUE(GetSettings().empty());
  EXPECT_EQ(mWindows.created, 1);
  // The first window-system call is Build's InstallWindowScript and the last is Teardown's
  // DeleteWindowManager, which comes after the cursor thread has stopped.
  EXPECT_EQ(mWindows.calls.front(), "install window script");
  EXPECT_EQ(mWindows.calls.back(), "delete window manager");
  EXPECT_FALSE(mWindows.cursorThreadAtDelete);
  EXPECT_EQ(TRenderer::Existing(), nullptr);
  EXPECT_EQ(TDxDisplayHandler::Instance(), nullptr);

  // The log names the working folder, then the title and version.
  std::string log = ReadFile(mRoot + "/appdata/Wendak/Quill/logfile.txt");
  size_t switching = log.find(": Switching current directory to: " + mRoot + "\n");
  size_t version = log.find(": Quill, version " + seen.version + ".\n");
  EXPECT_NE(switching, std::string::npos) << log;
  EXPECT_NE(version, std::string::npos) << log;
  // The switching line is logged in EngineMain right after LogInit, before the facade exists;
  // Build logs the title and version, so that line must come later.
  EXPECT_LT(switching, version);
}

}  // namespace

namespace {

using namespace shelltest;
using namespace win32;

class EngineStartTest : public ShellScenarioTest {
 protected:
  // Runs the engine; answers its exit code and whether the game main ran.
  std::pair<int, bool> Start(const std::string& switches, bool allowMultiple = false) {
    bool ran = false;
    // allowMultiple goes to EngineMain unchanged; a "--multiple" or "-wnd=" switch forces it on
    // there.
    int code = RunEngine(CommandLine(switches), [&](TPlatform*, const char*) { ran = true; }, allowMultiple);
    return {code, ran};
  }
  std::string ClassName() {
    char path[4096];
    GetModuleFileNameA(nullptr, path, sizeof path);
    // InstanceName with "_WNDCLASS" appended, as CreatePlatformRecord names the window class
    // (there from the short module path).
    return std::string(InstanceName(path).CStr()) + "_WNDCLASS";
  }
};

TEST_F(EngineStartTest, ASecondInstanceBringsTheFirstToTheFrontAndEnds) {
  // The machine is made to report the instance mutex as already held, with a window of this class
  // to be found.
  machine().SetInstanceRunning(true, ClassName());
  HWND other = machine().GetOtherInstanceWindow();
  ASSERT_NE(other, nullptr);
  SetConfig("gamename", "Quill");
  testing::internal::CaptureStderr();
  // CreatePlatformRecord answers null, so EngineMain returns 0 without running the game main.
  EXPECT_EQ(Start(""), std::make_pair(0, false));
  // The player who started it again hears why no new window opens.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Quill is already running: its window is asked to come to the front.\n");
  EXPECT_EQ(GetForegroundWindow(), other);
  EXPECT_TRUE(scenario().LogLines().empty());  // no log was started
  // Either the switch or the caller's flag skips the mutex check, so the same machine state now
  // lets the game run.
  EXPECT_EQ(Start("--multiple"), std::make_pair(0, true));
  EXPECT_EQ(Start("", true), std::make_pair(0, true));
}

// Without a window of the other instance to be found, it is still said.
TEST_F(EngineStartTest, ASecondInstanceWithoutAWindowToRaiseSaysItRuns) {
  // No class is given here, so FindWindowA finds nothing and only the shorter line is printed.
  machine().SetInstanceRunning(true);
  SetConfig("gamename", "Quill");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Start(""), std::make_pair(0, false));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quill is already running.\n");
}

// A game that a fatal content error ended tells the player so: one line on
// stderr with the error and the log's place, the same text in a box over the
// game's window, and an exit code that says it failed. A game that simply
// quits says nothing and ends well.
TEST_F(EngineStartTest, AFatalErrorIsToldOnStderrAndInABoxAndTheRunFails) {
  const struct {
    const char* name;
    const char* error;  // null: an ordinary quit
    int code;
  } kCases[] = {
      {"ordinary quit", nullptr, 0},
      {"fatal error", "itemsTable (gameplay, line 120)", 1},
      {"ordinary quit after a failed run", nullptr, 0},
  };
  // The third case comes after the fatal one: ResetRunState clears the noted error at the end of
  // each run, so a plain quit afterwards again ends with 0.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SetConfig("gamename", "Quill");
    // Boxes are counted against the number before this run, because the machine keeps the boxes of
    // earlier cases.
    const size_t boxesBefore = machine().MessageBoxes().size();
    testing::internal::CaptureStderr();
    const int code = RunEngine(CommandLine(), [&](TPlatform*, const char*) {
      if (c.error) NoteFatalError(c.error);
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code);
    const auto boxes = machine().MessageBoxes();
    if (!c.error) {
      EXPECT_EQ(err, "");
      EXPECT_EQ(boxes.size(), boxesBefore);
      continue;
    }
    // TellFatalError's text is the title, the error and a full stop, then the log path under
    // UserFolder. The same text goes to stderr and into the box.
    const std::string said = "Quill had to stop: " + std::string(c.error) + ". The log is " +
                             UserFolder("Quill") + "/logfile.txt";
    EXPECT_EQ(err, said + "\n");
    ASSERT_EQ(boxes.size(), boxesBefore + 1);
    EXPECT_EQ(boxes.back().text, said);
    EXPECT_EQ(boxes.back().caption, "Quill");
    EXPECT_EQ(boxes.back().type, MB_OK | MB_ICONERROR);
  }
}

TEST_F(EngineStartTest, AnUnusableDataFolderIsNamedOnceAndTheGamePlaysOn) {
  const std::string readOnly = mRoot + "/ro/Stelmark/Quill";
  struct {
    const char* name;
    std::function<void()> make;
    std::string said;  // empty: nothing to say
  } const kCases[] = {
      {"usable", [] {}, ""},
      {"read-only",
       [&] {
         std::filesystem::create_directories(readOnly);
         chmod(readOnly.c_str(), 0555);
         // Pointing the per-user application-data folder at mRoot/ro makes SetDataFolders choose
         // the read-only folder.
         machine().SetSpecialFolder(CSIDL_APPDATA, mRoot + "/ro");
       },
       "Saving is impossible: the data folder " + readOnly + " cannot be written. The game goes on without saving."},
      // The program folder stands in; where that cannot be written either,
      // it is the folder named.
      {"none can be made", [&] { machine().FailSpecialFolder(CSIDL_APPDATA); },
       access(GetProgramFolder().c_str(), W_OK) == 0
           ? "No data folder could be made (is HOME or XDG_DATA_HOME usable?): saving in "
           : "Saving is impossible: the data folder " + GetProgramFolder().substr(0, GetProgramFolder().size() - 1)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "read-only" && geteuid() == 0) {
      // Root may write any folder, whatever its mode says.
      std::printf("skipped \"%s\": root can write a read-only folder\n", c.name);
      continue;
    }
    c.make();
    scenario().ClearLog();
    testing::internal::CaptureStderr();
    SetConfig("gamename", "Quill");  // set again: a run ends with the settings reset
    EXPECT_EQ(Start(""), std::make_pair(0, true));
    const std::string err = testing::internal::GetCapturedStderr();
    int logged = 0;
    // Each log line that holds the expected text counts once; the empty case counts nothing.
    for (const std::string& line : scenario().LogLines()) logged += !c.said.empty() && line.find(c.said) != std::string::npos;
    if (c.said.empty()) {
      EXPECT_EQ(err.find("Saving is impossible"), std::string::npos) << err;
      EXPECT_EQ(err.find("No data folder"), std::string::npos) << err;
    } else {
      const size_t at = err.find(c.said);
      EXPECT_NE(at, std::string::npos) << err;
      // A second search starting just past the first hit shows the notice appears only once on
      // stderr.
      EXPECT_EQ(err.find(c.said, at + 1), std::string::npos) << err;  // once
      EXPECT_EQ(logged, 1);
    }
  }
  chmod(readOnly.c_str(), 0755);
}

TEST_F(EngineStartTest, EmbeddingNeedsALiveHostWindowAndKeepsNoLog) {
  SetConfig("gamename", "Hosted");
  HWND host = machine().CreateHostWindow(640, 480);
  EXPECT_EQ(Start(HostSwitch(host)), std::make_pair(0, true));
  // An embedded run that no host controls never calls LogInit, so no log file is written.
  EXPECT_FALSE(std::filesystem::exists(UserFolder("Hosted") + "/logfile.txt"));
  DestroyWindow(host);
  // The handle now names no window, so AttachHostWindow fails and EndWithoutFacade returns -1
  // before the game main runs.
  EXPECT_EQ(Start(HostSwitch(host)), std::make_pair(-1, false));
  // A handle of zero fails the same way, because AttachHostWindow checks for zero before asking
  // IsWindow.
  EXPECT_EQ(Start("-wnd=0"), std::make_pair(-1, false));
  // Failed starts also reset the platform shell, so no facade is left behind.
  EXPECT_EQ(TPlatform::GetInstance(), nullptr);
}

TEST_F(EngineStartTest, AHostControlledEmbeddingKeepsItsLog) {
  SetConfig("gamename", "Hosted");
  HWND host = machine().CreateHostWindow(640, 480);
  bool paused = false;
  // With "-pq=1" added, the run is expected to count as host-controlled, so the data folders are
  // set and the log opens despite the embedding. The bus is also expected not to report a pause
  // inside the game main.
  RunEngine(CommandLine(HostSwitch(host) + " -pq=1"),
            [&](TPlatform*, const char*) { paused = TGameState::GetInstance()->QueryPaused(); });
  EXPECT_FALSE(paused);
  EXPECT_TRUE(std::filesystem::exists(UserFolder("Hosted") + "/logfile.txt"));
}

TEST_F(EngineStartTest, CommandLineSettingsComeLastAndAreBounded) {
  std::string seenCheat, seenVolume, seenKey;
  bool cheatSet = false;
  SetConfig("encryptionkey", "KEYKEYKEYKEY");
  // The options= part sets volume but must refuse encryptionkey, so the value set before the run
  // survives. "--cheat" is the last word, so WordAfterSwitch reads nothing after it, yet cheatcode
  // is still set, to an empty value.
  RunEngine(CommandLine("options=volume=5&encryptionkey=XXXXXXXXXXXX --cheat"), [&](TPlatform*, const char*) {
    cheatSet = GetSettings().count("cheatcode") != 0;
    seenCheat = GetConfig("cheatcode").CStr();
    seenVolume = GetConfig("volume").CStr();
    seenKey = GetConfig("encryptionkey").CStr();
  });
  EXPECT_TRUE(cheatSet);
  EXPECT_EQ(seenCheat, "");  // "--cheat" ends the line: no code, and nothing read beyond
  EXPECT_EQ(seenVolume, "5");
  EXPECT_EQ(seenKey, "KEYKEYKEYKEY");
  EXPECT_TRUE(scenario().LogContains("options=: the setting encryptionkey cannot be given on the command line"));
}

TEST_F(EngineStartTest, AQuotedWorkingFolderMayHoldBlanks) {
  std::string folder = mRoot + "/my work";
  std::filesystem::create_directories(folder);
  std::string current;
  GameBody() = [&](TPlatform*, const char*) {
    char buffer[4096];
    GetCurrentDirectoryA(sizeof buffer, buffer);
    current = buffer;
  };
  // The folder is quoted because it holds a blank; the "-x" after the closing quote puts another
  // switch on the line after it.
  std::string line = "-wd=\"" + folder + "\" -x";
  // EngineMain is called directly, with TestGameMain as the game main; the body set through
  // GameBody records the current folder.
  EngineMain(nullptr, nullptr, line.c_str(), 1, &TestGameMain, false);
  EXPECT_EQ(current, folder);
  EXPECT_TRUE(scenario().LogContains("Switching current directory to: " + folder));
}

}  // namespace
