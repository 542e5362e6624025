/*
 * Tests the key-table reader against a live script state. Each test runs a Lua chunk that sets
 * gCurrentDefaultStyle and a global description table, reads that table through ReadStyle either
 * as a TWindowStyle or as a plain table handle, and compares the filled struct and the reports
 * gathered by Capture. Table() hands out handles and keeps them in mHandles until TearDown deletes
 * them, before the script fixture tears down. gReports is shared by every test and is cleared in
 * SetUp and again before each looped case, so each expectation on it counts only that case's
 * reports.
 */
#include "engine/ui/stylekeys.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/script/luatable.h"
#include "engine/script/script.h"
#include "engine/script/scriptfixture_testutil.h"
#include "engine/ui/windowstyle.h"

namespace {

// Every member type a key table can fill.
struct Looks {
  // The starting values differ from every default in the key tables below, so an assertion can
  // tell a member the read never reached (still -100) from one set to a default.
  int truncated = -100;
  int rounded = -100;
  float single = -100;
  double number = -100;
  uint32_t millis = 12345;
  bool flag = false;
  TStr text = "unset";
  TStr label = "unset";
  TColor colour{9, 9, 9, 9};
  TVec2 offset{-100, -100};
  std::unique_ptr<TLuaTable> table;
  std::unique_ptr<TLuaTable> handle;
  int after = -100;
};

// Every entry reads the same key "v", so one Lua value is seen through each conversion. The
// defaults (7, "seven", "#seven") show up only in the nil case.
constexpr TStyleKey<Looks> kScalarKeys[] = {
    StyleInt("v", &Looks::truncated, 7),      StyleRound("v", &Looks::rounded, 7.0),
    StyleFloat("v", &Looks::single, 7.0),     StyleDouble("v", &Looks::number, 7.0),
    StyleUnsigned("v", &Looks::millis, 7.0),  StyleString("v", &Looks::text, "seven"),
    StyleLabel("v", &Looks::label, "#seven"),
};

// One captured call of the report function; `label` holds the message argument.
struct Report {
  std::string label;
  std::string file;
  int line;
  bool fatal;
};
std::vector<Report> gReports;
// Has the TStyleReportFn shape, so it can be passed to ReadStyle directly; the TStr arguments are
// copied into std::string.
void Capture(TStr message, TStr sourceFile, int line, bool fatal) {
  gReports.push_back({message.CStr(), sourceFile.CStr(), line, fatal});
}

class StyleKeysTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    // Drops reports left by an earlier test.
    gReports.clear();
  }
  void TearDown() override {
    // Handles are deleted before the script fixture tears down, because a handle must go while its
    // script state is open.
    mHandles.clear();
    ScriptFixture::TearDown();
  }
  // A handle on the global table `name`, kept until the test ends.
  TLuaTable& Table(const char* name) {
    // Each call adds a new handle, even for a name asked before, so a loop that calls Table("d")
    // keeps every handle until TearDown.
    mHandles.emplace_back(mScript.GetGlobalTable(name));
    EXPECT_NE(mHandles.back(), nullptr) << name;
    return *mHandles.back();
  }

  TScript mScript;
  std::vector<std::unique_ptr<TLuaTable>> mHandles;
};

