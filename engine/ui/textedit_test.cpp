#include "engine/ui/textedit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/text/textgraphic.h"
#include "engine/platform/files/filemap.h"
#include "engine/ui/widgettest_testutil.h"

namespace widgettest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr unsigned kGrinning = 0x1F600;  // outside the BMP: four bytes, a surrogate pair in UTF-16

// A font for the fields: every printable ASCII character but "q", the
// Latin-1 letters from 0xC0 and one character outside the BMP, each a box two pixels wide at size 10.
std::string FieldFont() {
  std::vector<mvectest::TTestGlyph> glyphs;
  auto add = [&glyphs](uint32_t cp) { glyphs.push_back({cp, 0, 8, -24, 0, 8, texttest::Box(0, -24, 8, 0)}); };
  for (uint32_t c = 32; c < 256; ++c) {
    if (c != 'q' && (c < 127 || c >= 0xC0)) add(c);
  }
  add(kGrinning);
  return mvectest::BuildFont(glyphs);
}

// Notes the refusal notices the acceptance hooks are sent: "C:" and the
// byte for the narrow hook, "W:" and the code point for the wide one.
class TNoticeEdit : public TTextEdit {
 public:
  static TWindow* Create() { return new TNoticeEdit; }
  bool AcceptChar(int kind, char c) override {
    if (kind == kEditRefused) notices.push_back("C:" + std::to_string(static_cast<int>(c)));
    return TTextEdit::AcceptChar(kind, c);
  }
  bool AcceptWideChar(int kind, unsigned codePoint) override {
    if (kind == kEditRefused) notices.push_back("W:" + std::to_string(codePoint));
    return TTextEdit::AcceptWideChar(kind, codePoint);
  }
  std::vector<std::string> notices;
};

class TextEditTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    mFont = FieldFont();
    RegisterMemoryFile("fonts/field.mvec", mFont.data(), static_cast<unsigned>(mFont.size()));
  }
  // A field named "name" with the given extra keys, holding the focus.
  TNoticeEdit* Field(const std::string& keys) {
    TNoticeEdit* edit = Make<TNoticeEdit>(
        modal, "{ name = 'name', x = 10, y = 10, w = 300, h = 20, font = { 'fonts/field.mvec', 10 }" +
                   (keys.empty() ? "" : ", " + keys) + " }");
    manager->SetFocus(edit);
    Take();
    return edit;
  }
  // ASCII comes as narrow characters, the rest as wide ones.
  void Type(const std::string& utf8) {
    for (int i = 0; i < static_cast<int>(utf8.size());) {
      int position = i;
      unsigned cp = Utf8Decode(utf8.c_str(), position);
      Send(cp < 128 ? kEventChar : kEventWideChar, 0, 0, static_cast<int>(cp));
      i = position + 1;
    }
  }
  void Key(int code, int modifiers = 0) { Send(kEventKeyDown, 0, 0, code, modifiers); }
  // What the text graphic was last given to show.
  static std::string Shown(TTextEdit* edit) { return edit->GetTextGraphic()->GetText().CStr(); }

  std::string mFont;
};

TEST_F(TextEditTest, TypingInsertsAtTheCaretAndPostsAChange) {
  TNoticeEdit* edit = Field("");
  Type("ac");
  Key(kKeyLeft);
  Type("b");
  EXPECT_STREQ(edit->GetPlainText().CStr(), "abc");
  EXPECT_EQ(edit->GetCaret(), 2);
  EXPECT_THAT(TakeMessages(), ElementsAre("7,name", "7,name", "7,name"));
}

