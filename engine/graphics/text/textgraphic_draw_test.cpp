#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/graphics/text/qxminivecdraw.h"
#include "engine/graphics/text/textgraphic.h"
#include "engine/graphics/text/textgraphic_testutil.h"
#include "engine/graphics/texturetest_testutil.h"

namespace {

// Text in the test font at size 40 (four quarter pixels a font unit) drawn
// at (100, 100): its first line's baseline lies at y 130 and its first
// letter, a box 8 pixels wide and 16 high, covers x 101.5 to 109.5 and y 114
// to 130.
class TextDrawTest : public texttest::TextDrawTest {
 protected:
  // Draws the text in red on black and answers the pixel at (x, y).
  uint32_t DrawAndRead(const std::string& markup, int x, int y, const char* hover = "") {
    TTextGraphic* g = TTextGraphic::Create(markup.c_str(), 300, 200, 0, "fonts/test.mvec", 40, TColor{1, 0, 0, 1});
    g->hoverLink = hover;
    DrawFrame([&] { g->Draw(TVec2(100, 100), 200, 1.0f, 0, 1.0f, TTexturePtr()); });
    TTextGraphic::Destroy(g);
    return BackPixel(x, y);
  }
};

TEST_F(TextDrawTest, OutlinesUnderlinesCaretsAndHoveredLinks) {
  struct Case {
    const char* name;
    const char* markup;
    const char* hover;
    int x, y;
    uint32_t expected;  // 1: some red, not full
  };
  const uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0;
  const Case cases[] = {
      {"inside the letter", "a", "", 105, 122, kRed},
      {"beside it", "a", "", 111, 122, kBlack},
      {"under it", "a", "", 105, 131, kBlack},
      {"above it", "a", "", 105, 113, kBlack},
      {"the outline rings the letter", "<outline color='#00ff00' size='2'>a", "", 105, 131, kGreen},
      {"the outline lies beneath it", "<outline color='#00ff00' size='2'>a", "", 105, 122, kRed},
      // An outline moves the line right by its width.
      {"the outline beside it", "<outline color='#00ff00' size='2'>a", "", 112, 122, kGreen},
      {"and not past it", "<outline color='#00ff00' size='2'>a", "", 114, 122, kBlack},
      {"the underline 2 pixels below the baseline", "<u>a</u>", "", 105, 132, 1},
      {"and no lower", "<u>a</u>", "", 105, 133, kBlack},
      {"the caret after the letter", "a<cursor>", "", 109, 110, 1},
      {"reaches above the letter", "a<cursor>", "", 109, 107, 1},
      {"a hovered link takes its colour", "<a id='l' color='#0000ff'>a</a>", "l", 105, 122, kBlue},
      {"another link keeps the text's", "<a id='l' color='#0000ff'>a</a>", "m", 105, 122, kRed},
  };
  for (const Case& c : cases) {
    uint32_t pixel = DrawAndRead(c.markup, c.x, c.y, c.hover);
    if (c.expected == 1) {
      EXPECT_NE(pixel & 0xFF0000, 0u) << c.name;
      EXPECT_EQ(pixel & 0x00FFFF, 0u) << c.name;
    } else {
      EXPECT_EQ(pixel, c.expected) << c.name;
    }
  }
}

TEST_F(TextDrawTest, LinesBelowTheClipHeightAreNotDrawn) {
  TTextGraphic* g = TTextGraphic::Create("a<br>b<br>c", 300, 200, 0, "fonts/test.mvec", 40, TColor{1, 0, 0, 1});
  // Lines are 40 high: a clip of 85 keeps two.
  DrawFrame([&] { g->Draw(TVec2(100, 100), 85, 1.0f, 0, 1.0f, TTexturePtr()); });
  EXPECT_EQ(BackPixel(105, 122), 0xFF0000u);
  EXPECT_EQ(BackPixel(105, 162), 0xFF0000u);
  EXPECT_EQ(BackPixel(105, 202), 0u);
  // A scroll of 1.5 starts at the second line, shifted up by half a line.
  g->scroll = 1.5f;
  DrawFrame([&] { g->Draw(TVec2(100, 100), 200, 1.0f, 0, 1.0f, TTexturePtr()); });
  EXPECT_EQ(BackPixel(105, 102), 0xFF0000u);
  EXPECT_EQ(BackPixel(105, 142), 0xFF0000u);
  EXPECT_EQ(BackPixel(105, 182), 0u);
  TTextGraphic::Destroy(g);
}

TEST_F(TextDrawTest, TextDrawsIntoATargetTexture) {
  TTexturePtr target = TTexture::Create(64, 64, true);
  Fill(target, 0);
  TTextGraphic* g = TTextGraphic::Create("a", 64, 64, 0, "fonts/test.mvec", 40, TColor{0, 0, 1, 1});
  g->SetReplaceMode();
  g->DrawInRect(TRect(0, 0, 64, 64), 1.0f, 0, 1.0f, target);
  TTextGraphic::Destroy(g);
  EXPECT_EQ(TexturePixel(target, 5, 22), 0xFF0000FFu);
  EXPECT_EQ(TexturePixel(target, 5, 31), 0u);
  EXPECT_TRUE(windowManager.redraw);
}

TEST_F(TextDrawTest, TheDebugOverlayShowsItsText) {
  renderer->ToggleDebugInfo();
  DrawFrame([] {});
  int lit = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 300; ++x) lit += BackPixel(x, y) != 0;
  EXPECT_GT(lit, 200);
}

