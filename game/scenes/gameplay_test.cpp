#include "game/scenes/gameplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Framework/src/settings.h"
#include "engine/platform/prefs/prefs.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/mouseoverlay.h"
#include "engine/script/message.h"
#include "game/scenes/gameplayhud.h"
#include "game/scenes/minigame.h"
#include "game/scenes/playerdata.h"
#include "game/scenes/gameplay_testutil.h"
#include "game/scenes/gameplaysummary.h"
#include "game/scenes/gameplaysummary_testutil.h"

namespace {

using gameplaytest::GamePlayTest;
using gameplaytest::kHud;

// The items are sorted by depth, keeping the script's order among equal
// depths, so a saved visit finds the same item at each position.
TEST_F(GamePlayTest, ItemsAreSortedByDepthKeepingTheirOrderAmongEquals) {
  Open();
  std::vector<std::string> names;
  for (const GamePlayItemPtr& item : mScreen->GetItems()) names.push_back(item->name.CStr());
  EXPECT_EQ(names, (std::vector<std::string>{"vase", "cup", "book", "lamp"}));
  for (const GamePlayItemPtr& item : mScreen->GetItems()) EXPECT_TRUE(item->active && !item->found);
  EXPECT_EQ(mPlayer->record.gameState, PlayerData::kSceneInProgress);
}

// A whole visit by clicks: a click on the clear half of the cup and one on
// the lamp where the foreground hides it miss; every item is then found by
// its pixels, floats its price and is struck when its sound ends; the end
// of the level adds the prices and moves the story on.
TEST_F(GamePlayTest, VisitIsPlayedByClicksToItsEnd) {
  Open();
  UntilPlay();
  const struct {
    int x, y;
    const char* found;  // null: a miss
  } clicks[] = {
      {130, 120, nullptr},  // the cup's clear half
      {110, 120, "cup"},
      {505, 120, nullptr},  // the lamp behind the opaque foreground
      {530, 120, "lamp"},
      {310, 110, "vase"},
      {120, 320, "book"},
  };
  uint32_t misses = 0;
  uint32_t count = 0;
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.found ? c.found : "miss");
    Click(c.x, c.y);
    ++count;
    Frame();
    if (c.found) {
      ASSERT_NE(Item(c.found), nullptr);
      ASSERT_TRUE(Item(c.found)->collecting || Item(c.found)->found);
      EXPECT_EQ(mScreen->GetItemTextCount(), 1u);
      UntilPlay();
      EXPECT_TRUE(Item(c.found)->found);
      FramesFor(300);  // the sound ends, the text floats away
      EXPECT_TRUE(Struck(c.found));
      // The text floats away, unless the level ended and holds the scene.
      if (mScreen->GetProgress().sceneMode == GamePlay::kModePlaying) {
        EXPECT_EQ(mScreen->GetItemTextCount(), 0u);
      }
    } else {
      ++misses;
    }
    EXPECT_EQ(mScreen->GetProgress().clicks, count);
    EXPECT_EQ(mScreen->GetProgress().misses, misses);
  }
  FramesFor(3000);
  EXPECT_EQ(mScreen->GetProgress().sceneMode, GamePlay::kModeComplete);
  EXPECT_EQ(mScreen->SpentCredit(), 12 + 300 + 45 + 7);
  EXPECT_EQ(mPlayer->record.currentScene, 1);
  EXPECT_EQ(mPlayer->record.gameState, PlayerData::kAtMap);
  EXPECT_EQ(Stored("gamedata"), std::vector<uint8_t>{0});
  Close();
  // The record as stored after the visit, field by field.
  const std::vector<uint8_t> b = Stored("playerdata");
  ASSERT_EQ(b.size(), 16u);
  EXPECT_EQ(U32(b, 0), 1000000u - 364);  // spent once, with the level's results
  EXPECT_EQ(b[4] | b[5] << 8, 0);
  EXPECT_EQ(b[6], 1);  // next scene
  EXPECT_EQ(b[7], PlayerData::kAtMap);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 12), (std::vector<uint8_t>{0, 0, 3, 3}));
  EXPECT_EQ(b[12], 0);
  EXPECT_EQ(b[13], 0);
}

