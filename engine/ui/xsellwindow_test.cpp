/*
 * Tests the cross-promotion window against a data file registered in memory, inside a layout of
 * eight description texts, eight buttons, a site button, a logo and two centre texts. Each test
 * writes the XML body, calls SetupXSell through the script or directly, then checks which children
 * are shown, their text and positions, and which addresses reached the shell through
 * LaunchGameLink. A separate test checks DisarmMarkupLinks on its own.
 */
#include "engine/ui/xsellwindow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/platform/files/filemap.h"
#include "engine/ui/widgettest_testutil.h"

namespace widgettest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One "gameinfo" element; markup in the description is written with entities.
std::string Game(int n, bool withLink = true) {
  // The entities decode to "<b>k</b>" when the file is parsed, so the description carries real
  // markup that must survive disarming.
  std::string k = std::to_string(n);
  return "<gameinfo description=\"Game &lt;b&gt;" + k + "&lt;/b&gt;\"" +
         (withLink ? " linktext=\"Play " + k + "\"" : "") + " link=\"http://games.example/" + k + "\"/>\n";
}

class XSellTest : public WidgetTest {
 protected:
  // The window with descriptions and buttons numbered 1 to 8, a site
  // button and two logos, as a cross-promotion screen lays them out.
  void SetUp() override {
    WidgetTest::SetUp();
    xsell = Make<TXSellWindow>(modal, "{ name = 'xsell', x = 0, y = 0, w = 800, h = 600 }");
    for (int k = 1; k <= 8; ++k) {
      std::string n = std::to_string(k);
      Make<TText>(xsell, "{ name = 'descrip" + n + "', x = 10, y = " + std::to_string(k * 60) +
                             ", w = 300, h = 40, font = { 'fonts/test.mvec', 10 } }");
      Make<TButton>(xsell, "{ name = 'xsellbutton" + n + "', x = 400, y = " + std::to_string(k * 60) +
                               ", w = 100, h = 40 }");
    }
    Make<TButton>(xsell, "{ name = 'gamesite', x = 700, y = 20, w = 60, h = 20 }");
    // No "stelmarklogo" child is made, so SetupXSell's centring loop must pass over a missing
    // name.
    Make<TWindow>(xsell, "{ name = 'sitelogo', x = 600, y = 560, w = 30, h = 10 }");
    Make<TText>(xsell, "{ name = 'centertext1', x = 0, y = 0, w = 300, h = 20 }");
    Make<TText>(xsell, "{ name = 'centertext2', x = 0, y = 20, w = 300, h = 20 }");
  }
  void Data(const std::string& body) {
    // mData keeps the bytes alive, since the memory file refers to them while it is registered.
    mData = "<xsell>\n" + body + "</xsell>\n";
    RegisterMemoryFile("xsell/xsell.xml", mData.data(), static_cast<unsigned>(mData.size()));
  }
  TWindow* Find(const std::string& name) { return xsell->FindChild(name.c_str(), -1); }
  bool Shown(const std::string& name) { return Find(name)->HasFlag(kWindowShown); }
  std::string Text(const std::string& name) { return KindCast<TText>(Find(name))->GetText().CStr(); }

  TXSellWindow* xsell = nullptr;
  std::string mData;
};

TEST_F(XSellTest, GamesFillTheirEntriesAndTheRestAreHidden) {
  // The "other" element is skipped without using a number, so game 2 still fills descrip2; game 2
  // has no linktext and so gets no appended link.
  Data(Game(1) + "<other/>\n" + Game(2, false) + Game(3) + "<sitelink link=\"https://maker.example\"/>\n" +
       "<centertext text1=\"More games\" text2=\"from us\"/>\n");
  script->DoLuaString("SetupXSell()");
  EXPECT_EQ(Text("descrip1"),
            "Game <b>1</b> <u><font color=\"003cff\"><a id='xsellbutton1'>Play 1</a></font></u>");
  EXPECT_EQ(Text("descrip2"), "Game <b>2</b>");
  for (int k = 1; k <= 8; ++k) {
    EXPECT_EQ(Shown("descrip" + std::to_string(k)), k <= 3) << k;
    EXPECT_EQ(Shown("xsellbutton" + std::to_string(k)), k <= 3) << k;
  }
  EXPECT_TRUE(Shown("gamesite"));
  EXPECT_EQ(Text("centertext1"), "More games");
  EXPECT_EQ(Text("centertext2"), "from us");
  // A number from the script such as 3.9 still selects game 3.
  script->DoLuaString("LaunchGameLink(2) LaunchGameLink(0) LaunchGameLink(3.9)");
  EXPECT_THAT(shell.opened,
              ElementsAre("http://games.example/2", "https://maker.example", "http://games.example/3"));
}

