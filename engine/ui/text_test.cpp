/*
 * Tests TText and the markup escape helpers through the WidgetTest fixture. The fixture builds
 * windows from Lua style strings inside a modal, drives mouse events, and records posted messages
 * and log lines. The cases cover how the font table and flags reach the text graphic, when labels
 * are translated, the zero-size path, redraw requests from SetText, link presses and hovering,
 * scrolling by Rescale, and escape round-trips. TextLinkTest adds a button "ok", a plain window
 * "plain", and a text whose links name these two, "other" and "gone", neither of which has a
 * window.
 */
#include "engine/ui/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/platform/files/filemap.h"
#include "engine/platform/stringtable.h"
#include "engine/ui/button.h"
#include "engine/ui/widgettest_testutil.h"

namespace widgettest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class TextTest : public WidgetTest {};

// Each case is a style string and what the graphic must end up with. The second case shows size 0
// turning into 12 with the table's colour. The third shows 10.9 truncated to 10, with the default
// colour kept when the table has no third entry.
TEST_F(TextTest, FontTableAndFlagsSetUpTheTextGraphic) {
  struct Case {
    const char* description;
    const char* font;
    int size;
    TColor colour;
    int alignment;
  } cases[] = {
      {"{ w = 100, h = 20 }", "__DEFAULT", 16, {0, 1, 0, 1}, 0},
      {"{ w = 100, h = 20, font = { 'fonts/test.mvec', 0, { 1, 0, 0, 1 } } }", "fonts/test.mvec", 12, {1, 0, 0, 1}, 0},
      {"{ w = 100, h = 20, font = { 'fonts/test.mvec', 10.9 } }", "fonts/test.mvec", 10, {0, 1, 0, 1}, 0},
      {"{ w = 100, h = 20, defflags = 5 }", "__DEFAULT", 16, {0, 1, 0, 1}, 5},
      {"{ w = 100, h = 20, defflags = 5, flags = 10 }", "__DEFAULT", 16, {0, 1, 0, 1}, 10},
  };
  for (const Case& c : cases) {
    TText* text = Make<TText>(modal, c.description);
    const TTextGraphic* graphic = text->GetTextGraphic();
    ASSERT_NE(graphic, nullptr) << c.description;
    EXPECT_STREQ(graphic->fontName.CStr(), c.font) << c.description;
    EXPECT_EQ(graphic->fontSize, c.size) << c.description;
    EXPECT_EQ(graphic->colour.r, c.colour.r) << c.description;
    EXPECT_EQ(graphic->colour.g, c.colour.g) << c.description;
    EXPECT_EQ(graphic->colour.a, c.colour.a) << c.description;
    EXPECT_EQ(graphic->alignment, c.alignment) << c.description;
    // The window keeps the style's size whatever the font settings are.
    EXPECT_EQ(text->GetWidth(), 100);
    EXPECT_EQ(text->GetHeight(), 20);
  }
}

TEST_F(TextTest, LabelsAreLookedUpOnlyWhenTranslationIsOnAndNotLiteral) {
  // A one-row sheet whose first cell is the key HELLO and whose second is its text.
  std::string sheet =
      "<Workbook><Worksheet><Table><Row><Cell><Data>HELLO</Data></Cell><Cell><Data>Bonjour</Data></Cell></Row>"
      "</Table></Worksheet></Workbook>";
  // The sheet is registered under "labels.xml" so the table can load it.
  RegisterMemoryFile("labels.xml", sheet.data(), static_cast<unsigned>(sheet.size()));
  TStringTable table;
  ASSERT_TRUE(table.Load("labels.xml"));
  // The platform record points at this local table until the end of the test, and is reset there
  // before the table is destroyed.
  mRecord->stringTable = &table;
  struct Case {
    bool translate;
    const char* label;
    const char* shown;
  } cases[] = {
      {true, "HELLO", "Bonjour"}, {false, "HELLO", "HELLO"}, {true, "#HELLO", "HELLO"},
      {false, "#HELLO", "#HELLO"}, {true, "12.50", "12.50"},  {true, "", ""},
  };
  for (const Case& c : cases) {
    // The flag is set before each window so Init reads this case's value.
    manager->SwapScriptFlag(c.translate);
    TText* text = Make<TText>(modal, std::string("{ w = 100, h = 20, label = '") + c.label + "' }");
    EXPECT_STREQ(text->GetText().CStr(), c.shown) << c.label << " translate " << c.translate;
    // Reading the flag leaves it as it was.
    EXPECT_EQ(manager->SwapScriptFlag(false), c.translate);
  }
  mRecord->stringTable = nullptr;
}

