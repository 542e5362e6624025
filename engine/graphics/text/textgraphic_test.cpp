#include "engine/graphics/text/textgraphic.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/text/textgraphic_testutil.h"
#include "engine/platform/enginescenario_testutil.h"

namespace {

struct Deleter {
  void operator()(TTextGraphic* g) const { TTextGraphic::Destroy(g); }
};
using TextPtr = std::unique_ptr<TTextGraphic, Deleter>;

class TextLayoutTest : public harness::EngineScenarioTest {
 protected:
  void SetUp() override {
    EngineScenarioTest::SetUp();
    fonts = std::make_unique<texttest::TestFonts>();
  }
  void TearDown() override {
    fonts.reset();
    EngineScenarioTest::TearDown();
  }

  static TextPtr Make(const std::string& text, int width, int height = 100, int alignment = 0, int size = 10) {
    return TextPtr(TTextGraphic::Create(text.c_str(), width, height, alignment, "fonts/test.mvec", size,
                                        TColor{0, 0, 0, 1}));
  }

  // The lines as the texts they show, a "|" between runs.
  static std::vector<std::string> Shown(const TTextGraphic& g) {
    std::vector<std::string> out;
    for (const TTextLine& line : g.GetLines()) {
      std::string s;
      for (size_t i = 0; i < line.runs.size(); ++i) {
        if (i) s += "|";
        const TTextRun& run = line.runs[i];
        if (run.end >= run.start) s += std::string(g.text.CStr() + run.start, static_cast<size_t>(run.end - run.start + 1));
      }
      out.push_back(s);
    }
    return out;
  }

