/*
 * Exercises the file map end to end: each test writes files under the fixture's folder in
 * "assets", "user" and "common", runs BuildFileMap, then resolves or reads names through
 * FileExists, TFile and EnumNextFile. The cases cover case and separator folding, pack and
 * loose-file precedence, exclusion lists, text mode, user and common roots, looping folder links,
 * enumeration order, memory files and "::" paths.
 */
#include "engine/platform/files/filemap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/platform/files/file.h"
#include "engine/platform/log.h"
#include "engine/platform/files/packwriter.h"
#include "engine/platform/settings.h"
#include "engine/platform/testfolder_testutil.h"

namespace {

// Returns "<not open>" on failure so a test can tell a file that does not open from an empty one;
// the 7-byte buffer makes most files take several Read calls.
std::string ReadAll(const char* name, int mode) {
  TFile file;
  if (!file.Open(name, mode)) return "<not open>";
  std::string out;
  char buffer[7];
  int got;
  while ((got = file.Read(buffer, sizeof(buffer))) > 0) out.append(buffer, static_cast<size_t>(got));
  return out;
}

// ASSERT_TRUE inside a void helper ends only this helper on a failed Add, not the calling test.
void WritePack(const TTestFolder& folder, const std::string& relative,
               const std::vector<std::pair<std::string, std::string>>& entries) {
  TPackWriter writer;
  for (const auto& [name, data] : entries) ASSERT_TRUE(writer.Add(name.c_str(), data.data(), data.size()));
  folder.Write(relative, writer.Build());
}

std::vector<std::string> Enumerate(const char* folder, bool recursive) {
  std::vector<std::string> keys;
  TStr cursor;
  while (EnumNextFile(folder, &cursor, recursive)) keys.push_back(cursor.CStr());
  return keys;
}

class FileMapTest : public ::testing::Test {
 protected:
  TTestFolder mFolder;
};

// All four spellings fold to the key "images/a.png"; the last two reach it through ResolvePath's
// "assets/" branch.
TEST_F(FileMapTest, AssetNamesResolveWhateverTheCaseAndSeparator) {
  mFolder.Write("assets/Images/A.png", "image");
  BuildFileMap();
  for (const char* name : {"Images/A.PNG", "images/a.png", "assets/images/a.png", "ASSETS\\Images\\a.png"})
    EXPECT_EQ(ReadAll(name, kFileReadBinary), "image") << name;
  // The key is lower case, the stored path keeps the disk's case.
  EXPECT_EQ(std::string(GetFileMap()["images/a.png"].CStr()), "assets/Images/A.png");
  // Without the '/' after "assets" the prefix is not stripped, so this key is looked up as it
  // stands.
  EXPECT_FALSE(FileExists("assetsimages/a.png"));
  EXPECT_FALSE(FileExists("assets"));
  EXPECT_FALSE(FileExists("nothere.png"));
}

TEST_F(FileMapTest, AssetsSpellingKeepsTheExistenceTest) {
  mFolder.Write("assets/a.png", "a");
  mFolder.Write("user/Real.txt", "r");
  BuildFileMap();
  struct Case {
    const char* name;
    bool exists;
  } cases[] = {
      {"assets/a.png", true},          {"assets\\A.PNG", true},       {"assets/user:real.txt", true},
      {"assets/user:missing.txt", false}, {"assets/common:none.txt", false}, {"assets/nothere.png", false},
  };
  // Each "assets/" name is resolved again without the prefix and with the existence test kept, so
  // user/Real.txt is found by case matching and the missing names fail.
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.name), c.exists) << c.name;
  // A failed checked resolution returns before the path is cached.
  EXPECT_EQ(GetFileMap().count("user:missing.txt"), 0u);
  EXPECT_EQ(GetFileMap().count("common:none.txt"), 0u);
  // Writing through the same spelling still makes the file.
  TFile file;
  // Write mode resolves without the existence test, so this spelling reaches the user folder and
  // creates the file.
  ASSERT_TRUE(file.Open("assets/user:made.txt", kFileWriteBinary));
  EXPECT_EQ(file.Write("m", 1), 1);
  file.Close();
  EXPECT_TRUE(mFolder.Exists("user/made.txt"));
}

