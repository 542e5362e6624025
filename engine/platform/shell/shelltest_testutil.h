// What the shell's tests share: a small stand-in for the window system (a
// real window manager, a plain script state as its window script, and a
// record of what the engine asked of it), a game main function a test
// writes as a lambda, and a scenario on the headless backend whose data
// folders and working folder are the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/event.h"
#include "engine/platform/platform.h"
#include "engine/platform/shell/enginemain.h"
#include "engine/platform/windowsystem.h"
#include "engine/script/script.h"
#include "engine/ui/windowmanager.h"
#include "oslayer/win32/currentfolder.h"
#include "oslayer/win32/shell.h"
#include "engine/platform/enginescenario_testutil.h"

namespace shelltest {

class TTestWindowSystem : public TWindowSystem {
 public:
  TWindowManager* CreateWindowManager() override {
    ++created;
    return new TWindowManager;
  }
  void DeleteWindowManager(TWindowManager* manager) override {
    calls.push_back("delete window manager");
    // The cursor thread reads the manager: it must have ended by now.
    TPlatform* platform = TPlatform::GetInstance();
    cursorThreadAtDelete = platform && platform->GetRecord()->cursorThread;
    script.reset();
    delete manager;
  }
  void InstallWindowScript(TWindowManager*) override {
    calls.push_back("install window script");
    script = std::make_unique<TScript>();
  }
  lua_State* GetScriptState(TWindowManager*) override { return script ? script->GetState() : nullptr; }
  bool SwapScriptFlag(TWindowManager*, bool on) override {
    calls.push_back(on ? "string flag on" : "string flag off");
    bool previous = stringFlag;
    stringFlag = on;
    return previous;
  }
  void MakeRootScreen(TWindowManager* manager, int width, int height) override {
    if (manager->GetRootWindow()) return;
    calls.push_back("root screen " + std::to_string(width) + "x" + std::to_string(height));
    hasRoot = true;
  }
  void AbortMovie(TWindowManager*) override { calls.push_back("abort movie"); }

  int created = 0;
  bool stringFlag = false;
  bool hasRoot = false;
  bool cursorThreadAtDelete = false;
  std::unique_ptr<TScript> script;
  std::vector<std::string> calls;
};

// The game main function a test gives as a lambda.
inline std::function<void(TPlatform*, const char*)>& GameBody() {
  static std::function<void(TPlatform*, const char*)> body;
  return body;
}

inline int TestGameMain(TPlatform* platform, const char* commandLine) {
  if (GameBody()) GameBody()(platform, commandLine);
  return 0;
}

// A game loop: events until a quit, each handed to `seen` (when given).
inline void RunLoop(TPlatform* platform, const std::function<bool(const TEvent&)>& handle) {
  TEvent event;
  do {
    platform->GetEvent(&event);
  } while (event.type != kEventQuit && handle(event));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// "-wnd=" and the window's handle in hexadecimal, as a host writes it.
inline std::string HostSwitch(win32::HWND host) {
  char text[32];
  std::snprintf(text, sizeof text, "-wnd=%x", static_cast<unsigned>(win32::HandleValue(host)));
  return text;
}

// The headless machine with this test's own folders: application data,
// all users' data and the desktop in the temporary folder, and the working
// folder ("-wd=") there too, so that no test sees another's files or the
// game's content.
class ShellScenarioTest : public harness::EngineScenarioTest {
 protected:
  void SetUp() override {
    harness::EngineScenarioTest::SetUp();
    char start[4096];
    win32::GetCurrentDirectoryA(sizeof start, start);
    mStartFolder = start;
    mRoot = scenario().TempFolder();
    machine().SetSpecialFolder(win32::CSIDL_APPDATA, mRoot + "/appdata");
    machine().SetSpecialFolder(win32::CSIDL_COMMON_APPDATA, mRoot + "/common");
    machine().SetSpecialFolder(win32::CSIDL_DESKTOP, mRoot + "/desktop");
    SetWindowSystem(&mWindows);
    GameBody() = nullptr;
  }
  void TearDown() override {
    GameBody() = nullptr;
    SetWindowSystem(nullptr);
    win32::SetCurrentDirectoryA(mStartFolder.c_str());
    harness::EngineScenarioTest::TearDown();
  }

  // The working folder and any further switches.
  std::string CommandLine(const std::string& switches = "") const {
    return "-wd=" + mRoot + (switches.empty() ? "" : " " + switches);
  }
  int RunEngine(const std::string& commandLine, std::function<void(TPlatform*, const char*)> body,
                bool allowMultiple = false) {
    GameBody() = std::move(body);
    int code = EngineMain(nullptr, nullptr, commandLine.c_str(), 1, &TestGameMain, allowMultiple);
    GameBody() = nullptr;
    return code;
  }
  // Runs `body` inside the game's main function once the display is set up
  // (800x600, windowed) and the events of the set-up are taken.
  void Play(const std::function<void(TPlatform*)>& body, const std::string& switches = "") {
    int code = RunEngine(CommandLine(switches), [&](TPlatform* platform, const char*) {
      platform->SetDisplay(800, 600, false);
      DrainEvents(platform);
      body(platform);
    });
    EXPECT_EQ(code, 0);
  }
  // The events until the queue is empty (the idle event that says so not
  // included).
  static std::vector<TEvent> DrainEvents(TPlatform* platform) {
    std::vector<TEvent> events;
    TEvent event;
    for (int guard = 0; guard < 1000; ++guard) {
      platform->GetEvent(&event);
      if (event.type == kEventIdle) break;
      events.push_back(event);
    }
    return events;
  }

  // Where the engine keeps the user's data (publisher, then title).
  std::string UserFolder(const std::string& title) const { return mRoot + "/appdata/Stelmark/" + title; }

  TTestWindowSystem mWindows;
  std::string mRoot;
  std::string mStartFolder;
};

}  // namespace shelltest
