// qxpack as a person meets it: what create, extract, list and zxml refuse,
// and that they say why.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/files/packwriter.h"
#include "tools/common/toolrun_testutil.h"

namespace {

using tools::ToolRun;

// Each test works in the folder that tools::ToolFolderTest provides, where Write, Read, Exists and
// Path work; tests that need names create would refuse build packs with TPackWriter directly.
class QxpackTest : public tools::ToolFolderTest {
 protected:
  ToolRun Qxpack(const std::vector<std::string>& arguments) const { return Run("qxpack", arguments); }

  // The names `list` shows, without its header.
  std::vector<std::string> Listed(const std::string& pack) const {
    // A failed list makes the test fail here, and the caller then compares an empty vector.
    ToolRun run = Qxpack({"list", pack});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names;
    std::stringstream lines(run.out);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) names.push_back(line.substr(22));
    return names;
  }
};

// Every case also names the good in.txt, to show that one refused argument stops the whole pack
// from being written.
TEST_F(QxpackTest, CreateRefusesAbsoluteAndClimbingNamesAndWritesNoPack) {
  Write("outside.txt", "outside");
  Write("src/in.txt", "in");
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      {Path("outside.txt"), "absolute paths cannot go into a pack"},
      {"../outside.txt", "cannot climb out with \"..\""},
      {"sub/../../outside.txt", "cannot climb out with \"..\""},
      {"in\\..\\..\\outside.txt", "a backslash in a name would be read as a folder separator"},
  };
  for (const Case& c : cases) {
    // Only the absolute case is refused before -C is applied; the others are refused by their ".."
    // part or their backslash.
    ToolRun run = Qxpack({"create", "out.qxp", "-C", "src", "in.txt", c.path});
    EXPECT_EQ(run.status, 1) << c.path;
    EXPECT_NE(run.err.find("qxpack: cannot add " + c.path + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_FALSE(Exists("out.qxp")) << c.path;
  }
}

// "images" adds both files, "images/a.png" repeats a stored name, "./images//a.png" is reduced to
// that same name, and "." (an empty name) walks src again. Each repeat has the same key and the
// same name, so it is skipped without an error.
TEST_F(QxpackTest, CreateStoresEachPathOnce) {
  Write("src/images/a.png", "a");
  Write("src/images/b.png", "b");
  ToolRun run = Qxpack({"create", "out.qxp", "-C", "src", "images", "images/a.png", "./images//a.png", "."});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Listed("out.qxp"), (std::vector<std::string>{"images/a.png", "images/b.png"}));
}

// The error names Logo.png as the name already stored, so the folder walk added it before
// logo.png.
TEST_F(QxpackTest, CreateRefusesTwoNamesTheEngineReadsAsOne) {
  Write("src/Logo.png", "upper");
  Write("src/logo.png", "lower");
  ToolRun run = Qxpack({"create", "out.qxp", "-C", "src", "."});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("the engine would read it and Logo.png as one name"), std::string::npos) << run.err;
  EXPECT_FALSE(Exists("out.qxp"));
}

// On the second run the output already exists inside the folder being packed. AddFile drops it by
// its file id, so the new pack holds only a.txt and does not report an error.
TEST_F(QxpackTest, CreateNeverPacksTheOldPackIntoTheNewOne) {
  Write("src/a.txt", "a");
  ASSERT_EQ(Qxpack({"create", "src/game.qxp", "-C", "src", "."}).status, 0);
  ToolRun run = Qxpack({"create", "src/game.qxp", "-C", "src", "."});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Listed("src/game.qxp"), std::vector<std::string>{"a.txt"});
}

