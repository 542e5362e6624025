#include "Framework/src/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Framework/src/frameworktest_testutil.h"
#include "Framework/src/gamescript.h"
#include "engine/platform/prefs/prefs.h"
#include "engine/platform/prefs/prefsrewrites_testutil.h"
#include "engine/platform/settings.h"
#include "engine/script/script.h"
#include "engine/sound/soundmanager.h"

namespace {

constexpr const char* kVersionLine =
    "ERROR:Different version of profile data found.  Clearing profiles...   FILE:settings LINE:252";

class SettingsTest : public frameworktest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    SetConfig("encryptionkey", "Pr0fileKey");
    SetConfig("version", "1.0");
  }
  void TearDown() override {
    SetDisplayControl({});
    SetGameScript(nullptr);
    FrameworkTest::TearDown();
  }
  // A new store over the same file, as at the next start of the game.
  void Restart() {
    delete mSettings;
    mSettings = new TSettings;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < mSettings->GetNumUsers(); ++i) names.push_back(mSettings->GetUserName(i).CStr());
    return names;
  }
  int Current() { return mSettings->GetCurrentUser(); }
  int CountLines(const std::string& text) {
    int n = 0;
    for (const std::string& line : mScenario->LogLines()) n += line == text;
    return n;
  }
};

// A name with nothing to see makes no player; a Latin-1 name is kept as
// typed, in UTF-8, across a restart.
TEST_F(SettingsTest, BlankNamesMakeNoPlayerAndAccentedNamesSurviveARestart) {
  StartSettings();
  for (const char* name : {"", " ", "   ", "\t \t"}) mSettings->CreateNewUser(name);
  EXPECT_EQ(mSettings->GetNumUsers(), 0);
  EXPECT_EQ(Current(), -1);
  const char* accented = "Zo\xC3\xAB \xC3\x85sa \xC3\xB1\xC3\xA9 \xC3\x9F";
  mSettings->CreateNewUser(accented);
  Restart();
  EXPECT_EQ(Names(), (std::vector<std::string>{accented}));
  EXPECT_EQ(mSettings->GetCurrentUserName(), TStr(accented));
}

TEST_F(SettingsTest, ProfilesAreCreatedSelectedAndKeptAcrossARestart) {
  StartSettings();
  EXPECT_EQ(CountLines(kVersionLine), 0);  // a first start finds no version: nothing to clear
  EXPECT_EQ(mSettings->GetNumUsers(), 0);
  EXPECT_EQ(Current(), -1);
  EXPECT_EQ(mSettings->GetCurrentUserName(), TStr(""));
  for (const char* name : {"Ann", "Bob", "Cy"}) mSettings->CreateNewUser(name);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob", "Cy"}));
  EXPECT_EQ(Current(), 2);  // the newest is current
  EXPECT_EQ(mSettings->GetCurrentUserName(), TStr("Cy"));
  mSettings->SetCurrentUser(0);
  mSettings->SetGameMode(2);
  mSettings->SetCurrentUser(3);   // past the last: ignored
  mSettings->SetCurrentUser(-1);  // ignored too
  EXPECT_EQ(mSettings->GetCurrentUserName(), TStr("Ann"));
  EXPECT_TRUE(mSettings->IsUserNameInUse("Bob"));
  EXPECT_FALSE(mSettings->IsUserNameInUse("bob"));
  EXPECT_FALSE(mSettings->IsUserNameInUse("Bo"));

  mScenario->ClearLog();
  Restart();
  EXPECT_EQ(CountLines(kVersionLine), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob", "Cy"}));
  EXPECT_EQ(Current(), 0);
  EXPECT_EQ(mSettings->GetGameMode(), 2);
  mSettings->SetCurrentUser(1);
  EXPECT_EQ(mSettings->GetGameMode(), 1);
  mSettings->prefs->SetString("gamemode", "", 1, true);
  EXPECT_EQ(mSettings->GetGameMode(), 0);
  EXPECT_EQ(mSettings->GetGameVersion(), TStr("1.0"));
}

// "curuser" keeps naming the same profile, or the one before a deleted
// current one; deletions are on disk at once, each in one rewrite of the
// file (the deletion and a moved "curuser" together), and a profile that is
// not there costs none.
TEST_F(SettingsTest, DeletingAProfileKeepsTheCurrentOneOrTheOneBeforeIt) {
  const struct {
    int current;
    int deleted;
    int expected;
    std::vector<std::string> left;
    int rewrites;
  } cases[] = {
      {2, 0, 1, {"Bob", "Cy"}, 1},  {2, 2, 1, {"Ann", "Bob"}, 1}, {0, 0, 0, {"Bob", "Cy"}, 1},
      {1, 2, 1, {"Ann", "Bob"}, 1}, {-1, 1, -1, {"Ann", "Cy"}, 1}, {1, 1, 0, {"Ann", "Cy"}, 1},
      {1, 3, 1, {"Ann", "Bob", "Cy"}, 0},
  };
  StartSettings();
  TPrefsRewrites rewrites(mFolder.Path("user"));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + " deleting " + std::to_string(c.deleted));
    while (mSettings->GetNumUsers() > 0) mSettings->DeleteUser(0);
    for (const char* name : {"Ann", "Bob", "Cy"}) mSettings->CreateNewUser(name);
    mSettings->prefs->SetInt("curuser", c.current, -1, true);
    rewrites.Take();
    mSettings->DeleteUser(c.deleted);
    EXPECT_EQ(rewrites.Take(), c.rewrites);
    EXPECT_EQ(Current(), c.expected);
    EXPECT_EQ(Names(), c.left);
    Restart();
    EXPECT_EQ(Current(), c.expected);
    EXPECT_EQ(Names(), c.left);
  }
}

