/*
 * Tests how TDxDisplayHandler brings up a display through SetDisplay in a window or full screen,
 * and how it falls back between the two when device or surface creation fails. It also covers the
 * boxes and exit codes for displays that cannot be had, the low-memory note kept in display.xml,
 * the throttled broken marking, and the paths taken when the game is hosted or host-controlled
 * through -pq=. Each test first sets up the fake machine's desktop, armed failures, record flags,
 * the note or the command line, then calls Make, because the handler reads some of these when it
 * is made. Destroy comes before each Make in a loop of cases. Results are read from the handler's
 * data, the config, the scenario log, the recorded message boxes and the gExitCount and gExitCode
 * counters.
 */
#include "engine/graphics/display/dxdisplayhandler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/graphics/display/dxtexturedata.h"
#include "engine/graphics/display/handlertest_testutil.h"
#include "engine/graphics/texture.h"
#include "engine/platform/settings.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/msgbox.h"

using namespace dx;
using displaytest::gExitCode;
using displaytest::gExitCount;
using displaytest::HandlerTest;

// Replaces display.xml in the scenario's temp folder, the note that Make reads for the low-memory
// setting.
void displaytest::HandlerTest::WriteNote(const std::string& text) {
  std::ofstream(scenario().TempFolder() + "/display.xml") << text;
}

namespace {

const char kFallbackFailed[] =
    "Failed to initialize window. Please try running the game again. If that doesn't help, try changing the screen "
    "resolution and color depth. If that fails, then your video card does not support this game.";

// Returns the whole file as a string, or an empty string when the file cannot be opened.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Removes messages from this thread's queue until it finds WM_QUIT; messages before it are
// dropped, and those after it stay queued.
bool QuitPosted() {
  win32::MSG msg{};
  while (win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_REMOVE))
    if (msg.message == win32::WM_QUIT) return true;
  return false;
}

