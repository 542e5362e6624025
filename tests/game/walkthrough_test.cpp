// A player's way through the game, as the program runs for real: the
// splash, a new player made from the main menu, the options, the first
// story page, the map with the guide's welcome, the first two shops with
// their summaries and the story page after the second, the four minigames
// from the shops' chooser (two in each shop, while items remain and a
// meter has room), the map's pause menu, the player list, the quit
// question; then a restart that finds the same player where the first run
// left off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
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
  // The green of a found and struck-out name in the list below the shop.
  static int StruckInk(const tools::Picture& scene) {
    return CountPixels(scene, 140, 500, 520, 596,
                       [](uint32_t c) { return Green(c) > Red(c) + 40 && Green(c) > Blue(c) + 40; });
  }
  // The cream face of a minigame's board (and of its lesson's box).
  static bool BoardCream(uint32_t c) { return Red(c) > 240 && Green(c) > 228 && Blue(c) > 200; }
  static int BoardFace(const tools::Picture& frame) { return CountPixels(frame, 100, 150, 700, 480, BoardCream); }
  // Pixels other than the board's face around a spot: a piece drawn there.
  static int DrawnAround(const tools::Picture& frame, Spot at, int dx, int dy) {
    return CountPixels(frame, at.x - dx, at.y - dy, at.x + dx, at.y + dy, [](uint32_t c) { return !BoardCream(c); });
  }
  // The light blue of a full hint meter.
  static int MeterFill(const tools::Picture& frame, int meter) {
    return CountPixels(frame, kHintMeter[meter].x - 15, 515, kHintMeter[meter].x + 15, 580,
                       [](uint32_t c) { return Blue(c) > 200 && Green(c) > 150 && Red(c) < 150; });
  }

  // A tutorial the scene shows on its own (after a quick find, say) has
  // its box in the middle and "ok" here; a click there on no tutorial only
  // misses, as no item stands there.
  static constexpr Spot kTutorialOk{400, 315};

  // The chooser opened from the scene's bar (any tutorial the scene shows
  // answered first, as the button waits for it), game `game` chosen in it
  // and its round rolled; frames of both.
  static std::string OpenGame(int game, const std::string& name) {
    return Click(kTutorialOk) + Wait(1500) + Click(kEarnAHint) + Wait(1500) + Shot("chooser-" + name + ".png") +
           Click(kChooserGame[game]) + Wait(5000) + Shot(name + ".png");
  }
  // Clicks down the middle of a digit tile, top to bottom: the tile takes
  // a click only where its digit is drawn, and a miss costs nothing.
  static std::string SweepTile(Spot tile) {
    std::string input;
    for (int dy = -16; dy <= 16; dy += 4) input += Click(Spot{tile.x, tile.y + dy});
    return input;
  }
  // The first round of each game teaches it: the arrow points at the
  // controls to use, in order. The builder's lesson lays the price out on
  // the last tile and the first, so following it wins; the other lessons
  // end after one move, and "check" then answers (a strike each wrong
  // answer, the third ends the round). A frame once the round is over and
  // the scene is back.
  // The guess's arrows step while held, as a player's press holds them.
  static std::string Press(Spot at) {
    const std::string place = std::to_string(at.x) + " " + std::to_string(at.y) + "\n";
    return "move " + place + Wait(100) + "down " + place + Wait(150) + "up " + place;
  }
  static std::string CheckThrice(Spot check) {
    return Click(check) + Wait(2500) + Click(check) + Wait(2500) + Click(check) + Wait(9000);
  }
  static std::string PlayBuilder() {
    return OpenGame(0, "pricebuilder") + SweepTile(kBuilderTile[2]) + Wait(600) + SweepTile(kBuilderTile[0]) +
           Wait(9000) + Shot("pricebuilder-after.png");
  }
  static std::string PlayGuess() {
    return OpenGame(1, "priceguess") + Press(kGuessUp) + Wait(800) + CheckThrice(kGuessCheck) +
           Shot("priceguess-after.png");
  }
  static std::string PlayMatch() {
    return OpenGame(2, "pricematch") + Click(kMatchRow[0]) + Wait(600) + Click(kMatchRow[3]) + Wait(1500) +
           CheckThrice(kMatchCheck) + Shot("pricematch-after.png");
  }
  static std::string PlaySort() {
    return OpenGame(3, "sortitems") + Click(kSortSlot[4]) + Wait(600) + Click(kSortSlot[3]) + Wait(1500) +
           CheckThrice(kSortCheck) + Shot("sortitems-after.png");
  }

  // Every item the shop's room holds, clicked slower than a quick find and
  // than the owner's lines that a find may start; `afterFirst` follows the
  // first find. Those under the
  // summary's "continue" go first, while items are still missing and the
  // summary cannot be open. The first shop first lets the guide's welcome
  // play and closes the tutorial that follows it; its item goes first.
  static std::string FindEverything(int scene, bool firstShop, const std::string& afterFirst) {
    std::vector<PlacedItem> items = PlacedItems(scene);
    EXPECT_GE(items.size(), 10u) << scene;
    auto underContinue = [](const PlacedItem& item) {
      return item.middle.y >= kSummaryContinueTop - 10 && item.middle.x >= 290 && item.middle.x <= 510;
    };
    std::stable_partition(items.begin() + (firstShop ? 1 : 0), items.end(), underContinue);
    std::string input;
    if (firstShop && !items.empty()) {
      // The tutorial's box stands below its item, or above one low in the
      // room; "ok" is near the bottom of the box.
      const int box = items[0].bottom.y > 330 ? 170 : 390;
      input += Wait(7000) + Click(Spot{400, box + 55}) + Wait(1000);
    }
    const Spot tutorialOk = kTutorialOk;
    const bool okIsFree = std::none_of(items.begin(), items.end(), [&](const PlacedItem& item) {
      return std::abs(item.middle.x - tutorialOk.x) < 45 && std::abs(item.middle.y - tutorialOk.y) < 45;
    });
    EXPECT_TRUE(okIsFree) << "an item stands where the tutorials have their button";
    for (size_t i = 0; i < items.size(); ++i) {
      input += Click(items[i].middle) + Wait(3500) + Click(tutorialOk) + Wait(3000);
      if (i == 0) input += afterFirst;
    }
    return input;
  }
  void ExpectCleanLog() {
    const std::vector<std::string> bad = BadLines(Log());
    EXPECT_TRUE(bad.empty()) << testing::PrintToString(bad);
  }
};