// The profiles made in this run are known as new, under their index as
// deletions move them, until the next run.
TEST_F(SettingsTest, ProfilesMadeInThisRunAreKnownAsNew) {
  auto newOnes = [this] {
    std::vector<std::string> names;
    for (int i = -1; i <= mSettings->GetNumUsers(); ++i) {
      if (mSettings->IsNewUser(i)) names.push_back(mSettings->GetUserName(i).CStr());
    }
    return names;
  };
  StartSettings();
  mSettings->CreateNewUser("Ann");
  EXPECT_EQ(newOnes(), (std::vector<std::string>{"Ann"}));
  Restart();
  for (const char* name : {"Bob", "Cy", "Di"}) mSettings->CreateNewUser(name);
  EXPECT_EQ(newOnes(), (std::vector<std::string>{"Bob", "Cy", "Di"}));
  mSettings->DeleteUser(0);  // Ann: the others move down
  EXPECT_EQ(newOnes(), (std::vector<std::string>{"Bob", "Cy", "Di"}));
  mSettings->DeleteUser(1);  // Cy
  EXPECT_EQ(newOnes(), (std::vector<std::string>{"Bob", "Di"}));
  Restart();
  EXPECT_EQ(newOnes(), std::vector<std::string>{});
}

TEST_F(SettingsTest, AnotherVersionsStoreLosesItsProfiles) {
  const struct {
    int current;
    int expected;
  } cases[] = {{1, 0}, {-1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current);
    SetConfig("version", "0.9");
    StartSettings();
    for (const char* name : {"Ann", "Bob"}) mSettings->CreateNewUser(name);
    mSettings->prefs->SetInt("curuser", c.current, -1, true);
    delete mSettings;
    mSettings = nullptr;
    mScenario->ClearLog();
    SetConfig("version", "1.0");
    StartSettings();
    EXPECT_EQ(CountLines(kVersionLine), 1);
    EXPECT_EQ(mSettings->GetNumUsers(), 0);
    EXPECT_EQ(Current(), c.expected);
    EXPECT_EQ(mSettings->prefs->GetString("version", "", -1), TStr("1.0"));
    delete mSettings;
    mSettings = nullptr;
    mScenario->ClearLog();
    StartSettings();  // the same version again: nothing to clear
    EXPECT_EQ(CountLines(kVersionLine), 0);
    delete mSettings;
    mSettings = nullptr;
    // The file as it was before the clearing stays beside the new one.
    ASSERT_EQ(std::rename(mFolder.Path("user/prefs.dat.old").c_str(), mFolder.Path("user/prefs.dat").c_str()), 0);
    SetConfig("version", "0.9");
    StartSettings();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob"}));
    delete mSettings;
    mSettings = nullptr;
    std::remove(mFolder.Path("user/prefs.dat").c_str());
  }
}

