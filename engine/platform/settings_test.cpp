/*
 * Tests the settings store through its public calls: default lookups, integer flags, the
 * legacy-line-wrap latch, the change hook and the cheat-mode derivation. The fixture's TearDown
 * empties the global map, clears the latch and unhooks, because all three are globals that outlive
 * a single test.
 */
#include "engine/platform/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/prefs/blowfish.h"

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ClearSettings();
    SetLegacyLineWrap(false);
    SetSettingChangeHook(nullptr);
  }
};

TEST_F(SettingsTest, GetConfigDefaultsOnlyForMissingKeys) {
  SetConfig("empty", "");
  SetConfig("name", "Merlafund");
  EXPECT_STREQ(GetConfig("missing", "fallback").CStr(), "fallback");
  EXPECT_STREQ(GetConfig("empty", "fallback").CStr(), "");
  EXPECT_STREQ(GetConfig("name", "fallback").CStr(), "Merlafund");
  EXPECT_STREQ(GetConfig("Name", "x").CStr(), "x");  // keys are case-sensitive
  EXPECT_EQ(GetSettings().count("missing"), 0u);     // reading inserts nothing
}

TEST_F(SettingsTest, IsEnabledReadsIntegers) {
  struct Case {
    const char* value;
    bool enabled;
  } cases[] = {{"0", false}, {"no", false}, {"yes", false}, {"true", false}, {"", false},
               {"1", true},  {"12", true},  {"2", true},    {"-1", true}};
  // Each case overwrites the same key; "yes" and "true" count as off, because only the value read
  // as an integer matters.
  for (const auto& c : cases) {
    SetConfig("flag", c.value);
    EXPECT_EQ(IsEnabled("flag"), c.enabled) << c.value;
  }
  EXPECT_FALSE(IsEnabled("never-set"));
}

TEST_F(SettingsTest, LegacyLineWrapTurnsOnWhateverTheValue) {
  EXPECT_FALSE(IsLegacyLineWrap());
  SetConfig("legacylinewrap", "0");
  EXPECT_TRUE(IsLegacyLineWrap());
}

// Records each write as key=value and checks, while still inside the callback, that the map
// already holds the new value.
struct RecordingHook : TSettingChangeHook {
  std::vector<std::string> seen;
  void OnSettingChanged(TStr key, TStr value) override {
    seen.push_back(std::string(key.CStr()) + "=" + value.CStr());
    // The value is stored before the hook hears of it.
    EXPECT_TRUE(GetConfig(key, "<missing>") == value);
  }
};

TEST_F(SettingsTest, ChangeHookHearsEveryWrite) {
  RecordingHook hook;
  SetConfig("before", "1");
  // The hook is installed after the "before" write, so that write is not recorded, and "after"
  // comes once the hook is removed.
  SetSettingChangeHook(&hook);
  SetConfig("vsync", "1");
  SetConfig("viewportscale", "1.5");
  SetSettingChangeHook(nullptr);
  SetConfig("after", "1");
  EXPECT_EQ(hook.seen, (std::vector<std::string>{"vsync=1", "viewportscale=1.5"}));
}

// The cheat code a developer would hand out: the machine id enciphered with
// the game's key, in Base64.
TStr MakeCheatCode(TStr key, TStr computerId) {
  // The id is enciphered together with its terminating zero (Length() + 1) into a 128-byte buffer;
  // a nonzero result fails the test.
  TBlowfish cipher(key);
  char out[128];
  EXPECT_EQ(cipher.EncryptInto(computerId.CStr(), computerId.Length() + 1, out, sizeof out, true), 0);
  return TStr(out);
}

TEST_F(SettingsTest, CheatModeFollowsKeyAndCode) {
  SetConfig("computerid", "QX-1234-ABCD");
  TStr code = MakeCheatCode("Wendak12keys", "QX-1234-ABCD");
  // No cheat code is stored yet, so UpdateCheatMode returns early and cheatmode stays absent.
  SetConfig("encryptionkey", "Wendak12keys");
  EXPECT_EQ(GetSettings().count("cheatmode"), 0u);  // unchanged until the code arrives
  SetConfig("cheatcode", code);
  EXPECT_STREQ(GetConfig("cheatmode").CStr(), "1");

  SetConfig("cheatcode", MakeCheatCode("Wendak12keys", "another-machine"));
  EXPECT_STREQ(GetConfig("cheatmode").CStr(), "0");
  SetConfig("cheatcode", "not base64 at all");
  EXPECT_STREQ(GetConfig("cheatmode").CStr(), "0");
  // The good code is restored first, so the key change that follows is what alone sets cheatmode
  // back to 0.
  SetConfig("cheatcode", code);
  SetConfig("encryptionkey", "otherkey0000");  // a different key breaks the code
  EXPECT_STREQ(GetConfig("cheatmode").CStr(), "0");
}

TEST_F(SettingsTest, CheatModeWritesNoSideEffects) {
  RecordingHook hook;
  SetConfig("computerid", "id");
  SetSettingChangeHook(&hook);
  SetConfig("encryptionkey", "Wendak12keys");
  SetConfig("cheatcode", MakeCheatCode("Wendak12keys", "id"));
  // cheatmode was written directly: the hook heard only the two writes.
  EXPECT_EQ(hook.seen.size(), 2u);
  // cheatmode is set even though the hook never heard of that write.
  EXPECT_STREQ(GetConfig("cheatmode").CStr(), "1");
}

TEST_F(SettingsTest, UpdateCheatModeLeavesEmptyEntriesBehind) {
  // Called on an empty map: the reads inside UpdateCheatMode insert both keys, but no cheatmode
  // follows because both are empty.
  UpdateCheatMode();
  EXPECT_EQ(GetSettings().count("cheatcode"), 1u);
  EXPECT_EQ(GetSettings().count("encryptionkey"), 1u);
  EXPECT_EQ(GetSettings().count("cheatmode"), 0u);
}

TEST_F(SettingsTest, UndecipherableCodeNeverMatchesAMissingId) {
  // Without "computerid", a code that deciphers to nothing must not unlock.
  SetConfig("encryptionkey", "Wendak12keys");
  SetConfig("cheatcode", "AAAA");
  EXPECT_STREQ(GetConfig("cheatmode").CStr(), "0");
}

}  // namespace
