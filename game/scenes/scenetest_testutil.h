// Fixtures of the scene windows' tests: the framework on the virtual clock
// (frame clock, tweens, audio, settings) with a window manager, its window
// script and root screen, an 800 x 600 headless display, a string table,
// the player record, and pictures and sounds written by the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Framework/src/frameworktest_testutil.h"
#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/picturefile_testutil.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/stringtable.h"
#include "engine/script/luatable.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowdraw_testutil.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "engine/ui/windowstyle.h"
#include "game/scenes/playerdata.h"

namespace scenetest {

// The current profile's raw value under `key` as stored (empty when it is
// missing).
inline std::vector<uint8_t> StoredUserData(const TSettings& settings, const char* key) {
  const int size = settings.GetUserData(key, nullptr, 0);
  if (size < 0) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size > 0) settings.GetUserData(key, bytes.data(), size);
  return bytes;
}
// A little-endian 32-bit field of a stored record.
inline int32_t Int32At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

class SceneTest : public frameworktest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (HasFatalFailure()) return;
    OpenDisplay();
    mPlayer = new PlayerData;
  }
  void TearDown() override {
    // The windows go while the managers and the renderer they call exist.
    delete mWindows;
    mWindows = nullptr;
    mRecord->windowManager = nullptr;
    delete mPlayer;
    mPlayer = nullptr;
    mRecord->stringTable = nullptr;
    ScreenTest::TearDown();
  }

  // The string table of these labels and texts.
  void Strings(const std::vector<std::pair<std::string, std::string>>& rows) {
    mSheet = "<Workbook><Worksheet><Table>";
    for (const auto& [label, text] : rows) {
      mSheet += "<Row><Cell><Data>" + label + "</Data></Cell><Cell><Data>" + text + "</Data></Cell></Row>";
    }
    mSheet += "</Table></Worksheet></Workbook>";
    RegisterMemoryFile("scenestrings.xml", mSheet.data(), static_cast<unsigned>(mSheet.size()));
    ASSERT_TRUE(mStrings.LoadReplace("scenestrings.xml"));
    mRecord->stringTable = &mStrings;
  }

  // Writes assets/<name> as a PNG picture whose pixels `paint` gives as
  // 0xAARRGGBB.
  void WritePicture(const std::string& name, int width, int height, const std::function<uint32_t(int, int)>& paint) {
    const std::string path = "assets/" + name;
    mFolder.MakeFolder(path.substr(0, path.rfind('/')));
    WritePictureFile(mFolder.Path(path), width, height, paint);
    BuildFileMap();
  }
  void WriteSolid(const std::string& name, int width, int height, uint32_t argb) {
    WritePicture(name, width, height, [argb](int, int) { return argb; });
  }
  void WriteAsset(const std::string& name, const std::string& text) {
    mFolder.Write("assets/" + name, text);
    BuildFileMap();
  }
  // assets/<name>.xml with its atlas <name>.png: `frames` frames of w x h
  // side by side, each registered at its top-left corner; `paint`(frame, x,
  // y) gives the pixels.
  void WriteAnimation(const std::string& name, int frames, int w, int h,
                      const std::function<uint32_t(int, int, int)>& paint) {
    const std::string base = name.substr(name.find_last_of('/') + 1);
    WritePicture(name + ".png", w * frames, h, [&](int x, int y) { return paint(x / w, x % w, y); });
    std::string xml = "<sequence><img name=\"" + base + ".png\"/><framelist>";
    for (int f = 0; f < frames; ++f) {
      xml += "<frame x=\"" + std::to_string(f * w) + "\" y=\"0\" w=\"" + std::to_string(w) + "\" h=\"" +
             std::to_string(h) + "\" regx=\"0\" regy=\"0\"/>";
    }
    WriteAsset(name + ".xml", xml + "</framelist></sequence>");
  }

  // Builds a window as the window library does: added to its parent, told
  // its description, given its children, then told the description again.
  template <class W>
  W* Make(TWindow* parent, const std::string& description, const std::function<void(W*)>& children = nullptr) {
    W* window = static_cast<W*>(W::Create());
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
  // A plain child window with a name and a rectangle.
  TWindow* Child(TWindow* parent, const char* name, const TRect& rect) {
    TWindow* child = TWindow::Create();
    child->SetName(name);
    parent->AddChild(child, true);
    child->SetPosition(rect.left, rect.top);
    child->SetSize(rect.Width(), rect.Height());
    return child;
  }
  // The window script waiting for messages, as the game's script always is
  // while a screen runs, so that a pressed button's command runs at once.
  // Without a waiting script the window library queues commands for a
  // wait that never comes.
  void WaitForMessages() {
    WriteAsset("scripts/waitformessages.lua", "return function() while true do WaitForMessage() end end\n");
    ASSERT_TRUE(mScript->RunScript("scripts/waitformessages.lua"));
    ASSERT_TRUE(mScript->IsYielded());
  }
  // Deletes the windows handed to the manager.
  void Collect() { mWindows->DeleteScheduledWindows(); }
  void Delete(TWindow* window) {
    mWindows->ScheduleDelete(window);
    Collect();
  }

  // One frame as the engine's idle cycle gives it: the clock ticks (windows
  // below the top modal update, tweens advance), then the manager draws.
  void Frame() {
    Ticks(1);
    mWindows->Invalidate();
    TEvent idle;
    idle.type = kEventIdle;
    mWindows->HandleEvent(idle);
  }
  // Frames until `done` holds; false after `limit` frames.
  bool FramesUntil(const std::function<bool()>& done, int limit = 400) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  // Frames until the frame clock has moved on by `ms`.
  void FramesFor(uint32_t ms) {
    const uint32_t end = Now() + ms;
    while (Now() < end) Frame();
  }
  // Left press and release at a point of the screen.
  void Click(int x, int y) {
    TEvent event;
    event.type = kEventMouseDown;
    event.x = x;
    event.y = y;
    mWindows->HandleEvent(event);
    event.type = kEventMouseUp;
    mWindows->HandleEvent(event);
  }
  // A script expression's value as text.
  std::string Global(const std::string& expression) {
    return frameworktest::Eval(*mScript, "result = tostring(" + expression + ")");
  }
  uint32_t Pixel(int x, int y) { return Machine().PixelAt(x, y) & 0xFFFFFF; }
  bool LogHas(const std::string& text) { return mScenario->LogContains(text); }

  PlayerData* mPlayer = nullptr;
  TStringTable mStrings;
  std::string mSheet;
};

}  // namespace scenetest
