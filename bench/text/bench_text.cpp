// Text: the built-in font's printable ASCII glyphs rasterised at 12, 24 and
// 48 pixels by our rasterizer (scan conversion and span emission, the span
// cache emptied first; glyphs drawn by font and glyph, as text drawing draws
// them, so the lines read from their programs are kept as FreeType's
// outlines are made once before its loop) and, in the same run, by
// FreeType's anti-aliased rasterizer on the same outlines turned into
// FreeType outlines; then a page of 2,000 glyphs laid out, and drawn onto a
// headless 800x600 display.
// Prints the times and the ratios.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/decoders/texturestage.h"
#include "bench/ratioreporter.h"
#include "engine/graphics/text/qxminivecdraw.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/text/textgraphic.h"
#include "engine/graphics/text/vectorfont.h"
#include "engine/platform/byteorder.h"

namespace {

// These sizes name the ratio lines printed at the end and must match the Arg values registered for
// both rasterizer benchmarks, or that size's line is skipped.
const int kSizes[] = {12, 24, 48};

// Built on the first call and kept for the rest of the run, so every benchmark and every glyph
// lookup uses the same font object.
const TVectorFont& Font() {
  static std::unique_ptr<TVectorFont> font = TVectorFont::CreateBuiltIn();
  return *font;
}

// Code points 33 to 126, the 94 printable ASCII characters without the space; each glyph index is
// kept as FindGlyph returns it.
std::vector<int> AsciiGlyphs() {
  std::vector<int> glyphs;
  for (uint32_t cp = 33; cp < 127; ++cp) glyphs.push_back(Font().FindGlyph(cp));
  return glyphs;
}

// Font units to pixels at a size, as the layout scales them.
float PixelsPerUnit(int size) {
  // The per-unit scale grows linearly with the pixel size, so the 48 px outlines are four times
  // the 12 px ones in each direction.
  return GetLineFraction() * static_cast<float>(size) / (Font().GetAscent() + Font().GetDescent());
}

// An outline program as a FreeType outline in 26.6 pixels, y up.
struct FtGlyph {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> contours;
  FT_Outline outline{};

  // Walks the outline program until a byte that is not a known operator. Each coordinate is a
  // little-endian signed 16-bit value: divided by kVectorFontUnit, times the scale, times 64 for
  // 26.6. For example, a raw value equal to kVectorFontUnit at a scale of 10 becomes 640, which is
  // 10 pixels. Y is negated so the outline runs y up.
  FtGlyph(const uint8_t* p, float scale) {
    auto coord = [scale](const uint8_t* q, bool y) {
      float v = static_cast<float>(static_cast<int16_t>(ReadLe16(q))) / kVectorFontUnit * scale * 64.0f;
      return static_cast<FT_Pos>(y ? -v : v);
    };
    for (;;) {
      uint8_t op = *p;
      if (op == kOutlineMoveTo || op == kOutlineLineTo) {
        // A move starts a new contour, so the previous contour ends at the last point already
        // stored.
        if (op == kOutlineMoveTo && !points.empty()) contours.push_back(static_cast<short>(points.size() - 1));
        points.push_back({coord(p + 1, false), coord(p + 3, true)});
        tags.push_back(FT_CURVE_TAG_ON);
        p += 5;
      } else if (op == kOutlineCurveTo) {
        // A curve stores its control point as conic, then its end point as on-curve.
        points.push_back({coord(p + 1, false), coord(p + 3, true)});
        tags.push_back(FT_CURVE_TAG_CONIC);
        points.push_back({coord(p + 5, false), coord(p + 7, true)});
        tags.push_back(FT_CURVE_TAG_ON);
        p += 9;
      } else if (op == kOutlineFillStyle || op == kOutlineFillStyle2) {
        p += 2;
      } else if (op == kOutlineColour) {
        p += 4;
      } else if (op == kOutlineNewGroup) {
        p += 1;
      } else {
        break;
      }
    }
    // Closes the final contour, which no later move ended.
    if (!points.empty()) contours.push_back(static_cast<short>(points.size() - 1));
    outline.n_points = static_cast<short>(points.size());
    outline.n_contours = static_cast<short>(contours.size());
    // The outline points into this object's own vectors. A copy would still point at the source's
    // data, so glyphs are held through unique_ptr below.
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = contours.data();
    outline.flags = FT_OUTLINE_EVEN_ODD_FILL;
  }
};

// Accumulates length times coverage, so the spans FreeType emits are consumed rather than
// discarded.
void CountSpans(int, int count, const FT_Span* spans, void* user) {
  auto* sum = static_cast<long*>(user);
  for (int i = 0; i < count; ++i) *sum += spans[i].len * spans[i].coverage;
}

void BM_OurRasterizer(benchmark::State& state) {
  int size = static_cast<int>(state.range(0));
  std::vector<int> glyphs = AsciiGlyphs();
  TQxMiniVecDraw draw;
  // Both scales are set to four times the per-unit scale the FreeType outlines get.
  float quarter = PixelsPerUnit(size) * 4;
  draw.xScale = draw.yScale = quarter;
  draw.SetColor(1, TColor{1, 1, 1, 1}, 1.0f);
  for (auto _ : state) {
    // Emptying the cache each pass makes every glyph go through scan conversion again instead of
    // reusing stored spans.
    draw.ClearCache();
    draw.BeginAt(100, 100, TTexturePtr());
    for (int g : glyphs) draw.DrawFontGlyph(Font(), g, 0, 0);
    draw.End();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(glyphs.size()));
}

void BM_FreeType(benchmark::State& state) {
  int size = static_cast<int>(state.range(0));
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) {
    state.SkipWithError("FreeType did not start");
    return;
  }
  std::vector<std::unique_ptr<FtGlyph>> outlines;
  for (int g : AsciiGlyphs()) outlines.push_back(std::make_unique<FtGlyph>(Font().GetOutline(g), PixelsPerUnit(size)));
  long sum = 0;
  FT_Raster_Params params{};
  // Direct mode sends spans to the callback, so no target bitmap is needed.
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
  params.gray_spans = CountSpans;
  params.user = &sum;
  for (auto _ : state) {
    for (auto& g : outlines) FT_Outline_Render(library, &g->outline, &params);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(outlines.size()));
  // The library is released only after every render of the timed loop.
  FT_Done_FreeType(library);
}

