/*
 * Checks TRenderer's front end against the display test machine. Refused mode changes must log one
 * exact line and leave the 2d and 3d flags as they were, and refused begins answer false. Render
 * targets, fills, the clip stack, hints and the current texture must behave as renderer.h sets
 * out. The fixture drains the scenario log after each call through Lines(), and Frame() wraps one
 * step of the scenario clock in BeginDraw and EndDraw, which the frame-rate and overlay tests
 * count on. The last two tests call BuildQuadVertices directly and check its packing with worked
 * numbers.
 */
#include "engine/graphics/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/texturetest_testutil.h"
#include "engine/platform/settings.h"

using displaytest::FrontEndTest;

namespace {

class RendererFrontTest : public FrontEndTest {
 protected:
  // The overlay maker is static, and the recording maker in the overlay test captures that test's
  // locals by reference, so it is cleared here before any later test can call it.
  void TearDown() override {
    TRenderer::SetOverlayTextMaker(nullptr);
    FrontEndTest::TearDown();
  }
  // The renderer's log lines since the last call.
  std::vector<std::string> Lines() {
    // Read and then clear, so each call returns only the lines logged since the previous call.
    std::vector<std::string> lines = scenario().LogLines();
    scenario().ClearLog();
    return lines;
  }
  // One screen frame of `ms` milliseconds.
  void Frame(int ms) {
    // An ASSERT inside a helper returns only from Frame, not from the calling test.
    ASSERT_TRUE(renderer->BeginDraw(true));
    // Advances the scenario clock by ms inside the frame, so consecutive frames are ms apart for
    // the frame-rate tests.
    scenario().Step(ms);
    renderer->EndDraw(true);
  }
};

// Each script starts from an empty log. Each step must log exactly the given line, or nothing, and
// must leave the given 2d and 3d flags, so a refused call is shown to change no mode.
TEST_F(RendererFrontTest, RefusedModeChangesLogAndChangeNothing) {
  struct Step {
    std::function<void(TRenderer*)> call;
    const char* line;                      // the log line, or null for none
    bool in2d, in3d;                       // the modes afterwards
  };
  // The begin lambdas return bool into a std::function returning void; the result is discarded
  // because only the log and the flags are checked.
  auto begin2d = [](TRenderer* r) { return r->Begin2d(); };
  auto begin3d = [](TRenderer* r) { return r->Begin3d(); };
  auto end2d = [](TRenderer* r) { r->End2d(); };
  auto end3d = [](TRenderer* r) { r->End3d(); };
  // The first four scripts are single calls made with no frame open. The last two open a frame and
  // walk the modes, including ending a mode after EndDraw.
  const std::vector<std::vector<Step>> scripts = {
      {{begin2d, "ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!", false, false}},
      {{begin3d, "ERROR: Calling Begin3d outside of a BeginDraw or BeginRenderTarget block!", false, false}},
      {{end2d, "End2d called when not in Begin2d state", false, false}},
      {{end3d, "End3d called when not in Begin3d state", false, false}},
      {{[](TRenderer* r) { return r->BeginDraw(true); }, nullptr, false, false},
       {begin3d, nullptr, false, true},
       {begin2d, "Begin2d called when already in Begin3d state", false, true},
       {begin3d, "Begin3d called when already in Begin3d state", false, true},
       {end3d, nullptr, false, false},
       {begin2d, nullptr, true, false},
       {begin2d, "Begin2d called when already in Begin2d state", true, false},
       {begin3d, "Begin3d called when already in Begin2d state", true, false},
       {[](TRenderer* r) { return r->EndDraw(false); }, nullptr, true, false},
       // EndDraw leaves the mode open; ending it late says so and still ends it.
       {end2d, "ERROR: Calling End2d after EndDraw or EndRenderTarget!", false, false}},
      {{[](TRenderer* r) { return r->BeginDraw(true); }, nullptr, false, false},
       {begin3d, nullptr, false, true},
       {[](TRenderer* r) { return r->EndDraw(false); }, nullptr, false, true},
       {end3d, "Calling End3d after EndDraw or EndRenderTarget!", false, false}},
  };
  for (size_t s = 0; s < scripts.size(); ++s) {
    // Drops anything logged before this script, so step 0 sees only its own line.
    Lines();
    for (size_t i = 0; i < scripts[s].size(); ++i) {
      const Step& step = scripts[s][i];
      step.call(renderer);
      std::vector<std::string> lines = Lines();
      if (step.line) {
        // ASSERT rather than EXPECT, so lines[0] is never read from an empty vector.
        ASSERT_EQ(lines.size(), 1u) << "script " << s << " step " << i;
        EXPECT_EQ(lines[0], step.line) << "script " << s << " step " << i;
      } else {
        EXPECT_TRUE(lines.empty()) << "script " << s << " step " << i << ": " << (lines.empty() ? "" : lines[0]);
      }
      EXPECT_EQ(renderer->IsIn2d(), step.in2d) << "script " << s << " step " << i;
      EXPECT_EQ(renderer->IsIn3d(), step.in3d) << "script " << s << " step " << i;
    }
  }
  // Each frame script closes both its frame and its late mode, so nothing may be left drawing.
  EXPECT_FALSE(renderer->IsDrawing());
}

// The pixel-centre calibration draws inside the handler's own block, where the
// renderer has no frame open: it must not report refused mode changes.
TEST_F(RendererFrontTest, CalibrationLogsNoRefusedModeChange) {
  handler->CalibratePixelOffset();
  // Any refused-mode line written during calibration would show up in this drained log.
  EXPECT_EQ(Lines(), std::vector<std::string>{});
  EXPECT_FALSE(renderer->IsIn2d());
}

// Begins refused outside a frame, and while 3d is open, answer false. The block is then closed so
// the fixture ends with no frame open.
TEST_F(RendererFrontTest, RefusedBeginsAnswerFalse) {
  EXPECT_FALSE(renderer->Begin2d());
  ASSERT_TRUE(renderer->BeginDraw(true));
  ASSERT_TRUE(renderer->Begin3d());
  EXPECT_FALSE(renderer->Begin2d());
  EXPECT_FALSE(renderer->Begin3d());
  renderer->End3d();
  renderer->EndDraw(false);
}

TEST_F(RendererFrontTest, DrawsOutsideABlockAreRefusedWithALine) {
  TVertex v[3];
  uint16_t indices[3] = {0, 1, 2};
  renderer->DrawVertices(4, TVertexSet::InitKind2(v, 3));
  renderer->DrawIndexedVertices(4, TVertexSet::InitKind2(v, 3), indices, 3);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"DrawVertices called when not in Begin2d or Begin3d state",
                                               "DrawIndexedVertices called when not in Begin2d or Begin3d state"}));
}

