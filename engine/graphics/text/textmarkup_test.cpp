#include "engine/graphics/text/textmarkup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// What a whole text did to the parser, read the way the layout reads it.
struct TParsed {
  std::string shown;  // the characters that are displayed (ASCII in these tests)
  TMarkupState state;
  int lineBreaks = 0;
  int pad = 0;
  bool cursor = false;
  bool alignmentChanged = false;
  int tab = 0;
  int tags = 0;
};

TParsed Parse(const char* text) {
  TParsed p;
  p.state.Reset();
  p.state.styles[0].face = "base";
  p.state.styles[0].size = 20;
  p.state.styles[0].colour = TColor{0.25f, 0.5f, 0.75f, 1.0f};
  int length = static_cast<int>(std::strlen(text));
  int pos = 0;
  while (pos < length) {
    TMarkupOutputs out;
    if (TextMarkupParse(p.state, text + pos, out)) {
      EXPECT_GT(out.consumed, 0);
      pos += out.consumed;
      ++p.tags;
      if (out.lineBreak) ++p.lineBreaks;
      if (out.pad) p.pad = out.pad;
      if (out.cursor) p.cursor = true;
      if (out.alignmentChanged) p.alignmentChanged = true;
      if (out.tab) p.tab = out.tab;
      continue;
    }
    unsigned c = MarkupDecodeChar(text, pos);
    p.shown += static_cast<char>(c < 128 ? c : '?');
    ++pos;
  }
  return p;
}

void ExpectColour(const TColor& c, float r, float g, float b, float a, const char* what) {
  EXPECT_FLOAT_EQ(c.r, r) << what;
  EXPECT_FLOAT_EQ(c.g, g) << what;
  EXPECT_FLOAT_EQ(c.b, b) << what;
  EXPECT_FLOAT_EQ(c.a, a) << what;
}

TEST(TextMarkupTest, NewAndResetStatesHaveTheStartValues) {
  TMarkupState s;
  EXPECT_EQ(s.styleDepth, 0);
  EXPECT_EQ(s.styles[0].size, 16);
  EXPECT_TRUE(s.styles[0].face.IsEmpty());
  ExpectColour(s.styles[0].colour, 0, 0, 0, 0, "style");
  EXPECT_EQ(s.alignStack[0], -1);
  EXPECT_EQ(s.CurrentAlignment(), -1);
  EXPECT_FALSE(s.bold || s.italic || s.underline);
  EXPECT_EQ(s.outlineSize, 0);
  s.bold = true;
  s.styleDepth = 5;
  s.linkId = "x";
  s.Reset();
  EXPECT_FALSE(s.bold);
  EXPECT_EQ(s.styleDepth, 0);
  EXPECT_TRUE(s.linkId.IsEmpty());
}

struct TFlagCase {
  const char* text;
  const char* shown;
  bool bold, italic, underline;
  int lineBreaks;
  int tags;
};

