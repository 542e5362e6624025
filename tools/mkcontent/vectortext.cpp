/*
 * Turns UTF-8 text into pixel-sized paths with the engine's built-in vector font. CodePoints
 * decodes the text, and for each code point the font gives a glyph, its advance and its outline
 * program. AppendGlyph walks that program into a Path, and Outline moves the pen right by each
 * advance. Measure and Ascent share the same size-per-em conversion, so DrawCentred can place the
 * path before filling it.
 */
#include "tools/mkcontent/vectortext.h"

#include <cstring>
#include <vector>

namespace mkcontent {
namespace {

// Glyph coordinates are in 1/128 of a font unit, and a font unit is 1/32 em.
constexpr float kUnitsPerEm = 32.0f;

// Little-endian signed 16-bit value; the sign lets outlines reach left of or above the origin.
int16_t ReadCoordinate(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// Decodes one- to three-byte UTF-8 sequences and drops any other byte, including a lead byte too
// near the end; C3 A9 gives 0xE9.
std::vector<uint32_t> CodePoints(const std::string& text) {
  std::vector<uint32_t> points;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c < 0x80) {
      points.push_back(c);
    } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
      points.push_back(((c & 0x1Fu) << 6) | (static_cast<uint8_t>(text[++i]) & 0x3Fu));
    } else if ((c & 0xF0) == 0xE0 && i + 2 < text.size()) {
      uint32_t cp = (c & 0x0Fu) << 12;
      cp |= (static_cast<uint8_t>(text[++i]) & 0x3Fu) << 6;
      cp |= static_cast<uint8_t>(text[++i]) & 0x3Fu;
      points.push_back(cp);
    }
  }
  return points;
}

// Appends one glyph's outline, its origin at (x, y), scaled by `scale`
// pixels per raw unit. The font's outlines were checked when it was read.
void AppendGlyph(const uint8_t* program, float x, float y, float scale, Path* path) {
  // Maps the coordinate pair at p into canvas pixels around the glyph's origin.
  auto at = [&](const uint8_t* p, float* px, float* py) {
    *px = x + ReadCoordinate(p) * scale;
    *py = y + ReadCoordinate(p + 2) * scale;
  };
  const uint8_t* p = program;
  for (;;) {
    // Each opcode is followed by its operands, so every case steps p past them; style and colour
    // bytes are skipped because the path holds shape only.
    const uint8_t op = *p++;
    float px, py, cx, cy;
    switch (op) {
      case kOutlineNewGroup:
        break;
      case kOutlineFillStyle:
      case kOutlineFillStyle2:
        p += 1;
        break;
      case kOutlineColour:
        p += 3;
        break;
      case kOutlineMoveTo:
        at(p, &px, &py);
        path->MoveTo(px, py);
        p += 4;
        break;
      case kOutlineLineTo:
        at(p, &px, &py);
        path->LineTo(px, py);
        p += 4;
        break;
      case kOutlineCurveTo:
        at(p, &cx, &cy);
        at(p + 4, &px, &py);
        path->CurveTo(cx, cy, px, py);
        p += 8;
        break;
      default:  // the end, or anything a checked font does not hold
        return;
    }
  }
}

}  // namespace

VectorText::VectorText() : mFont(TVectorFont::CreateBuiltIn()) {}

float VectorText::Measure(const std::string& text, float size) const {
  float width = 0;
  // Advances are in font units: at size 64 an advance of 16 adds 16 * 64 / 32 = 32 pixels.
  for (uint32_t cp : CodePoints(text)) width += mFont->GetAdvance(mFont->FindGlyph(cp)) * size / kUnitsPerEm;
  return width;
}

float VectorText::Ascent(float size) const { return mFont->GetAscent() * size / kUnitsPerEm; }

Path VectorText::Outline(const std::string& text, float x, float baseline, float size) const {
  Path path;
  // Raw coordinates go to font units through kVectorFontUnit, then to ems through kUnitsPerEm.
  const float scale = size / kUnitsPerEm / kVectorFontUnit;
  for (uint32_t cp : CodePoints(text)) {
    const int glyph = mFont->FindGlyph(cp);
    if (glyph < 0) continue;
    AppendGlyph(mFont->GetOutline(glyph), x, baseline, scale, &path);
    x += mFont->GetAdvance(glyph) * size / kUnitsPerEm;
  }
  return path;
}

void VectorText::Draw(Canvas* canvas, const std::string& text, float x, float baseline, float size,
                      Rgba colour) const {
  canvas->Fill(Outline(text, x, baseline, size), colour);
}

void VectorText::DrawCentred(Canvas* canvas, const std::string& text, float cx, float cy, float size, Rgba colour,
                             float outline, Rgba outlineColour) const {
  const float x = cx - Measure(text, size) / 2;
  // Dropping the baseline by half the ascent puts the middle of the glyphs' height on cy.
  const float baseline = cy + Ascent(size) / 2;
  const Path path = Outline(text, x, baseline, size);
  // The stroke goes first so the fill paints over its inner part.
  if (outline > 0) canvas->Stroke(path, outline * 2, outlineColour);
  canvas->Fill(path, colour);
}

}  // namespace mkcontent
