// Drawing a laid-out text: its lines and runs become glyph outlines for the
// vector rasterizer, on the screen or into a target texture, with the draw
// scale, rotation, outline and emboldening strokes, the hovered link's
// colour, tab stops, the text cursor and underlines.
#include <cmath>

#include "engine/graphics/display/platformlinks.h"
#include "engine/graphics/text/qxminivecdraw.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/text/textgraphic.h"
#include "engine/graphics/text/vectorfont.h"
#include "engine/platform/byteorder.h"

namespace {

// Scales v into font units, rounds halves away from zero, clamps to the signed 16-bit range so
// out-of-range values pin to the edge instead of wrapping, and stores the result low byte first.
void Put(uint8_t* p, float v) {
  int units = static_cast<int>(std::lround(v * kVectorFontUnit));
  if (units > 32767) units = 32767;
  if (units < -32768) units = -32768;
  p[0] = static_cast<uint8_t>(units & 0xFF);
  p[1] = static_cast<uint8_t>((units >> 8) & 0xFF);
}

}  // namespace

namespace {

// Owns one TTextGraphic, created with empty text in a 512 by 512 box at size 16 in red, and
// destroyed with the overlay; text and drawing pass straight through to it.
class TTextOverlay : public TOverlayText {
 public:
  TTextOverlay() : mText(TTextGraphic::Create("", 512, 512, 0, TStr(), 16, TColor{1, 0, 0, 1})) {}
  ~TTextOverlay() override { TTextGraphic::Destroy(mText); }
  void SetText(const TStr& markup) override { mText->SetText(markup); }
  void DrawInRect(const TRect& rect, float scale, int lineGap, float alpha) override {
    mText->DrawInRect(rect, scale, lineGap, alpha);
  }

 private:
  TTextGraphic* mText;
};

}  // namespace

std::unique_ptr<TOverlayText> MakeTextOverlay() { return std::make_unique<TTextOverlay>(); }

