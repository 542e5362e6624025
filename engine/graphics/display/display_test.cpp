/*
 * Exercises CDisplay on the headless scenario backend that DisplayTest sets up. Each test sets the
 * machine's knobs (secondary adapters, video memory, offered modes, failures armed through Fail
 * with a result, a skip and a count). It then creates a windowed or full-screen display on the
 * recording window. The checks cover the window's style and client size, pixels read back from the
 * screen after Present, log lines and message boxes.
 */
#include "engine/graphics/display/display.h"

#include <gtest/gtest.h>

#include "engine/graphics/display/displaytest_testutil.h"
#include "oslayer/win32/msgbox.h"
#include "oslayer/win32/window/window.h"

using namespace dx;
using displaytest::DisplayTest;

namespace {

// Adds the CDisplay under test and a reader of the current mode's depth.
class CDisplayTest : public DisplayTest {
 protected:
  // Asks the display's own DirectDraw object for the mode, so a display must have been created
  // first.
  int DisplayDepth() {
    DDSURFACEDESC2 mode{};
    mode.dwSize = sizeof(mode);
    EXPECT_EQ(display.GetDirectDraw()->GetDisplayMode(&mode), DD_OK);
    return static_cast<int>(mode.ddpfPixelFormat.dwRGBBitCount);
  }
  CDisplay display;
};

TEST_F(CDisplayTest, WindowedDisplayPresentsBackBufferIntoClientArea) {
  // 800x600 is the recording window's client size from DisplayTest::SetUp, so the client checks
  // below show the window kept its size.
  ASSERT_EQ(display.CreateWindowedDisplay(window(), nullptr, 800, 600, false, 1), DD_OK);
  EXPECT_TRUE(display.IsWindowed());
  RECT client{};
  win32::GetClientRect(window(), &client);
  EXPECT_EQ(client.right, 800);
  EXPECT_EQ(client.bottom, 600);
  // GetWindowOrigin has to answer the screen position of the client area's top-left corner, which
  // ClientToScreen of (0, 0) gives.
  POINT origin{0, 0};
  win32::ClientToScreen(window(), &origin);
  POINT got = display.GetWindowOrigin();
  EXPECT_EQ(got.x, origin.x);
  EXPECT_EQ(got.y, origin.y);
  EXPECT_EQ(display.GetBounds().right - display.GetBounds().left, 800);

  // Right and bottom are exclusive: {10, 20, 14, 23} fills x 10..13 and y 20..22. So (13, 22) is
  // the last pixel inside, and (14, 22) and (9, 20) are the first pixels past each side.
  RECT square{10, 20, 14, 23};
  displaytest::FillSurface(display.GetBackBuffer(), &square, 0x00336699);
  ASSERT_EQ(display.Present(), DD_OK);
  EXPECT_EQ(machine().PixelAt(10, 20), 0x336699u);
  EXPECT_EQ(machine().PixelAt(13, 22), 0x336699u);
  EXPECT_EQ(machine().PixelAt(14, 22), 0u);
  EXPECT_EQ(machine().PixelAt(9, 20), 0u);
}

// A minimised window has no area to show the frame in: presenting shows
// nothing and fails nothing; restored, the window shows frames again.
TEST_F(CDisplayTest, AMinimisedWindowPresentsNothingAndFailsNothing) {
  ASSERT_EQ(display.CreateWindowedDisplay(window(), nullptr, 800, 600, false, 1), DD_OK);
  RECT square{10, 20, 14, 23};
  displaytest::FillSurface(display.GetBackBuffer(), &square, 0x00336699);
  // The display only learns of the minimised window through UpdateBounds, so it is called before
  // each Present.
  win32::ShowWindow(window(), win32::SW_MINIMIZE);
  display.UpdateBounds();
  EXPECT_EQ(display.Present(), DD_OK);
  win32::ShowWindow(window(), win32::SW_RESTORE);
  display.UpdateBounds();
  ASSERT_EQ(display.Present(), DD_OK);
  EXPECT_EQ(machine().PixelAt(10, 20), 0x336699u);
}

// Starting from a bare popup style shows that a windowed display gives the window a caption and a
// sizing frame. It also sizes the frame so the client area, not the outer window, is 640x480.
TEST_F(CDisplayTest, WindowedDisplayRestylesAndSizesTheWindow) {
  win32::SetWindowLongA(window(), win32::GWL_STYLE, static_cast<LONG>(win32::WS_POPUP | win32::WS_VISIBLE));
  ASSERT_EQ(display.CreateWindowedDisplay(window(), nullptr, 640, 480, false, 0), DD_OK);
  DWORD style = static_cast<DWORD>(win32::GetWindowLongA(window(), win32::GWL_STYLE));
  EXPECT_EQ(style & win32::WS_POPUP, 0u);
  EXPECT_EQ(style & win32::WS_CAPTION, win32::WS_CAPTION);
  EXPECT_EQ(style & win32::WS_THICKFRAME, win32::WS_THICKFRAME);
  RECT client{};
  win32::GetClientRect(window(), &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
}

// With kFlagEmbedded the asked 640x480 is ignored for the window, whose client area stays at the
// fixture's 800x600.
TEST_F(CDisplayTest, EmbeddedWindowedDisplayLeavesTheWindowAlone) {
  ASSERT_EQ(display.CreateWindowedDisplay(window(), nullptr, 640, 480, false, CDisplay::kFlagEmbedded), DD_OK);
  RECT client{};
  win32::GetClientRect(window(), &client);
  EXPECT_EQ(client.right, 800);
  EXPECT_EQ(client.bottom, 600);
}

// Full screen reports the whole mode, 800x600 from the origin, as its bounds. After Present the
// 2x2 square shows at (1, 1) and stops before (2, 1).
TEST_F(CDisplayTest, FullScreenFlipsAndReportsTheScreenAsBounds) {
  ASSERT_EQ(display.CreateFullScreenDisplay(window(), 800, 600, 32, 1), DD_OK);
  EXPECT_FALSE(display.IsWindowed());
  EXPECT_EQ(DisplayDepth(), 32);
  EXPECT_TRUE(scenario().LogContains("Created screen at 32 bpp."));
  EXPECT_EQ(display.GetBounds().right, 800);
  EXPECT_EQ(display.GetBounds().bottom, 600);
  RECT square{0, 0, 2, 2};
  displaytest::FillSurface(display.GetBackBuffer(), &square, 0x00FF0000);
  ASSERT_EQ(display.Present(), DD_OK);
  EXPECT_EQ(machine().PixelAt(1, 1), 0xFF0000u);
  EXPECT_EQ(machine().PixelAt(2, 1), 0u);
}

// SetDisplayMode fails once (count 1) on the default adapter, which logs its failure and the DX
// error. The secondary adapter then succeeds, so no message box appears.
TEST_F(CDisplayTest, SecondAdapterTakesOverWhenTheDefaultCannotSetTheMode) {
  machine().Display().secondaryAdapters = 1;
  Fail(Call::kSetDisplayMode, DDERR_UNSUPPORTEDMODE);
  ASSERT_EQ(display.CreateFullScreenDisplay(window(), 800, 600, 32, 1), DD_OK);
  auto lines = scenario().LogLines();
  std::vector<std::string> want = {"Failed to create screen at 32 bpp.",
                                   "DX Error:  (0x8876024e), File ddutil, Line 103", "Created screen at 32 bpp."};
  ASSERT_EQ(lines, want);
  EXPECT_TRUE(machine().MessageBoxes().empty());
}

// DirectDrawCreate fails on both adapters: one DX error line per adapter, then the summary line,
// E_FAIL and one error box. The failure is then cleared (count 0), one windowed display succeeds
// and the failure is armed again; the second full-screen failure adds no box.
TEST_F(CDisplayTest, EveryAdapterFailingShowsTheBoxOnlyBeforeAnySuccess) {
  machine().Display().secondaryAdapters = 1;
  Fail(Call::kDirectDrawCreate, DDERR_NODIRECTDRAWHW, 0, -1);
  EXPECT_EQ(display.CreateFullScreenDisplay(window(), 800, 600, 32, 1), win32::E_FAIL);
  auto lines = scenario().LogLines();
  std::vector<std::string> want = {"DX Error:  (0x88760233), File ddutil, Line 101",
                                   "DX Error:  (0x88760233), File ddutil, Line 101",
                                   "Failed to create a DirectDraw device after trying all GUIDs"};
  EXPECT_EQ(lines, want);
  auto boxes = machine().MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "Sorry, but this product isn't compatible with your display. Try using a different display (for "
            "instance, the main display in your laptop), if you have the option.");
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].type, win32::MB_ICONERROR);

  Fail(Call::kDirectDrawCreate, 0, 0, 0);
  ASSERT_EQ(display.CreateWindowedDisplay(window(), nullptr, 800, 600, false, 0), DD_OK);
  Fail(Call::kDirectDrawCreate, DDERR_NODIRECTDRAWHW, 0, -1);
  EXPECT_EQ(display.CreateFullScreenDisplay(window(), 800, 600, 32, 1), win32::E_FAIL);
  EXPECT_EQ(machine().MessageBoxes().size(), 1u);
}