TEST_F(HandlerTest, WindowSetUpMakesTheDisplayReady) {
  Make();
  windowManager.redraw = false;
  // A windowed 800x600 request on the default 32-bit desktop: a redraw and a display reset are
  // requested, the config records a monitor frequency of 60 and dxbroken 0, the render target is
  // the back buffer, the window keeps its system menu, and no box is shown.
  handler->SetDisplay(800, 600, false, false, false, false);
  EXPECT_TRUE(handler->IsDisplayUsable());
  EXPECT_TRUE(handler->IsReady());
  EXPECT_FALSE(handler->IsFullScreen());
  EXPECT_TRUE(windowManager.redraw);
  EXPECT_TRUE(record()->displayResetPending);
  EXPECT_EQ(GetConfig("monitorfrequency"), TStr("60"));
  EXPECT_EQ(GetConfig("dxbroken"), TStr("0"));
  EXPECT_EQ(data()->device.mDisplayDepth, 32);
  EXPECT_EQ(data()->device.mRenderTarget, handler->GetContext()->GetBackBuffer());
  int w = 0, h = 0;
  bool full = true;
  handler->GetTargetInfo(&w, &h, &full);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_FALSE(full);
  DWORD style = static_cast<DWORD>(win32::GetWindowLongA(window(), win32::GWL_STYLE));
  EXPECT_EQ(style & win32::WS_SYSMENU, win32::WS_SYSMENU);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(HandlerTest, SameDisplayWithoutForceChangesNothing) {
  Make();
  handler->SetDisplay(800, 600, true, false, false, false);
  ASSERT_TRUE(handler->IsDisplayUsable());
  IDirectDraw7* before = data()->device.mDirectDraw;
  scenario().ClearLog();
  record()->displayResetPending = false;
  // Repeating the same full-screen request with the fourth argument false keeps the same
  // DirectDraw object, requests no reset and writes no log line; asking for full screen while
  // already in it also keeps the object.
  handler->SetDisplay(800, 600, true, false, false, false);
  EXPECT_EQ(data()->device.mDirectDraw, before);
  EXPECT_FALSE(record()->displayResetPending);
  EXPECT_TRUE(scenario().LogLines().empty());
  EXPECT_TRUE(Boxes().empty());
  // The display that stays is still usable (the cursor thread draws only then).
  EXPECT_TRUE(handler->IsDisplayUsable());
  EXPECT_TRUE(handler->SetFullScreen(true));
  EXPECT_TRUE(handler->IsDisplayUsable());
  EXPECT_EQ(data()->device.mDirectDraw, before);
}

TEST_F(HandlerTest, InactiveApplicationWaitsUnlessForced) {
  Make();
  record()->active = false;
  // While the application is inactive, a request without the fourth argument creates no device;
  // the same request with it set does.
  handler->SetDisplay(800, 600, false, false, false, false);
  EXPECT_EQ(data()->device.mDevice, nullptr);
  handler->SetDisplay(800, 600, false, true, false, false);
  EXPECT_NE(data()->device.mDevice, nullptr);
}

TEST_F(HandlerTest, WindowRequestsThatCannotBeHadComeUpFullScreen) {
  struct Case {
    int width, height, bits;
    const char* line;
  } cases[] = {
      {1024, 768, 8, "SetDisplay Forcing Fullscreen (PALLETTED)"},
      {800, 600, 32, "SetDisplay Forcing Fullscreen (SMALL)"},
  };
  for (const Case& c : cases) {
    TDxDisplayHandler::Destroy();
    machine().SetDesktop(c.width, c.height, c.bits);
    Make();
    scenario().ClearLog();
    handler->SetDisplay(800, 600, false, true, false, false);
    EXPECT_TRUE(scenario().LogContains(c.line)) << c.line;
    EXPECT_TRUE(handler->IsFullScreen()) << c.line;
    EXPECT_TRUE(handler->IsDisplayUsable()) << c.line;
    EXPECT_TRUE(Boxes().empty());
  }
}

TEST_F(HandlerTest, HostedGameOnPalettisedDesktopShowsTheBoxAndEnds) {
  harness::RecordingWindow host(800, 600, 0, 0);
  record()->hostWindow = host.Handle();
  machine().SetDesktop(1024, 768, 8);
  Make();
  // With a host window, the 8-bit desktop is not switched to full screen: a warning box is shown,
  // the program exits once with -1, and no device is created.
  handler->SetDisplay(800, 600, false, true, false, false);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0],
            "You cannot run this application when your video mode is 8 bits or less. Change your display settings "
            "and run again.");
  EXPECT_EQ(machine().MessageBoxes()[0].type, win32::MB_ICONWARNING);
  EXPECT_EQ(gExitCount, 1);
  EXPECT_EQ(gExitCode, -1);
  EXPECT_EQ(data()->device.mDevice, nullptr);
}

TEST_F(HandlerTest, SixteenColourDesktopEndsWithTheColourBox) {
  machine().SetDesktop(1024, 768, 4);
  Make();
  handler->SetDisplay(800, 600, true, true, false, false);
  ASSERT_EQ(Boxes().size(), 1u);
  // Checks that the box text starts with the 256-colour sentence: rfind from position 0 only
  // matches a prefix. The 4-bit desktop makes the state fatal.
  EXPECT_EQ(Boxes()[0].rfind("DirectX requires that you have your screen set to 256 color mode or higher", 0), 0u);
  EXPECT_TRUE(data()->state.mFatal);
  EXPECT_EQ(gExitCode, -1);
}

