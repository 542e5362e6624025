/*
 * Drives whole engine runs through the fixture's Play, one per test, and checks what the window
 * code leaves in the simulated machine: host messages, clipboard, pixels, log and record fields.
 * Checks inside the callback run while the platform exists, and those after Play run once the
 * engine has ended. Passing HostSwitch(host) embeds the window in a host window made beforehand.
 * Drain empties the event queue between steps, and some tests count the event types it returns.
 */
#include "engine/platform/shell/mainwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/display/dxcontext.h"
#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/text/qxminivecdraw.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/platform/gamestate/gamestate.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/platform/shell/shelltest_testutil.h"
#include "engine/script/script.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/window/window.h"

namespace {

using namespace shelltest;
using namespace win32;

// Records what the bus offers it.
struct BusProbe : TGameStateHandler {
  explicit BusProbe(std::vector<std::string>* seen) : seen(seen) {}
  bool SetState(const char* key, const char* value) override {
    // Each offered pair is stored as "key=value", the form the test later searches for.
    seen->push_back(std::string(key) + "=" + value);
    return false;
  }
  std::vector<std::string>* seen;
};

class MainWindowTest : public ShellScenarioTest {
 protected:
  // The types of the events until the queue is empty.
  static std::vector<int> Drain(TPlatform* platform) {
    std::vector<int> types;
    // Only the types are kept, so tests can count events such as kEventActivate without caring
    // about their fields.
    for (const TEvent& event : DrainEvents(platform)) types.push_back(event.type);
    return types;
  }
};

TEST_F(MainWindowTest, HostEventsReachTheBusAsWindowMessages) {
  std::vector<std::string> seen;
  HWND host = machine().CreateHostWindow(800, 600);
  Play([&](TPlatform* platform) {
    // The probe is added inside the run, so it sees the bus only while the engine exists; seen is
    // declared outside Play and so outlives the callback.
    TGameState::AddHandler(new BusProbe(&seen));
    HWND main = platform->GetRecord()->mainWindow;
    // WM_USER with wParam 4 should reach the bus as "windowmessage=4"; every one of the three
    // sends must answer 1.
    EXPECT_EQ(SendMessageA(main, WM_USER, 4, 0), 1);
    EXPECT_EQ(SendMessageA(main, WM_USER + 100, 0, 0), 1);
    EXPECT_EQ(SendMessageA(main, WM_USER + 2, 12, 34), 1);  // forwarded to the host
    Drain(platform);
  }, HostSwitch(host));
  EXPECT_NE(std::find(seen.begin(), seen.end(), "windowmessage=4"), seen.end());
  bool forwarded = false;
  // Both parameters must match exactly (12 and 34), which shows the host receives them unchanged.
  for (const auto& m : machine().HostMessages()) forwarded |= m.message == WM_USER + 2 && m.wParam == 12 && m.lParam == 34;
  EXPECT_TRUE(forwarded);
}

TEST_F(MainWindowTest, EmbeddedWindowIsAChildScaledToItsHost) {
  HWND host = machine().CreateHostWindow(400, 300);
  Play([&](TPlatform* platform) {
    TPlatformRecord* record = platform->GetRecord();
    EXPECT_EQ(GetParent(record->mainWindow), host);
    EXPECT_TRUE(GetWindowLongA(record->mainWindow, GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(std::string(GetConfig("activex").CStr()), "1");
    // The "hwnd" setting carries the main window's handle as an integer.
    EXPECT_EQ(GetConfig("hwnd").ToInt(), static_cast<int>(HandleValue(record->mainWindow)));
    // The scale is the host size over the 800x600 viewport: 400 / 800 = 0.5, and 300 / 600 is also
    // 0.5.
    EXPECT_FLOAT_EQ(record->viewportScaleX, 0.5f);
    float scale = 0;
    EXPECT_TRUE(record->GetViewportScale(&scale));
    EXPECT_FLOAT_EQ(scale, 0.5f);
  }, HostSwitch(host));
}

TEST_F(MainWindowTest, AppActivationIsReportedOncePerChange) {
  Play([&](TPlatform* platform) {
    HWND main = platform->GetRecord()->mainWindow;
    SendMessageA(main, WM_ACTIVATEAPP, FALSE, 0);
    SendMessageA(main, WM_ACTIVATEAPP, FALSE, 0);  // the same state again
    std::vector<int> types = Drain(platform);
    EXPECT_EQ(std::count(types.begin(), types.end(), kEventActivate), 2);  // usable, then in the background
    SendMessageA(main, WM_ACTIVATEAPP, TRUE, 0);
    types = Drain(platform);
    // The change back to the front again yields two events, and appActive follows the last message
    // sent.
    EXPECT_EQ(std::count(types.begin(), types.end(), kEventActivate), 2);
    EXPECT_TRUE(platform->GetRecord()->appActive);
  });
}

TEST_F(MainWindowTest, TheFrameKeepsToTheViewport) {
  Play([&](TPlatform* platform) {
    HWND main = platform->GetRecord()->mainWindow;
    RECT before;
    GetWindowRect(main, &before);
    SetWindowPos(main, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    RECT after;
    GetWindowRect(main, &after);
    // The resize to 300x200 is ignored. The outer size stays the 800x600 client plus two frame
    // widths, with a caption added to the height; for example, a frame metric of 4 gives 808.
    EXPECT_EQ(after.right - after.left, 800 + 2 * GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(after.bottom - after.top, 600 + 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION));
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    // The borders answer "nowhere", so they cannot be dragged.
    POINT corner{after.right - 1, after.bottom - 1};
    // WM_NCHITTEST takes the screen point packed with y in the high word and x in the low word.
    LRESULT hit = SendMessageA(main, WM_NCHITTEST, 0, static_cast<LPARAM>((corner.y << 16) | (corner.x & 0xFFFF)));
    EXPECT_EQ(hit, HTNOWHERE);
  });
}

TEST_F(MainWindowTest, VsyncAndViewportScaleSettingsReachTheDisplayAndRecord) {
  Play([&](TPlatform* platform) {
    TDxDisplayHandler* display = TDxDisplayHandler::Instance();
    ASSERT_NE(display, nullptr);
    SetConfig("vsync", "1");
    EXPECT_TRUE(display->GetContext()->mVSync);
    SetConfig("vsync", "0");
    EXPECT_FALSE(display->GetContext()->mVSync);
    SetConfig("viewportscale", "1.5");
    EXPECT_FLOAT_EQ(platform->GetRecord()->viewportScaleX, 1.5f);
    // A key other than "vsync" or "viewportscale" leaves the scale at 1.5.
    SetConfig("other", "2");
    EXPECT_FLOAT_EQ(platform->GetRecord()->viewportScaleX, 1.5f);
  });
}

TEST_F(MainWindowTest, ClipboardTextBothWays) {
  Play([&](TPlatform* platform) {
    EXPECT_TRUE(StringToClipboard("copied text"));
    std::string held;
    EXPECT_TRUE(machine().GetClipboardText(&held));
    EXPECT_EQ(held, "copied text");
    // UTF-8 bytes from another program must come back unchanged.
    machine().SetClipboardContents("from elsewhere \xc3\xa9");
    EXPECT_EQ(std::string(platform->GetClipboardText().CStr()), "from elsewhere \xc3\xa9");
    // While the clipboard is busy, writing fails and reading gives an empty string.
    machine().SetClipboardBusy(true);
    EXPECT_FALSE(StringToClipboard("lost"));
    EXPECT_TRUE(platform->GetClipboardText().IsEmpty());
    machine().SetClipboardBusy(false);
    machine().ClearClipboardContents();
    EXPECT_TRUE(platform->GetClipboardText().IsEmpty());
  });
}

TEST_F(MainWindowTest, TitleInNarrowAndUnicodeModes) {
  // Each mode gets a fresh engine run, and in both modes the UTF-8 title must read back unchanged.
  for (const char* mode : {"0", "1"}) {
    SetConfig("utf8mode", mode);
    Play([&](TPlatform* platform) {
      platform->SetWindowTitle("Merlafund \xc3\xa9t\xc3\xa9");
      EXPECT_EQ(machine().GetWindowInfo().title, "Merlafund \xc3\xa9t\xc3\xa9") << mode;
    });
  }
}

TEST_F(MainWindowTest, LinksOpenThroughTheShellOrTheHostsProgram) {
  // A returned handle above 32 counts as success here.
  Play([&](TPlatform* platform) { EXPECT_GT(HandleValue(platform->OpenUrl("https://example.org/a")), 32u); });
  EXPECT_EQ(machine().OpenedUrls(), (std::vector<std::string>{"https://example.org/a"}));
  HWND host = machine().CreateHostWindow(800, 600);
  Play([&](TPlatform* platform) { platform->OpenUrl("https://example.org/b"); },
       HostSwitch(host) + " -host=portal.exe");
  EXPECT_EQ(machine().OpenedUrls().back(), "https://example.org/b");
}

TEST_F(MainWindowTest, FacadeScriptFunctionsAreBoundInTheWindowScript) {
  SetConfig("answer", "42");
  Play([&](TPlatform*) {
    ASSERT_NE(mWindows.script, nullptr);
    // The "and 1 or 0" forms turn Lua booleans into numbers, so the globals can be read with
    // GetGlobalNumber.
    mWindows.script->DoLuaString(
        "t = GetTimer() "
        "copied = StringToClipboard('from script') and 1 or 0 "
        "answer = tonumber(GetConfig('answer')) "
        "fallback = GetConfig('none', 'fallback') == 'fallback' and 1 or 0 "
        "on = IsEnabled('answer') and 1 or 0 "
        "off = IsEnabled('none') and 1 or 0");
    TScript& script = *mWindows.script;
    EXPECT_EQ(script.GetGlobalNumber("t"), TPlatform::GetTimer());
    EXPECT_EQ(script.GetGlobalNumber("copied"), 1);
    EXPECT_EQ(script.GetGlobalNumber("answer"), 42);
    EXPECT_EQ(script.GetGlobalNumber("fallback"), 1);
    EXPECT_EQ(script.GetGlobalNumber("on"), 1);
    EXPECT_EQ(script.GetGlobalNumber("off"), 0);
  });
  // This is checked after Play, so the copy the script made outlives the engine run.
  std::string held;
  machine().GetClipboardText(&held);
  EXPECT_EQ(held, "from script");
}

// Full screen keeps the window in front; the display gives it the topmost
// style, so the check that logs its absence stays quiet.
TEST_F(MainWindowTest, FullScreenKeepsTheWindowInFront) {
  Play([&](TPlatform* platform) {
    platform->SetDisplay(800, 600, true);
    Drain(platform);
    // The log is cleared after the switch has been drained, so only messages from later idle
    // passes count.
    scenario().ClearLog();
    Drain(platform);
    HWND main = platform->GetRecord()->mainWindow;
    EXPECT_EQ(GetForegroundWindow(), main);
    EXPECT_FALSE(scenario().LogContains("Window does NOT have topmost style"));
    // Zeroing the extended style drops the topmost flag, and the next drain should log that it is
    // missing.
    SetWindowLongA(main, GWL_EXSTYLE, 0);
    Drain(platform);
    EXPECT_TRUE(scenario().LogContains("Window does NOT have topmost style"));
  });
}

// A frame of one colour, presented with the engine's cursor over it.
void BlueFrame() {
  TRenderer* renderer = TRenderer::Existing();
  ASSERT_NE(renderer, nullptr);
  ASSERT_TRUE(renderer->BeginDraw(true));
  // Pure blue at full alpha; the kBlue constants below expect this blue in the pixel's low byte.
  renderer->FillRect(TRect(0, 0, 800, 600), TColor{0, 0, 1, 1});
  renderer->EndDraw(true);
}

// The display's requests for the built-in arrow and the game's own reach the
// display through the shell, which keeps the game's image and hot spot even
// while the system cursor shows.
TEST_F(MainWindowTest, CursorRequestsGoThroughTheShellToTheDisplay) {
  constexpr uint32_t kBlue = 0x0000FF;
  Play([&](TPlatform* platform) {
    TPlatformRecord* record = platform->GetRecord();
    // The first display asked for the built-in arrow, hot spot (2, 2).
    ASSERT_NE(record->systemCursorImage, nullptr);
    EXPECT_EQ(record->systemCursorImage->GetWidth(), 32);
    EXPECT_EQ(record->cursorImage, nullptr);
    EXPECT_EQ(record->cursorHotX, 2);
    machine().MoveMouse(200, 150);
    Drain(platform);
    BlueFrame();
    // A value of 0 is the arrow's tip drawn over the blue frame at the mouse position.
    EXPECT_EQ(machine().PixelAt(200, 150), 0u);  // the arrow's tip at the mouse
    // A point 20 pixels up and left of the mouse lies outside the arrow and stays blue.
    EXPECT_EQ(machine().PixelAt(180, 130), kBlue);

    platform->ShowCustomCursor(false);
    EXPECT_FALSE(record->customCursor);
    // An empty image still updates the hot spot to (5, 6) while the engine's cursor is off.
    platform->SetCursor(TTexturePtr(), 5, 6, false);
    EXPECT_EQ(record->cursorHotX, 5);
    EXPECT_EQ(record->cursorHotY, 6);
    BlueFrame();
    // With the custom cursor off, nothing is drawn over the frame at the mouse.
    EXPECT_EQ(machine().PixelAt(200, 150), kBlue);

    platform->ShowCustomCursor(true);
    BlueFrame();
    // Turning it back on draws the arrow at the mouse again, because no game image was set.
    EXPECT_EQ(machine().PixelAt(200, 150), 0u);
  });
}

// The display set again while the engine's cursor thread runs (the same
// window, full screen, back to the window) shows the frames drawn after it.
TEST_F(MainWindowTest, FramesAfterASecondSetDisplayAreShown) {
  constexpr uint32_t kBlue = 0x0000FF;
  struct Case {
    const char* name;
    bool fullScreen;
  } cases[] = {{"the same window", false}, {"full screen", true}, {"the window again", false}};
  Play([&](TPlatform* platform) {
    // The cursor thread must already be running, since each case sets the display while it runs.
    ASSERT_NE(platform->GetRecord()->cursorThread, nullptr);
    machine().MoveMouse(200, 150);
    for (const Case& c : cases) {
      platform->SetDisplay(800, 600, c.fullScreen);
      Drain(platform);
      for (int i = 0; i < 3; ++i) {
        BlueFrame();
        Drain(platform);
      }
      machine().PumpEvents();
      // Two points far apart, near opposite corners, show the whole surface was presented and not
      // just part of it.
      EXPECT_EQ(machine().PixelAt(600, 450), kBlue) << c.name;
      EXPECT_EQ(machine().PixelAt(20, 20), kBlue) << c.name;
    }
  });
}

// Setting the display starts the renderer's clip at the whole display.
TEST_F(MainWindowTest, SetDisplayResetsTheRenderersClip) {
  Play([&](TPlatform* platform) {
    TRenderer* renderer = TRenderer::Existing();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetClipRect(), TRect(0, 0, 800, 600));
    // The pushed clip must not survive: SetDisplay starts the clip at the new size, 640x480.
    renderer->PushClipRect(TRect(10, 10, 20, 20));
    platform->SetDisplay(640, 480, false);
    EXPECT_EQ(renderer->GetClipRect(), TRect(0, 0, 640, 480));
  });
}

// Text needs a rasterizer calibrated against the device: the first display
// set-up makes it, and it is gone with the engine.
TEST_F(MainWindowTest, TheFirstDisplaySetUpMakesTheTextRasterizerAndTeardownEndsIt) {
  TQxMiniVecDraw* during = nullptr;
  Play([&](TPlatform* platform) {
    during = TQxMiniVecDraw::Platform();
    platform->SetDisplay(640, 480, false);
    // A later SetDisplay keeps the same rasterizer and does not make another.
    EXPECT_EQ(TQxMiniVecDraw::Platform(), during);
  });
  EXPECT_NE(during, nullptr);
  // After the run has ended, no rasterizer is left.
  EXPECT_EQ(TQxMiniVecDraw::Platform(), nullptr);
}

}  // namespace