void DrawOutlineRect(TQxMiniVecDraw* draw, float x0, float y0, float x1, float y1, int atX, int atY) {
  // Two header bytes (fill style, one path), five points of one op byte plus two 16-bit
  // coordinates, and one end byte: 2 + 25 + 1 = 28.
  uint8_t program[2 + 5 * 5 + 1];
  uint8_t* p = program;
  *p++ = kOutlineFillStyle;
  *p++ = 1;
  // The fifth point repeats the first so the rectangle's path closes.
  const float points[5][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
  for (int i = 0; i < 5; ++i) {
    *p++ = i == 0 ? kOutlineMoveTo : kOutlineLineTo;
    Put(p, points[i][0]);
    Put(p + 2, points[i][1]);
    p += 4;
  }
  *p = kOutlineEnd;
  draw->DrawGlyphOutline(program, atX, atY);
}

// Only the rect's top-left and height are used: the top-left becomes the origin and the height the
// clip height, so the width plays no part.
void TTextGraphic::DrawInRect(const TRect& rect, float scale, int lineGap, float alpha, const TTexturePtr& target) {
  Draw(TVec2(static_cast<float>(rect.left), static_cast<float>(rect.top)),
       static_cast<unsigned>(rect.bottom - rect.top), scale, lineGap, alpha, target);
}

void TTextGraphic::Draw(const TVec2& origin, unsigned clipHeight, float scale, int gap, float alpha,
                        const TTexturePtr& target) {
  // With no platform rasterizer the call draws nothing.
  TQxMiniVecDraw* draw = TQxMiniVecDraw::Platform();
  if (draw) DrawWith(draw, origin, clipHeight, scale, gap, alpha, target);
}

void TTextGraphic::DrawWith(TQxMiniVecDraw* draw, const TVec2& origin, unsigned clipHeight, float scale, int gap,
                            float alpha, const TTexturePtr& target) {
  // Nothing to draw at no size; scale 0 would also divide by zero below and
  // hand the rasterizer a position that is not a number.
  if (!(scale > 0)) return;
  float ox = origin.x, oy = origin.y;
  TRenderer* renderer = TRenderer::Existing();
  // Screen drawing is offset by the renderer's viewport; a target texture is drawn in its own
  // coordinates.
  if (!target && renderer) {
    TRect viewport;
    renderer->GetViewport(viewport);
    ox += static_cast<float>(viewport.left);
    oy += static_cast<float>(viewport.top);
  }
  draw->replaceTarget = replaceTarget;
  draw->compositeTarget = compositeTarget;
  // ps is the pixel scale; inside a host that reports a viewport scale v it is v times scale, and
  // snap then also scales the strokes and the origin by v.
  float ps = scale;
  float v = 1;
  bool snap = false;
  TPlatformRecord* record = PlatformRecord();
  if (!target && record && record->GetViewportScale(&v)) {
    ps = v * scale;
    snap = true;
  }
  draw->rotationCos = rotationCos;
  draw->rotationSin = rotationSin;
  // In box units top is divided by the scale here because every bottom and glyph y below is
  // multiplied by it again.
  float baseY = renderInBoxUnits ? static_cast<float>(top) / scale + yOffset : yOffset * scale + static_cast<float>(top);
  int firstLine = static_cast<int>(scroll);
  oy -= (scroll - static_cast<float>(firstLine)) * static_cast<float>(fontSize) * scale;
  const float c = rotationCos, s = rotationSin;
  for (int li = firstLine < 0 ? 0 : firstLine; li < GetLineCount(); ++li) {
    const TTextLine& line = lines[static_cast<size_t>(li)];
    float penX = 0, penY = 0;
    bool previousItalic = false;
    for (const TTextRun& run : line.runs) {
      float bottom = renderInBoxUnits ? (static_cast<float>(fontSize) + baseY) * scale
                                      : static_cast<float>(line.height) * scale + baseY;
      // Every run of a line gets the same bottom, so a line outside 0..clipHeight is skipped
      // whole, but baseY still advances and later lines are tested too.
      if (bottom > static_cast<float>(clipHeight) || bottom < 0) break;
      draw->slant = run.italic;
      // Strokes are reset for each run so one run's outline or bold never carries into the next.
      draw->strokes[0] = draw->strokes[1] = 0;
      TColor runColour = !hoverLink.IsEmpty() && hoverLink == run.linkId ? run.linkColour : run.colour;
      if (run.outlineSize != 0) {
        draw->strokes[0] = run.outlineSize;
        draw->SetColor(255, run.outlineColour, alpha);
      }
      // Bold is 1.25% of the run size: size 40 at scale 1 gives 0.5. With outline 2, slot 254
      // holds the text colour at stroke 0.5, and the outer slot 255 stroke becomes 2.5.
      if (run.bold) {
        float bold = static_cast<float>(run.size) * scale * 0.0125f;
        if (run.outlineSize != 0) {
          draw->strokes[1] = bold;
          draw->SetColor(254, runColour, alpha);
          draw->strokes[0] += bold;
        } else {
          draw->strokes[0] = bold;
          draw->SetColor(255, runColour, alpha);
        }
      }
      if (snap) {
        draw->strokes[0] *= v;
        draw->strokes[1] *= v;
      }
      float gx = static_cast<float>(line.x) + scale * line.xOffset;
      float gy = (static_cast<float>(line.ascent) * 0.25f + baseY) * scale;
      // The glyph origin turns about (rotationX, rotationY) only when the sine is nonzero.
      if (rotationSin != 0) {
        float dx = gx - static_cast<float>(rotationX), dy = gy - static_cast<float>(rotationY);
        gx = static_cast<float>(rotationX) + dx * c - dy * s;
        gy = static_cast<float>(rotationY) + dx * s + dy * c;
      }
      if (snap) {
        // Snapping rounds the scaled origin to a whole pixel, so text always starts on a pixel
        // boundary.
        gx = static_cast<float>(static_cast<int>(v * ox + 0.5f)) + v * gx;
        gy = static_cast<float>(static_cast<int>(v * oy + 0.5f)) + v * gy;
      } else {
        gx += ox;
        gy += oy;
      }
      draw->BeginAt(gx, gy, target);
      draw->SetColor(1, runColour, alpha);
      // Entering or leaving italic moves the pen along the text direction by a third of the
      // descent or ascent, scaled like the glyphs.
      if (run.italic != previousItalic && run.font) {
        float d = run.scale * ps / 3 * (run.italic ? run.font->GetDescent() : run.font->GetAscent());
        penX += d * c;
        penY += d * s;
      }
      previousItalic = run.italic;
      float runStartX = penX, runStartY = penY;
      float advanceSum = 0;
      const char* t = text.CStr();
      for (int p = run.start; p <= run.end && run.font; ++p) {
        unsigned cp = MarkupDecodeChar(t, p);
        int glyph = run.font->FindGlyph(cp);
        // A character the run's font lacks is skipped and takes no advance.
        if (glyph < 0) continue;
        draw->xScale = ps * run.scale;
        draw->yScale = run.font->GetFitFactor(glyph) * draw->xScale;
        draw->DrawFontGlyph(*run.font, glyph, RoundHalfAway(penX), static_cast<int>(penY));
        float a = run.font->GetAdvance(glyph) * run.scale * ps;
        penX += a * c;
        penY += a * s;
        // Unscaled advances are summed so the underline can be stretched to the run's width.
        advanceSum += run.font->GetAdvance(glyph);
      }
      if (run.tab != 0) {
        // In pixels of the drawn text, as the advances are.
        const float tab = static_cast<float>(run.tab) * ps;
        // The pen is set, not moved: the tab position counts from the line's start whatever came
        // before, scaled like the advances (40 at ps 2 gives 80 pixels).
        penX = tab * c;
        penY = tab * s;
      }
      if (run.cursor && run.font) {
        // xScale 1 keeps the caret 3 units wide at any size, while yScale stretches it from ascent
        // to descent.
        draw->xScale = 1;
        draw->yScale = run.scale * ps;
        DrawOutlineRect(draw, 0, static_cast<float>(RoundHalfAway(-run.font->GetAscent())), 3,
                        static_cast<float>(RoundHalfAway(run.font->GetDescent())), RoundHalfAway(penX),
                        static_cast<int>(penY));
      }
      if (run.underline && advanceSum > 0) {
        draw->slant = false;
        // The unit-wide rectangle times this xScale spans the run from its start, without slant or
        // strokes.
        draw->xScale = run.scale * ps * advanceSum;
        draw->yScale = 1;
        draw->strokes[0] = draw->strokes[1] = 0;
        DrawOutlineRect(draw, 0, 8, 1, 11, RoundHalfAway(runStartX), static_cast<int>(runStartY));
      }
    }
    // The gap is added after each line, whether drawn or skipped.
    baseY += static_cast<float>(line.height + gap);
  }
  draw->End();
}