TEST_F(SettingsTest, TheThousandTwentyFourthProfileIsTheLast) {
  {
    TPrefs store(true);
    store.SetString("version", "1.0", -1, false);
    for (int i = 0; i < TSettings::kMaxUsers - 1; ++i) store.SetString("name", "p", i, false);
    ASSERT_TRUE(store.Save());
  }
  StartSettings();
  ASSERT_EQ(mSettings->GetNumUsers(), 1023);
  mSettings->CreateNewUser("last");
  EXPECT_EQ(mSettings->GetNumUsers(), 1024);
  EXPECT_EQ(Current(), 1023);
  EXPECT_EQ(mSettings->GetCurrentUserName(), TStr("last"));
  mSettings->CreateNewUser("one too many");
  EXPECT_EQ(mSettings->GetNumUsers(), 1024);
  EXPECT_EQ(Current(), 1023);
  EXPECT_FALSE(mSettings->IsUserNameInUse("one too many"));
}

// A deleted value is one zero byte and counts as absent, whoever wrote it.
TEST_F(SettingsTest, PlayerDataIsPresentUntilDeleted) {
  StartSettings();
  mSettings->CreateNewUser("Ann");
  EXPECT_FALSE(mSettings->HasPlayerData(""));
  EXPECT_EQ(mSettings->GetUserData("", nullptr, 0), -1);
  const unsigned char record[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  mSettings->SetUserData("", record, sizeof(record));
  EXPECT_TRUE(mSettings->HasPlayerData(""));
  EXPECT_TRUE(mSettings->HasPlayerData("playerdata"));
  EXPECT_FALSE(mSettings->HasPlayerData("gamedata"));
  unsigned char small[8];
  EXPECT_EQ(mSettings->GetUserData("", small, sizeof(small)), 16);
  unsigned char copy[16] = {};
  EXPECT_EQ(mSettings->GetUserData("playerdata", copy, sizeof(copy)), 0);
  EXPECT_EQ(std::vector<unsigned char>(copy, copy + 16), std::vector<unsigned char>(record, record + 16));
  mSettings->DeletePlayerData("");
  EXPECT_FALSE(mSettings->HasPlayerData(""));
  EXPECT_EQ(mSettings->GetUserData("", nullptr, 0), 1);
  const unsigned char one = 7;
  mSettings->SetUserData("gamedata", &one, 1);
  EXPECT_FALSE(mSettings->HasPlayerData("gamedata"));
  // Without a current profile the global entry is addressed.
  mSettings->prefs->SetInt("curuser", -1, -1, true);
  EXPECT_FALSE(mSettings->HasPlayerData(""));
  mSettings->SetUserData("", record, sizeof(record));
  EXPECT_EQ(mSettings->prefs->GetData("playerdata", nullptr, 0, -1), 16);
}

TEST_F(SettingsTest, ToggleFullScreenFlipsTheDisplayAndStoresIt) {
  bool full = true;
  std::vector<std::pair<std::string, bool>> calls;
  SetDisplayControl({[&](int w, int h, bool on) {
                       calls.push_back({std::to_string(w) + "x" + std::to_string(h), on});
                       full = on;
                     },
                     [&] { return full; }});
  StartSettings();
  EXPECT_FALSE(mSettings->ToggleFullScreen());
  EXPECT_EQ(mSettings->prefs->GetInt("fullscreen", -5, -1), 0);
  EXPECT_TRUE(mSettings->ToggleFullScreen());
  EXPECT_EQ(mSettings->prefs->GetInt("fullscreen", -5, -1), 1);
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, bool>>{{"800x600", false}, {"800x600", true}}));
}

