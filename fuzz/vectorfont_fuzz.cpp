// Vector font files: read and checked, then every glyph looked up.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/graphics/text/vectorfont.h"
#include "fuzz/fuzzutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  fuzz::MapInput("fuzz/font.mvec", data, size);
  std::unique_ptr<TVectorFont> font = TVectorFont::Load("fuzz/font.mvec");
  if (!font) return 0;
  font->GetAscent();
  font->GetMargin(true);
  // The index runs from -1 to the glyph count, one past each end of the glyphs.
  for (int index = -1; index <= font->GetGlyphCount(); ++index) {
    const uint8_t* outline = font->GetOutline(index);
    // Any outline returned must pass CheckOutline against the input's size; a 0 from CheckOutline
    // ends the run.
    if (outline != nullptr && TVectorFont::CheckOutline(outline, size) == 0) std::abort();
    uint32_t code = font->GetCodePoint(index);
    // Each valid glyph's code point must find that same glyph, so a font with two glyphs on one
    // code point ends the run.
    if (index >= 0 && index < font->GetGlyphCount() && font->FindGlyph(code) != index) std::abort();
    font->GetAdvance(index);
    font->GetLeftExtent(index);
    font->GetRightExtent(index);
    font->GetTop(index);
    font->GetBottom(index);
    font->GetFitFactor(index);
  }
  return 0;
}