TEST_F(TextTest, AZeroSizedTextLogsAndHasNoGraphic) {
  manager->SwapScriptFlag(true);  // the message names the translated label
  // The zero width triggers the error; with translation on, "#x" is logged as "x".
  TText* text = Make<TText>(modal, "{ name = 'empty', w = 0, h = 20, label = '#x' }");
  EXPECT_TRUE(scenario().LogContains(
      "ERROR: Attempting to create text window of size(0,0): named 'empty', label 'x'"));
  EXPECT_EQ(text->GetTextGraphic(), nullptr);
  // Every call below must be harmless on a window that has no graphic, and Rescale must not crash.
  text->SetText("anything");
  EXPECT_TRUE(text->GetText().IsEmpty());
  EXPECT_FALSE(text->OnMouseDown({1, 1}));
  EXPECT_FALSE(text->OnMouseMove({1, 1}));
  text->Rescale(1.0f, 0);
}

TEST_F(TextTest, SettingTheSameTextAsksForNoRedraw) {
  TText* text = Make<TText>(modal, "{ w = 100, h = 20 }");
  // Redraw requests left from creating the window are cleared first.
  manager->ClearRedraw();
  text->SetText("first");  // from empty: no redraw asked for
  EXPECT_FALSE(manager->NeedsRedraw());
  text->SetText("first");
  EXPECT_FALSE(manager->NeedsRedraw());
  text->SetText("second");
  EXPECT_TRUE(manager->NeedsRedraw());
  EXPECT_STREQ(text->GetText().CStr(), "second");
}

class TextLinkTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    ok = Make<TButton>(modal, "{ name = 'ok', x = 600, y = 500, w = 50, h = 20 }");
    Make<TWindow>(modal, "{ name = 'plain', x = 600, y = 550, w = 50, h = 20 }");
    // The label starts with "#" so it is shown as written, links and all.
    text = Make<TText>(modal,
                       "{ x = 100, y = 100, w = 300, h = 100, font = { 'fonts/test.mvec', 10 },"
                       " label = \"#Press <a id='ok'>OK</a> or <a id='other'>NO</a><br><a id='plain'>PL</a>"
                       " <a id='gone'>GONE</a>\" }");
    Take();
  }
  TButton* ok = nullptr;
  TText* text = nullptr;
};

TEST_F(TextLinkTest, LinksAreFoundInTheLayout) {
  for (const char* id : {"ok", "other", "plain", "gone"}) {
    // A negative x would mean LinkPoint did not locate the link in the layout.
    TPoint at = LinkPoint(text, id);
    ASSERT_GE(at.x, 0) << id;
    EXPECT_STREQ(text->GetTextGraphic()->GetLinkAt(TVec2(at.x, at.y), 0).CStr(), id);
  }
}

TEST_F(TextLinkTest, PressingAndReleasingOnOneLinkPressesItsButton) {
  Click(text, LinkPoint(text, "ok"));
  // Exactly one message, the button's, is recorded, and the pressed link is cleared.
  EXPECT_THAT(TakeMessages(), ElementsAre("3,ok"));
  EXPECT_TRUE(text->GetPressedLink().IsEmpty());
}