TEST(TextMarkupTest, TagsMatchByNamePrefixToSetFlagsAndCountBreaks) {
  const TFlagCase cases[] = {
      {"plain", "plain", false, false, false, 0, 0},
      {"<b>bold", "bold", true, false, false, 0, 1},
      {"<b>x</b>y", "xy", false, false, false, 0, 2},
      {"<i>x", "x", false, true, false, 0, 1},
      {"<i>x</i>", "x", false, false, false, 0, 2},
      {"<u>x", "x", false, false, true, 0, 1},
      {"<u>x</u>", "x", false, false, false, 0, 2},
      {"<B>x", "x", true, false, false, 0, 1},
      // Names are prefixes tried in order: big and bx are "b", img is "i".
      {"<big>x", "x", true, false, false, 0, 1},
      {"<bx>x", "x", true, false, false, 0, 1},
      {"<img src='a.png'>x", "x", false, true, false, 0, 1},
      // Blanks are dropped before the names are tried: "b r" is "br".
      {"<b r>x", "x", false, false, false, 1, 1},
      {"<bra>x", "x", false, false, false, 1, 1},
      {"</pre>x", "x", false, false, false, 1, 1},
      {"<underline>x", "x", false, false, true, 0, 1},
      // "a" comes before "b": a tag named ab is a link, not bold.
      {"<ab>x", "x", false, false, false, 0, 1},
      {"<b></bold>x", "x", false, false, false, 0, 2},
      {"a<br>b", "ab", false, false, false, 1, 1},
      {"a</p>b", "ab", false, false, false, 1, 1},
      {"a<BR>b<br >c", "abc", false, false, false, 2, 2},
      // Unknown tags are consumed and change nothing.
      {"<p>x<zzz>y<>z", "xyz", false, false, false, 0, 3},
      // An unclosed tag is ordinary text.
      {"<b", "<b", false, false, false, 0, 0},
      {"x<b y", "x<b y", false, false, false, 0, 0},
      // Escapes: a backslash makes the next character literal.
      {"\\<b>x", "<b>x", false, false, false, 0, 0},
      {"a\\\\<b>c", "a\\c", true, false, false, 0, 1},
      {"end\\", "end\\", false, false, false, 0, 0},
  };
  for (const TFlagCase& c : cases) {
    TParsed p = Parse(c.text);
    EXPECT_EQ(p.shown, c.shown) << c.text;
    EXPECT_EQ(p.state.bold, c.bold) << c.text;
    EXPECT_EQ(p.state.italic, c.italic) << c.text;
    EXPECT_EQ(p.state.underline, c.underline) << c.text;
    EXPECT_EQ(p.lineBreaks, c.lineBreaks) << c.text;
    EXPECT_EQ(p.tags, c.tags) << c.text;
  }
}

struct TFontCase {
  const char* text;
  int depth;
  const char* face;
  int size;
  float r, g, b, a;
};

TEST(TextMarkupTest, FontTagsSetStyles) {
  const float k128 = 128.0f / 255.0f;
  const TFontCase cases[] = {
      {"<font size='30'>x", 1, "base", 30, 0.25f, 0.5f, 0.75f, 1.0f},
      {"<font color='#00ff00'>x", 1, "base", 20, 0, 1, 0, 1},
      {"<font color='00ff0080'>x", 1, "base", 20, 0, 1, 0, k128},
      // Nine characters with the "#": read as red, green, blue.
      {"<font color='#00ff0080'>x", 1, "base", 20, 1, 0, k128, 1},
      {"<font color=\"ff0000\" size=\"12\">x", 1, "base", 12, 1, 0, 0, 1},
      // Capitals in names work; values keep their case up to the first blank.
      {"<FONT SIZE='20' FACE='Arial'>x", 1, "Arial", 20, 0.25f, 0.5f, 0.75f, 1.0f},
      {"<font face='Times New Roman'>x", 1, "Times new roman", 20, 0.25f, 0.5f, 0.75f, 1.0f},
      // A size without digits reads as 0.
      {"<font size='big'>x", 1, "base", 0, 0.25f, 0.5f, 0.75f, 1.0f},
      {"<font size='20'><font color='ff0000'>x", 2, "base", 20, 1, 0, 0, 1},
      {"<font size='20'><font color='ff0000'>x</font>", 1, "base", 20, 0.25f, 0.5f, 0.75f, 1.0f},
      {"<font size='20'></font></font></font>x", 0, "base", 20, 0.25f, 0.5f, 0.75f, 1.0f},
      // An attribute without both quotes is absent.
      {"<font size=25>x", 1, "base", 20, 0.25f, 0.5f, 0.75f, 1.0f},
      // Eight characters, the "#" counted: #00ff008 is 0x00ff008, read as RGBA.
      {"<font color='#00ff008'>x", 1, "base", 20, 0, 15 / 255.0f, 240 / 255.0f, 8 / 255.0f},
      // The "%x" rule takes a 0x prefix: 0x00ff00 has eight characters.
      {"<font color='0x00ff00'>x", 1, "base", 20, 0, 0, 1, 0},
      {"<font color='abc'>x", 1, "base", 20, 0, 10 / 255.0f, 188 / 255.0f, 1},
      // Colours without hexadecimal digits change nothing.
      {"<font color='zz' size='9'>x", 1, "base", 9, 0.25f, 0.5f, 0.75f, 1.0f},
      {"<font color='#'>x", 1, "base", 20, 0.25f, 0.5f, 0.75f, 1.0f},
      {"<font color=''>x", 1, "base", 20, 0.25f, 0.5f, 0.75f, 1.0f},
      {"<font color='ff0000'><font color='#xyz'>x", 2, "base", 20, 1, 0, 0, 1},
  };
  for (const TFontCase& c : cases) {
    TParsed p = Parse(c.text);
    EXPECT_EQ(p.state.styleDepth, c.depth) << c.text;
    const TTextStyle& s = p.state.CurrentStyle();
    EXPECT_STREQ(s.face.CStr(), c.face) << c.text;
    EXPECT_EQ(s.size, c.size) << c.text;
    ExpectColour(s.colour, c.r, c.g, c.b, c.a, c.text);
  }
}

