#include "game/scenes/playerdata.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Framework/src/frameworktest_testutil.h"
#include "game/scenes/scenetest_testutil.h"
#include "Framework/src/gamescript.h"
#include "engine/platform/prefs/prefs.h"
#include "engine/platform/prefs/prefsrewrites_testutil.h"
#include "engine/platform/settings.h"
#include "engine/script/script.h"

namespace {

constexpr const char* kMismatchLine = "ERROR:size mismatch   FILE:playerdata LINE:52";
constexpr const char* kNewGameLine = "starting a new game";

class PlayerDataTest : public frameworktest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    SetConfig("encryptionkey", "Pr0fileKey");
    SetConfig("version", "1.0");
    SetGameScript(&mScript);
    // Quits are recorded rather than posted, so a test sees whether one was asked.
    mScript.DoLuaString("quits = 0 function PostMessage() quits = quits + 1 end function CreateNamedMessage() end");
    StartSettings();
  }
  void TearDown() override {
    delete mPlayer;
    mPlayer = nullptr;
    SetGameScript(nullptr);
    FrameworkTest::TearDown();
  }
  void MakePlayer() {
    delete mPlayer;
    mPlayer = new PlayerData;
  }
  std::string Eval(const std::string& code) { return frameworktest::Eval(mScript, code); }
  std::vector<uint8_t> Stored(const char* key) { return scenetest::StoredUserData(*mSettings, key); }

  TScript mScript;
  PlayerData* mPlayer = nullptr;
};

// A first start: no profile, so nothing is loaded or saved, and the record
// is all zero (scene 1, panel 1).
TEST_F(PlayerDataTest, FirstStartWithoutUserKeepsZeroRecordAndSavesNothing) {
  MakePlayer();
  const std::vector<uint8_t> zero(16, 0);
  std::vector<uint8_t> bytes(16);
  std::memcpy(bytes.data(), &mPlayer->record, 16);
  EXPECT_EQ(bytes, zero);
  EXPECT_EQ(Eval("result = GetCurrentScene()"), "1");
  EXPECT_EQ(Eval("result = GetCurrentPanel()"), "1");
  EXPECT_EQ(Eval("result = GetGameState()"), "0");
  mPlayer->record.money = 5;
  Eval("SaveProfile()");
  EXPECT_TRUE(Stored("playerdata").empty());
  EXPECT_EQ(mSettings->prefs->GetData("playerdata", nullptr, 0, -1), -1);  // not in the global entry either
}

// NewGame gives the new-game values (reserved bytes untouched), saves them
// at once and deletes the scene in progress; the stored bytes are checked
// one field at a time.
TEST_F(PlayerDataTest, NewGameStoresTheStartValuesAndDeletesTheSceneInProgress) {
  mSettings->CreateNewUser("Ann");
  const uint8_t visit[44] = {1, 2, 3};
  mSettings->SetUserData("gamedata", visit, sizeof(visit));
  MakePlayer();
  mPlayer->record.currentScene = 7;
  mPlayer->record.gameState = 2;
  mPlayer->record.tutorialMask = 0x55;
  mPlayer->record.gameComplete = 1;
  mPlayer->record.mapDialogShown = 1;
  mPlayer->record.reserved[0] = 0xAB;
  mPlayer->record.reserved[1] = 0xCD;
  Eval("NewGame()");

  const std::vector<uint8_t> b = Stored("playerdata");
  ASSERT_EQ(b.size(), 16u);
  EXPECT_EQ(scenetest::Int32At(b, 0), 1000000);              // money
  EXPECT_EQ(b[4] | b[5] << 8, 0);                 // tutorial mask
  EXPECT_EQ(b[6], 0);                             // current scene
  EXPECT_EQ(b[7], 0);                             // game state
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 12), (std::vector<uint8_t>{0, 0, 3, 3}));
  EXPECT_EQ(b[12], 0);                            // map dialog shown
  EXPECT_EQ(b[13], 0);                            // game complete
  EXPECT_EQ(b[14], 0xAB);                         // reserved, as the record held it
  EXPECT_EQ(b[15], 0xCD);
  EXPECT_EQ(Stored("gamedata"), std::vector<uint8_t>{0});
  EXPECT_FALSE(mSettings->HasPlayerData("gamedata"));
}