TEST_F(TextEditTest, LengthLimitsCountBytesInEightBitModeAndCharactersInUtf8) {
  struct Case {
    const char* keys;
    const char* typed;
    const char* kept;
  } cases[] = {
      // The 8-bit rule keeps a byte in reserve: nine of ten.
      {"length = 10", "abcdefghijkl", "abcdefghi"},
      {"length = 10, utf8 = true", "abcdefghijkl", "abcdefghij"},
      {"length = 3, utf8 = true", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9\xc3\xa9"},
  };
  for (const Case& c : cases) {
    TNoticeEdit* edit = Field(c.keys);
    Type(c.typed);
    EXPECT_STREQ(edit->GetPlainText().CStr(), c.kept) << c.keys;
    EXPECT_FALSE(edit->notices.empty()) << c.keys;
  }
}

TEST_F(TextEditTest, CharactersOutsideTheBmpAreEditedWhole) {
  TNoticeEdit* edit = Field("utf8 = true");
  Type("a\xf0\x9f\x98\x80" "b");
  EXPECT_EQ(edit->GetPlainText().Length(), 6);
  Key(kKeyLeft);
  EXPECT_EQ(edit->GetCaret(), 5);
  Key(kKeyLeft);
  EXPECT_EQ(edit->GetCaret(), 1);
  Key(kKeyRight);
  EXPECT_EQ(edit->GetCaret(), 5);
  Type("\b");
  EXPECT_STREQ(edit->GetPlainText().CStr(), "ab");
  Type("\xf0\x9f\x98\x80");
  Key(kKeyLeft);
  Key(kKeyDelete);
  EXPECT_STREQ(edit->GetPlainText().CStr(), "ab");
  EXPECT_EQ(edit->GetCaret(), 1);
  EXPECT_THAT(edit->notices, IsEmpty());
}

TEST_F(TextEditTest, EditsAtTheEndsSendNotices) {
  TNoticeEdit* edit = Field("");
  Type("\b");
  Key(kKeyLeft);
  Key(kKeyRight);
  Key(kKeyDelete);
  EXPECT_THAT(edit->notices, ElementsAre("W:8", "C:8", "C:-126", "C:-125", "C:-1"));
  EXPECT_TRUE(edit->GetPlainText().IsEmpty());
  EXPECT_THAT(TakeMessages(), IsEmpty());
}

TEST_F(TextEditTest, CharactersNoFontCanDrawAreRefused) {
  TNoticeEdit* edit = Field("utf8 = true");
  Type("pqr");
  EXPECT_STREQ(edit->GetPlainText().CStr(), "pr");
  EXPECT_THAT(edit->notices, ElementsAre("C:113"));
  edit->notices.clear();
  Type("\xe2\x82\xac");  // the euro sign is in no font either
  EXPECT_STREQ(edit->GetPlainText().CStr(), "pr");
  EXPECT_THAT(edit->notices, ElementsAre("W:8364", "C:32"));
}

TEST_F(TextEditTest, IgnoredCharactersAreDroppedButStillPostAChange) {
  TNoticeEdit* edit = Field("ignore = ' -'");
  Type("a b-c");
  EXPECT_STREQ(edit->GetPlainText().CStr(), "abc");
  EXPECT_EQ(TakeMessages().size(), 5u);
}

// Typed text arrives as wide characters; one that the field does not take
// is offered once more as a narrow character by the window, which the field
// must not answer a second time.
TEST_F(TextEditTest, AWideCharacterTheFieldDoesNotTakeIsAnsweredOnce) {
  struct Case {
    const char* keys;
    unsigned codePoint;
    std::vector<std::string> notices;
    std::vector<std::string> messages;
  } cases[] = {
      {"ignore = ' '", ' ', {}, {"7,name"}},
      {"", 'q', {"C:113"}, {}},        // not in the field's font
      {"length = 1", 'a', {"C:97"}, {}},  // no room in 8-bit mode
      {"", '\r', {}, {"2,"}},        // Enter goes on to the modal once
  };
  for (const Case& c : cases) {
    TNoticeEdit* edit = Field(c.keys);
    Send(kEventWideChar, 0, 0, static_cast<int>(c.codePoint));
    EXPECT_EQ(edit->notices, c.notices) << c.keys << " / " << c.codePoint;
    EXPECT_EQ(TakeMessages(), c.messages) << c.keys << " / " << c.codePoint;
    EXPECT_TRUE(edit->GetPlainText().IsEmpty());
    // The same byte typed again, narrow this time, is answered again.
    edit->notices.clear();
    Send(kEventChar, 0, 0, static_cast<int>(c.codePoint));
    EXPECT_EQ(edit->notices, c.notices) << c.keys << " / " << c.codePoint;
    EXPECT_EQ(TakeMessages(), c.messages) << c.keys << " / " << c.codePoint;
  }
}

TEST_F(TextEditTest, PasteReplacesTheWholeText) {
  struct Case {
    const char* keys;
    const char* clipboard;
    int key;
    int modifiers;
    const char* result;
  } cases[] = {
      {"length = 5", "hello world", 'V', kModifierControl, "hello"},
      {"length = 5", "hello world", kKeyInsert, 0, "hello"},
      {"length = 5", "hello world", kKeyInsert, kModifierShift, "hello"},
      {"length = 10, ignore = ' '", "a b", 'V', kModifierControl, "ab"},
      {"length = 10", "tab\there", 'V', kModifierControl, "tabhere"},
      {"length = 3, utf8 = true", "\xf0\x9f\x98\x80\xc3\xa9xyz", 'V', kModifierControl, "\xf0\x9f\x98\x80\xc3\xa9x"},
      // Bytes the 8-bit mode cannot take: the clipboard is ignored whole.
      {"length = 10", "caf\xc3\xa9", 'V', kModifierControl, "old"},
      {"length = 10", "", 'V', kModifierControl, "old"},
      // V alone is a letter, not a paste.
      {"length = 10", "new", 'V', 0, "old"},
  };
  for (const Case& c : cases) {
    TNoticeEdit* edit = Field(c.keys);
    edit->SetText("old");
    shell.clipboard = c.clipboard;
    Key(c.key, c.modifiers);
    EXPECT_STREQ(edit->GetPlainText().CStr(), c.result) << c.keys << " / " << c.clipboard;
    EXPECT_EQ(edit->GetCaret(), edit->GetPlainText().Length());
  }
  EXPECT_THAT(TakeMessages(), IsEmpty());
}

TEST_F(TextEditTest, APasswordIsShownMaskedAndHandedOnPlain) {
  TNoticeEdit* edit = Field("password = true");
  Type("abc");
  manager->SetFocus(nullptr);
  edit->RefreshDisplay();
  EXPECT_EQ(Shown(edit), "***");
  EXPECT_STREQ(edit->GetText().CStr(), "abc");
}

TEST_F(TextEditTest, TheCaretBlinksWhileTheFieldHasTheFocus) {
  TNoticeEdit* edit = Field("utf8 = true");
  Type("a<b");
  Key(kKeyLeft);
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    edit->Update();
    seen.push_back(Shown(edit));
    scenario().Step(500);  // 0, 500, 1000, 1500 ms: hidden, shown, hidden, shown
  }
  // Half of every 800 ms shows the caret, at the caret.
  int withCaret = 0;
  for (const std::string& s : seen) {
    if (s == "a\\<<cursor>b") {
      ++withCaret;
    } else {
      EXPECT_EQ(s, "a\\<b");
    }
  }
  EXPECT_EQ(withCaret, 2) << ::testing::PrintToString(seen);
  manager->SetFocus(nullptr);
  edit->Update();
  EXPECT_EQ(Shown(edit), "a\\<b");
}