// The end of a visit played with a miss and four finds hands the summary
// its time, its rating by accuracy (4 of 5 clicks: bronze) and the money
// spent, which leaves the card.
TEST_F(GamePlayTest, VisitEndsWithTheSummaryOfItsTimeRatingAndMoney) {
  std::vector<std::pair<std::string, std::string>> strings = summarytest::Strings();
  for (const char* item : {"cup", "vase", "lamp", "book"}) strings.emplace_back(item, item);
  Strings(strings);
  GamePlaySummary* summary = nullptr;
  Open("", [&](GamePlay* screen) {
    summary = Make<GamePlaySummary>(screen, summarytest::Description(", name = 'summary'"), [&](GamePlaySummary* s) {
      Child(s, "summarywindow", TRect(200, 150, 600, 450));
    });
  });
  ASSERT_EQ(mScreen->GetSummary(), summary);
  ASSERT_EQ(summary->GetTextCount(), 9);
  const int32_t money = mPlayer->record.money;
  UntilPlay();
  Click(700, 300);  // a miss
  for (const auto& [x, y] : {std::pair{310, 110}, {110, 120}, {530, 120}, {120, 320}}) {
    Find(x, y);
    FramesFor(300);
  }
  ASSERT_TRUE(FramesUntil([&] { return mScreen->GetProgress().sceneMode == GamePlay::kModeComplete; }));
  const uint32_t elapsed = mScreen->GetProgress().elapsedMs;
  EXPECT_GT(elapsed, 1000u);
  EXPECT_EQ(summary->GetText(0)->GetText(), TStr("Rating: Bronze"));
  EXPECT_EQ(summary->GetText(8)->GetText(), GamePlaySummary::FormatTime(elapsed));
  EXPECT_EQ(summary->GetText(7)->GetText(), TStr::Format("$%d", money));
  EXPECT_EQ(summary->GetText(6)->GetText(), TStr("$364"));
  EXPECT_EQ(summary->GetText(5)->GetText(), TStr::Format("$%d", money - 364));
  EXPECT_EQ(mPlayer->record.money, money - 364);
}

// The floating text of a find is the currency label and the price; a find
// soon after the previous one shows the quick-find text instead. The first
// find of a visit is never quick.
TEST_F(GamePlayTest, FoundTextShowsThePriceOrAQuickFind) {
  Open();
  UntilPlay();
  Click(310, 110);
  Frame();
  ASSERT_EQ(mScreen->GetItemTextCount(), 1u);
  EXPECT_EQ(mScreen->GetItemText(0)->GetText(), TStr("currency300"));
  UntilPlay();
  Click(110, 120);  // well within the quick-find time
  Frame();
  ASSERT_EQ(mScreen->GetItemTextCount(), 2u);
  EXPECT_EQ(mScreen->GetItemText(1)->GetText(), TStr("quickfind"));
  UntilPlay();
  FramesFor(600);  // the quick-find time runs out
  Click(120, 320);
  Frame();
  ASSERT_GE(mScreen->GetItemTextCount(), 1u);
  EXPECT_EQ(mScreen->GetItemText(mScreen->GetItemTextCount() - 1)->GetText(), TStr("currency7"));
}