// Writing the pack empties its file first, so an input that is the output,
// under any name, is refused and the file stays as it was.
TEST_F(QxpackTest, CreateRefusesItsOwnOutputAsAnInputUnderAnyName) {
  Write("src/a.txt", "a");
  ASSERT_EQ(Qxpack({"create", "game.qxp", "-C", "src", "a.txt"}).status, 0);
  const std::string before = Read("game.qxp");
  // A hard link and a symbolic link give the output two more names with the same device and inode,
  // which is what Add compares.
  ASSERT_EQ(link(Path("game.qxp").c_str(), Path("hard.qxp").c_str()), 0);
  ASSERT_EQ(symlink(Path("game.qxp").c_str(), Path("soft.qxp").c_str()), 0);
  // A separate copy, so the last case can check that its own output keeps the old bytes.
  std::filesystem::copy_file(Path("game.qxp"), Path("src/game.qxp"));
  struct Case {
    std::vector<std::string> arguments;
    const char* shown;
  } cases[] = {
      {{"create", "game.qxp", "game.qxp"}, "game.qxp"},
      {{"create", "game.qxp", "./game.qxp"}, "game.qxp"},
      {{"create", "game.qxp", "src/a.txt", "hard.qxp"}, "hard.qxp"},
      {{"create", "game.qxp", "soft.qxp"}, "soft.qxp"},
      {{"create", "soft.qxp", "game.qxp"}, "game.qxp"},
      {{"create", "src/game.qxp", "-C", "src", "a.txt", "game.qxp"}, "src/game.qxp"},
  };
  // The refused input is shown joined to -C, so the last case reports src/game.qxp.
  for (const Case& c : cases) {
    ToolRun run = Qxpack(c.arguments);
    const std::string output = c.arguments[1];
    EXPECT_EQ(run.status, 1) << output << " " << c.shown;
    EXPECT_NE(run.err.find(std::string("qxpack: cannot add ") + c.shown + ": it is the pack being written\n"),
              std::string::npos)
        << run.err;
    // Every case reports its input and then that the pack was not written, so the failure happens
    // before Write.
    EXPECT_NE(run.err.find("qxpack: " + output + " not written"), std::string::npos) << run.err;
    EXPECT_EQ(Read(output), before) << c.shown;
  }
  // Whichever name a case used, the original file still holds its first pack.
  EXPECT_EQ(Read("game.qxp"), before);
  // The pack reached through soft.qxp was never written, so the link is still a link.
  EXPECT_TRUE(std::filesystem::is_symlink(Path("soft.qxp")));
}

TEST_F(QxpackTest, CreateNamesTheFileItCannotAddAndWhy) {
  Write("src/a.txt", "a");
  // missing.txt is reported under the path that stat tried, src/missing.txt.
  ToolRun run = Qxpack({"create", "out.qxp", "-C", "src", "a.txt", "missing.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("qxpack: cannot add src/missing.txt: no such file or folder"), std::string::npos)
      << run.err;
  EXPECT_FALSE(Exists("out.qxp"));
}

TEST_F(QxpackTest, CreateSaysEmptyFoldersAreNotKept) {
  Write("src/a.txt", "a");
  std::filesystem::create_directories(Path("src/empty"));
  ToolRun run = Qxpack({"create", "out.qxp", "-C", "src", "."});
  // An empty folder is only a note: AddFolder returns true, so the run still succeeds.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("src/empty is empty and is not kept: packs hold files only"), std::string::npos) << run.err;
  EXPECT_EQ(Listed("out.qxp"), std::vector<std::string>{"a.txt"});
  // The same rule appears in the help text, which goes to standard output.
  EXPECT_NE(Qxpack({"--help"}).out.find("empty folders are not kept"), std::string::npos);
}

TEST_F(QxpackTest, ListPrintsAHeaderAndNamesWhatItCannotRead) {
  Write("src/a.txt", "abc");
  ASSERT_EQ(Qxpack({"create", "out.qxp", "-C", "src", "a.txt"}).status, 0);
  ToolRun run = Qxpack({"list", "out.qxp"});
  EXPECT_EQ(run.status, 0);
  // a.txt holds three bytes, so its size column shows 3.
  EXPECT_EQ(run.out, "    offset       size name\n        22          3 a.txt\n");

  Write("plain.txt", "not a pack at all");
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"missing.qxp", "qxpack: missing.qxp: no such file or folder\n"},
      {"src", "qxpack: src: is a folder, not a file\n"},
      {"plain.txt", "qxpack: plain.txt: not a pack file (it does not begin with QXPK)\n"},
  };
  for (const Case& c : cases) {
    ToolRun bad = Qxpack({"list", c.file});
    EXPECT_EQ(bad.status, 1) << c.file;
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, c.message);
  }
}

// Only a damaged pack has a negative entry count; the tool refuses it,
// while an empty pack (count 0) lists nothing.
TEST_F(QxpackTest, ListAndExtractRefuseANegativeEntryCountAsDamaged) {
  struct Case {
    const char* file;
    // OpenPack reads these four bytes as a signed 32-bit value, so each case with status 1 is
    // below zero.
    const char* count;  // little-endian
    int status;
  } cases[] = {
      {"minus1.qxp", "\xFF\xFF\xFF\xFF", 1},
      {"minus2.qxp", "\xFE\xFF\xFF\xFF", 1},
      {"lowest.qxp", "\x00\x00\x00\x80", 1},
      {"empty.qxp", "\x00\x00\x00\x00", 0},
  };
  for (const Case& c : cases) {
    // Each pack is only its four-byte magic followed by the count bytes; std::string(c.count, 4)
    // keeps the zero bytes that a C string would cut short.
    Write(c.file, std::string("QXPK") + std::string(c.count, 4));
    const std::string damaged = std::string("qxpack: ") + c.file + ": damaged index (a negative entry count)\n";
    ToolRun list = Qxpack({"list", c.file});
    EXPECT_EQ(list.status, c.status) << c.file;
    EXPECT_EQ(list.err, c.status ? damaged : "") << c.file;
    EXPECT_EQ(list.out, c.status ? "" : "    offset       size name\n") << c.file;
    // OpenPack runs before MakeFolders, so a refused pack never creates the target folder.
    ToolRun extract = Qxpack({"extract", c.file, "-C", "out"});
    EXPECT_EQ(extract.status, c.status) << c.file;
    EXPECT_EQ(extract.err, c.status ? damaged : "") << c.file;
  }
  // The empty pack creates "out" but writes nothing into it.
  EXPECT_FALSE(Exists("out") && !std::filesystem::is_empty(Path("out")));
}