TEST_F(HandlerTest, OutOfVideoMemoryWritesTheNoteAndReconfigures) {
  Make();
  handler->SetDisplay(800, 600, false, true, false, false);
  ASSERT_TRUE(handler->IsDisplayUsable());
  // Running out of video memory logs, sets the low-memory flag, makes the display unusable, sets
  // dxbroken to 1 and writes a Settings note with LowMemoryVideo="1".
  TPlatform::OutOfVideoMemory();
  EXPECT_TRUE(scenario().LogContains("OutOfVideoMemory triggered!"));
  EXPECT_TRUE(data()->state.mLowMemoryVideo);
  EXPECT_FALSE(handler->IsDisplayUsable());
  EXPECT_EQ(GetConfig("dxbroken"), TStr("1"));
  std::string note = ReadFile(scenario().TempFolder() + "/display.xml");
  EXPECT_NE(note.find("<Settings"), std::string::npos) << note;
  EXPECT_NE(note.find("LowMemoryVideo=\"1\""), std::string::npos) << note;

  // The next request, with the fifth argument set, shows exactly one box captioned Reconfiguring,
  // then forces full screen at 16-bit depth and is usable again.
  handler->SetDisplay(800, 600, false, true, true, false);
  ASSERT_EQ(machine().MessageBoxes().size(), 1u);
  EXPECT_EQ(machine().MessageBoxes()[0].caption, "Reconfiguring");
  EXPECT_TRUE(scenario().LogContains("SetDisplay Forcing Fullscreen (MEMORY)"));
  EXPECT_TRUE(handler->IsFullScreen());
  EXPECT_EQ(data()->device.mDisplayDepth, 16);
  EXPECT_TRUE(handler->IsDisplayUsable());

  // The next start reads the note: 16-bit colour, no windows.
  TDxDisplayHandler::Destroy();
  scenario().ClearLog();
  Make();
  EXPECT_TRUE(scenario().LogContains("Low memory video card setting enabled!"));
  EXPECT_TRUE(data()->state.mLowMemoryVideo);
  // After the note is read at the next start, a full-screen request runs at 16 bits and
  // SetFullScreen(false) is refused without a further box.
  handler->SetDisplay(800, 600, true, true, false, false);
  EXPECT_EQ(data()->device.mDisplayDepth, 16);
  EXPECT_FALSE(handler->SetFullScreen(false));
  EXPECT_TRUE(handler->IsFullScreen());
  EXPECT_EQ(machine().MessageBoxes().size(), 1u);
}

TEST_F(HandlerTest, MemoryNoteIsCheckedBeforeItIsTrusted) {
  struct Case {
    const char* text;
    bool lowMemory;
    bool logged;
  } cases[] = {
      {"", false, false},
      {"garbage <<<< >>>", false, false},
      {"<Other LowMemoryVideo=\"1\"/>", false, false},
      {"<Settings/>", false, true},
      {"<Settings LowMemoryVideo=\"abc\"/>", false, true},
      {"<Settings LowMemoryVideo=\"0\"/>", false, true},
      {"<Settings LowMemoryVideo=\"2\"/>", true, true},
      {"<Settings LowMemoryVideo=\"1\">", true, true},
  };
  for (const auto& c : cases) {
    TDxDisplayHandler::Destroy();
    WriteNote(c.text);
    scenario().ClearLog();
    Make();
    EXPECT_EQ(data()->state.mLowMemoryVideo, c.lowMemory) << c.text;
    EXPECT_EQ(scenario().LogContains("Low memory video card setting enabled!"), c.logged) << c.text;
  }
  // Host-controlled games do not read it.
  TDxDisplayHandler::Destroy();
  // The last note written enables the setting, yet with -pq= on the command line Make ignores it.
  SetEngineCommandLine("game.exe -pq=5");
  Make();
  EXPECT_FALSE(data()->state.mLowMemoryVideo);
}

TEST_F(HandlerTest, FullScreenFailureAfterFullScreenSuccessOnlyMarksBroken) {
  Make();
  handler->SetDisplay(800, 600, true, true, false, false);
  ASSERT_TRUE(handler->IsDisplayUsable());
  // After a full-screen success, an armed CreateDevice failure only marks the display broken and
  // shows no box; at least 150 units of scenario time pass before SetDisplay returns.
  Fail(Call::kCreateDevice, D3DERR_INITFAILED, 0, -1);
  uint64_t before = scenario().Now();
  handler->SetDisplay(800, 600, true, true, false, false);
  EXPECT_TRUE(data()->state.mBroken);
  EXPECT_FALSE(handler->IsDisplayUsable());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_GE(scenario().Now() - before, 150u);
}

