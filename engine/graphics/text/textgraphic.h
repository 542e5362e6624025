// TTextGraphic: markup text laid out in a box. Whenever the text, font,
// size, colour, alignment or rotation changes, the text is laid out again
// into lines of runs (stretches drawn with one font and style), measured
// with the fonts' glyph metrics; the object then answers questions about the
// layout (line count, overflow, bounds, the link under a point) and draws
// itself through the vector rasterizer (textgraphic_draw.cpp).
//
// Horizontal positions stay in quarter pixels while a line is built; run
// starts and ends are then kept in whole pixels.
#pragma once

#include <boost/shared_ptr.hpp>
#include <memory>
#include <vector>

#include "engine/graphics/text/textmarkup.h"
#include "engine/platform/color.h"
#include "engine/platform/rect.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"

class TTexture;
class TVectorFont;
class TQxMiniVecDraw;
using TTexturePtr = boost::shared_ptr<TTexture>;

// A stretch of text drawn with one font and style.
struct TTextRun {
  TVectorFont* font = nullptr;  // null when none could be found
  float scale = 0;              // font units to quarter pixels
  int size = 0;                 // pixels
  int ascent = 0;               // quarter pixels below the line top
  TVectorFont* styleFont = nullptr;  // the style's own font while drawing with the fallback
  TColor colour;
  bool bold = false, italic = false, underline = false;
  bool cursor = false;  // a cursor tag closed the run
  int start = 0;        // byte index of the first character
  int end = -2;         // byte index of the last byte, inclusive
  int xStart = 0, xEnd = 0;  // pixels from the line start
  TStr linkId;
  TColor linkColour;
  float outlineSize = 0;
  TColor outlineColour;
  int tab = 0;  // quarter pixels, from the tag that closed the run
};

struct TTextLine {
  int height = 0;   // pixels
  int ascent = 0;   // quarter pixels
  int x = 0;        // the line's origin in the box, pixels
  float xOffset = 0;  // where the text starts relative to x, pixels
  std::vector<TTextRun> runs;
};

class TTextGraphic {
 public:
  // Alignment flags.
  static constexpr int kCentre = 1;
  static constexpr int kRight = 2;
  static constexpr int kMiddle = 4;
  static constexpr int kBottom = 8;

  static TTextGraphic* Create(TStr text, int width, int height, int alignment, TStr fontName, int size,
                              const TColor& colour);
  static void Destroy(TTextGraphic* graphic);
  TTextGraphic();

  // Each lays the text out again only when the value differs.
  void SetText(TStr text);
  void SetFont(TStr name);  // empty: the built-in font
  void SetSize(int size);
  void SetAlignment(int alignment);
  void SetColor(const TColor& colour);
  // Always lays out.
  void SetRotation(float degrees, int x, int y);
  void SetReplaceMode();
  void SetCompositeMode(bool on) { compositeTarget = on; }

  TStr GetText() const { return text; }
  TStr GetFont() const { return fontName; }
  int GetLineCount() const { return static_cast<int>(lines.size()); }
  const std::vector<TTextLine>& GetLines() const { return lines; }

  // Leading lines to skip so that the last ones fit the box height.
  int GetOverflowLineCount(float scale, int gap) const;
  TRect GetTextBounds(float scale) const;
  // The link id of the run under a point in box coordinates, or empty.
  TStr GetLinkAt(const TVec2& point, int gap) const;
  // The link under the point (none: empty) becomes hoverLink; true when it changed.
  bool UpdateHoverLink(const TVec2* point, int gap);

  // Draws through the platform's rasterizer; see textgraphic_draw.cpp.
  void Draw(const TVec2& origin, unsigned clipHeight, float scale, int gap, float alpha, const TTexturePtr& target);
  void DrawInRect(const TRect& rect, float scale, int lineGap, float alpha, const TTexturePtr& target = TTexturePtr());
  // The same with a rasterizer of the caller's (tests and tools).
  void DrawWith(TQxMiniVecDraw* draw, const TVec2& origin, unsigned clipHeight, float scale, int gap, float alpha,
                const TTexturePtr& target);

  void Layout();

  TStr text;
  TMarkupState markup;
  int left = 0;
  int top = 0;
  int textHeight = 0;
  int width = 0, height = 0;
  float rotationCos = 1, rotationSin = 0;
  int rotationX = 0, rotationY = 0;
  bool replaceTarget = false, compositeTarget = false;
  std::vector<TTextLine> lines;
  TStr fontName;
  int fontSize = 16;
  TColor colour;
  float scroll = 0;
  float yOffset = 0;
  TStr hoverLink;
  int alignment = 0;
  bool renderInBoxUnits = false;

 private:
  struct LineBuilder;
};

// Builds the five-point rectangle outline (outline units) and draws it at
// (atX, atY) quarter pixels from the rasterizer's origin.
void DrawOutlineRect(TQxMiniVecDraw* draw, float x0, float y0, float x1, float y1, int atX, int atY);

// The debug overlay's text for the renderer: a 512 x 512 text in the
// built-in font at size 16, opaque red.
class TOverlayText;
std::unique_ptr<TOverlayText> MakeTextOverlay();

// Half away from zero.
inline int RoundHalfAway(float v) { return static_cast<int>(v < 0 ? v - 0.5f : v + 0.5f); }
