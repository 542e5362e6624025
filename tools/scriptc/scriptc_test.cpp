// scriptc's messages when it cannot compile: the file and the reason.
#include <gtest/gtest.h>

#include <string>

#include "tools/common/toolrun_testutil.h"

namespace {

using tools::ToolRun;

class ScriptcTest : public tools::ToolFolderTest {};

TEST_F(ScriptcTest, NamesTheFileItCannotReadOrWriteAndWhy) {
  Write("ok.lua", "print(1)\n");
  Write("scripts/a.lua", "print(1)\n");
  struct Case {
    const char* in;
    const char* out;
    const char* message;
  } cases[] = {
      {"missing.lua", "out.luac", "scriptc: missing.lua: no such file or folder\n"},
      {"scripts", "out.luac", "scriptc: scripts: is a folder, not a file\n"},
      {"ok.lua", "nowhere/out.luac", "scriptc: nowhere/out.luac: cannot write: no such file or folder\n"},
      {"ok.lua", "scripts", "scriptc: scripts: cannot write: is a folder, not a file\n"},
  };
  for (const Case& c : cases) {
    ToolRun run = Run("scriptc", {"-o", c.out, c.in});
    EXPECT_EQ(run.status, 1) << c.in;
    EXPECT_EQ(run.err, c.message);
    EXPECT_FALSE(Exists("out.luac"));
  }
}

TEST_F(ScriptcTest, CompileErrorsCarryTheirPositionOnly) {
  Write("bad.lua", "print(1)\nlocal = 2\n");
  ToolRun run = Run("scriptc", {"-o", "bad.luac", "bad.lua"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "bad.lua:2: <name> expected near `='\n");
  EXPECT_FALSE(Exists("bad.luac"));
}

TEST_F(ScriptcTest, WithoutAnOutputItIsAUsageError) {
  Write("ok.lua", "print(1)\n");
  ToolRun run = Run("scriptc", {"ok.lua"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.rfind("scriptc: no output file given (-o OUT)\nusage: scriptc ", 0), 0u) << run.err;
}

}  // namespace