// 8 MiB of video memory (8u << 20 bytes) makes the display choose 16 bits although 32 were asked.
TEST_F(CDisplayTest, SmallVideoMemoryAsksForSixteenBits) {
  machine().Display().videoMemoryTotal = 8u << 20;
  ASSERT_EQ(display.CreateFullScreenDisplay(window(), 800, 600, 32, 1), DD_OK);
  EXPECT_TRUE(scenario().LogContains("Created screen at 16 bpp."));
  EXPECT_EQ(DisplayDepth(), 16);
}

// Each case offers 640x480 at 32 bits plus the listed depths at 800x600. 32 wins whenever it is
// offered at the asked size, in either order, and 16 is used only when it is alone. ReleaseObjects
// between cases lets the next creation start with no objects.
TEST_F(CDisplayTest, DepthChoiceFollowsTheOfferedModes) {
  struct Case {
    std::vector<int> depths;  // offered at 800x600, in this order
    int want;
  } cases[] = {
      // The stand-in describes every mode as 16 or 32 bits, so the cases stay there.
      {{16}, 16}, {{16, 32}, 32}, {{32, 16}, 32},
  };
  for (const Case& c : cases) {
    machine().Display().displayModes.clear();
    machine().Display().displayModes.push_back({640, 480, 32, 60});
    for (int d : c.depths) machine().Display().displayModes.push_back({800, 600, d, 60});
    SCOPED_TRACE(c.want);
    ASSERT_EQ(display.CreateFullScreenDisplay(window(), 800, 600, 32, 1), DD_OK);
    EXPECT_EQ(DisplayDepth(), c.want) << c.depths.size();
    display.ReleaseObjects();
  }
}