TEST_F(TextLinkTest, ReleasingElsewhereOrClickingBesideTheLinksPressesNothing) {
  TPoint ok = LinkPoint(text, "ok");
  TPoint other = LinkPoint(text, "other");
  // LinkPoint gives local coordinates, while Send takes screen ones.
  text->LocalToScreen(ok);
  text->LocalToScreen(other);
  Send(kEventMouseDown, ok.x, ok.y);
  // Pressing on one link and releasing on another runs neither.
  Send(kEventMouseUp, other.x, other.y);
  EXPECT_THAT(TakeMessages(), IsEmpty());
  EXPECT_TRUE(text->GetPressedLink().IsEmpty());
  // Beside the links the text does not take the press: it reaches the window
  // behind.
  EXPECT_FALSE(text->OnMouseDown({290, 90}));
}

TEST_F(TextLinkTest, LinksToWindowsThatAreNoButtonsOrMissingAreLogged) {
  // "plain" is a window but no button, and "gone" names no window: both are only logged.
  Click(text, LinkPoint(text, "plain"));
  Click(text, LinkPoint(text, "gone"));
  EXPECT_THAT(TakeMessages(), IsEmpty());
  EXPECT_TRUE(scenario().LogContains("ERROR: Command window plain not a derived class of TButton"));
  EXPECT_TRUE(scenario().LogContains("ERROR: Command window gone not found"));
}

TEST_F(TextLinkTest, ALinkOutsideAnyModalPressesNothing) {
  // Once removed from the modal, the text has no modal parent, and the test owns it and deletes it
  // at the end.
  modal->RemoveChild(text);
  TPoint at = LinkPoint(text, "ok");
  // The press and release are still reported handled because they land on a link.
  EXPECT_TRUE(text->OnMouseDown(at));
  EXPECT_TRUE(text->OnMouseUp(at));
  EXPECT_THAT(TakeMessages(), IsEmpty());
  delete text;
}

TEST_F(TextLinkTest, HoveringALinkTracksTheMouseUntilItLeaves) {
  TPoint at = LinkPoint(text, "other");
  text->LocalToScreen(at);
  Send(kEventMouseMove, at.x, at.y);
  EXPECT_STREQ(text->GetTextGraphic()->hoverLink.CStr(), "other");
  EXPECT_TRUE(manager->IsMouseTracker(text));
  // A move away from the text clears the hover link and drops the tracker.
  Send(kEventMouseMove, 700, 20);
  EXPECT_TRUE(text->GetTextGraphic()->hoverLink.IsEmpty());
  EXPECT_FALSE(manager->IsMouseTracker(text));
}

TEST_F(TextTest, RescaleScrollsThroughTheLinesThatOverflow) {
  // Height 12 with a size-10 font leaves at least one of the four lines overflowing, as the assert
  // checks.
  TText* text = Make<TText>(modal,
                            "{ w = 100, h = 12, font = { 'fonts/test.mvec', 10 },"
                            " label = '#A<br>B<br>C<br>D' }");
  const TTextGraphic* graphic = text->GetTextGraphic();
  int overflow = graphic->GetOverflowLineCount(1.0f, 0);
  ASSERT_GT(overflow, 0);
  text->Rescale(1.0f, 0);
  // The 0.5 is the window's scroll base, added before the fraction is applied.
  EXPECT_FLOAT_EQ(graphic->scroll, 0.5f + overflow);
  text->Rescale(0.5f, 0);
  EXPECT_FLOAT_EQ(graphic->scroll, (0.5f + overflow) * 0.5f);
}

TEST(MarkupEscapeTest, EscapedTextShowsAsItIsAndRoundTrips) {
  struct Case {
    const char* plain;
    const char* escaped;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"<a id='quit'>x</a>", "\\<a id='quit'>x\\</a>"},
      {"back\\slash", "back\\\\slash"},
      {"\\<", "\\\\\\<"},
      {"a > b", "a > b"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(EscapeMarkup(c.plain).CStr(), c.escaped) << c.plain;
    EXPECT_STREQ(UnescapeMarkup(c.escaped).CStr(), c.plain) << c.plain;
  }
}

}  // namespace
}  // namespace widgettest