TEST_F(QxpackTest, ExtractOverwritesOnlyWithF) {
  Write("src/a.txt", "packed");
  ASSERT_EQ(Qxpack({"create", "game.qxp", "-C", "src", "a.txt"}).status, 0);
  // The existing file was not written by this run, so without -f Extract refuses it.
  Write("out/a.txt", "mine");
  ToolRun refused = Qxpack({"extract", "game.qxp", "-C", "out"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("not overwriting out/a.txt: it exists (-f overwrites)"), std::string::npos)
      << refused.err;
  EXPECT_EQ(Read("out/a.txt"), "mine");

  ToolRun forced = Qxpack({"extract", "game.qxp", "-C", "out", "-f"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(Read("out/a.txt"), "packed");
}

TEST_F(QxpackTest, ExtractReplacesALinkRatherThanWritingThroughIt) {
  Write("src/a.txt", "packed");
  Write("elsewhere.txt", "keep");
  ASSERT_EQ(Qxpack({"create", "game.qxp", "-C", "src", "a.txt"}).status, 0);
  std::filesystem::create_directories(Path("out"));
  // With -f the entry's destination already exists as a link to a file outside out.
  ASSERT_EQ(symlink(Path("elsewhere.txt").c_str(), Path("out/a.txt").c_str()), 0);
  // WriteReplacing renames a new file over the link, so elsewhere.txt keeps its bytes.
  ToolRun run = Qxpack({"extract", "game.qxp", "-C", "out", "-f"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Read("elsewhere.txt"), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(Path("out/a.txt")));
  EXPECT_EQ(Read("out/a.txt"), "packed");
}

// A link already in the target folder, at any depth of an entry's path,
// stops that entry: following it would write outside the folder.
TEST_F(QxpackTest, ExtractNeverWritesThroughALinkInTheTargetPath) {
  TPackWriter writer;
  ASSERT_TRUE(writer.Add("link/x.txt", "x", 1));
  ASSERT_TRUE(writer.Add("real/deeper/y.txt", "y", 1));
  ASSERT_TRUE(writer.Add("real/inside/z.txt", "z", 1));
  ASSERT_TRUE(writer.Add("real/fine.txt", "fine", 4));
  ASSERT_TRUE(writer.WriteTo(Path("game.qxp").c_str()));
  std::filesystem::create_directories(Path("elsewhere"));
  std::filesystem::create_directories(Path("out/real/folder"));
  ASSERT_EQ(symlink(Path("elsewhere").c_str(), Path("out/link").c_str()), 0);
  ASSERT_EQ(symlink("../../elsewhere", Path("out/real/deeper").c_str()), 0);
  // Every path part is opened with O_NOFOLLOW, so even a link that points back inside the target
  // is refused.
  ASSERT_EQ(symlink("folder", Path("out/real/inside").c_str()), 0);  // even one that stays inside

  ToolRun run = Qxpack({"extract", "game.qxp", "-C", "out", "-f"});
  // Each refused entry adds a failure, giving status 1, but the loop goes on to real/fine.txt.
  EXPECT_EQ(run.status, 1);
  for (const char* refused : {"cannot extract link/x.txt: out/link is a link",
                              "cannot extract real/deeper/y.txt: out/real/deeper is a link",
                              "cannot extract real/inside/z.txt: out/real/inside is a link"})
    EXPECT_NE(run.err.find(std::string("qxpack: ") + refused + " (extract never writes through links)\n"),
              std::string::npos)
        << run.err;
  // Neither folder the links point at received a file.
  EXPECT_TRUE(std::filesystem::is_empty(Path("elsewhere")));
  EXPECT_TRUE(std::filesystem::is_empty(Path("out/real/folder")));
  EXPECT_EQ(Read("out/real/fine.txt"), "fine");
}

TEST_F(QxpackTest, ExtractRefusesNamesOutsideItsFolderAndSaysWhy) {
  TPackWriter writer;
  struct Case {
    const char* name;
    const char* reason;
  } cases[] = {
      {"../outside.txt", "the name climbs out of the target folder with \"..\""},
      {"deep/../../outside.txt", "the name climbs out of the target folder with \"..\""},
      {"..\\outside.txt", "the name climbs out of the target folder with \"..\""},
      {"/tmp/absolute.txt", "an absolute name would be written outside the target folder"},
      {"a//b.txt", "the name has an empty or \".\" part"},
  };
  // The writer accepts names that create would refuse, so the pack can hold them.
  for (const Case& c : cases) ASSERT_TRUE(writer.Add(c.name, "x", 1));
  ASSERT_TRUE(writer.Add("images\\fine.png", "ok", 2));
  ASSERT_TRUE(writer.WriteTo(Path("evil.qxp").c_str()));
  std::filesystem::create_directories(Path("out/inner"));

  // The target is one level down, so names that climb one or two levels would reach out/ or the
  // test folder.
  ToolRun run = Qxpack({"extract", "evil.qxp", "-C", "out/inner"});
  EXPECT_EQ(run.status, 1);
  for (const Case& c : cases) {
    // The writer stores "\" as "/", the way the engine reads it.
    std::string stored = c.name;
    // For example "..\\outside.txt" is reported as "../outside.txt".
    for (char& ch : stored) ch = ch == '\\' ? '/' : ch;
    EXPECT_NE(run.err.find("qxpack: refusing \"" + stored + "\": " + c.reason + "\n"), std::string::npos)
        << run.err;
  }
  EXPECT_FALSE(Exists("outside.txt"));
  EXPECT_FALSE(Exists("out/outside.txt"));
  // A backslash name that stays inside is extracted as a folder path.
  EXPECT_EQ(Read("out/inner/images/fine.png"), "ok");
}

TEST_F(QxpackTest, ZxmlPacksOnlyXmlAndNeverWrapsABlockAgain) {
  // A UTF-8 byte-order mark, a newline and blanks come before the first element; LooksLikeXml
  // skips them.
  Write("settings.xml", "\xEF\xBB\xBF\n  <settings><a>1</a></settings>");
  ToolRun packed = Qxpack({"zxml", "settings.xml", "packed.xml"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(Read("packed.xml").substr(0, 4), "ZXML");
  ASSERT_EQ(Qxpack({"unzxml", "packed.xml", "plain.xml"}).status, 0);
  // unzxml returns the input bytes exactly, byte-order mark included.
  EXPECT_EQ(Read("plain.xml"), Read("settings.xml"));

  Write("notes.txt", "just some words, no markup");
  Write("empty.xml", "");
  // The explicit length keeps the zero byte. The first byte is not '<', so LooksLikeXml refuses
  // the file before it is parsed.
  Write("binary.xml", std::string("\x89PNG\r\n\x1a\n", 8));
  struct Case {
    const char* command;
    const char* input;
    const char* message;
  } cases[] = {
      {"zxml", "notes.txt", "qxpack: notes.txt: not XML (it must begin with an element)\n"},
      {"zxml", "empty.xml", "qxpack: empty.xml: not XML (it must begin with an element)\n"},
      {"zxml", "binary.xml", "qxpack: binary.xml: not XML (it must begin with an element)\n"},
      {"zxml", "packed.xml", "qxpack: packed.xml: already a ZXML block; nothing to pack\n"},
      {"zxml", "missing.xml", "qxpack: missing.xml: no such file or folder\n"},
      {"unzxml", "settings.xml", "qxpack: settings.xml: not a ZXML block\n"},
  };
  for (const Case& c : cases) {
    // Every case fails before WriteDiskFile, so out.xml is never made.
    ToolRun run = Qxpack({c.command, c.input, "out.xml"});
    EXPECT_EQ(run.status, 1) << c.input;
    EXPECT_EQ(run.err, c.message);
    EXPECT_FALSE(Exists("out.xml")) << c.input;
  }
}

// Each mistake makes status 2: the message comes first, followed by the usage text.
TEST_F(QxpackTest, OptionsOfOtherCommandsAreUsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"list", "a.qxp", "-f"}, "qxpack: -f applies to extract only\n"},
      {{"zxml", "a.xml", "b.xml", "-C", "dir"}, "qxpack: -C applies to create and extract only\n"},
      {{"pack", "a.qxp"}, "qxpack: unknown command pack\n"},
      {{}, "qxpack: no command given\n"},
      {{"create", "a.qxp"}, "qxpack: create needs the files or folders to pack\n"},
  };
  for (const Case& c : cases) {
    ToolRun run = Qxpack(c.arguments);
    EXPECT_EQ(run.status, 2) << c.message;
    // rfind with position 0 checks that err begins with the message.
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    EXPECT_NE(run.err.find("usage: qxpack create"), std::string::npos);
  }
}

}  // namespace
