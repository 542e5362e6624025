/*
 * Provides colour helpers, path building and a scanline rasterizer. Path methods append closed
 * contours of corner points, with curves and ellipses flattened to straight edges. Canvas::Fill
 * rasterizes any path by the non-zero winding rule, builds per-pixel coverage from sample rows and
 * blends through Blend. Stroke turns an outline into bands and round joints, orients them all the
 * same way and reuses Fill. FillRect and Draw call Blend directly, and Bgra and EncodePng export
 * the pixels.
 */
#include "tools/mkcontent/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/graphics/pngencoder.h"

namespace mkcontent {
namespace {

constexpr float kPi = 3.14159265358979f;
// Each sample row adds at most 1/4 to a pixel's coverage.
constexpr int kRowsPerPixel = 4;
// Straight edges per quadratic curve.
constexpr int kCurveSteps = 8;

// Rounds to nearest after clamping, so 127.6 becomes 128.
uint8_t Clamp8(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); }

// Where one edge crosses a sample row: +1 for an edge going down in y, -1 for one going up.
struct Crossing {
  float x;
  int winding;
};

}  // namespace

Rgba Shade(Rgba c, float factor) {
  return Rgba{Clamp8(c.r * factor), Clamp8(c.g * factor), Clamp8(c.b * factor), c.a};
}

Rgba Mix(Rgba a, Rgba b, float t) {
  return Rgba{Clamp8(a.r + (b.r - a.r) * t), Clamp8(a.g + (b.g - a.g) * t), Clamp8(a.b + (b.b - a.b) * t),
              Clamp8(a.a + (b.a - a.a) * t)};
}

Rgba WithAlpha(Rgba c, uint8_t alpha) { return Rgba{c.r, c.g, c.b, alpha}; }

Path& Path::MoveTo(float x, float y) {
  mContours.push_back({Point{x, y}});
  return *this;
}

Path& Path::LineTo(float x, float y) {
  // A LineTo without a contour starts one.
  if (mContours.empty()) return MoveTo(x, y);
  mContours.back().push_back(Point{x, y});
  return *this;
}

Path& Path::CurveTo(float cx, float cy, float x, float y) {
  if (mContours.empty()) return MoveTo(x, y);
  const Point from = mContours.back().back();
  // Evaluates the quadratic at t = 1/8 .. 1. It skips t = 0, because that is the current point.
  for (int i = 1; i <= kCurveSteps; ++i) {
    const float t = static_cast<float>(i) / kCurveSteps, u = 1 - t;
    LineTo(u * u * from.x + 2 * u * t * cx + t * t * x, u * u * from.y + 2 * u * t * cy + t * t * y);
  }
  return *this;
}

Path& Path::Rect(float x, float y, float w, float h) {
  return MoveTo(x, y).LineTo(x + w, y).LineTo(x + w, y + h).LineTo(x, y + h);
}

Path& Path::RoundRect(float x, float y, float w, float h, float radius) {
  // The radius is limited to half the shorter side, so opposite corners never overlap.
  const float r = std::min({radius, w / 2, h / 2});
  MoveTo(x + r, y).LineTo(x + w - r, y).CurveTo(x + w, y, x + w, y + r);
  LineTo(x + w, y + h - r).CurveTo(x + w, y + h, x + w - r, y + h);
  LineTo(x + r, y + h).CurveTo(x, y + h, x, y + h - r);
  return LineTo(x, y + r).CurveTo(x, y, x + r, y);
}

Path& Path::Ellipse(float cx, float cy, float rx, float ry) {
  // More corners for larger ellipses: rx = ry = 22 gives 35 steps, and the count stays within
  // 12..96.
  const int steps = std::clamp(static_cast<int>((rx + ry) * 0.8f), 12, 96);
  for (int i = 0; i < steps; ++i) {
    const float angle = 2 * kPi * static_cast<float>(i) / static_cast<float>(steps);
    i == 0 ? MoveTo(cx + rx, cy) : LineTo(cx + rx * std::cos(angle), cy + ry * std::sin(angle));
  }
  return *this;
}

Path& Path::Polygon(const std::vector<Point>& points) {
  for (size_t i = 0; i < points.size(); ++i) i == 0 ? MoveTo(points[i].x, points[i].y) : LineTo(points[i].x, points[i].y);
  return *this;
}

