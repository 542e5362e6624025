#include "engine/platform/shell/programentry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/shell/commandline.h"

namespace {

std::string Join(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  return JoinArguments(static_cast<int>(argv.size()), argv.data());
}

TEST(ProgramEntryTest, ArgumentsJoinIntoTheOneCommandLine) {
  EXPECT_EQ(Join({"merlafund"}), "");
  EXPECT_EQ(Join({"merlafund", "--multiple", "-pq=1"}), "--multiple -pq=1");
  // A blank inside an argument is kept by quoting its value, as the
  // engine's switches read it.
  std::string line = Join({"merlafund", "-wd=/my games/merla", "--cheat", "CODE"});
  EXPECT_EQ(line, "-wd=\"/my games/merla\" --cheat CODE");
  EXPECT_EQ(std::string(FolderAfterSwitch(line.c_str(), "-wd=").CStr()), "/my games/merla");
  EXPECT_EQ(Join({"merlafund", "two words"}), "\"two words\"");
}

}  // namespace