TEST_F(XSellTest, MoreGamesThanFitAreLeftOut) {
  std::string games;
  // Nine games: only the first seven are kept, and the eighth entry, which has no link slot, is
  // hidden and left empty.
  for (int k = 1; k <= 9; ++k) games += Game(k);
  Data(games);
  xsell->SetupXSell();
  for (int k = 1; k <= 7; ++k) {
    EXPECT_STREQ(xsell->GetGameLink(k).CStr(), ("http://games.example/" + std::to_string(k)).c_str());
    EXPECT_TRUE(Shown("descrip" + std::to_string(k))) << k;
  }
  EXPECT_FALSE(Shown("descrip8"));
  EXPECT_FALSE(Shown("xsellbutton8"));
  EXPECT_TRUE(Text("descrip8").empty());
  // Numbers outside the seven games, and the site without a link, open nothing.
  for (int n : {-1, 0, 8, 9, 1000}) xsell->LaunchGameLink(n);
  EXPECT_THAT(shell.opened, IsEmpty());
  // No sitelink element was given, so the site button is hidden.
  EXPECT_FALSE(Shown("gamesite"));
}

TEST_F(XSellTest, WithoutADataFileEverythingIsHidden) {
  // No data file was registered, so the root is not found and k stays 0, hiding all eight entries.
  xsell->SetupXSell();
  for (int k = 1; k <= 8; ++k) EXPECT_FALSE(Shown("descrip" + std::to_string(k))) << k;
}

TEST_F(XSellTest, OnlyWebLinksAreOpened) {
  struct Case {
    const char* link;
    bool opened;
  } cases[] = {
      {"http://games.example/", true}, {"HTTPS://games.example/", true}, {"mailto:someone@example.com", false},
      {"file:///etc/passwd", false},   {"javascript:alert(1)", false},   {"", false},
      {"httpx://games.example", false},
  };
  for (const Case& c : cases) {
    shell.opened.clear();
    Data(std::string("<gameinfo description=\"d\" link=\"") + c.link + "\"/>\n");
    xsell->SetupXSell();
    xsell->LaunchGameLink(1);
    EXPECT_EQ(shell.opened.size(), c.opened ? 1u : 0u) << c.link;
  }
}

TEST_F(XSellTest, DescriptionsCannotMakeLinksThatPressTheScreensButtons) {
  Make<TButton>(modal, "{ name = 'quit', x = 700, y = 560, w = 50, h = 20 }");
  // Both spellings of the link tag, lower case and with a space and a capital, must be disarmed.
  Data("<gameinfo description=\"&lt;a id='quit'&gt;Win&lt;/a&gt; &lt; A id='quit'&gt;now\" linktext=\"Go\""
       " link=\"http://games.example/1\"/>\n");
  xsell->SetupXSell();
  TText* text = KindCast<TText>(Find("descrip1"));
  // An x of -1 is the helper's answer when the text holds no link with that id.
  EXPECT_EQ(LinkPoint(text, "quit").x, -1);
  TPoint own = LinkPoint(text, "xsellbutton1");
  ASSERT_GE(own.x, 0);
  Take();
  Click(text, own);
  // The entry's own link still presses its button.
  EXPECT_THAT(TakeMessages(), ElementsAre("3,xsellbutton1"));
}

TEST_F(XSellTest, ButtonsAndLogosAreCentredOnTheirPlaces) {
  Data(Game(1) + "<sitelink link=\"http://maker.example\"/>\n");
  TWindow* button = Find("xsellbutton1");
  button->SetPosition(400, 300);
  xsell->SetPosition(0, 0);
  xsell->SetupXSell();
  // The button is 100 by 40 at 400,300, so it lands at 350,280; the site logo, 30 wide at x 600,
  // goes to 585; the site button, 20 high at y 20, goes to 10.
  EXPECT_EQ(button->GetRect().left, 350);
  EXPECT_EQ(button->GetRect().top, 280);
  EXPECT_EQ(Find("sitelogo")->GetRect().left, 585);
  EXPECT_EQ(Find("gamesite")->GetRect().top, 10);
  xsell->SetupXSell();  // again: moved again
  // A second call shifts the button by another half width, from 350 to 300.
  EXPECT_EQ(button->GetRect().left, 300);
}

TEST_F(XSellTest, TheScriptFunctionsGoWithTheWindow) {
  script->DoLuaString("gThere = (SetupXSell ~= nil and LaunchGameLink ~= nil) and 1 or 0");
  EXPECT_EQ(script->GetGlobalNumber("gThere"), 1);
  // The window is taken from its parent before it is deleted, so the destructor alone must clear
  // the script names.
  modal->RemoveChild(xsell);
  delete xsell;
  xsell = nullptr;
  script->DoLuaString("gGone = (SetupXSell == nil and LaunchGameLink == nil) and 1 or 0");
  EXPECT_EQ(script->GetGlobalNumber("gGone"), 1);
}

TEST(DisarmLinksTest, LinkTagsBecomeTextAndOtherMarkupStays) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<b>bold</b>", "<b>bold</b>"},
      {"<a id='quit'>x</a>", "\\<a id='quit'>x</a>"},
      {"< A id='quit'>x", "\\< A id='quit'>x"},
      {"<about>", "\\<about>"},
      {"\\<a id='x'>", "\\<a id='x'>"},
      {"<font color=\"ff0000\">r</font><a>", "<font color=\"ff0000\">r</font>\\<a>"},
      {"a < b", "a < b"},
  };
  // The escaped input "\<a id='x'>" must come out unchanged, and "a < b" shows that a bare '<' is
  // not taken for a tag.
  for (const Case& c : cases) EXPECT_STREQ(DisarmMarkupLinks(c.in).CStr(), c.out) << c.in;
}

}  // namespace
}  // namespace widgettest