TEST_F(HandlerTest, FailingBothModesEndsWithTheFallbackBoxAndQuit) {
  struct Case {
    bool full;
    std::vector<std::string> boxes;
  } cases[] = {
      {false, {"Failed to initialize windowed mode. Trying full screen.", kFallbackFailed}},
      {true,
       {kFallbackFailed, "Failed to initialize full screen mode. Your video card is not supported. Trying to run in a "
                         "window."}},
  };
  for (const auto& c : cases) {
    TDxDisplayHandler::Destroy();
    machine().ResetDisplay();
    Fail(Call::kCreateDevice, D3DERR_INITFAILED, 0, -1);
    Make();
    size_t already = Boxes().size();
    scenario().ClearLog();
    // When both modes fail, the two boxes come in the order listed for the starting mode, the
    // state becomes fatal and a WM_QUIT is posted. Boxes shown while Make ran are skipped by
    // starting after already.
    handler->SetDisplay(800, 600, c.full, true, false, false);
    EXPECT_TRUE(scenario().LogContains("ERROR FALLBACK FAILED"));
    std::vector<std::string> all = Boxes();
    std::vector<std::string> boxes(all.begin() + static_cast<long>(already), all.end());
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_TRUE(data()->state.mFatal);
    EXPECT_TRUE(QuitPosted());
    EXPECT_FALSE(handler->IsDisplayUsable());
  }
}

// A window that the context could not build for a reason that full screen
// does not share switches to full screen with the reason's box (none when
// quiet), and the result is usable.
TEST_F(HandlerTest, WindowFailuresWithAKnownReasonSwitchToFullScreenWithTheirBox) {
  struct Case {
    Call call;
    HRESULT result;
    float scale;
    int desktopWidth, desktopHeight;
    const char* box;
  } cases[] = {
      {Call::kCreateDevice, DDERR_NOPALETTEATTACHED, 1.0f, 1024, 768,
       "Cannot run in 256 color mode or lower in a window. Switching to full screen."},
      {Call::kCreateSurface, DDERR_OUTOFVIDEOMEMORY, 1.0f, 1024, 768,
       "Cannot run in a window: Insufficient video memory. Switching to full screen."},
      // The scaled size fits the desktop, the unscaled one does not.
      {Call::kCreateDevice, D3D_OK, 0.5f, 800, 600,
       "Cannot run in a window when your desktop is set to 800x600 or lower resolution. Switching to full screen."},
  };
  // Each case runs once with boxes and once with the fifth argument set, which suppresses the box
  // while the switch to full screen still happens.
  for (bool quiet : {false, true})
    for (const Case& c : cases) {
      TDxDisplayHandler::Destroy();
      machine().ResetDisplay();
      machine().SetDesktop(c.desktopWidth, c.desktopHeight, 32);
      record()->viewportScaleX = c.scale;
      // A result of D3D_OK means no failure is armed: in that case the window is refused only
      // because the 800x600 desktop cannot hold it at the unscaled size.
      if (c.result != D3D_OK) Fail(c.call, c.result);
      Make();
      size_t already = Boxes().size();
      handler->SetDisplay(800, 600, false, true, quiet, false);
      std::vector<std::string> all = Boxes();
      std::vector<std::string> boxes(all.begin() + static_cast<long>(already), all.end());
      EXPECT_EQ(boxes, quiet ? std::vector<std::string>{} : std::vector<std::string>{c.box}) << c.box;
      if (!quiet && !boxes.empty()) {
        EXPECT_EQ(machine().MessageBoxes().back().caption, "Error");
        EXPECT_EQ(machine().MessageBoxes().back().type, win32::MB_OK);
      }
      EXPECT_TRUE(handler->IsFullScreen()) << c.box;
      EXPECT_TRUE(handler->IsDisplayUsable()) << c.box;
      // The switch leaves no fallback or in-SetDisplay flag behind and does not end the program.
      EXPECT_FALSE(data()->state.mFallback) << c.box;
      EXPECT_FALSE(data()->state.mInSetDisplay) << c.box;
      EXPECT_EQ(gExitCount, 0) << c.box;
    }
}