TEST_F(WalkthroughTest, ANewPlayerPlaysTwoShopsAndARestartContinuesTheSamePlayer) {
  // The first start: the game opens full screen with its splash, which
  // ends on its own in the main menu.
  std::string first = Wait(1100) + Shot("splash-branding.png") + Wait(2200) + Shot("splash-title.png") + Wait(6500) +
                      Shot("menu-new.png");
  // The options: the effects level taken down by a drag of its thumb, saved.
  first += Click(kMenuOptions) + Wait(800) + Shot("options.png") + "move 515 230\nwait 100\ndown 515 230\nwait 100\n" +
           "move 400 230\nwait 100\nup 400 230\n" + Wait(200) + Click(kOptionsDone) + Wait(800);
  // Play without a player asks for a name first; a new game opens with the
  // first story page, whose "skip" leads to the map.
  first += Click(kMenuPlay) + Wait(1200) + Shot("newplayer.png") + "text Ann\n" + Wait(200) + "key Return\n" +
           Wait(2500) + Shot("story.png") + Click(kStorySkip) + Wait(1500) + Shot("map-intro.png");
  // The guide speaks after the bar has grown; clicks cut the lines short.
  first += Wait(2500) + "click 400 200\n" + Wait(1500) + "click 400 200\n" + Wait(2500) + Shot("map.png");
  // The first shop, from the map's "go shopping": a frame before and after
  // the first find, then the price builder and the price guess from the
  // minigames' chooser, every item, the summary, back to the map.
  const std::string found = Shot("shop1-found.png") + PlayBuilder() + PlayGuess();
  first += Click(kMapGo) + Wait(4000) + Shot("shop1.png") + FindEverything(1, true, found) + Wait(9000) +
           Shot("summary1.png") + Click(kSummaryContinue) + Wait(4500) + Shot("map-after-shop1.png");
  // The second shop, with the price match and the sort game after its
  // first find, leads to the next story page, whose end leads to the map.
  first += Click(kMapGo) + Wait(4000) + FindEverything(2, false, PlayMatch() + PlaySort()) + Wait(9000) +
           Shot("summary2.png") +
           Click(kSummaryContinue) + Wait(3000) + Shot("story2.png") + Click(kStorySkip) + Wait(4000) +
           Shot("map-after-story2.png");
  // The map's pause menu leads back to the main menu, which now greets Ann;
  // her name opens the list.
  first += Click(kMapMenu) + Wait(1000) + Shot("pause.png") + Click(kPauseMainMenu) + Wait(4000) + Shot("menu-ann.png") + Click(kMenuProfileText) + Wait(1000) +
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
  EXPECT_TRUE(DialogShown(Frame("pause.png")));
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

  // The shops: a name struck out once its item is found; the summary's
  // lines on its board; the map again after the first, a story page after
  // the second.
  EXPECT_LT(StruckInk(Frame("shop1.png")), 30);
  EXPECT_GT(StruckInk(Frame("shop1-found.png")), 150);
  for (const char* summary : {"summary1.png", "summary2.png"}) {
    const tools::Picture board = Frame(summary);
    EXPECT_GT(CountPixels(board, 160, 160, 640, 400, [](uint32_t c) { return Red(c) > 235 && Green(c) > 225; }), 40000)
        << summary;
    // Its title and its lines (time, credit, rating) in dark ink.
    EXPECT_GT(CountPixels(board, 160, 100, 640, 150, [](uint32_t c) { return Red(c) < 100 && Green(c) < 100; }), 300)
        << summary;
    EXPECT_GT(CountPixels(board, 160, 160, 640, 410, [](uint32_t c) { return Red(c) < 100 && Green(c) < 100; }), 800)
        << summary;
  }
  // The minigames: the chooser with its four buttons over each shop, each
  // game's board with its pieces dealt (the builder's three tiles, the
  // guess's two rollers and arrows, the match's four tags, the sort game's
  // five items), then the shop again once the round is over.
  for (const char* name : {"pricebuilder", "priceguess", "pricematch", "sortitems"}) {
    SCOPED_TRACE(name);
    const tools::Picture chooser = Frame(std::string("chooser-") + name + ".png");
    EXPECT_GT(BoardFace(chooser), 60000);
    for (Spot button : kChooserGame) {
      EXPECT_GT(CountPixels(chooser, button.x - 70, button.y - 50, button.x + 70, button.y + 50,
                            [](uint32_t c) { return Blue(c) > Red(c) + 50; }),
                8000);
    }
    EXPECT_LT(BoardFace(Frame(std::string(name) + "-after.png")), 20000);
  }
  struct Pieces {
    const char* frame;
    std::vector<Spot> at;
    int dx, dy, least;
  };
  const Pieces pieces[] = {
      {"pricebuilder.png", {kBuilderTile[0], kBuilderTile[1], kBuilderTile[2]}, 14, 20, 60},
      {"priceguess.png", {Spot{382, 380}, Spot{418, 380}}, 14, 20, 60},
      {"priceguess.png", {kGuessUp, Spot{kGuessUp.x, kGuessUp.y + 54}}, 20, 20, 900},
      {"pricematch.png", {Spot{560, 190}, Spot{560, 260}, Spot{560, 330}, Spot{560, 400}}, 40, 18, 1500},
      {"sortitems.png", {kSortSlot[0], kSortSlot[1], kSortSlot[2], kSortSlot[3], kSortSlot[4]}, 40, 40, 400},
  };
  for (const Pieces& game : pieces) {
    const tools::Picture frame = Frame(game.frame);
    EXPECT_GT(BoardFace(frame), 60000) << game.frame;
    for (Spot at : game.at) {
      EXPECT_GT(DrawnAround(frame, at, game.dx, game.dy), game.least) << game.frame << " at " << at.x << ", " << at.y;
    }
  }
  // The builder's lesson was won: its reward filled the second meter (the
  // new game's last two were full already).
  EXPECT_LT(MeterFill(Frame("shop1-found.png"), 1), 100);
  EXPECT_GT(MeterFill(Frame("pricebuilder-after.png"), 1), 800);
  EXPECT_GT(MeterFill(Frame("pricebuilder-after.png"), 3), 800);

  const tools::Picture afterShop = Frame("map-after-shop1.png");
  EXPECT_GT(Green(afterShop.At(300, 480)), Red(afterShop.At(300, 480)));
  const tools::Picture story2 = Frame("story2.png");
  EXPECT_EQ(story2.At(790, 10), 0x000000u);
  const tools::Picture afterStory = Frame("map-after-story2.png");
  EXPECT_GT(Green(afterStory.At(300, 480)), Red(afterStory.At(300, 480)));

  // What the first run saved: Ann, current, at the map before the third
  // shop, with the guide's welcome heard and less money than she started
  // with.
  SavedPlayer saved = Saved();
  EXPECT_EQ(saved.users, 1);
  EXPECT_EQ(saved.current, 0);
  EXPECT_EQ(saved.name, "Ann");
  ASSERT_TRUE(saved.hasRecord);
  EXPECT_LT(saved.record.money, 1000000);
  EXPECT_GT(saved.record.money, 0);
  EXPECT_EQ(saved.record.currentScene, 2);
  EXPECT_EQ(saved.record.gameState, PlayerData::kAtMap);
  EXPECT_EQ(saved.record.mapDialogShown, 1);
  // Each of the four games was played past its lesson (the games' lessons
  // are tutorials 4 to 7), and the one game won filled one meter more.
  EXPECT_EQ(saved.record.tutorialMask & 0xF0, 0xF0);
  EXPECT_EQ(std::vector<int>(std::begin(saved.record.hintParts), std::end(saved.record.hintParts)),
            (std::vector<int>{0, 3, 3, 3}));
  const int32_t money = saved.record.money;

  // The restart: Ann greeted, "play" goes straight to the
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
  EXPECT_EQ(saved.record.currentScene, 2);
  EXPECT_EQ(saved.record.money, money);
}

