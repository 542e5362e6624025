/*
 * Tests TVectorFont against the built-in data and against small fonts that BuildFont assembles
 * from glyph tables, whose metrics can be worked out by hand. The built-in tests pin the exact set
 * of code points, check that lookup agrees with a linear scan, and check that each instance holds
 * its own copy of the data. The synthetic tests trace the ascent, descent, margin and fit-factor
 * arithmetic, loading through the file layer and the size limit. They also build one damaged
 * buffer for each validation rule, and each such buffer must leave an empty font and a specific
 * log line.
 */
#include "engine/graphics/text/vectorfont.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/text/builtinfont.h"
#include "engine/graphics/text/vectorfont_testutil.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/log.h"
#include "engine/platform/testfolder_testutil.h"

namespace {

using namespace mvectest;

// Fields are code point, left, right, top, bottom, advance and outline program. With "W" the
// ascent is 24; the descent is 6 from "g", because "_" is skipped and 197 lies above ASCII. Glyph
// 197, with top -34, and "_", with bottom 10, both overshoot the line box.
std::vector<TTestGlyph> SmallGlyphs() {
  return {
      {32, 0, 0, 0, 0, 8, {2, 1, 8}},
      {87, 0, 20, -24, 0, 22, Square(20)},    // "W" gives the ascent
      {95, 0, 16, 8, 10, 16, Square(2)},      // "_" is left out of the descent
      {103, 1, 12, -16, 6, 13.5f, Square(6)},  // "g" gives the descent
      {197, 0, 18, -34, 0, 19, Square(4)},    // taller than the line box
  };
}

// BuildFont produces a std::string, while the constructor takes a byte vector.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(VectorFontTest, BuiltInFontAnswersGlyphsAndMetrics) {
  std::unique_ptr<TVectorFont> font = TVectorFont::CreateBuiltIn();
  ASSERT_FALSE(font->IsEmpty());
  EXPECT_GT(font->GetGlyphCount(), 400);
  for (uint32_t cp : {32u, 65u, 87u, 126u, 161u, 233u, 255u, 710u, 732u, 8211u, 8364u, 8482u, 8579u}) {
    EXPECT_GE(font->FindGlyph(cp), 0) << cp;
  }
  for (uint32_t cp : {0u, 31u, 127u, 160u, 256u, 0x1F600u}) EXPECT_EQ(font->FindGlyph(cp), -1) << cp;
  // The binary search agrees with a plain scan everywhere.
  for (uint32_t cp = 0; cp < 9000; ++cp) {
    int expected = -1;
    for (int i = 0; i < font->GetGlyphCount(); ++i) {
      if (font->GetCodePoint(i) == cp) expected = i;
    }
    ASSERT_EQ(font->FindGlyph(cp), expected) << cp;
  }
  EXPECT_GT(font->GetAscent(), 15.0f);
  EXPECT_GT(font->GetDescent(), 3.0f);
  EXPECT_LT(font->GetDescent(), font->GetAscent());
  int w = font->FindGlyph('W');
  EXPECT_FLOAT_EQ(font->GetAscent(), -font->GetTop(w));
  EXPECT_GT(font->GetAdvance(w), font->GetAdvance(font->FindGlyph('i')));
  EXPECT_GT(font->GetRightExtent(w), font->GetLeftExtent(w));
  int space = font->FindGlyph(' ');
  EXPECT_GT(font->GetAdvance(space), 0);
  EXPECT_EQ(font->GetRightExtent(space), 0);
  // Every outline is a single-colour program in fill style 1.
  for (int i = 0; i < font->GetGlyphCount(); ++i) {
    const uint8_t* outline = font->GetOutline(i);
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline[0], kOutlineFillStyle);
    EXPECT_EQ(outline[1], 1);
  }
  EXPECT_EQ(font->GetOutline(font->FindGlyph('A'))[2], kOutlineMoveTo);
}

