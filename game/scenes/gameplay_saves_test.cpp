// What the scene keeps, and when: a find is stored as it starts, the
// level's results are stored as one write as soon as the level is
// complete, and a find whose click sound cannot play is struck at once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/settings.h"
#include "engine/platform/prefs/prefs.h"
#include "game/scenes/gameplay.h"
#include "game/scenes/gameplay_testutil.h"
#include "game/scenes/playerdata.h"

namespace {

using gameplaytest::GamePlayTest;

// The items in depth order: vase, cup, book, lamp; their middles.
struct Place {
  const char* name;
  int x, y;
  int price;
};
constexpr Place kVase{"vase", 310, 110, 300};
constexpr Place kCup{"cup", 110, 120, 12};
constexpr Place kBook{"book", 120, 320, 7};
constexpr Place kLamp{"lamp", 530, 120, 45};

class GamePlaySavesTest : public GamePlayTest {
 protected:
  // The stored visit's state character of the item at `position`.
  char StoredState(size_t position) {
    const std::vector<uint8_t> visit = Stored("gamedata");
    return visit.size() == sizeof(SceneProgressRecord) ? static_cast<char>(visit[16 + position]) : '?';
  }
  PlayerDataRecord StoredRecord() {
    PlayerDataRecord record{};
    const std::vector<uint8_t> bytes = Stored("playerdata");
    if (bytes.size() == sizeof record) std::memcpy(&record, bytes.data(), sizeof record);
    return record;
  }
  // Reopens the screen on what is stored, as a restart does.
  void Reopen(const std::string& extra = "") {
    Close();
    mPlayer->LoadProfile();
    Open(extra);
    UntilPlay();
  }
};

// A click on an item is kept at once: the visit is stored in the frame that
// starts the find, with the item as found, while it still spins.
TEST_F(GamePlaySavesTest, AFindIsStoredAsItStarts) {
  Open();
  UntilPlay();
  EXPECT_FALSE(mSettings->HasPlayerData("gamedata"));
  Click(kCup.x, kCup.y);
  Frame();
  ASSERT_TRUE(Item("cup")->collecting);
  ASSERT_FALSE(Item("cup")->found);
  EXPECT_EQ(StoredState(1), '0');
  EXPECT_EQ(StoredState(0), '1');
  EXPECT_EQ(StoredRecord().gameState, PlayerData::kSceneInProgress);
  // Closed mid-find: the restart has the cup found, struck and paid for.
  Close();
  EXPECT_EQ(StoredState(1), '0');
  mPlayer->LoadProfile();
  Open();
  UntilPlay();
  EXPECT_TRUE(Item("cup")->found);
  EXPECT_FALSE(Item("cup")->active);
  FramesFor(300);
  EXPECT_TRUE(Struck("cup"));
  EXPECT_EQ(mScreen->SpentCredit(), kCup.price);
}

// A visit stored by earlier versions with an item mid-find ('3') gives
// that item back as found, not as an item that stands unfindable.
TEST_F(GamePlaySavesTest, AnItemStoredMidFindIsFoundOnLoad) {
  SceneProgressRecord visit{};
  visit.clicks = 1;
  for (char& state : visit.itemStates) state = '0';
  visit.itemStates[0] = '1';
  visit.itemStates[1] = '3';
  visit.itemStates[2] = '1';
  visit.itemStates[3] = '1';
  mSettings->SetUserData("gamedata", &visit, sizeof visit);
  Open();
  UntilPlay();
  FramesFor(300);
  EXPECT_TRUE(Item("cup")->found);
  EXPECT_TRUE(Struck("cup"));
  EXPECT_FALSE(Struck("vase"));
  EXPECT_EQ(mScreen->SpentCredit(), kCup.price);
  // The rest of the visit can still be completed.
  for (const Place& p : {kVase, kBook, kLamp}) Find(p.x, p.y);
  ASSERT_TRUE(FramesUntil([&] { return mScreen->GetProgress().sceneMode == GamePlay::kModeComplete; }));
}

// The last find completes the level: money, scene, game state and the
// cleared visit are stored at that moment, before the list has left and
// the summary opened; the end of the level takes nothing a second time.
TEST_F(GamePlaySavesTest, LevelResultsAreStoredOnceWhenTheLevelIsComplete) {
  const struct {
    int scene;  // counted from 0
    bool complete;
    int state;  // stored game state
  } cases[] = {
      {0, false, PlayerData::kAtMap},     // scene 1 leads to the map
      {1, false, PlayerData::kPanelDue},  // scene 2 leads to a story page
      {1, true, PlayerData::kAtMap},      // a finished story replays scenes
  };
  WriteAsset("scripts/scenes/2.lua",
             "background = { order = { 'back' }, back = { image = 'scene/back.png' } }\n"
             "foreground = { order = { 'front' }, front = { image = 'scene/front.png' } }\n" +
                 std::string(gameplaytest::kItems));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene * 10 + c.complete);
    mPlayer->NewGame();
    mPlayer->record.currentScene = static_cast<uint8_t>(c.scene);
    mPlayer->record.gameComplete = c.complete;
    mPlayer->SaveProfile();
    const int32_t money = mPlayer->record.money;
    const int32_t spent = kVase.price + kCup.price + kBook.price + kLamp.price;
    Open();
    UntilPlay();
    for (const Place& p : {kVase, kCup, kBook}) Find(p.x, p.y);
    Click(kLamp.x, kLamp.y);
    ASSERT_TRUE(FramesUntil([&] { return mScreen->GetProgress().sceneMode == GamePlay::kModeComplete; }));
    ASSERT_EQ(mScreen->GetSceneState(), GamePlay::kLevelEnding);  // the list is still leaving
    PlayerDataRecord stored = StoredRecord();
    EXPECT_EQ(stored.money, c.complete ? money : money - spent);
    EXPECT_EQ(stored.currentScene, c.complete ? c.scene : c.scene + 1);
    EXPECT_EQ(stored.gameState, c.state);
    EXPECT_FALSE(mSettings->HasPlayerData("gamedata"));
    // The end of the level (summary and all) and the screen's close.
    FramesFor(3000);
    ASSERT_EQ(mScreen->GetSceneState(), GamePlay::kPlay);
    Close();
    stored = StoredRecord();
    EXPECT_EQ(stored.money, c.complete ? money : money - spent);
    EXPECT_EQ(stored.currentScene, c.complete ? c.scene : c.scene + 1);
    EXPECT_EQ(stored.gameState, c.state);
    EXPECT_EQ(mPlayer->record.money, stored.money);
  }
}