// Windows that cannot be had end a hosted game with their box instead of
// switching to full screen.
TEST_F(HandlerTest, HostedWindowThatCannotBeHadShowsTheBoxAndEnds) {
  harness::RecordingWindow host(800, 600, 0, 0);
  struct Case {
    int desktopWidth, desktopHeight;
    bool noWindowMemory;
    const char* box;
  } cases[] = {
      {800, 600, false,
       "You cannot run this application at your current screen resolution. Change your display settings and run "
       "again."},
      {1024, 768, true,
       "You cannot run this application at your current screen resolution or bit depth (out of memory). Change "
       "your display settings and run again."},
  };
  for (const Case& c : cases) {
    TDxDisplayHandler::Destroy();
    // The exit count is reset each case since every case expects exactly one exit.
    gExitCount = 0;
    record()->hostWindow = host.Handle();
    machine().SetDesktop(c.desktopWidth, c.desktopHeight, 32);
    Make();
    // The no-window-memory flag is set on the context after Make and before SetDisplay, so it is
    // in place when the window is tried.
    handler->GetContext()->mNoWindowMemory = c.noWindowMemory;
    size_t already = Boxes().size();
    handler->SetDisplay(800, 600, false, true, false, false);
    ASSERT_EQ(Boxes().size(), already + 1) << c.box;
    EXPECT_EQ(Boxes().back(), c.box);
    EXPECT_EQ(machine().MessageBoxes().back().caption, "Error");
    EXPECT_EQ(machine().MessageBoxes().back().type, win32::MB_ICONWARNING);
    EXPECT_EQ(gExitCount, 1) << c.box;
    EXPECT_EQ(gExitCode, -1) << c.box;
    EXPECT_EQ(data()->device.mDevice, nullptr) << c.box;
  }
}

// Going to a window is refused for each reason the window could not be had.
TEST_F(HandlerTest, SetFullScreenRefusesWindowsThatCannotBeHad) {
  struct Case {
    int colours, desktopWidth, desktopHeight;
    bool noWindowMemory, lowMemory, allowed;
  } cases[] = {
      {-1, 1024, 768, false, false, true}, {256, 1024, 768, false, false, false},
      {-1, 800, 600, false, false, false}, {-1, 1024, 768, true, false, false},
      {-1, 1024, 768, false, true, false},
  };
  for (const Case& c : cases) {
    TDxDisplayHandler::Destroy();
    Make();
    handler->SetDisplay(800, 600, true, true, false, false);
    ASSERT_TRUE(handler->IsFullScreen());
    // The desktop mode is changed only after full screen is up, so only SetFullScreen(false) sees
    // it.
    handler->GetContext()->SetDesktopMode(c.colours, c.desktopWidth, c.desktopHeight);
    handler->GetContext()->mNoWindowMemory = c.noWindowMemory;
    data()->state.mLowMemoryVideo = c.lowMemory;
    EXPECT_EQ(handler->SetFullScreen(false), c.allowed) << c.colours << " " << c.desktopWidth;
    EXPECT_EQ(handler->IsFullScreen(), !c.allowed) << c.colours << " " << c.desktopWidth;
  }
}

