// The game's own screens as a player sees them, built from the game's
// assets: their pieces lie on the screen and on their boards, the texts read
// right, and the story's last page ends the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Framework/src/slider.h"
#include "engine/platform/platform.h"
#include "engine/platform/stringtable.h"
#include "game/scenes/gameplayhud.h"
#include "game/scenes/minigamerules.h"
#include "game/scenes/playerdata.h"
#include "game/scenes/tutorial.h"
#include "game/shell/map.h"
#include "oslayer/win32/input.h"
#include "tests/scenecontent/scenecontenttest_testutil.h"

namespace {

class ScreenLayout : public scenecontenttest::SceneContentTest {
 protected:
  // The game's script `name` beside the test's own scripts as `as`, for the
  // screens the test stands in for (the start-up script, the map).
  void UseGameScript(const char* name, const char* as) {
    std::filesystem::create_symlink(scenecontenttest::BuiltAssets() / "scripts" / name,
                                    std::filesystem::path(mRoot) / "assets" / "scripts" / as);
  }
};

// The story's last page ends the game: leaving it (here by "skip") marks the
// game complete and goes back to the main menu, never quietly to the map.
TEST_F(ScreenLayout, LastStoryPageEndsTheGameAtTheMainMenu) {
  UseGameScript("mainloop.lua", "gamemainloop.lua");  // for its story rules
  Play([&](TPlatform* platform) {
    TSettings* settings = TSettings::Instance();
    if (settings->GetNumUsers() == 0) settings->CreateNewUser("Tester");
    PlayerData::Instance()->NewGame();
    PlayerData::CurrentRecord()->currentScene = 20;  // every shop visited
    Run(platform, "dofile( 'assets/scripts/gamemainloop.lua' ) SwapToModal( 'scripts/storyboard.lua' )");
    TWindow* skip = nullptr;
    ASSERT_TRUE(LoopUntil(platform, [&] {
      TWindow* page = Find(platform, "storyboard");
      skip = page ? page->FindChild("skip", -1) : nullptr;
      return skip != nullptr;
    }));
    EXPECT_EQ(Global(platform, "gStoryPanel"), "9");
    EXPECT_FALSE(PlayerData::IsGameComplete());
    RunFor(platform, 1500);
    ClickIn(platform, skip, skip->GetWidth() / 2, skip->GetHeight() / 2);
    ASSERT_TRUE(LoopUntil(platform, [&] { return Find(platform, "mainmenu") != nullptr; }));
    EXPECT_EQ(Find(platform, "mapstandin"), nullptr);
    EXPECT_TRUE(PlayerData::IsGameComplete());
    // "Play" on the finished game opens the map, not the last page again.
    Run(platform, "gPlayLeadsTo = PlayScreenScript()");
    ASSERT_TRUE(LoopUntil(platform, [&] { return Global(platform, "gPlayLeadsTo") != "nil"; }));
    EXPECT_NE(Global(platform, "gPlayLeadsTo").find("scripts/map.lua"), std::string::npos) << Global(platform, "gPlayLeadsTo");
  });
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
}

// The menus' screens as the game lays them out: every piece shown lies on
// the screen and on the screen's board, and a slider's knob stays inside the
// slider at both ends of its travel.
TEST_F(ScreenLayout, MenuScreensKeepTheirPiecesOnTheirBoards) {
  UseGameScript("mainloop.lua", "gamemainloop.lua");
  Play([&](TPlatform* platform) {
    TSettings* settings = TSettings::Instance();
    // More players than the list has buttons, so its slider shows.
    for (const char* name : {"Ann", "Bob", "Cy", "Di", "Ed", "Flo", "Gus"}) settings->CreateNewUser(name);
    Run(platform, "dofile( 'assets/scripts/gamemainloop.lua' )");
    RunFor(platform, 200);
    auto inside = [](const TRect& inner, const TRect& outer) {
      return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
    };
    auto text = [](const TRect& r) {
      return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
             std::to_string(r.bottom) + ")";
    };
    struct Screen {
      const char* file;
      const char* name;
      const char* closer;
    };
    for (const Screen& s : {Screen{"scripts/options.lua", "options", "done"}, Screen{"scripts/selectplayer.lua", "selectplayer", "close"}}) {
      SCOPED_TRACE(s.name);
      Run(platform, std::string("DoModal( '") + s.file + "' )");
      TWindow* screen = nullptr;
      ASSERT_TRUE(LoopUntil(platform, [&] { return (screen = Find(platform, s.name)) != nullptr; }));
      RunFor(platform, 600);
      TWindow* board = screen->FindChild("board", -1);
      ASSERT_NE(board, nullptr);
      const TRect boardRect = board->GetScreenRect();
      EXPECT_TRUE(inside(boardRect, TRect(0, 0, 800, 600))) << text(boardRect);
      int checked = 0;
      for (TWindow* child : screen->GetChildren()) {
        if (child == board || !child->IsShown()) continue;
        SCOPED_TRACE(child->GetName().CStr());
        EXPECT_TRUE(inside(child->GetScreenRect(), boardRect)) << text(child->GetScreenRect()) << " off the board " << text(boardRect);
        ++checked;
        if (Slider* slider = KindCast<Slider>(child)) {
          // A groove drawn beside the slider has the knob on its middle line.
          const std::string name = slider->GetName().CStr();
          const size_t cut = name.find("levelslider");
          if (TWindow* track = cut == std::string::npos ? nullptr : screen->FindChild((name.substr(0, cut) + "track").c_str(), -1)) {
            TPoint knob{0, static_cast<int>(slider->GetThumbCentre().y)};
            slider->LocalToScreen(knob);
            const TRect groove = track->GetScreenRect();
            EXPECT_NEAR(knob.y, (groove.top + groove.bottom) / 2, 2) << "knob off its groove";
          }
          const TRect own = slider->GetLocalRect();
          for (float value : {0.0f, 1.0f}) {
            slider->SetThumbPosition(value);
            const TVec2 centre = slider->GetThumbCentre();
            const float half = 14;  // the knob is 28 pixels across
            EXPECT_TRUE(centre.x - half >= own.left && centre.x + half <= own.right && centre.y - half >= own.top &&
                        centre.y + half <= own.bottom)
                << "knob at " << centre.x << ", " << centre.y << " cut by " << text(own);
          }
        }
      }
      EXPECT_GE(checked, 4);
      TWindow* closer = screen->FindChild(s.closer, -1);
      ASSERT_NE(closer, nullptr);
      ClickIn(platform, closer, closer->GetWidth() / 2, closer->GetHeight() / 2);
      ASSERT_TRUE(LoopUntil(platform, [&] { return Find(platform, s.name) == nullptr; }));
    }
  });
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
}

// The game's quit question stands as the modal the program knows by the
// name "quitverify", so that Escape there is its "no" and asks nothing more.
TEST_F(ScreenLayout, TheQuitQuestionIsTheModalNamedQuitverifyAndEscapeAnswersNo) {
  UseGameScript("mainloop.lua", "gamemainloop.lua");
  Play([&](TPlatform* platform) {
    Run(platform, "dofile( 'assets/scripts/gamemainloop.lua' ) DisplayQuitVerify() gAnswered = true");
    ASSERT_TRUE(LoopUntil(platform, [&] { return Find(platform, "quitdialog") != nullptr; }));
    RunFor(platform, 600);  // the question has come in
    EXPECT_STREQ(platform->GetWindowManager()->GetTopModal()->GetName().CStr(), "quitverify");
    machine().PressKey(win32::VK_ESCAPE);
    ASSERT_TRUE(LoopUntil(platform, [&] { return Global(platform, "gAnswered") == "true"; }));
    EXPECT_EQ(Find(platform, "quitdialog"), nullptr);
    EXPECT_EQ(Global(platform, "gAskingToQuit"), "false");
  });
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
}

// The map's progress bar: each done shop's tick, placed from its entry's
// middle, lies wholly on the screen, also when the entry grows under the
// hilight.
TEST_F(ScreenLayout, MapDoneTicksLieOnTheScreen) {
  UseGameScript("mainloop.lua", "gamemainloop.lua");
  UseGameScript("map.lua", "gamemap.lua");
  Play([&](TPlatform* platform) {
    TSettings* settings = TSettings::Instance();
    if (settings->GetNumUsers() == 0) settings->CreateNewUser("Tester");
    PlayerData::Instance()->NewGame();
    PlayerData::CurrentRecord()->currentScene = 19;
    PlayerData::CurrentRecord()->gameState = PlayerData::kAtMap;
    Run(platform, "dofile( 'assets/scripts/gamemainloop.lua' ) SwapToModal( 'scripts/gamemap.lua' )");
    Map* map = nullptr;
    ASSERT_TRUE(LoopUntil(platform, [&] { return (map = KindCast<Map>(Find(platform, "map"))) != nullptr; }));
    RunFor(platform, 500);
    int ticks = 0;
    for (const auto& entry : map->GetEntries()) {
      if (!entry->check) continue;
      SCOPED_TRACE("entry " + std::to_string(entry->index));
      ++ticks;
      const TDrawSpec& tag = entry->sprite->GetSpec();
      const TDrawSpec& tick = entry->check->GetSpec();
      const TTexturePtr image = entry->check->GetTexture();
      ASSERT_TRUE(image);
      for (float scale : {1.0f, 1.3f}) {  // 1.3: the hilight's growth
        const float left = tag.Position().x + tick.Position().x * scale;
        const float top = tag.Position().y + tick.Position().y * scale;
        EXPECT_GE(left, 0.0f);
        EXPECT_GE(top, 0.0f);
        EXPECT_LE(left + static_cast<float>(image->GetWidth()) * scale, 800.0f);
        EXPECT_LE(top + static_cast<float>(image->GetHeight()) * scale, 600.0f) << "tick cut by the bottom at scale " << scale;
      }
    }
    EXPECT_EQ(ticks, 19);
  });
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
}

// The games' count lines read right for one and for many: filled with 1,
// no line says "1 tags" or "1 items".
TEST_F(ScreenLayout, MinigameCountLinesReadForOneAndMany) {
  Play([&](TPlatform* platform) {
    for (const char* label : {"scene_buildcorrect", "scene_matchcorrect", "scene_sortcorrect"}) {
      SCOPED_TRACE(label);
      const TStr format = platform->GetStringTable()->GetString(label);
      for (int count : {1, 2}) {
        const std::string line = minigamerules::FormatText(format, {count, TStr("70")}).CStr();
        SCOPED_TRACE(line);
        EXPECT_NE(line.find(std::to_string(count)), std::string::npos);
        EXPECT_EQ(line.find('%'), std::string::npos);
        if (count == 1) {
          for (size_t at = line.find("1 "); at != std::string::npos; at = line.find("1 ", at + 1)) {
            const size_t end = line.find_first_of(" .!:", at + 2);
            const std::string word = line.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
            EXPECT_FALSE(!word.empty() && word.back() == 's') << "\"1 " << word << "\"";
          }
        }
      }
    }
  });
}

// The scene's hint lessons point at what their words name: the hint lesson
// at a meter that a new game starts full (the one a player clicks to use a
// hint), the minigame lesson at the "?" button.
TEST_F(ScreenLayout, SceneHintLessonsPointAtAFullMeterAndAtTheMinigameButton) {
  Play([&](TPlatform* platform) {
    GamePlay* screen = OpenScene(platform, 1);
    ASSERT_NE(screen, nullptr);
    GamePlayHud* hud = screen->GetHud();
    const TRect hudRect = hud->GetScreenRect();
    auto tip = [&](const char* name) {
      Tutorial* tutorial = Tutorial::Find(screen, name);
      EXPECT_NE(tutorial, nullptr) << name;
      if (!tutorial || tutorial->GetStates().empty()) return TPoint{-1, -1};
      const TVec2 at = tutorial->GetStates().front().arrowPosition;
      return TPoint{static_cast<int>(at.x), static_cast<int>(at.y)};
    };
    const TPoint hint = tip("tutorial_hint");
    bool onFullMeter = false;
    for (const auto& meter : hud->GetMeters()) {
      TRect rect = meter->GetHitRect();
      rect = TRect(rect.left + hudRect.left, rect.top + hudRect.top, rect.right + hudRect.left, rect.bottom + hudRect.top);
      if (rect.Contains(hint.x, hint.y)) onFullMeter = meter->IsFull();
    }
    EXPECT_TRUE(onFullMeter) << "the hint lesson points at " << hint.x << ", " << hint.y;
    TWindow* button = hud->FindChild("earnahint", -1);
    ASSERT_NE(button, nullptr);
    const TPoint minigame = tip("tutorial_minigame");
    EXPECT_TRUE(button->GetScreenRect().Contains(minigame.x, minigame.y)) << minigame.x << ", " << minigame.y;
  });
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
}

}  // namespace