// A find whose click sound does not play is struck at once: a missing
// sound file, no click sounds at all.
TEST_F(GamePlaySavesTest, AFindWithoutItsSoundIsStruckAtOnce) {
  for (const char* sounds : {"'sounds/none.ogg'", ""}) {
    SCOPED_TRACE(sounds);
    Open(std::string(", audio = { itemclick = { ") + sounds + " } }");
    UntilPlay();
    Click(kCup.x, kCup.y);
    Frame();
    EXPECT_TRUE(Struck("cup"));
    UntilPlay();
    Find(kVase.x, kVase.y);
    EXPECT_TRUE(Struck("vase"));
    Close();
    mPlayer->NewGame();
  }
}

// The strike of a find without sound is its own: an earlier find whose
// sound still plays keeps its line unstruck until that sound ends.
TEST_F(GamePlaySavesTest, AFindWithoutItsSoundStrikesItsOwnName) {
  WriteSteady("sounds/long.ogg", 2.0);
  Open(", audio = { itemclick = { 'sounds/long.ogg' } }");
  UntilPlay();
  Find(kCup.x, kCup.y);
  EXPECT_FALSE(Struck("cup"));  // its sound still plays
  // The next sound cannot play.
  // The sound is gone from under the scene.
  AudioManager::Instance()->Unregister("long");
  Click(kVase.x, kVase.y);
  Frame();
  EXPECT_TRUE(Item("vase")->collecting);
  EXPECT_TRUE(Struck("vase"));
  EXPECT_FALSE(Struck("cup"));
}

}  // namespace