TEST_F(TextEditTest, TypedMarkupIsShownAndHandedOnAsText) {
  TNoticeEdit* edit = Field("length = 40, utf8 = true");
  Make<TButton>(modal, "{ name = 'exit', x = 600, y = 500, w = 50, h = 20 }");
  Type("<a id='exit'>x</a>\\");
  manager->SetFocus(nullptr);
  edit->RefreshDisplay();
  EXPECT_EQ(Shown(edit), "\\<a id='exit'>x\\</a>\\\\");
  EXPECT_EQ(LinkPoint(edit, "exit").x, -1);
  EXPECT_STREQ(edit->GetPlainText().CStr(), "<a id='exit'>x</a>\\");
  // What it hands on shows the same text wherever it goes, and comes back
  // unchanged.
  TStr handedOn = edit->GetText();
  TText* elsewhere = Make<TText>(modal, "{ x = 0, y = 100, w = 300, h = 20, font = { 'fonts/field.mvec', 10 } }");
  elsewhere->SetText(handedOn);
  EXPECT_EQ(LinkPoint(elsewhere, "exit").x, -1);
  edit->SetText(handedOn);
  EXPECT_STREQ(edit->GetPlainText().CStr(), "<a id='exit'>x</a>\\");
  // Clicking where the link would be presses nothing.
  Take();
  Click(edit, {10, 5});
  for (const std::string& m : TakeMessages()) EXPECT_NE(m, "3,exit");
}

