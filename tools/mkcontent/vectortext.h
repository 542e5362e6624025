// Text drawn into pictures with the engine's built-in vector font: each
// glyph's outline program becomes a path for the canvas's filler.
#pragma once

#include <memory>
#include <string>

#include "engine/graphics/text/vectorfont.h"
#include "tools/mkcontent/canvas.h"

namespace mkcontent {

class VectorText {
 public:
  VectorText();
  // Width in pixels of `text` (ASCII and Latin-1 as UTF-8) at `size` pixels per em.
  float Measure(const std::string& text, float size) const;
  // Draws `text` with its baseline's left end at (x, baseline).
  void Draw(Canvas* canvas, const std::string& text, float x, float baseline, float size, Rgba colour) const;
  // Centred on (cx, cy), with an optional outline of `outline` pixels.
  void DrawCentred(Canvas* canvas, const std::string& text, float cx, float cy, float size, Rgba colour,
                   float outline = 0, Rgba outlineColour = Rgba{0, 0, 0, 255}) const;
  // The path of `text` (for outlines and shadows).
  Path Outline(const std::string& text, float x, float baseline, float size) const;
  float Ascent(float size) const;

 private:
  std::unique_ptr<TVectorFont> mFont;
};

}  // namespace mkcontent
