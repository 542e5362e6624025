// The program entry end to end: the demo game runs as a process under the
// headless backend, plays a file of scripted input, writes the frames its
// "shot" lines ask for and ends with the status a player's quit gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/framefile_testutil.h"
#include "tools/common/toolrun_testutil.h"

namespace {

using tools::Picture;
using tools::ReadPng;

class EngineRunTest : public tools::ToolFolderTest {
 protected:
  // Runs the demo headless with this input script; its data and locks stay
  // in the test's folder.
  tools::ToolRun Play(const std::string& script, std::vector<std::pair<std::string, std::string>> env = {}) {
    Write("input.txt", script);
    tools::RunSettings settings;
    settings.folder = Folder();
    settings.env = {{"QX_BACKEND", "headless"},
                    {"QX_INPUT", Path("input.txt")},
                    {"QX_FRAMES", Folder()},
                    {"XDG_DATA_HOME", Path("data")},
                    {"XDG_RUNTIME_DIR", Folder()},
                    {"HOME", Folder()}};
    for (auto& [name, value] : env) {
      for (auto& pair : settings.env) {
        if (pair.first == name) pair.second = value;
      }
    }
    settings.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    return tools::RunTool("enginedemo", {}, settings);
  }
};

TEST_F(EngineRunTest, PlaysTheInputFileWritesShotsAndEndsOnEscape) {
  tools::ToolRun run = Play(
      "# move, look, click, look, leave\n"
      "wait 100\n"
      "move 50 60\n"
      "wait 100\n"
      "shot white.png\n"
      "click 100 120\n"
      "wait 100\n"
      "shot red.png\n"
      "key Escape\n"
      "wait 100\n"
      "shot never.png\n");
  EXPECT_EQ(run.status, 0) << run.err;
  Picture white = ReadPng(Path("white.png"));
  ASSERT_EQ(white.width, 320) << run.err;
  ASSERT_EQ(white.height, 240);
  EXPECT_EQ(white.At(5, 5), 0x0000FFu);     // the background
  EXPECT_EQ(white.At(65, 62), 0xFFFFFFu);   // the square under the mouse
  EXPECT_EQ(white.At(50, 60), 0x000000u);   // the engine's arrow over it, tip at the mouse
  EXPECT_EQ(white.At(75, 85), 0x0000FFu);
  Picture red = ReadPng(Path("red.png"));
  ASSERT_EQ(red.width, 320);
  EXPECT_EQ(red.At(115, 122), 0xFF0000u);   // moved with the click, and red
  EXPECT_EQ(red.At(100, 120), 0x000000u);   // the arrow went with the mouse
  EXPECT_EQ(red.At(55, 65), 0x0000FFu);
  EXPECT_FALSE(Exists("never.png"));        // Escape ended the game first
  EXPECT_TRUE(Exists("data/Qx Tests/Engine Demo/logfile.txt"));
}

TEST_F(EngineRunTest, ClosingTheWindowOrEndingTheScriptQuitsNormally) {
  EXPECT_EQ(Play("wait 50\nclose\n").status, 0);
  EXPECT_EQ(Play("wait 50\nmove 10 10\n").status, 0);  // as if "exit" followed
}

TEST_F(EngineRunTest, AHeadlessRunNeedsAnInputFile) {
  tools::ToolRun run = Play("exit\n", {{"QX_INPUT", ""}});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("needs an input file"), std::string::npos) << run.err;
  run = Play("jump 1 2\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("line 1: unknown command: jump"), std::string::npos) << run.err;
}

TEST_F(EngineRunTest, WithoutADisplayTheProgramSaysSoAndRunsHeadless) {
  tools::ToolRun run = Play("exit\n", {{"QX_BACKEND", ""}});  // and no display named
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("running headless"), std::string::npos) << run.err;
  run = Play("exit\n", {{"QX_BACKEND", "vulkan"}});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("QX_BACKEND must be sdl or headless"), std::string::npos);
}

}  // namespace
