// The player selection screen in the game: the list of profiles on its
// buttons, scrolled by its slider when there are more profiles than
// buttons, a profile selected and one deleted by the screen's script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Framework/src/selectplayer.h"
#include "Framework/src/settings.h"
#include "engine/platform/prefs/prefs.h"
#include "tests/menus/menustest_testutil.h"

namespace {

class SelectPlayerScreenTest : public menustest::MenuTest {
 protected:
  // The layout with `buttons` profile buttons (and kMaxProfileButtons set
  // to `maxButtons`, "nil" for none); "select" makes the selected profile
  // current and closes the screen, "delete" deletes it.
  void Layout(int buttons, const std::string& maxButtons) {
    std::string layout = "kMaxProfileButtons = " + maxButtons + "\n" +
                         "SelectPlayerWindow{ name = 'selectplayer', x = 0, y = 0, w = 800, h = 600,\n";
    for (int k = 0; k < buttons; ++k) {
      layout += ButtonAt(("button" + std::to_string(k)).c_str(), 100, 100 + 40 * k, "type = kRadio");
    }
    layout += ButtonAt("select", 100, 400,
                       "command = function()\n"
                       "  SetCurrentUser( GetCurrentSelectedUser() )\n"
                       "  chosen = GetSelectedPlayerName()\n"
                       "  CloseWindow( 'selected' )\n"
                       "end");
    layout += ButtonAt("delete", 400, 400,
                       "command = function()\n"
                       "  DeleteUser( GetCurrentSelectedUser() )\n"
                       "  SetSelectedPlayer()\n"
                       "  SetPlayerChoices()\n"
                       "  deleted = ( deleted or 0 ) + 1\n"
                       "end");
    layout += SliderAt("slider", 350, 100, 20, 200) + "}()\n";
    Write("assets/scripts/selectplayer.lua", layout);
    StartUp("DoModal( 'scripts/selectplayer.lua' )");
  }
  // Profiles stored before the screen opens; `current` is "curuser".
  static void Profiles(const std::vector<std::string>& names, int current) {
    TSettings* settings = TSettings::Instance();
    for (const std::string& name : names) settings->CreateNewUser(name.c_str());
    settings->prefs->SetInt("curuser", current, -1, true);
  }
  static TSelectPlayer* Open(TPlatform* platform) {
    return MenuTest::Open<TSelectPlayer>(platform, "selectplayer");
  }
  // The profile buttons as the player sees them: the labels of the shown
  // ones, "*" marking the one whose radio state is on.
  static std::vector<std::string> Shown(TPlatform* platform, int buttons) {
    std::vector<std::string> out;
    for (int k = 0; k < buttons; ++k) {
      TWindow* window = Find(platform, ("button" + std::to_string(k)).c_str());
      if (!window || !window->HasFlag(kWindowShown)) continue;
      out.push_back(Label(window) + (KindCast<Button>(window)->GetToggleState() ? "*" : ""));
    }
    return out;
  }
  static bool IsShown(TPlatform* platform, const char* name) { return Find(platform, name)->HasFlag(kWindowShown); }
  static Slider* ListSlider(TPlatform* platform) { return KindCast<Slider>(Find(platform, "slider")); }