TEST_F(FileMapTest, LaterPackWinsAndLooseFileWinsOverBoth) {
  WritePack(mFolder, "assets/a.qxp", {{"shared.txt", "from a"}, {"only_a.txt", "a only"}, {"loose.txt", "packed"}});
  WritePack(mFolder, "assets/b.qxp", {{"Shared.TXT", "from b"}, {"Images/P.png", "p"}});
  mFolder.Write("assets/loose.txt", "loose");
  BuildFileMap();
  // Packs load in sorted name order, a.qxp before b.qxp, and "Shared.TXT" folds to the same key,
  // so b's entry replaces a's.
  EXPECT_EQ(ReadAll("shared.txt", kFileReadBinary), "from b");
  EXPECT_EQ(ReadAll("only_a.txt", kFileReadBinary), "a only");
  EXPECT_EQ(ReadAll("loose.txt", kFileReadBinary), "loose");
  EXPECT_EQ(ReadAll("images/p.png", kFileReadBinary), "p");
}

TEST_F(FileMapTest, PacksComeOnlyFromTheAssetsFolderItself) {
  mFolder.Write("assets/a/first.txt", "loose");
  // This pack lies in a sub-folder; packs are loaded only from the assets folder itself, so its
  // entries never reach the map.
  WritePack(mFolder, "assets/z/late.qxp", {{"a/first.txt", "packed"}, {"sub_only.txt", "s"}});
  // ScanAssetFolder loads no packs for the "user:" prefix, so this pack cannot replace the asset.
  WritePack(mFolder, "user/mod.qxp", {{"a/first.txt", "from the user"}});
  BuildFileMap();
  EXPECT_EQ(ReadAll("a/first.txt", kFileReadBinary), "loose");
  EXPECT_FALSE(FileExists("sub_only.txt"));
  EXPECT_TRUE(FileExists("user:mod.qxp"));  // an ordinary user file
}

TEST_F(FileMapTest, ExclusionListsHideLooseFilesOnly) {
  // Parses to a.png, then "-*" empties the set, then b.png and hidden (lowered), so only b.png and
  // the hidden folder stay excluded.
  mFolder.Write("final.txt", "a.png\r\n-*\tb.png  Hidden\n");
  mFolder.Write("assets/final.txt", "a.png");  // only the program folder's list counts
  mFolder.Write("assets/a.png", "a");
  mFolder.Write("assets/b.png", "b");
  mFolder.Write("assets/hidden/deep/c.png", "c");
  mFolder.Write("assets/shown/d.png", "d");
  WritePack(mFolder, "assets/p.qxp", {{"b.png", "b from pack"}});
  BuildFileMap();
  EXPECT_TRUE(FileExists("a.png"));
  // Exclusions are checked only for scanned loose files, so the pack's b.png still enters the map.
  EXPECT_EQ(ReadAll("b.png", kFileReadBinary), "b from pack");
  EXPECT_FALSE(FileExists("hidden/deep/c.png"));
  EXPECT_TRUE(FileExists("shown/d.png"));
  // True because "-*" appears anywhere in the text; the removal of "y" holds none and returns
  // false.
  EXPECT_TRUE(ParseExclusionList("x -* y", true));
  EXPECT_FALSE(ParseExclusionList("y", false));
  EXPECT_TRUE(IsFileAllowed("y"));
}

TEST_F(FileMapTest, FirstPeekReadsItsOwnList) {
  mFolder.Write("final.txt", "a.png");
  mFolder.Write("firstpeek.txt", "b.png");
  mFolder.Write("assets/a.png", "a");
  mFolder.Write("assets/b.png", "b");
  SetConfig("firstpeek", "1");
  BuildFileMap();
  EXPECT_TRUE(FileExists("a.png"));
  EXPECT_FALSE(FileExists("b.png"));
}

TEST_F(FileMapTest, OversizedExclusionListIsIgnored) {
  // The list is 5 + 100000 = 100005 bytes, not below kMaxExclusionList, so it is not read and
  // a.png stays allowed.
  mFolder.Write("final.txt", "a.png" + std::string(100000, ' '));
  mFolder.Write("assets/a.png", "a");
  BuildFileMap();
  EXPECT_TRUE(FileExists("a.png"));
}

