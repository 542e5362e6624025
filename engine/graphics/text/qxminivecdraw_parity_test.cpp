// The parity scan against the sorting scan: every outline the parity scan
// takes must come out as the very same spans, in the same order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/text/qxminivecdraw.h"
#include "engine/graphics/text/qxminivecdraw_testutil.h"
#include "engine/graphics/text/vectorfont.h"

namespace {

using namespace rastertest;

struct Transform {
  const char* name;
  float xScale, yScale;
  bool slant;
  float rotationCos, rotationSin;
};

// A glyph of a font, or (no font) an outline known by its bytes.
struct Shape {
  const uint8_t* outline;
  const TVectorFont* font;
  int glyph;
};

// Draws one shape at a phase with the span cache emptied and returns its spans.
std::vector<TSpanRecord> SpansOf(TQxMiniVecDraw& draw, const Shape& shape, int dx, int dy) {
  draw.ClearCache();
  draw.BeginAt(0, 0, TTexturePtr());
  if (shape.font) {
    draw.DrawFontGlyph(*shape.font, shape.glyph, dx, dy);
  } else {
    draw.DrawGlyphOutline(shape.outline, dx, dy);
  }
  draw.End();
  return draw.CachedSpans();
}

bool SameSpans(const std::vector<TSpanRecord>& a, const std::vector<TSpanRecord>& b) {
  bool same = a.size() == b.size();
  for (size_t i = 0; same && i < a.size(); ++i)
    same = a[i].xStart == b[i].xStart && a[i].xEnd == b[i].xEnd && a[i].y == b[i].y && a[i].level == b[i].level &&
           a[i].ramp == b[i].ramp;
  return same;
}

void Apply(TQxMiniVecDraw& draw, const Transform& t) {
  draw.xScale = t.xScale;
  draw.yScale = t.yScale;
  draw.slant = t.slant;
  draw.rotationCos = t.rotationCos;
  draw.rotationSin = t.rotationSin;
}

// Compares the scans over every phase: the sorting scan of the outline's
// bytes against the parity scan of its bytes and, for a font's glyph, of
// the font's glyph by `byFont` (which keeps the lines of every glyph it has
// read, as text drawing does). Returns the number of drawings the parity
// scan took.
int ExpectSameSpans(const Shape& shape, const Transform& t, const std::string& what, TQxMiniVecDraw& byFont) {
  TQxMiniVecDraw parity, sorting;
  const int byFontScans = byFont.ParityScanCount();
  sorting.useSortingScanOnly = true;
  Apply(parity, t);
  Apply(byFont, t);
  Apply(sorting, t);
  const Shape bytes{shape.outline, nullptr, 0};
  for (int dy = 0; dy < 4; ++dy)
    for (int dx = 0; dx < 4; ++dx) {
      std::vector<TSpanRecord> want = SpansOf(sorting, bytes, dx, dy);
      std::vector<TSpanRecord> a = SpansOf(parity, bytes, dx, dy);
      if (!SameSpans(a, want)) {
        ADD_FAILURE() << what << " (" << t.name << ") at phase " << dx << "," << dy << ": " << a.size()
                      << " spans against " << want.size();
        return parity.ParityScanCount();
      }
      if (!shape.font) continue;
      std::vector<TSpanRecord> f = SpansOf(byFont, shape, dx, dy);
      if (!SameSpans(f, want)) {
        ADD_FAILURE() << what << " (" << t.name << ", by font and glyph) at phase " << dx << "," << dy << ": "
                      << f.size() << " spans against " << want.size();
        return parity.ParityScanCount();
      }
    }
  EXPECT_EQ(sorting.ParityScanCount(), 0);
  if (shape.font) {
    EXPECT_EQ(byFont.ParityScanCount() - byFontScans, parity.ParityScanCount()) << what << " (" << t.name << ")";
  }
  return parity.ParityScanCount();
}

TEST(ParityScanTest, EveryBuiltInGlyphGivesTheSortingScansSpans) {
  std::unique_ptr<TVectorFont> font = TVectorFont::CreateBuiltIn();
  ASSERT_TRUE(font && !font->IsEmpty());
  const float quarterPerPixelAt1 = 4.0f / (font->GetAscent() + font->GetDescent());
  std::vector<Transform> transforms;
  for (int size : {7, 12, 24, 48})
    transforms.push_back({"upright", quarterPerPixelAt1 * size, quarterPerPixelAt1 * size, false, 1, 0});
  transforms.push_back({"slanted", quarterPerPixelAt1 * 17, quarterPerPixelAt1 * 17, true, 1, 0});
  transforms.push_back({"wide and rotated", quarterPerPixelAt1 * 30, quarterPerPixelAt1 * 13, false, 0.8f, 0.6f});
  int parityScans = 0, outlines = 0;
  for (const Transform& t : transforms) {
    TQxMiniVecDraw byFont;
    for (int g = 0; g < font->GetGlyphCount(); ++g) {
      const uint8_t* outline = font->GetOutline(g);
      if (!outline) continue;
      ++outlines;
      parityScans += ExpectSameSpans(Shape{outline, font.get(), g}, t, "glyph " + std::to_string(g), byFont);
      if (HasFailure()) return;
    }
  }
  // Nearly every glyph is one group of one colour: the parity scan is what
  // draws text.
  EXPECT_GT(parityScans, outlines * 16 / 2);
}

TEST(ParityScanTest, AwkwardOutlinesGiveTheSortingScansSpans) {
  std::vector<uint8_t> unclosed = {kOutlineFillStyle, 1, kOutlineMoveTo};
  PutCoord(unclosed, 1.3);
  PutCoord(unclosed, 0.7);
  for (TPoint p : {TPoint{30.2, 4.1}, TPoint{12.9, 27.4}, TPoint{22.5, 39.8}}) {
    unclosed.push_back(kOutlineLineTo);
    PutCoord(unclosed, p.x);
    PutCoord(unclosed, p.y);
  }
  unclosed.push_back(kOutlineEnd);
  // Reaches past both ends of the coverage cells at this scale: the
  // sorting scan clips it.
  std::vector<uint8_t> huge = Program({{{-250.0, -0.5}, {250.0, 0.3}, {251.0, 3.7}, {-249.0, 2.2}}});
  std::vector<uint8_t> sliver = Program({{{0.1, 0.3}, {200.3, 0.6}, {200.2, 0.9}}});
  std::vector<uint8_t> crossing = Program({{{0.2, 0.2}, {40.6, 40.3}, {40.6, 0.2}, {0.2, 40.3}}});
  // A second colour in a second group: only the sorting scan can draw it.
  std::vector<uint8_t> twoGroups = Program({{{1.0, 1.0}, {20.0, 1.0}, {20.0, 20.0}}});
  twoGroups.pop_back();
  twoGroups.insert(twoGroups.end(), {kOutlineNewGroup, kOutlineFillStyle, 1, kOutlineMoveTo});
  PutCoord(twoGroups, 5.0);
  PutCoord(twoGroups, 5.0);
  twoGroups.push_back(kOutlineLineTo);
  PutCoord(twoGroups, 30.0);
  PutCoord(twoGroups, 9.0);
  twoGroups.push_back(kOutlineLineTo);
  PutCoord(twoGroups, 5.0);
  PutCoord(twoGroups, 5.0);
  twoGroups.push_back(kOutlineEnd);

  struct Case {
    const char* name;
    const std::vector<uint8_t>& program;
    float scale;
    bool parity;
  };
  const Case cases[] = {
      {"unclosed contour", unclosed, 1.0f, false},     {"past the cells", huge, 40.0f, false},
      {"sub-sample sliver", sliver, 1.0f, true},      {"self-crossing", crossing, 2.5f, true},
      {"two groups", twoGroups, 1.0f, false},
  };
  for (const Case& c : cases) {
    Transform t{"plain", c.scale, c.scale, false, 1, 0};
    TQxMiniVecDraw unused;
    int parityScans = ExpectSameSpans(Shape{c.program.data(), nullptr, 0}, t, c.name, unused);
    EXPECT_EQ(parityScans > 0, c.parity) << c.name;
  }
}

}  // namespace
