/*
 * Tests the command-line readers case by case: how the options parser splits pairs, how options
 * are stored as settings with the protected keys refused, how the switch-word and folder readers
 * stop at the end of the line, and how the instance name is formed. The stored-options fixture
 * captures the log and empties the settings after each test.
 */
#include "engine/platform/shell/commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/prefs/blowfish.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/platform/shell/enginemain.h"

namespace {

// Collects each parsed pair as "key=value", in the order ParseOptions hands them over.
std::vector<std::string> Pairs(const char* text) {
  std::vector<std::string> pairs;
  ParseOptions(text, [&](TStr key, TStr value) { pairs.push_back(std::string(key.CStr()) + "=" + value.CStr()); });
  return pairs;
}

TEST(CommandLineTest, OptionPairsEndAtAmpersandsAndBlanks) {
  struct Case {
    const char* text;
    std::vector<std::string> pairs;
  } cases[] = {
      {"volume=5&mode=easy", {"volume=5", "mode=easy"}},
      {"", {}},
      {" volume=5", {}},  // nothing right after "options="
      {"a=1&b=2 -x=3", {"a=1", "b=2", "-x=3"}},  // words after a blank go on
      {"a=1  b=2", {"a=1"}},                     // two blanks end the list
      {"a=1 plain words", {"a=1"}},              // no "=" after the blank ends it
      {"a=", {"a="}},
      {"noequals", {}},
      {"a=1&b", {"a=1"}},
      // A value ends at a blank even when an '&' follows later on the line.
      {"x=1 -url=http://p/?a=1&b=2", {"x=1", "-url=http://p/?a=1", "b=2"}},
      {"a=1 b=2&c=3", {"a=1", "b=2", "c=3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Pairs(c.text), c.pairs) << c.text;
}

class StoredOptionsTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearSettings(); }
  // Captures the log output, so refused keys can be checked by their messages.
  TLogCapture mLog;
};

TEST_F(StoredOptionsTest, StoresPairsAsSettings) {
  StoreCommandLineOptions("game.exe options=volume=5&mode=easy -x");
  EXPECT_EQ(std::string(GetConfig("volume").CStr()), "5");
  EXPECT_EQ(std::string(GetConfig("mode").CStr()), "easy");
  // A line without "options=" stores nothing, so the count stays at the two earlier pairs.
  StoreCommandLineOptions("game.exe");
  EXPECT_EQ(GetSettings().size(), 2u);
}

// A portal writes the command line: it may tune settings but not switch the
// cheats on or change the key that deciphers every profile.
TEST_F(StoredOptionsTest, RefusesTheCheatMachineAndKeySettings) {
  // The key is set first, so the test can see that the refused pair leaves it unchanged.
  SetConfig("encryptionkey", "KEYKEYKEYKEY");
  std::string line = std::string("options=cheatmode=1&computerid=ABC&encryptionkey=XXXXXXXXXXXX&") +
                     TBlowfish::kFillerSetting + "=AAAAAAAAAAAA&" + TBlowfish::kSuffixSetting + "=AAA&fine=1";
  StoreCommandLineOptions(line.c_str());
  EXPECT_EQ(std::string(GetConfig("encryptionkey").CStr()), "KEYKEYKEYKEY");
  // Each refused key is checked both as absent from the map and as named in the log.
  for (const char* key : {"cheatmode", "computerid", TBlowfish::kFillerSetting, TBlowfish::kSuffixSetting}) {
    EXPECT_EQ(GetSettings().count(key), 0u) << key;
    EXPECT_TRUE(mLog.Contains(std::string("options=: the setting ") + key + " cannot be given on the command line"))
        << key;
  }
  // encryptionkey is checked separately: it already exists, so only the log can show that it was
  // refused.
  EXPECT_TRUE(mLog.Contains("options=: the setting encryptionkey cannot be given on the command line"));
  // Refusals do not stop the parsing, since the last pair is still stored.
  EXPECT_EQ(std::string(GetConfig("fine").CStr()), "1");
}

// skip is the switch length plus one separator; each case checks a read that stops at white space
// or at the end of the line.
TEST(CommandLineTest, SwitchArgumentsStopAtTheEndOfTheLine) {
  struct Case {
    const char* line;
    const char* name;
    int skip;
    const char* word;
  } cases[] = {
      {"--cheat ABCD -x", "--cheat", 8, "ABCD"},
      {"a --cheat", "--cheat", 8, ""},  // nothing after the switch
      {"--cheat ", "--cheat", 8, ""},
      {"--cheat\tX", "--cheat", 8, "X"},
      {"-host=browser.exe -pq=1", "-host=", 6, "browser.exe"},
      {"-host=", "-host=", 6, ""},
      {"-x", "--cheat", 8, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(WordAfterSwitch(c.line, c.name, c.skip).CStr()), c.word) << c.line;
  }
}

TEST(CommandLineTest, WorkingFolderMayBeQuoted) {
  struct Case {
    const char* line;
    const char* folder;
  } cases[] = {
      {"-wd=\"/games/my game\" -x", "/games/my game"},
      {"-wd=/games/mine -x", "/games/mine"},
      {"-wd=\"/open quote", "/open quote"},
      {"-wd=", ""},
  };
  // A missing closing quote takes the rest of the line, and an empty argument gives an empty
  // folder.
  for (const Case& c : cases) EXPECT_EQ(std::string(FolderAfterSwitch(c.line, "-wd=").CStr()), c.folder) << c.line;
}

TEST(CommandLineTest, InstanceNameIsThePathLowerCaseWithoutSeparators) {
  // The expected names show the colon and both kinds of separator dropped, and the letters
  // lower-cased.
  EXPECT_EQ(std::string(InstanceName("C:\\GAMES\\X.EXE").CStr()), "cgamesx.exe");
  EXPECT_EQ(std::string(InstanceName("/opt/Games/Merlafund").CStr()), "optgamesmerlafund");
}

}  // namespace