TEST_F(FileMapTest, TextModeTurnsCrlfIntoLfFromDiskAndPacks) {
  const std::string text = "one\r\ntwo\r\n\r\nlone\rcr\r\n";
  mFolder.Write("assets/disk.txt", text);
  WritePack(mFolder, "assets/p.qxp", {{"packed.txt", text}});
  BuildFileMap();
  for (const char* name : {"disk.txt", "packed.txt"}) {
    EXPECT_EQ(ReadAll(name, kFileReadBinary), text) << name;
  }
  // The disk backend turns each "\r\n" into "\n" but keeps the lone "\r".
  EXPECT_EQ(ReadAll("disk.txt", kFileReadText), "one\ntwo\n\nlone\rcr\n");
  // Packs drop every carriage return, lone ones too.
  EXPECT_EQ(ReadAll("packed.txt", kFileReadText), "one\ntwo\n\nlonecr\n");
}

TEST_F(FileMapTest, UserAndCommonNamesResolveInAnyCaseAndWritesMakeTheirFolders) {
  BuildFileMap();
  EXPECT_FALSE(FileExists("user:saves/first/data.bin"));
  EXPECT_EQ(GetFileMap().count("user:saves/first/data.bin"), 0u);
  {
    TFile file;
    // The unchecked resolution caches the matched path and the missing saves/first folders are
    // created.
    ASSERT_TRUE(file.Open("user:saves/first/data.bin", kFileWriteBinary));
    EXPECT_TRUE(FileExists("user:saves/first/data.bin"));  // cached before anything is written
    EXPECT_EQ(file.Write("data", 4), 4);
  }
  EXPECT_TRUE(mFolder.Exists("user/saves/first/data.bin"));
  EXPECT_EQ(ReadAll("USER:Saves\\First\\DATA.bin", kFileReadBinary), "data");

  // A name written in another case finds the file on disk.
  mFolder.Write("common/Shared/Notes.TXT", "notes");
  // Written after BuildFileMap, so not in the map: each component is matched against the disk and
  // Shared/Notes.TXT is found.
  EXPECT_EQ(ReadAll("common:shared/notes.txt", kFileReadBinary), "notes");

  // A read-only user file counts as missing for a checked resolution.
  mFolder.Write("user/locked.dat", "x");
  chmod(mFolder.Path("user/locked.dat").c_str(), 0444);
  // Checked resolution needs read and write access; a process that can still write a 0444 file
  // skips the expectation.
  if (access(mFolder.Path("user/locked.dat").c_str(), W_OK) != 0) {
    EXPECT_FALSE(FileExists("user:locked.dat"));
  }

  SetFileFolderRoots("", "", "");
  EXPECT_FALSE(FileExists("desktop:anything.txt"));
  TFile nowhere;
  EXPECT_FALSE(nowhere.Open("desktop:anything.txt", kFileWriteBinary));
}

TEST_F(FileMapTest, StartUpScanFindsUserAndCommonFilesUnlessEmbedded) {
  mFolder.Write("user/strings_extra.xml", "u");
  mFolder.Write("user/sub/x.txt", "x");
  mFolder.Write("common/c.txt", "c");
  BuildFileMap();
  // Non-recursive enumeration leaves out user:sub/x.txt, which the recursive walk lists after the
  // top-level file in key order.
  EXPECT_EQ(Enumerate("user:", false), std::vector<std::string>{"user:strings_extra.xml"});
  EXPECT_EQ(Enumerate("user:", true), (std::vector<std::string>{"user:strings_extra.xml", "user:sub/x.txt"}));
  EXPECT_EQ(Enumerate("common:", false), std::vector<std::string>{"common:c.txt"});
  ClearFileMap();
  // With "activex" at "1" BuildFileMap stops after the assets scan; the map was cleared first
  // because it keeps keys across builds.
  SetConfig("activex", "1");
  BuildFileMap();
  EXPECT_TRUE(Enumerate("user:", true).empty());
}

