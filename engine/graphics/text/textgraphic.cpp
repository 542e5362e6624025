/*
 * Lays markup text out into lines of runs and answers questions about that layout. Layout resets
 * the markup state to the graphic's font, size and colour, then builds one LineBuilder per line.
 * Each builder calls ReadRun until a newline, a break tag, an alignment tag or an overflow ends
 * the line, and Finish then places the line. Read position and fallback mode live in Layout and
 * are shared by reference, so each line resumes where the previous one stopped.
 * GetOverflowLineCount, GetTextBounds and GetLinkAt only read the finished lines, top and yOffset.
 */
#include "engine/graphics/text/textgraphic.h"

#include <climits>
#include <cmath>

#include "engine/graphics/text/fontmap.h"
#include "engine/graphics/text/vectorfont.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"

namespace {

bool ColorDiffers(const TColor& a, const TColor& b) {
  // A NaN channel compares unequal, so it counts as a change.
  return !(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a);
}

// Only the ASCII space is a break point; other whitespace never records lastSpacePos.
bool IsBlankChar(unsigned cp) { return cp == ' '; }

}  // namespace

// The state of one line while it is built.
struct TTextGraphic::LineBuilder {
  TTextGraphic& g;
  TVectorFont* fallback;
  // Shared with Layout, so a line that ends in the fallback font starts the next line in it too.
  bool& fallbackMode;
  int& p;
  const char* t;
  int length;

  TTextLine line;
  float penX = 0;  // quarter pixels
  // Quarter pixels still owed to penX from the previous glyph, kept zero or negative by Advance.
  float pending = 0;
  // Zero means no blank seen yet, which Overflows' caller tests; a blank at pen position zero is
  // indistinguishable from none.
  float lastSpaceX = 0;
  int lastSpacePos = 0;
  TMarkupState stateAtSpace;  // resumed from when the line breaks at the space
  float firstShift = 0;
  float firstOutline = 0, lastOutline = 0;
  int pad = 0;
  bool firstGlyph = true;
  bool charsOnLine = false;
  bool ended = false;
  bool alignmentChanged = false;
  bool previousItalic = false;

  // In fallback mode the run draws with the fallback font and keeps the style's own font in
  // styleFont, so ReadRun can switch back once that font has the glyph. The scale is font units to
  // quarter pixels: with line fraction 1, size 16 and ascent plus descent 1000, it is 16 * 4 /
  // 1000 = 0.064. If the font is missing or its height is not positive, scale and ascent stay
  // zero.
  TTextRun OpenRun() {
    TTextRun run;
    const TTextStyle& style = g.markup.CurrentStyle();
    TVectorFont* own = ::GetFont(style.face.IsEmpty() ? TStr(kDefaultFontName) : style.face);
    run.font = fallbackMode ? fallback : own;
    run.styleFont = fallbackMode ? own : nullptr;
    run.size = style.size;
    run.colour = style.colour;
    run.bold = g.markup.bold;
    run.italic = g.markup.italic;
    run.underline = g.markup.underline;
    run.linkId = g.markup.linkId;
    run.linkColour = g.markup.linkColour;
    run.outlineSize = g.markup.outlineSize;
    run.outlineColour = g.markup.outlineColour;
    run.start = p;
    if (run.font) {
      float h = run.font->GetAscent() + run.font->GetDescent();
      if (h > 0) {
        run.scale = GetLineFraction() * static_cast<float>(run.size) * 4.0f / h;
        run.ascent = static_cast<int>((run.font->GetAscent() + run.font->GetMargin(true)) * run.scale);
      }
    }
    return run;
  }

  // Puts the line back to its last blank: runs that start after it go, the
  // open one is emptied, and the markup state is the one at the blank, so
  // tags between the blank and the break are not applied twice.
  void BreakAtSpace(TTextRun& run, int& items) {
    penX = lastSpaceX;
    p = lastSpacePos + 1;
    g.markup = stateAtSpace;
    // The blank belongs to neither line: the open run ends before it and the next line resumes
    // after it.
    if (run.start <= lastSpacePos) {
      run.end = lastSpacePos - 1;
      return;
    }
    while (!line.runs.empty() && line.runs.back().start > lastSpacePos) line.runs.pop_back();
    run.end = run.start - 1;
    items = 0;
  }

