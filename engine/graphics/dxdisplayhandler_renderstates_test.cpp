/*
 * Checks the display handler's render-state handling on the test fixture's device: default states,
 * the five blend kinds with their blend factors and stage-0 set-up in normal and alpha passes,
 * hints, pixel offset, clipping, draws on a broken display and out of video memory, mode states,
 * and pixel-offset calibration. The fixture adds helpers that fill the render target, draw a lit
 * quad inside its own scene, read pixels with alpha masked off, and read back device states.
 * Failures are injected with Fail before the call they target, and log text is checked through the
 * scenario.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/graphics/renderertest_testutil.h"
#include "engine/platform/settings.h"

using namespace dx;
using displaytest::RendererTest;

namespace {

class RenderStatesTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    // Taken after the base set-up, which provides the device.
    device = data()->device.mDevice;
  }
  // A null rectangle fills the whole render target.
  void Background(uint32_t rgb) { displaytest::FillSurface(data()->device.mRenderTarget, nullptr, rgb); }
  // A triangle fan of two triangles over the four corners at depth 1, each with the same colour
  // and texture coordinates from 0,0 to 1,1; begin and end scene are asserted so a failed scene
  // stops the test.
  void Quad(float l, float t, float r, float b, DWORD argb) {
    D3DLVERTEX v[4] = {{l, t, 1, 0, argb, 0, 0, 0},
                       {r, t, 1, 0, argb, 0, 1, 0},
                       {r, b, 1, 0, argb, 0, 1, 1},
                       {l, b, 1, 0, argb, 0, 0, 1}};
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    handler->DrawVertices(D3DPT_TRIANGLEFAN, 2, v, 4);
    ASSERT_EQ(device->EndScene(), D3D_OK);
  }
  // Alpha is dropped so expected values compare as plain RGB.
  uint32_t Pixel(int x, int y) { return displaytest::SurfacePixel(data()->device.mRenderTarget, x, y) & 0xFFFFFF; }
  // Stage 0 only; a failed read gives 0.
  DWORD StageState(D3DTEXTURESTAGESTATETYPE s) {
    DWORD v = 0;
    device->GetTextureStageState(0, s, &v);
    return v;
  }
  DWORD RenderState(D3DRENDERSTATETYPE s) {
    DWORD v = 0;
    device->GetRenderState(s, &v);
    return v;
  }

  IDirect3DDevice7* device = nullptr;
};

TEST_F(RenderStatesTest, DefaultStateAfterSetUp) {
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ALPHATESTENABLE), 1u);
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ALPHAREF), 1u);
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ALPHAFUNC), static_cast<DWORD>(D3DCMP_GREATEREQUAL));
  EXPECT_EQ(RenderState(D3DRENDERSTATE_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
  EXPECT_EQ(RenderState(D3DRENDERSTATE_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ZENABLE), 1u);
  EXPECT_EQ(RenderState(D3DRENDERSTATE_SHADEMODE), static_cast<DWORD>(D3DSHADE_GOURAUD));
  EXPECT_EQ(StageState(D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
  EXPECT_TRUE(data()->render.mZEnable);
  EXPECT_TRUE(data()->render.mZWrite);
}

// The quad spans columns 10 to 13, so pixel 14,12 just past its right edge must keep the
// background for every kind.
TEST_F(RenderStatesTest, BlendKindsGiveTheirPixels) {
  // Background (100,50,200); a red quad of alpha 51 (0.2). Products chosen so
  // that every a*b/255 is exact.
  struct Row {
    int kind;
    int r, g, b;
  } rows[] = {
      {0, 51 + 80, 40, 160},  // SRCALPHA / INVSRCALPHA
      {1, 255, 0, 0},         // no blending
      {2, 51 + 100, 50, 200}, // SRCALPHA / ONE
      {3, 0, 50, 200},        // ZERO / INVSRCCOLOR
      {4, 100, 0, 0},         // ZERO / SRCCOLOR
  };
  handler->Begin2d();
  renderer.in2d = true;
  // Kind 0 worked through for red: 255*0.2 + 100*0.8 = 51 + 80; green and blue keep 0.8 of 50 and
  // 200. Kind 3 multiplies the background by (0,1,1), the inverse of red, and kind 4 by (1,0,0).
  for (const Row& row : rows) {
    Background(0x6432C8);
    handler->SetBlendMode(row.kind);
    Quad(10, 10, 14, 14, 0x33FF0000);
    // Packed as 0xRRGGBB to match Pixel.
    uint32_t want = static_cast<uint32_t>(row.r << 16 | row.g << 8 | row.b);
    EXPECT_EQ(Pixel(12, 12), want) << "kind " << row.kind;
    EXPECT_EQ(Pixel(14, 12), 0x6432C8u) << "kind " << row.kind;
    EXPECT_EQ(data()->render.mBlendKind, row.kind);
  }
}

// The opaque kind takes its alpha from a texture factor of all ones and turns blending off; going
// back to kind 0 restores texture alpha with modulation.
TEST_F(RenderStatesTest, OpaqueKindTurnsBlendingOffAndAlphaToTheFactor) {
  handler->SetBlendMode(1);
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(StageState(D3DTSS_ALPHAARG1), D3DTA_TFACTOR);
  EXPECT_EQ(StageState(D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));
  EXPECT_EQ(RenderState(D3DRENDERSTATE_TEXTUREFACTOR), 0xFFFFFFFFu);
  handler->SetBlendMode(0);
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(StageState(D3DTSS_ALPHAARG1), D3DTA_TEXTURE);
  EXPECT_EQ(StageState(D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_MODULATE));
  // Kinds outside 0..4 leave the blend state alone.
  handler->SetBlendMode(2);
  // Kind 9 keeps kind 2's ONE destination factor but is still stored as the current kind.
  handler->SetBlendMode(9);
  EXPECT_EQ(RenderState(D3DRENDERSTATE_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
  EXPECT_EQ(data()->render.mBlendKind, 9);
}

// With new_subtractive, kind 3 selects its alpha from arg1. The stage is changed by hand to show
// that binding a texture sets the kind's stage state again.
TEST_F(RenderStatesTest, BindingATextureRederivesTheStagesOfTheKind) {
  handler->SetHint("new_subtractive", "1");
  handler->SetBlendMode(3);
  EXPECT_EQ(StageState(D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = d.dwHeight = 8;
  d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  IDirectDrawSurface7* texture = nullptr;
  ASSERT_EQ(data()->device.mDirectDraw->CreateSurface(&d, &texture, nullptr), DD_OK);
  handler->SetTextureSurface(texture);
  EXPECT_EQ(StageState(D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));
  EXPECT_TRUE(data()->render.mTextureBound);
  IDirectDrawSurface7* bound = nullptr;
  // GetTexture adds a reference, released just below.
  device->GetTexture(0, &bound);
  EXPECT_EQ(bound, texture);
  if (bound) bound->Release();
  handler->SetTextureSurface(nullptr);
  EXPECT_FALSE(data()->render.mTextureBound);
  texture->Release();
}

// Every blend kind on a normal target and in the alpha pass, with and
// without the two blend hints and a bound texture: the blend factors and the
// stage-0 set-up, checked against states primed with values no kind uses.
TEST_F(RenderStatesTest, BlendFactorsAndStagesForEveryKindAndPass) {
  // One 8x8 texture serves both as the bound texture and as the alpha pass's target surface.
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = d.dwHeight = 8;
  d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  IDirectDrawSurface7* texture = nullptr;
  ASSERT_EQ(data()->device.mDirectDraw->CreateSurface(&d, &texture, nullptr), DD_OK);
  constexpr DWORD kSrcPrimed = D3DBLEND_DESTCOLOR, kDestPrimed = D3DBLEND_INVDESTCOLOR;
  constexpr DWORD kArg2Primed = D3DTA_SPECULAR, kOpPrimed = D3DTOP_ADD;
  struct Factors {
    DWORD src, dest;
  };
  // The blend table: [kind][alpha pass][new_subtractive].
  const Factors factors[5][2][2] = {
      {{{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}},
       {{D3DBLEND_SRCALPHA, D3DBLEND_ONE}, {D3DBLEND_SRCALPHA, D3DBLEND_ONE}}},
      {{{kSrcPrimed, kDestPrimed}, {kSrcPrimed, kDestPrimed}}, {{kSrcPrimed, kDestPrimed}, {kSrcPrimed, kDestPrimed}}},
      {{{D3DBLEND_SRCALPHA, D3DBLEND_ONE}, {D3DBLEND_SRCALPHA, D3DBLEND_ONE}},
       {{D3DBLEND_SRCALPHA, D3DBLEND_ONE}, {D3DBLEND_SRCALPHA, D3DBLEND_ONE}}},
      {{{D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR}, {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR}},
       {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_ONE, D3DBLEND_ONE}}},
      {{{D3DBLEND_ZERO, D3DBLEND_SRCCOLOR}, {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR}},
       {{D3DBLEND_ZERO, D3DBLEND_SRCCOLOR}, {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR}}},
  };
  // 80 combinations: 5 kinds, two passes, and three on/off choices.
  for (int kind = 0; kind < 5; ++kind)
    for (bool alphaPass : {false, true})
      for (bool newSubtractive : {false, true})
        for (bool newBlend : {false, true})
          for (bool textured : {false, true}) {
            handler->SetHint("new_subtractive", newSubtractive ? "1" : "0");
            handler->SetHint("new_render_blend", newBlend ? "1" : "0");
            // Target mode 4 with a target surface is what makes IsAlphaPass true.
            data()->block.mTargetMode = alphaPass ? 4 : 0;
            data()->block.mTargetSurface = alphaPass ? texture : nullptr;
            handler->SetTextureSurface(textured ? texture : nullptr);
            // Every state is primed with a value no kind sets, so an expectation still holding a
            // primed value shows the handler left that state alone; blending is primed to the
            // opposite of what each kind needs.
            device->SetRenderState(D3DRENDERSTATE_SRCBLEND, kSrcPrimed);
            device->SetRenderState(D3DRENDERSTATE_DESTBLEND, kDestPrimed);
            device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, kind == 1 ? 1 : 0);
            device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0);
            device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_SPECULAR);
            device->SetTextureStageState(0, D3DTSS_COLORARG2, kArg2Primed);
            device->SetTextureStageState(0, D3DTSS_COLOROP, kOpPrimed);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_SPECULAR);
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, kOpPrimed);
            handler->SetBlendMode(kind);

            // The expected stage set-up: only kind 3 with new_subtractive is subtractive. For
            // instance kind 3 in the alpha pass with both hints gives factors ONE/ONE, arg1 the
            // texture factor, and COLOROP still the primed ADD, since with new_render_blend set
            // the op is left untouched.
            bool subtractive = kind == 3 && newSubtractive;
            DWORD arg1, arg2 = kArg2Primed, op = kOpPrimed, alphaArg, alphaOp;
            if (!alphaPass) {
              arg1 = D3DTA_TEXTURE;
              if (newBlend) arg2 = D3DTA_CURRENT;
              op = D3DTOP_MODULATE;
              bool opaque = kind == 1 || subtractive;
              alphaArg = opaque ? D3DTA_TFACTOR : D3DTA_TEXTURE;
              alphaOp = opaque ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE;
            } else {
              if (subtractive) {
                arg1 = D3DTA_TFACTOR;
              } else if (textured) {
                arg1 = D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE;
                if (newBlend) {
                  arg2 = D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE;
                  op = D3DTOP_MODULATE;
                }
              } else {
                arg1 = D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE;
                if (newBlend) op = D3DTOP_SELECTARG1;
              }
              if (!newBlend) op = D3DTOP_SELECTARG1;
              alphaArg = D3DTA_TFACTOR;
              alphaOp = D3DTOP_SELECTARG1;
            }
            std::string where = "kind " + std::to_string(kind) + (alphaPass ? " alpha" : " normal") +
                                (newSubtractive ? " sub" : "") + (newBlend ? " blend" : "") +
                                (textured ? " textured" : "");
            // Indexed as kind, pass, then new_subtractive; new_render_blend and the bound texture
            // do not change the factors.
            const Factors& f = factors[kind][alphaPass][newSubtractive];
            EXPECT_EQ(RenderState(D3DRENDERSTATE_SRCBLEND), f.src) << where;
            EXPECT_EQ(RenderState(D3DRENDERSTATE_DESTBLEND), f.dest) << where;
            EXPECT_EQ(RenderState(D3DRENDERSTATE_ALPHABLENDENABLE), kind == 1 ? 0u : 1u) << where;
            EXPECT_EQ(RenderState(D3DRENDERSTATE_TEXTUREFACTOR), 0xFFFFFFFFu) << where;
            EXPECT_EQ(StageState(D3DTSS_COLORARG1), arg1) << where;
            EXPECT_EQ(StageState(D3DTSS_COLORARG2), arg2) << where;
            EXPECT_EQ(StageState(D3DTSS_COLOROP), op) << where;
            EXPECT_EQ(StageState(D3DTSS_ALPHAARG1), alphaArg) << where;
            EXPECT_EQ(StageState(D3DTSS_ALPHAOP), alphaOp) << where;
            EXPECT_EQ(handler->IsAlphaPass(), alphaPass) << where;
          }
  // Resets the target and unbinds the texture before it is released.
  data()->block.mTargetMode = 0;
  data()->block.mTargetSurface = nullptr;
  handler->SetTextureSurface(nullptr);
  texture->Release();
}

// hint_antialias answers 1 for any positive number and 0 otherwise; new_render_blend and unknown
// names answer an empty string, though new_render_blend is still stored; a non-number for
// antialias answers 0.
TEST_F(RenderStatesTest, HintsAreStoredAndAnswered) {
  struct Case {
    const char* name;
    const char* value;
    const char* answer;
  } cases[] = {
      {"antialias", "1", "1"},         {"antialias", "0", "0"},       {"hint_antialias", "2", "1"},
      {"hint_antialias", "-1", "0"},   {"new_subtractive", "1", "1"}, {"new_render_blend", "1", ""},
      {"unknown", "1", ""},            {"antialias", "x", "0"},
  };
  for (const Case& c : cases) {
    handler->SetHint(c.name, c.value);
    EXPECT_EQ(handler->GetHint(c.name), TStr(c.answer)) << c.name << "=" << c.value;
  }
  EXPECT_TRUE(data()->hints.mNewRenderBlend);
  handler->SetHint("antialias", "1");
  // Turning antialias on sets the device's sort-independent antialias state.
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ANTIALIAS), static_cast<DWORD>(D3DANTIALIAS_SORTINDEPENDENT));
}

// The answer ignores the value set: it is 1 at 15 or 16 bits or in low-memory mode, and 0
// otherwise.
TEST_F(RenderStatesTest, SixteenBitModeHint) {
  struct Case {
    int depth;
    bool lowMemory;
    const char* answer;
  } cases[] = {{32, false, "0"}, {16, false, "1"}, {15, false, "1"}, {24, false, "0"}, {32, true, "1"}};
  for (const Case& c : cases) {
    data()->device.mDisplayDepth = c.depth;
    data()->state.mLowMemoryVideo = c.lowMemory;
    handler->SetHint("16bitmode", "0");
    EXPECT_EQ(handler->GetHint("16bitmode"), TStr(c.answer)) << c.depth;
  }
}

TEST_F(RenderStatesTest, PixelOffsetMovesTheQuad) {
  struct Case {
    float offset;
    int first, last;  // covered columns
  } cases[] = {{-0.5f, 20, 23}, {0.0f, 20, 23}, {-1.0f, 19, 22}, {0.5f, 21, 24}};
  handler->Begin2d();
  renderer.in2d = true;
  for (const Case& c : cases) {
    Background(0);
    data()->render.mPixelOffset = c.offset;
    data()->render.mProjectionDirty = true;
    Quad(20, 30, 24, 34, 0xFFFFFFFF);
    for (int x = 17; x < 27; ++x)
      EXPECT_EQ(Pixel(x, 31), x >= c.first && x <= c.last ? 0xFFFFFFu : 0u) << c.offset << " x=" << x;
    EXPECT_TRUE(data()->render.mProjectionDirty);  // applying it marks it dirty again
  }
}

// A clip rectangle that misses the viewport leaves nothing to draw into:
// 2D draws then change no pixel, anywhere.
TEST_F(RenderStatesTest, ClipOutsideTheViewportDrawsNothing) {
  // A clip off to the side, one of zero width, and one that only touches the viewport's top edge
  // all leave nothing visible.
  struct Case {
    TRect viewport, clip;
  } cases[] = {
      {{0, 0, 400, 300}, {500, 400, 600, 500}},
      {{100, 100, 200, 200}, {100, 100, 100, 200}},
      {{100, 100, 200, 200}, {0, 0, 800, 100}},
  };
  handler->Begin2d();
  renderer.in2d = true;
  for (const Case& c : cases) {
    Background(0x102030);
    handler->SetViewport(c.viewport.left, c.viewport.top, c.viewport.right, c.viewport.bottom);
    handler->SetClipRect(c.clip);
    Quad(-1000, -1000, 2000, 2000, 0xFFFFFFFF);
    // Every seventh pixel of the 800x600 target is sampled, for speed.
    for (int y = 0; y < 600; y += 7)
      for (int x = 0; x < 800; x += 7) ASSERT_EQ(Pixel(x, y), 0x102030u) << c.clip.left << " " << x << "," << y;
  }
  // Restores the full clip for later tests.
  handler->SetClipRect(TRect(0, 0, 800, 600));
}

// The display is marked broken with a device failure waiting, so a drawn pixel or a logged error
// would show the draw reached the device.
TEST_F(RenderStatesTest, BrokenDisplayDrawsNothing) {
  handler->Begin2d();
  renderer.in2d = true;
  Background(0);
  Fail(Call::kDrawPrimitive, D3DERR_INVALIDVERTEXTYPE);
  handler->MarkBroken();
  Quad(0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(2, 2), 0u);
  EXPECT_FALSE(scenario().LogContains("DX Error"));
  // The injected failure is still waiting: the broken draw never reached the device.
  data()->state.mBroken = false;
  Quad(0, 0, 8, 8, 0xFFFFFFFF);
  // Once the broken flag is cleared the draw reaches the device, logs the error with file and
  // line, and marks the display broken again.
  EXPECT_TRUE(scenario().LogContains("DX Error:  (0x887602e1), File dxdisplayhandler, Line 593"));
  EXPECT_TRUE(data()->state.mBroken);
}

// A draw that runs out of video memory turns on low-memory mode and the reconfigure box.
TEST_F(RenderStatesTest, DrawOutOfVideoMemoryEntersLowMemoryMode) {
  Fail(Call::kDrawPrimitive, DDERR_OUTOFVIDEOMEMORY);
  Quad(0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_TRUE(scenario().LogContains("DrawVertices out of video memory"));
  EXPECT_TRUE(data()->state.mLowMemoryVideo);
  EXPECT_TRUE(data()->state.mReconfigure);
}

TEST_F(RenderStatesTest, ModesSetTheirStates) {
  handler->Begin3d();
  EXPECT_EQ(RenderState(D3DRENDERSTATE_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
  EXPECT_EQ(StageState(D3DTSS_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ZENABLE), 1u);
  EXPECT_EQ(RenderState(D3DRENDERSTATE_SPECULARENABLE), 1u);
  handler->Begin2d();
  EXPECT_EQ(RenderState(D3DRENDERSTATE_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
  EXPECT_EQ(StageState(D3DTSS_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_CLAMP));
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ZENABLE), 0u);
  EXPECT_EQ(RenderState(D3DRENDERSTATE_CLIPPING), 0u);
  EXPECT_FALSE(data()->render.mZWrite);
  handler->End2d();
  // The fake renderer counts one clear for End2d.
  EXPECT_EQ(renderer.cleared, 1);
  struct Case {
    int mode;
    DWORD cull;
  } culls[] = {{2, D3DCULL_CW}, {3, D3DCULL_CCW}, {0, D3DCULL_NONE}, {7, D3DCULL_NONE}};
  for (const auto& c : culls) {
    handler->SetCullMode(c.mode);
    EXPECT_EQ(RenderState(D3DRENDERSTATE_CULLMODE), c.cull);
  }
  handler->SetShadeMode(1);
  EXPECT_EQ(RenderState(D3DRENDERSTATE_SHADEMODE), static_cast<DWORD>(D3DSHADE_FLAT));
  // Addressing mode 2 gives mirror and 5 gives clamp; filter modes 0 and 7 both give point
  // filtering.
  handler->SetTextureAddressing(2, 5);
  EXPECT_EQ(StageState(D3DTSS_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_MIRROR));
  EXPECT_EQ(StageState(D3DTSS_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_CLAMP));
  handler->SetTextureFilter(0);
  EXPECT_EQ(StageState(D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTFG_POINT));
  handler->SetTextureFilter(7);
  EXPECT_EQ(StageState(D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTFG_POINT));
}

TEST_F(RenderStatesTest, CalibrationKeepsMinusHalfOnAnExactDeviceAndClearsTheScreen) {
  // The target starts white and the offset at 0.3, so a kept offset of -0.5 and a black screen
  // both show calibration ran.
  displaytest::FillSurface(data()->device.mRenderTarget, nullptr, 0x00FFFFFF);
  data()->render.mPixelOffset = 0.3f;
  handler->SetViewport(0, 0, 800, 600);
  handler->CalibratePixelOffset();
  EXPECT_TRUE(data()->render.mCalibrated);
  EXPECT_EQ(data()->render.mPixelOffset, -0.5f);
  EXPECT_TRUE(data()->rects.mViewportStack.empty());
  EXPECT_FALSE(data()->state.mInScene);
  EXPECT_TRUE(data()->rects.mClipRect == TRect(0, 0, 800, 600));
  EXPECT_EQ(StageState(D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTFG_LINEAR));
  EXPECT_FALSE(data()->render.mTextureBound);
  // Points along the diagonal: x maps to y = x*599/799, so 400 reads row 299.
  for (int p : {0, 17, 400, 799}) EXPECT_EQ(Pixel(p, p * 599 / 799), 0u) << p;
  // It runs once per program.
  data()->render.mPixelOffset = 0.2f;
  // A second call changes nothing, not even the offset set just before it.
  handler->CalibratePixelOffset();
  EXPECT_EQ(data()->render.mPixelOffset, 0.2f);
}

TEST_F(RenderStatesTest, CalibrationRefusedByTheDeviceRunsAgainLater) {
  // When the device refuses the scene, calibration is not marked done, so a later call tries
  // again, while the offset still reads -0.5 and the viewport stack is left empty.
  Fail(Call::kBeginScene, D3DERR_SCENE_BEGIN_FAILED);
  handler->CalibratePixelOffset();
  EXPECT_FALSE(data()->render.mCalibrated);
  EXPECT_EQ(data()->render.mPixelOffset, -0.5f);
  EXPECT_TRUE(data()->rects.mViewportStack.empty());
}

}  // namespace