// A record saved by one run is what the next run loads, byte for byte.
TEST_F(PlayerDataTest, SavedRecordIsLoadedAtTheNextStart) {
  mSettings->CreateNewUser("Ann");
  MakePlayer();
  mPlayer->record = PlayerDataRecord{-42, 0x8001, 12, 3, {1, 2, 3, 0}, 1, 1, {9, 8}};
  mPlayer->SaveProfile();
  delete mSettings;
  mSettings = new TSettings;
  MakePlayer();
  EXPECT_EQ(mPlayer->record.money, -42);
  EXPECT_EQ(mPlayer->record.tutorialMask, 0x8001);
  EXPECT_EQ(mPlayer->record.currentScene, 12);
  EXPECT_EQ(mPlayer->record.gameState, 3);
  EXPECT_EQ(mPlayer->record.hintParts[2], 3);
  EXPECT_EQ(mPlayer->record.mapDialogShown, 1);
  EXPECT_EQ(mPlayer->record.gameComplete, 1);
  EXPECT_EQ(mPlayer->record.reserved[1], 8);
  EXPECT_EQ(Eval("result = GetCurrentPanel()"), "6");
  EXPECT_EQ(Eval("result = tostring(GetGameComplete())"), "true");
}

// A stored record of the wrong size (the one byte DeletePlayerData leaves,
// a cut or a grown file) is logged and the player starts a new game: never
// zeros nor the record memory held, and the program goes on. The other
// player's record stays as it was.
TEST_F(PlayerDataTest, RecordOfTheWrongSizeIsLoggedAndStartsANewGame) {
  mSettings->CreateNewUser("Ann");
  MakePlayer();
  mPlayer->record = PlayerDataRecord{-42, 0x8001, 12, 3, {1, 2, 3, 0}, 1, 1, {9, 8}};
  mPlayer->SaveProfile();
  const std::vector<uint8_t> ann = Stored("playerdata");
  mSettings->CreateNewUser("Bob");
  for (int size : {1, 15, 17, 44}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> bytes(static_cast<size_t>(size), 0x77);
    mSettings->SetUserData("", bytes.data(), size);
    mSettings->SetUserData("gamedata", bytes.data(), size);
    mScenario->ClearLog();
    Eval("LoadProfile()");
    EXPECT_TRUE(mScenario->LogContains(kMismatchLine));
    EXPECT_TRUE(mScenario->LogContains(kNewGameLine));
    EXPECT_EQ(mPlayer->record.money, PlayerData::kStartMoney);
    EXPECT_EQ(mPlayer->record.currentScene, 0);
    EXPECT_EQ(mPlayer->record.tutorialMask, 0);
    EXPECT_EQ(mPlayer->record.gameComplete, 0);
    EXPECT_EQ(mPlayer->record.reserved[1], 0);  // nothing of Ann's
    EXPECT_EQ(Eval("result = quits"), "0");
    EXPECT_EQ(Stored("playerdata").size(), 16u);
    EXPECT_FALSE(mSettings->HasPlayerData("gamedata"));
  }
  mSettings->SetCurrentUser(0);
  EXPECT_EQ(Stored("playerdata"), ann);
  // A proper record loads without a word.
  mScenario->ClearLog();
  MakePlayer();
  EXPECT_FALSE(mScenario->LogContains(kMismatchLine));
  EXPECT_EQ(mPlayer->record.money, -42);
}

// A profile without any record (the program ended between making the
// profile and its new game, or the value was dropped as damaged) starts a
// new game of its own, logged, instead of playing on with the record of
// the player chosen before it.
TEST_F(PlayerDataTest, LoadingAUserWithoutRecordStartsANewGame) {
  mSettings->CreateNewUser("Ann");
  MakePlayer();
  Eval("NewGame()");
  mPlayer->record.money = 7;
  mPlayer->record.currentScene = 5;
  mPlayer->SaveProfile();
  mSettings->CreateNewUser("Bob");  // now current, with no record
  // The program ends before Bob's new game: the next run finds him so.
  delete mSettings;
  mSettings = new TSettings;
  mScenario->ClearLog();
  Eval("LoadProfile()");
  EXPECT_TRUE(mScenario->LogContains(kNewGameLine));
  EXPECT_EQ(mPlayer->record.money, PlayerData::kStartMoney);
  EXPECT_EQ(mPlayer->record.currentScene, 0);
  EXPECT_EQ(Stored("playerdata").size(), 16u);
  mSettings->SetCurrentUser(0);
  Eval("LoadProfile()");
  EXPECT_EQ(mPlayer->record.money, 7);
  EXPECT_EQ(mPlayer->record.currentScene, 5);
  // With no profile chosen at all there is no one to start.
  mSettings->prefs->SetInt("curuser", -1, -1, true);
  mScenario->ClearLog();
  Eval("LoadProfile()");
  EXPECT_FALSE(mScenario->LogContains(kNewGameLine));
  EXPECT_EQ(mPlayer->record.money, 7);
}