// Leaving in the middle saves the visit; the next visit restores the found
// items as struck, with the time, clicks and misses.
TEST_F(GamePlayTest, QuittingMidVisitAndLoadingAgainRestoresTheStruckItems) {
  Open();
  UntilPlay();
  Click(130, 120);  // a miss
  Click(110, 120);
  UntilPlay();
  FramesFor(300);
  const uint32_t elapsed = mScreen->GetProgress().elapsedMs;
  EXPECT_GT(elapsed, 0u);
  Close();

  const std::vector<uint8_t> b = Stored("gamedata");
  ASSERT_EQ(b.size(), 44u);
  EXPECT_EQ(U32(b, 0), elapsed);
  EXPECT_EQ(U32(b, 4), 2u);   // clicks
  EXPECT_EQ(U32(b, 8), 1u);   // misses
  EXPECT_EQ(U32(b, 12), 0u);  // playing
  // vase, cup, book, lamp: the cup found; the rest of the 24 untouched.
  EXPECT_EQ(std::string(b.begin() + 16, b.begin() + 40), "1011" + std::string(20, '0'));
  EXPECT_EQ(b[40], 0);
  EXPECT_EQ(mPlayer->record.gameState, PlayerData::kSceneInProgress);

  Open();
  EXPECT_TRUE(Item("cup")->found);
  EXPECT_FALSE(Item("cup")->active);
  EXPECT_TRUE(Item("vase")->active && !Item("vase")->found);
  EXPECT_EQ(mScreen->GetProgress().clicks, 2u);
  EXPECT_EQ(mScreen->GetProgress().misses, 1u);
  EXPECT_EQ(mScreen->GetProgress().elapsedMs, elapsed);
  EXPECT_TRUE(Struck("cup"));
  EXPECT_FALSE(Struck("vase"));
}

// A visit may list fewer names than the list has lines: the list is laid
// out all the same, on a new visit as on a restored one, every named line
// in a column of the bounds and at a row below their top.
TEST_F(GamePlayTest, AListWithFewerNamesThanLinesIsLaidOut) {
  WriteScene(
      "items = {\n"
      "  { id = 'cup', x = 100, y = 100, image = 'items/cup' },\n"
      "  { id = 'vase', x = 300, y = 100, image = 'items/solid' },\n"
      "  { id = 'lamp', x = 500, y = 100, image = 'items/solid' },\n"
      "}\n");
  for (const char* visit : {"new", "restored"}) {
    Open();
    int named = 0;
    for (const auto& line : mScreen->GetHud()->GetItems()) {
      if (line->GetText().IsEmpty()) continue;
      ++named;
      EXPECT_GT(line->GetPosition().x, 0) << visit << " " << line->GetText().CStr();
      EXPECT_GT(line->GetPosition().y, 0) << visit << " " << line->GetText().CStr();
    }
    EXPECT_EQ(named, 3) << visit;
    Close();
  }
}