TEST_F(TextEditTest, ANarrowByteAtC0OrAboveKeepsTheCaretInsideTheText) {
  struct Case {
    const char* keys;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"password = true", {0xE9, 'a'}},
      {"utf8 = true", {0xF0, 'a'}},
      {"password = true", {'a', 0xC3}},
      {"utf8 = true", {0xFF}},
  };
  for (const Case& c : cases) {
    TNoticeEdit* edit = Field(c.keys);
    for (unsigned char b : c.bytes) Send(kEventChar, 0, 0, static_cast<char>(b));
    ASSERT_EQ(edit->GetPlainText().Length(), static_cast<int>(c.bytes.size())) << c.keys;
    EXPECT_EQ(edit->GetCaret(), edit->GetPlainText().Length()) << c.keys;
    for (int step = 0; step < 3; ++step) {
      Key(kKeyLeft);
      EXPECT_LE(edit->GetCaret(), edit->GetPlainText().Length());
    }
    for (int step = 0; step < 3; ++step) {
      Key(kKeyRight);
      EXPECT_LE(edit->GetCaret(), edit->GetPlainText().Length()) << c.keys;
    }
    Key(kKeyLeft);
    Key(kKeyDelete);
    EXPECT_LE(edit->GetCaret(), edit->GetPlainText().Length()) << c.keys;
    EXPECT_LT(edit->GetPlainText().Length(), static_cast<int>(c.bytes.size())) << c.keys;
  }
}

TEST_F(TextEditTest, NarrowBytesAbove127NeedThePasswordOrUtf8Flag) {
  TNoticeEdit* edit = Field("");
  Send(kEventChar, 0, 0, static_cast<char>(0xE9));
  EXPECT_TRUE(edit->GetPlainText().IsEmpty());
}

TEST_F(TextEditTest, TabMovesTheFocusAroundTheFieldsOfTheModal) {
  TNoticeEdit* a = Field("");
  a->SetName("a");
  TNoticeEdit* b = Field("");
  b->SetName("b");
  TNoticeEdit* c = Field("");
  c->SetName("c");
  manager->SetFocus(a);
  std::vector<std::string> order;
  for (int i = 0; i < 4; ++i) {
    Type("\t");
    order.push_back(manager->GetFocus()->GetName().CStr());
  }
  EXPECT_THAT(order, ElementsAre("b", "c", "a", "b"));
  EXPECT_TRUE(a->GetPlainText().IsEmpty());
  // A field that goes leaves the ring.
  modal->RemoveChild(b);
  delete b;
  manager->SetFocus(a);
  Type("\t");
  EXPECT_EQ(manager->GetFocus(), c);
}

TEST_F(TextEditTest, EnterIsRefusedAndLettersDoNotReachHotKeys) {
  TNoticeEdit* edit = Field("");
  Type("\r");
  // No change is posted; Enter goes on to the modal's default action.
  EXPECT_THAT(TakeMessages(), ElementsAre("2,"));
  EXPECT_TRUE(edit->GetPlainText().IsEmpty());
  EXPECT_TRUE(edit->OnKeyDown('K', 0));
  EXPECT_FALSE(edit->OnKeyDown('K', kModifierAlt));
  EXPECT_FALSE(edit->OnKeyDown(static_cast<char>(0x70), 0));  // above 'Z'
}

TEST_F(TextEditTest, TheInitialTextIsNeverTranslated) {
  manager->SwapScriptFlag(true);
  TNoticeEdit* edit = Field("label = 'SOME_LABEL'");
  EXPECT_STREQ(edit->GetPlainText().CStr(), "SOME_LABEL");
  EXPECT_EQ(edit->GetCaret(), 10);
  EXPECT_TRUE(manager->SwapScriptFlag(true));
}

}  // namespace
}  // namespace widgettest
