// scriptc's messages when it cannot compile: the file and the reason.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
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

// The chunk would replace the source, so an output that is the input under
// any name is refused and the source stays.
TEST_F(ScriptcTest, RefusesAnOutputThatIsTheInputUnderAnyName) {
  const std::string source = "print(1)\n";
  Write("a.lua", source);
  Write("scripts/b.lua", "print(2)\n");
  ASSERT_EQ(link(Path("a.lua").c_str(), Path("hard.lua").c_str()), 0);
  ASSERT_EQ(symlink(Path("a.lua").c_str(), Path("soft.lua").c_str()), 0);
  struct Case {
    const char* out;
    const char* in;
  } cases[] = {
      {"a.lua", "a.lua"},
      {"./a.lua", "a.lua"},
      {"scripts/../a.lua", "a.lua"},
      {"hard.lua", "a.lua"},
      {"soft.lua", "a.lua"},
      {"a.lua", "soft.lua"},
  };
  for (const Case& c : cases) {
    ToolRun run = Run("scriptc", {"-o", c.out, c.in});
    EXPECT_EQ(run.status, 1) << c.out << " " << c.in;
    EXPECT_EQ(run.err, std::string("scriptc: ") + c.out + ": cannot write: it is the input file\n");
    EXPECT_EQ(Read("a.lua"), source) << c.out << " " << c.in;
    EXPECT_TRUE(std::filesystem::is_symlink(Path("soft.lua"))) << c.out << " " << c.in;
  }
  ToolRun other = Run("scriptc", {"-o", "b.luac", "scripts/b.lua"});
  EXPECT_EQ(other.status, 0) << other.err;
}

TEST_F(ScriptcTest, CompileErrorsCarryTheirPositionOnly) {
  Write("bad.lua", "print(1)\nlocal = 2\n");
  ToolRun run = Run("scriptc", {"-o", "bad.luac", "bad.lua"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "bad.lua:2: <name> expected near `='\n");
  EXPECT_FALSE(Exists("bad.luac"));
}

// The compiler's own limits are compile errors too, with the position the
// help promises: 262143 constants or nested functions in one function.
TEST_F(ScriptcTest, LimitErrorsCarryTheirPosition) {
  struct Case {
    const char* statement;  // one a line, %d the line's number
    int line;               // where the limit is passed
    const char* message;
  } cases[] = {
      // "x" is constant 0, so line N adds constant N.
      {"x=%d\n", 262143, "constant table overflow"},
      {"f=function() end;\n", 262144, "constant table overflow"},
  };
  for (const Case& c : cases) {
    std::string source;
    char statement[64];
    for (int line = 1; line <= c.line + 2; ++line) {
      std::snprintf(statement, sizeof statement, c.statement, line);
      source += statement;
    }
    Write("big.lua", source);
    ToolRun run = Run("scriptc", {"-o", "big.luac", "big.lua"});
    EXPECT_EQ(run.status, 1) << c.statement;
    EXPECT_EQ(run.err, "big.lua:" + std::to_string(c.line) + ": " + c.message + "\n");
    EXPECT_FALSE(Exists("big.luac"));
  }
}

TEST_F(ScriptcTest, WithoutAnOutputItIsAUsageError) {
  Write("ok.lua", "print(1)\n");
  ToolRun run = Run("scriptc", {"ok.lua"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.rfind("scriptc: no output file given (-o OUT)\nusage: scriptc ", 0), 0u) << run.err;
}

}  // namespace
