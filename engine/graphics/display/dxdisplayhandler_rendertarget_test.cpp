/*
 * Exercises the display handler's fills, render-target blocks and render-target switches against
 * the renderer test fixture. RenderTargetTest creates textures through the device's DirectDraw
 * object and fills them with a raw pixel value. It keeps each surface it makes in a list and
 * releases them in TearDown before the base teardown runs. Tests read pixels back from the back
 * buffer or a texture with SurfacePixel and compare them with values worked out from the format's
 * bit masks. Each BeginRenderTarget that succeeds is closed by EndRenderTarget, and the tests then
 * check that the viewport stack, the target surface, the device viewport and the host scale have
 * returned to their earlier state.
 */
#include <gtest/gtest.h>

#include "engine/graphics/renderertest_testutil.h"

using namespace dx;
using displaytest::RendererTest;
using displaytest::SurfacePixel;

namespace {

class RenderTargetTest : public RendererTest {
 protected:
  // Surfaces recorded in made are released here, ahead of the base teardown; a test that releases
  // them itself must also clear made, as the 16-bit display test does, or they would be released
  // twice.
  void TearDown() override {
    for (IDirectDrawSurface7* s : made) s->Release();
    RendererTest::TearDown();
  }
  // A 32-bit surface with 8-bit red, green and blue masks; with alpha false the alpha mask is
  // zero, so the surface gets no DDPF_ALPHAPIXELS flag.
  IDirectDrawSurface7* Texture(int w, int h, uint32_t fill, bool alpha = true) {
    return Texture(w, h, fill, alpha ? 0xFF000000 : 0, 32, 0xFF0000, 0xFF00, 0xFF);
  }
  // A4R4G4B4.
  IDirectDrawSurface7* Texture16(int w, int h, uint16_t fill) { return Texture(w, h, fill, 0xF000, 16, 0xF00, 0xF0, 0xF); }
  // The alpha flag is derived from a nonzero alpha mask. A failed CreateSurface is recorded by
  // EXPECT_EQ but does not stop the test, and a null surface is neither recorded nor filled, so
  // callers that need the surface assert it is non-null.
  IDirectDrawSurface7* Texture(int w, int h, uint32_t fill, DWORD alphaMask, DWORD bits, DWORD red, DWORD green,
                               DWORD blue) {
    const bool alpha = alphaMask != 0;
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = w;
    d.dwHeight = h;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    d.ddpfPixelFormat.dwFlags = DDPF_RGB | (alpha ? DDPF_ALPHAPIXELS : 0);
    d.ddpfPixelFormat.dwRGBBitCount = bits;
    d.ddpfPixelFormat.dwRBitMask = red;
    d.ddpfPixelFormat.dwGBitMask = green;
    d.ddpfPixelFormat.dwBBitMask = blue;
    d.ddpfPixelFormat.dwRGBAlphaBitMask = alphaMask;
    IDirectDrawSurface7* s = nullptr;
    EXPECT_EQ(data()->device.mDirectDraw->CreateSurface(&d, &s, nullptr), DD_OK);
    if (s) {
      made.push_back(s);
      displaytest::FillSurface(s, nullptr, fill);
    }
    return s;
  }
  IDirectDrawSurface7* Back() { return handler->GetContext()->GetBackBuffer(); }
  // Two triangles as a fan over the rectangle, at depth 0.1, with the same colour at every corner
  // and texture coordinates running from 0 to 1 across it.
  void Quad(float l, float t, float r, float b, DWORD argb) {
    D3DLVERTEX v[4] = {{l, t, 0.1f, 0, argb, 0, 0, 0},
                       {r, t, 0.1f, 0, argb, 0, 1, 0},
                       {r, b, 0.1f, 0, argb, 0, 1, 1},
                       {l, b, 0.1f, 0, argb, 0, 0, 1}};
    handler->DrawVertices(D3DPT_TRIANGLEFAN, 2, v, 4);
  }
  // Reads the viewport the device actually holds, not the handler's own rects, so tests see what
  // reached the device.
  D3DVIEWPORT7 DeviceViewport() {
    D3DVIEWPORT7 vp{};
    data()->device.mDevice->GetViewport(&vp);
    return vp;
  }