// Traced cases: 2.7 truncates to 2 and rounds to 3. -2.5 rounds away from zero to -3, and as
// unsigned it falls below zero, giving 0. The string '12' reads as the number 12. 'abc' gives 0 as
// a number but stays "abc" as text. nil gives every default. 1e10 is outside int range, giving
// INT_MIN, while the unsigned read gives 4294967295.
TEST_F(StyleKeysTest, ConversionsOfOneValueFromAStyleAndFromATable) {
  struct Case {
    const char* value;
    int truncated;
    int rounded;
    float single;
    uint32_t millis;
    const char* text;
  } cases[] = {
      {"2.7", 2, 3, 2.7f, 2, "2.7"},
      {"-2.5", -2, -3, -2.5f, 0, "-2.5"},
      {"0.5", 0, 1, 0.5f, 0, "0.5"},
      {"'12'", 12, 12, 12.0f, 12, "12"},
      {"'abc'", 0, 0, 0.0f, 0, "abc"},
      {"nil", 7, 7, 7.0f, 7, "seven"},
      {"1e10", INT_MIN, INT_MIN, 1e10f, 4294967295u, "10000000000"},
  };
  for (const Case& c : cases) {
    // An empty gCurrentDefaultStyle means the style's default chain adds nothing, so the style and
    // the table must read alike.
    mScript.DoLuaString((std::string("gCurrentDefaultStyle = {} d = { v = ") + c.value + " }").c_str());
    TWindowStyle style(&Table("d"));
    // Source 0 reads through a TWindowStyle, source 1 through the raw table handle; both must give
    // the same row of the table.
    for (int source = 0; source < 2; ++source) {
      Looks looks;
      const bool read = source == 0 ? ReadStyle(style, kScalarKeys, looks, Capture)
                                    : ReadStyle(Table("d"), kScalarKeys, looks, Capture);
      const std::string where = std::string(c.value) + (source == 0 ? " (style)" : " (table)");
      EXPECT_TRUE(read) << where;
      EXPECT_EQ(looks.truncated, c.truncated) << where;
      EXPECT_EQ(looks.rounded, c.rounded) << where;
      EXPECT_FLOAT_EQ(looks.single, c.single) << where;
      EXPECT_EQ(looks.millis, c.millis) << where;
      EXPECT_EQ(std::string(looks.text.CStr()), c.text) << where;
    }
  }
  // None of these entries is a table, so nothing may be reported.
  EXPECT_TRUE(gReports.empty());
}

TEST_F(StyleKeysTest, LabelsLoseTheirHashAndDefaultsAreTranslatedToo) {
  constexpr TStyleKey<Looks> keys[] = {StyleLabel("v", &Looks::label, "#seven"),
                                       StyleLabel("w", &Looks::text, "#eight")};
  // "#Name" comes out as "Name". The missing "w" falls back to "#eight", which comes out as
  // "eight", so defaults pass through the translation too.
  mScript.DoLuaString("gCurrentDefaultStyle = {} d = { v = '#Name' }");
  Looks looks;
  ASSERT_TRUE(ReadStyle(TWindowStyle(&Table("d")), keys, looks, Capture));
  EXPECT_EQ(std::string(looks.label.CStr()), "Name");
  EXPECT_EQ(std::string(looks.text.CStr()), "eight");
}

// The style treats 0 and strings as false and logs a string once; the table follows script truth,
// where only false and nil are false. nil is missing, so both give the default true.
TEST_F(StyleKeysTest, TruthFollowsEachSourcesRules) {
  constexpr TStyleKey<Looks> keys[] = {StyleBool("v", &Looks::flag, true)};
  struct Case {
    const char* value;
    bool fromStyle;
    bool fromTable;
    int logged;
  } cases[] = {
      {"false", false, false, 0}, {"true", true, true, 0}, {"0", false, true, 0},
      {"3", true, true, 0},       {"nil", true, true, 0},  {"'yes'", false, true, 1},
  };
  for (const Case& c : cases) {
    mScript.DoLuaString((std::string("gCurrentDefaultStyle = {} d = { v = ") + c.value + " }").c_str());
    // Counting before and after each case isolates the log lines that this case alone made.
    const int before = CountLines("PopBool used on lua string");
    Looks fromStyle, fromTable;
    ReadStyle(TWindowStyle(&Table("d")), keys, fromStyle, Capture);
    ReadStyle(Table("d"), keys, fromTable, Capture);
    EXPECT_EQ(fromStyle.flag, c.fromStyle) << c.value;
    EXPECT_EQ(fromTable.flag, c.fromTable) << c.value;
    EXPECT_EQ(CountLines("PopBool used on lua string") - before, c.logged) << c.value;
  }
}

