// How both scans of TQxMiniVecDraw read an outline program: its coordinates,
// the rounding to samples, and the walk that turns the program into lines
// (a curve into three), so that the sorting scan and the parity scan start
// from the very same lines and crossings.
#pragma once

#include <cstdint>

#include "engine/graphics/text/vectorfont.h"
#include "engine/platform/byteorder.h"

namespace qxoutline {

// A coordinate of a program, in outline units.
inline float Coord(const uint8_t* p) {
  return static_cast<float>(static_cast<int16_t>(ReadLe16(p))) / kVectorFontUnit;
}

// ceil(x - 0.5): the first sample at or right of a crossing at x, and the
// first sample row at or below an edge end. Truncation and a compare, as a
// library ceil costs a call where the processor has no rounding instruction.
inline int SampleCeil(float x) {
  const float s = x - 0.5f;
  const int whole = static_cast<int>(s);
  return whole + (s > static_cast<float>(whole) ? 1 : 0);
}

// Walks a program to its end, giving each line to
// line(x0, y0, x1, y1, group, style1, style2) and each colour to
// colour(slot, rgb) (slots count from 1; rgb points at its three bytes).
// Groups count from 2, and a second new group stays in the last (3). A fill
// style names a colour of its own group: it is offset by the colours
// defined before the group began; 0 is none. False when `colour` answers
// false, which ends the walk.
template <class Line, class Colour>
bool WalkOutline(const uint8_t* p, Line&& line, Colour&& colour) {
  int group = 2;
  int coloursDefined = 0;
  int base = 0;
  int style1 = 0, style2 = 0;
  float cx = 0, cy = 0;
  for (;;) {
    switch (*p) {
      case kOutlineNewGroup:
        if (group < 3) ++group;
        style1 = style2 = 0;
        base = coloursDefined;
        p += 1;
        break;
      case kOutlineFillStyle:
        style1 = p[1] ? (base + p[1]) & 255 : 0;
        p += 2;
        break;
      case kOutlineFillStyle2:
        style2 = p[1] ? (base + p[1]) & 255 : 0;
        p += 2;
        break;
      case kOutlineMoveTo:
        cx = Coord(p + 1);
        cy = Coord(p + 3);
        p += 5;
        break;
      case kOutlineLineTo: {
        const float x = Coord(p + 1), y = Coord(p + 3);
        line(cx, cy, x, y, group, style1, style2);
        cx = x;
        cy = y;
        p += 5;
        break;
      }
      case kOutlineCurveTo: {
        const float qx = Coord(p + 1), qy = Coord(p + 3), x = Coord(p + 5), y = Coord(p + 7);
        const float x0 = cx, y0 = cy;
        for (int i = 1; i <= 3; ++i) {
          float t = static_cast<float>(i) / 3.0f;
          float nx = x0 + 2 * t * (qx - x0) + t * t * (x0 - 2 * qx + x);
          float ny = y0 + 2 * t * (qy - y0) + t * t * (y0 - 2 * qy + y);
          line(cx, cy, nx, ny, group, style1, style2);
          cx = nx;
          cy = ny;
        }
        p += 9;
        break;
      }
      case kOutlineColour:
        if (!colour(coloursDefined + 1, p + 1)) return false;
        ++coloursDefined;
        p += 4;
        break;
      default:  // the end, and anything the font's check let through
        return true;
    }
  }
}

}  // namespace qxoutline
