// The options screen in the game: its sliders set the effects and music
// volumes while they are dragged, "SaveVolumes" keeps them in the
// preferences' global entry, and its button switches the display and names
// the mode it switches to.
#include <gtest/gtest.h>

#include <string>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/options.h"
#include "Framework/src/settings.h"
#include "engine/platform/platform.h"
#include "engine/platform/prefs/prefs.h"
#include "engine/sound/soundmanager.h"
#include "tests/menus/menustest_testutil.h"

namespace {

class OptionsScreenTest : public menustest::MenuTest {
 protected:
  // The options layout; "done" saves the volumes and closes the screen.
  void Layout(const std::string& extraKeys = "") {
    Write("assets/scripts/options.lua",
          "OptionsWindow{ name = 'options', x = 0, y = 0, w = 800, h = 600, fullscreen = 'tofullscreen', "
          "window = 'towindow'" +
              (extraKeys.empty() ? "" : ", " + extraKeys) + ",\n" +
              // Where the headless machine's full-screen window reaches too.
              ButtonAt("fullscreentoggle", 20, 20,
                       "command = function() ToggleFullScreen() SetFullScreenToggleText() end") +
              SliderAt("sfxlevelslider", 300, 200, 200, 20) + SliderAt("musiclevelslider", 300, 260, 200, 20) +
              ButtonAt("done", 300, 500, "command = function() SaveVolumes() CloseWindow( 'done' ) end") + "}()\n");
    StartUp("closed = DoModal( 'scripts/options.lua' )");
  }
  static Slider* SliderOf(TPlatform* platform, const char* name) { return KindCast<Slider>(Find(platform, name)); }
  static Options* Open(TPlatform* platform) { return MenuTest::Open<Options>(platform, "options"); }
  static float GroupVolume(TPlatform* platform, int group) {
    return platform->GetSoundManager()->GetGroupVolume(group);
  }
  static int Stored(const char* key) { return TSettings::Instance()->prefs->GetInt(key, -1, -1); }
};

TEST_F(OptionsScreenTest, TheSlidersOpenAtTheStoredLevelsOrThreeQuartersWithoutThem) {
  struct Case {
    int sound, music;  // -1: not stored
    float sfx, mus;
  } cases[] = {{-1, -1, 0.75f, 0.75f}, {200, 900, 0.2f, 0.9f}, {0, 1000, 0.0f, 1.0f}};
  for (const Case& c : cases) {
    Layout();
    RunGame([&](TPlatform* platform) {
      TPrefs* prefs = TSettings::Instance()->prefs;
      if (c.sound >= 0) prefs->SetInt("soundlevel", c.sound, -1, true);
      if (c.music >= 0) prefs->SetInt("musiclevel", c.music, -1, true);
      ASSERT_NE(Open(platform), nullptr);
      EXPECT_NEAR(SliderOf(platform, "sfxlevelslider")->GetValue(), c.sfx, 0.01f) << c.sound;
      EXPECT_NEAR(SliderOf(platform, "musiclevelslider")->GetValue(), c.mus, 0.01f) << c.music;
      machine().Close();
    });
  }
}

// Setting the sliders at the opening posts two messages: they change no
// volume; the player's drags do, at once, and are stored only by
// "SaveVolumes", in the global entry.
TEST_F(OptionsScreenTest, DragsSetTheVolumesAndSaveVolumesStoresThemGlobally) {
  Layout();
  RunGame([&](TPlatform* platform) {
    AudioManager::Instance()->SetGroupVolume(AudioManager::kEffectsGroup, 0.3f);
    AudioManager::Instance()->SetGroupVolume(AudioManager::kMusicGroup, 0.6f);
    Options* options = Open(platform);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->GetIgnoredSliderMessages(), 0);
    EXPECT_FLOAT_EQ(GroupVolume(platform, AudioManager::kEffectsGroup), 0.3f);
    EXPECT_FLOAT_EQ(GroupVolume(platform, AudioManager::kMusicGroup), 0.6f);

    Slider* sfx = SliderOf(platform, "sfxlevelslider");
    Slider* music = SliderOf(platform, "musiclevelslider");
    DragThumb(platform, sfx, {sfx->GetWidth() / 4, sfx->GetHeight() / 2});
    const float effects = sfx->GetValue();
    EXPECT_LT(effects, 0.5f);
    EXPECT_NEAR(GroupVolume(platform, AudioManager::kEffectsGroup), effects, 1e-6);
    EXPECT_NEAR(GroupVolume(platform, 0), effects, 1e-6);
    EXPECT_FLOAT_EQ(GroupVolume(platform, AudioManager::kMusicGroup), 0.6f);
    DragThumb(platform, music, {music->GetWidth() - 1, music->GetHeight() / 2});
    const float musicLevel = music->GetValue();
    EXPECT_GT(musicLevel, 0.9f);
    EXPECT_NEAR(GroupVolume(platform, AudioManager::kMusicGroup), musicLevel, 1e-6);
    // Nothing is stored yet.
    EXPECT_EQ(Stored("soundlevel"), -1);
    EXPECT_EQ(Stored("musiclevel"), -1);

    ClickIn(platform, Find(platform, "done"), 100, 15);
    ASSERT_TRUE(LoopUntil(platform, [platform] { return Global(platform, "closed") != "nil"; }));
    EXPECT_EQ(Stored("soundlevel"), static_cast<int>(effects * 1000));
    EXPECT_EQ(Stored("musiclevel"), static_cast<int>(musicLevel * 1000));
    // Per-user entries are untouched: the levels belong to the machine.
    EXPECT_EQ(TSettings::Instance()->prefs->GetUserCount(), 0);
    machine().Close();
  });
}