// Only a style searches gCurrentDefaultStyle and its parent: w=100 comes from the default,
// z='deep' comes from the default's parent, and aty=4 comes from the default. The table read sees
// only d, so it gives -1, "none" and -2. The vector reads its two keys separately, so x comes from
// d while y comes from elsewhere.
TEST_F(StyleKeysTest, KeysFallBackToTheDefaultStyleChainOnlyForAStyle) {
  struct Chain {
    int x = 0, w = 0;
    TStr z;
    TVec2 at;
  };
  constexpr TStyleKey<Chain> keys[] = {
      StyleInt("x", &Chain::x, -1),
      StyleInt("w", &Chain::w, -1),
      StyleString("z", &Chain::z, "none"),
      StyleVec2("atx", "aty", &Chain::at, {-1, -2}),
  };
  mScript.DoLuaString(
      "gCurrentDefaultStyle = { w = 100, aty = 4, parent = { z = 'deep' } }\n"
      "d = { x = 5, atx = 3.5 }");
  lua_State* state = mScript.GetState();
  // The stack top must be the same after both reads, so neither read leaves values on the Lua
  // stack.
  const int top = lua_gettop(state);
  Chain fromStyle, fromTable;
  ASSERT_TRUE(ReadStyle(TWindowStyle(&Table("d")), keys, fromStyle, Capture));
  ASSERT_TRUE(ReadStyle(Table("d"), keys, fromTable, Capture));
  EXPECT_EQ(lua_gettop(state), top);
  EXPECT_EQ(fromStyle.x, 5);
  EXPECT_EQ(fromStyle.w, 100);
  EXPECT_EQ(std::string(fromStyle.z.CStr()), "deep");
  EXPECT_EQ(fromStyle.at.x, 3.5f);
  EXPECT_EQ(fromStyle.at.y, 4.0f);
  EXPECT_EQ(fromTable.x, 5);
  EXPECT_EQ(fromTable.w, -1);
  EXPECT_EQ(std::string(fromTable.z.CStr()), "none");
  EXPECT_EQ(fromTable.at.x, 3.5f);
  EXPECT_EQ(fromTable.at.y, -2.0f);
}

TEST_F(StyleKeysTest, ColoursKeepEachSourcesRuleForMissingChannels) {
  constexpr TStyleKey<Looks> keys[] = {StyleColor("c", &Looks::colour, TColor{1, 1, 1, 1})};
  // For { 255, 128 }, the style fills the missing b and a with 0, while the table takes them from
  // the default 1. e has no "c", so the whole default colour is used.
  mScript.DoLuaString("gCurrentDefaultStyle = {} d = { c = { 255, 128 } } e = {}");
  Looks style, table, missing;
  ReadStyle(TWindowStyle(&Table("d")), keys, style, Capture);
  ReadStyle(Table("d"), keys, table, Capture);
  ReadStyle(Table("e"), keys, missing, Capture);
  const float expected[3][4] = {{255, 128, 0, 0}, {255, 128, 1, 1}, {1, 1, 1, 1}};
  const TColor* read[3] = {&style.colour, &table.colour, &missing.colour};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(read[i]->r, expected[i][0]) << i;
    EXPECT_EQ(read[i]->g, expected[i][1]) << i;
    EXPECT_EQ(read[i]->b, expected[i][2]) << i;
    EXPECT_EQ(read[i]->a, expected[i][3]) << i;
  }
}

