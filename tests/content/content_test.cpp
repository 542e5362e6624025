/*
 * Checks the shipped content files against what the program reads from them. The listed screen
 * strings must exist and contain neither a run of five hash marks nor a percent sign, and the
 * formatted strings must substitute their argument. The settings file must give a version, with
 * cheat mode off. SetUp copies strings.xml and settings.xml from the source tree's content folder
 * into a fresh test folder's assets and then builds the file map, so the loaders find them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/platform/files/filemap.h"
#include "engine/platform/settings.h"
#include "engine/platform/settingsfile.h"
#include "engine/platform/stringtable.h"
#include "engine/platform/testfolder_testutil.h"

namespace {

// A program folder whose assets are the tree's content/ files.
class ContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tree's root comes from QX_SOURCE_DIR; without it the test fails instead of guessing a
    // path.
    const char* source = std::getenv("QX_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    for (const char* file : {"strings.xml", "settings.xml"}) {
      std::filesystem::copy_file(std::filesystem::path(source) / "content" / file,
                                 std::filesystem::path(mFolder.Path("assets")) / file);
    }
    // Built after the copy, so the map includes both files.
    BuildFileMap();
  }
  TTestFolder mFolder;
};

TEST_F(ContentTest, StringsTheScreensNameExistAndFormatAsTheyAreUsed) {
  TStringTable table;
  ASSERT_TRUE(table.Load("strings.xml"));
  const char* labels[] = {"windowtitle", "currencysymbol", "timespent", "creditoncard", "creditspent", "creditleft",
                          "summarystatus1", "summarystatus2", "summarystatus3", "summarystatus4", "quitverify"};
  for (const char* label : labels) {
    const TStr text = table.GetString(label);
    EXPECT_FALSE(text.IsEmpty()) << label;
    EXPECT_EQ(text.Find("#####"), -1) << label;
    EXPECT_EQ(text.Find("%"), -1) << label << ": " << text.CStr();  // none of these is a format
  }
  EXPECT_STREQ(table.GetString("welcome", "Ada").CStr(), "Welcome, Ada!");
  // The summary's status line is a printf format with one string argument.
  const TStr status = table.GetString("summarystatus");
  EXPECT_NE(status.Find("%s"), -1);
  EXPECT_EQ(status.Find("%", 0, status.Find("%s") + 1), -1);
  // The result keeps a literal percent sign after the substituted argument.
  EXPECT_STREQ(table.GetString("percentoff", "25").CStr(), "25% off today");
}

TEST_F(ContentTest, SettingsFileGivesTheVersion) {
  ASSERT_TRUE(LoadSettingsFile());
  EXPECT_FALSE(GetConfig("version").IsEmpty());
  // Cheat mode must ship as "0".
  EXPECT_STREQ(GetConfig("cheatmode").CStr(), "0");
}

}  // namespace