Path& Path::Segment(float x0, float y0, float x1, float y1, float width) {
  const float dx = x1 - x0, dy = y1 - y0;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A zero-length segment adds no contour.
  if (length <= 0) return *this;
  // The offset is half the width along the normal. For (0,0)-(10,0) with width 4, nx = 0 and ny =
  // 2.
  const float nx = -dy / length * width / 2, ny = dx / length * width / 2;
  return MoveTo(x0 + nx, y0 + ny).LineTo(x1 + nx, y1 + ny).LineTo(x1 - nx, y1 - ny).LineTo(x0 - nx, y0 - ny);
}

Path& Path::Star(float cx, float cy, float outer, float inner, int points) {
  for (int i = 0; i < points * 2; ++i) {
    const float r = i % 2 == 0 ? outer : inner;
    // Tips and inner corners alternate every pi/points, starting straight up at -pi/2 in y-down
    // coordinates.
    const float angle = kPi * static_cast<float>(i) / static_cast<float>(points) - kPi / 2;
    i == 0 ? MoveTo(cx + r * std::cos(angle), cy + r * std::sin(angle))
           : LineTo(cx + r * std::cos(angle), cy + r * std::sin(angle));
  }
  return *this;
}

// Sizes below 1 become 1.
Canvas::Canvas(int width, int height, Rgba fill)
    : mWidth(std::max(width, 1)), mHeight(std::max(height, 1)),
      mPixels(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight), fill) {}

Rgba Canvas::At(int x, int y) const {
  // Reads outside the canvas give transparent black.
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return Rgba{0, 0, 0, 0};
  return mPixels[static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(x)];
}

void Canvas::Blend(int x, int y, Rgba c, float coverage) {
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight || coverage <= 0) return;
  Rgba& d = mPixels[static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(x)];
  // Straight-alpha "over": the source alpha is scaled by coverage, capped at 1. The colour is
  // divided by the output alpha. On a clear pixel with coverage 0.5 and alpha 255, sa = 0.5 and oa
  // = 0.5, so the colour stays as it is and the alpha becomes 128.
  const float sa = c.a / 255.0f * std::min(coverage, 1.0f);
  const float da = d.a / 255.0f;
  const float oa = sa + da * (1 - sa);
  // Both layers are transparent: the pixel is left as it is, and the division by oa is avoided.
  if (oa <= 0) return;
  auto channel = [&](uint8_t s, uint8_t dst) { return Clamp8((s * sa + dst * da * (1 - sa)) / oa); };
  d = Rgba{channel(c.r, d.r), channel(c.g, d.g), channel(c.b, d.b), Clamp8(oa * 255)};
}

void Canvas::Fill(const Path& path, Rgba c) {
  float top = 1e9f, bottom = -1e9f, left = 1e9f, right = -1e9f;
  for (const auto& contour : path.Contours()) {
    for (const Point& p : contour) {
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
      left = std::min(left, p.x);
      right = std::max(right, p.x);
    }
  }
  // An empty path leaves top above bottom and draws nothing.
  if (top > bottom) return;
  const int firstColumn = std::clamp(static_cast<int>(std::floor(left)), 0, mWidth);
  // The +1 includes the column holding the right edge.
  const int endColumn = std::clamp(static_cast<int>(std::ceil(right)) + 1, 0, mWidth);
  const int firstRow = std::max(0, static_cast<int>(std::floor(top)));
  const int lastRow = std::min(mHeight - 1, static_cast<int>(std::ceil(bottom)));
  // Coverage for one pixel row. Only the bounding columns are reset and blended.
  std::vector<float> coverage(static_cast<size_t>(mWidth) + 1);
  std::vector<Crossing> crossings;
  for (int row = firstRow; row <= lastRow; ++row) {
    std::fill(coverage.begin() + firstColumn, coverage.begin() + endColumn, 0.0f);
    bool any = false;
    for (int sample = 0; sample < kRowsPerPixel; ++sample) {
      // Samples at row + 0.125, 0.375, 0.625 and 0.875.
      const float y = static_cast<float>(row) + (static_cast<float>(sample) + 0.5f) / kRowsPerPixel;
      crossings.clear();
      for (const auto& contour : path.Contours()) {
        for (size_t i = 0; i < contour.size(); ++i) {
          const Point& a = contour[i];
          const Point& b = contour[(i + 1) % contour.size()];
          // The half-open test counts an edge only when it straddles y. Horizontal edges never
          // count, and a vertex shared by two edges counts once.
          if ((a.y <= y) == (b.y <= y)) continue;
          const float x = a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x);
          crossings.push_back(Crossing{x, b.y > a.y ? 1 : -1});
        }
      }
      std::sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
      int winding = 0;
      // Between crossings i and i + 1 the shape is inside wherever the running winding is
      // non-zero. Two overlapping contours reach 2 but still fill only once.
      for (size_t i = 0; i + 1 < crossings.size(); ++i) {
        winding += crossings[i].winding;
        if (winding == 0) continue;
        // The span [x0, x1) of this sample row is inside: spread it over
        // the pixels it touches by how much of each it covers.
        const float x0 = std::clamp(crossings[i].x, 0.0f, static_cast<float>(mWidth));
        const float x1 = std::clamp(crossings[i + 1].x, 0.0f, static_cast<float>(mWidth));
        // A rectangle from x = 0.5 to 1.5 adds 0.5 / 4 per sample to pixels 0 and 1. After four
        // samples each has coverage 0.5, which gives alpha 128.
        for (int px = static_cast<int>(x0); px < mWidth && static_cast<float>(px) < x1; ++px) {
          const float overlap = std::min(x1, static_cast<float>(px + 1)) - std::max(x0, static_cast<float>(px));
          if (overlap > 0) {
            coverage[static_cast<size_t>(px)] += overlap / kRowsPerPixel;
            any = true;
          }
        }
      }
    }
    if (!any) continue;
    for (int x = firstColumn; x < endColumn; ++x) Blend(x, row, c, coverage[static_cast<size_t>(x)]);
  }
}