  // Reads one run; true when it was closed by the end of the line or text.
  void ReadRun() {
    TTextRun run = OpenRun();
    run.xStart = RoundHalfAway(penX) / 4;
    float italicShift = 0;
    if (run.italic != previousItalic && run.font) {
      // Switching italic on or off shifts the pen by a third of the descent or ascent in quarter
      // pixels; a cursor tag takes the shift back.
      italicShift = run.scale / 3 * (run.italic ? run.font->GetDescent() : run.font->GetAscent());
      penX += italicShift;
    }
    previousItalic = run.italic;
    int items = 0;
    for (;;) {
      TMarkupOutputs out;
      // A tag always closes the run, even one that changes nothing visible; only cursor and
      // line-break tags count as items.
      if (TextMarkupParse(g.markup, t + p, out)) {
        run.end = p - 1;
        run.cursor = out.cursor;
        p += out.consumed;
        if (out.cursor) penX -= italicShift;
        if (out.cursor || out.lineBreak) ++items;
        if (out.lineBreak) {
          ended = true;
          pad = out.pad;
        }
        if (out.alignmentChanged) {
          ended = true;
          alignmentChanged = true;
        }
        if (out.tab != 0) {
          // Tab stops are absolute quarter-pixel positions from the line start, not offsets.
          penX = static_cast<float>(out.tab);
          run.tab = out.tab;
        }
        break;
      }
      int q = p;
      // MarkupDecodeChar leaves q on the last byte of the character, which is why p moves to q + 1
      // and run ends are inclusive.
      unsigned cp = MarkupDecodeChar(t, q);
      if (cp == 10) {
        run.end = p - 1;
        p = q + 1;
        ended = true;
        break;
      }
      if (IsBlankChar(cp)) {
        lastSpacePos = p;
        lastSpaceX = penX;
        stateAtSpace = g.markup;
      }
      if (fallbackMode && run.styleFont && run.styleFont->FindGlyph(cp) >= 0) {
        run.end = p - 1;
        fallbackMode = false;
        break;
      }
      float penBefore = penX, pendingBefore = pending;
      int glyph = -1;
      if (!run.font) {
        LogPrintf("ERROR: FONT missing in text when attempting to render string %s.", g.text.CStr());
      } else {
        glyph = run.font->FindGlyph(cp);
        if (glyph < 0 && !fallbackMode && fallback && fallback != run.font && fallback->FindGlyph(cp) >= 0) {
          run.end = p - 1;
          fallbackMode = true;
          break;
        }
      }
      ++items;
      if (glyph >= 0) Advance(run, glyph);
      if (Overflows()) {
        // Three ways out: break at the last blank; keep the character on this line when it is the
        // line's first, when it is itself the blank, or under legacy wrapping; otherwise undo its
        // advance and leave it for the next line.
        if (lastSpaceX != 0) {
          BreakAtSpace(run, items);
        } else if (!charsOnLine || lastSpacePos == p || IsLegacyLineWrap()) {
          run.end = q;
          p = q + 1;
        } else {
          // The character moves to the next line.
          penX = penBefore;
          pending = pendingBefore;
          run.end = p - 1;
          --items;
        }
        ended = true;
        break;
      }
      charsOnLine = true;
      p = q + 1;
      if (p >= length) {
        run.end = q;
        break;
      }
    }
    Close(run, items);
  }

  // When the advance is shorter than the right extent, the pen moves to the ink's right edge so
  // Overflows sees the whole glyph, and the difference is owed to the next glyph. Example with
  // scale 0.064, advance 500 and extent 600: penX gains 38.4 and pending becomes -6.4.
  void Advance(const TTextRun& run, int glyph) {
    penX += pending;
    float a = run.font->GetAdvance(glyph);
    float r = run.font->GetRightExtent(glyph);
    if (a < r) {
      penX += r * run.scale;
      pending = (a - r) * run.scale;
    } else {
      penX += a * run.scale;
      pending = 0;
    }
    if (firstGlyph) {
      firstGlyph = false;
      // The first glyph's left bearing is cancelled and one pixel (4 quarter pixels) is added.
      firstShift = 4 - run.font->GetLeftExtent(glyph) * run.scale;
      penX += firstShift;
      firstOutline = run.outlineSize;
    }
    lastOutline = run.outlineSize;
  }

