// Fixtures of the scene tests: the framework's managers on the virtual
// clock with a window manager, its window script, the profile store, the
// player record and a headless 800 x 600 display, so that items are hit by
// their pixels. Pictures, animations and scripts are written by the tests
// under assets/.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>

#include "Framework/src/frameworktest_testutil.h"
#include "Framework/src/gamescript.h"
#include "engine/graphics/picturefile_testutil.h"
#include "engine/graphics/renderer.h"
#include "engine/script/luatable.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowdraw_testutil.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "engine/ui/windowstyle.h"
#include "game/scenes/playerdata.h"
#include "oslayer/directx/knobs.h"

namespace scenetest {

class SceneTest : public frameworktest::FrameworkTest {
 protected:
  void SetUp() override {
    dx::ResetKnobs();
    FrameworkTest::SetUp();
    SetConfig("encryptionkey", "Sc3neKey");
    SetConfig("version", "1.0");
    mWindows = new TWindowManager;
    mRecord->windowManager = mWindows;
    mScript = new TWindowScript;
    mWindows->SetWindowScript(mScript);
    StartFramework(true);
    windowtest::OpenTestDisplay(mWindow->Handle());
    if (HasFatalFailure()) return;
    StartSettings();
    mRoot = new TScreen;
    mWindows->SetRootWindow(mRoot);
    mRoot->SetSize(800, 600);
  }
  void TearDown() override {
    delete mWindows;  // the screens go while the managers and the renderer exist
    mWindows = nullptr;
    mRecord->windowManager = nullptr;
    delete mPlayer;
    mPlayer = nullptr;
    TRenderer::Destroy();
    FrameworkTest::TearDown();
    dx::ResetKnobs();
  }

  void StartPlayer() { mPlayer = new PlayerData; }

  // Builds a window as the window library does: added to its parent, told
  // its description, given its children, then told the description again.
  template <class W>
  W* Make(TWindow* parent, const std::string& description, const std::function<void(W*)>& children = nullptr) {
    W* window = new W;
    parent->AddChild(window, true);
    mScript->DoLuaString(("description = " + description).c_str());
    lua_State* state = mScript->GetState();
    lua_pushstring(state, "description");
    lua_gettable(state, LUA_GLOBALSINDEX);
    TLuaTable table(state);
    TWindowStyle style(&table);
    window->Init(&style);
    if (children) children(window);
    window->PostInit(&style);
    return window;
  }
  void Delete(TWindow* window) {
    mWindows->ScheduleDelete(window);
    mWindows->DeleteScheduledWindows();
  }

  void WriteAsset(const std::string& name, const std::string& text) {
    mFolder.Write("assets/" + name, text);
    BuildFileMap();
  }
  // assets/<name> as a PNG whose pixels `paint`(x, y) gives as 0xAARRGGBB.
  template <class Painter>
  void WritePicture(const std::string& name, int width, int height, Painter paint) {
    const std::string path = mFolder.Path("assets/" + name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WritePictureFile(path, width, height, paint);
    BuildFileMap();
  }

  // assets/<name>.xml with its atlas <name>.png: `frames` frames of w x h
  // side by side, each registered at its top-left corner; `paint`(frame, x,
  // y) gives the pixels.
  template <class Painter>
  void WriteAnimation(const std::string& name, int frames, int w, int h, Painter paint) {
    const std::string base = name.substr(name.find_last_of('/') + 1);
    WritePicture(name + ".png", w * frames, h, [&](int x, int y) { return paint(x / w, x % w, y); });
    std::string xml = "<sequence><img name=\"" + base + ".png\"/><framelist>";
    for (int f = 0; f < frames; ++f) {
      xml += "<frame x=\"" + std::to_string(f * w) + "\" y=\"0\" w=\"" + std::to_string(w) + "\" h=\"" +
             std::to_string(h) + "\" regx=\"0\" regy=\"0\"/>";
    }
    WriteAsset(name + ".xml", xml + "</framelist></sequence>");
  }

  // One idle event of the window manager: messages and a paced draw.
  void Idle() {
    mWindows->Invalidate();
    TEvent idle;
    idle.type = kEventIdle;
    mWindows->HandleEvent(idle);
  }
  // Moves time on in frames, each with its idle event.
  void Frames(int ms) {
    for (int t = 0; t < ms; t += 16) {
      Run(16);
      Idle();
    }
  }
  // A left click at a screen point, as the event pump delivers it.
  void Click(int x, int y) {
    for (int type : {kEventMouseDown, kEventMouseUp}) {
      TEvent event;
      event.type = type;
      event.x = x;
      event.y = y;
      mWindows->HandleEvent(event);
    }
  }
  std::string Global(const std::string& expression) {
    return frameworktest::Eval(*mScript, "result = tostring(" + expression + ")");
  }

  TWindowManager* mWindows = nullptr;
  TWindowScript* mScript = nullptr;
  TScreen* mRoot = nullptr;
  PlayerData* mPlayer = nullptr;
};

}  // namespace scenetest