  const std::vector<std::string> kFive = {"Ann", "Ben", "Cid", "Dot", "Eve"};
};

TEST_F(SelectPlayerScreenTest, WithoutProfilesNothingIsListedAndSelectAndDeleteAreHidden) {
  Layout(3, "3");
  RunGame([&](TPlatform* platform) {
    TSelectPlayer* screen = Open(platform);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(Shown(platform, 3).empty());
    EXPECT_FALSE(IsShown(platform, "select"));
    EXPECT_FALSE(IsShown(platform, "delete"));
    EXPECT_FLOAT_EQ(ListSlider(platform)->GetValue(), 0.0f);
    machine().Close();
  });
}

// The current profile opens on the last button when it lies below the
// first page; a profile without "curuser" starts the list at the top.
TEST_F(SelectPlayerScreenTest, TheListOpensWithTheCurrentProfileInView) {
  struct Case {
    int current;
    uint32_t top;
    std::vector<std::string> shown;
    float slider;
  } cases[] = {
      {4, 2, {"Cid", "Dot", "Eve*"}, 1.0f},
      {1, 0, {"Ann", "Ben*", "Cid"}, 0.0f},
      {-1, 0, {"Ann", "Ben", "Cid"}, 0.0f},
  };
  for (const Case& c : cases) {
    Layout(3, "3");
    RunGame([&](TPlatform* platform) {
      TSettings* settings = TSettings::Instance();
      while (settings->GetNumUsers() > 0) settings->DeleteUser(0);
      Profiles(kFive, c.current);
      TSelectPlayer* screen = Open(platform);
      ASSERT_NE(screen, nullptr);
      EXPECT_EQ(screen->GetTopIndex(), c.top) << c.current;
      EXPECT_EQ(Shown(platform, 3), c.shown) << c.current;
      EXPECT_FLOAT_EQ(ListSlider(platform)->GetValue(), c.slider) << c.current;
      EXPECT_TRUE(IsShown(platform, "select"));
      machine().Close();
    });
  }
}

// Five profiles on three buttons: the slider scrolls in steps of a third,
// by the player's drags as by the script's arrows.
TEST_F(SelectPlayerScreenTest, MoreProfilesThanButtonsScrollWithTheSlider) {
  Layout(3, "3");
  RunGame([&](TPlatform* platform) {
    Profiles(kFive, 0);
    TSelectPlayer* screen = Open(platform);
    ASSERT_NE(screen, nullptr);
    Slider* slider = ListSlider(platform);
    ASSERT_TRUE(slider->IsVertical());
    DragThumb(platform, slider, {slider->GetWidth() / 2, slider->GetHeight() - 1});
    EXPECT_EQ(screen->GetTopIndex(), 2u);
    EXPECT_EQ(Shown(platform, 3), (std::vector<std::string>{"Cid", "Dot", "Eve"}));
    DragThumb(platform, slider, {slider->GetWidth() / 2, slider->GetHeight() / 2});
    EXPECT_EQ(screen->GetTopIndex(), 1u);
    EXPECT_EQ(Shown(platform, 3), (std::vector<std::string>{"Ben", "Cid", "Dot"}));
    DragThumb(platform, slider, {slider->GetWidth() / 2, 0});
    EXPECT_EQ(screen->GetTopIndex(), 0u);
    EXPECT_EQ(Shown(platform, 3), (std::vector<std::string>{"Ann*", "Ben", "Cid"}));
    // The arrows stop at both ends and move the slider along.
    TWindowScript* script = platform->GetWindowManager()->GetWindowScript();
    for (int i = 0; i < 4; ++i) script->DoLuaString("MoveTopPlayerDown()");
    Pump(platform);
    EXPECT_EQ(screen->GetTopIndex(), 2u);
    EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);
    script->DoLuaString("MoveTopPlayerUp()");
    Pump(platform);
    EXPECT_EQ(screen->GetTopIndex(), 1u);
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f);
    machine().Close();
  });
}

TEST_F(SelectPlayerScreenTest, APressedProfileButtonIsSelectedAndSelectMakesItCurrent) {
  Layout(3, "3");
  RunGame([&](TPlatform* platform) {
    Profiles(kFive, 4);
    TSelectPlayer* screen = Open(platform);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->GetTopIndex(), 2u);
    // The second button shows the fourth profile.
    ClickIn(platform, Find(platform, "button1"), 100, 15);
    EXPECT_EQ(screen->GetSelectedIndex(), 3u);
    ClickIn(platform, Find(platform, "select"), 100, 15);
    ASSERT_TRUE(LoopUntil(platform, [platform] { return Global(platform, "chosen") != "nil"; }))
        << testing::PrintToString(scenario().LogLines());
    EXPECT_EQ(Global(platform, "chosen"), "Dot");
    EXPECT_EQ(TSettings::Instance()->GetCurrentUser(), 3);
    machine().Close();
  });
}

