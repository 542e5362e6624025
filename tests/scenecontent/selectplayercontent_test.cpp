// The player list of the game's own content: its profile buttons are one
// radio group, so choosing a player leaves only that player highlighted.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Framework/src/button.h"
#include "Framework/src/settings.h"
#include "engine/platform/prefs/prefs.h"
#include "tests/scenecontent/scenecontenttest_testutil.h"

namespace {

class SelectPlayerContent : public scenecontenttest::SceneContentTest {
 protected:
  // The definitions every screen shares (button looks, fonts, helpers) come
  // from the game's start-up script, which the fixture stands in for: run
  // its top level, which only defines them.
  static std::string SharedDefinitions() {
    std::ifstream file(scenecontenttest::BuiltAssets() / "scripts" / "mainloop.lua", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  static bool IsOn(TPlatform* platform, const char* name) {
    Button* button = KindCast<Button>(Find(platform, name));
    return button && button->GetToggleState();
  }
};

TEST_F(SelectPlayerContent, ChoosingAPlayerSwitchesTheOtherPlayersButtonOff) {
  Play([&](TPlatform* platform) {
    TSettings* settings = TSettings::Instance();
    for (const char* name : {"Ann", "Ben", "Cid"}) settings->CreateNewUser(name);
    settings->prefs->SetInt("curuser", 0, -1, true);
    Run(platform, SharedDefinitions());
    RunFor(platform, 100);
    Run(platform, "DoModal( 'scripts/selectplayer.lua' )");
    ASSERT_TRUE(LoopUntil(platform, [&] { return Find(platform, "button2") != nullptr; }));
    RunFor(platform, 500);  // the scrim fades in
    EXPECT_TRUE(IsOn(platform, "button0"));
    for (const char* name : {"button1", "button2", "button0"}) {
      TWindow* button = Find(platform, name);
      ASSERT_NE(button, nullptr) << name;
      ClickIn(platform, button, button->GetWidth() / 2, button->GetHeight() / 2);
      RunFor(platform, 100);
      for (const char* other : {"button0", "button1", "button2"}) {
        EXPECT_EQ(IsOn(platform, other), std::string(other) == name) << "after " << name << ", " << other;
      }
    }
  });
}

}  // namespace
