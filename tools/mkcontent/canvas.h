// A picture being drawn: RGBA pixels with anti-aliased filling of outlines
// (4 sample rows per pixel, exact coverage along each row) and "over"
// blending. Every shape is a path of closed contours filled by the non-zero
// winding rule, so shapes, strokes and glyphs share one filler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkcontent {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// `c` with its channels scaled by `factor` (alpha kept), clamped.
Rgba Shade(Rgba c, float factor);
// The colour `t` of the way from `a` to `b`.
Rgba Mix(Rgba a, Rgba b, float t);
Rgba WithAlpha(Rgba c, uint8_t alpha);

struct Point {
  float x = 0, y = 0;
};

// Closed contours; each is a list of corners.
class Path {
 public:
  Path& MoveTo(float x, float y);
  Path& LineTo(float x, float y);
  // A quadratic curve through the control point, flattened.
  Path& CurveTo(float cx, float cy, float x, float y);
  Path& Rect(float x, float y, float w, float h);
  Path& RoundRect(float x, float y, float w, float h, float radius);
  Path& Ellipse(float cx, float cy, float rx, float ry);
  // A closed polygon of the points.
  Path& Polygon(const std::vector<Point>& points);
  // A band `width` wide along the segment (square ends).
  Path& Segment(float x0, float y0, float x1, float y1, float width);
  // A regular star of `points` tips.
  Path& Star(float cx, float cy, float outer, float inner, int points);
  const std::vector<std::vector<Point>>& Contours() const { return mContours; }

 private:
  std::vector<std::vector<Point>> mContours;
};

class Canvas {
 public:
  Canvas(int width, int height, Rgba fill = Rgba{0, 0, 0, 0});

  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  Rgba At(int x, int y) const;
  // Blends `c` over the pixel with `coverage` (0..1); outside: nothing.
  void Blend(int x, int y, Rgba c, float coverage);

  void Fill(const Path& path, Rgba c);
  // Pixel-aligned fills, no blending beyond the colour's alpha.
  void FillRect(int x, int y, int w, int h, Rgba c);
  void VerticalGradient(int x, int y, int w, int h, Rgba top, Rgba bottom);
  // The path's outline drawn `width` wide (each edge a band, round joins).
  void Stroke(const Path& path, float width, Rgba c);
  // `source` blended over this picture with its top-left at (x, y).
  void Draw(const Canvas& source, int x, int y);
  // Every pixel's alpha times `factor`.
  void Fade(float factor);

  // Pixels as bytes blue, green, red, alpha (what the PNG writer takes).
  std::vector<uint8_t> Bgra() const;
  // PNG bytes of the picture; empty on failure.
  std::string EncodePng() const;

 private:
  int mWidth, mHeight;
  std::vector<Rgba> mPixels;
};

}  // namespace mkcontent