TEST_F(HandlerTest, FailureInTheBackgroundOnlyMarksBroken) {
  Make();
  Fail(Call::kCreateDevice, D3DERR_INITFAILED, 0, -1);
  // With the window in the background, the armed failure marks DirectX broken with the ACTIVE,
  // BACKGROUND line and shows no box.
  machine().SetForeground(false);
  ASSERT_NE(win32::GetForegroundWindow(), window());
  handler->SetDisplay(800, 600, false, true, false, false);
  EXPECT_TRUE(scenario().LogContains("SetDisplay marking DirectX Broken: ACTIVE, BACKGROUND"));
  EXPECT_TRUE(data()->state.mBroken);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(HandlerTest, AntialiasHintIsDroppedWhenOnlyItFails) {
  machine().Display().antialiasingUnsupported = true;
  Make();
  // When only antialiasing is unsupported, the window still comes up and both the antialias hint
  // and the antialias setting are cleared.
  data()->hints.mHintAntialias = data()->hints.mAntialias = true;
  handler->SetDisplay(800, 600, false, true, false, false);
  EXPECT_TRUE(handler->IsDisplayUsable());
  EXPECT_FALSE(handler->IsFullScreen());
  EXPECT_FALSE(data()->hints.mHintAntialias);
  EXPECT_FALSE(data()->hints.mAntialias);
}

TEST_F(HandlerTest, IsReadyMarksBrokenWhenTheDeviceIsMissing) {
  Make();
  // Before any SetDisplay there is no device, so IsReady fails, marks the display broken and sets
  // dxbroken to 1.
  EXPECT_FALSE(handler->IsReady());
  EXPECT_TRUE(data()->state.mBroken);
  EXPECT_EQ(GetConfig("dxbroken"), TStr("1"));
  uint32_t first = data()->state.mBrokenTime;
  // Worked timing: a mark 200 after the first leaves the broken time unchanged, while one 300
  // after it updates the time to first + 300.
  scenario().Step(200);
  handler->MarkBrokenThrottled();
  EXPECT_EQ(data()->state.mBrokenTime, first);
  scenario().Step(100);
  handler->MarkBrokenThrottled();
  EXPECT_EQ(data()->state.mBrokenTime, first + 300);
}

// The damping holds also when the display came back meanwhile: a texture
// failing on every restore pass breaks it at most every 250 ms.
TEST_F(HandlerTest, ThrottledMarksAreDampedAlsoAfterTheDisplayCameBack) {
  Make();
  handler->SetDisplay(800, 600, false, true, false, false);
  ASSERT_TRUE(handler->IsDisplayUsable());
  handler->MarkBrokenThrottled();  // the first mark of the run is not damped
  EXPECT_TRUE(data()->state.mBroken);
  data()->state.mBroken = false;  // a restore brought it back
  // 100 after the first mark the display stays unbroken; 251 after it, past the 250 window, the
  // mark goes through.
  scenario().Step(100);
  handler->MarkBrokenThrottled();
  EXPECT_FALSE(data()->state.mBroken);
  scenario().Step(151);
  handler->MarkBrokenThrottled();
  EXPECT_TRUE(data()->state.mBroken);
}

// A fallback that ended without a display (full screen refused after a
// full-screen success) leaves no trace: a later failure in the background
// only marks DirectX broken instead of ending the program.
TEST_F(HandlerTest, FallbackThatEndedDoesNotMakeALaterFailureFatal) {
  Make();
  handler->SetDisplay(800, 600, true, true, false, false);
  ASSERT_TRUE(handler->IsDisplayUsable());
  Fail(Call::kCreateDevice, D3DERR_INITFAILED, 0, -1);
  handler->SetDisplay(800, 600, false, true, false, false);  // window fails, full screen too
  EXPECT_TRUE(data()->state.mBroken);
  // The failed fallback marks the display broken but not fatal, so the later background failure
  // goes down the broken-only path.
  EXPECT_FALSE(data()->state.mFatal);
  machine().SetForeground(false);
  scenario().ClearLog();
  handler->SetDisplay(800, 600, false, true, false, false);
  EXPECT_TRUE(scenario().LogContains("SetDisplay marking DirectX Broken: ACTIVE, BACKGROUND"));
  EXPECT_FALSE(scenario().LogContains("ERROR FALLBACK FAILED"));
  EXPECT_FALSE(data()->state.mFatal);
}

TEST_F(HandlerTest, FirstDisplayInstallsTheBuiltInCursorOnce) {
  // This local Call struct hides the Call enum inside the test; it records each cursor install.
  struct Call {
    bool empty;
    int hotX, hotY;
    bool direct;
  };
  std::vector<Call> calls;
  TPlatform::SetCursorSetter([&](const boost::shared_ptr<TTexture>& image, int x, int y, bool direct) {
    calls.push_back(Call{!image, x, y, direct});
  });
  Make();
  handler->SetDisplay(800, 600, false, true, false, false);
  handler->SetDisplay(800, 600, true, true, false, false);
  // The cursor setter is cleared before the asserts, so a failing ASSERT does not leave the lambda
  // installed with a reference to the local vector.
  TPlatform::SetCursorSetter(nullptr);
  // Only the first SetDisplay installs a cursor: one call with an empty image, hotspot 2,2 and
  // direct false.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].empty);
  EXPECT_EQ(calls[0].hotX, 2);
  EXPECT_EQ(calls[0].hotY, 2);
  EXPECT_FALSE(calls[0].direct);
}

TEST_F(HandlerTest, TexturesGetTheirStoreFromTheHandlerThroughTheRecord) {
  // The record yields texture data only while a handler exists: null before Make, a TDxTextureData
  // after it, and null again after Destroy.
  EXPECT_EQ(record()->CreateTextureData(), nullptr);
  Make();
  std::unique_ptr<TTextureData> made(record()->CreateTextureData());
  EXPECT_TRUE(dynamic_cast<TDxTextureData*>(made.get()));
  TDxDisplayHandler::Destroy();
  handler = nullptr;
  EXPECT_EQ(record()->CreateTextureData(), nullptr);
}

TEST_F(HandlerTest, RestoreAssetsNeedsAWorkingDisplay) {
  Make();
  // Without a successful SetDisplay the display counts as broken and RestoreAssets only logs.
  handler->RestoreAssets();
  EXPECT_TRUE(scenario().LogContains("RestoreAssets: DX broken"));
}

TEST_F(HandlerTest, HostControlIsThePqSwitchWithItsEqualsSign) {
  struct Case {
    const char* line;
    bool host;
  } cases[] = {{"", false}, {"game.exe -pq=1", true}, {"-pq=", true}, {"game.exe -pq 1", false}};
  for (const auto& c : cases) {
    SetEngineCommandLine(c.line);
    EXPECT_EQ(IsHostControlled(), c.host) << c.line;
  }
}

TEST_F(HandlerTest, ForegroundFollowsTheHostChainOnlyWhenHostControlled) {
  harness::RecordingWindow host(800, 600, 0, 0);
  win32::SetParent(window(), host.Handle());
  win32::SetForegroundWindow(host.Handle());
  ASSERT_EQ(win32::GetForegroundWindow(), host.Handle());
  // With a host parent in the foreground, the game counts as foreground only while -pq= is on the
  // command line, and not once the parent is removed.
  EXPECT_FALSE(platform->IsForeground());
  SetEngineCommandLine("game -pq=1");
  EXPECT_TRUE(platform->IsForeground());
  win32::SetParent(window(), nullptr);
  EXPECT_FALSE(platform->IsForeground());
}

TEST_F(HandlerTest, HostedWindowBecomesAChildFilledToTheHost) {
  harness::RecordingWindow host(640, 480, 0, 0);
  record()->embedded = true;
  record()->hostWindow = host.Handle();
  Make();
  // A hosted, embedded window is made a child of the host with no popup or caption style, its
  // client area is 640x480, and it serves as the clip window.
  handler->SetDisplay(640, 480, false, true, false, false);
  EXPECT_TRUE(handler->IsDisplayUsable());
  EXPECT_EQ(win32::GetParent(window()), host.Handle());
  DWORD style = static_cast<DWORD>(win32::GetWindowLongA(window(), win32::GWL_STYLE));
  EXPECT_EQ(style & win32::WS_CHILD, win32::WS_CHILD);
  EXPECT_EQ(style & (win32::WS_POPUP | win32::WS_CAPTION), 0u);
  win32::RECT client{};
  win32::GetClientRect(window(), &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  EXPECT_EQ(handler->GetContext()->mClipWindow, window());
}

TEST_F(HandlerTest, LostHostWindowEndsTheProgram) {
  record()->embedded = true;
  {
    harness::RecordingWindow host(640, 480, 0, 0);
    record()->hostWindow = host.Handle();
  }
  Make();
  // SetDisplay finds the host gone, logs the lost-parent line, exits once with -1 and creates no
  // device.
  handler->SetDisplay(640, 480, false, true, false, false);
  EXPECT_TRUE(scenario().LogContains("Error: mExternalWindowParent is lost, exiting!"));
  EXPECT_EQ(gExitCount, 1);
  EXPECT_EQ(gExitCode, -1);
  EXPECT_EQ(data()->device.mDevice, nullptr);
}

TEST_F(HandlerTest, QuarbModeRunsInAWindowQuietly) {
  SetQuarbMode(true);
  Make();
  // In quarb mode a full-screen request still runs in a window and is usable.
  handler->SetDisplay(800, 600, true, true, false, false);
  EXPECT_TRUE(handler->IsDisplayUsable());
  EXPECT_FALSE(handler->IsFullScreen());
}

TEST_F(HandlerTest, HiddenFromFullScreenWaits) {
  Make();
  record()->hiddenFromFullScreen = true;
  uint64_t before = scenario().Now();
  // With the hidden-from-full-screen flag set, SetDisplay takes exactly 100 units of scenario
  // time, creates no device and leaves the in-SetDisplay flag clear.
  handler->SetDisplay(800, 600, false, true, false, false);
  EXPECT_EQ(scenario().Now() - before, 100u);
  EXPECT_EQ(data()->device.mDevice, nullptr);
  EXPECT_FALSE(data()->state.mInSetDisplay);
}

TEST_F(HandlerTest, ReentrantSetDisplaySleepsAndLeavesTheDisplayAlone) {
  Make();
  handler->SetDisplay(800, 600, false, true, false, false);
  IDirectDraw7* before = data()->device.mDirectDraw;
  // Setting the flag by hand makes the call behave as if SetDisplay were already running: it
  // sleeps 50, leaves the flag set and the display windowed, and keeps the same DirectDraw object.
  data()->state.mInSetDisplay = true;
  uint64_t start = scenario().Now();
  handler->SetDisplay(800, 600, true, true, false, false);
  EXPECT_EQ(scenario().Now() - start, 50u);
  EXPECT_EQ(data()->device.mDirectDraw, before);
  EXPECT_FALSE(handler->IsFullScreen());
  EXPECT_TRUE(data()->state.mInSetDisplay);
}

TEST_F(HandlerTest, LowMemoryUnderHostControlEndsWithTheBox) {
  WriteNote("<Settings LowMemoryVideo=\"1\"/>");
  Make();
  ASSERT_TRUE(data()->state.mLowMemoryVideo);
  SetEngineCommandLine("game -pq=1");
  // A low-memory note combined with host control ends the program with -1 after one box whose text
  // adds the sentence about closing other applications.
  handler->SetDisplay(800, 600, false, true, false, false);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0],
            "You cannot run this application at your current screen resolution or bit depth (out of memory). Change "
            "your display settings and run again. Closing other applications might also help.");
  EXPECT_EQ(gExitCode, -1);
}

}  // namespace
