/*
 * Draws the shop's items as flat shape pictures. Each kind index selects a fixed silhouette built
 * from rectangles, ovals, polygons and thick lines laid out on a 100 x 100 grid. RandomLook picks
 * a palette colour for the body, a shaded second colour for trim, a width squash and a pattern.
 * DrawItem makes a square canvas, builds a Grid from its size and the look's squash, and passes
 * both to DrawKind. Because every shape goes through Grid, the same layout fills a picture of any
 * size.
 */
#include "tools/mkcontent/items.h"

#include <cmath>

namespace mkcontent {
namespace {

// The position of each name must match its case number in DrawKind. "boot" (index 15) and any
// other kind past 14 are drawn by DrawKind's default branch.
const char* const kKinds[] = {"vase", "clock", "lamp",  "book",   "teapot", "cup",  "hat",   "bottle",
                              "candle", "globe", "key", "umbrella", "chair", "apple", "radio", "boot"};
// The count follows the array's length, so a new kind also needs its own case in DrawKind ahead of
// the default branch.
constexpr int kKindCount = static_cast<int>(sizeof(kKinds) / sizeof(kKinds[0]));

const Rgba kPalette[] = {{200, 60, 50, 255},  {60, 120, 200, 255}, {70, 160, 90, 255},  {220, 170, 50, 255},
                         {150, 80, 170, 255}, {230, 120, 40, 255}, {60, 170, 170, 255}, {180, 140, 100, 255},
                         {210, 90, 140, 255}, {90, 90, 110, 255}};
// Matches kPalette entry by entry: RandomLook uses one index into both arrays.
const char* const kColourNames[] = {"red", "blue", "green", "yellow", "purple",
                                    "orange", "teal", "tan", "pink", "grey"};
constexpr int kPaletteSize = static_cast<int>(sizeof(kPalette) / sizeof(kPalette[0]));

// Coordinates below are on a 100 x 100 grid, scaled to the picture and
// squashed about the middle.
struct Grid {
  // scale is pixels per grid unit; squash is the horizontal factor only.
  float scale, squash;
  // Squashes about the middle column before scaling. For example, with squash 0.8 and scale 1.2, x
  // = 10 becomes (50 - 32) * 1.2 = 21.6. Y is never squashed, so only the width changes.
  float X(float x) const { return (50 + (x - 50) * squash) * scale; }
  float Y(float y) const { return y * scale; }
  // Widths and oval x radii take the squash too, so they stay consistent with X.
  float W(float w) const { return w * squash * scale; }
  float H(float h) const { return h * scale; }
  // The corner radius is scaled but not squashed.
  Path Rect(float x, float y, float w, float h, float r = 0) const { return Path().RoundRect(X(x), Y(y), W(w), H(h), r * scale); }
  Path Oval(float cx, float cy, float rx, float ry) const { return Path().Ellipse(X(cx), Y(cy), W(rx), H(ry)); }
  // The points are taken by value, so mapping them in place leaves the caller's list unchanged.
  Path Poly(std::vector<Point> points) const {
    for (Point& p : points) p = Point{X(p.x), Y(p.y)};
    return Path().Polygon(points);
  }
  // The line's thickness is scaled but not squashed.
  Path Line(float x0, float y0, float x1, float y1, float width) const {
    return Path().Segment(X(x0), Y(y0), X(x1), Y(y1), width * scale);
  }
};

// The area is in grid units and goes through g again. Pattern 1 draws stripes 7% of h tall at 20%,
// 45%, 70% and 95% of h, so the fourth stripe runs about 2% of h past the area. Pattern 2 draws
// nine radius-3 dots: rows at 20/45/70% of h and columns at 20/50/80% of w. Any other value draws
// nothing.
void Pattern(Canvas* c, const Grid& g, const ItemLook& look, float x, float y, float w, float h) {
  if (look.pattern == 1) {
    for (float sy = y + h * 0.2f; sy < y + h; sy += h * 0.25f) c->Fill(g.Rect(x, sy, w, h * 0.07f), look.trim);
  } else if (look.pattern == 2) {
    for (float sy = y + h * 0.2f; sy < y + h * 0.9f; sy += h * 0.25f)
      for (float sx = x + w * 0.2f; sx < x + w * 0.9f; sx += w * 0.3f) c->Fill(g.Oval(sx, sy, 3, 3), look.accent);
  }
}

// Shapes are painted in call order, so later fills cover earlier ones. For example, the vase's rim
// goes on after its pattern.
void DrawKind(Canvas* c, int kind, const ItemLook& look, const Grid& g) {
  const Rgba dark = Shade(look.body, 0.6f), light = Shade(look.body, 1.3f);
  switch (kind) {
    case 0:  // vase
      c->Fill(g.Poly({{38, 8}, {62, 8}, {58, 22}, {78, 52}, {70, 92}, {30, 92}, {22, 52}, {42, 22}}), look.body);
      Pattern(c, g, look, 26, 40, 48, 40);
      c->Fill(g.Rect(36, 6, 28, 6, 2), look.trim);
      break;
    case 1:  // clock
      c->Fill(g.Oval(50, 50, 42, 42), look.trim);
      c->Fill(g.Oval(50, 50, 35, 35), Rgba{250, 248, 236, 255});
      for (int h = 0; h < 12; ++h) {
        // Each step is about pi/6, so twelve marks go once round at radius 29. Since y grows
        // downward, the marks start at the top and run clockwise.
        const float a = static_cast<float>(h) * 0.5236f;
        c->Fill(g.Oval(50 + 29 * std::sin(a), 50 - 29 * std::cos(a), 2.5f, 2.5f), dark);
      }
      c->Fill(g.Line(50, 50, 50, 26, 4), Rgba{30, 30, 30, 255});
      c->Fill(g.Line(50, 50, 68, 58, 3), look.body);
      break;
    case 2:  // lamp
      c->Fill(g.Poly({{26, 58}, {74, 58}, {62, 10}, {38, 10}}), look.body);
      Pattern(c, g, look, 32, 12, 36, 44);
      c->Fill(g.Rect(47, 58, 6, 26), look.trim);
      c->Fill(g.Rect(30, 84, 40, 10, 4), dark);
      break;
    case 3:  // book
      c->Fill(g.Rect(22, 10, 56, 82, 4), look.body);
      c->Fill(g.Rect(22, 10, 10, 82, 2), dark);
      c->Fill(g.Rect(40, 24, 30, 10, 2), look.trim);
      c->Fill(g.Rect(40, 40, 30, 4, 1), look.accent);
      break;
    case 4:  // teapot
      c->Fill(g.Oval(48, 60, 32, 28), look.body);
      c->Fill(g.Poly({{76, 54}, {96, 34}, {90, 32}, {76, 44}}), look.body);
      // Stroke takes its width in pixels, so grid widths are multiplied by g.scale here and in the
      // other Stroke calls.
      c->Stroke(g.Oval(18, 58, 8, 12), 5 * g.scale, dark);
      c->Fill(g.Rect(36, 26, 24, 8, 3), look.trim);
      c->Fill(g.Oval(48, 22, 5, 5), look.trim);
      Pattern(c, g, look, 26, 44, 44, 36);
      break;
    case 5:  // cup and saucer
      c->Fill(g.Oval(50, 84, 40, 8), look.trim);
      c->Fill(g.Poly({{22, 36}, {78, 36}, {70, 80}, {30, 80}}), look.body);
      c->Stroke(g.Oval(82, 52, 8, 11), 5 * g.scale, look.body);
      c->Fill(g.Oval(50, 36, 28, 5), light);
      Pattern(c, g, look, 28, 44, 44, 30);
      break;
    case 6:  // hat
      c->Fill(g.Oval(50, 78, 46, 12), dark);
      c->Fill(g.Rect(28, 22, 44, 58, 8), look.body);
      c->Fill(g.Rect(28, 62, 44, 10), look.trim);
      break;
    case 7:  // bottle
      c->Fill(g.Rect(42, 6, 16, 10, 2), look.trim);
      c->Fill(g.Poly({{44, 16}, {56, 16}, {56, 34}, {70, 46}, {70, 94}, {30, 94}, {30, 46}, {44, 34}}), look.body);
      c->Fill(g.Rect(32, 56, 36, 22, 2), Rgba{245, 235, 205, 255});
      c->Fill(g.Rect(36, 44, 5, 44, 2), Rgba{255, 255, 255, 70});
      break;
    case 8:  // candle on a holder
      c->Fill(g.Oval(50, 88, 32, 8), look.trim);
      c->Fill(g.Rect(38, 30, 24, 58, 3), look.body);
      c->Fill(g.Line(50, 30, 50, 22, 2), Rgba{40, 40, 40, 255});
      c->Fill(g.Oval(50, 14, 6, 10), Rgba{255, 200, 60, 255});
      c->Fill(g.Oval(50, 16, 3, 5), Rgba{255, 250, 200, 255});
      break;
    case 9:  // globe on a stand
      c->Fill(g.Rect(46, 74, 8, 12), look.trim);
      c->Fill(g.Rect(28, 86, 44, 8, 3), look.trim);
      c->Fill(g.Oval(50, 42, 32, 32), Rgba{80, 140, 210, 255});
      c->Fill(g.Poly({{34, 28}, {52, 22}, {56, 40}, {42, 50}}), look.body);
      c->Fill(g.Poly({{56, 52}, {72, 46}, {70, 66}, {58, 66}}), look.body);
      c->Stroke(g.Oval(50, 42, 36, 36), 3 * g.scale, look.trim);
      break;
    case 10:  // key
      c->Stroke(g.Oval(28, 50, 16, 16), 8 * g.scale, look.body);
      c->Fill(g.Rect(42, 44, 50, 12, 2), look.body);
      c->Fill(g.Rect(74, 56, 7, 14), look.body);
      c->Fill(g.Rect(86, 56, 6, 10), look.body);
      break;
    case 11:  // umbrella
      c->Fill(g.Poly({{6, 58}, {20, 28}, {50, 8}, {80, 28}, {94, 58}}), look.body);
      Pattern(c, g, look, 12, 14, 76, 40);
      c->Fill(g.Line(50, 58, 50, 86, 4), look.trim);
      c->Stroke(g.Oval(42, 88, 8, 6), 4 * g.scale, look.trim);
      break;
    case 12:  // chair
      c->Fill(g.Rect(26, 8, 48, 44, 4), look.body);
      c->Fill(g.Rect(22, 52, 56, 10, 2), dark);
      // Two legs, one under each side of the seat.
      for (float x : {24.0f, 70.0f}) c->Fill(g.Rect(x, 62, 6, 34), look.trim);
      Pattern(c, g, look, 30, 12, 40, 36);
      break;
    case 13:  // apple
      c->Fill(g.Oval(38, 56, 26, 32), look.body);
      c->Fill(g.Oval(62, 56, 26, 32), look.body);
      c->Fill(g.Line(50, 28, 54, 10, 4), Rgba{100, 70, 30, 255});
      c->Fill(g.Oval(62, 16, 10, 5), Rgba{60, 150, 60, 255});
      c->Fill(g.Oval(36, 44, 6, 10), Rgba{255, 255, 255, 80});
      break;
    case 14:  // radio
      c->Fill(g.Rect(10, 30, 80, 56, 10), look.body);
      c->Fill(g.Oval(36, 58, 18, 18), dark);
      // Three rings of radius 6, 11 and 16 grid units.
      for (int r = 0; r < 3; ++r) c->Stroke(g.Oval(36, 58, 6.0f + 5 * r, 6.0f + 5 * r), 1.5f * g.scale, look.trim);
      c->Fill(g.Rect(62, 44, 20, 10, 2), Rgba{250, 240, 200, 255});
      c->Fill(g.Oval(72, 70, 6, 6), look.trim);
      c->Fill(g.Line(24, 30, 10, 6, 3), look.trim);
      break;
    default:  // boot
      c->Fill(g.Poly({{30, 10}, {58, 10}, {60, 62}, {88, 72}, {90, 92}, {26, 92}}), look.body);
      c->Fill(g.Rect(24, 86, 68, 8, 2), dark);
      c->Fill(g.Rect(30, 10, 28, 8), look.trim);
      for (float y : {30.0f, 42.0f, 54.0f}) c->Fill(g.Line(34, y, 54, y + 4, 2.5f), look.accent);
      break;
  }
}

}  // namespace

// The number of names, and of kinds that ItemKindName answers for.
int ItemKindCount() { return kKindCount; }

// Kinds outside the range give an empty name, even though DrawKind still draws a boot for them.
const char* ItemKindName(int kind) { return kind >= 0 && kind < kKindCount ? kKinds[kind] : ""; }

ItemLook RandomLook(TRandom* random) {
  ItemLook look;
  const int body = random->RangeInt(0, kPaletteSize - 1);
  look.body = kPalette[body];
  look.colourName = kColourNames[body];
  // Adding an offset from 2 to kPaletteSize - 2, modulo the palette size, keeps trim from using
  // the body's colour or either neighbour. For example, body 9 with offset 5 gives index 4.
  look.trim = Shade(kPalette[(body + random->RangeInt(2, kPaletteSize - 2)) % kPaletteSize], 0.8f);
  look.accent = Rgba{250, 245, 225, 255};
  // Maps NextFloat's value onto 0.8 plus up to 0.4 of extra width.
  look.squash = 0.8f + 0.4f * random->NextFloat();
  // Chooses among the three patterns that Pattern knows.
  look.pattern = random->RangeInt(0, 2);
  return look;
}

Canvas DrawItem(int kind, const ItemLook& look, int size) {
  Canvas canvas(size, size);
  // scale is size / 100, so the grid fills the canvas. For example, size 72 gives 0.72, and grid x
  // = 50 lands on pixel 36 whatever the squash.
  const Grid grid{static_cast<float>(size) / 100.0f, look.squash};
  DrawKind(&canvas, kind, look, grid);
  return canvas;
}

}  // namespace mkcontent