TEST_F(TextDrawTest, BoldWithAnOutlineStrokesUnderTheTextColour) {
  // Slot 254 takes the text's colour, slot 255 the outline's, and the outer
  // stroke spans both widths.
  TQxMiniVecDraw* draw = TQxMiniVecDraw::Platform();
  DrawAndRead("<outline color='#00ff00' size='2'><b>a", 0, 0);
  EXPECT_EQ(draw->GetRampColour(1, 15), 0xFFFF0000u);  // slot 254
  EXPECT_EQ(draw->GetRampColour(0, 15), 0xFF00FF00u);  // slot 255
  EXPECT_FLOAT_EQ(draw->strokes[1], 40 * 0.0125f);
  EXPECT_FLOAT_EQ(draw->strokes[0], 2 + 40 * 0.0125f);
  DrawAndRead("<b>a", 0, 0);
  EXPECT_EQ(draw->GetRampColour(0, 15), 0xFFFF0000u);  // without an outline the bold stroke is slot 255
  EXPECT_FLOAT_EQ(draw->strokes[0], 40 * 0.0125f);
  EXPECT_FLOAT_EQ(draw->strokes[1], 0.0f);
  // Emboldened, the letter reaches half a pixel further: its last column,
  // half covered upright, fills.
  uint32_t upright = DrawAndRead("a", 109, 122);
  uint32_t bold = DrawAndRead("<b>a", 109, 122);
  EXPECT_GT(upright, 0u);
  EXPECT_GT(bold >> 16, (upright >> 16) + 40);
}

TEST_F(TextDrawTest, ATabPlacesTheNextRunAtItsPosition) {
  // The letter after the tab starts 40 pixels from the line's start,
  // whatever came before it.
  for (const char* markup : {"a<tab pos='40'>b", "abc<tab pos='40'>b"}) {
    EXPECT_EQ(DrawAndRead(markup, 101 + 40 + 4, 122), 0xFF0000u) << markup;
    EXPECT_EQ(DrawAndRead(markup, 101 + 40 + 10, 122), 0u) << markup;
  }
}

// A tab stop lies as far along as the letters are scaled: by the draw scale
// and, inside a host window, by the host's viewport scale too. "d" after
// "abc" (letters 8 pixels wide at scale 1) starts 40 pixels in at scale 1.
TEST_F(TextDrawTest, TabStopsScaleWithTheLetters) {
  const struct {
    float scale;
    float hostScale;  // 0: not inside a host window
  } cases[] = {{1, 0}, {2, 0}, {1, 2}, {1.5f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", host " << c.hostScale);
    const float v = c.hostScale > 0 ? c.hostScale : 1;
    const float f = c.scale * v;
    record()->embedded = c.hostScale > 0;
    record()->viewportScaleX = v;
    TTextGraphic* g = TTextGraphic::Create("abc<tab pos='40'>d", 300, 200, 0, "fonts/test.mvec", 40, TColor{1, 0, 0, 1});
    DrawFrame([&] { g->Draw(TVec2(50, 50), 200, c.scale, 0, 1.0f, TTexturePtr()); });
    TTextGraphic::Destroy(g);
    record()->embedded = false;
    record()->viewportScaleX = 1;
    // Across the middle of the letters: where "a" begins.
    const int y = static_cast<int>(v * 50 + 22 * f);
    int left = 0;
    while (left < 800 && BackPixel(left, y) != 0xFF0000u) ++left;
    ASSERT_LT(left, 800);
    auto at = [&](float x) { return BackPixel(left + static_cast<int>(x * f), y); };
    EXPECT_EQ(at(20), 0xFF0000u);  // "c"
    EXPECT_EQ(at(32), 0u);         // past "c", before the tab stop
    EXPECT_EQ(at(44), 0xFF0000u);  // "d"
    EXPECT_EQ(at(50), 0u);         // past "d"
  }
}

// No size, no text: a scale of 0 (or below) draws nothing, in box units
// (where it would divide by the scale) as elsewhere, and does not touch a
// target texture.
TEST_F(TextDrawTest, TextAtNoScaleDrawsNothing) {
  TTexturePtr target = TTexture::Create(64, 64, true);
  ASSERT_TRUE(target);
  Fill(target, 0);
  for (const bool boxUnits : {false, true}) {
    for (const float scale : {0.0f, -1.0f}) {
      SCOPED_TRACE(testing::Message() << (boxUnits ? "box units" : "pixels") << ", scale " << scale);
      TTextGraphic* g = TTextGraphic::Create("a", 64, 64, 0, "fonts/test.mvec", 40, TColor{0, 0, 1, 1});
      g->renderInBoxUnits = boxUnits;
      g->SetReplaceMode();
      windowManager.redraw = false;
      g->DrawInRect(TRect(0, 0, 64, 64), scale, 0, 1.0f, target);
      EXPECT_FALSE(windowManager.redraw);  // the target was never opened
      DrawFrame([&] { g->Draw(TVec2(100, 100), 200, scale, 0, 1.0f, TTexturePtr()); });
      TTextGraphic::Destroy(g);
      int lit = 0;
      for (int y = 90; y < 150; ++y)
        for (int x = 90; x < 150; ++x) lit += BackPixel(x, y) != 0;
      EXPECT_EQ(lit, 0);
      EXPECT_EQ(TexturePixel(target, 5, 22), 0u);
    }
  }
}

TEST_F(TextDrawTest, ItalicSlantsTheLetters) {
  // The top of an upright letter starts at x 101.5; slanted by a third of
  // its height (16 pixels) and shifted along the baseline by a third of the
  // descent, its top row moves right by about 5 pixels.
  EXPECT_EQ(DrawAndRead("a", 102, 115), 0xFF0000u);
  EXPECT_EQ(DrawAndRead("<i>a", 102, 115), 0u);
  EXPECT_EQ(DrawAndRead("<i>a", 112, 115), 0xFF0000u);
}

}  // namespace