// With nil, both entries are missing, so both report and stop. With 'word', StyleTable drops the
// non-table and stops, while StyleHandle accepts any value. A real table satisfies both.
TEST_F(StyleKeysTest, AMissingRequiredTableIsReportedAndStopsTheRead) {
  constexpr TStyleKey<Looks> tableKeys[] = {
      StyleInt("a", &Looks::truncated),
      StyleTable("graphics", &Looks::table, {"graphicsTable", "slider", 77, true}),
      StyleInt("b", &Looks::after),
  };
  constexpr TStyleKey<Looks> handleKeys[] = {
      StyleInt("a", &Looks::truncated),
      StyleHandle("graphics", &Looks::handle, {"particlesTable", "splashscreen", 79, false}),
      StyleInt("b", &Looks::after),
  };
  struct Case {
    const char* graphics;
    bool tableRead;
    bool handleRead;
  } cases[] = {{"nil", false, false}, {"'word'", false, true}, {"{ 'a.png' }", true, true}};
  for (const Case& c : cases) {
    const std::string script =
        std::string("gCurrentDefaultStyle = {} d = { a = 1, b = 2, graphics = ") + c.graphics + " }";
    mScript.DoLuaString(script.c_str());
    TWindowStyle style(&Table("d"));
    // Each case expects only its own reports.
    gReports.clear();
    Looks table, handle;
    EXPECT_EQ(ReadStyle(style, tableKeys, table, Capture), c.tableRead) << c.graphics;
    EXPECT_EQ(ReadStyle(style, handleKeys, handle, Capture), c.handleRead) << c.graphics;
    // "a" comes before the table entry, so it is read even when the read stops.
    EXPECT_EQ(table.truncated, 1);
    EXPECT_EQ(table.after, c.tableRead ? 2 : -100) << c.graphics;
    EXPECT_EQ(table.table != nullptr, c.tableRead) << c.graphics;
    EXPECT_EQ(handle.after, c.handleRead ? 2 : -100) << c.graphics;
    std::vector<std::string> expected;
    // The report's bool is printed by std::to_string, so fatal shows as 1 and non-fatal as 0.
    if (!c.tableRead) expected.push_back("graphicsTable slider 77 1");
    if (!c.handleRead) expected.push_back("particlesTable splashscreen 79 0");
    std::vector<std::string> made;
    for (const Report& r : gReports) {
      made.push_back(r.label + " " + r.file + " " + std::to_string(r.line) + " " + std::to_string(r.fatal));
    }
    EXPECT_EQ(made, expected) << c.graphics;
  }
}

TEST_F(StyleKeysTest, AMissingOptionalTableLetsTheReadGoOn) {
  constexpr TStyleKey<Looks> keys[] = {StyleTable("graphics", &Looks::table), StyleInt("b", &Looks::after)};
  // graphics = 3 is no table, but the entry has no report, so the handle stays null and "b" is
  // still read.
  mScript.DoLuaString("gCurrentDefaultStyle = {} d = { b = 2, graphics = 3 }");
  Looks looks;
  EXPECT_TRUE(ReadStyle(TWindowStyle(&Table("d")), keys, looks, Capture));
  EXPECT_EQ(looks.table, nullptr);
  EXPECT_EQ(looks.after, 2);
  EXPECT_TRUE(gReports.empty());
}

struct FontLooks {
  TStr name;
  int size = 0;
  TColor colour{};
};
// The colour default of 0.5 per channel makes any channel taken from the default visible when the
// table rule applies.
constexpr TStyleKey<FontLooks> kFontKeys[] = {
    StyleString(1, &FontLooks::name),
    StyleInt(2, &FontLooks::size),
    StyleColor(3, &FontLooks::colour, TColor{0.5f, 0.5f, 0.5f, 0.5f}),
};
struct LabelLooks {
  float shadow = 0;
  FontLooks font;
  FontLooks rollover;
  int after = -100;
};
// font is required (it has a report) and fontrollover is optional, so a missing rollover leaves
// FontLooks at its initial values.
constexpr TStyleKey<LabelLooks> kLabelKeys[] = {
    StyleFloat("dropshadowoffset", &LabelLooks::shadow),
    StyleNested<&LabelLooks::font, kFontKeys>("font", {"fontTable", "button", 210, true}),
    StyleNested<&LabelLooks::rollover, kFontKeys>("fontrollover"),
    StyleInt("after", &LabelLooks::after),
};

