/*
 * Tests how TDXContext creates a display: window and full-screen builds, the rule for choosing a
 * Direct3D device, adapter logging, host scaling, refusals caused by the desktop, and how creation
 * failures are recorded. Each test drives the simulated machine from DisplayTest (display
 * capabilities, desktop mode, injected call failures), calls Create, and then inspects the
 * context's surfaces, flags and log. Most tests reuse one context across Create calls. Tests that
 * change the platform or the desktop build a fresh context, so that no state is carried over.
 */
#include "engine/graphics/display/dxcontext.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/graphics/display/displaytest_testutil.h"
#include "engine/platform/dxerror.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"

using namespace dx;
using displaytest::DisplayTest;

namespace {

class TDXContextTest : public DisplayTest {
 protected:
  // The context is dropped before the platform it was created under. The out-of-video-memory hook
  // is cleared because a test's hook may capture that test's locals by reference, and those die
  // when the test ends.
  void TearDown() override {
    context.reset();
    platform.reset();
    TPlatform::SetOutOfVideoMemoryHook(nullptr);
    DisplayTest::TearDown();
  }
  // Replaces any current platform with one whose record marks the game as embedded or not; scale
  // and host-window fields are then set through GetRecord.
  void MakePlatform(bool embedded) {
    auto* record = new TPlatformRecord;
    record->embedded = embedded;
    platform = std::make_unique<TPlatform>(record);
  }
  // Every test asks for 800x600 at 32 bits; the flags default to 1, and the embedded tests add
  // kFlagEmbedded.
  bool Create(bool full, int flags = 1) { return context->Create(window(), full, 800, 600, 32, flags); }
  DWORD BackBufferCaps() {
    // DirectDraw reads dwSize to tell which descriptor layout the caller passed, so it is set
    // before GetSurfaceDesc.
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    context->GetBackBuffer()->GetSurfaceDesc(&d);
    return d.ddsCaps.dwCaps;
  }