TEST(VectorFontTest, BuiltInFontCoversExactlyItsCodePoints) {
  const uint32_t ranges[][2] = {{32, 126},     {161, 255},   {710, 710},   {732, 732},
                                {8206, 8231}, {8234, 8303}, {8352, 8399}, {8448, 8579}};
  std::vector<uint32_t> expected;
  for (const auto& r : ranges) {
    for (uint32_t cp = r[0]; cp <= r[1]; ++cp) expected.push_back(cp);
  }
  // The eight ranges hold 95 + 95 + 1 + 1 + 26 + 70 + 48 + 132 = 468 code points. The test asserts
  // this first, so a mistake in the table shows up as a wrong count rather than as many
  // mismatches.
  ASSERT_EQ(expected.size(), 468u);
  std::unique_ptr<TVectorFont> font = TVectorFont::CreateBuiltIn();
  ASSERT_EQ(font->GetGlyphCount(), 468);
  for (int i = 0; i < 468; ++i) {
    EXPECT_EQ(font->GetCodePoint(i), expected[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(font->FindGlyph(expected[static_cast<size_t>(i)]), i);
  }
  // The glyph table ends where the first outline program begins.
  const unsigned char* first = kBuiltInFontData + 12 + 14;
  uint32_t firstOutline = first[0] | first[1] << 8 | first[2] << 16 | static_cast<uint32_t>(first[3]) << 24;
  // 12 + 468 × 18 = 8436, so the first outline program follows the glyph table directly.
  EXPECT_EQ(firstOutline, 8436u);
  EXPECT_EQ(font->FindGlyph(127), -1);
  EXPECT_EQ(font->FindGlyph(160), -1);
  EXPECT_EQ(font->FindGlyph(8232), -1);
  EXPECT_EQ(font->FindGlyph(8580), -1);
  // Invisible formatting characters take no room; symbols the source font
  // lacks still take some.
  for (uint32_t cp : {8203u, 8288u, 8294u}) EXPECT_FLOAT_EQ(font->GetAdvance(font->FindGlyph(cp)), 0.0f) << cp;
  for (uint32_t cp : {8364u, 8374u, 8458u}) EXPECT_GT(font->GetAdvance(font->FindGlyph(cp)), 5.0f) << cp;
}

// Plain letters must keep factor 1, and no factor may fall to zero or exceed 1. Out-of-range
// indices get the neutral answers: factor 1, advance 0 and a null outline.
TEST(VectorFontTest, BuiltInFitFactorsShrinkOnlyTallGlyphs) {
  std::unique_ptr<TVectorFont> font = TVectorFont::CreateBuiltIn();
  for (uint32_t cp = 'a'; cp <= 'z'; ++cp) EXPECT_FLOAT_EQ(font->GetFitFactor(font->FindGlyph(cp)), 1.0f) << cp;
  for (uint32_t cp = 'A'; cp <= 'Z'; ++cp) EXPECT_FLOAT_EQ(font->GetFitFactor(font->FindGlyph(cp)), 1.0f) << cp;
  int shrunk = 0;
  for (int i = 0; i < font->GetGlyphCount(); ++i) {
    float f = font->GetFitFactor(i);
    EXPECT_GT(f, 0.0f);
    EXPECT_LE(f, 1.0f);
    if (f < 1.0f) ++shrunk;
  }
  // Capitals with accents reach past the line box and are drawn smaller.
  EXPECT_GT(shrunk, 0);
  for (uint32_t cp : {192u, 197u, 201u, 220u}) EXPECT_LT(font->GetFitFactor(font->FindGlyph(cp)), 1.0f) << cp;
  EXPECT_FLOAT_EQ(font->GetFitFactor(-1), 1.0f);
  EXPECT_FLOAT_EQ(font->GetAdvance(-1), 0.0f);
  EXPECT_FLOAT_EQ(font->GetAdvance(font->GetGlyphCount()), 0.0f);
  EXPECT_EQ(font->GetOutline(-1), nullptr);
  EXPECT_EQ(font->GetOutline(font->GetGlyphCount()), nullptr);
}

TEST(VectorFontTest, EachBuiltInFontOwnsAFreshCopy) {
  std::unique_ptr<TVectorFont> a = TVectorFont::CreateBuiltIn();
  std::unique_ptr<TVectorFont> b = TVectorFont::CreateBuiltIn();
  EXPECT_NE(a->GetOutline(0), b->GetOutline(0));
  // 12 + 18 × count is where the first outline would lie inside the static array. A pointer that
  // differs from it shows that the font reads from its own copy.
  EXPECT_NE(a->GetOutline(0), kBuiltInFontData + 12 + 18 * a->GetGlyphCount());
  // Different addresses with the same leading bytes: the copies match in content.
  EXPECT_EQ(std::memcmp(a->GetOutline(0), b->GetOutline(0), 3), 0);
}

TEST(VectorFontTest, MetricsFollowTheGlyphTable) {
  TVectorFont font(Bytes(BuildFont(SmallGlyphs())), "fonts/small.mvec");
  ASSERT_EQ(font.GetGlyphCount(), 5);
  // Ascent 24 is the negated top of "W", and descent 6 is the bottom of "g". Together they give
  // 30, which the margin checks divide by the line fraction 0.8.
  EXPECT_FLOAT_EQ(font.GetAscent(), 24);
  EXPECT_FLOAT_EQ(font.GetDescent(), 6);
  EXPECT_NEAR(font.GetMargin(true), 0.15f * 30 / 0.8f, 1e-4);
  EXPECT_NEAR(font.GetMargin(false), 0.05f * 30 / 0.8f, 1e-4);
  EXPECT_FLOAT_EQ(GetLineFraction(), 1.0f - 0.15f - 0.05f);
  int g = font.FindGlyph('g');
  EXPECT_EQ(g, 3);
  EXPECT_FLOAT_EQ(font.GetAdvance(g), 13.5f);
  EXPECT_FLOAT_EQ(font.GetLeftExtent(g), 1);
  EXPECT_FLOAT_EQ(font.GetRightExtent(g), 12);
  EXPECT_FLOAT_EQ(font.GetTop(g), -16);
  EXPECT_FLOAT_EQ(font.GetBottom(g), 6);
  EXPECT_FLOAT_EQ(font.GetFitFactor(g), 1.0f);
  float top = 24 + font.GetMargin(true);
  float bottom = 6 + font.GetMargin(false);
  // 24 + 5.625 = 29.625 against a height of 34. The overshoot above the baseline sets the factor.
  EXPECT_NEAR(font.GetFitFactor(font.FindGlyph(197)), top / 34, 1e-5);
  // 6 + 1.875 = 7.875 against a depth of 10. The overshoot below the baseline sets the factor even
  // for "_", which is left out of the descent.
  EXPECT_NEAR(font.GetFitFactor(font.FindGlyph('_')), bottom / 10, 1e-5);
  EXPECT_EQ(font.GetOutline(font.FindGlyph(' '))[2], kOutlineEnd);
}

// Without "W" the ascent becomes 34. The top of the line box is then 34 plus a margin, so glyph
// 197 fits and keeps factor 1.
TEST(VectorFontTest, WithoutAWGlyphTheAscentIsTheTallestGlyph) {
  std::vector<TTestGlyph> glyphs = SmallGlyphs();
  glyphs.erase(glyphs.begin() + 1);  // the "W"
  TVectorFont font(Bytes(BuildFont(glyphs)), "fonts/small.mvec");
  ASSERT_EQ(font.GetGlyphCount(), 4);
  EXPECT_FLOAT_EQ(font.GetAscent(), 34);  // the tallest glyph
  EXPECT_FLOAT_EQ(font.GetFitFactor(font.FindGlyph(197)), 1.0f);
}

TEST(VectorFontTest, FileWrittenByTheTestLoadsThroughTheFileLayer) {
  TTestFolder folder;
  folder.Write("assets/fonts/small.mvec", BuildFont(SmallGlyphs()));
  BuildFileMap();
  // The name differs in case from the file that was written, yet the load is expected to find it.
  std::unique_ptr<TVectorFont> font = TVectorFont::Load("fonts/SMALL.mvec");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetGlyphCount(), 5);
  EXPECT_FLOAT_EQ(font->GetAscent(), 24);
  EXPECT_EQ(font->FindGlyph(87), 1);
  // A missing file fails quietly so that callers can fall back.
  TLogCapture log;
  EXPECT_EQ(TVectorFont::Load("fonts/missing.mvec"), nullptr);
  // An empty capture shows that a file that cannot be opened produces no log line.
  EXPECT_TRUE(log.Lines().empty());
}

TEST(VectorFontTest, OversizedFileIsRefusedBeforeReading) {
  TTestFolder folder;
  folder.Write("assets/fonts/huge.mvec", "MVC4");
  // The file is extended to one byte past the limit. ReadFontFile must refuse it from the reported
  // size alone and leave the output empty.
  ASSERT_EQ(truncate(folder.Path("assets/fonts/huge.mvec").c_str(), kVectorFontMaxFileSize + 1), 0);
  BuildFileMap();
  TLogCapture log;
  std::vector<uint8_t> data;
  EXPECT_FALSE(TVectorFont::ReadFontFile("fonts/huge.mvec", &data));
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(log.Contains("Vector font file too large: fonts/huge.mvec"));
}

// Offsets into a font built from SmallGlyphs().
constexpr size_t kFirstRecord = 12;
// Outline programs begin right after the 12-byte header and five 18-byte records, at byte 102.
constexpr size_t kOutlines = 12 + 18 * 5;

// A case pairs a label, a function that damages a good font's bytes, and text that the log must
// contain.
struct TDamageCase {
  const char* what;
  std::string (*damage)(std::string);
  const char* logged;
};

std::string SetU16(std::string s, size_t at, int v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  return s;
}

std::string SetU32(std::string s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

TEST(VectorFontTest, DamagedDataLeavesAnEmptyFontAndALogLine) {
  // Rules covered: the magic, the 12-byte header, the table length (12 glyphs need 228 bytes;
  // cutting the data to 101 bytes breaks the table that ends at 102), an outline offset at or past
  // the end, truncated or unknown programs, two consecutive new-group opcodes, and a second code
  // point of 20, or one equal to the first (32), which breaks strict ordering.
  const TDamageCase cases[] = {
      {"wrong magic", [](std::string s) { return s.replace(0, 4, "MVC3"); }, "does not begin with MVC4"},
      {"only the magic", [](std::string) { return std::string("MVC4"); }, "header is cut short"},
      {"short header", [](std::string) { return std::string("MVC4\x01\x00", 6); }, "header is cut short"},
      {"count past the end", [](std::string s) { return SetU16(s, 4, 12); }, "12 glyphs need"},
      {"absurd count", [](std::string s) { return SetU16(s, 4, 65535); }, "65535 glyphs need"},
      {"table cut short", [](std::string s) { return s.substr(0, kOutlines - 1); }, "glyphs need"},
      {"offset past the end", [](std::string s) { return SetU32(s, kFirstRecord + 14, 0x7FFFFFF0u); },
       "malformed"},
      {"offset at the end", [](std::string s) { return SetU32(s, kFirstRecord + 14, static_cast<uint32_t>(s.size())); },
       "malformed"},
      {"outline without end", [](std::string s) { return s.substr(0, s.size() - 1); }, "malformed"},
      {"operand past the end", [](std::string s) { return s.substr(0, s.size() - 2); }, "malformed"},
      {"unknown opcode", [](std::string s) { s[kOutlines + 2] = 9; return s; }, "malformed"},
      {"opcode zero", [](std::string s) { s[kOutlines] = 0; return s; }, "malformed"},
      {"two new groups", [](std::string s) { s[kOutlines] = 1; s[kOutlines + 1] = 1; return s; }, "malformed"},
      {"unsorted code points", [](std::string s) { return SetU32(s, kFirstRecord + 18, 20); }, "out of order"},
      {"repeated code point", [](std::string s) { return SetU32(s, kFirstRecord + 18, 32); }, "out of order"},
  };
  const std::string good = BuildFont(SmallGlyphs());
  // The undamaged bytes must give all five glyphs, so each failure below comes from its own damage
  // alone.
  ASSERT_EQ(TVectorFont(Bytes(good), "fonts/small.mvec").GetGlyphCount(), 5);
  for (const TDamageCase& c : cases) {
    TLogCapture log;
    TVectorFont font(Bytes(c.damage(good)), "fonts/small.mvec");
    EXPECT_TRUE(font.IsEmpty()) << c.what;
    EXPECT_EQ(font.GetGlyphCount(), 0) << c.what;
    EXPECT_EQ(font.FindGlyph(87), -1) << c.what;
    EXPECT_EQ(font.FindGlyph(32), -1) << c.what;
    EXPECT_EQ(font.GetOutline(0), nullptr) << c.what;
    EXPECT_FLOAT_EQ(font.GetAdvance(0), 0) << c.what;
    EXPECT_FLOAT_EQ(font.GetFitFactor(0), 1) << c.what;
    // Matching on part of the line lets one expected text serve several kinds of damage.
    EXPECT_TRUE(log.Contains(c.logged)) << c.what;
  }
  // No data at all is simply an empty font.
  TVectorFont none(std::vector<uint8_t>(), "fonts/none.mvec");
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_FLOAT_EQ(none.GetAscent(), 0);
}

// Each file is written below assets/ and loaded by its name without that prefix.
struct TNamedDamageCase {
  const char* file;  // below assets/, loaded by this name
  std::string data;
  std::string line;  // the one line logged
};

// With the game's default font damaged every text is blank: the line alone
// must say which file it was.
TEST(VectorFontTest, DamagedFileIsNamedInItsLogLine) {
  const std::string good = BuildFont(SmallGlyphs());
  const std::string size = std::to_string(good.size());
  // Each damaged file must still load as a non-null but empty font, and it must log exactly one
  // line, compared whole, that starts with the font's file name.
  const TNamedDamageCase cases[] = {
      {"fonts/default.mvec", std::string(good).replace(0, 4, "MVC3"),
       "Vector font data damaged: fonts/default.mvec: it does not begin with MVC4"},
      {"fonts/header.mvec", "MVC4\x01", "Vector font data damaged: fonts/header.mvec: the header is cut short"},
      {"fonts/count.mvec", SetU16(good, 4, 12),
       "Vector font data damaged: fonts/count.mvec: 12 glyphs need 228 bytes, the data has " + size},
      {"fonts/order.mvec", SetU32(good, kFirstRecord + 18, 20),
       "Vector font data damaged: fonts/order.mvec: glyph 1 (code point 20) is out of order"},
      {"menu/title.mvec", SetU32(good, kFirstRecord + 14, 0x7FFFFFF0u),
       "Vector font data damaged: menu/title.mvec: the outline of code point 32 at offset 2147483632 is malformed"},
  };
  TTestFolder folder;
  for (const TNamedDamageCase& c : cases) folder.Write(std::string("assets/") + c.file, c.data);
  BuildFileMap();
  for (const TNamedDamageCase& c : cases) {
    TLogCapture log;
    std::unique_ptr<TVectorFont> font = TVectorFont::Load(c.file);
    ASSERT_NE(font, nullptr) << c.file;
    EXPECT_TRUE(font->IsEmpty()) << c.file;
    EXPECT_EQ(log.Lines(), std::vector<std::string>{c.line}) << c.file;
  }
}

struct TOutlineCase {
  std::vector<uint8_t> program;
  size_t length;
};

// Each case gives a program and the length expected back, where 0 means rejected.
TEST(VectorFontTest, CheckOutlineMeasuresWellFormedPrograms) {
  // The long program is counted as 1 + 2 + 2 + 4 + 5 + 5 + 9 + 1 = 29 bytes, and the trailing 99
  // is not counted. The failing cases cover an empty buffer, operands cut short, an end opcode
  // swallowed by a curve, opcode 9, and a second new-group opcode.
  const TOutlineCase cases[] = {
      {{8}, 1},
      {{2, 1, 8}, 3},
      {{1, 2, 1, 3, 0, 7, 255, 0, 0, 4, 0, 0, 0, 0, 5, 1, 0, 1, 0, 6, 1, 0, 1, 0, 2, 0, 2, 0, 8, 99}, 29},
      {{}, 0},
      {{2, 1}, 0},
      {{4, 0, 0, 0}, 0},
      {{6, 0, 0, 0, 0, 0, 0, 0, 8}, 0},  // the curve swallows the end opcode
      {{9, 8}, 0},
      {{1, 1, 8}, 0},
  };
  for (const TOutlineCase& c : cases) {
    EXPECT_EQ(TVectorFont::CheckOutline(c.program.data(), c.program.size()), c.length) << c.program.size();
  }
}

}  // namespace