// With antialiasing refused, the alpha-channel front buffer fails and is logged, and creation
// falls back to a plain primary that still has a back buffer.
TEST_F(CDisplayTest, AntialiasedPrimaryFallsBackToPlainOne) {
  machine().Display().antialiasingUnsupported = true;
  ASSERT_EQ(display.CreateFullScreenDisplay(window(), 800, 600, 32, 1 | CDisplay::kFlagAntialias), DD_OK);
  EXPECT_TRUE(scenario().LogContains("FAILED to create front buffer with DDSCAPS2_ENABLEALPHACHANNEL"));
  EXPECT_NE(display.GetBackBuffer(), nullptr);
}

// The same CDisplay is created twice, windowed then full-screen, each time losing every surface.
// The first Present answers DDERR_SURFACELOST yet leaves both buffers restored, so the next
// Present succeeds.
TEST_F(CDisplayTest, PresentOnLostSurfacesRestoresThemAndSaysSo) {
  for (bool windowed : {true, false}) {
    HRESULT made = windowed ? display.CreateWindowedDisplay(window(), nullptr, 800, 600, false, 0)
                            : display.CreateFullScreenDisplay(window(), 800, 600, 32, 0);
    ASSERT_EQ(made, DD_OK);
    machine().LoseAllSurfaces();
    EXPECT_EQ(display.Present(), DDERR_SURFACELOST);
    EXPECT_EQ(display.GetFrontBuffer()->IsLost(), DD_OK);
    EXPECT_EQ(display.GetBackBuffer()->IsLost(), DD_OK);
    EXPECT_EQ(display.Present(), DD_OK);
  }
}

// A display that was never created has no buffers, and Present answers E_POINTER for that.
TEST_F(CDisplayTest, PresentWithoutSurfacesAnswersPointerError) { EXPECT_EQ(display.Present(), win32::E_POINTER); }

// E_POINTER comes before any display exists, and E_INVALIDARG for a null out pointer once one
// does. A made surface keeps its size and the default off-screen caps, has no colour key and is
// deleted by the caller. A failed creation leaves it null.
TEST_F(CDisplayTest, CreateSurfaceChecksItsInputsAndKeepsTheDescription) {
  CSurface* surface = nullptr;
  EXPECT_EQ(display.CreateSurface(&surface, 8, 8), win32::E_POINTER);
  ASSERT_EQ(display.CreateWindowedDisplay(window(), nullptr, 800, 600, false, 0), DD_OK);
  EXPECT_EQ(display.CreateSurface(nullptr, 8, 8), win32::E_INVALIDARG);
  ASSERT_EQ(display.CreateSurface(&surface, 24, 12), DD_OK);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->GetDesc().dwWidth, 24u);
  EXPECT_EQ(surface->GetDesc().dwHeight, 12u);
  EXPECT_NE(surface->GetDesc().ddsCaps.dwCaps & DDSCAPS_OFFSCREENPLAIN, 0u);
  EXPECT_FALSE(surface->IsColorKeyed());
  delete surface;
  Fail(Call::kCreateSurface, DDERR_OUTOFVIDEOMEMORY);
  surface = nullptr;
  EXPECT_EQ(display.CreateSurface(&surface, 24, 12), DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(surface, nullptr);
}

}  // namespace