  std::unique_ptr<texttest::TestFonts> fonts;
};

using Lines = std::vector<std::string>;

TEST_F(TextLayoutTest, WrapsAtBlanksAndInsideWordsThatDoNotFit) {
  // Each letter is 2 pixels; a line needs 2 pixels besides: a box 12 wide
  // holds five letters.
  struct Case {
    const char* text;
    int width;
    bool legacy;
    Lines lines;
  };
  const Case cases[] = {
      {"one two", 12, false, {"one", "two"}},
      {"one two", 40, false, {"one two"}},
      {"ab cd ef", 12, false, {"ab cd", "ef"}},
      {"abcdefgh", 12, false, {"abcde", "fgh"}},
      // With the old wrapping the character that overflows stays.
      {"abcdefgh", 12, true, {"abcdef", "gh"}},
      {"abcdefghijklmn", 12, false, {"abcde", "fghij", "klmn"}},
      // A box narrower than one letter still shows one letter a line.
      {"abc", 1, false, {"a", "b", "c"}},
      // The line breaks at the blank after a word that fits.
      {"abc defghijk", 12, false, {"abc", "defgh", "ijk"}},
      {"ab\ncd", 40, false, {"ab", "cd"}},
      {"ab<br>cd", 40, false, {"ab", "cd"}},
      // A tag after the blank is read again on the next line; the run
      // closed by it keeps the blank, the one after it is emptied.
      {"ab <b>cdef", 12, false, {"ab |", "|cdef"}},
  };
  for (const Case& c : cases) {
    SetLegacyLineWrap(c.legacy);
    TextPtr g = Make(c.text, c.width);
    EXPECT_EQ(Shown(*g), c.lines) << c.text << " in " << c.width;
  }
}

TEST_F(TextLayoutTest, TagsReadAgainAfterAWrapArePushedOnce) {
  TextPtr g = Make("ab <font size='20'>cd</font>", 12);
  ASSERT_EQ(g->GetLineCount(), 2);
  EXPECT_EQ(g->GetLines()[1].height, 20);
  // The font tag is read twice but pushed once: its closing tag empties the stack.
  EXPECT_EQ(g->markup.styleDepth, 0);
}

TEST_F(TextLayoutTest, AlignsLinesInTheBox) {
  // "ab" is 5 pixels wide: one pixel before the first glyph, two letters.
  struct Case {
    int alignment;
    const char* prefix;
    int x;
    float xOffset;
    int top;
    float yOffset;
  };
  const Case cases[] = {
      {0, "", 0, 1.5f, 0, 0},
      {TTextGraphic::kCentre, "", 20, -1.0f, 0, 0},
      {TTextGraphic::kRight, "", 39, -3.5f, 0, 0},
      {TTextGraphic::kMiddle, "", 0, 1.5f, 50, -5.0f},
      {TTextGraphic::kBottom | TTextGraphic::kRight, "", 39, -3.5f, 100, -10.0f},
      // Alignment tags end their line and rule the lines after.
      {0, "<right>", 39, -3.5f, 0, 0},
      {TTextGraphic::kRight, "<left>", 0, 1.5f, 0, 0},
      {0, "<center><right></right>", 20, -1.0f, 0, 0},
  };
  for (const Case& c : cases) {
    TextPtr g = Make(std::string(c.prefix) + "ab", 40, 100, c.alignment);
    ASSERT_GE(g->GetLineCount(), 1);
    const TTextLine& line = g->GetLines().back();
    EXPECT_EQ(line.x, c.x) << c.prefix << c.alignment;
    EXPECT_FLOAT_EQ(line.xOffset, c.xOffset) << c.prefix << c.alignment;
    EXPECT_EQ(g->top, c.top) << c.alignment;
    EXPECT_FLOAT_EQ(g->yOffset, c.yOffset + (c.prefix[0] ? 0.0f : 0.0f)) << c.alignment;
  }
}

TEST_F(TextLayoutTest, LineHeightsFollowSizesBreaksAndPads) {
  struct Case {
    const char* text;
    std::vector<int> heights;
  };
  const Case cases[] = {
      {"a<br>b", {10, 10}},
      {"a<br pad='5'>b", {15, 10}},
      {"<font size='20'>a</font>b<br>c", {20, 10}},
      {"<br>", {10}},        // the break counts as an item of the line
      {"<center>", {0}},     // an alignment tag alone gives no height
      {"a\n\nb", {10, 0, 10}},
  };
  for (const Case& c : cases) {
    TextPtr g = Make(c.text, 100);
    std::vector<int> heights;
    int sum = 0;
    for (const TTextLine& line : g->GetLines()) {
      heights.push_back(line.height);
      sum += line.height;
    }
    EXPECT_EQ(heights, c.heights) << c.text;
    EXPECT_EQ(g->textHeight, sum) << c.text;
  }
  // The ascent: (24 + the top margin of 6) font units at one quarter pixel each.
  TextPtr g = Make("a", 100);
  EXPECT_EQ(g->GetLines()[0].ascent, 30);
}

TEST_F(TextLayoutTest, GlyphsMissingFromTheFontComeFromTheFallback) {
  TVectorFont* test = GetFont("fonts/test.mvec");
  TVectorFont* fallback = GetFont(kFallbackFontName);
  TextPtr g = Make("aza", 100);
  EXPECT_EQ(Shown(*g), Lines{"a|z|a"});
  const std::vector<TTextRun>& runs = g->GetLines()[0].runs;
  EXPECT_EQ(runs[0].font, test);
  EXPECT_EQ(runs[1].font, fallback);
  EXPECT_EQ(runs[1].styleFont, test);
  EXPECT_EQ(runs[2].font, test);
  // "z" is 4 pixels wide in the fallback font.
  EXPECT_EQ(runs[1].xEnd - runs[1].xStart, 4);
  // A character in neither font takes no room.
  TextPtr missing = Make("aqa", 100);
  TextPtr plain = Make("aa", 100);
  EXPECT_EQ(missing->GetLines()[0].runs.back().xEnd, plain->GetLines()[0].runs.back().xEnd);
}

TEST_F(TextLayoutTest, FaceNamesMayOnlyNameTheGamesFonts) {
  TVectorFont* fallback = GetFont(kFallbackFontName);
  const char* refused[] = {"::etc/fonts/x.mvec", "user:x.mvec", "common:x.mvec", "desktop:x.mvec",
                           "/etc/passwd", "\\windows\\x.mvec", "../x.mvec", "fonts/../../x.mvec", "C:/x.mvec"};
  for (const char* name : refused) {
    scenario().ClearLog();
    TextPtr g = Make(std::string("<font face='") + name + "'>a", 100);
    EXPECT_EQ(g->GetLines()[0].runs.back().font, fallback) << name;
    EXPECT_TRUE(scenario().LogContains(std::string("Font name refused, using the default font: ") + name)) << name;
  }
  scenario().ClearLog();
  TextPtr g = Make("<font face='fonts/test.mvec'>a", 100);
  EXPECT_EQ(g->GetLines()[0].runs.back().font, GetFont("fonts/test.mvec"));
  EXPECT_TRUE(scenario().LogLines().empty());
}

TEST_F(TextLayoutTest, LinksAreFoundByPosition) {
  // Line 1: "ab" then the link "cd"; line 2 the link "ef".
  TextPtr g = Make("ab<a id='one'>cd</a><br><a id='two'>ef</a>", 100);
  ASSERT_EQ(g->GetLineCount(), 2);
  struct Case {
    float x, y;
    const char* link;
  };
  // Text starts 1.5 pixels in; "ab" takes pixels up to 5, "cd" 5 to 9.
  const Case cases[] = {
      {3, 5, ""},  {7, 5, "one"}, {7, 0, "one"}, {7, 9.9f, "one"}, {10.6f, 5, ""},
      {3, 15, "two"}, {7, 15, ""}, {3, 20, ""}, {3, -1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(g->GetLinkAt(TVec2(c.x, c.y), 0).CStr()), c.link) << c.x << "," << c.y;
  // A gap above each line counts as part of it.
  EXPECT_EQ(std::string(g->GetLinkAt(TVec2(3, 11), 2).CStr()), "two");
  TVec2 over(7, 5);
  EXPECT_TRUE(g->UpdateHoverLink(&over, 0));
  EXPECT_EQ(std::string(g->hoverLink.CStr()), "one");
  EXPECT_FALSE(g->UpdateHoverLink(&over, 0));
  EXPECT_TRUE(g->UpdateHoverLink(nullptr, 0));
  EXPECT_TRUE(g->hoverLink.IsEmpty());
}

TEST_F(TextLayoutTest, EmptyAndBlankTexts) {
  TextPtr empty = Make("", 100);
  EXPECT_EQ(empty->GetLineCount(), 0);
  EXPECT_EQ(empty->textHeight, 0);
  EXPECT_EQ(empty->left, 0);
  TRect none = empty->GetTextBounds(1.0f);
  EXPECT_EQ(none.left, 0);
  EXPECT_EQ(none.right, 0);
  EXPECT_EQ(none.bottom, 0);
  TextPtr blanks = Make("   ", 100);
  ASSERT_EQ(blanks->GetLineCount(), 1);
  EXPECT_EQ(blanks->GetLines()[0].height, 10);
  // Blanks that overflow stay: a blank is never carried to the next line.
  TextPtr many = Make("         ", 12);
  EXPECT_EQ(many->GetLineCount(), 2);
}

TEST_F(TextLayoutTest, BoundsOverflowAndScroll) {
  TextPtr g = Make("abc<br>a<br>abcd", 100, 25);
  TRect bounds = g->GetTextBounds(1.0f);
  EXPECT_EQ(bounds.left, 1);
  EXPECT_EQ(bounds.right, 10);  // 1.5 + 9 pixels of "abcd", truncated
  EXPECT_EQ(bounds.top, 0);
  EXPECT_EQ(bounds.bottom, 30);
  TRect doubled = g->GetTextBounds(2.0f);
  EXPECT_EQ(doubled.right, 21);
  EXPECT_EQ(doubled.bottom, 60);
  struct Case {
    int height;
    int gap;
    int overflow;
  };
  const Case cases[] = {{30, 0, 0}, {25, 0, 1}, {20, 0, 1}, {19, 0, 2}, {5, 0, 3}, {30, 1, 1}};
  for (const Case& c : cases) {
    g->height = c.height;
    EXPECT_EQ(g->GetOverflowLineCount(1.0f, c.gap), c.overflow) << c.height << " " << c.gap;
  }
  g->scroll = 2;
  EXPECT_EQ(std::string(g->GetLinkAt(TVec2(3, 5), 0).CStr()), "");
  EXPECT_EQ(g->GetTextBounds(1.0f).right, 10);
}

TEST_F(TextLayoutTest, SettersLayOutOnlyOnChangeButRotationAlways) {
  TextPtr g = Make("ab", 100);
  g->lines.clear();  // marks whether the next setter lays out
  g->SetText("ab");
  g->SetSize(10);
  g->SetFont("fonts/test.mvec");
  g->SetColor(TColor{0, 0, 0, 1});
  g->SetAlignment(0);
  EXPECT_EQ(g->GetLineCount(), 0);
  g->SetRotation(90, 3, 4);
  EXPECT_EQ(g->GetLineCount(), 1);
  EXPECT_NEAR(g->rotationSin, 1.0f, 1e-6);
  g->SetRotation(0.001f, 0, 0);  // close enough to upright to be exactly upright
  EXPECT_EQ(g->rotationCos, 1.0f);
  EXPECT_EQ(g->rotationSin, 0.0f);
  g->SetFont("");
  EXPECT_EQ(std::string(g->GetFont().CStr()), "__DEFAULT");
  // The built-in font's own glyphs measure the text now.
  EXPECT_NE(g->GetLines()[0].runs[0].font, GetFont("fonts/test.mvec"));
}

}  // namespace