// d has no font, so the style finds it in gCurrentDefaultStyle. The nested keys are then read from
// that table handle: 14.9 truncates to 14, and the missing b channel takes 0.5 from kFontKeys.
TEST_F(StyleKeysTest, NestedTablesAreReadByTheirOwnKeysInOrder) {
  mScript.DoLuaString(
      "gCurrentDefaultStyle = { font = { 'sans', 14.9, { 1, 0 } } }\n"
      "d = { dropshadowoffset = 2, after = 3 }");
  LabelLooks looks;
  lua_State* state = mScript.GetState();
  const int top = lua_gettop(state);
  ASSERT_TRUE(ReadStyle(TWindowStyle(&Table("d")), kLabelKeys, looks, Capture));
  EXPECT_EQ(lua_gettop(state), top);
  EXPECT_EQ(looks.shadow, 2.0f);
  EXPECT_EQ(std::string(looks.font.name.CStr()), "sans");
  EXPECT_EQ(looks.font.size, 14);
  EXPECT_EQ(looks.font.colour.r, 1.0f);
  EXPECT_EQ(looks.font.colour.g, 0.0f);
  EXPECT_EQ(looks.font.colour.b, 0.5f);
  EXPECT_TRUE(looks.rollover.name.IsEmpty());
  EXPECT_EQ(looks.after, 3);
  EXPECT_TRUE(gReports.empty());
}

struct Thumb {
  TStr normal = "unset";
  TStr held = "unset";
  float across = -1;
};
constexpr TStyleKey<Thumb> kThumbImages[] = {StyleString(1, &Thumb::normal), StyleString(2, &Thumb::held)};
// The "graphics" table's positions fill members of Thumb itself, not of a member struct.
constexpr TStyleKey<Thumb> kThumbKeys[] = {
    StyleInTable<kThumbImages>("graphics", {"graphicsTable", "slider", 77, true}),
    StyleFloat("yoffset", &Thumb::across),
};

// 'a.png' is a string, and kNested needs a table, so the required report is made and the read
// stops before "yoffset" (across stays -1). A one-item list leaves held at its default "".
TEST_F(StyleKeysTest, ATablesKeysCanFillTheSameStruct) {
  struct Case {
    const char* graphics;
    bool read;
    const char* normal;
    const char* held;
    float across;
  } cases[] = {
      {"{ 'a.png', 'b.png' }", true, "a.png", "b.png", 2.5f},
      {"{ 'a.png' }", true, "a.png", "", 2.5f},
      {"'a.png'", false, "unset", "unset", -1},
      {"nil", false, "unset", "unset", -1},
  };
  for (const Case& c : cases) {
    const std::string script =
        std::string("gCurrentDefaultStyle = {} d = { yoffset = 2.5, graphics = ") + c.graphics + " }";
    mScript.DoLuaString(script.c_str());
    gReports.clear();
    Thumb thumb;
    EXPECT_EQ(ReadStyle(TWindowStyle(&Table("d")), kThumbKeys, thumb, Capture), c.read) << c.graphics;
    EXPECT_EQ(std::string(thumb.normal.CStr()), c.normal) << c.graphics;
    EXPECT_EQ(std::string(thumb.held.CStr()), c.held) << c.graphics;
    EXPECT_EQ(thumb.across, c.across) << c.graphics;
    EXPECT_EQ(gReports.size(), c.read ? 0u : 1u) << c.graphics;
  }
}

struct Sweep {
  TStr script = "unset";
  float startX = -1;
  // Starts as "stale" so a case that stops before the StyleStrings entry shows that the member was
  // kept.
  std::vector<TStr> assets{"stale"};
};
constexpr TStyleKey<Sweep> kSweepInner[] = {StyleString("script", &Sweep::script),
                                            StyleFloat("startx", &Sweep::startX)};
constexpr TStyleKey<Sweep> kSweepKeys[] = {
    StyleInValue<kSweepInner>("particles", {"particlesTable", "splashscreen", 79, true}),
    StyleStrings("assets", &Sweep::assets),
};