TEST_F(OptionsScreenTest, SaveVolumesTruncatesTheSliderValues) {
  Layout();
  RunGame([&](TPlatform* platform) {
    ASSERT_NE(Open(platform), nullptr);
    SliderOf(platform, "sfxlevelslider")->SetValue(0.4567f);
    SliderOf(platform, "musiclevelslider")->SetValue(0.0f);
    platform->GetWindowManager()->GetWindowScript()->DoLuaString("SaveVolumes()");
    EXPECT_EQ(Stored("soundlevel"), 456);
    EXPECT_EQ(Stored("musiclevel"), 0);
    machine().Close();
  });
}

// The button names the mode it switches to; switching stores the choice.
TEST_F(OptionsScreenTest, TheToggleSwitchesTheDisplayAndNamesTheOtherMode) {
  Layout();
  RunGame([&](TPlatform* platform) {
    ASSERT_TRUE(platform->IsFullScreen());
    ASSERT_NE((MenuTest::Open<Options>(platform, "options", false)), nullptr);
    TWindow* toggle = Find(platform, "fullscreentoggle");
    EXPECT_EQ(Label(toggle), "Window");
    ClickIn(platform, toggle, 100, 15);
    EXPECT_FALSE(platform->IsFullScreen());
    EXPECT_EQ(Stored("fullscreen"), 0);
    EXPECT_EQ(Label(toggle), "Full screen");
    ClickIn(platform, toggle, 100, 15);
    EXPECT_TRUE(platform->IsFullScreen());
    EXPECT_EQ(Stored("fullscreen"), 1);
    EXPECT_EQ(Label(toggle), "Window");
    machine().Close();
  });
}

// A layout without the toggle is reported and still works; the label
// functions then do nothing.
TEST_F(OptionsScreenTest, AMissingToggleIsReportedAndTheScreenStillWorks) {
  Write("assets/scripts/options.lua",
        "OptionsWindow{ name = 'options', x = 0, y = 0, w = 800, h = 600,\n" +
            SliderAt("sfxlevelslider", 300, 200, 200, 20) + "}()\n");
  StartUp("DoModal( 'scripts/options.lua' )");
  RunGame([&](TPlatform* platform) {
    ASSERT_NE(Open(platform), nullptr);
    EXPECT_TRUE(scenario().LogContains("ERROR:fullscreentoggle   FILE:options LINE:51"));
    platform->GetWindowManager()->GetWindowScript()->DoLuaString("SetFullScreenToggleText() SaveVolumes()");
    EXPECT_EQ(Stored("soundlevel"), 750);
    EXPECT_EQ(Stored("musiclevel"), -1);
    machine().Close();
  });
}

// The screen's functions go with it.
TEST_F(OptionsScreenTest, TheScriptFunctionsAreUnboundWhenTheScreenGoes) {
  Layout();
  RunGame([&](TPlatform* platform) {
    ASSERT_NE(Open(platform), nullptr);
    EXPECT_NE(Global(platform, "SaveVolumes"), "nil");
    ClickIn(platform, Find(platform, "done"), 100, 15);
    ASSERT_TRUE(LoopUntil(platform, [platform] { return Global(platform, "closed") != "nil"; }));
    Pump(platform);
    EXPECT_EQ(Global(platform, "SaveVolumes"), "nil");
    EXPECT_EQ(Global(platform, "SetFullScreenToggleText"), "nil");
    machine().Close();
  });
}

}  // namespace