TEST_F(RendererFrontTest, RenderTargetIsRefusedWhileAFrameIsOpenOrForAPlainSurface) {
  TTexturePtr target = TTexture::Create(64, 64, true);
  ASSERT_TRUE(target);
  ASSERT_TRUE(renderer->BeginDraw(true));
  // A render target may not start inside an open frame, and the refusal leaves that frame open.
  EXPECT_FALSE(renderer->BeginRenderTarget(target, 0));
  EXPECT_TRUE(renderer->IsDrawing());
  renderer->EndDraw(false);
  EXPECT_FALSE(renderer->IsDrawing());
  // A null target and a plain surface are also refused, and unlike refused mode changes these
  // refusals log nothing.
  EXPECT_FALSE(renderer->BeginRenderTarget(TTexturePtr(), 0));
  target->GetData()->SetFlag(kTexturePlainSurface, true);
  EXPECT_FALSE(renderer->BeginRenderTarget(target, 0));
  EXPECT_TRUE(Lines().empty());
  // The flag is cleared so the same texture can then serve as a real target.
  target->GetData()->SetFlag(kTexturePlainSurface, false);

  ASSERT_TRUE(renderer->BeginRenderTarget(target, 1));
  EXPECT_TRUE(renderer->IsDrawing());
  // A second BeginRenderTarget while one is already open is refused.
  EXPECT_FALSE(renderer->BeginRenderTarget(target, 1));
  ASSERT_TRUE(renderer->Begin2d());
  renderer->FillRect(TRect(0, 0, 8, 8), TColor{0, 1, 0, 1});
  renderer->End2d();
  renderer->EndRenderTarget();
  EXPECT_FALSE(renderer->IsDrawing());
  // The mask drops the alpha byte. (3, 3) lies inside the 8 x 8 green fill and (9, 9) lies outside
  // it.
  EXPECT_EQ(FrontEndTest::TexturePixel(target, 3, 3) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(FrontEndTest::TexturePixel(target, 9, 9) & 0xFFFFFF, 0u);
}

TEST_F(RendererFrontTest, ClipStackNeverLosesItsBottomEntry) {
  // The stack starts empty, so GetClipRect answers a default TRect, and popping an empty stack
  // changes nothing.
  EXPECT_EQ(renderer->GetClipRect(), TRect());
  renderer->PopClipRect();
  EXPECT_EQ(renderer->GetClipRect(), TRect());
  renderer->SetClipRect(TRect(1, 2, 3, 4));  // an empty stack gets its first entry
  EXPECT_EQ(renderer->GetClipRect(), TRect(1, 2, 3, 4));
  // With a single entry, the pop is refused and the rectangle stays.
  renderer->PopClipRect();
  EXPECT_EQ(renderer->GetClipRect(), TRect(1, 2, 3, 4));
  renderer->PushClipRect(TRect(10, 10, 50, 50));
  // A push is applied to the device's clip rectangle at once, and SetClipRect replaces the top and
  // applies it too.
  EXPECT_EQ(data()->rects.mClipRect, TRect(10, 10, 50, 50));
  renderer->SetClipRect(TRect(20, 20, 30, 30));
  EXPECT_EQ(data()->rects.mClipRect, TRect(20, 20, 30, 30));
  // The pop removes the replaced top and puts the bottom entry back on the device.
  renderer->PopClipRect();
  EXPECT_EQ(renderer->GetClipRect(), TRect(1, 2, 3, 4));
  EXPECT_EQ(data()->rects.mClipRect, TRect(1, 2, 3, 4));
}

TEST_F(RendererFrontTest, ScreenFillIsInViewportCoordinatesAndCutToTheViewport) {
  // The back buffer is cleared to 0 so untouched pixels read 0.
  displaytest::FillSurface(Back(), nullptr, 0);
  renderer->PushViewport(TRect(100, 50, 900, 650));
  // Moved by the viewport's top-left (100, 50), this fill covers (100, 50) to (400, 114) with
  // right and bottom exclusive: 399 and 113 are red, 400 and 114 are not.
  renderer->FillRect(TRect(0, 0, 300, 64), TColor{1, 0, 0, 1});
  // Moved to (50, 0) to (120, 70) and cut to the viewport's corner, this leaves (100, 50) to (120,
  // 70). Drawn second, it covers the red fill there.
  renderer->FillRect(TRect(-50, -50, 20, 20), TColor{0, 0, 1, 1});
  renderer->PopViewport();
  EXPECT_EQ(BackPixel(100, 50), 0x0000FFu);  // the second fill, cut at the viewport's corner
  EXPECT_EQ(BackPixel(119, 69), 0x0000FFu);
  EXPECT_EQ(BackPixel(120, 69), 0xFF0000u);
  EXPECT_EQ(BackPixel(399, 113), 0xFF0000u);
  EXPECT_EQ(BackPixel(400, 113), 0u);
  EXPECT_EQ(BackPixel(399, 114), 0u);
  // Pixels just left of and just above the viewport stay 0, which shows the cut.
  EXPECT_EQ(BackPixel(99, 60), 0u);
  EXPECT_EQ(BackPixel(110, 49), 0u);
}

TEST_F(RendererFrontTest, TextureFillUsesTheTexturesOwnCoordinates) {
  TTexturePtr target = TTexture::Create(32, 32, false);
  ASSERT_TRUE(target);
  renderer->PushViewport(TRect(100, 50, 900, 650));
  // The viewport is ignored here: (2, 2, 40, 4) stays in texture coordinates and is cut to the
  // 32-pixel width, filling x 2 to 31 on rows 2 and 3.
  EXPECT_TRUE(renderer->FillRect(TRect(2, 2, 40, 4), TColor{0, 0, 1, 1}, target));
  renderer->PopViewport();
  EXPECT_EQ(FrontEndTest::TexturePixel(target, 2, 2) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(FrontEndTest::TexturePixel(target, 31, 3) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(FrontEndTest::TexturePixel(target, 1, 2) & 0xFFFFFF, 0u);
  // A texture whose surface went has nothing to fill; the screen is not it.
  target->Release();
  displaytest::FillSurface(Back(), nullptr, 0);
  // After Release the fill answers false and does not fall back to the back buffer, which stays 0.
  EXPECT_FALSE(renderer->FillRect(TRect(0, 0, 8, 8), TColor{1, 1, 1, 1}, target));
  EXPECT_EQ(BackPixel(1, 1), 0u);
}

// The rate stays 0 until fifteen frame stamps exist. 15000 / 140 is about 107.14 fps. It then
// holds through the next fourteen 20 ms frames until the second window, whose span is 14 × 20 =
// 280 ms, gives about 53.57.
TEST_F(RendererFrontTest, FrameRateIsMeasuredOnEveryFifteenthFrame) {
  for (int i = 0; i < 14; ++i) {
    Frame(10);
    EXPECT_EQ(renderer->GetFps(), 0.0f) << "frame " << i;
  }
  Frame(10);
  // Fifteen stamps 10 ms apart span 140 ms.
  EXPECT_FLOAT_EQ(renderer->GetFps(), 15000.0f / 140.0f);
  for (int i = 0; i < 14; ++i) {
    Frame(20);
    EXPECT_FLOAT_EQ(renderer->GetFps(), 15000.0f / 140.0f) << "frame " << i;
  }
  Frame(20);
  EXPECT_FLOAT_EQ(renderer->GetFps(), 15000.0f / 280.0f);
}

TEST_F(RendererFrontTest, FifteenFramesWithinOneMillisecondReadAsInfinite) {
  // All fifteen stamps are equal, so the span is zero, and the rate is expected to be infinite
  // rather than an error.
  for (int i = 0; i < 15; ++i) Frame(0);
  EXPECT_TRUE(std::isinf(renderer->GetFps()));
}

// Records each overlay call as a string, so the test can compare the text and the draw arguments.
class RecordingOverlay : public TOverlayText {
 public:
  explicit RecordingOverlay(std::vector<std::string>* log) : mLog(log) {}
  void SetText(const TStr& markup) override { mLog->push_back(std::string("text ") + markup.CStr()); }
  void DrawInRect(const TRect& r, float scale, int lineGap, float alpha) override {
    // std::to_string prints floats with six decimals, hence "1.000000" in the expected line.
    mLog->push_back("draw " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
                    "," + std::to_string(r.bottom) + " " + std::to_string(scale) + " " + std::to_string(lineGap) +
                    " " + std::to_string(alpha));
  }

 private:
  std::vector<std::string>* mLog;
};

TEST_F(RendererFrontTest, OverlayIsMadeOnceAndDrawnOverADarkBacking) {
  std::vector<std::string> overlay;
  int made = 0;
  TRenderer::SetOverlayTextMaker([&] {
    ++made;
    return std::make_unique<RecordingOverlay>(&overlay);
  });
  // While the overlay is off, the maker is never called.
  Frame(10);
  EXPECT_EQ(made, 0);  // off: no text is made
  // The overlay reads this setting for its sprite count, shown as "Sprites: 7".
  SetConfig("current_sprite_count", "7");
  EXPECT_TRUE(renderer->ToggleDebugInfo());
  ASSERT_TRUE(renderer->BeginDraw(true));
  ASSERT_TRUE(renderer->Begin2d());
  renderer->FillRect(TRect(0, 0, 800, 600), TColor{1, 1, 1, 1});
  renderer->End2d();
  renderer->EndDraw(true);
  // Two frames with the overlay on produce one maker call and one SetText plus one DrawInRect
  // each, so the text layer is made once and reused.
  Frame(10);
  EXPECT_EQ(made, 1);
  ASSERT_EQ(overlay.size(), 4u);
  // The version comes from kEngineVersion, and the rate reads 0 because fewer than fifteen frames
  // have passed.
  EXPECT_EQ(overlay[0].rfind("text Ostrafel Version 2.4.0.13<br>0.000000 FPS<tab pos='150'>Sprites: 7<br>Mem: ", 0),
            0u)
      << overlay[0];
  EXPECT_EQ(overlay[1], "draw 0,0,512,512 1.000000 0 1.000000");
  // The backing is opaque black over what the frame drew; the rest stays.
  EXPECT_EQ(machine().PixelAt(10, 10), 0u);
  EXPECT_EQ(machine().PixelAt(299, 63), 0u);
  EXPECT_EQ(machine().PixelAt(300, 63), 0xFFFFFFu);
  EXPECT_EQ(machine().PixelAt(10, 64), 0xFFFFFFu);
  EXPECT_FALSE(renderer->IsIn2d());
  // The toggle answers the new state, so a second call turns the overlay off.
  EXPECT_FALSE(renderer->ToggleDebugInfo());
}

TEST_F(RendererFrontTest, OverlayWithoutATextLayerDrawsItsBackingOnly) {
  renderer->ToggleDebugInfo();
  // Drops anything the toggle logged, so only the frame's lines are checked.
  scenario().ClearLog();
  Frame(10);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(machine().PixelAt(10, 10), 0u);
}

TEST_F(RendererFrontTest, PlainSurfacesAreNeverTheCurrentTexture) {
  TTexturePtr texture = TTexture::Create(8, 8, false);
  renderer->SetTexture(texture);
  EXPECT_EQ(renderer->GetTexture(), texture);
  texture->GetData()->SetFlag(kTexturePlainSurface, true);
  // A plain surface is refused outright; the previous texture is not kept either, and GetTexture
  // is empty.
  renderer->SetTexture(texture);
  EXPECT_FALSE(renderer->GetTexture());
}

TEST_F(RendererFrontTest, EndingTheScopeEndsAnOpenBlockOnce) {
  ASSERT_TRUE(renderer->BeginDraw(true));
  {
    End2dScope scope;
    // open takes Begin2d's result, so leaving the scope calls End2d exactly once.
    scope.open = renderer->Begin2d();
    EXPECT_TRUE(renderer->IsIn2d());
  }
  EXPECT_FALSE(renderer->IsIn2d());
  {
    End2dScope refused;
    // The && false forces open to false even though Begin2d succeeds, so the scope ends nothing
    // and 2d stays open.
    refused.open = renderer->Begin2d() && false;
  }
  EXPECT_TRUE(renderer->IsIn2d());  // a scope that did not open ends nothing
  scenario().ClearLog();
  renderer->End2d();
  renderer->EndDraw(false);
  // The manual End2d logs nothing, which shows the first scope did not leave a second end to be
  // refused.
  EXPECT_TRUE(Lines().empty());
}

TEST_F(RendererFrontTest, HintsAndSquareTexturesComeFromTheDisplay) {
  renderer->SetHint("new_subtractive", "1");
  EXPECT_EQ(renderer->GetHint("new_subtractive"), TStr("1"));
  // The "fps" hint is not kept, so reading it back gives an empty string.
  renderer->SetHint("fps", "1");
  EXPECT_EQ(renderer->GetHint("fps"), TStr());
  EXPECT_FALSE(renderer->NeedsSquareTextures());
  // NeedsSquareTextures reads the device flag in the handler's data directly.
  data()->device.mSquareTexturesOnly = true;
  EXPECT_TRUE(renderer->NeedsSquareTextures());
}

TEST(QuadVerticesTest, CornersAreTransformedAndTheColourPacked) {
  // The expected values imply that this spec maps (x, y) to (100 + 2x, 50 + 2y). For example,
  // corner (-1, -1) maps to (98, 48), and adding the offset (3, 4) gives (101, 52).
  TDrawSpec spec(TVec2(100, 50), 1.0f, 2.0f, 0);
  TVec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  TVec2 uv[2] = {{0.25f, 0.5f}, {0.75f, 1.0f}};
  TVertex v[4];
  BuildQuadVertices(TVec2(3, 4), v, corners, uv, spec, 0.5f, TColor{1.0f, 0.5f, 0.0f, 0.0f});
  const float expectedX[4] = {101, 105, 105, 101}, expectedY[4] = {52, 52, 56, 56};
  const float expectedU[4] = {0.25f, 0.75f, 0.75f, 0.25f}, expectedV[4] = {0.5f, 0.5f, 1.0f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, expectedX[i]) << i;
    EXPECT_EQ(v[i].y, expectedY[i]) << i;
    EXPECT_EQ(v[i].z, 0.1f);
    EXPECT_EQ(v[i].w, 0.5f);
    EXPECT_EQ(v[i].u, expectedU[i]) << i;
    EXPECT_EQ(v[i].v, expectedV[i]) << i;
    // 0.5 × 255 = 127.5 truncates to 127 for both alpha and green. The colour's own alpha of 0 is
    // unused; the alpha argument gives the alpha byte.
    EXPECT_EQ(v[i].diffuse, 0x7FFF7F00u);  // alpha 127, red 255, green 127, blue 0
    EXPECT_EQ(v[i].specular, 0xFF000000u);
  }
  // Corner (1, 1) maps to (102, 52), and the offset appears only in the vertices.
  EXPECT_EQ(corners[2], TVec2(102, 52));  // transformed in place, without the offset
}

TEST(QuadVerticesTest, AlphaIsClampedWhileColoursKeepTheirLowByte) {
  struct Case {
    float alpha;
    TColor colour;
    uint32_t diffuse;
  };
  // Alpha 2 clamps to 255 and -1 clamps to 0. Red 1.5 × 255 = 382 keeps its low byte 126 (0x7E).
  // 0.999 × 255 = 254.7 truncates to 0xFE, and 0.1 × 255 = 25.5 truncates to 0x19.
  const Case cases[] = {
      {2.0f, {1, 1, 1, 1}, 0xFFFFFFFFu},
      {-1.0f, {0, 0, 0, 1}, 0x00000000u},
      {1.0f, {1.5f, 0, 0, 1}, 0xFF7E0000u},  // 382 as a byte
      {0.999f, {0, 0, 0.1f, 1}, 0xFE000019u},
  };
  for (const Case& c : cases) {
    TVec2 corners[4];
    TVec2 uv[2];
    TVertex v[4];
    BuildQuadVertices(TVec2(), v, corners, uv, TDrawSpec(), c.alpha, c.colour);
    EXPECT_EQ(v[0].diffuse, c.diffuse) << c.alpha;
  }
}

}  // namespace
