// mkfont: converts a TrueType font into the engine's "MVC4" vector font data.
//
//   mkfont [-o builtinfont.cpp] [-m font.mvec] FONT.ttf
//
// -o writes the data as a C++ byte array (kBuiltInFontData), -m as a plain
// .mvec file. Glyphs come unhinted in font units and are scaled to an em of
// 32 units (stored in 1/128), with y growing downwards. Every glyph is one
// single-colour outline with fill style 1, which text drawing fills with the
// run's colour.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/toolcli.h"

namespace {

const tools::ToolSpec kSpec{
    "mkfont",
    {"[-o OUT.cpp] [-m OUT.mvec] FONT.ttf"},
    "Converts a TrueType font into the engine's vector font data (MVC4).",
    {{"-o", "OUT.cpp", "write the data as a C++ byte array (kBuiltInFontData)"},
     {"-m", "OUT.mvec", "write the data as a plain .mvec file"}},
    {"At least one of -o and -m is needed."}};

constexpr double kEmUnits = 32.0;
constexpr double kStoreScale = 128.0;

// The code points of the built-in font: printable Latin-1, the two spacing
// accents, and the punctuation, currency, letterlike and number-form blocks.
const uint32_t kRanges[][2] = {
    {32, 126}, {161, 255}, {710, 710}, {732, 732}, {8206, 8231}, {8234, 8303}, {8352, 8399}, {8448, 8579},
};

struct Converter {
  double scale = 1;  // font units to stored units
  std::vector<uint8_t> program;
  double curX = 0, curY = 0;
  bool overflow = false;