void Canvas::FillRect(int x, int y, int w, int h, Rgba c) {
  for (int row = std::max(y, 0); row < std::min(y + h, mHeight); ++row) {
    for (int col = std::max(x, 0); col < std::min(x + w, mWidth); ++col) Blend(col, row, c, 1.0f);
  }
}

void Canvas::VerticalGradient(int x, int y, int w, int h, Rgba top, Rgba bottom) {
  // t = row / (h - 1), so the first row is exactly top and the last exactly bottom. A single row
  // uses top.
  for (int row = 0; row < h; ++row) FillRect(x, y + row, w, 1, Mix(top, bottom, h > 1 ? row / (h - 1.0f) : 0.0f));
}

void Canvas::Stroke(const Path& path, float width, Rgba c) {
  Path bands;
  for (const auto& contour : path.Contours()) {
    // A contour that never leaves its first point (fonts hold some) has no outline.
    const Point& first = contour.front();
    if (std::all_of(contour.begin(), contour.end(), [&](const Point& p) { return p.x == first.x && p.y == first.y; }))
      continue;
    for (size_t i = 0; i < contour.size(); ++i) {
      const Point& a = contour[i];
      const Point& b = contour[(i + 1) % contour.size()];
      // Each edge becomes a band and each corner a disc of radius width / 2, which rounds the
      // joins.
      bands.Segment(a.x, a.y, b.x, b.y, width);
      bands.Ellipse(a.x, a.y, width / 2, width / 2);
    }
  }
  // Every band and joint turned the same way round, so that where they
  // overlap their windings add up instead of cancelling.
  Path oriented;
  for (auto contour : bands.Contours()) {
    float area = 0;
    for (size_t i = 0; i < contour.size(); ++i) {
      const Point& a = contour[i];
      const Point& b = contour[(i + 1) % contour.size()];
      // The shoelace sum's sign gives the turning direction. Reversing the negative ones makes
      // overlapping bands add their windings instead of cancelling.
      area += a.x * b.y - b.x * a.y;
    }
    if (area < 0) std::reverse(contour.begin(), contour.end());
    oriented.Polygon(contour);
  }
  Fill(oriented, c);
}

void Canvas::Draw(const Canvas& source, int x, int y) {
  for (int row = 0; row < source.Height(); ++row) {
    for (int col = 0; col < source.Width(); ++col) {
      const Rgba s = source.At(col, row);
      // Fully transparent source pixels are skipped. The rest blend at full coverage, so the
      // source alpha alone decides.
      if (s.a != 0) Blend(x + col, y + row, s, 1.0f);
    }
  }
}

void Canvas::Fade(float factor) {
  for (Rgba& p : mPixels) p.a = Clamp8(p.a * factor);
}

std::vector<uint8_t> Canvas::Bgra() const {
  std::vector<uint8_t> bytes;
  bytes.reserve(mPixels.size() * 4);
  for (const Rgba& p : mPixels) bytes.insert(bytes.end(), {p.b, p.g, p.r, p.a});
  return bytes;
}

std::string Canvas::EncodePng() const {
  const std::vector<uint8_t> bytes = Bgra();
  std::string out;
  // If encoding fails, the result is cleared to an empty string.
  if (!::EncodePng(bytes.data(), static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight),
                   static_cast<size_t>(mWidth) * 4, &out))
    out.clear();
  return out;
}

}  // namespace mkcontent