// The record and the in-scene save go to the store in one rewrite.
TEST_F(PlayerDataTest, RecordAndVisitAreSavedTogether) {
  mSettings->CreateNewUser("Ann");
  MakePlayer();
  Eval("NewGame()");
  mPlayer->record.money = 123;
  const std::vector<uint8_t> visit(44, '1');
  EXPECT_TRUE(mPlayer->SaveWithVisit(visit.data(), 44));
  TPrefs stored(false);
  int32_t money = 0;
  EXPECT_EQ(stored.GetData("playerdata", &money, 4, 0), 16);  // the size: buffer too small
  std::vector<uint8_t> record(16);
  ASSERT_EQ(stored.GetData("playerdata", record.data(), 16, 0), 0);
  std::memcpy(&money, record.data(), 4);
  EXPECT_EQ(money, 123);
  EXPECT_EQ(Stored("gamedata"), visit);
  // No visit: the deleted value.
  EXPECT_TRUE(mPlayer->SaveWithVisit(nullptr, 0));
  EXPECT_FALSE(mSettings->HasPlayerData("gamedata"));
}

// A player made by the start-up script's CreatePlayer has no record yet,
// which is no damage: the new game starts without the line about one, in
// one rewrite of the file beside CreateNewUser's own, and holds no byte of
// the player before. A player made in an earlier run without a record, or
// with a damaged one, still gets the line.
TEST_F(PlayerDataTest, ANewPlayerStartsInOneRewriteWithoutALineOfDamage) {
  const char* source = std::getenv("QX_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::ifstream file(std::string(source) + "/content/scripts/mainloop.lua");
  ASSERT_TRUE(file);
  const std::string mainloop((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(mScript.DoLuaString(mainloop.c_str()));
  mScript.DoLuaString("function DoModal() return gName end");
  TPrefsRewrites rewrites(mFolder.Path("user"));
  mSettings->CreateNewUser("Ann");
  const int createRewrites = rewrites.Take();
  ASSERT_GT(createRewrites, 0);
  MakePlayer();
  Eval("NewGame()");
  mPlayer->record = PlayerDataRecord{-42, 0x8001, 12, 3, {1, 2, 3, 0}, 1, 1, {9, 8}};
  mPlayer->SaveProfile();

  const struct {
    const char* name;
    bool restart;  // the next run loads the player made (and left) in this one
    int damage;    // bytes of a damaged record stored for the player, 0: none
    bool line;
  } kCases[] = {
      {"made now", false, 0, false},
      {"made in an earlier run, no record", true, 0, true},
      {"made now, record damaged", false, 3, true},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string name = "P" + std::to_string(n++);
    if (c.restart || c.damage > 0) {
      mSettings->CreateNewUser(name.c_str());
      if (c.damage > 0) mSettings->SetUserData("", "xyz", c.damage);
      if (c.restart) {
        delete mSettings;
        mSettings = new TSettings;
      }
      mScenario->ClearLog();
      Eval("LoadProfile()");
    } else {
      Eval("gName = '" + name + "'");
      rewrites.Take();
      mScenario->ClearLog();
      EXPECT_EQ(Eval("result = CreatePlayer()"), name);
      EXPECT_EQ(rewrites.Take(), createRewrites + 1);
    }
    EXPECT_EQ(mScenario->LogContains("no readable record"), c.line);
    EXPECT_EQ(mSettings->GetCurrentUserName(), TStr(name.c_str()));
    const std::vector<uint8_t> stored = Stored("playerdata");
    ASSERT_EQ(stored.size(), 16u);
    EXPECT_EQ(scenetest::Int32At(stored, 0), PlayerData::kStartMoney);
    EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 4, stored.end()),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 0}));
    EXPECT_FALSE(mSettings->HasPlayerData("gamedata"));
  }
}