TEST(TextMarkupTest, DeepFontNestingStoresNothingPastTheStack) {
  std::string text;
  for (int i = 1; i <= 33; ++i) text += "<font size='" + std::to_string(i) + "'>";
  TParsed p = Parse(text.c_str());
  EXPECT_EQ(p.state.styleDepth, 33);
  EXPECT_EQ(p.state.styles[31].size, 31);
  // Past the stack the last entry stands for the current style.
  EXPECT_EQ(p.state.CurrentStyle().size, 31);
  for (int i = 0; i < 33; ++i) text += "</font>";
  p = Parse(text.c_str());
  EXPECT_EQ(p.state.styleDepth, 0);
  EXPECT_EQ(p.state.CurrentStyle().size, 20);
}

struct TAlignCase {
  const char* text;
  int depth;
  int current;
  bool changed;
};

TEST(TextMarkupTest, AlignmentTagsPushAndPop) {
  const TAlignCase cases[] = {
      {"x", 0, -1, false},
      {"<center>x", 1, kMarkupAlignCentre, true},
      {"<left>x", 1, kMarkupAlignLeft, true},
      {"<right>x", 1, kMarkupAlignRight, true},
      {"<center><right>x", 2, kMarkupAlignRight, true},
      {"<center><right></left>x", 1, kMarkupAlignCentre, true},
      {"<center></right>x", 0, -1, true},
      {"</center></center>x", 0, -1, true},
  };
  for (const TAlignCase& c : cases) {
    TParsed p = Parse(c.text);
    EXPECT_EQ(p.state.alignDepth, c.depth) << c.text;
    EXPECT_EQ(p.state.CurrentAlignment(), c.current) << c.text;
    EXPECT_EQ(p.alignmentChanged, c.changed) << c.text;
  }
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += i == 30 ? "<right>" : "<center>";
  TParsed p = Parse(deep.c_str());
  EXPECT_EQ(p.state.alignDepth, 40);
  EXPECT_EQ(p.state.alignStack[30], kMarkupAlignCentre);
  EXPECT_EQ(p.state.alignStack[31], kMarkupAlignRight);
  // Pushes past the stack store nothing; the last entry stands for the top.
  EXPECT_EQ(p.state.CurrentAlignment(), kMarkupAlignRight);
}

TEST(TextMarkupTest, LongerNamesMatchTheirOwnTags) {
  TParsed p = Parse("<tabs pos='3'>x");
  EXPECT_EQ(p.tab, 12);
  p = Parse("<fonts size='5'>x");
  EXPECT_EQ(p.state.styleDepth, 1);
  EXPECT_EQ(p.state.CurrentStyle().size, 5);
  p = Parse("<outlined>x");
  EXPECT_FLOAT_EQ(p.state.outlineSize, 2);
  p = Parse("<right-x>x");
  EXPECT_EQ(p.state.CurrentAlignment(), kMarkupAlignRight);
  p = Parse("<a id='k'>x</a b>y");
  EXPECT_TRUE(p.state.linkId.IsEmpty());
}