  std::unique_ptr<TPlatform> platform;
  std::unique_ptr<TDXContext> context = std::make_unique<TDXContext>();
};

TEST_F(TDXContextTest, BuildsWindowAndFullScreenWithDeviceAndDepthBuffer) {
  // The same context is created twice, windowed and then full screen, so a second Create on a live
  // context must also give a device and a depth buffer.
  for (bool full : {false, true}) {
    ASSERT_TRUE(Create(full));
    ASSERT_NE(context->GetDevice(), nullptr);
    EXPECT_TRUE(context->mHardwareDevice);
    EXPECT_TRUE(context->GetDeviceDesc().deviceGUID == IID_IDirect3DTnLHalDevice);
    EXPECT_EQ(context->GetDisplayModeDesc().ddpfPixelFormat.dwRGBBitCount, 32u);
    DDSCAPS2 zcaps{DDSCAPS_ZBUFFER, 0, 0, 0};
    IDirectDrawSurface7* z = nullptr;
    ASSERT_EQ(context->GetBackBuffer()->GetAttachedSurface(&zcaps, &z), DD_OK);
    z->Release();
    EXPECT_EQ(context->GetDisplay().IsWindowed(), !full);
  }
}

TEST_F(TDXContextTest, DeviceRulePicksTheLastQualifyingOrTheFirstWithTransformAndLighting) {
  struct Case {
    bool hardware, tnl, embedded;
    int desktopBits;
    const GUID* want;
    bool wantHardware;
  } cases[] = {
      {true, true, false, 32, &IID_IDirect3DTnLHalDevice, true},
      {true, false, false, 32, &IID_IDirect3DHALDevice, true},
      {true, false, false, 16, &IID_IDirect3DHALDevice, true},
      {true, true, true, 16, &IID_IDirect3DTnLHalDevice, true},
      {false, false, true, 32, &IID_IDirect3DRGBDevice, false},
  };
  // Each case resets the simulated display and builds a fresh context and platform. A hardware
  // device with transform and lighting gives the TnL HAL device, hardware alone gives HAL, and no
  // hardware with an embedded platform gives the RGB software device. The display mode follows the
  // desktop's bit depth, for example 16, even though 32 was requested.
  for (const Case& c : cases) {
    machine().ResetDisplay();
    machine().Display().hardwareDevice = c.hardware;
    machine().Display().transformAndLighting = c.tnl;
    machine().SetDesktop(1024, 768, c.desktopBits);
    platform.reset();
    if (c.embedded) MakePlatform(true);
    context = std::make_unique<TDXContext>();
    ASSERT_TRUE(Create(false)) << c.hardware << c.tnl << c.embedded << c.desktopBits;
    EXPECT_TRUE(context->GetDeviceDesc().deviceGUID == *c.want) << c.hardware << c.tnl << c.desktopBits;
    EXPECT_EQ(context->mHardwareDevice, c.wantHardware);
    EXPECT_EQ(context->GetDisplayModeDesc().ddpfPixelFormat.dwRGBBitCount, static_cast<DWORD>(c.desktopBits));
  }
}

// Create logs the adapter's identity as one block; the expected text must appear exactly, spacing
// included.
TEST_F(TDXContextTest, LogsTheAdapterIdentity) {
  ASSERT_TRUE(Create(false));
  EXPECT_TRUE(scenario().LogContains(
      "Device identifier:  \n  Driver: 'qxraster.drv'\n  Description: 'Merlafund Software Rasterizer'\n"
      "  Version: 70000:10000\n  Vendor ID: 1af4 (6900)\n  Device ID: 10 (16)\n  SubSys:  : 0 (0)\n"
      "  Revision:  1 (1)\n  GUID:      1af40010:11d351a7:409a:1000000\n"));
}

TEST_F(TDXContextTest, IntelChipsetsMarkIndexedVerticesBroken) {
  struct Case {
    const char* description;
    bool broken;
  } cases[] = {
      {"Intel(R) 82845G Graphics Controller", true}, {"Intel 82810E", true},    {"Intel(R) G 965 Express", true},
      {"Intel(R) G965 Express", false},              {"Intel(R) HD 4000", false}, {"Radeon 82845", false},
  };
  for (const Case& c : cases) {
    // Settings are cleared before each case, so a value of "1" left by an earlier case cannot
    // satisfy a case that expects no flag.
    ClearSettings();
    machine().Display().adapterDescription = c.description;
    ASSERT_TRUE(Create(false));
    EXPECT_EQ(GetConfig("brokenindexedverts") == TStr("1"), c.broken) << c.description;
  }
}

// Without an embedded platform, a machine with no hardware device is refused. Once embedded, the
// same machine gets the software device, and its depth buffer is in system memory.
TEST_F(TDXContextTest, SoftwareOnlyServesOnlyAnEmbeddedGame) {
  machine().Display().hardwareDevice = false;
  EXPECT_FALSE(Create(false));
  EXPECT_TRUE(scenario().LogContains("TDXContext::Create failed! Could not find a hardware renderer."));
  MakePlatform(true);
  ASSERT_TRUE(Create(false));
  EXPECT_FALSE(context->mHardwareDevice);
  EXPECT_TRUE(context->GetDeviceDesc().deviceGUID == IID_IDirect3DRGBDevice);
  DDSCAPS2 zcaps{DDSCAPS_ZBUFFER, 0, 0, 0};
  IDirectDrawSurface7* z = nullptr;
  ASSERT_EQ(context->GetBackBuffer()->GetAttachedSurface(&zcaps, &z), DD_OK);
  DDSCAPS2 caps{};
  z->GetCaps(&caps);
  EXPECT_NE(caps.dwCaps & DDSCAPS_SYSTEMMEMORY, 0u);
  z->Release();
}

TEST_F(TDXContextTest, EmbeddedWindowIsScaledByTheHost) {
  MakePlatform(true);
  platform->GetRecord()->viewportScaleX = 0.75f;
  ASSERT_TRUE(Create(false, 1 | CDisplay::kFlagEmbedded));
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  context->GetBackBuffer()->GetSurfaceDesc(&d);
  // 800 x 0.75 = 600 and 600 x 0.75 = 450.
  EXPECT_EQ(d.dwWidth, 600u);
  EXPECT_EQ(d.dwHeight, 450u);
}

// The host scale rounds to the nearest pixel (half up), for the back buffer
// and its depth buffer alike; a game that is not embedded is never scaled.
TEST_F(TDXContextTest, HostScaleRoundsTheWindowSize) {
  // Worked cases: 801 x 0.5 = 400.5 becomes 401 and 599 x 0.5 = 299.5 becomes 300; 640 x 0.3 = 192
  // and 480 x 0.3 = 144 need no rounding; 401 x 1.25 = 501.25 becomes 501 and 301 x 1.25 = 376.25
  // becomes 376. The last case passes kFlagEmbedded and a scale, but its platform is not embedded,
  // so 801x599 stays as asked.
  struct Case {
    bool embedded;
    float scale;
    int width, height;
    DWORD surfaceWidth, surfaceHeight;
  } cases[] = {
      {true, 0.5f, 801, 599, 401, 300}, {true, 0.5f, 800, 600, 400, 300}, {true, 0.3f, 640, 480, 192, 144},
      {true, 1.25f, 401, 301, 501, 376}, {false, 0.5f, 801, 599, 801, 599},
  };
  for (const Case& c : cases) {
    context.reset();
    platform.reset();
    MakePlatform(c.embedded);
    platform->GetRecord()->viewportScaleX = c.scale;
    context = std::make_unique<TDXContext>();
    ASSERT_TRUE(context->Create(window(), false, c.width, c.height, 32, 1 | CDisplay::kFlagEmbedded)) << c.width;
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    context->GetBackBuffer()->GetSurfaceDesc(&d);
    EXPECT_EQ(d.dwWidth, c.surfaceWidth) << c.scale << " " << c.width;
    EXPECT_EQ(d.dwHeight, c.surfaceHeight) << c.scale << " " << c.height;
    DDSCAPS2 zcaps{DDSCAPS_ZBUFFER, 0, 0, 0};
    IDirectDrawSurface7* z = nullptr;
    ASSERT_EQ(context->GetBackBuffer()->GetAttachedSurface(&zcaps, &z), DD_OK);
    DDSURFACEDESC2 zd{};
    zd.dwSize = sizeof(zd);
    z->GetSurfaceDesc(&zd);
    EXPECT_EQ(zd.dwWidth, c.surfaceWidth) << c.scale << " " << c.width;
    EXPECT_EQ(zd.dwHeight, c.surfaceHeight) << c.scale << " " << c.height;
    z->Release();
  }
}

TEST_F(TDXContextTest, SmallTextureLimitFailsAndLeavesNothing) {
  machine().Display().maxTextureHeight = 512;
  EXPECT_FALSE(Create(true));
  EXPECT_TRUE(scenario().LogContains("TDXContext::Create - context does not support 1024x1024 textures! Failing!"));
  // After the refusal, all four getters are null, so a failed Create keeps none of the objects it
  // made before the texture check.
  EXPECT_EQ(context->GetDirectDraw(), nullptr);
  EXPECT_EQ(context->GetDevice(), nullptr);
  EXPECT_EQ(context->GetDirect3D(), nullptr);
  EXPECT_EQ(context->GetBackBuffer(), nullptr);
}

TEST_F(TDXContextTest, DesktopConditionsRefuseRequests) {
  struct Case {
    int width, height, bits;
    bool window, full, fewColours;
  } cases[] = {
      {1024, 768, 4, false, false, true},  // 16 colours: nothing runs
      {1024, 768, 8, false, true, false},  // palettised: full screen only
      {800, 600, 32, false, true, false},  // too small for a framed 800x600 window
      {1024, 768, 16, true, true, false},
  };
  for (const Case& c : cases) {
    context = std::make_unique<TDXContext>();
    machine().SetDesktop(c.width, c.height, c.bits);
    // ReadDesktopMode must follow SetDesktop, or the context would still judge the previous case's
    // desktop. At 4 bits, neither mode works and mFewColours is set. At 8 bits, only full screen
    // works. An 800x600 desktop cannot hold a framed 800x600 window.
    context->ReadDesktopMode();
    EXPECT_EQ(Create(false), c.window) << c.width << "x" << c.bits;
    EXPECT_EQ(Create(true), c.full) << c.width << "x" << c.bits;
    EXPECT_EQ(context->mFewColours, c.fewColours);
  }
}

TEST_F(TDXContextTest, TooSmallDesktopUsesFrameAndCaptionSizes) {
  context->SetDesktopMode(-1, 1024, 768);
  // The largest window that still fits is the desktop less the edge and frame widths, and,
  // vertically, the caption too; one pixel more on either axis is too small.
  int w = 1024 - win32::GetSystemMetrics(win32::SM_CXEDGE) - win32::GetSystemMetrics(win32::SM_CXFRAME);
  int h = 768 - win32::GetSystemMetrics(win32::SM_CYEDGE) - win32::GetSystemMetrics(win32::SM_CYFRAME) -
          win32::GetSystemMetrics(win32::SM_CYCAPTION);
  EXPECT_FALSE(context->IsDesktopTooSmall(w, h));
  EXPECT_TRUE(context->IsDesktopTooSmall(w + 1, h));
  EXPECT_TRUE(context->IsDesktopTooSmall(w, h + 1));
}

TEST_F(TDXContextTest, WindowOutOfVideoMemoryRefusesWindowsFromThenOn) {
  int reports = 0;
  TPlatform::SetOutOfVideoMemoryHook([&] { ++reports; });
  // Only one surface creation fails, so the refusal at the second windowed Create comes from
  // mNoWindowMemory and not from an injected failure, while full screen is still allowed.
  Fail(Call::kCreateSurface, DDERR_OUTOFVIDEOMEMORY, 1, 1);  // the primary works, the back buffer does not
  EXPECT_FALSE(Create(false));
  EXPECT_TRUE(context->mNoWindowMemory);
  EXPECT_GE(reports, 1);
  EXPECT_FALSE(Create(false));
  EXPECT_TRUE(Create(true));
}

TEST_F(TDXContextTest, DeviceCreationFailuresSetTheirFlags) {
  Fail(Call::kCreateDevice, D3DERR_SURFACENOTINVIDMEM);
  EXPECT_FALSE(Create(false));
  // After this failure, the next Create succeeds and puts the back buffer in video memory.
  EXPECT_TRUE(context->mForceVideoMemory);
  ASSERT_TRUE(Create(false));
  EXPECT_NE(BackBufferCaps() & DDSCAPS_VIDEOMEMORY, 0u);

  machine().ResetDisplay();  // failure counts start again
  Fail(Call::kCreateDevice, DDERR_NOPALETTEATTACHED);
  EXPECT_FALSE(Create(true));
  // A missing palette during full-screen device creation leaves the desktop colour count at 32.
  EXPECT_EQ(context->mDesktopColours, 32);

  // The log is cleared so that only the third failure's DX error line can match.
  scenario().ClearLog();
  machine().ResetDisplay();
  Fail(Call::kCreateDevice, D3DERR_INITFAILED);
  EXPECT_FALSE(Create(true));
  EXPECT_TRUE(scenario().LogContains("DX Error:  (0x887602c2), File directx, Line 306"));
}

TEST_F(TDXContextTest, HostWindowForcesAWindow) {
  MakePlatform(true);
  harness::RecordingWindow host(1024, 700, 0, 0);
  platform->GetRecord()->hostWindow = host.Handle();
  // A full-screen request under an embedded platform with a host window still gives a windowed
  // display.
  ASSERT_TRUE(Create(true, 1 | CDisplay::kFlagEmbedded));
  EXPECT_TRUE(context->GetDisplay().IsWindowed());
}

}  // namespace