// A new game writes its record and clears the visit under way in one
// rewrite, so no end of the program between the two can leave the old
// game's visit beside the new record.
TEST_F(PlayerDataTest, NewGameIsOneRewrite) {
  mSettings->CreateNewUser("Ann");
  MakePlayer();
  mPlayer->record.currentScene = 4;
  const std::vector<uint8_t> visit(44, '1');
  ASSERT_TRUE(mPlayer->SaveWithVisit(visit.data(), 44));
  TPrefsRewrites rewrites(mFolder.Path("user"));
  Eval("NewGame()");
  EXPECT_EQ(rewrites.Take(), 1);
  EXPECT_EQ(Stored("playerdata")[6], 0);
  EXPECT_EQ(Stored("gamedata"), std::vector<uint8_t>{0});
}

// With players but none current ("curuser" lost to damage), a record and
// a visit belong to nobody: nothing is written, not even into the global
// entry, and the save answers false; a new game there writes nothing either.
TEST_F(PlayerDataTest, WithNoCurrentPlayerNothingIsSavedWithTheVisit) {
  mSettings->CreateNewUser("Ann");
  MakePlayer();
  Eval("NewGame()");
  mSettings->prefs->SetInt("curuser", -1, -1, true);
  TPrefsRewrites rewrites(mFolder.Path("user"));
  const std::vector<uint8_t> visit(44, '1');
  const struct {
    const char* name;
    std::function<void()> save;
  } kCases[] = {
      {"a visit", [&] { EXPECT_FALSE(mPlayer->SaveWithVisit(visit.data(), 44)); }},
      {"no visit", [&] { EXPECT_FALSE(mPlayer->SaveWithVisit(nullptr, 0)); }},
      {"a new game", [&] { Eval("NewGame()"); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    c.save();
    EXPECT_EQ(rewrites.Take(), 0);
    for (const char* key : {"playerdata", "gamedata"}) {
      EXPECT_EQ(mSettings->prefs->GetData(key, nullptr, 0, -1), -1) << key;
    }
  }
  EXPECT_EQ(TPrefs(false).GetData("playerdata", nullptr, 0, -1), -1);
}

TEST_F(PlayerDataTest, PanelFollowsTheSceneThresholds) {
  MakePlayer();
  const struct {
    int scene;
    int panel;
  } cases[] = {{0, 1}, {1, -1}, {2, 2}, {3, -1}, {4, 3}, {6, 4}, {9, 5}, {12, 6},
               {15, 7}, {18, 8}, {20, 9}, {21, -1}, {255, -1}};
  for (const auto& c : cases) {
    mPlayer->record.currentScene = static_cast<uint8_t>(c.scene);
    EXPECT_EQ(mPlayer->GetCurrentPanel(), c.panel) << "scene " << c.scene;
  }
}

// The scene number is counted from 1 unless asked for zero-based; a missing
// or nil argument counts as false.
TEST_F(PlayerDataTest, CurrentSceneIsOneBasedUnlessAskedOtherwise) {
  MakePlayer();
  mPlayer->record.currentScene = 4;
  EXPECT_EQ(Eval("result = GetCurrentScene(true)"), "4");
  EXPECT_EQ(Eval("result = GetCurrentScene(false)"), "5");
  EXPECT_EQ(Eval("result = GetCurrentScene(nil)"), "5");
  EXPECT_EQ(Eval("result = GetCurrentScene()"), "5");
}

// SetGameComplete changes only memory; the store sees it at the next save.
TEST_F(PlayerDataTest, GameCompleteReachesTheStoreOnlyWhenSaved) {
  mSettings->CreateNewUser("Ann");
  MakePlayer();
  Eval("NewGame()");
  EXPECT_EQ(Eval("result = tostring(GetGameComplete())"), "false");
  Eval("SetGameComplete()");
  EXPECT_EQ(Eval("result = tostring(GetGameComplete())"), "true");
  EXPECT_EQ(Stored("playerdata")[13], 0);
  Eval("SaveProfile()");
  EXPECT_EQ(Stored("playerdata")[13], 1);
}

TEST_F(PlayerDataTest, ScriptFunctionsGoWithTheObject) {
  MakePlayer();
  EXPECT_EQ(Eval("result = type(NewGame)"), "function");
  delete mPlayer;
  mPlayer = nullptr;
  for (const char* name : {"LoadProfile", "SaveProfile", "NewGame", "GetGameState", "GetCurrentPanel",
                           "GetCurrentScene", "SetGameComplete", "GetGameComplete"}) {
    EXPECT_EQ(Eval(std::string("result = type(") + name + ")"), "nil") << name;
  }
}

}  // namespace