// A name with Latin-1 letters, typed in the new player's dialog, is saved
// as typed (UTF-8) and greets the player whole at the next start: the
// greeting has more ink than the one for the same name without its accented
// letter (a letter read as the lead of a longer sequence swallowed the two
// after it). A name of blanks is refused: the dialog stays.
TEST_F(WalkthroughTest, ALatinOneNameIsSavedAndGreetsWholeAndABlankNameIsRefused) {
  struct Case {
    const char* typed;
    bool blankFirst;
  } cases[] = {{"abcd", false}, {"\xC3\xAB" "abcd", true}};
  int ink[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].typed);
    std::filesystem::remove_all(Path("data"));
    std::string first = Wait(9500) + Click(kMenuPlay) + Wait(1200);
    if (cases[i].blankFirst) {
      first += "key Space\nkey Space\nkey Space\n" + Wait(200) + "key Return\n" + Wait(1000) + Shot("blank.png") +
               "key Backspace\nkey Backspace\nkey Backspace\n";
    }
    first += std::string("text ") + cases[i].typed + "\n" + Wait(200) + "key Return\n" + Wait(2500) + "exit\n";
    tools::ToolRun run = Play(first);
    ASSERT_EQ(run.status, 0) << run.err;
    if (cases[i].blankFirst) {
      EXPECT_TRUE(DialogShown(Frame("blank.png")));
    }
    const SavedPlayer saved = Saved();
    EXPECT_EQ(saved.users, 1);
    EXPECT_EQ(saved.name, cases[i].typed);
    run = Play(Wait(9500) + Shot("menu.png") + "exit\n");
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectCleanLog();
    ink[i] = GreetingInk(Frame("menu.png"));
  }
  EXPECT_GT(ink[0], 150);
  EXPECT_GT(ink[1], ink[0]);
}

}  // namespace