// At start the stored display mode and levels are applied: the engine's
// global volume back to 1, the effect groups (0 and 1000) and music (1001)
// at the player's levels, 750 of 1000 when none were stored.
TEST_F(SettingsTest, ApplySettingsSetsTheDisplayAndTheVolumes) {
  StartFramework(true);
  const struct {
    int sound, music, fullscreen;  // -1: not stored
    float effects, musicVolume;
    bool full;
  } cases[] = {{-1, -1, -1, 0.75f, 0.75f, true}, {400, 600, 0, 0.4f, 0.6f, false}, {1000, 0, 1, 1.0f, 0.0f, true}};
  for (const auto& c : cases) {
    std::vector<bool> modes;
    SetDisplayControl({[&](int, int, bool on) { modes.push_back(on); }, nullptr});
    StartSettings();
    if (c.sound >= 0) mSettings->prefs->SetInt("soundlevel", c.sound, -1, true);
    if (c.music >= 0) mSettings->prefs->SetInt("musiclevel", c.music, -1, true);
    if (c.fullscreen >= 0) mSettings->prefs->SetInt("fullscreen", c.fullscreen, -1, true);
    mManager->SetVolume(0.3f);
    mSettings->ApplySettings();
    EXPECT_EQ(modes, std::vector<bool>{c.full});
    EXPECT_FLOAT_EQ(mManager->GetGroupVolume(-1), 1.0f);
    EXPECT_FLOAT_EQ(mManager->GetGroupVolume(0), c.effects);
    EXPECT_FLOAT_EQ(mManager->GetGroupVolume(1000), c.effects);
    EXPECT_FLOAT_EQ(mManager->GetGroupVolume(1001), c.musicVolume);
    delete mSettings;
    mSettings = nullptr;
    std::remove(mFolder.Path("user/prefs.dat").c_str());
  }
}

// The profile functions as the screen scripts call them; once the settings
// are gone, their kept copies refuse to run.
TEST_F(SettingsTest, ScriptFunctionsReachTheProfilesWhileTheSettingsLive) {
  TScript script;
  SetGameScript(&script);
  StartSettings();
  script.DoLuaString(
      "CreateNewUser('Ann') CreateNewUser('Bob') SetCurrentUser(0.9) SetGameMode(3)\n"
      "result = GetNumUsers() .. ' ' .. GetCurrentUserName() .. ' ' .. GetGameMode() .. ' ' ..\n"
      "  tostring(IsUserNameInUse('Bob')) .. ' ' .. tostring(HasPlayerData('')) .. ' ' .. GetGameVersion()\n"
      "DeleteUser(1) kept = GetNumUsers");
  lua_State* state = script.GetState();
  auto global = [&](const char* name) {
    lua_pushstring(state, name);
    lua_gettable(state, LUA_GLOBALSINDEX);
    const char* text = lua_tostring(state, -1);
    std::string value = text ? text : "nil";
    lua_pop(state, 1);
    return value;
  };
  EXPECT_EQ(global("result"), "2 Ann 3 true false 1.0");
  EXPECT_EQ(mSettings->GetNumUsers(), 1);
  delete mSettings;
  mSettings = nullptr;
  EXPECT_EQ(global("GetNumUsers"), "nil");
  script.DoLuaString("local ok = pcall(kept) result = tostring(ok)");
  EXPECT_EQ(global("result"), "false");
}

// Content shows the name from "GetCurrentUserName" inside its markup
// texts, so the script function hands it out escaped: a "<" cannot open a
// tag and a backslash stays a backslash. The profile itself keeps the name
// as typed.
TEST_F(SettingsTest, ScriptGetsTheCurrentNameEscapedForMarkup) {
  TScript script;
  SetGameScript(&script);
  StartSettings();
  const struct {
    const char* name;
    const char* handedOut;
  } cases[] = {
      {"Ann", "Ann"},
      {"<font size=90>Big", "\\<font size=90>Big"},
      {"back\\slash", "back\\\\slash"},
      {"a<b>c\\", "a\\<b>c\\\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mSettings->CreateNewUser(c.name);
    EXPECT_EQ(mSettings->GetCurrentUserName(), TStr(c.name));
    EXPECT_EQ(frameworktest::Eval(script, "result = GetCurrentUserName()"), c.handedOut);
  }
}

// The screens' shared pictures: loaded on first use and kept, so a second
// look-up finds the same texture without loading again; a name with no
// picture answers nothing, and the asset set says so in the log.
TEST_F(SettingsTest, SharedTexturesLoadOnceAndMissingOnesAnswerNothing) {
  frameworktest::PictureLoader pictures;
  mFolder.Write("assets/scrims/dark.qxt", "picture");
  BuildFileMap();
  StartSettings();
  TTexturePtr first = mSettings->FindTexture("scrims/dark.qxt");
  ASSERT_TRUE(first);
  EXPECT_EQ(mSettings->FindTexture("scrims\\dark.qxt"), first);  // either separator names it
  EXPECT_EQ(pictures.loads, (std::map<std::string, int>{{"scrims/dark.qxt", 1}}));
  EXPECT_EQ(mSettings->assets.GetAsset("scrims/dark.qxt"), first);

  EXPECT_FALSE(mSettings->FindTexture("scrims/none.qxt"));
  EXPECT_TRUE(mScenario->LogContains("Texture asset not found: scrims/none.qxt (auto load set to true)"));
  EXPECT_EQ(pictures.loads.size(), 1u);
}

}  // namespace

