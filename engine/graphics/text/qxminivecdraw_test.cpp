#include "engine/graphics/text/qxminivecdraw.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/graphics/text/qxminivecdraw_testutil.h"
#include "engine/graphics/texturetest_testutil.h"

namespace {

using namespace rastertest;

class RasterizerTest : public displaytest::FrontEndTest {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    FrontEndTest::SetUp();
    target = TTexture::Create(kSize, kSize, true);
    ASSERT_TRUE(target);
    Clear(0);
    draw.SetColor(1, TColor{1, 1, 1, 1}, 1.0f);
  }
  void TearDown() override {
    target.reset();
    FrontEndTest::TearDown();
  }
  void Clear(uint32_t argb) { Fill(target, argb); }

  // Draws the program at pixel (x, y) of the target, writing each span's
  // colour as it is, so alpha tells the coverage level.
  void DrawReplacing(const std::vector<uint8_t>& program, int x = 0, int y = 0) {
    draw.replaceTarget = true;
    draw.BeginAt(static_cast<float>(x), static_cast<float>(y), target);
    draw.DrawGlyphOutline(program.data(), 0, 0);
    draw.End();
  }

  // The alpha that n covered samples of 16 give with an opaque colour.
  static uint32_t AlphaOf(int n) { return n == 0 ? 0 : static_cast<uint32_t>((n * 16 * 255) >> 8); }

  TTexturePtr target;
  TQxMiniVecDraw draw;
};

