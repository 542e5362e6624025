// The game in a real window: build/bin/merlafund on the SDL backend under a
// virtual X server (xvfb-run), with SDL's disk audio driver writing the mixed
// sound to a file. A file of input drives the window in real time; the same
// file played headless gives the frames the window must show.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/gamerun_testutil.h"

namespace {

using namespace gametest;

constexpr char kXvfbRun[] = "/usr/bin/xvfb-run";

// Past the splash (a generous wait: the window's time is real), out of full
// screen, the main menu, the options screen opened by a click and closed.
const char kInput[] =
    "wait 13000\n"
    "key Alt+Return\n"
    "wait 3000\n"
    "shot menu.png\n"
    "move 670 398\n"
    "wait 300\n"
    "click 670 398\n"
    "wait 3000\n"
    "shot options.png\n"
    "move 400 417\n"
    "wait 300\n"
    "click 400 417\n"
    "wait 2000\n"
    "exit\n";

// 16-bit stereo samples as SDL's disk driver writes them.
struct Sound {
  size_t samples = 0;
  size_t loud = 0;  // samples at least kLoud away from silence
  int peak = 0;
};
constexpr int kLoud = 256;

Sound Measure(const std::string& bytes) {
  Sound sound;
  sound.samples = bytes.size() / 2;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const int16_t sample =
        static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    const int level = std::abs(static_cast<int>(sample));
    sound.peak = std::max(sound.peak, level);
    if (level >= kLoud) ++sound.loud;
  }
  return sound;
}

// The share of pixels two pictures of one size agree on, channel by channel
// within `tolerance`.
double Agreement(const tools::Picture& a, const tools::Picture& b, int tolerance) {
  if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 0;
  size_t same = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    const uint32_t p = a.rgb[i], q = b.rgb[i];
    same += std::abs(Red(p) - Red(q)) <= tolerance && std::abs(Green(p) - Green(q)) <= tolerance &&
                    std::abs(Blue(p) - Blue(q)) <= tolerance
                ? 1
                : 0;
  }
  return static_cast<double>(same) / static_cast<double>(a.rgb.size());
}

class WindowRunTest : public GameRunTest {
 protected:
  // One run in a window; frames go to "window/", the log to its own data
  // folder, the sound to "sound.raw".
  tools::ToolRun PlayInWindow(const std::string& input) {
    Write("window-input.txt", input);
    Write("window/.keep", "");
    tools::RunSettings settings;
    settings.folder = Folder();
    settings.env = {{"QX_BACKEND", "sdl"},
                    {"QX_INPUT", Path("window-input.txt")},
                    {"QX_FRAMES", Path("window")},
                    {"XDG_DATA_HOME", Path("window-data")},
                    {"XDG_RUNTIME_DIR", Folder()},
                    {"HOME", Folder()},
                    {"SDL_AUDIODRIVER", "disk"},
                    {"SDL_DISKAUDIOFILE", Path("sound.raw")},
                    // No session bus to look for; leaks of the system's
                    // display libraries are not ours to report.
                    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-qx-runtime/bus"},
                    {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
                    // Mesa's software GL: one drawing thread is plenty here.
                    {"LP_NUM_THREADS", "1"}};
    settings.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"};
    settings.timeoutMs = 120000;
    // A server number of its own to start from, so that runs side by side
    // rarely meet on one.
    const std::string server = std::to_string(100 + getpid() % 500);
    return tools::RunTool(kXvfbRun,
                          {"-a", "-n", server, "-s", "-screen 0 1024x768x24 -nolisten tcp", tools::ToolPath("merlafund")},
                          settings);
  }
};

TEST_F(WindowRunTest, TheGamePlaysInAWindowWithSound) {
  ASSERT_EQ(access(kXvfbRun, X_OK), 0) << kXvfbRun << " is missing: `make deps` installs xvfb";

  const tools::ToolRun window = PlayInWindow(kInput);
  ASSERT_EQ(window.status, 0) << window.err;
  EXPECT_NE(window.err.find("Window opened: "), std::string::npos) << window.err;
  EXPECT_EQ(window.err.find("running headless"), std::string::npos) << window.err;
  const std::string log = Read("window-data/Wendak/Merlafund/logfile.txt");
  EXPECT_NE(log.find("Created screen at 32 bpp."), std::string::npos) << log;
  EXPECT_EQ(BadLines(log), std::vector<std::string>{}) << log;

  // The music played into the sound file for most of the run.
  const Sound sound = Measure(Read("sound.raw"));
  EXPECT_GE(sound.samples, 44100u * 2 * 5) << "less than five seconds of sound";
  EXPECT_GE(sound.loud, 44100u) << "peak " << sound.peak;

  // What the window showed is what the same input shows headless.
  const tools::ToolRun headless = Play(kInput);
  ASSERT_EQ(headless.status, 0) << headless.err;
  for (const char* shot : {"menu.png", "options.png"}) {
    const tools::Picture shown = tools::ReadPng(Path(std::string("window/") + shot));
    const tools::Picture expected = Frame(shot);
    ASSERT_EQ(shown.width, 800) << shot;
    ASSERT_EQ(shown.height, 600) << shot;
    EXPECT_GE(Agreement(shown, expected, 24), 0.9) << shot;
  }
  // The click reached the game through the window: another screen opened.
  EXPECT_LE(Agreement(tools::ReadPng(Path("window/menu.png")), tools::ReadPng(Path("window/options.png")), 24), 0.95);
}

// The demo `make run` plays when no display can be opened reaches the
// screens it names: each of its shots is written and shows a picture (more
// than a few colours), and the log stays clean.
TEST_F(WindowRunTest, TheDemoWithoutADisplayReachesItsScreens) {
  std::ifstream file(QX_DEMO_INPUT);
  std::stringstream text;
  text << file.rdbuf();
  const std::string input = text.str();
  ASSERT_FALSE(input.empty()) << QX_DEMO_INPUT;
  const tools::ToolRun run = Play(input);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(BadLines(Log()), std::vector<std::string>{}) << Log();
  std::istringstream lines(input);
  int shots = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("shot ", 0) != 0) continue;
    ++shots;
    const std::string name = line.substr(5);
    const tools::Picture frame = Frame(name);
    ASSERT_FALSE(frame.rgb.empty()) << name;
    const std::set<uint32_t> colours(frame.rgb.begin(), frame.rgb.end());
    EXPECT_GT(colours.size(), 16u) << name;
  }
  EXPECT_GE(shots, 5);
}

}  // namespace
