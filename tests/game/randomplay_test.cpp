// A player who clicks and types at random: ten minutes of the game's own
// time (under AddressSanitizer, less than two) without a crash (the game ends with status 0), a hang (the run ends
// within its time limit) or a bad line in the log, and the same seed plays
// the same game twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/game/gamerun_testutil.h"

namespace {

class RandomPlayTest : public gametest::GameRunTest {
 protected:
  // `ms` of random input from `seed`: mostly clicks (half of them on the
  // places where the screens keep their controls, so that the screens
  // change, though not on "Exit"), some moves, drags, keys, typing and
  // losses of the focus; a frame every ten seconds ("mark-N.png", N the
  // seconds played) and one at the end.
  static std::string RandomInput(unsigned seed, int ms) {
    static const gametest::Spot kControls[] = {
        gametest::kMenuPlay,   gametest::kMenuOptions, gametest::kMapGo,         gametest::kMenuProfileText,
        gametest::kOptionsDone, gametest::kPlayersClose, gametest::kStorySkip,   gametest::kMapGo,
        gametest::kMapMenu,    gametest::kPauseResume, gametest::kPauseMainMenu, {400, 300},
        gametest::kEarnAHint,  gametest::kChooserGame[0], gametest::kChooserGame[1], gametest::kChooserGame[2],
        gametest::kChooserGame[3], gametest::kMatchCheck};
    static const char* const kKeys[] = {"Return", "Escape", "Space", "Backspace", "A", "Left", "Tab", "Alt+Return"};
    std::mt19937 random(seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::string input;
    for (int t = 0; t < ms;) {
      const int pause = 50 + below(1200);
      input += Wait(pause);
      if ((t + pause) / kMarkMs > t / kMarkMs) input += Shot("mark-" + std::to_string((t + pause) / kMarkMs * 10) + ".png");
      t += pause;
      const int kind = below(20);
      if (kind < 12) {
        gametest::Spot at{below(800), below(600)};
        if (kind < 6) at = kControls[below(static_cast<int>(std::size(kControls)))];
        input += "click " + std::to_string(at.x) + " " + std::to_string(at.y) + "\n";
      } else if (kind < 15) {
        input += "move " + std::to_string(below(800)) + " " + std::to_string(below(600)) + "\n";
      } else if (kind < 16) {
        const int x = below(800), y = below(600);
        input += "down " + std::to_string(x) + " " + std::to_string(y) + "\nwait 100\nmove " +
                 std::to_string(below(800)) + " " + std::to_string(y) + "\nwait 100\nup " + std::to_string(x) + " " +
                 std::to_string(y) + "\n";
      } else if (kind < 18) {
        input += std::string("key ") + kKeys[below(static_cast<int>(std::size(kKeys)))] + "\n";
      } else if (kind < 19) {
        input += "text " + std::string(1, static_cast<char>('a' + below(26))) + "\n";
      } else {
        // Away to another program and back: the screens pause themselves.
        input += "focus off\n" + Wait(200 + below(2000)) + "focus on\n";
      }
    }
    return input + "shot last.png\n";
  }
  static constexpr int kMarkMs = 10000;
  // How much of its input the last run played, by the frames it shot: all
  // of it when it shot the last frame, else up to its last mark.
  int PlayedMs(int ms) const {
    if (HasFrame("last.png")) return ms;
    int played = 0;
    while (played + kMarkMs <= ms && HasFrame("mark-" + std::to_string((played + kMarkMs) / 1000) + ".png")) {
      played += kMarkMs;
    }
    return played;
  }
  void ExpectCleanLog() {
    const std::vector<std::string> bad = BadLines(Log());
    EXPECT_TRUE(bad.empty()) << testing::PrintToString(bad);
  }
};

// Ten minutes in four players' two and a half, each from a seed of its
// own (the four go side by side). Random input may quit the game (Escape,
// then "yes"): the player then starts it again, with the same data, and
// plays on from a seed after the last until the time is played.
// A game second costs about five times as much under AddressSanitizer:
// that pass plays 25 seconds a player, from other seeds than the plain
// pass, so that the two passes together still cover more ground.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kPlayMs = 25 * 1000;
constexpr unsigned kSeedShift = 100000;
#else
constexpr int kPlayMs = 150 * 1000;
constexpr unsigned kSeedShift = 0;
#endif

class RandomPlayRunTest : public RandomPlayTest, public testing::WithParamInterface<unsigned> {};

TEST_P(RandomPlayRunTest, RandomInputPlaysWithoutAFault) {
  int played = 0;
  for (unsigned start = 0; played < kPlayMs && start < 30; ++start) {
    SCOPED_TRACE(testing::Message() << "start " << start << " after " << played << " ms");
    std::filesystem::remove_all(Path("frames"));
    const int ms = kPlayMs - played;
    tools::ToolRun run = Play(RandomInput(GetParam() + kSeedShift + start, ms));
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectCleanLog();
    played += PlayedMs(ms);
  }
  EXPECT_GE(played, kPlayMs);
}

INSTANTIATE_TEST_SUITE_P(TenMinutes, RandomPlayRunTest, testing::Values(20261215u, 1u, 4242u, 987654321u));

TEST_F(RandomPlayTest, TheSameSeedPlaysTheSameGame) {
  const std::string input = RandomInput(7, 60 * 1000);
  ASSERT_EQ(Play(input).status, 0);
  const std::string log = Log();
  const std::string last = Read("frames/last.png");
  ASSERT_FALSE(last.empty()) << "the game ended before its input did";
  // A fresh start again: no data left from the first run.
  std::filesystem::remove_all(Path("data"));
  std::filesystem::remove_all(Path("frames"));
  ASSERT_EQ(Play(input).status, 0);
  EXPECT_EQ(Log(), log);
  EXPECT_EQ(Read("frames/last.png"), last);
  ExpectCleanLog();
}

}  // namespace
