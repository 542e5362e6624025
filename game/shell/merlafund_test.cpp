// The game's executable end to end: merlafund runs as a process under the
// headless backend, plays a file of scripted input and ends as a player's
// quit ends it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/common/toolrun_testutil.h"

namespace {

// Width and height from a PNG file's header chunk; 0 x 0 when it has none.
std::pair<uint32_t, uint32_t> PngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto word = [&](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
  };
  return {word(16), word(20)};
}

class MerlafundTest : public tools::ToolFolderTest {
 protected:
  // Extra arguments go to the game's command line.
  tools::ToolRun Play(const std::string& script, const std::vector<std::string>& arguments = {}) {
    Write("input.txt", script);
    tools::RunSettings settings;
    settings.folder = Folder();
    settings.env = {{"QX_BACKEND", "headless"},   {"QX_INPUT", Path("input.txt")},
                    {"QX_FRAMES", Folder()},      {"XDG_DATA_HOME", Path("data")},
                    {"XDG_RUNTIME_DIR", Folder()}, {"HOME", Folder()}};
    settings.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    return tools::RunTool("merlafund", arguments, settings);
  }
  std::string Log() const { return Read("data/Wendak/Merlafund/logfile.txt"); }
};

TEST_F(MerlafundTest, StartsShowsItsScreenAndEndsWithItsInput) {
  tools::ToolRun run = Play("wait 200\nshot start.png\nmove 400 300\nclick 400 300\nwait 100\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(PngSize(Read("start.png")), std::make_pair(800u, 600u)) << run.err;
  // The game's name and publisher name its data folder.
  EXPECT_NE(Log().find("Merlafund, version"), std::string::npos) << run.err;
}

TEST_F(MerlafundTest, ClosingTheWindowAndEscapeEndNormally) {
  EXPECT_EQ(Play("wait 50\nclose\nwait 50\nshot never.png\n").status, 0);
  EXPECT_FALSE(Exists("never.png"));
  // Escape asks the content's quit question, which waits for an answer:
  // the game goes on until its input ends.
  tools::ToolRun run = Play("wait 50\nkey Escape\nwait 50\nshot after.png\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Exists("after.png"));
  EXPECT_EQ(Log().find("DisplayQuitVerify"), std::string::npos) << Log();
}

// The start-up script opens a dialog, which closes itself with a value; the
// screen then pauses and asks to quit, and the game ends by itself long
// before its input would end it.
TEST_F(MerlafundTest, AStartUpScreenThatQuitsEndsTheGameByItself) {
  Write("assets/scripts/dialog.lua",
        "Window{ name = 'question', w = 300, h = 120 }()\n"
        "local due = GetTimer() + 100\n"
        "local function answer()\n"
        "  if GetTimer() >= due then CloseWindow( 'ok' ) else table.insert( gCommandQueue, answer ) end\n"
        "end\n"
        "table.insert( gCommandQueue, answer )\n");
  Write("assets/scripts/mainloop.lua",
        "return function()\n"
        "  local answer = DoModal( 'scripts/dialog.lua' )\n"
        "  Pause( 100 )\n"
        "  if answer == 'ok' then PostMessage( CreateNamedMessage( kQuitNow, 'quit' ) ) end\n"
        "end\n");
  // The test's folder is the working folder: the game reads its assets there.
  tools::ToolRun run = Play("wait 5000\nshot late.png\n", {"-wd=" + Folder()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(Exists("late.png"));
  std::string log = Log();
  EXPECT_NE(log.find("Merlafund, version"), std::string::npos) << log;
  EXPECT_EQ(log.find("Lua error"), std::string::npos) << log;
  EXPECT_EQ(log.find("lua_resume"), std::string::npos) << log;
  EXPECT_EQ(log.find("not found"), std::string::npos) << log;
}

}  // namespace
