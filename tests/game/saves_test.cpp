// A player's progress across every way a run can end: the window closed
// just after a click, the process killed (SIGKILL, through the input file's
// "kill" step, so the moment is repeatable on the virtual clock) in a shop,
// on the summary and at the map, and the window closed between the last
// find and the summary. Each run restarts on the data folder the one before
// left, and checks what the player sees and what is stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/game/gamerun_testutil.h"

namespace {

using namespace gametest;

// Where the first scene's lessons and the scene's own tutorials put "ok".
constexpr Spot kTutorialOk{400, 315};
// The story pages' thresholds: scene numbers (from 0) after which a page comes.
constexpr int kPanels[] = {0, 2, 4, 6, 9, 12, 15, 18, 20};

class SavesTest : public GameRunTest {
 protected:
  // The placed items of a scene in the order the scene keeps them (by
  // depth, 1000 less their bottom, equal depths in placement order), which
  // is the order of the stored item states.
  static std::vector<PlacedItem> DepthOrder(int scene) {
    std::vector<PlacedItem> items = PlacedItems(scene);
    std::stable_sort(items.begin(), items.end(),
                     [](const PlacedItem& a, const PlacedItem& b) { return a.bottom.y > b.bottom.y; });
    return items;
  }

  // The current player's stored visit; empty when there is none.
  std::vector<uint8_t> StoredVisit() const {
    std::vector<uint8_t> visit;
    WithSavedPrefs([&visit](TPrefs& prefs) {
      const int user = prefs.GetInt("curuser", -1, -1);
      // The deleted value (one byte) is no visit.
      if (user < 0 || prefs.GetData("gamedata", nullptr, 0, user) != 44) return;
      visit.resize(44);
      prefs.GetData("gamedata", visit.data(), 44, user);
    });
    return visit;
  }
  // The stored state of each item in depth order ("" without a visit).
  std::string StoredStates(int scene) const {
    const std::vector<uint8_t> visit = StoredVisit();
    if (visit.empty()) return "";
    return std::string(visit.begin() + 16, visit.begin() + 16 + static_cast<long>(DepthOrder(scene).size()));
  }
  static int Found(const std::string& states) {
    return static_cast<int>(std::count(states.begin(), states.end(), '0'));
  }
  // The items of the visit (not taken out) that are not yet found.
  static std::vector<PlacedItem> LeftToFind(int scene, const std::string& states) {
    std::vector<PlacedItem> items = DepthOrder(scene);
    std::vector<PlacedItem> left;
    for (size_t k = 0; k < items.size(); ++k) {
      const char state = k < states.size() ? states[k] : '1';
      if (state == '1') left.push_back(items[k]);
    }
    return left;
  }

  // The first shop's lesson points at its first placed item; "ok" closes it.
  static std::string FirstShopLesson() {
    const std::vector<PlacedItem> items = PlacedItems(1);
    const int box = !items.empty() && items[0].bottom.y > 330 ? 170 : 390;
    return Wait(7000) + Click(Spot{400, box + 55}) + Wait(1000);
  }
  // A find, slow enough for the owner's lines and a quick-find lesson.
  static std::string Find(const PlacedItem& item) {
    return Click(item.middle) + Wait(2500) + Click(kTutorialOk) + Wait(2000);
  }

  // The ink of struck names in the list below the shop: the red lines
  // through them, and the green of the name struck last.
  static int StruckInk(const tools::Picture& scene) {
    return CountPixels(scene, 140, 500, 520, 596, [](uint32_t c) {
      return (Green(c) > Red(c) + 40 && Green(c) > Blue(c) + 40) || (Red(c) > Green(c) + 80 && Red(c) > Blue(c) + 80);
    });
  }
  // A struck name's red line has some 40 pixels of ink.
  static constexpr int kInkPerName = 30;
  static bool IsMap(const tools::Picture& frame) { return Green(frame.At(300, 480)) > Red(frame.At(300, 480)); }
  static bool IsStoryPage(const tools::Picture& frame) { return frame.width == 800 && frame.At(790, 10) == 0x000000u; }

  // A script's length on the clock: the sum of its waits.
  static int WaitsOf(const std::string& input) {
    int length = 0;
    for (size_t at = input.find("wait "); at != std::string::npos; at = input.find("wait ", at + 1)) {
      length += std::atoi(input.c_str() + at + 5);
    }
    return length;
  }

