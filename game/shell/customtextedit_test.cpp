#include "game/shell/customtextedit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/audio/soundgroup.h"
#include "engine/graphics/text/textgraphic.h"
#include "engine/graphics/text/textgraphic_testutil.h"
#include "engine/graphics/text/vectorfont_testutil.h"
#include "engine/platform/random.h"
#include "engine/sound/soundtest_testutil.h"
#include "engine/ui/windowmanager.h"
#include "game/shell/gameshelltest_testutil.h"
#include "oslayer/win32/input.h"

namespace {

constexpr const char* kPrompt = "Your name";
const std::vector<std::string> kKeySounds = {"key1", "key2", "key3"};

// A font with the printable ASCII and Latin-1 characters and a few beyond
// Latin-1 (Polish, Greek, Cyrillic), so the field refuses none of what the
// tests type; in code point order, as the font's table is searched.
std::string NameFont() {
  std::vector<mvectest::TTestGlyph> glyphs;
  auto add = [&glyphs](uint32_t cp) { glyphs.push_back({cp, 0, 8, -24, 0, 8, texttest::Box(0, -24, 8, 0)}); };
  for (uint32_t c = 32; c < 127; ++c) add(c);
  for (uint32_t c = 0xA0; c < 0x100; ++c) add(c);
  for (uint32_t c : {0x141u, 0x142u, 0x17Bu, 0x17Cu, 0x3A9u, 0x3AEu, 0x3B4u, 0x434u, 0x44Fu}) add(c);
  return mvectest::BuildFont(glyphs);
}

class CustomTextEditTest : public gameshelltest::GameShellTest {
 protected:
  void SetUp() override {
    GameShellTest::SetUp();
    Write("assets/fonts/name.mvec", NameFont());
    Write("assets/scripts/mainloop.lua",
          "return function()\n"
          "  result = DoModal( 'scripts/newplayer.lua' )\n"
          "end\n");
  }
  // Typed characters come as UTF-16 only in the engine's Unicode mode.
  void Configure() override { SetConfig("utf8mode", "1"); }
  // The name screen: the field with the prompt and the extra keys, and the
  // "ok" window that follows it.
  void Layout(const std::string& keys) {
    Write("assets/scripts/newplayer.lua",
          "TextEdit{ name = 'name', x = 100, y = 100, w = 400, h = 40, label = '" + std::string(kPrompt) +
              "', font = { 'fonts/name.mvec', 20 }, " + keys +
              " }()\n"
              "Window{ name = 'ok', x = 100, y = 200, w = 100, h = 40 }()\n");
  }
  // Three distinct key sounds, long enough to be still playing when the
  // test counts them.
  void WriteKeySounds() {
    double pitch = 300;
    for (const std::string& key : kKeySounds) {
      Write("assets/sounds/" + key + ".ogg",
            soundtest::EncodeOgg(soundtest::MakeTone(2.0, 1, 22050, pitch), 1, 22050));
      pitch += 150;
    }
  }
  // Runs the game with the name screen up and its field found.
  void WithField(const std::function<void(TPlatform*, CustomTextEdit*)>& body) {
    RunGame([&](TPlatform* platform) {
      ASSERT_TRUE(LoopUntil(platform, [platform] { return Find(platform, "name") != nullptr; }));
      auto* edit = KindCast<CustomTextEdit>(Find(platform, "name"));
      ASSERT_NE(edit, nullptr);
      body(platform, edit);
      machine().Close();
    });
  }
  void Type(TPlatform* platform, const std::u16string& text) {
    machine().Type(text);
    Pump(platform);
  }
  void Press(TPlatform* platform, int key, bool extended = false) {
    machine().PressKey(key, extended);
    Pump(platform);
  }
  static bool Shown(TPlatform* platform, const char* name) {
    TWindow* window = Find(platform, name);
    return window && window->HasFlag(kWindowShown);
  }
  static std::string Text(CustomTextEdit* edit) { return edit->GetPlainText().CStr(); }
  // The number of plays each key sound has had so far.
  static std::vector<int> PlayCounts() {
    std::vector<int> counts;
    for (const std::string& key : kKeySounds) {
      SoundGroup* group = AudioManager::Instance()->Find(key.c_str());
      counts.push_back(group ? group->GetPlayCount() : -1);
    }
    return counts;
  }
};

TEST_F(CustomTextEditTest, TheFirstClickClearsThePromptAndTypedNamesKeepCharactersBeyondLatin1) {
  Layout("clearinitial = true, utf8 = true, length = 12, enablewindow = 'ok'");
  WithField([&](TPlatform* platform, CustomTextEdit* edit) {
    EXPECT_EQ(Text(edit), kPrompt);
    EXPECT_FALSE(edit->IsInitialCleared());
    ClickIn(platform, edit, 20, 20);
    EXPECT_EQ(Text(edit), "");
    EXPECT_TRUE(edit->IsInitialCleared());
    EXPECT_EQ(platform->GetWindowManager()->GetFocus(), edit);
    Type(platform, u"\u0141ukasz \u03A9\u03B4\u03AE");
    EXPECT_EQ(Text(edit), "\xC5\x81ukasz \xCE\xA9\xCE\xB4\xCE\xAE");
    EXPECT_TRUE(Shown(platform, "ok"));
    // A second click is an ordinary click: the name stays.
    ClickIn(platform, edit, 30, 20);
    EXPECT_EQ(Text(edit), "\xC5\x81ukasz \xCE\xA9\xCE\xB4\xCE\xAE");
    Type(platform, u"\u0434\u044F");
    EXPECT_EQ(Text(edit), "\xC5\x81ukasz \xCE\xA9\xCE\xB4\xCE\xAE\xD0\xB4\xD1\x8F");
  });
}

// The first accepted key replaces the prompt, also where the prompt filled
// the field's whole length.
TEST_F(CustomTextEditTest, TheFirstKeyReplacesThePromptAndShowsTheEnableWindow) {
  struct Case {
    const char* keys;
    std::u16string typed;
    const char* text;
  } cases[] = {
      {"length = 12", u"Zoe", "Zoe"},
      // A character an 8-bit field refuses outright is no first key.
      {"length = 10", u"\u00E9mile", "mile"},
      {"utf8 = true, length = 9", u"\u017Bo", "\xC5\xBBo"},
      {"utf8 = true, length = 12", u"\u0434a", "\xD0\xB4" "a"},
  };
  for (const Case& c : cases) {
    Layout(std::string("clearinitial = true, enablewindow = 'ok', ") + c.keys);
    WithField([&](TPlatform* platform, CustomTextEdit* edit) {
      platform->GetWindowManager()->SetFocus(edit);
      Type(platform, c.typed);
      EXPECT_EQ(Text(edit), c.text) << c.keys;
      EXPECT_TRUE(Shown(platform, "ok")) << c.keys;
    });
  }
}

TEST_F(CustomTextEditTest, WithoutClearInitialTheTypedTextFollowsThePrompt) {
  Layout("length = 20, enablewindow = 'ok'");
  WithField([&](TPlatform* platform, CustomTextEdit* edit) {
    ClickIn(platform, edit, 20, 20);
    Type(platform, u"!");
    EXPECT_EQ(Text(edit), std::string(kPrompt) + "!");
  });
}

// Backspace is the one deletion the field counts: Delete leaves the enable
// window as it was.
TEST_F(CustomTextEditTest, BackspaceOnTheLastCharacterHidesTheEnableWindowAndDeleteDoesNot) {
  for (const char* keys : {"length = 12", "utf8 = true"}) {
    Layout(std::string("clearinitial = true, enablewindow = 'ok', ") + keys);
    WithField([&](TPlatform* platform, CustomTextEdit* edit) {
      platform->GetWindowManager()->SetFocus(edit);
      Type(platform, edit->IsUtf8() ? u"\u03A9" : u"A");
      ASSERT_TRUE(Shown(platform, "ok")) << keys;
      Press(platform, win32::VK_BACK);
      EXPECT_EQ(Text(edit), "") << keys;
      EXPECT_FALSE(Shown(platform, "ok")) << keys;
      Type(platform, u"B");
      EXPECT_TRUE(Shown(platform, "ok")) << keys;
      Press(platform, win32::VK_LEFT, true);
      Press(platform, win32::VK_DELETE, true);
      EXPECT_EQ(Text(edit), "") << keys;
      EXPECT_TRUE(Shown(platform, "ok")) << keys;
    });
  }
}

// The screen script reads the name to store it: it gets the characters as
// typed, markup signs included, and shows them as text meanwhile.
TEST_F(CustomTextEditTest, TheScriptReadsTheNameAsTyped) {
  Layout("clearinitial = true, utf8 = true, length = 12");
  WithField([&](TPlatform* platform, CustomTextEdit* edit) {
    platform->GetWindowManager()->SetFocus(edit);
    Type(platform, u"<b>A\\</b>");
    platform->GetWindowManager()->GetWindowScript()->DoLuaString("typed = GetLabel( 'name' )");
    EXPECT_EQ(Global(platform, "typed"), "<b>A\\</b>");
    platform->GetWindowManager()->SetFocus(nullptr);
    edit->RefreshDisplay();
    EXPECT_STREQ(edit->GetTextGraphic()->GetText().CStr(), "\\<b>A\\\\\\</b>");
  });
}

TEST_F(CustomTextEditTest, AHiddenFieldTakesNoKeys) {
  Layout("clearinitial = true, length = 12");
  WithField([&](TPlatform* platform, CustomTextEdit* edit) {
    platform->GetWindowManager()->SetFocus(edit);
    edit->SetFlags(edit->GetFlags() & ~kWindowShown);
    edit->OnChar('x');
    EXPECT_EQ(Text(edit), kPrompt);
    EXPECT_FALSE(edit->IsInitialCleared());
  });
}

TEST_F(CustomTextEditTest, EachTypedCharacterPlaysAKeySoundInTheSameOrderEveryRun) {
  WriteKeySounds();
  Layout("length = 6, sounds = { 'sounds/key1.ogg', 'sounds/key2.ogg', 'sounds/key3.ogg' }");
  WithField([&](TPlatform* platform, CustomTextEdit* edit) {
    ASSERT_EQ(edit->GetKeySounds().size(), 3u);
    edit->SetText("");
    platform->GetWindowManager()->SetFocus(edit);
    // The field's generator starts from the default seed: the same picks as
    // a fresh generator's.
    TRandom reference;
    std::vector<int> expected(3, 0);
    for (char16_t c : std::u16string(u"abcde")) {
      ++expected[reference.RangeInt(0, 2)];
      Type(platform, std::u16string(1, c));
      EXPECT_EQ(PlayCounts(), expected) << "after " << static_cast<char>(c);
    }
    // The field is full (five of six bytes in 8-bit mode): the refused key
    // is silent.
    Type(platform, u"f");
    EXPECT_EQ(Text(edit), "abcde");
    EXPECT_EQ(PlayCounts(), expected);
  });
}

TEST_F(CustomTextEditTest, TheTypingSoundsAreGivenBackWithTheField) {
  WriteKeySounds();
  Layout("sounds = { 'sounds/key1.ogg', 'sounds/key2.ogg' }");
  WithField([&](TPlatform* platform, CustomTextEdit*) {
    EXPECT_TRUE(AudioManager::Instance()->IsRegistered("key1"));
    platform->GetWindowManager()->GetTopModal()->DeleteChildren();
    platform->GetWindowManager()->DeleteScheduledWindows();
    EXPECT_FALSE(AudioManager::Instance()->IsRegistered("key1"));
    EXPECT_FALSE(AudioManager::Instance()->IsRegistered("key2"));
  });
}

// The game's own configuration, nothing added: Latin-1 letters typed into a
// UTF-8 field keep every character, and the field shows them all (a lone
// Latin-1 byte would read as the lead of a sequence and swallow what follows).
class GameConfiguredTextEditTest : public CustomTextEditTest {
 protected:
  void Configure() override {}
};

TEST_F(GameConfiguredTextEditTest, LatinOneNamesKeepEveryCharacter) {
  struct Case {
    std::u16string typed;
    const char* text;
  } cases[] = {
      {u"\u00EBabcd", "\xC3\xAB" "abcd"},
      {u"\u00C5sa", "\xC3\x85sa"},
      {u"Zo\u00EB \u00C5sa \u00F1\u00E9 \u00DF", "Zo\xC3\xAB \xC3\x85sa \xC3\xB1\xC3\xA9 \xC3\x9F"},
  };
  Layout("clearinitial = true, utf8 = true, length = 16");
  for (const Case& c : cases) {
    WithField([&](TPlatform* platform, CustomTextEdit* edit) {
      platform->GetWindowManager()->SetFocus(edit);
      Type(platform, c.typed);
      EXPECT_EQ(Text(edit), c.text);
      // Shown whole: the accented text is wider than its plain letters alone.
      platform->GetWindowManager()->SetFocus(nullptr);
      edit->RefreshDisplay();
      const TRect shown = edit->GetTextGraphic()->GetTextBounds(1.0f);
      std::u16string plain;
      for (char16_t ch : c.typed) if (ch < 0x80) plain += ch;
      edit->SetText("");
      platform->GetWindowManager()->SetFocus(edit);
      Type(platform, plain);
      platform->GetWindowManager()->SetFocus(nullptr);
      edit->RefreshDisplay();
      const TRect letters = edit->GetTextGraphic()->GetTextBounds(1.0f);
      EXPECT_GT(shown.right - shown.left, letters.right - letters.left) << c.text;
    });
  }
}

}  // namespace