TEST(TextMarkupTest, LinksTakeIdAndColour) {
  TParsed p = Parse("<a id='shop'>x");
  EXPECT_STREQ(p.state.linkId.CStr(), "shop");
  ExpectColour(p.state.linkColour, 0.25f, 0.5f, 0.75f, 1.0f, "style colour");

  p = Parse("<a id='Shop' color='#0000ff'>x");
  EXPECT_STREQ(p.state.linkId.CStr(), "Shop");
  ExpectColour(p.state.linkColour, 0, 0, 1, 1, "link colour");

  p = Parse("<font color='ff0000'><a id='k'>x");
  ExpectColour(p.state.linkColour, 1, 0, 0, 1, "nested style colour");

  // An unreadable colour leaves the link colour as it was.
  p = Parse("<a color='ff0000'>x<a id='next' color='none'>y");
  EXPECT_STREQ(p.state.linkId.CStr(), "next");
  ExpectColour(p.state.linkColour, 1, 0, 0, 1, "unreadable link colour");

  p = Parse("<a id='shop' color='00ff00'>x</a>y");
  EXPECT_TRUE(p.state.linkId.IsEmpty());
  ExpectColour(p.state.linkColour, 0.25f, 0.5f, 0.75f, 1.0f, "after close");
}

TEST(TextMarkupTest, OutlineTagSetsWidthAndColourAndItsCloseClearsThem) {
  TParsed p = Parse("<outline color='ff0000' size='3'>x");
  EXPECT_FLOAT_EQ(p.state.outlineSize, 3);
  ExpectColour(p.state.outlineColour, 1, 0, 0, 1, "outline");
  // Without attributes: width 2, the previous colour stays.
  p = Parse("<outline color='ff0000' size='3'><outline>x");
  EXPECT_FLOAT_EQ(p.state.outlineSize, 2);
  ExpectColour(p.state.outlineColour, 1, 0, 0, 1, "kept");
  p = Parse("<outline color='00ff00'><outline color='#' size='4'>x");
  EXPECT_FLOAT_EQ(p.state.outlineSize, 4);
  ExpectColour(p.state.outlineColour, 0, 1, 0, 1, "unreadable outline colour");
  p = Parse("<outline color='ff0000'>x</outline>");
  EXPECT_FLOAT_EQ(p.state.outlineSize, 0);
  ExpectColour(p.state.outlineColour, 0, 0, 0, 0, "cleared");
}

TEST(TextMarkupTest, BreakPadCursorAndTabReachTheOutputsAndTabIsClearedEveryCall) {
  TParsed p = Parse("a<br pad='5'>b");
  EXPECT_EQ(p.lineBreaks, 1);
  EXPECT_EQ(p.pad, 5);
  p = Parse("ab<cursor>c");
  EXPECT_TRUE(p.cursor);
  EXPECT_EQ(p.shown, "abc");
  p = Parse("a<tab pos='40'>b");
  EXPECT_EQ(p.tab, 160);
  // The tab output is cleared by every call; the others only ever set.
  TMarkupState state;
  TMarkupOutputs out;
  out.tab = 7;
  out.cursor = true;
  EXPECT_TRUE(TextMarkupParse(state, "<b>", out));
  EXPECT_EQ(out.tab, 0);
  EXPECT_TRUE(out.cursor);
  EXPECT_EQ(out.consumed, 3);
  out.tab = 7;
  EXPECT_FALSE(TextMarkupParse(state, "b>", out));
  EXPECT_EQ(out.tab, 0);
  // Absurd numbers clamp instead of overflowing.
  p = Parse("<tab pos='99999999999'>x");
  EXPECT_GT(p.tab, 0);
}

struct TReadCase {
  const char* text;
  int consumed;
  const char* tag;
};

TEST(TextMarkupTest, ReadTagLowersAllButValuesDropsUnquotedBlanksAndNeedsTheClosingBracket) {
  const TReadCase cases[] = {
      {"<b>rest", 3, "<b>"},
      {"<A  ID='X'>", 11, "<aid='X'>"},
      {"<font face='Times New Roman'>", 29, "<fontface='Times new roman'>"},
      {"<font color=AbC d>", 18, "<fontcolor=AbCd>"},
      {"<b", 0, ""},
      {"b>", 0, ""},
      {"", 0, ""},
  };
  for (const TReadCase& c : cases) {
    char buffer[kMarkupTagBufferSize];
    EXPECT_EQ(MarkupReadTag(c.text, buffer), c.consumed) << c.text;
    EXPECT_STREQ(buffer, c.tag) << c.text;
  }
}

