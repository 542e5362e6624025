// Outline programs for the rasterizer tests: contours of points in font
// units, and the coverage they should have, counted here sample by sample
// with a crossing test that knows nothing of the rasterizer.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/graphics/text/vectorfont.h"

namespace rastertest {

struct TPoint {
  double x, y;
};
using TContour = std::vector<TPoint>;

inline void PutCoord(std::vector<uint8_t>& p, double v) {
  int units = static_cast<int>(std::lround(v * kVectorFontUnit));
  p.push_back(static_cast<uint8_t>(units & 0xFF));
  p.push_back(static_cast<uint8_t>((units >> 8) & 0xFF));
}

// Fill style 1 on every contour, each closed back to its first point.
inline std::vector<uint8_t> Program(const std::vector<TContour>& contours) {
  std::vector<uint8_t> p = {kOutlineFillStyle, 1};
  for (const TContour& c : contours) {
    p.push_back(kOutlineMoveTo);
    PutCoord(p, c[0].x);
    PutCoord(p, c[0].y);
    for (size_t i = 1; i <= c.size(); ++i) {
      p.push_back(kOutlineLineTo);
      PutCoord(p, c[i % c.size()].x);
      PutCoord(p, c[i % c.size()].y);
    }
  }
  p.push_back(kOutlineEnd);
  return p;
}

// A font of one glyph (code point 'A') whose outline is `program`.
inline std::vector<uint8_t> OneGlyphFont(const std::vector<uint8_t>& program) {
  std::vector<uint8_t> data = {'M', 'V', 'C', '4', 1, 0, 0, 0, 0, 0, 0, 0};
  const uint32_t offset = static_cast<uint32_t>(kVectorFontHeaderSize + kVectorFontRecordSize);
  const uint8_t record[kVectorFontRecordSize] = {'A', 0, 0, 0,  0, 0, 0, 8, 0, 0, 0, 8, 0, 8,
                                                 static_cast<uint8_t>(offset), 0, 0, 0};
  data.insert(data.end(), record, record + kVectorFontRecordSize);
  data.insert(data.end(), program.begin(), program.end());
  return data;
}

// The points as the program stores them (1/128 units).
inline std::vector<TContour> Stored(const std::vector<TContour>& contours) {
  std::vector<TContour> out = contours;
  for (TContour& c : out)
    for (TPoint& p : c) {
      p.x = std::lround(p.x * kVectorFontUnit) / static_cast<double>(kVectorFontUnit);
      p.y = std::lround(p.y * kVectorFontUnit) / static_cast<double>(kVectorFontUnit);
    }
  return out;
}

// Samples of pixel (px, py) inside the contours by the even-odd rule, with
// one font unit as one quarter pixel: sample (i, j) of the pixel lies at
// (4 px + i + 0.5, 4 py + j + 0.5).
inline int Coverage(const std::vector<TContour>& contours, int px, int py) {
  int inside = 0;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      double sx = 4.0 * px + i + 0.5, sy = 4.0 * py + j + 0.5;
      int crossings = 0;
      for (const TContour& c : contours)
        for (size_t k = 0; k < c.size(); ++k) {
          TPoint a = c[k], b = c[(k + 1) % c.size()];
          if ((a.y <= sy && sy < b.y) || (b.y <= sy && sy < a.y)) {
            double x = a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y);
            if (x <= sx) ++crossings;
          }
        }
      inside += crossings & 1;
    }
  return inside;
}

}  // namespace rastertest