  std::vector<IDirectDrawSurface7*> made;
};

TEST_F(RenderTargetTest, ScreenFillIsClippedAndBuiltFromTheFormat) {
  displaytest::FillSurface(Back(), nullptr, 0);
  // The clip's right and bottom are exclusive: with a clip of 0..20, pixel 19 is filled and pixel
  // 20 is not, and the fill's left edge at 10 bounds it on the other side.
  handler->SetClipRect(TRect(0, 0, 20, 20));
  handler->FillRect(TRect(10, 10, 40, 40), TColor{1.0f, 0.5f, 0.0f, 1.0f});
  // red 0xFF0000; green trunc(0.5 * 0xFF00) & 0xFF00 = 0x7F00; blue 0
  EXPECT_EQ(SurfacePixel(Back(), 10, 10) & 0xFFFFFF, 0xFF7F00u);
  EXPECT_EQ(SurfacePixel(Back(), 19, 19) & 0xFFFFFF, 0xFF7F00u);
  EXPECT_EQ(SurfacePixel(Back(), 20, 19) & 0xFFFFFF, 0u);
  EXPECT_EQ(SurfacePixel(Back(), 9, 10) & 0xFFFFFF, 0u);
}

// On an embedded platform a screen fill is clipped in game units and then
// scaled to device pixels (truncated); texture fills are never scaled.
TEST_F(RenderTargetTest, EmbeddedScreenFillIsScaledAfterClipping) {
  record()->embedded = true;
  // Worked case at scale 0.75: 10*0.75=7.5 gives 7, 21*0.75=15.75 gives 15, 31*0.75=23.25 gives 23
  // and 41*0.75=30.75 gives 30. In the third case the clip of 100x60 first cuts the rect to
  // 10,20,100,60, and scale 0.5 then gives 5,10,50,30.
  struct Case {
    float scale;
    TRect rect, clip;
    int left, top, right, bottom;  // filled device pixels, right and bottom exclusive
  } cases[] = {
      {0.5f, {10, 20, 30, 40}, {0, 0, 800, 600}, 5, 10, 15, 20},
      {0.75f, {10, 21, 31, 41}, {0, 0, 800, 600}, 7, 15, 23, 30},
      {0.5f, {10, 20, 300, 300}, {0, 0, 100, 60}, 5, 10, 50, 30},
      {1.0f, {3, 4, 9, 10}, {0, 0, 800, 600}, 3, 4, 9, 10},
  };
  for (const Case& c : cases) {
    record()->viewportScaleX = c.scale;
    displaytest::FillSurface(Back(), nullptr, 0);
    handler->SetClipRect(c.clip);
    handler->FillRect(c.rect, TColor{0.0f, 0.0f, 1.0f, 1.0f});
    // A two-pixel border around the expected area is checked too, so a fill that is too large
    // fails as well as one that is too small.
    for (int y = c.top - 2; y < c.bottom + 2; ++y)
      for (int x = c.left - 2; x < c.right + 2; ++x) {
        bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        ASSERT_EQ(SurfacePixel(Back(), x, y) & 0xFFFFFF, inside ? 0xFFu : 0u)
            << c.scale << " " << c.rect.left << ": " << x << "," << y;
      }
  }
  // A texture fill at scale 0.5 still covers texels 4..7 unscaled: texel 7 is filled and texel 3
  // is not.
  record()->viewportScaleX = 0.5f;
  IDirectDrawSurface7* tex = Texture(16, 16, 0);
  handler->FillRect(TRect(4, 4, 8, 8), TColor{0.0f, 0.0f, 1.0f, 1.0f}, tex, 16, 16);
  EXPECT_EQ(SurfacePixel(tex, 7, 7) & 0xFFFFFF, 0xFFu);
  EXPECT_EQ(SurfacePixel(tex, 3, 3) & 0xFFFFFF, 0u);
  handler->SetClipRect(TRect(0, 0, 800, 600));
}

// A block renders unscaled into the back buffer's corner; the host scale is
// put back from its copy when the block ends.
TEST_F(RenderTargetTest, BlockRendersUnscaledAndRestoresTheHostScale) {
  record()->embedded = true;
  record()->viewportScaleX = record()->viewportScaleY = 0.5f;
  IDirectDrawSurface7* tex = Texture(64, 32, 0);
  // Mode 1 is the mode that keeps the copied screen alpha in the mode table test.
  ASSERT_TRUE(handler->BeginRenderTarget(tex, 64, 32, 1));
  // While the block is open the host scale is forced to 1, and the device viewport matches the
  // texture's 64x32.
  EXPECT_EQ(record()->viewportScaleX, 1.0f);
  D3DVIEWPORT7 vp = DeviceViewport();
  EXPECT_EQ(vp.dwWidth, 64u);
  EXPECT_EQ(vp.dwHeight, 32u);
  handler->EndRenderTarget();
  EXPECT_EQ(record()->viewportScaleX, 0.5f);
  // Ending the block empties the viewport stack, clears the target surface and resets the target
  // rect to the target area.
  EXPECT_TRUE(data()->rects.mViewportStack.empty());
  EXPECT_EQ(data()->block.mTargetSurface, nullptr);
  EXPECT_TRUE(data()->rects.mTargetRect == data()->rects.mTargetArea);
}

TEST_F(RenderTargetTest, EmptyFillCallsNothing) {
  // The armed Blt failure fires only when a fill reaches the device: a rect that starts at 900,
  // past the 800-wide screen, and a rect of zero width (30..30) both return before any Blt, so
  // nothing is logged until the 2x2 fill.
  Fail(Call::kBlt, DDERR_GENERIC);
  handler->FillRect(TRect(900, 10, 950, 20), TColor{1, 1, 1, 1});
  handler->FillRect(TRect(30, 30, 30, 40), TColor{1, 1, 1, 1});
  EXPECT_FALSE(scenario().LogContains("DX Error"));
  handler->FillRect(TRect(0, 0, 2, 2), TColor{1, 1, 1, 1});  // now the waiting failure meets it
  EXPECT_TRUE(scenario().LogContains("DX Error:  (0x80004005), File dxdisplayhandler, Line 707"));
}

TEST_F(RenderTargetTest, TextureFillUsesTheTextureBoundsAndAlpha) {
  IDirectDrawSurface7* tex = Texture(16, 8, 0);
  // The fill is clipped to the 16x8 texture, giving texels 12..15 by 4..7. Alpha 0.5 on the
  // 0xFF000000 mask gives trunc(0.5*0xFF000000)=0x7F800000, masked to 0x7F000000; blue 1.0 gives
  // 0xFF.
  handler->FillRect(TRect(12, 4, 40, 40), TColor{0.0f, 0.0f, 1.0f, 0.5f}, tex, 16, 8);
  EXPECT_EQ(SurfacePixel(tex, 12, 4), 0x7F0000FFu);
  EXPECT_EQ(SurfacePixel(tex, 15, 7), 0x7F0000FFu);
  EXPECT_EQ(SurfacePixel(tex, 11, 4), 0u);
}

TEST_F(RenderTargetTest, FillWhileDrawingDrawsAnOpaqueQuadAndKeepsTheMode) {
  ASSERT_TRUE(handler->BeginDraw(false));
  renderer.drawing = true;
  renderer.in3d = true;
  displaytest::FillSurface(Back(), nullptr, 0);
  handler->SetViewport(100, 100, 400, 400);
  // The quarter alpha is ignored and the quad is drawn opaque. The filled pixels sit at x
  // 110..113, the rect's own coordinates, not shifted by the viewport's origin of 100.
  handler->FillRect(TRect(110, 120, 114, 124), TColor{0.0f, 1.0f, 0.0f, 0.25f});
  handler->EndDraw(false);
  // The 3D mode survives the fill, the renderer state is saved and restored exactly once, and the
  // blend kind is left at 0.
  EXPECT_TRUE(renderer.in3d);
  EXPECT_FALSE(renderer.in2d);
  EXPECT_EQ(renderer.saved, 1);
  EXPECT_EQ(renderer.restored, 1);
  EXPECT_EQ(data()->render.mBlendKind, 0);
  for (int x = 108; x < 116; ++x)
    EXPECT_EQ(SurfacePixel(Back(), x, 121) & 0xFFFFFF, x >= 110 && x < 114 ? 0x00FF00u : 0u) << x;
}

TEST_F(RenderTargetTest, ModesTreatContentAndAlphaAsTheirTableSays) {
  struct Case {
    int mode;
    bool keepsCopiedAlpha;
    bool startsFromTexture;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, false, true}};
  for (const Case& c : cases) {
    displaytest::FillSurface(Back(), nullptr, 0x40AABBCC);
    // The expected copy is read back from the back buffer rather than taken from the fill value.
    uint32_t screen = SurfacePixel(Back(), 20, 20);
    IDirectDrawSurface7* tex = Texture(64, 32, 0x80112233);
    windowManager.redraw = false;
    ASSERT_TRUE(handler->BeginRenderTarget(tex, 64, 32, c.mode)) << c.mode;
    // Opening a block asks the window manager for a redraw.
    EXPECT_TRUE(windowManager.redraw);
    EXPECT_EQ(DeviceViewport().dwWidth, 64u);
    renderer.in2d = true;
    handler->Begin2d();
    handler->SetBlendMode(TDxDisplayHandler::kBlendOpaque);
    Quad(0, 0, 8, 8, 0xFFFF0000);
    renderer.in2d = false;
    handler->EndRenderTarget();
    EXPECT_EQ(SurfacePixel(tex, 2, 2), 0xFFFF0000u) << c.mode;
    uint32_t rest = c.startsFromTexture ? 0x80112233u : screen;
    if (!c.keepsCopiedAlpha) rest |= 0xFF000000u;
    EXPECT_EQ(SurfacePixel(tex, 20, 20), rest) << c.mode;
    // After the block the device viewport is back at the 800-wide screen and the scene is closed.
    EXPECT_EQ(DeviceViewport().dwWidth, 800u);
    EXPECT_FALSE(data()->state.mInScene);
  }
}

