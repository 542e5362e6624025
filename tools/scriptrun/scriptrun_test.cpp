// scriptrun's messages when a script cannot run: the file and the reason,
// said once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/toolrun_testutil.h"

namespace {

using tools::ToolRun;

// Each test writes its files in its own folder through Write and runs the tool there, so paths
// like "scripts" and "missing.lua" are relative to that folder.
class ScriptrunTest : public tools::ToolFolderTest {};

TEST_F(ScriptrunTest, NamesTheFileAndWhyItCannotBeRun) {
  Write("scripts/a.lua", "print(1)");
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"scripts", "scriptrun: scripts: is a folder, not a file\n"},
      {"missing.lua", "scriptrun: missing.lua: no such file or folder\n"},
      {"::missing.lua", "scriptrun: missing.lua: no such file or folder\n"},
  };
  // The "::missing.lua" case expects the name without its prefix: scriptrun strips "::" before
  // checking the file, so the disk path is the one reported.
  for (const Case& c : cases) {
    ToolRun run = Run("scriptrun", {c.file});
    EXPECT_EQ(run.status, 1) << c.file;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message);
  }
}

TEST_F(ScriptrunTest, ErrorsFromACompiledChunkNameTheFileOnce) {
  Write("boom.lua", "print(1)\nerror(\"boom\")\n");
  // boom.luac keeps its line information; -s strips it from stripped.luac, so that chunk's error
  // has no "LINE:" position.
  ASSERT_EQ(Run("scriptc", {"-o", "boom.luac", "boom.lua"}).status, 0);
  ASSERT_EQ(Run("scriptc", {"-s", "-o", "stripped.luac", "boom.lua"}).status, 0);
  // Thirty bytes of a valid chunk end inside it. The loader's message names the file itself, so it
  // is printed as it is.
  Write("damaged.luac", Read("boom.luac").substr(0, 30));
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"boom.luac", "boom.lua:2: boom\n"},
      {"stripped.luac", "stripped.luac: boom\n"},
      {"damaged.luac", "unexpected end of file in damaged.luac\n"},
  };
  for (const Case& c : cases) {
    ToolRun run = Run("scriptrun", {c.file});
    EXPECT_EQ(run.status, 1) << c.file;
    EXPECT_EQ(run.err, c.message);
  }
}

TEST_F(ScriptrunTest, RunsOneScriptAtATime) {
  // Both no script and two scripts are usage errors, with exit status 2 and the usage line on
  // stderr.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"a.lua", "b.lua"}}) {
    ToolRun run = Run("scriptrun", arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("usage: scriptrun [--math] [--gc-stress] FILE\n"), std::string::npos) << run.err;
  }
}

}  // namespace