namespace {

// What a profile store shows of the keys the game writes, by entry and key.
using Shown = std::map<std::pair<int, std::string>, std::string>;

Shown ShownValues(const TPrefs& prefs) {
  Shown shown;
  for (int user = -1; user < prefs.GetUserCount(); ++user) {
    for (const char* key : {"version", "curuser", "name", "gamemode", "playerdata", "fullscreen"}) {
      const int length = prefs.GetData(key, nullptr, 0, user);
      if (length < 0) continue;
      std::string value(static_cast<size_t>(length), '\0');
      if (length > 0) {
        EXPECT_EQ(prefs.GetData(key, value.data(), length, user), 0);
      }
      shown[{user, key}] = value;
    }
  }
  return shown;
}

std::string ReadBytes(const std::string& path) {
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
    std::fclose(file);
  }
  return bytes;
}

TEST_F(SettingsTest, NoFlippedByteOfASaveLosesAProfileSilently) {
  // A save made by the game itself: two profiles, each with its progress.
  StartSettings();
  mSettings->CreateNewUser("Ann");
  const std::string annRecord("\x05\x00\x00\x00progress of Ann\x01\x02", 21);
  mSettings->SetUserData("", annRecord.data(), static_cast<int>(annRecord.size()));
  mSettings->CreateNewUser("Bob");
  mSettings->SetUserData("", "Bob's record", 13);
  mSettings->SetGameMode(2);
  mSettings->SetCurrentUser(0);
  const Shown before = ShownValues(*mSettings->prefs);
  ASSERT_EQ(before.size(), 8u);
  delete mSettings;
  mSettings = nullptr;
  const std::string path = mFolder.Path("user/prefs.dat");
  const std::string saved = ReadBytes(path);
  ASSERT_GT(saved.size(), 200u);

  int found = 0;
  int unchanged = 0;
  for (size_t at = 0; at < saved.size(); ++at) {
    for (const uint8_t mask : {0x01, 0x80}) {
      SCOPED_TRACE(testing::Message() << "byte " << at << " xor " << int{mask});
      std::string bytes = saved;
      bytes[at] = static_cast<char>(bytes[at] ^ mask);
      mFolder.Write("user/prefs.dat", bytes);
      std::remove((path + ".damaged").c_str());
      mScenario->ClearLog();
      TPrefs prefs(true);
      const Shown after = ShownValues(prefs);
      EXPECT_EQ(prefs.GetUserCount(), 2);
      // Nothing changes its value or appears; at most one value is gone.
      int lost = 0;
      for (const auto& [key, value] : before) {
        auto it = after.find(key);
        if (it == after.end()) {
          ++lost;
        } else {
          EXPECT_EQ(it->second, value) << key.first << " " << key.second;
        }
      }
      EXPECT_EQ(after.size() + static_cast<size_t>(lost), before.size());
      EXPECT_LE(lost, 1);
      if (prefs.GetLoadResult() != TPrefs::TLoadResult::kDamaged) {
        EXPECT_EQ(lost, 0);
        ++unchanged;
        continue;
      }
      ++found;
      EXPECT_TRUE(mScenario->LogContains("preferences file user:prefs.dat is damaged"));
      // The first save keeps the damaged file beside the new one (each save
      // syncs the disk: a sample of the flips is enough).
      if (at % 4 == 0) {
        EXPECT_TRUE(prefs.Save());
        EXPECT_EQ(ReadBytes(path + ".damaged"), bytes);
      }
      if (after.count({-1, "version"}) == 0) {
        // A version dropped as damaged is no other version.
        StartSettings();
        EXPECT_EQ(CountLines(kVersionLine), 0);
        EXPECT_EQ(mSettings->GetNumUsers(), 2);
        delete mSettings;
        mSettings = nullptr;
      }
    }
  }
  EXPECT_GT(found, 3 * unchanged);
}

}  // namespace