// An item whose picture cannot be loaded (its atlas cut short) cannot be
// seen, so it is never asked for: it is taken out of the visit at its place
// ('4', as saved visits match items by position), on a new visit as on a
// visit saved before the picture was damaged, and the visit ends with the
// other finds.
TEST_F(GamePlayTest, AnItemWhosePictureCannotLoadIsTakenOutOfTheVisit) {
  WriteAnimation("items/broken", 2, 40, 40, [](int, int, int) { return gameplaytest::kOpaque; });
  std::ifstream in(mFolder.Path("assets/items/broken.png"), std::ios::binary);
  const std::string atlas((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  mFolder.Write("assets/items/broken.png", atlas.substr(0, atlas.size() / 2));
  BuildFileMap();
  std::string items = gameplaytest::kItems;
  const std::string lamp = "id = 'lamp', x = 500, y = 100, depth = 3, image = 'items/solid'";
  items.replace(items.find(lamp), lamp.size(), "id = 'lamp', x = 500, y = 100, depth = 3, image = 'items/broken'");
  WriteScene(items);
  struct Case {
    const char* visit;
    std::string saved;  // the states saved before the scene opens, empty for none
  } cases[] = {
      {"new", ""},
      {"saved with the lamp still asked for", "1111" + std::string(20, '0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.visit);
    mSettings->DeletePlayerData("gamedata");
    if (!c.saved.empty()) {
      SceneProgressRecord record{};
      std::memcpy(record.itemStates, c.saved.data(), sizeof(record.itemStates));
      mSettings->SetUserData("gamedata", &record, sizeof(record));
    }
    mScenario->ClearLog();
    Open();
    EXPECT_TRUE(mScenario->LogContains("Animation items/broken: picture "));
    GamePlayItem* broken = Item("lamp");
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->removed && broken->found && !broken->active);
    std::vector<std::string> listed;
    for (const auto& line : mScreen->GetHud()->GetItems()) {
      if (!line->GetText().IsEmpty()) listed.push_back(line->GetText().CStr());
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"book", "cup", "vase"}));
    UntilPlay();
    Find(110, 120);
    Find(310, 110);
    Find(120, 320);
    EXPECT_TRUE(FramesUntil([&] { return mScreen->GetProgress().sceneMode == GamePlay::kModeComplete; }));
    EXPECT_EQ(mScreen->SpentCredit(), 12 + 300 + 7);
    Close();
    mPlayer->NewGame();
  }
  // Saved mid-visit, the lamp is saved at its place as taken out.
  mSettings->DeletePlayerData("gamedata");
  Open();
  UntilPlay();
  Close();
  const std::vector<uint8_t> b = Stored("gamedata");
  ASSERT_EQ(b.size(), 44u);
  EXPECT_EQ(std::string(b.begin() + 16, b.begin() + 20), "1114");  // vase, cup, book, lamp
}

// A saved visit of another size is not restored: the visit starts afresh.
TEST_F(GamePlayTest, SavedVisitOfTheWrongSizeStartsAfresh) {
  const std::vector<uint8_t> wrong(40, '2');
  mSettings->SetUserData("gamedata", wrong.data(), static_cast<int>(wrong.size()));
  Open();
  EXPECT_TRUE(mScenario->LogContains("ERROR:gamedata size mismatch   FILE:gameplay LINE:1300"));
  for (const GamePlayItemPtr& item : mScreen->GetItems()) EXPECT_TRUE(item->active && !item->found) << item->name.CStr();
  EXPECT_EQ(mScreen->GetProgress().clicks, 0u);
}

// Misses close together start the penalty, which holds the cursor trail
// until its path has run; the same misses spread out do not.
TEST_F(GamePlayTest, FastMissesStartThePenaltyAndSpreadOnesDoNot) {
  std::unique_ptr<MouseOverlay> trail(static_cast<MouseOverlay*>(MouseOverlay::Create()));
  mSettings->namedWindows["mouse"] = trail.get();
  const struct {
    int gapMs;
    bool penalty;
  } cases[] = {{300, true}, {900, true}, {1500, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gapMs);
    Open();
    UntilPlay();
    for (int i = 0; i < 3; ++i) {
      if (i) FramesFor(c.gapMs);
      Click(700, 300);
    }
    Frame();
    EXPECT_EQ(mScreen->GetSceneState() == GamePlay::kPenalty, c.penalty);
    EXPECT_EQ(mScreen->GetProgress().misses, 3u);
    EXPECT_EQ(trail->IsFrozen(), c.penalty);
    if (c.penalty) {
      EXPECT_EQ(mScreen->GetRecentMissCount(), 0u);
      Click(310, 110);  // no finds while penalised
      Frame();
      EXPECT_FALSE(Item("vase")->collecting);
      FramesFor(500);
      EXPECT_EQ(mScreen->GetSceneState(), GamePlay::kPlay);
      EXPECT_FALSE(trail->IsFrozen());
    }
    Close();
    mSettings->DeletePlayerData("gamedata");
  }
  mSettings->namedWindows.erase("mouse");
}

// A new visit asking for fewer items takes the rest out; the first scene
// never takes out the tutorial item.
TEST_F(GamePlayTest, NewVisitTakesOutItemsButNeverTheTutorialItem) {
  for (int round = 0; round < 8; ++round) {
    Open(", itemcount = 1, tutorialitemname = 'lamp'");
    int active = 0, removed = 0;
    for (const GamePlayItemPtr& item : mScreen->GetItems()) {
      active += item->active;
      removed += item->removed && item->found;
    }
    EXPECT_EQ(active, 1);
    EXPECT_EQ(removed, 3);
    EXPECT_TRUE(Item("lamp")->active);
    Close();
    mSettings->DeletePlayerData("gamedata");
  }
}

// The items a new visit keeps are drawn from the calendar second the scene
// opens in, as the program keeps the calendar: visits opened a virtual
// second or more apart (within one second of the real clock) deal
// differently, and a replayed run deals the same.
TEST_F(GamePlayTest, NewVisitDealsFromTheProgramsCalendar) {
  std::set<std::string> deals;
  for (int second = 0; second < 6; ++second) {
    Open(", itemcount = 2");
    std::string kept;
    for (const GamePlayItemPtr& item : mScreen->GetItems()) kept += item->active ? '1' : '0';
    deals.insert(kept);
    Close();
    mSettings->DeletePlayerData("gamedata");
    Run(1000);
  }
  EXPECT_GT(deals.size(), 1u);
}

// Load failures are the framework's fatal reports, with their lines.
TEST_F(GamePlayTest, MissingItemsTableIsReportedAndQuits) {
  WriteScene("");
  Open();
  EXPECT_TRUE(mScenario->LogContains("ERROR:items   FILE:gameplay LINE:490"));
  EXPECT_EQ(Global("quits"), "1");
  EXPECT_TRUE(mScreen->GetItems().empty());
}

// Each required table of the description has its own report, and the first
// one missing ends the loading: nothing after it is reported.
TEST_F(GamePlayTest, MissingDescriptionTablesAreReportedInOrderAndTheFirstEndsTheLoading) {
  struct Case {
    std::vector<std::string> removed;  // keys renamed away
    const char* expected;
  };
  const Case cases[] = {
      {{"animation = {"}, "ERROR:animation   FILE:gameplay LINE:475"},
      {{"audio = {"}, "ERROR:audio   FILE:gameplay LINE:480"},
      {{"audiotracks = {"}, "ERROR:audiotracks   FILE:gameplay LINE:495"},
      {{"minigames = {"}, "ERROR:miniGameTable   FILE:gameplay LINE:500"},
      {{"dialoginfo = {"}, "ERROR:dialogInfoTable   FILE:gameplay LINE:505"},
      {{"itemclick = {"}, "ERROR:itemClickTable   FILE:gameplay LINE:536"},
      {{"dialoginfo = {", "audio = {"}, "ERROR:audio   FILE:gameplay LINE:480"},
      {{"itemclick = {", "minigames = {"}, "ERROR:miniGameTable   FILE:gameplay LINE:500"},
  };
  for (const Case& c : cases) {
    std::string description = Description();
    for (const std::string& key : c.removed) description.replace(description.find(key), 0, "no");
    SCOPED_TRACE(description);
    mScenario->ClearLog();
    mScreen = Make<GamePlay>(mRoot, description, [&](GamePlay* screen) { Make<GamePlayHud>(screen, kHud); });
    std::vector<std::string> reports;
    for (const std::string& line : mScenario->LogLines()) {
      if (line.find("FILE:gameplay LINE:") != std::string::npos) reports.push_back(line.substr(line.find("ERROR:")));
    }
    EXPECT_EQ(reports, std::vector<std::string>{c.expected});
    EXPECT_TRUE(mScreen->GetItems().empty());
    Close();
  }
}

// The floating text needs both of its fonts; each missing one is its own
// fatal report, made when a find shows the text, and no text floats.
TEST_F(GamePlayTest, FoundTextWithoutItsFontsIsReported) {
  struct Case {
    const char* removed;
    const char* expected;
  };
  const Case cases[] = {
      {"font = {", "ERROR:fontTable   FILE:gameplay LINE:133"},
      {"dsfont = {", "ERROR:fontTableDS   FILE:gameplay LINE:141"},
  };
  for (const Case& c : cases) {
    std::string description = Description();
    description.replace(description.find(c.removed), 0, "no");
    SCOPED_TRACE(description);
    mScenario->ClearLog();
    mScreen = Make<GamePlay>(mRoot, description, [&](GamePlay* screen) { Make<GamePlayHud>(screen, kHud); });
    UntilPlay();
    Click(310, 110);
    Frame();
    std::vector<std::string> reports;
    for (const std::string& line : mScenario->LogLines()) {
      if (line.find("FILE:gameplay LINE:") != std::string::npos) reports.push_back(line.substr(line.find("ERROR:")));
    }
    EXPECT_EQ(reports, std::vector<std::string>{c.expected});
    Frame();  // a text that could not be made is dropped at once
    EXPECT_EQ(mScreen->GetItemTextCount(), 0u);
    Close();
    mSettings->DeletePlayerData("gamedata");
  }
}

// The visit record has room for 24 items: a larger scene is refused.
TEST_F(GamePlayTest, SceneOfMoreThanTwentyFourItemsIsRefused) {
  std::string items = "items = {\n";
  for (int i = 0; i < 25; ++i) items += "  { id = 'cup', x = " + std::to_string(i * 10) + ", image = 'items/cup' },\n";
  WriteScene(items + "}\n");
  Open();
  EXPECT_TRUE(mScenario->LogContains("ERROR:too many items: 25   FILE:gameplay LINE:492"));
  EXPECT_EQ(Global("quits"), "1");
  EXPECT_TRUE(mScreen->GetItems().empty());
}

// Items are read as a list; an entry the list does not reach (under a
// name, at 0, not a table) is logged with its key, so that a scene
// written as items[item.id] = {...} does not load empty without a word.
TEST_F(GamePlayTest, ItemEntriesOutsideTheListAreLoggedWithTheirKeys) {
  WriteScene(
      "items = {\n"
      "  { id = 'cup', x = 100, y = 100, image = 'items/cup' },\n"
      "  'not a table',\n"
      "  vase = { id = 'vase', x = 300, y = 100, image = 'items/solid' },\n"
      "  [0] = { id = 'lamp', x = 500, y = 100, image = 'items/solid' },\n"
      "}\n");
  Open();
  std::vector<std::string> names;
  for (const GamePlayItemPtr& item : mScreen->GetItems()) names.push_back(item->name.CStr());
  EXPECT_EQ(names, std::vector<std::string>{"cup"});
  for (const char* line : {"ERROR:items[2] is not a table: skipped   FILE:gameplay LINE:491",
                           "ERROR:items[vase] skipped: items are read as a list, items[1] to items[2]   FILE:gameplay LINE:491",
                           "ERROR:items[0] skipped: items are read as a list, items[1] to items[2]   FILE:gameplay LINE:491"}) {
    EXPECT_TRUE(mScenario->LogContains(line)) << line;
  }
  EXPECT_FALSE(mScenario->LogContains("items[1]  ")) << "a listed entry is not reported";
  EXPECT_EQ(Global("quits"), "0");
}

}  // namespace