  bool Overflows() const {
    // The outlines at both ends plus one pixel are reserved; with no outlines and width 100, the
    // line overflows once penX rounds above 396.
    return RoundHalfAway((firstOutline + 1 + lastOutline) * 4 + penX) > g.width * 4;
  }

  void Close(TTextRun& run, int items) {
    run.xEnd = RoundHalfAway(penX) / 4;
    // Runs with no characters or items must not raise the line's height or ascent.
    if (items == 0) {
      run.size = 0;
      run.ascent = 0;
    }
    if (run.size > line.height) line.height = run.size;
    if (run.ascent > line.ascent) line.ascent = run.ascent;
    line.runs.push_back(std::move(run));
  }

  void Finish(int& alignmentOverride) {
    line.height += pad;
    int w = RoundHalfAway(penX) / 4;
    // An alignment tag on an earlier line overrides the box's horizontal alignment for every later
    // line.
    int align = alignmentOverride != -1 ? alignmentOverride : g.alignment & (kCentre | kRight);
    if (align & kCentre) {
      line.x = g.width / 2;
      // Example: width 100, text 40 pixels wide, centred: x = 50 and xOffset starts at -20.
      line.xOffset = static_cast<float>(-w) * 0.5f;
    } else if (align & kRight) {
      line.x = g.width - RoundHalfAway(lastOutline) - 1;
      line.xOffset = static_cast<float>(-w);
    } else {
      line.x = RoundHalfAway(firstOutline);
      line.xOffset = 0;
    }
    // firstShift is in quarter pixels, hence the 0.25.
    line.xOffset += firstShift * 0.25f + 0.5f;
    if (alignmentChanged) alignmentOverride = g.markup.CurrentAlignment();
    if (line.x < g.left) g.left = line.x;
    g.textHeight += line.height;
    g.lines.push_back(std::move(line));
  }
};

TTextGraphic::TTextGraphic() : fontName(kDefaultFontName) {
  // Any positive value of the textspriterender setting turns box-unit rendering on.
  renderInBoxUnits = GetConfig("textspriterender").ToInt() > 0;
}

TTextGraphic* TTextGraphic::Create(TStr text, int width, int height, int alignment, TStr fontName, int size,
                                   const TColor& colour) {
  // The fields are set before SetFont and SetText, because either may lay out and needs width,
  // alignment, size and colour in place. The caller owns the result and frees it with Destroy.
  auto* g = new TTextGraphic;
  g->alignment = alignment;
  g->fontSize = size;
  g->colour = colour;
  g->width = width;
  g->height = height;
  g->SetFont(fontName);
  g->SetText(text);
  return g;
}

void TTextGraphic::Destroy(TTextGraphic* graphic) { delete graphic; }

void TTextGraphic::SetText(TStr value) {
  if (value == text) return;
  text = value;
  Layout();
}

void TTextGraphic::SetFont(TStr name) {
  if (name.IsEmpty()) name = kDefaultFontName;
  if (name == fontName) return;
  fontName = name;
  Layout();
}

void TTextGraphic::SetSize(int size) {
  if (size == fontSize) return;
  fontSize = size;
  Layout();
}

void TTextGraphic::SetAlignment(int value) {
  if (value == alignment) return;
  alignment = value;
  Layout();
}

void TTextGraphic::SetColor(const TColor& value) {
  if (!ColorDiffers(value, colour)) return;
  colour = value;
  Layout();
}

void TTextGraphic::SetRotation(float degrees, int x, int y) {
  double radians = static_cast<double>(degrees) * M_PI / 180.0;
  rotationCos = static_cast<float>(std::cos(radians));
  rotationSin = static_cast<float>(std::sin(radians));
  // An angle within rounding of zero becomes the exact identity.
  if (std::fabs(rotationCos - 1) < 0.0001f && std::fabs(rotationSin) < 0.0001f) {
    rotationCos = 1;
    rotationSin = 0;
  }
  rotationX = x;
  rotationY = y;
  Layout();
}