TEST_F(RasterizerTest, CoverageMatchesSamplesCountedIndependently) {
  struct Case {
    const char* name;
    std::vector<TContour> contours;
  };
  const Case cases[] = {
      {"square", {{{2.3, 2.2}, {41.7, 2.2}, {41.7, 37.9}, {2.3, 37.9}}}},
      {"triangle", {{{0.3, 0.2}, {47.1, 9.3}, {13.7, 45.9}}}},
      {"thin sliver", {{{1.2, 3.3}, {120.1, 9.9}, {120.3, 10.6}}}},
      {"square with a hole", {{{1.3, 1.2}, {60.2, 1.2}, {60.2, 58.1}, {1.3, 58.1}},
                              {{20.1, 18.3}, {40.4, 18.3}, {40.4, 39.7}, {20.1, 39.7}}}},
      {"hole drawn the other way round", {{{1.3, 1.2}, {60.2, 1.2}, {60.2, 58.1}, {1.3, 58.1}},
                                          {{20.1, 18.3}, {20.1, 39.7}, {40.4, 39.7}, {40.4, 18.3}}}},
      // A five-pointed star drawn in one stroke crosses itself: under the
      // even-odd rule its pentagon centre stays empty.
      {"self-overlapping star", {{{30.1, 1.3}, {47.6, 55.2}, {1.7, 21.9}, {58.4, 21.9}, {12.6, 55.2}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear(0);
    DrawReplacing(Program(c.contours), 1, 2);
    std::vector<TContour> stored = Stored(c.contours);
    int mismatches = 0;
    bool anyPartial = false, anyFull = false;
    for (int py = 0; py < kSize - 2; ++py)
      for (int px = 0; px < kSize - 1; ++px) {
        int n = Coverage(stored, px, py);
        anyPartial = anyPartial || (n > 0 && n < 16);
        anyFull = anyFull || n == 16;
        uint32_t alpha = TexturePixel(target, px + 1, py + 2) >> 24;
        if (alpha != AlphaOf(n) && ++mismatches <= 5)
          ADD_FAILURE() << "pixel " << px << "," << py << ": " << alpha << " for " << n << " samples";
      }
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(anyPartial);
  }
}

TEST_F(RasterizerTest, QuarterPixelOffsetsMoveTheCoverage) {
  const std::vector<TContour> square = {{{0.0, 0.0}, {8.0, 0.0}, {8.0, 8.0}, {0.0, 8.0}}};
  // At (0, 0) the square covers two whole pixels each way; a quarter pixel
  // right and down splits each edge pixel's samples 3 to 1.
  struct Case {
    float x, y;
    uint32_t a00, a10, a20, a22;
  };
  const Case cases[] = {
      {4.0f, 4.0f, AlphaOf(16), AlphaOf(16), 0, 0},
      {4.25f, 4.25f, AlphaOf(9), AlphaOf(12), AlphaOf(3), AlphaOf(1)},
  };
  for (const Case& c : cases) {
    Clear(0);
    draw.replaceTarget = true;
    draw.BeginAt(c.x, c.y, target);
    draw.DrawGlyphOutline(Program(square).data(), 0, 0);
    draw.End();
    EXPECT_EQ(TexturePixel(target, 4, 4) >> 24, c.a00) << c.x;
    EXPECT_EQ(TexturePixel(target, 5, 4) >> 24, c.a10) << c.x;
    EXPECT_EQ(TexturePixel(target, 6, 4) >> 24, c.a20) << c.x;
    EXPECT_EQ(TexturePixel(target, 6, 6) >> 24, c.a22) << c.x;
  }
}

TEST_F(RasterizerTest, GlyphsAreReplayedFromTheCacheAtTheSamePhaseInTheCurrentColour) {
  const std::vector<uint8_t> square = Program({{{0.3, 0.3}, {12.1, 0.3}, {12.1, 12.2}, {0.3, 12.2}}});
  draw.SetColor(1, TColor{1, 0, 0, 1}, 1.0f);
  DrawReplacing(square, 2, 2);
  EXPECT_EQ(draw.ScanCount(), 1);
  uint32_t red = TexturePixel(target, 3, 3);
  EXPECT_EQ(red, 0xFFFF0000u);
  draw.SetColor(1, TColor{0, 0, 1, 1}, 1.0f);
  DrawReplacing(square, 20, 2);  // whole pixels further: the same phase
  EXPECT_EQ(draw.ScanCount(), 1);
  EXPECT_EQ(TexturePixel(target, 21, 3), 0xFF0000FFu);
  // Every pixel of the replay matches the first drawing but for the colour.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(TexturePixel(target, 20 + x, 2 + y) >> 24, TexturePixel(target, 2 + x, 2 + y) >> 24);
  draw.replaceTarget = true;
  draw.BeginAt(40.5f, 2, target);  // half a pixel: another phase
  draw.DrawGlyphOutline(square.data(), 0, 0);
  draw.End();
  EXPECT_EQ(draw.ScanCount(), 2);
  EXPECT_EQ(draw.CachedGlyphCount(), 2u);
}

TEST_F(RasterizerTest, OutlinesAtTheSameAddressWithOtherContentsAreNotConfused) {
  // Programs built in one reused buffer, as drawing builds its underline
  // and cursor bars: the cache must not answer the old shape.
  std::vector<uint8_t> buffer = Program({{{0, 0}, {8, 0}, {8, 8}, {0, 8}}});
  DrawReplacing(buffer, 4, 4);
  EXPECT_EQ(TexturePixel(target, 5, 5) >> 24, 255u);
  std::vector<uint8_t> wide = Program({{{0, 0}, {32, 0}, {32, 8}, {0, 8}}});
  ASSERT_EQ(wide.size(), buffer.size());
  std::copy(wide.begin(), wide.end(), buffer.begin());
  Clear(0);
  DrawReplacing(buffer, 4, 4);
  EXPECT_EQ(TexturePixel(target, 11, 5) >> 24, 255u);
  EXPECT_EQ(draw.ScanCount(), 2);
}

TEST_F(RasterizerTest, FontGlyphsAreKnownByFontAndGlyphNotByAddress) {
  // Each font's glyph 0, a square of its own width; the same phase each time.
  auto drawFontGlyph = [this](const TVectorFont& font) {
    Clear(0);
    draw.replaceTarget = true;
    draw.BeginAt(4, 4, target);
    draw.DrawFontGlyph(font, 0, 0, 0);
    draw.End();
  };
  auto narrow =
      std::make_unique<TVectorFont>(OneGlyphFont(Program({{{0, 0}, {8, 0}, {8, 8}, {0, 8}}})), "fonts/one.mvec");
  auto wide =
      std::make_unique<TVectorFont>(OneGlyphFont(Program({{{0, 0}, {32, 0}, {32, 8}, {0, 8}}})), "fonts/one.mvec");
  ASSERT_FALSE(narrow->IsEmpty());
  ASSERT_FALSE(wide->IsEmpty());
  drawFontGlyph(*narrow);
  EXPECT_EQ(TexturePixel(target, 5, 5) >> 24, 255u);
  EXPECT_EQ(TexturePixel(target, 11, 5) >> 24, 0u);
  drawFontGlyph(*wide);
  EXPECT_EQ(TexturePixel(target, 11, 5) >> 24, 255u);
  EXPECT_EQ(draw.ScanCount(), 2);
  drawFontGlyph(*narrow);  // replayed
  EXPECT_EQ(draw.ScanCount(), 2);
  EXPECT_EQ(TexturePixel(target, 11, 5) >> 24, 0u);
  // A font made where another was freed is another font.
  narrow.reset();
  auto again =
      std::make_unique<TVectorFont>(OneGlyphFont(Program({{{0, 0}, {16, 0}, {16, 8}, {0, 8}}})), "fonts/one.mvec");
  drawFontGlyph(*again);
  EXPECT_EQ(draw.ScanCount(), 3);
  EXPECT_EQ(TexturePixel(target, 7, 5) >> 24, 255u);
  EXPECT_EQ(TexturePixel(target, 11, 5) >> 24, 0u);
  // The glyph drawn by its bytes gives the very same spans.
  std::vector<TSpanRecord> byFont = draw.CachedSpans();
  draw.ClearCache();
  DrawReplacing(Program({{{0, 0}, {16, 0}, {16, 8}, {0, 8}}}), 4, 4);
  std::vector<TSpanRecord> byBytes = draw.CachedSpans();
  ASSERT_EQ(byBytes.size(), 2u);  // two pixel rows of one span each
  ASSERT_GE(byFont.size(), byBytes.size());
  for (size_t i = 0; i < byBytes.size(); ++i) {
    const TSpanRecord& a = byFont[byFont.size() - byBytes.size() + i];
    EXPECT_EQ(a.xStart, byBytes[i].xStart);
    EXPECT_EQ(a.xEnd, byBytes[i].xEnd);
    EXPECT_EQ(a.y, byBytes[i].y);
    EXPECT_EQ(a.level, byBytes[i].level);
  }
}

TEST_F(RasterizerTest, TheSpanCacheIsBounded) {
  for (size_t i = 0; i < TQxMiniVecDraw::kCacheMaxGlyphs + 10; ++i) {
    double w = 1 + static_cast<double>(i) / 64.0;
    DrawReplacing(Program({{{0, 0}, {w, 0}, {w, 4}, {0, 4}}}), 0, 0);
    ASSERT_LE(draw.CachedGlyphCount(), TQxMiniVecDraw::kCacheMaxGlyphs);
  }
  EXPECT_LT(draw.CachedGlyphCount(), 20u);  // it started again
}

TEST_F(RasterizerTest, StrokesAddOnlyWhileTheirWidthIsSet) {
  const std::vector<uint8_t> square = Program({{{16, 16}, {48, 16}, {48, 48}, {16, 48}}});
  draw.SetColor(1, TColor{0, 0, 1, 1}, 1.0f);    // the fill
  draw.SetColor(255, TColor{1, 0, 0, 1}, 1.0f);  // the outer stroke
  draw.SetColor(254, TColor{0, 1, 0, 1}, 1.0f);  // the inner stroke
  struct Case {
    float outer, inner;
    uint32_t outside;  // 1.5 pixels left of the square
    uint32_t inside;
  };
  const Case cases[] = {
      {0, 0, 0, 0xFF0000FF},
      {0, 2, 0, 0xFF0000FF},  // the inner width alone adds nothing
      {2, 0, 0xFFFF0000, 0xFF0000FF},
      {3, 2, 0xFF00FF00, 0xFF0000FF},  // the inner stroke lies over the outer
  };
  for (const Case& c : cases) {
    Clear(0);
    draw.strokes[0] = c.outer;
    draw.strokes[1] = c.inner;
    DrawReplacing(square, 10, 10);
    EXPECT_EQ(TexturePixel(target, 10 + 2, 10 + 8), c.outside) << c.outer << " " << c.inner;
    EXPECT_EQ(TexturePixel(target, 10 + 8, 10 + 8), c.inside) << c.outer << " " << c.inner;
  }
}

TEST_F(RasterizerTest, TargetWriteModes) {
  const std::vector<uint8_t> square = Program({{{0, 0}, {8, 0}, {8, 8}, {0, 8}}});
  struct Case {
    const char* name;
    bool replace, composite;
    TColor colour;
    uint32_t before, after;
  };
  const Case cases[] = {
      {"replace", true, false, TColor{1, 0, 0, 0.5f}, 0xFF00FF00, 0x7FFF0000},
      {"blend keeps the target's alpha", false, false, TColor{1, 0, 0, 1}, 0x4000FF00, 0x40FF0000},
      {"blend half", false, false, TColor{1, 1, 1, 0.6f}, 0xFF000000, 0xFF999999},
      {"composite: transparent source changes nothing", false, true, TColor{1, 0, 0, 0}, 0x8000FF00, 0x8000FF00},
      {"composite: opaque source covers", false, true, TColor{1, 0, 0, 1}, 0xFF00FF00, 0xFFFF0000},
      {"composite: over a transparent target", false, true, TColor{0, 0, 1, 0.6f}, 0x00FF0000, 0x990000FF},
      {"composite: half over opaque", false, true, TColor{1, 1, 1, 0.6f}, 0xFF000000, 0xFF999999},
      // Alpha above one is opaque, not wrapped round to nearly clear.
      {"alpha above one clamps", true, false, TColor{0, 0, 1, 1.5f}, 0, 0xFF0000FF},
  };
  for (const Case& c : cases) {
    Clear(c.before);
    draw.replaceTarget = c.replace;
    draw.compositeTarget = c.composite;
    draw.SetColor(1, c.colour, 1.0f);
    draw.BeginAt(4, 4, target);
    draw.DrawGlyphOutline(square.data(), 0, 0);
    draw.End();
    EXPECT_EQ(TexturePixel(target, 5, 5), c.after) << c.name;
    EXPECT_EQ(TexturePixel(target, 8, 5), c.before) << c.name;  // beside the square
  }
}

TEST_F(RasterizerTest, SpansLeavingTheTargetAreClipped) {
  const std::vector<uint8_t> square = Program({{{-40, -40}, {40, -40}, {40, 40}, {-40, 40}}});
  draw.replaceTarget = true;
  draw.SetColor(1, TColor{1, 1, 1, 1}, 1.0f);
  draw.BeginAt(kSize - 4, 2, target);
  draw.DrawGlyphOutline(square.data(), 0, 0);
  draw.End();
  EXPECT_EQ(TexturePixel(target, kSize - 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(TexturePixel(target, kSize - 14, 11), 0xFFFFFFFFu);
  EXPECT_EQ(TexturePixel(target, kSize - 15, 11), 0u);
  EXPECT_EQ(TexturePixel(target, kSize - 14, 12), 0u);
}

TEST_F(RasterizerTest, MalformedProgramsAreNotExecuted) {
  const std::vector<uint8_t> unknownOpcode = {kOutlineFillStyle, 1, 9, kOutlineEnd};
  const std::vector<uint8_t> twoNewGroups = {1, 1, kOutlineEnd};
  DrawReplacing(unknownOpcode);
  DrawReplacing(twoNewGroups);
  EXPECT_EQ(draw.ScanCount(), 0);
}

// Calibration against the device: the combination that lights exactly the
// meant pixels wins, on 32- and 16-bit displays.
class CalibrationTest : public displaytest::FrontEndTest {};

TEST_F(CalibrationTest, FindsTheLineEndsThatLightExactlyTheSpan) {
  for (int bits : {32, 16}) {
    SCOPED_TRACE(bits);
    machine().SetDesktop(1024, 768, bits);
    handler->SetDisplay(800, 600, false, true, false, false);
    ASSERT_TRUE(handler->IsDisplayUsable());
    TQxMiniVecDraw draw;
    draw.Calibrate();
    EXPECT_EQ(draw.CalibrationRuns(), 1);
    // Our device lights the pixels whose centre lies in [start, end) on the
    // row nearest y: the last combination that does so wins.
    EXPECT_FLOAT_EQ(draw.GetLineOffsets()[0], -0.25f);
    EXPECT_FLOAT_EQ(draw.GetLineOffsets()[1], 0.0f);
    EXPECT_FLOAT_EQ(draw.GetLineOffsets()[2], 0.25f);
    EXPECT_EQ(draw.GetBatchSize(), 256);

    // With these offsets a square drawn on the screen covers its pixels.
    draw.SetColor(1, TColor{1, 1, 1, 1}, 1.0f);
    std::vector<uint8_t> square = Program({{{0, 0}, {16, 0}, {16, 8}, {0, 8}}});
    DrawFrame([&] {
      draw.BeginAt(100, 50, TTexturePtr());
      draw.DrawGlyphOutline(square.data(), 0, 0);
      draw.End();
    });
    const uint32_t white = 0xFFFFFFu;
    for (int x = 99; x <= 104; ++x)
      for (int y = 49; y <= 52; ++y) {
        bool in = x >= 100 && x < 104 && y >= 50 && y < 52;
        EXPECT_EQ(BackPixel(x, y) == 0 ? 0u : white, in ? white : 0u) << x << "," << y;
      }
  }
}

TEST_F(CalibrationTest, FallsBackToFixedOffsetsWhenTheTargetIsRefused) {
  TQxMiniVecDraw draw;
  ASSERT_TRUE(renderer->BeginDraw(true));  // a frame open: the target is refused
  draw.Calibrate();
  renderer->EndDraw(false);
  EXPECT_FLOAT_EQ(draw.GetLineOffsets()[0], -0.75f);
  EXPECT_FLOAT_EQ(draw.GetLineOffsets()[1], -0.75f);
  EXPECT_FLOAT_EQ(draw.GetLineOffsets()[2], 0.25f);
  EXPECT_EQ(draw.GetBatchSize(), 256);
}

TEST_F(CalibrationTest, ADeviceThatDrawsNoLinesGetsSmallerBatchesOnce) {
  Fail(dx::Call::kDrawPrimitive, dx::DDERR_GENERIC, 0, -1);
  TQxMiniVecDraw draw;
  draw.Calibrate();
  EXPECT_EQ(draw.CalibrationRuns(), 2);
  EXPECT_EQ(draw.GetBatchSize(), 64);
  EXPECT_FLOAT_EQ(draw.GetLineOffsets()[0], -0.75f);
  EXPECT_FLOAT_EQ(draw.GetLineOffsets()[1], -0.75f);
  EXPECT_FLOAT_EQ(draw.GetLineOffsets()[2], 0.25f);
}

}  // namespace