// 'word' is found, so nothing is reported, but its keys read as missing and give "" and 0. A
// missing or non-list "assets" is optional and gives an empty list. The number 7 becomes "7". A
// nil "particles" is required, so the read stops and assets keeps "stale".
TEST_F(StyleKeysTest, AnyValueServesAsATableAndListsReadAsTexts) {
  struct Case {
    const char* particles;
    const char* assets;
    bool read;
    const char* script;
    float startX;
    std::vector<std::string> list;
  } cases[] = {
      {"{ script = 'p.lua', startx = 4 }", "{ 'a.png', 7 }", true, "p.lua", 4, {"a.png", "7"}},
      {"'word'", "nil", true, "", 0, {}},
      {"{}", "'notalist'", true, "", 0, {}},
      {"nil", "{ 'a.png' }", false, "unset", -1, {"stale"}},
  };
  for (const Case& c : cases) {
    const std::string script =
        std::string("gCurrentDefaultStyle = {} d = { particles = ") + c.particles + ", assets = " + c.assets + " }";
    mScript.DoLuaString(script.c_str());
    gReports.clear();
    Sweep sweep;
    EXPECT_EQ(ReadStyle(TWindowStyle(&Table("d")), kSweepKeys, sweep, Capture), c.read) << c.particles;
    EXPECT_EQ(std::string(sweep.script.CStr()), c.script) << c.particles;
    EXPECT_EQ(sweep.startX, c.startX) << c.particles;
    std::vector<std::string> list;
    for (const TStr& text : sweep.assets) list.push_back(text.CStr());
    EXPECT_EQ(list, c.list) << c.particles;
    EXPECT_EQ(gReports.size(), c.read ? 0u : 1u) << c.particles;
  }
}

TEST_F(StyleKeysTest, TheFontTripleReadsNameSizeAndColour) {
  struct Case {
    const char* font;
    const char* name;
    int size;
    float red;
    float alpha;
  } cases[] = {
      {"{ 'sans', 12.7, { 1, 0.5, 0, 0.25 } }", "sans", 12, 1, 0.25f},
      {"{ 'serif' }", "serif", 0, 0, 0},
      {"{ 'mono', '9', { 0.5 } }", "mono", 9, 0.5f, 0},
  };
  for (const Case& c : cases) {
    mScript.DoLuaString((std::string("f = ") + c.font).c_str());
    TStyleFont font;
    // Preset to 7 so the expectations show that missing channels come from the entry's default
    // colour (zero), not from what the member held before.
    font.colour = TColor{7, 7, 7, 7};
    ASSERT_TRUE(ReadStyle(Table("f"), kStyleFontKeys, font, Capture));
    EXPECT_EQ(std::string(font.name.CStr()), c.name) << c.font;
    EXPECT_EQ(font.size, c.size) << c.font;
    EXPECT_EQ(font.colour.r, c.red) << c.font;
    EXPECT_EQ(font.colour.a, c.alpha) << c.font;
  }
}

// font = 'sans' is no table, so the required nested entry reports its label, file, line and fatal
// flag. "dropshadowoffset" was read before the stop; "after" was not.
TEST_F(StyleKeysTest, AMissingNestedTableReportsItsLabelAndLine) {
  mScript.DoLuaString("gCurrentDefaultStyle = {} d = { dropshadowoffset = 2, font = 'sans', after = 3 }");
  LabelLooks looks;
  EXPECT_FALSE(ReadStyle(TWindowStyle(&Table("d")), kLabelKeys, looks, Capture));
  EXPECT_EQ(looks.shadow, 2.0f);
  EXPECT_EQ(looks.after, -100);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].label, "fontTable");
  EXPECT_EQ(gReports[0].file, "button");
  EXPECT_EQ(gReports[0].line, 210);
  EXPECT_TRUE(gReports[0].fatal);
}

}  // namespace