TEST_F(RenderTargetTest, AlphaPassWritesTheDrawnAlphaAndKeepsTheColours) {
  IDirectDrawSurface7* tex = Texture(32, 32, 0x10203040);
  ASSERT_TRUE(handler->BeginRenderTarget(tex, 32, 32, TDxDisplayHandler::kTargetAlphaPass));
  EXPECT_TRUE(handler->IsAlphaPass());
  renderer.in2d = true;
  handler->Begin2d();  // blend kind 0: SRCALPHA / ONE in the alpha pass
  Quad(0, 0, 8, 8, 0xFF00FF00);
  Quad(8, 0, 16, 8, 0x80FF0000);
  renderer.in2d = false;
  handler->EndRenderTarget();
  EXPECT_FALSE(handler->IsAlphaPass());
  // The opaque green quad sets the alpha to 0xFF while the texture's 0x203040 colour stays.
  EXPECT_EQ(SurfacePixel(tex, 2, 2), 0xFF203040u);
  // The stage writes the replicated alpha as colour and the texture factor
  // (opaque) as alpha, so SRCALPHA / ONE adds exactly the sprite's alpha.
  EXPECT_EQ(SurfacePixel(tex, 10, 2), 0x80203040u);
  EXPECT_EQ(SurfacePixel(tex, 20, 20), 0x00203040u);  // the corner was cleared to transparent black
}