  // A killed run ends without an exit status; anything else is a fault.
  void ExpectKilled(const tools::ToolRun& run) { EXPECT_EQ(run.status, -1) << run.err; }
};

// The first shop: closed 300 ms after the click on its first item (still
// spinning), killed after more finds, closed between the last find and the
// summary; then the second shop killed on its summary, the story page that
// follows it killed at the map.
TEST_F(SavesTest, ShopProgressSurvivesCloseAndKillAtEveryMoment) {
  const std::vector<PlacedItem> placed = PlacedItems(1);
  ASSERT_GE(placed.size(), 6u);
  // 1. Closed while the first find still animates.
  tools::ToolRun run = Play(Start(true) + SkipStory() + FirstMap() + Go() + FirstShopLesson() +
                            Click(placed[0].middle) + Wait(300) + "close\n");
  ASSERT_EQ(run.status, 0) << run.err;
  std::string states = StoredStates(1);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(Found(states), 1) << states;
  SavedPlayer saved = Saved();
  ASSERT_TRUE(saved.hasRecord);
  EXPECT_EQ(saved.record.gameState, PlayerData::kSceneInProgress);
  EXPECT_EQ(saved.record.mapDialogShown, 1);

  // 2. The restart has it struck; more finds, then killed.
  std::vector<PlacedItem> left = LeftToFind(1, states);
  ASSERT_GE(left.size(), 3u) << states;
  std::string input = Start(false) + Wait(3000) + Go() + Shot("restored.png") + Wait(5000);
  for (size_t k = 0; k + 2 < left.size(); ++k) input += Find(left[k]);
  run = Play(input + Shot("before-kill.png") + "kill\n");
  ExpectKilled(run);
  EXPECT_GT(StruckInk(Frame("restored.png")), kInkPerName);
  const std::string afterKill = StoredStates(1);
  EXPECT_GE(Found(afterKill), 3) << afterKill;
  EXPECT_EQ(Saved().record.gameState, PlayerData::kSceneInProgress);

  // 3. Every name struck before the kill is struck after it; the rest are
  // found, and the window is closed once the last find completes the
  // level, before the list has left and the summary shows.
  left = LeftToFind(1, afterKill);
  ASSERT_FALSE(left.empty());
  input = Start(false) + Wait(3000) + Go() + Shot("after-kill.png") + Wait(5000);
  for (size_t k = 0; k + 1 < left.size(); ++k) input += Find(left[k]);
  run = Play(input + Click(left.back().middle) + Wait(1000) + Shot("closing.png") + "close\n");
  ASSERT_EQ(run.status, 0) << run.err;
  // Each name struck before the kill is struck again.
  EXPECT_GE(StruckInk(Frame("after-kill.png")), kInkPerName * Found(afterKill));
  saved = Saved();
  EXPECT_EQ(saved.record.currentScene, 1);
  EXPECT_EQ(saved.record.gameState, PlayerData::kAtMap);
  EXPECT_LT(saved.record.money, PlayerData::kStartMoney);
  EXPECT_TRUE(StoredVisit().empty());
  const int32_t money = saved.record.money;

  // 4. The second shop: a fresh visit, played to its summary and killed
  // there; the story page after it is due.
  run = Play(Start(false) + Wait(3000) + Shot("map4.png") + Go() + Shot("shop2.png") + Wait(5000) +
             Shot("shop2-later.png") + "exit\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(IsMap(Frame("map4.png")));  // no story page after the first shop
  EXPECT_LT(StruckInk(Frame("shop2.png")), 30);
  // Left by the end of the input: the visit, nothing found, is stored.
  const std::string fresh = StoredStates(2);
  EXPECT_EQ(Found(fresh), 0) << fresh;
  EXPECT_NE(fresh.find('1'), std::string::npos) << fresh;
  left = LeftToFind(2, fresh);
  EXPECT_EQ(Saved().record.money, money);  // taken once
  EXPECT_EQ(Saved().record.gameState, PlayerData::kSceneInProgress);
  input = Start(false) + Wait(3000) + Go() + Wait(5000);
  for (const PlacedItem& item : left) input += Find(item);
  run = Play(input + Wait(9000) + Shot("summary2.png") + "kill\n");
  ExpectKilled(run);
  saved = Saved();
  EXPECT_EQ(saved.record.currentScene, 2);
  EXPECT_EQ(saved.record.gameState, PlayerData::kPanelDue);
  EXPECT_LT(saved.record.money, money);
  EXPECT_TRUE(StoredVisit().empty());

  // 5. The story page comes (not skipped); killed at the map after it.
  run = Play(Start(false) + Shot("story2.png") + SkipStory() + Wait(3000) + Shot("map5.png") + "kill\n");
  ExpectKilled(run);
  EXPECT_TRUE(IsStoryPage(Frame("story2.png")));
  EXPECT_TRUE(IsMap(Frame("map5.png")));
  EXPECT_EQ(Saved().record.gameState, PlayerData::kAtMap);

  // 6. Not played again either.
  run = Play(Start(false) + Wait(3000) + Shot("map6.png") + "exit\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(IsMap(Frame("map6.png")));
  saved = Saved();
  EXPECT_EQ(saved.record.currentScene, 2);
  EXPECT_EQ(saved.name, "Ann");
}

// How far a stored profile is: nothing of it may ever go back.
struct Progress {
  int scene = 0;
  int64_t spent = 0;
  int pagesSeen = 0;
  int found = 0;  // in the stored visit of `scene`
};

// A seeded loop of kills over a scripted game: each run plays on from what
// the last one stored (a new player, story pages, the map, every item of
// the shop, the summary) and is killed at a moment drawn from the seed.
// QX_SAVE_KILLS sets the number of kills (a longer loop), QX_SAVE_SEED the
// seed.
TEST_F(SavesTest, KilledAtAnyMomentTheProfileLoadsAndNeverGoesBack) {
  const char* kills = std::getenv("QX_SAVE_KILLS");
  const char* seed = std::getenv("QX_SAVE_SEED");
  const int count = kills ? std::max(1, std::atoi(kills)) : 2;
  std::mt19937 random(seed ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 38u);
  Progress last;
  for (int run = 0; run < count; ++run) {
    const SavedPlayer before = Saved();
    const bool newPlayer = before.users == 0;
    const int scene = before.hasRecord ? before.record.currentScene + 1 : 1;
    std::string input = Start(newPlayer);
    if (newPlayer || before.record.gameState == PlayerData::kNewGame ||
        before.record.gameState == PlayerData::kPanelDue) {
      input += SkipStory();
    }
    input += newPlayer || !before.record.mapDialogShown ? FirstMap() : Wait(3000);
    input += Go();
    // From here to the last find the shop is on the screen.
    const int shopFrom = WaitsOf(input);
    input += scene == 1 && !(before.record.tutorialMask & 1) ? FirstShopLesson() : Wait(5000);
    for (const PlacedItem& item : LeftToFind(scene, StoredStates(scene))) input += Find(item);
    const int shopTo = WaitsOf(input);
    input += Wait(9000) + Click(kSummaryContinue) + Wait(4500);
    const int length = WaitsOf(input);
    const int moment = 4000 + static_cast<int>(random() % static_cast<uint32_t>(std::max(1, length - 4000)));
    SCOPED_TRACE("run " + std::to_string(run) + ", scene " + std::to_string(scene) + ", killed at " +
                 std::to_string(moment) + " ms of " + std::to_string(length));
    // The kill takes the place of the rest of the script.
    std::string cut;
    int clock = 0;
    size_t at = 0;
    while (at < input.size()) {
      const size_t end = input.find('\n', at);
      const std::string line = input.substr(at, end - at);
      at = end == std::string::npos ? input.size() : end + 1;
      if (line.rfind("wait ", 0) == 0) {
        const int wait = std::atoi(line.c_str() + 5);
        if (clock + wait >= moment) {
          cut += Wait(moment - clock);
          break;
        }
        clock += wait;
      }
      cut += line + "\n";
    }
    ExpectKilled(Play(cut + Shot("killed.png") + "kill\n"));

    const SavedPlayer after = Saved();
    if (after.users == 0) {
      EXPECT_EQ(last.scene, 0);  // nothing had been stored yet
      continue;
    }
    ASSERT_TRUE(after.hasRecord);
    EXPECT_EQ(after.name, "Ann");
    Progress now;
    now.scene = after.record.currentScene;
    now.spent = PlayerData::kStartMoney - static_cast<int64_t>(after.record.money);
    for (int threshold : kPanels) {
      const bool shown =
          after.record.gameState != PlayerData::kNewGame && after.record.gameState != PlayerData::kPanelDue;
      if (threshold < now.scene || (threshold == now.scene && shown)) ++now.pagesSeen;
    }
    now.found = Found(StoredStates(now.scene + 1));
    EXPECT_GE(now.scene, last.scene);
    EXPECT_GE(now.spent, last.spent);
    EXPECT_GE(now.pagesSeen, last.pagesSeen);
    if (now.scene == last.scene) {
      EXPECT_GE(now.found, last.found);
    }
    // Names struck in the shop at the kill were stored (a struck name has
    // at most some 200 pixels of ink).
    if (now.scene + 1 == scene && moment >= shopFrom && moment <= shopTo) {
      EXPECT_GE(now.found * 200, StruckInk(Frame("killed.png")));
    }
    const std::vector<std::string> bad = BadLines(Log());
    EXPECT_TRUE(bad.empty()) << testing::PrintToString(bad);
    last = now;
  }
}

}  // namespace
