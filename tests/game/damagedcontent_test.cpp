// The game on damaged content, as a player may meet it: the first shop's
// room picture cut short. The game cannot go on, and must say so rather
// than end as if all had gone well.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/game/gamerun_testutil.h"

namespace {

using namespace gametest;
namespace fs = std::filesystem;

class DamagedContentTest : public GameRunTest {
 protected:
  // The program and its content in "game/", each file hard-linked (copied
  // where that fails), so that one can be damaged without touching the
  // build's; the program finds its content beside itself.
  std::string LayOutGame() {
    const fs::path from = tools::ToolPath("merlafund");
    const fs::path to = Path("game");
    fs::create_directories(to / "assets");
    Link(from, to / "merlafund");
    for (const auto& entry : fs::recursive_directory_iterator(from.parent_path() / "assets")) {
      const fs::path target = to / "assets" / fs::relative(entry.path(), from.parent_path() / "assets");
      if (entry.is_directory()) {
        fs::create_directories(target);
      } else {
        Link(entry.path(), target);
      }
    }
    return (to / "merlafund").string();
  }
  // Keeps the first `keep` bytes of an asset of the laid-out game, in a file
  // of its own (a link's bytes are the build's).
  void Truncate(const std::string& asset, size_t keep) {
    const std::string path = Path("game/assets/" + asset);
    std::string bytes = Read("game/assets/" + asset);
    ASSERT_GT(bytes.size(), keep) << asset;
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << bytes.substr(0, keep);
  }

 private:
  static void Link(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_hard_link(from, to, error);
    if (error) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  }
};

// The shop opens on a room picture it cannot read: the fatal report ends
// the game there, and the player learns of it on the terminal (one line:
// the error the log names and where the log is) and from the exit status.
TEST_F(DamagedContentTest, ARoomPictureCutShortEndsTheGameWithTheErrorAndAFailure) {
  const std::string program = LayOutGame();
  Truncate("scenes/1/room.png", 100);
  const tools::ToolRun run = Play(Start(true) + SkipStory() + FirstMap() + Go() + Wait(3000), 120000, program);
  EXPECT_EQ(run.status, 1) << run.err;

  // One line, and the error in it is one the log reports
  // ("ERROR:message   FILE:file LINE:n").
  const std::string told = run.err;
  const std::string kStart = "Merlafund had to stop: ", kLog = ". The log is ";
  ASSERT_TRUE(told.starts_with(kStart) && told.find('\n') == told.size() - 1) << told;
  const size_t log = told.rfind(kLog);
  const size_t line = log == std::string::npos ? log : told.rfind(", line ", log);
  const size_t file = line == std::string::npos ? line : told.rfind(" (", line);
  ASSERT_TRUE(file != std::string::npos && file >= kStart.size() && told[log - 1] == ')') << told;
  const std::string message = told.substr(kStart.size(), file - kStart.size());
  const std::string source = told.substr(file + 2, line - file - 2);
  const std::string number = told.substr(line + 7, log - 1 - line - 7);
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(told.substr(log + kLog.size(), told.size() - 1 - log - kLog.size()), Path("data/Wendak/Merlafund/logfile.txt"));
  const std::string report = "ERROR:" + message + "   FILE:" + source + " LINE:" + number + "\n";
  EXPECT_NE(Log().find(report), std::string::npos) << report << Log();
}

}  // namespace