TEST_F(RenderTargetTest, LargeTextureIsCopiedOnlyOverTheScreenCorner) {
  // The texture is 1024x700, larger than the 800x600 screen, so only texels 0..799 by 0..599
  // receive the copy; pixel 799,599 is the last copied one.
  displaytest::FillSurface(Back(), nullptr, 0x00010203);
  IDirectDrawSurface7* tex = Texture(1024, 700, 0x00445566);
  ASSERT_TRUE(handler->BeginRenderTarget(tex, 1024, 700, 0));
  handler->EndRenderTarget();
  EXPECT_EQ(SurfacePixel(tex, 799, 599) & 0xFFFFFF, SurfacePixel(Back(), 799, 599) & 0xFFFFFF);
  // Texels outside the copied corner keep the texture's colour and get full alpha.
  EXPECT_EQ(SurfacePixel(tex, 900, 100), 0xFF445566u);
  EXPECT_EQ(SurfacePixel(tex, 100, 650), 0xFF445566u);
}

// Past the screen's corner each texel keeps its colour and gets full alpha,
// up to the last one of each row, in either texture width.
TEST_F(RenderTargetTest, TexelsPastTheScreenCornerBecomeOpaqueInEachWidth) {
  struct Case {
    bool sixteen;
    uint32_t fill, opaque;
  } cases[] = {{false, 0x00445566, 0xFF445566u}, {false, 0x7F010203, 0xFF010203u}, {true, 0x0445, 0xF445u},
               {true, 0x3ABC, 0xFABCu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    // The 16-bit texture uses the A4R4G4B4 format, so 0x3ABC becomes 0xFABC: only the top nibble,
    // the alpha, changes to F.
    IDirectDrawSurface7* tex = c.sixteen ? Texture16(1001, 613, static_cast<uint16_t>(c.fill)) : Texture(1001, 613, c.fill);
    ASSERT_NE(tex, nullptr);
    ASSERT_TRUE(handler->BeginRenderTarget(tex, 1001, 613, 0));
    handler->EndRenderTarget();
    // The points are the first texel past the corner in each direction (800,0 and 0,600), the last
    // column and row of the odd 1001x613 size, and the texel just inside them.
    for (auto [x, y] : {std::pair{800, 0}, {1000, 0}, {1000, 612}, {0, 600}, {999, 611}})
      EXPECT_EQ(SurfacePixel(tex, x, y), c.opaque) << x << "," << y;
  }
}

TEST_F(RenderTargetTest, RefusedBlocksLeaveNothingOpen) {
  // A null texture is refused and marks the display broken; while it stays broken, a valid texture
  // is refused as well.
  EXPECT_FALSE(handler->BeginRenderTarget(nullptr, 8, 8, 0));
  EXPECT_TRUE(data()->state.mBroken);
  IDirectDrawSurface7* tex = Texture(8, 8, 0);
  EXPECT_FALSE(handler->BeginRenderTarget(tex, 8, 8, 0));
  data()->state.mBroken = false;
  // With the broken flag cleared, a failing BeginScene still refuses the block and leaves no
  // target surface, no stacked viewport and the device viewport at the full screen width.
  Fail(Call::kBeginScene, D3DERR_SCENE_BEGIN_FAILED);
  record()->viewportScaleY = 1.0f;
  EXPECT_FALSE(handler->BeginRenderTarget(tex, 8, 8, 0));
  EXPECT_EQ(data()->block.mTargetSurface, nullptr);
  EXPECT_TRUE(data()->rects.mViewportStack.empty());
  EXPECT_EQ(DeviceViewport().dwWidth, 800u);
}

TEST_F(RenderTargetTest, SwitchingTheRenderTargetAdoptsItsArea) {
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = 256;
  d.dwHeight = 128;
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
  IDirectDrawSurface7* target = nullptr;
  ASSERT_EQ(data()->device.mDirectDraw->CreateSurface(&d, &target, nullptr), DD_OK);
  made.push_back(target);
  // Switching to the 256x128 target adopts its size as both the target area and the viewport, and
  // the device viewport follows; switching back adopts the back buffer's 800x600, and switching to
  // the current surface succeeds.
  EXPECT_TRUE(handler->SetRenderTarget(Back(), target));
  EXPECT_TRUE(data()->rects.mTargetArea == TRect(0, 0, 256, 128));
  EXPECT_TRUE(data()->rects.mViewport == TRect(0, 0, 256, 128));
  EXPECT_EQ(DeviceViewport().dwWidth, 256u);
  EXPECT_TRUE(handler->SetRenderTarget(target, Back()));
  EXPECT_TRUE(data()->rects.mTargetArea == TRect(0, 0, 800, 600));
  EXPECT_TRUE(handler->SetRenderTarget(Back(), Back()));
}

TEST_F(RenderTargetTest, SixteenBitTargetThatCannotBeUsedIsRemembered) {
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.dwWidth = 64;
  d.dwHeight = 64;
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
  d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  d.ddpfPixelFormat.dwFlags = DDPF_RGB;
  d.ddpfPixelFormat.dwRGBBitCount = 16;
  d.ddpfPixelFormat.dwRBitMask = 0xF800;
  d.ddpfPixelFormat.dwGBitMask = 0x07E0;
  d.ddpfPixelFormat.dwBBitMask = 0x001F;
  IDirectDrawSurface7* target = nullptr;
  ASSERT_EQ(data()->device.mDirectDraw->CreateSurface(&d, &target, nullptr), DD_OK);
  made.push_back(target);
  // The armed SetViewport failure makes the switch to the R5G6B5 target fail inside
  // SetRenderTarget, which still returns true but logs both lines, records that 16-bit targets
  // fail, marks the display broken and keeps the screen's target area.
  Fail(Call::kSetViewport, DDERR_CURRENTLYNOTAVAIL, 0, 2);
  EXPECT_TRUE(handler->SetRenderTarget(Back(), target));
  EXPECT_TRUE(scenario().LogContains("Bad viewport in switching render target!"));
  EXPECT_TRUE(scenario().LogContains("Failed to SetRenderTarget with bit depth 16"));
  EXPECT_TRUE(handler->GetContext()->mTargets16Fail);
  EXPECT_TRUE(data()->state.mBroken);
  EXPECT_TRUE(data()->rects.mTargetArea == TRect(0, 0, 800, 600));
}

TEST_F(RenderTargetTest, SixteenBitDisplayConvertsCopiesAndAnswersTheHint) {
  // Surfaces made so far are released and the list cleared before the display is rebuilt at 16
  // bits, so TearDown does not release them a second time.
  for (IDirectDrawSurface7* s : made) s->Release();
  made.clear();
  machine().SetDesktop(1024, 768, 16);
  handler->UpdateDesktopMode();
  handler->SetDisplay(800, 600, false, true, false, false);
  ASSERT_TRUE(handler->IsDisplayUsable());
  EXPECT_EQ(data()->device.mDisplayDepth, 16);
  EXPECT_EQ(handler->GetHint("16bitmode"), TStr("1"));
  // R5G6B5 (31, 0, 31) is magenta; in 8 bits each 5-bit 31 is 255.
  displaytest::FillSurface(Back(), nullptr, 0xF81F);
  // Mode 1 keeps the copied alpha and mode 0 sets full alpha, yet both are expected to give an
  // opaque magenta texel, because the copy converted from the 16-bit back buffer, which has no
  // alpha bits, comes out opaque.
  for (int mode : {1, 0}) {
    IDirectDrawSurface7* tex = Texture(16, 16, 0x00000000);
    ASSERT_TRUE(handler->BeginRenderTarget(tex, 16, 16, mode));
    handler->EndRenderTarget();
    EXPECT_EQ(SurfacePixel(tex, 3, 3), 0xFFFF00FFu) << mode;
  }
}

}  // namespace