// 2,000 glyphs of words in a page box, at size 12.
std::string PageText() {
  const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog", "<b>price</b>",
                         "shop", "<font color='#0000ff'>item</font>", "counter", "basket", "<i>merlafund</i>"};
  std::string text;
  int glyphs = 0;
  // Only glyphs outside tags are counted: at '<', k jumps to the closing '>', and the loop's
  // increment steps past it. For example, "<b>price</b>" counts 5. Since 7 and 15 share no factor,
  // the index (i*7)%15 visits all 15 words, and the spaces are not counted.
  for (int i = 0; glyphs < 2000; ++i) {
    std::string w = words[(i * 7) % 15];
    text += w + " ";
    for (size_t k = 0; k < w.size(); ++k) {
      if (w[k] == '<') k = w.find('>', k);
      else ++glyphs;
    }
  }
  return text;
}

TTextGraphic* Page() {
  // Created once and never freed, so layout and drawing both work on the same page.
  static TTextGraphic* page =
      TTextGraphic::Create(PageText().c_str(), 780, 580, 0, TStr(), 12, TColor{0, 0, 0, 1});
  return page;
}

void BM_LayOutPage(benchmark::State& state) {
  TTextGraphic* page = Page();
  // Each pass lays the same page out again, and the line count is read after the last pass.
  for (auto _ : state) page->Layout();
  state.counters["lines"] = page->GetLineCount();
}

void BM_DrawPage(benchmark::State& state) {
  TextureDisplay display;
  if (!display.IsUsable()) {
    state.SkipWithError("no headless display");
    return;
  }
  // This is kept only to report its glyph cache size after the loop, and it is destroyed at the
  // end.
  TQxMiniVecDraw* draw = TQxMiniVecDraw::CreatePlatformVectorDraw();
  TTextGraphic* page = Page();
  TRenderer* renderer = TRenderer::Instance();
  for (auto _ : state) {
    renderer->BeginDraw(true);
    renderer->Begin2d();
    page->Draw(TVec2(10, 10), 580, 1.0f, 0, 1.0f, TTexturePtr());
    renderer->End2d();
    renderer->EndDraw(false);
  }
  state.counters["cached glyphs"] = static_cast<double>(draw->CachedGlyphCount());
  TQxMiniVecDraw::DestroyPlatformVectorDraw();
}

}  // namespace

BENCHMARK(BM_OurRasterizer)->Arg(12)->Arg(24)->Arg(48)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeType)->Arg(12)->Arg(24)->Arg(48)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayOutPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawPage)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRasterising %zu glyphs of the built-in font (ours / FreeType; aim: at most 1):\n", AsciiGlyphs().size());
  for (int size : kSizes) {
    std::string ours = "BM_OurRasterizer/" + std::to_string(size), ft = "BM_FreeType/" + std::to_string(size);
    // A benchmark that reported an error has no time in the map, so its size prints no line.
    if (reporter.times.count(ours) && reporter.times.count(ft))
      std::printf("  %2d px: ours %8.1f us, FreeType %8.1f us, ratio %.2f\n", size, reporter.times[ours],
                  reporter.times[ft], reporter.times[ours] / reporter.times[ft]);
  }
  if (reporter.times.count("BM_LayOutPage") && reporter.times.count("BM_DrawPage"))
    std::printf("2,000-glyph page: layout %.1f us, drawing %.1f us\n", reporter.times["BM_LayOutPage"],
                reporter.times["BM_DrawPage"]);
  benchmark::Shutdown();
  return 0;
}