TEST(TextMarkupTest, OverlongTagStopsAt128Characters) {
  std::string text = "<b" + std::string(200, 'x') + ">after";
  char buffer[kMarkupTagBufferSize];
  EXPECT_EQ(MarkupReadTag(text.c_str(), buffer), 128);
  EXPECT_EQ(std::strlen(buffer), 128u);
  // The tag still counts (bold) and the rest of it is shown as text.
  TParsed p = Parse(text.c_str());
  EXPECT_TRUE(p.state.bold);
  EXPECT_EQ(p.shown, std::string(74, 'x') + ">after");
  // Dropped blanks do not count toward the 128.
  std::string spaced = "<b" + std::string(300, ' ') + ">";
  EXPECT_EQ(MarkupReadTag(spaced.c_str(), buffer), 303);
  EXPECT_STREQ(buffer, "<b>");
}

struct TAttrCase {
  const char* tag;
  const char* name;
  bool found;
  const char* value;
};

TEST(TextMarkupTest, AttributesAreFoundBySearching) {
  const TAttrCase cases[] = {
      {"<fontsize='12'color='ff'>", "size", true, "12"},
      {"<fontsize='12'color='ff'>", "color", true, "ff"},
      {"<fontsize=\"12\">", "size", true, "12"},
      {"<fontsize='12'>", "face", false, ""},
      {"<fontsize=12>", "size", false, ""},
      {"<fontsize='12>", "size", false, ""},
      // The first occurrence of the name anywhere, even inside another value.
      {"<aid='size'size='9'>", "size", true, "size="},
      // An opening double quote may close with a single one.
      {"<fontsize=\"7'>", "size", true, "7"},
  };
  for (const TAttrCase& c : cases) {
    char buffer[kMarkupTagBufferSize];
    EXPECT_EQ(MarkupGetAttribute(c.tag, c.name, buffer, sizeof(buffer)), c.found) << c.tag << " " << c.name;
    if (c.found) {
      EXPECT_STREQ(buffer, c.value) << c.tag << " " << c.name;
    }
  }
  char small[3];
  EXPECT_TRUE(MarkupGetAttribute("<aid='longvalue'>", "id", small, sizeof(small)));
  EXPECT_STREQ(small, "lo");
}

struct TUtf8Case {
  const char* text;
  unsigned cp;
  int last;  // position after decoding at 0
};

TEST(TextMarkupTest, Utf8DecodeTakesTheLengthFromTheLeadByteAlone) {
  const TUtf8Case cases[] = {
      {"A", 'A', 0},
      {"\xC3\xA9", 0xE9, 1},
      {"\xE2\x82\xAC", 0x20AC, 2},
      {"\xF0\x9F\x98\x80", 0x1F600, 3},
      {"\x80", 0x80, 0},       // a stray continuation byte is its own value
      {"\xC3\x41", 0xC1, 1},   // continuation bytes are not tested
      {"\xE2\x82", 0xE2, 0},   // cut short by the end: the lead byte alone
      {"\xF0", 0xF0, 0},
  };
  for (const TUtf8Case& c : cases) {
    int pos = 0;
    EXPECT_EQ(Utf8Decode(c.text, pos), c.cp) << c.text;
    EXPECT_EQ(pos, c.last) << c.text;
  }
}

TEST(TextMarkupTest, Utf8CountAndStepBackMoveByWholeCharacters) {
  EXPECT_EQ(Utf8CharCount(""), 0);
  EXPECT_EQ(Utf8CharCount("abc"), 3);
  EXPECT_EQ(Utf8CharCount("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 4);
  EXPECT_EQ(Utf8CharCount("a\xF0"), 2);  // a lead byte at the end never steps past it

  const char* text = "a\xC3\xA9\xE2\x82\xAC" "b";
  const int steps[][2] = {{0, 0}, {1, 1}, {3, 2}, {6, 3}, {7, 1}, {2, 1}, {5, 2}};
  for (const auto& s : steps) EXPECT_EQ(Utf8PrevCharLength(s[0], text), s[1]) << s[0];
}

}  // namespace