  int16_t X(double fx) { return Clamp(std::lround(fx * scale)); }
  int16_t Y(double fy) { return Clamp(std::lround(-fy * scale)); }
  int16_t Clamp(long v) {
    if (v < -32768 || v > 32767) overflow = true;
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
  }
  void Put16(int16_t v) {
    program.push_back(static_cast<uint8_t>(v & 0xFF));
    program.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  void Point(double x, double y) {
    Put16(X(x));
    Put16(Y(y));
  }
};

int MoveTo(const FT_Vector* to, void* user) {
  Converter* c = static_cast<Converter*>(user);
  c->program.push_back(4);
  c->Point(to->x, to->y);
  c->curX = to->x;
  c->curY = to->y;
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  Converter* c = static_cast<Converter*>(user);
  c->program.push_back(5);
  c->Point(to->x, to->y);
  c->curX = to->x;
  c->curY = to->y;
  return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  Converter* c = static_cast<Converter*>(user);
  c->program.push_back(6);
  c->Point(control->x, control->y);
  c->Point(to->x, to->y);
  c->curX = to->x;
  c->curY = to->y;
  return 0;
}

// TrueType outlines have no cubic segments; should one appear, one quadratic
// through the mean control point is close enough at text sizes.
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  Converter* c = static_cast<Converter*>(user);
  FT_Vector control;
  control.x = static_cast<FT_Pos>((3.0 * (c1->x + c2->x) - c->curX - to->x) / 4.0);
  control.y = static_cast<FT_Pos>((3.0 * (c1->y + c2->y) - c->curY - to->y) / 4.0);
  return ConicTo(&control, to, user);
}

struct Glyph {
  uint32_t codePoint;
  int16_t left, right, top, bottom, advance;
  std::vector<uint8_t> program;
};

void Put16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

// The invisible formatting characters (word joiner, isolates, deprecated
// shaping controls): drawn as nothing, taking no room.
bool IsInvisibleFormat(uint32_t cp) { return cp >= 8288 && cp <= 8303; }

// Every code point of the ranges gets a glyph, so that the built-in font
// covers all of them even where the source font has none: an invisible
// formatting character becomes an empty glyph without width, any other the
// font's missing-glyph box (glyph 0).
bool ConvertGlyph(FT_Face face, uint32_t cp, Glyph* glyph) {
  FT_UInt index = FT_Get_Char_Index(face, cp);
  if (index == 0 && IsInvisibleFormat(cp)) {
    glyph->codePoint = cp;
    glyph->left = glyph->right = glyph->top = glyph->bottom = glyph->advance = 0;
    glyph->program = {2, 1, 8};
    return true;
  }
  if (index == 0) tools::Note(kSpec, "no glyph for %u, using the missing-glyph box", cp);
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  Converter c;
  c.scale = kEmUnits * kStoreScale / face->units_per_EM;
  c.program.push_back(2);  // fill style 1: the run's colour
  c.program.push_back(1);
  FT_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
  if (slot->outline.n_points > 0 && FT_Outline_Decompose(&slot->outline, &funcs, &c) != 0) return false;
  c.program.push_back(8);
  glyph->codePoint = cp;
  glyph->program = std::move(c.program);
  glyph->advance = c.X(static_cast<double>(slot->metrics.horiAdvance));
  if (slot->outline.n_points > 0) {
    FT_BBox box;
    FT_Outline_Get_BBox(&slot->outline, &box);
    glyph->left = c.X(static_cast<double>(box.xMin));
    glyph->right = c.X(static_cast<double>(box.xMax));
    glyph->top = c.Y(static_cast<double>(box.yMax));
    glyph->bottom = c.Y(static_cast<double>(box.yMin));
  } else {
    glyph->left = glyph->right = glyph->top = glyph->bottom = 0;
  }
  if (c.overflow) tools::Note(kSpec, "glyph %u does not fit 16 bits", cp);
  return !c.overflow;
}

std::vector<uint8_t> BuildFont(const std::vector<Glyph>& glyphs) {
  std::vector<uint8_t> out = {'M', 'V', 'C', '4'};
  Put16(out, static_cast<int>(glyphs.size()));
  out.resize(12, 0);
  uint32_t offset = static_cast<uint32_t>(12 + 18 * glyphs.size());
  for (const Glyph& g : glyphs) {
    Put32(out, g.codePoint);
    Put16(out, g.left);
    Put16(out, g.right);
    Put16(out, g.top);
    Put16(out, g.bottom);
    Put16(out, g.advance);
    Put32(out, offset);
    offset += static_cast<uint32_t>(g.program.size());
  }
  for (const Glyph& g : glyphs) out.insert(out.end(), g.program.begin(), g.program.end());
  return out;
}

bool WriteSource(const char* path, const std::vector<uint8_t>& data, const char* fontName) {
  FILE* f = std::fopen(path, "w");
  if (!f) return false;
  std::fprintf(f,
               "// Generated by tools/mkfont from %s (licence in builtinfont_license.txt); do not edit.\n"
               "#include \"engine/graphics/text/builtinfont.h\"\n\n"
               "extern const unsigned char kBuiltInFontData[] = {\n",
               fontName);
  std::string line;
  for (size_t i = 0; i < data.size(); ++i) {
    line += std::to_string(data[i]) + ",";
    if (line.size() >= 100 || i + 1 == data.size()) {
      std::fprintf(f, "%s\n", line.c_str());
      line.clear();
    }
  }
  std::fprintf(f, "};\nextern const size_t kBuiltInFontSize = %zu;\n", data.size());
  return std::fclose(f) == 0;
}

bool WriteBinary(const char* path, const std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  tools::ToolArgs args;
  int status = 0;
  if (!tools::ParseCommandLine(kSpec, argc, argv, &args, &status)) return status;
  if (args.Positionals().size() != 1)
    return tools::UsageError(kSpec, args.Positionals().empty() ? "no font given" : "one font at a time");
  const char* sourceOut = args.Value("-o");
  const char* binaryOut = args.Value("-m");
  if (!sourceOut && !binaryOut) return tools::UsageError(kSpec, "nothing to write: give -o, -m or both");
  const char* input = args.Positionals()[0].c_str();
  std::string problem = tools::FileProblem(input);
  if (!problem.empty()) return tools::Fail(kSpec, "%s: %s", input, problem.c_str());
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0) return tools::Fail(kSpec, "cannot start FreeType");
  if (FT_New_Face(library, input, 0, &face) != 0) return tools::Fail(kSpec, "%s: not a font FreeType can read", input);
  std::vector<Glyph> glyphs;
  for (const auto& range : kRanges) {
    for (uint32_t cp = range[0]; cp <= range[1]; ++cp) {
      Glyph g;
      if (!ConvertGlyph(face, cp, &g)) {
        return tools::Fail(kSpec, "%s: cannot convert the glyph for %u", input, cp);
      }
      glyphs.push_back(std::move(g));
    }
  }
  std::vector<uint8_t> data = BuildFont(glyphs);
  std::string fontName = std::string(face->family_name) + " " + face->style_name;
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (sourceOut && !WriteSource(sourceOut, data, fontName.c_str()))
    return tools::Fail(kSpec, "cannot write %s: %s", sourceOut, tools::ErrnoReason(errno).c_str());
  if (binaryOut && !WriteBinary(binaryOut, data))
    return tools::Fail(kSpec, "cannot write %s: %s", binaryOut, tools::ErrnoReason(errno).c_str());
  std::printf("%zu glyphs, %zu bytes\n", glyphs.size(), data.size());
  return 0;
}