TEST_F(SelectPlayerScreenTest, DeletingTheSelectedProfileShortensTheList) {
  Layout(3, "3");
  RunGame([&](TPlatform* platform) {
    Profiles({"Ann", "Ben", "Cid", "Dot"}, 0);
    TSelectPlayer* screen = Open(platform);
    ASSERT_NE(screen, nullptr);
    ClickIn(platform, Find(platform, "button1"), 100, 15);
    ASSERT_EQ(screen->GetSelectedIndex(), 1u);
    ClickIn(platform, Find(platform, "delete"), 100, 15);
    ASSERT_TRUE(LoopUntil(platform, [platform] { return Global(platform, "deleted") == "1"; }));
    EXPECT_EQ(TSettings::Instance()->GetNumUsers(), 3);
    EXPECT_EQ(TSettings::Instance()->GetUserName(1), TStr("Cid"));
    EXPECT_EQ(Shown(platform, 3), (std::vector<std::string>{"Ann*", "Cid", "Dot"}));
    // Down to one profile: the other buttons go.
    for (int left = 3; left > 1; --left) {
      ClickIn(platform, Find(platform, "button0"), 100, 15);
      ClickIn(platform, Find(platform, "delete"), 100, 15);
      Pump(platform);
    }
    EXPECT_EQ(Shown(platform, 3), (std::vector<std::string>{"Dot*"}));
    ClickIn(platform, Find(platform, "button0"), 100, 15);
    ClickIn(platform, Find(platform, "delete"), 100, 15);
    Pump(platform);
    EXPECT_TRUE(Shown(platform, 3).empty());
    EXPECT_FALSE(IsShown(platform, "select"));
    EXPECT_FALSE(IsShown(platform, "delete"));
    machine().Close();
  });
}

// A name is the player's text: markup signs in it are shown, not obeyed,
// on the list and in what the screen hands to its script.
TEST_F(SelectPlayerScreenTest, NamesAreShownAsTextNotMarkup) {
  Layout(3, "3");
  RunGame([&](TPlatform* platform) {
    Profiles({"<font size='80'>Big</font>", "back\\slash"}, 0);
    ASSERT_NE(Open(platform), nullptr);
    EXPECT_EQ(Shown(platform, 3),
              (std::vector<std::string>{"\\<font size='80'>Big\\</font>*", "back\\\\slash"}));
    ClickIn(platform, Find(platform, "select"), 100, 15);
    ASSERT_TRUE(LoopUntil(platform, [platform] { return Global(platform, "chosen") != "nil"; }));
    EXPECT_EQ(Global(platform, "chosen"), "\\<font size='80'>Big\\</font>");
    machine().Close();
  });
}

// Without a usable kMaxProfileButtons the list has one button, and says so.
TEST_F(SelectPlayerScreenTest, AMissingOrZeroButtonCountGivesOneButtonWithALogLine) {
  for (const char* value : {"nil", "0", "-2"}) {
    Layout(2, value);
    RunGame([&](TPlatform* platform) {
      TSettings* settings = TSettings::Instance();
      if (settings->GetNumUsers() == 0) Profiles({"Ann", "Ben"}, 0);
      TSelectPlayer* screen = Open(platform);
      ASSERT_NE(screen, nullptr);
      EXPECT_EQ(screen->GetMaxButtons(), 1u) << value;
      // The one button lists the first profile; the layout's second is left
      // as it was made.
      EXPECT_EQ(Shown(platform, 1), (std::vector<std::string>{"Ann*"})) << value;
      EXPECT_TRUE(scenario().LogContains("ERROR:kMaxProfileButtons")) << value;
      scenario().ClearLog();
      machine().Close();
    });
  }
}

TEST_F(SelectPlayerScreenTest, AMissingOrWrongSliderIsReportedAndTheArrowsStillWork) {
  struct Case {
    const char* slider;
    const char* report;
  } cases[] = {{"", "ERROR:window   FILE:selectplayer LINE:205"},
               {"Window{ name = 'slider', x = 350, y = 100, w = 20, h = 200 },",
                "ERROR:slider   FILE:selectplayer LINE:213"}};
  for (const Case& c : cases) {
    std::string layout = "kMaxProfileButtons = 2\nSelectPlayerWindow{ name = 'selectplayer', w = 800, h = 600,\n" +
                         ButtonAt("button0", 100, 100) + ButtonAt("button1", 100, 140) + c.slider + "}()\n";
    Write("assets/scripts/selectplayer.lua", layout);
    StartUp("DoModal( 'scripts/selectplayer.lua' )");
    RunGame([&](TPlatform* platform) {
      TSettings* settings = TSettings::Instance();
      if (settings->GetNumUsers() == 0) Profiles({"Ann", "Ben", "Cid"}, 0);
      TSelectPlayer* screen = Open(platform);
      ASSERT_NE(screen, nullptr);
      EXPECT_TRUE(scenario().LogContains(c.report)) << testing::PrintToString(scenario().LogLines());
      platform->GetWindowManager()->GetWindowScript()->DoLuaString("MoveTopPlayerDown()");
      EXPECT_EQ(screen->GetTopIndex(), 1u);
      EXPECT_EQ(Shown(platform, 2), (std::vector<std::string>{"Ben", "Cid"}));
      scenario().ClearLog();
      machine().Close();
    });
  }
}

}  // namespace