void TTextGraphic::SetReplaceMode() {
  replaceTarget = true;
  compositeTarget = false;
}

void TTextGraphic::Layout() {
  lines.clear();
  left = INT_MAX;
  top = textHeight = 0;
  markup.Reset();
  markup.styles[0].face = fontName;
  markup.styles[0].size = fontSize;
  markup.styles[0].colour = colour;
  TVectorFont* fallback = ::GetFont(kFallbackFontName);
  int p = 0;
  int alignmentOverride = -1;
  bool fallbackMode = false;
  const char* t = text.CStr();
  int length = text.Length();
  while (p < length) {
    // The aggregate initialiser fills the fields in declaration order: lastSpacePos starts at this
    // line's start and stateAtSpace at the current markup.
    LineBuilder b{*this, fallback, fallbackMode, p, t, length, {}, 0, 0, 0, p, markup};
    while (p < length && !b.ended) b.ReadRun();
    b.Finish(alignmentOverride);
  }
  if (alignment & kMiddle) {
    top = height / 2;
    yOffset = static_cast<float>(-textHeight) * 0.5f;
  } else if (alignment & kBottom) {
    top = height;
    yOffset = static_cast<float>(-textHeight);
  } else {
    top = 0;
    yOffset = 0;
  }
  // INT_MAX remains when the text produced no lines.
  if (left == INT_MAX) left = 0;
}

int TTextGraphic::GetOverflowLineCount(float scale, int gap) const {
  float sum = 0;
  for (int i = GetLineCount() - 1; i >= 0; --i) {
    sum += static_cast<float>(lines[static_cast<size_t>(i)].height + gap) * scale;
    if (sum > static_cast<float>(height)) return i + 1;
  }
  return 0;
}

TRect TTextGraphic::GetTextBounds(float scale) const {
  int l = INT_MAX;
  int r = 0;
  int last = GetLineCount() - 1;
  while (last >= 0 && lines[static_cast<size_t>(last)].runs.empty()) --last;
  for (int i = static_cast<int>(scroll); i >= 0 && i <= last; ++i) {
    const TTextLine& line = lines[static_cast<size_t>(i)];
    if (line.runs.empty()) continue;
    // Only run positions and xOffset are scaled; line.x is added unscaled.
    float start = static_cast<float>(line.x) + scale * (static_cast<float>(line.runs.front().xStart) + line.xOffset);
    float end = static_cast<float>(line.x) + scale * (static_cast<float>(line.runs.back().xEnd) + line.xOffset);
    if (static_cast<int>(start) < l) l = static_cast<int>(start);
    if (static_cast<int>(end) > r) r = static_cast<int>(end);
  }
  if (l == INT_MAX) l = 0;
  int t = top + static_cast<int>(yOffset * scale);
  int b = static_cast<int>(static_cast<float>(textHeight) * scale + static_cast<float>(t));
  return TRect(l, t, r, b);
}

TStr TTextGraphic::GetLinkAt(const TVec2& point, int gap) const {
  // The first visible line, at index scroll, is placed at the box's top; each hit band extends gap
  // pixels above its line.
  float lineTop = static_cast<float>(top) + yOffset;
  for (int i = static_cast<int>(scroll); i >= 0 && i < GetLineCount(); ++i) {
    const TTextLine& line = lines[static_cast<size_t>(i)];
    if (point.y >= lineTop - static_cast<float>(gap) && point.y < lineTop + static_cast<float>(line.height)) {
      for (const TTextRun& run : line.runs) {
        float x0 = static_cast<float>(line.x + run.xStart) + line.xOffset;
        float x1 = static_cast<float>(line.x + run.xEnd) + line.xOffset;
        if (x0 <= point.x && point.x < x1) return run.linkId;
      }
      // A point on a line but outside every run gives no link, and lower lines are not searched.
      return TStr();
    }
    lineTop += static_cast<float>(line.height + gap);
  }
  return TStr();
}

bool TTextGraphic::UpdateHoverLink(const TVec2* point, int gap) {
  // A null point clears the hover link.
  TStr link = point ? GetLinkAt(*point, gap) : TStr();
  if (link == hoverLink) return false;
  hoverLink = link;
  return true;
}
