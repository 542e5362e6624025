/*
 * Tests the shared command line in two ways: ParseArgs is called directly against a small spec,
 * and a parameterised suite runs every tool the build lists as a separate process through RunTool
 * and checks what --help, --version and an unknown option put on stdout, stderr and the exit
 * status. The tool list comes from the comma-separated QX_TOOLS macro, so a tool added there gets
 * all three checks.
 */
#include "tools/common/toolcli.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/common/toolrun_testutil.h"

namespace tools {
namespace {

const ToolSpec kSpec{"demo",
                     {"[-s] [-o OUT] IN"},
                     "A tool for the tests.",
                     {{"-s", nullptr, "a flag"}, {"-o", "OUT", "a value"}, {"--png", "FILE", "a long option"}},
                     {}};

// argv[0] is the tool's name because ParseArgs reads from index 1 by default; `words` is taken by
// value so that the char pointers into its strings stay valid during the call, and the result
// keeps its own std::string copies.
ParseResult Parse(std::vector<std::string> words) {
  std::vector<char*> argv{const_cast<char*>("demo")};
  for (std::string& w : words) argv.push_back(w.data());
  return ParseArgs(kSpec, static_cast<int>(argv.size()), argv.data());
}

TEST(ToolArgsTest, OptionsAndArgumentsComeInAnyOrder) {
  // The positional comes first, "-o" takes its value from the next word and "--png" takes it after
  // "=", so all three ways of giving a value are covered in one order.
  ParseResult r = Parse({"in.lua", "-o", "out", "-s", "--png=shot.png"});
  ASSERT_EQ(r.outcome, ParseOutcome::kRun) << r.error;
  EXPECT_TRUE(r.args.Has("-s"));
  EXPECT_STREQ(r.args.Value("-o"), "out");
  EXPECT_STREQ(r.args.Value("--png"), "shot.png");
  // "-n" is not in the spec, so it can never have been set and Value answers null.
  EXPECT_EQ(r.args.Value("-n"), nullptr);
  EXPECT_EQ(r.args.Positionals(), std::vector<std::string>{"in.lua"});
}

TEST(ToolArgsTest, DoubleDashEndsOptionsAndLoneDashIsAnArgument) {
  // The lone "-" before "--" is already a positional; after "--", even "-s" and "--help" are plain
  // arguments, which is why the outcome stays kRun rather than kHelp.
  ParseResult r = Parse({"-", "--", "-s", "--help"});
  ASSERT_EQ(r.outcome, ParseOutcome::kRun) << r.error;
  EXPECT_FALSE(r.args.Has("-s"));
  EXPECT_EQ(r.args.Positionals(), (std::vector<std::string>{"-", "-s", "--help"}));
}

TEST(ToolArgsTest, HelpAndVersionWinWherever) {
  // --help comes after a positional and a flag, and --version comes before the unknown "-x", yet
  // each decides the outcome.
  EXPECT_EQ(Parse({"in", "-s", "--help"}).outcome, ParseOutcome::kHelp);
  EXPECT_EQ(Parse({"--version", "-x"}).outcome, ParseOutcome::kVersion);
}

TEST(ToolArgsTest, UsageErrorsSayWhat) {
  struct Case {
    std::vector<std::string> words;
    const char* error;
  } cases[] = {
      {{"-x"}, "unknown option -x"},
      {{"--pngs=a"}, "unknown option --pngs"},
      {{"in", "-o"}, "-o needs a value (OUT)"},
      {{"--png"}, "--png needs a value (FILE)"},
      {{"--s=1"}, "unknown option --s"},
  };
  for (const Case& c : cases) {
    ParseResult r = Parse(c.words);
    EXPECT_EQ(r.outcome, ParseOutcome::kUsageError) << c.error;
    EXPECT_EQ(r.error, c.error);
  }
}

TEST(ToolArgsTest, CountsAreWholeNumbersFromTheLeast) {
  int value = -1;
  EXPECT_TRUE(ParseCount("12", 1, &value));
  EXPECT_EQ(value, 12);
  // Rejected in turn: empty, below the minimum, negative, fractional, trailing text, no digits,
  // and a number beyond the range of int.
  for (const char* bad : {"", "0", "-3", "1.5", "12x", "x", "99999999999"}) EXPECT_FALSE(ParseCount(bad, 1, &value)) << bad;
  EXPECT_TRUE(ParseCount("0", 0, &value));
}

// ---------------------------------------------------------------------------
// Every tool the build makes keeps the shared contract.

std::vector<std::string> BuiltTools() {
  std::vector<std::string> names;
  // For example, "a,b" yields {"a", "b"}.
  std::stringstream list(QX_TOOLS);
  for (std::string name; std::getline(list, name, ',');) names.push_back(name);
  return names;
}

class EveryToolTest : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryToolTest, HelpGoesToStdoutWithOneLinePerOption) {
  ToolRun run = RunTool(GetParam(), {"--help"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string usage = "usage: " + GetParam();
  ASSERT_EQ(run.out.rfind(usage, 0), 0u) << run.out;
  // The character after the name must end the word, so one tool whose name begins another tool's
  // name cannot pass with the other's usage.
  EXPECT_TRUE(run.out[usage.size()] == ' ' || run.out[usage.size()] == '\n') << run.out;
  size_t options = run.out.find("\noptions:\n");
  ASSERT_NE(options, std::string::npos) << run.out;
  // 10 is the length of "\noptions:\n", so the stream starts at the first option line.
  std::stringstream lines(run.out.substr(options + 10));
  std::vector<std::string> optionLines;
  // The option block ends at the first empty line, before any notes.
  for (std::string line; std::getline(lines, line) && !line.empty();) optionLines.push_back(line);
  ASSERT_GE(optionLines.size(), 2u);
  for (const std::string& line : optionLines) EXPECT_EQ(line.rfind("  -", 0), 0u) << line;
  // The trailing space keeps a longer option beginning with "--help" from matching; --help and
  // --version must be the last two lines.
  EXPECT_EQ(optionLines[optionLines.size() - 2].find("  --help "), 0u);
  EXPECT_EQ(optionLines.back().find("  --version "), 0u);
}

TEST_P(EveryToolTest, VersionIsTheBuildsVersion) {
  ToolRun run = RunTool(GetParam(), {"--version"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Literal concatenation of the macros gives, for example, "TOOL (PRODUCT) VERSION\n".
  EXPECT_EQ(run.out, GetParam() + " (" QX_PRODUCT ") " QX_PROJECT_VERSION "\n");
}

TEST_P(EveryToolTest, UnknownOptionIsAUsageError) {
  ToolRun run = RunTool(GetParam(), {"--no-such-option"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  // find rather than equality, because the usage follows the reason on stderr.
  EXPECT_NE(run.err.find(GetParam() + ": unknown option --no-such-option\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("usage: " + GetParam()), std::string::npos) << run.err;
}

// The tool name becomes the test name, so each name must be a valid gtest name (letters, digits,
// underscore).
INSTANTIATE_TEST_SUITE_P(Tools, EveryToolTest, ::testing::ValuesIn(BuiltTools()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace tools