TEST_F(FileMapTest, FolderLinksThatLoopAreScannedOnce) {
  mFolder.Write("assets/images/a.png", "a");
  mFolder.Write("user/saves/s.dat", "s");
  // "up" names the assets folder, already in the scan chain while images is scanned, so it is not
  // followed; "self" likewise names saves.
  ASSERT_EQ(symlink("..", mFolder.Path("assets/images/up").c_str()), 0);
  ASSERT_EQ(symlink(".", mFolder.Path("user/saves/self").c_str()), 0);
  // From the user tree the chain does not hold assets/images, so this link is scanned under
  // "user:pictures/".
  ASSERT_EQ(symlink(mFolder.Path("assets/images").c_str(), mFolder.Path("user/pictures").c_str()), 0);
  BuildFileMap();
  EXPECT_TRUE(FileExists("images/a.png"));
  EXPECT_TRUE(FileExists("user:saves/s.dat"));
  EXPECT_TRUE(FileExists("user:pictures/a.png"));  // a link that does not loop is followed
  EXPECT_FALSE(FileExists("images/up/images/a.png"));
  EXPECT_EQ(GetFileMap().count("user:saves/self/s.dat"), 0u);
  EXPECT_LT(GetFileMap().size(), 10u);
}

TEST_F(FileMapTest, EnumNextFileWalksTheMapInKeyOrder) {
  mFolder.Write("assets/scripts/a.lua", "");
  mFolder.Write("assets/scripts/sub/b.lua", "");
  mFolder.Write("assets/scriptsx/c.lua", "");
  mFolder.Write("assets/other.lua", "");
  WritePack(mFolder, "assets/p.qxp", {{"scripts/packed.lua", "p"}});
  static const char kBlock[] = "m";
  RegisterMemoryFile("Scripts/Memory.lua", kBlock, 1);
  BuildFileMap();
  // The non-recursive walk skips keys with a further '/', leaving out scripts/sub/b.lua and
  // scriptsx/c.lua.
  EXPECT_EQ(Enumerate("scripts", false),
            (std::vector<std::string>{"scripts/a.lua", "scripts/memory.lua", "scripts/packed.lua"}));
  // The prefix test has no trailing '/', so the sibling folder scriptsx follows scripts/ in key
  // order.
  EXPECT_EQ(Enumerate("Scripts", true),
            (std::vector<std::string>{"scripts/a.lua", "scripts/memory.lua", "scripts/packed.lua",
                                      "scripts/sub/b.lua", "scriptsx/c.lua"}));
}

TEST_F(FileMapTest, AssetReplacesRegisteredMemoryFile) {
  static const char kCursor[] = "builtin";
  RegisterMemoryFile("__systemcursor__.png", kCursor, 7);
  EXPECT_EQ(ReadAll("__systemcursor__.png", kFileReadBinary), "builtin");
  mFolder.Write("assets/__systemcursor__.png", "asset");
  BuildFileMap();
  EXPECT_EQ(ReadAll("__systemcursor__.png", kFileReadBinary), "asset");
  // A null block of size 0 leaves the name unresolved, so the asset's path is gone as well.
  RegisterMemoryFile("__systemcursor__.png", nullptr, 0);
  EXPECT_FALSE(FileExists("__systemcursor__.png"));
}

TEST_F(FileMapTest, PlainPathsMustExistForEveryMode) {
  mFolder.Write("assets/settings.xml", "<settings/>");
  // "::" names bypass the map and are tested for read access on disk whatever the mode, so a new
  // file cannot be made and nothing is cached.
  EXPECT_TRUE(FileExists("::assets/settings.xml"));
  EXPECT_FALSE(FileExists("::assets/missing.xml"));
  TFile file;
  EXPECT_FALSE(file.Open("::assets/new.xml", kFileWriteBinary));
  EXPECT_EQ(GetFileMap().count("::assets/settings.xml"), 0u);
  // Disk files named like memory blocks or pack entries are read from disk.
  mFolder.Write("&4096,4", "disk");
  mFolder.Write("@0:0,4", "disk");
  // ResolvePath prefixes "./" to a disk path starting with '&' or '@', so these open from disk.
  EXPECT_EQ(ReadAll("::&4096,4", kFileReadBinary), "disk");
  EXPECT_EQ(ReadAll("::@0:0,4", kFileReadBinary), "disk");
}

}  // namespace
