// Fonts for the text tests (and a fixture that draws with them), registered as memory files: "fonts/test.mvec",
// whose metrics make one font unit one quarter pixel at size 10 (ascent 24,
// descent 8: 0.8 x 10 x 4 / 32 = 1), every letter 2 pixels wide; and a
// fallback "fonts/default.mvec" that alone has "z" (4 pixels wide) and "Z".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/text/fontmap.h"
#include "engine/graphics/text/qxminivecdraw.h"
#include "engine/graphics/texturetest_testutil.h"
#include "engine/graphics/text/vectorfont_testutil.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/settings.h"

namespace texttest {

// A filled box from (x0, y0) to (x1, y1), font units.
inline std::vector<uint8_t> Box(int x0, int y0, int x1, int y1) {
  std::vector<uint8_t> p = {2, 1};
  auto point = [&p](int op, int x, int y) {
    p.push_back(static_cast<uint8_t>(op));
    for (int v : {x * 128, y * 128}) {
      p.push_back(static_cast<uint8_t>(v & 0xFF));
      p.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
  };
  point(4, x0, y0);
  point(5, x1, y0);
  point(5, x1, y1);
  point(5, x0, y1);
  point(5, x0, y0);
  p.push_back(8);
  return p;
}

// Letters are boxes as wide as their advance, from the baseline up to their top.
inline std::vector<mvectest::TTestGlyph> TestGlyphs() {
  std::vector<mvectest::TTestGlyph> glyphs = {{' ', 0, 0, 0, 0, 8, {2, 1, 8}}};
  for (char c = 'A'; c <= 'Y'; ++c) glyphs.push_back({static_cast<uint32_t>(c), 0, 8, -24, 0, 8, Box(0, -24, 8, 0)});
  glyphs.push_back({'_', 0, 8, 0, 2, 8, Box(0, 0, 8, 2)});
  for (char c = 'a'; c <= 'y'; ++c) {
    if (c == 'q') continue;  // in no font
    glyphs.push_back({static_cast<uint32_t>(c), 0, 8, -16, c == 'g' ? 8.0f : 0.0f, 8, Box(0, -16, 8, 0)});
  }
  return glyphs;
}

inline std::vector<mvectest::TTestGlyph> FallbackGlyphs() {
  return {
      {'W', 0, 8, -24, 0, 8, mvectest::Square(8)},
      {'Z', 0, 16, -24, 0, 16, mvectest::Square(16)},
      {'g', 0, 8, -16, 8, 8, mvectest::Square(8)},
      {'z', 0, 16, -16, 0, 16, mvectest::Square(16)},
  };
}

// Registers the two fonts while alive; the fonts are freed when it goes.
class TestFonts {
 public:
  TestFonts()
      : mTest(mvectest::BuildFont(TestGlyphs())), mFallback(mvectest::BuildFont(FallbackGlyphs())) {
    FreeAllFonts();
    RegisterMemoryFile("fonts/test.mvec", mTest.data(), static_cast<unsigned>(mTest.size()));
    RegisterMemoryFile(kFallbackFontName, mFallback.data(), static_cast<unsigned>(mFallback.size()));
  }
  ~TestFonts() {
    FreeAllFonts();
    ClearFileMap();
    SetLegacyLineWrap(false);
    ClearSettings();
  }

 private:
  std::string mTest;
  std::string mFallback;
};

// The renderer over an 800x600 window with the test fonts and the
// platform's rasterizer, calibrated against the device.
class TextDrawTest : public displaytest::FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    fonts = std::make_unique<TestFonts>();
    ASSERT_NE(TQxMiniVecDraw::CreatePlatformVectorDraw(), nullptr);
  }
  void TearDown() override {
    TQxMiniVecDraw::DestroyPlatformVectorDraw();
    fonts.reset();
    FrontEndTest::TearDown();
  }

  std::unique_ptr<TestFonts> fonts;
};

}  // namespace texttest