namespace {

// A minigame window as the scene holds them: it notes pauses and snapshots.
class NotingGame : public Minigame {
 public:
  static TWindow* Create() { return new NotingGame; }
  bool RenderSnapshot() override {
    ++snapshots;
    return Minigame::RenderSnapshot();
  }
  int snapshots = 0;
};

// Finishing a scene leads to the storyboard when a panel is due after it,
// else (and in a completed game) to the map.
TEST_F(GamePlayTest, LevelCompleteLeadsToTheStoryboardOrTheMap) {
  mScript->DoLuaString("function SwapWithStoryboard(id) swapped = id end");
  const struct {
    int scene;
    int complete;
    bool storyboard;
  } cases[] = {{9, 0, true}, {10, 0, false}, {9, 1, false}, {2, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    mScript->DoLuaString("swapped = nil");
    Open();
    mPlayer->record.currentScene = static_cast<uint8_t>(c.scene);
    mPlayer->record.gameComplete = static_cast<uint8_t>(c.complete);
    mScript->DoLuaString("LevelComplete()");
    if (c.storyboard) {
      EXPECT_EQ(Global("swapped"), std::string(mRoot->GetIdString().CStr()));
      EXPECT_EQ(mPlayer->record.gameState, PlayerData::kPanelDue);
      EXPECT_EQ(mScreen->GetState(), GameWindow::kShown);
    } else {
      EXPECT_EQ(Global("swapped"), "nil");
      EXPECT_EQ(mPlayer->record.gameState, PlayerData::kAtMap);
      EXPECT_EQ(mScreen->GetState(), GameWindow::kFadingOut);
      EXPECT_EQ(mScreen->GetPendingScript(), TStr("SwapToModal( 'scripts/map.lua' );"));
    }
    Close();
    mSettings->DeletePlayerData("gamedata");
  }
}

// A paused scene takes no clicks and its clock stands; the focus coming
// back pauses it (the menu covers it), and ResumeGame goes on.
TEST_F(GamePlayTest, PausedSceneIgnoresClicksAndHoldsItsTime) {
  Open();
  UntilPlay();
  mScript->DoLuaString("PauseGame(true)");
  EXPECT_TRUE(mScreen->IsPaused());
  const uint32_t elapsed = mScreen->GetProgress().elapsedMs;
  Click(310, 110);
  FramesFor(200);
  EXPECT_FALSE(Item("vase")->collecting);
  EXPECT_EQ(mScreen->GetProgress().clicks, 0u);
  EXPECT_EQ(mScreen->GetProgress().elapsedMs, elapsed);
  mScript->DoLuaString("ResumeGame()");
  EXPECT_FALSE(mScreen->IsPaused());
  FramesFor(100);
  EXPECT_GT(mScreen->GetProgress().elapsedMs, elapsed);
  Click(310, 110);
  Frame();
  EXPECT_TRUE(Item("vase")->collecting);

  TMessage regained(DeltaTime::kFocusRegainedMessage, "", nullptr);
  EXPECT_TRUE(mScreen->OnMessage(&regained));
  EXPECT_TRUE(mScreen->IsPaused());
}

// The minigame windows are found by name; a name with no window is logged
// and its place stays empty, and selecting past the list is logged. The
// windows found are paused with the scene and snapshot when the textures
// are made again.
TEST_F(GamePlayTest, MinigameWindowsAreCheckedByNameAndIndex) {
  NotingGame* game = nullptr;
  mScreen = Make<GamePlay>(mRoot, Description(", minigames = { 'shop', 'nosuch' }"), [&](GamePlay* screen) {
    Make<GamePlayHud>(screen, kHud);
    game = static_cast<NotingGame*>(NotingGame::Create());
    game->SetName("shop");
    screen->AddChild(game, true);
    game->SetSize(800, 600);
  });
  EXPECT_TRUE(LogHas("ERROR:minigame window not found: nosuch   FILE:gameplay LINE:700"));
  mScript->DoLuaString("MinigameSelect(2) MinigameSelect(-1)");
  EXPECT_TRUE(LogHas("ERROR:no minigame 2   FILE:gameplay LINE:1900"));
  EXPECT_TRUE(LogHas("ERROR:no minigame -1   FILE:gameplay LINE:1900"));
  mScript->DoLuaString("MinigameSelect(1)");
  EXPECT_FALSE(LogHas("ERROR:no minigame 1"));

  mScript->DoLuaString("PauseGame(false)");
  EXPECT_TRUE(game->IsPaused());
  mScript->DoLuaString("ResumeGame()");
  EXPECT_FALSE(game->IsPaused());
  EXPECT_TRUE(mScreen->CreateTextures());
  EXPECT_EQ(game->snapshots, 1);
}

}  // namespace
