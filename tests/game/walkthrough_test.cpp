// A player's way through the screens around the scenes, as the program runs
// for real: the splash, a new player made from the main menu, the options,
// the first story page, the map with the guide's welcome, the player list,
// the quit question; then a restart that finds the same player where the
// first run left off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/gamerun_testutil.h"

namespace {

using namespace gametest;

class WalkthroughTest : public gametest::GameRunTest {
 protected:
  // Dark ink in the place above the first shopper where the main menu
  // greets the player.
  static int GreetingInk(const tools::Picture& menu) {
    return CountPixels(menu, 10, 292, 310, 322, [](uint32_t c) { return Red(c) < 90 && Green(c) < 90 && Blue(c) < 90; });
  }
  // The cream face of a dialog in the middle of the screen.
  static bool DialogShown(const tools::Picture& frame) {
    return CountPixels(frame, 150, 225, 650, 380, [](uint32_t c) { return Red(c) > 235 && Green(c) > 225 && Blue(c) > 200; }) >
           20000;
  }
  void ExpectCleanLog() {
    const std::vector<std::string> bad = BadLines(Log());
    EXPECT_TRUE(bad.empty()) << testing::PrintToString(bad);
  }
};

TEST_F(WalkthroughTest, ANewPlayerReachesTheMapAndARestartContinuesTheSamePlayer) {
  // The first start: the game opens full screen. Alt+Return, once the
  // splash is over (a key skips its pictures), puts it in a window, which
  // the game remembers.
  std::string first = Wait(1100) + Shot("splash-branding.png") + Wait(2200) + Shot("splash-title.png") + Wait(5000) +
                      "key Alt+Return\n" + Wait(1500) + Shot("menu-new.png");
  // The options: the effects level taken down by a drag of its thumb, saved.
  first += Click(kMenuOptions) + Wait(800) + Shot("options.png") + "move 515 230\nwait 100\ndown 515 230\nwait 100\n" +
           "move 400 230\nwait 100\nup 400 230\n" + Wait(200) + Click(kOptionsDone) + Wait(800);
  // Play without a player asks for a name first; a new game opens with the
  // first story page, whose "skip" leads to the map.
  first += Click(kMenuPlay) + Wait(1200) + Shot("newplayer.png") + "text Ann\n" + Wait(200) + "key Return\n" +
           Wait(2500) + Shot("story.png") + Click(kStorySkip) + Wait(1500) + Shot("map-intro.png");
  // The guide speaks after the bar has grown; clicks cut the lines short.
  first += Wait(2500) + "click 400 200\n" + Wait(1500) + "click 400 200\n" + Wait(2500) + Shot("map.png");
  // Back to the main menu, which now greets Ann; her name opens the list.
  first += Click(kMapBack) + Wait(4000) + Shot("menu-ann.png") + Click(kMenuProfileText) + Wait(1000) +
           Shot("players.png") + Click(kPlayersClose) + Wait(800);
  // Escape asks; a second Escape answers "no"; asked again, "yes" quits.
  first += "key Escape\n" + Wait(1000) + Shot("quit.png") + "key Escape\n" + Wait(1000) + Shot("stayed.png") +
           "key Escape\n" + Wait(1000) + Click(kQuitYes) + Wait(3000) + Shot("after-quit.png");
  tools::ToolRun run = Play(first);
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectCleanLog();

  // The splash: the publisher's star on black, then the title over sky.
  const tools::Picture branding = Frame("splash-branding.png");
  ASSERT_EQ(branding.width, 800);
  EXPECT_EQ(branding.At(20, 20), 0x000000u);
  EXPECT_GT(Red(branding.At(400, 250)), 200);  // the gold star
  const tools::Picture title = Frame("splash-title.png");
  EXPECT_GT(Blue(title.At(400, 20)), Red(title.At(400, 20)));  // sky
  // The menu greets nobody before a player exists, and Ann once she does.
  EXPECT_LT(GreetingInk(Frame("menu-new.png")), 20);
  EXPECT_GT(GreetingInk(Frame("menu-ann.png")), 150);
  EXPECT_TRUE(DialogShown(Frame("newplayer.png")));
  EXPECT_TRUE(DialogShown(Frame("quit.png")));
  EXPECT_FALSE(DialogShown(Frame("stayed.png")));
  EXPECT_FALSE(HasFrame("after-quit.png"));  // "yes" ended the game
  // The story page is a black page with its first cell shown.
  const tools::Picture story = Frame("story.png");
  EXPECT_EQ(story.At(790, 10), 0x000000u);
  EXPECT_GT(CountPixels(story, 40, 150, 280, 450, [](uint32_t c) { return c != 0; }), 10000);
  // The map: grass, and the wooden progress bar along the bottom.
  const tools::Picture map = Frame("map.png");
  EXPECT_GT(Green(map.At(300, 480)), Red(map.At(300, 480)));
  EXPECT_GT(Red(map.At(400, 592)), Blue(map.At(400, 592)) + 40);

  // What the first run saved: Ann, current, at the map before scene 1,
  // with the guide's welcome heard and her starting money.
  SavedPlayer saved = Saved();
  EXPECT_EQ(saved.users, 1);
  EXPECT_EQ(saved.current, 0);
  EXPECT_EQ(saved.name, "Ann");
  ASSERT_TRUE(saved.hasRecord);
  EXPECT_EQ(saved.record.money, 1000000);
  EXPECT_EQ(saved.record.currentScene, 0);
  EXPECT_EQ(saved.record.gameState, PlayerData::kAtMap);
  EXPECT_EQ(saved.record.mapDialogShown, 1);

  // The restart: windowed at once, Ann greeted, "play" goes straight to the
  // map (no story page, no welcome again).
  std::string second = Wait(9500) + Shot("menu-again.png") + Click(kMenuPlay) + Wait(2000) + Shot("map-again.png") +
                       Wait(3000) + Shot("map-again-later.png");
  run = Play(second);
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectCleanLog();
  EXPECT_GT(GreetingInk(Frame("menu-again.png")), 150);
  const tools::Picture again = Frame("map-again-later.png");
  EXPECT_GT(Green(again.At(300, 480)), Red(again.At(300, 480)));
  saved = Saved();
  EXPECT_EQ(saved.users, 1);
  EXPECT_EQ(saved.name, "Ann");
  EXPECT_EQ(saved.record.gameState, PlayerData::kAtMap);
}

}  // namespace
