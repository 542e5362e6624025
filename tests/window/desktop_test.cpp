// The game's window on a desktop with a window manager: a virtual X server
// with openbox, the game on the SDL backend, and what the X server says and
// shows (not the game's own shots, which record what it drew).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/gamerun_testutil.h"
#include "tests/window/xdesktop_testutil.h"

namespace {

using namespace gametest;
using xdesktop::Rect;
using xdesktop::WindowState;
using Clock = std::chrono::steady_clock;

int MsSince(Clock::time_point start) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class DesktopTest : public GameRunTest {
 protected:
  void SetUp() override {
    GameRunTest::SetUp();
    for (const char* program : {xdesktop::kXvfb, xdesktop::kOpenbox}) {
      ASSERT_EQ(access(program, X_OK), 0) << program << " is missing: `make deps` installs it";
    }
  }
  void TearDown() override {
    if (mGame.joinable()) mGame.join();
    mDesktop.End();
  }

  // A desktop of the size with its window manager.
  void StartDesktop(int width, int height) {
    ASSERT_TRUE(mDesktop.Start(width, height)) << "Xvfb did not start";
    ASSERT_TRUE(mDesktop.StartWindowManager()) << "openbox did not start";
  }

  // The game on the desktop, in the background, playing `input`.
  void StartGame(const std::string& input) {
    Write("desktop-input.txt", input);
    Write("desktop-frames/.keep", "");
    const tools::RunSettings settings = GameSettings();
    mRunning = true;
    mGame = std::thread([this, settings] {
      mRun = tools::RunTool("merlafund", {}, settings);
      mRunning = false;
    });
  }
  // How the game runs on the desktop (with the input file StartGame writes).
  tools::RunSettings GameSettings() {
    tools::RunSettings settings;
    settings.folder = Folder();
    settings.env = {{"DISPLAY", mDesktop.Name()},
                    {"QX_BACKEND", "sdl"},
                    {"QX_INPUT", Path("desktop-input.txt")},
                    {"QX_FRAMES", Path("desktop-frames")},
                    {"XDG_DATA_HOME", Path("data")},
                    {"XDG_RUNTIME_DIR", Folder()},
                    {"HOME", Folder()},
                    {"SDL_AUDIODRIVER", "dummy"},
                    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-qx-runtime/bus"},
                    {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
                    {"LP_NUM_THREADS", "1"}};
    settings.unset = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"};
    settings.timeoutMs = 120000;
    return settings;
  }
  // Waits for the game to end and checks it ended well.
  void FinishGame() {
    mGame.join();
    EXPECT_EQ(mRun.status, 0) << mRun.err;
    EXPECT_NE(mRun.err.find("Window opened: "), std::string::npos) << mRun.err;
    EXPECT_EQ(BadLines(Log()), std::vector<std::string>{}) << Log();
    EXPECT_EQ(Log().find("DX Error"), std::string::npos) << Log();
  }

  xdesktop::Desktop mDesktop;
  std::thread mGame;
  std::atomic<bool> mRunning{false};
  tools::ToolRun mRun;
};

// One stretch of time in which the server showed the window the same way.
struct Stretch {
  WindowState state;
  int from = 0, to = 0;  // ms since the game started
  std::vector<uint32_t> picture;  // the whole screen, once it had settled
};

bool SameState(const WindowState& a, const WindowState& b) {
  return a.found == b.found && a.viewable == b.viewable && a.client == b.client && a.framed == b.framed;
}

// The first start comes up full screen; three Alt+Returns make it a
// window, full screen and a window again, and the next start (the same
// player's, on a smaller desktop) comes up in that window, then full
// screen, a window and full screen. Each one, once the window manager has
// done with it, lies wholly on the screen (the window on the work area and
// centred there), and full screen shows the 4:3 picture centred on it.
TEST_F(DesktopTest, TheWindowAndFullScreenLieOnTheScreenAtStartAndAfterAltReturn) {
  std::filesystem::remove_all(Path("data"));
  bool startsFull = true;
  for (const Rect screen : {Rect{0, 0, 1280, 800}, Rect{0, 0, 1024, 768}}) {
    const std::string size = std::to_string(screen.w) + "x" + std::to_string(screen.h);
    SCOPED_TRACE(size);
    StartDesktop(screen.w, screen.h);
    StartGame("wait 3000\nkey Alt+Return\nwait 2500\nkey Alt+Return\nwait 2500\nkey Alt+Return\nwait 2500\nexit\n");
    const Clock::time_point start = Clock::now();
    // The states the server reports, and the screen once a state has held
    // for a while.
    constexpr int kSettled = 700;
    std::vector<Stretch> stretches;
    while (mRunning) {
      const WindowState now = mDesktop.Game();
      const int at = MsSince(start);
      if (stretches.empty() || !SameState(stretches.back().state, now)) stretches.push_back(Stretch{now, at, at, {}});
      Stretch& last = stretches.back();
      last.to = at;
      if (now.viewable && last.picture.empty() && last.to - last.from >= kSettled) last.picture = mDesktop.Pixels(screen);
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    FinishGame();
    // The start-up line tells the size the window shows at.
    const std::string opened = startsFull ? "Window opened: " + size + " full screen on " : "Window opened: 800x600 on ";
    EXPECT_NE(mRun.err.find(opened), std::string::npos) << mRun.err;
    const Rect work = mDesktop.WorkArea();
    mDesktop.End();

    // The settled states in order, a state repeated once, in runs of one
    // mode (full screen or a window): a slow start may show a window a
    // while before its frame is known and it is centred again.
    std::vector<std::vector<Stretch>> runs;
    std::string seen;
    for (const Stretch& s : stretches) {
      if (!s.state.viewable || s.to - s.from < kSettled) continue;
      const bool full = s.state.client == screen;
      if (runs.empty() || (runs.back().back().state.client == screen) != full) runs.emplace_back();
      if (!runs.back().empty() && SameState(runs.back().back().state, s.state)) continue;
      runs.back().push_back(s);
      seen += std::string(runs.back().size() == 1 ? " " : "/") + std::to_string(s.state.framed.w) + "x" +
              std::to_string(s.state.framed.h) + "+" + std::to_string(s.state.framed.x) + "+" +
              std::to_string(s.state.framed.y);
    }
    std::printf("%s: settled frames%s\n", size.c_str(), seen.c_str());
    ASSERT_EQ(runs.size(), 4u) << seen;
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE("state " + std::to_string(i) + ":" + seen);
      const Stretch& s = runs[i].back();
      if ((i % 2 == 0) == startsFull) {
        // Full screen: the client is the screen, the 4:3 picture in its
        // middle between black bars of equal width.
        EXPECT_EQ(s.state.client, screen);
        ASSERT_EQ(s.picture.size(), static_cast<size_t>(screen.w) * static_cast<size_t>(screen.h));
        const int pictureWidth = screen.h * 4 / 3;
        const int bar = (screen.w - pictureWidth) / 2;
        auto column = [&](int x) {
          int ink = 0;
          for (int y = 0; y < screen.h; ++y) ink += s.picture[static_cast<size_t>(y * screen.w + x)] != 0 ? 1 : 0;
          return ink;
        };
        if (bar > 4) {
          EXPECT_EQ(column(bar - 3), 0);
          EXPECT_EQ(column(screen.w - bar + 2), 0);
        }
        // At start the splash is black around its star; later screens fill
        // the picture to both its edges.
        if (s.from > 3000) {
          EXPECT_GT(column(bar + 3), screen.h / 2);
          EXPECT_GT(column(screen.w - bar - 4), screen.h / 2);
        }
      } else {
        // A window: 800x600 within its frame, wholly on the work area all
        // along, and in the end centred there.
        for (const Stretch& each : runs[i]) {
          EXPECT_EQ(each.state.client.w, 800);
          EXPECT_EQ(each.state.client.h, 600);
          EXPECT_TRUE(each.state.framed.Inside(work));
        }
        EXPECT_NEAR(s.state.framed.x - work.x, (work.w - s.state.framed.w) / 2, 2);
        EXPECT_NEAR(s.state.framed.y - work.y, (work.h - s.state.framed.h) / 2, 2);
      }
    }
    startsFull = false;  // three toggles: the player left the game in a window
  }
}

// The game started again while it runs (its window minimised meanwhile,
// where it stays by itself): the second start says so and ends at once,
// well, and the running game's window comes back on the screen.
TEST_F(DesktopTest, ASecondStartSaysTheGameRunsAndBringsItsWindowBack) {
  StartDesktop(1024, 768);
  // In a window: a full-screen game takes its screen back by itself.
  StartGame("wait 2000\nkey Alt+Return\nwait 12000\nexit\n");
  ASSERT_TRUE(xdesktop::Desktop::WaitFor(
      [&] {
        const WindowState state = mDesktop.Game();
        return state.viewable && state.client.w == 800;
      },
      10000));
  ASSERT_TRUE(mDesktop.IconifyGame());
  ASSERT_TRUE(xdesktop::Desktop::WaitFor([&] { return !mDesktop.Game().viewable; }, 5000));
  // It stays so by itself.
  EXPECT_FALSE(xdesktop::Desktop::WaitFor([&] { return mDesktop.Game().viewable; }, 2000));

  tools::RunSettings second = GameSettings();
  std::erase_if(second.env, [](const auto& pair) { return pair.first == "QX_INPUT"; });
  second.unset.push_back("QX_INPUT");
  second.timeoutMs = 20000;
  const tools::ToolRun run = tools::RunTool("merlafund", {}, second);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("Merlafund is already running: its window is asked to come to the front.\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("Window opened: "), std::string::npos) << run.err;
  const Clock::time_point asked = Clock::now();
  EXPECT_TRUE(xdesktop::Desktop::WaitFor([&] { return mDesktop.Game().viewable; }, 5000));
  std::printf("second start: the window back on the screen after %d ms\n", MsSince(asked));
  EXPECT_TRUE(mRunning);  // the first game still runs
  FinishGame();
}

// The left part of the window's picture (where the main menu keeps still)
// and the rest (where the pointer goes and its trail follows).
struct Picture {
  std::vector<uint32_t> still, moving;
  bool operator==(const Picture&) const = default;
};

// What the window shows while it is 800x600 (`full` false) or covers the
// screen (`full` true); nothing otherwise.
Picture Shown(xdesktop::Desktop& desktop, bool full) {
  const WindowState state = desktop.Game();
  if (!state.viewable || (full ? !(state.client == desktop.Screen()) : state.client.w != 800)) return {};
  const std::vector<uint32_t> pixels = desktop.Pixels(state.client);
  const size_t width = static_cast<size_t>(state.client.w), split = width * 380 / 800;
  Picture picture;
  for (size_t i = 0; i < pixels.size(); ++i) (i % width < split ? picture.still : picture.moving).push_back(pixels[i]);
  return picture;
}

// The main menu with the pointer going to and fro over its buttons: the
// window's picture changes all the time on the right and keeps still on
// the left. In a window and then full screen, the window manager ends
// under the running game: the window shows the menu again as it was (in a
// window without the focus, the game waiting in the background; full
// screen the window takes the focus that nobody holds). The window manager
// starts again and gives the window the focus back: the window shows fresh
// frames again (the menu's still part as it was, the moving part changing
// from one look at the server to the next), full screen covering the
// screen again. In a window once more and straight back to full screen, the
// window manager ends at once, while the change is still settling: the
// window covers the screen again and shows the menu, and the game, which
// lost the screen just after it changed, logs no error. All within a
// generous limit; the delays are printed.
TEST_F(DesktopTest, TheDisplayComesBackWhenTheWindowManagerEndsAndStarts) {
  StartDesktop(1024, 768);
  auto moves = [](int ms) {
    std::string lines;
    for (int i = 0; i < ms / 400; ++i) lines += "move 670 398\nwait 200\nmove 430 570\nwait 200\n";
    return lines;
  };
  // In a window from 2.5 s, full screen from 19.5 s, in a window again from
  // 30.5 s and full screen once more from 31.7 s to the end at 39.7 s.
  StartGame("wait 2500\nkey Alt+Return\n" + moves(17000) + "key Alt+Return\n" + moves(11000) + "key Alt+Return\n" +
            moves(1200) + "key Alt+Return\n" + moves(8000) + "exit\n");
  const Clock::time_point start = Clock::now();
  // Milliseconds until the window shows the menu, changing between
  // `changes` + 1 looks in a row at the server; -1 when it does not within
  // the limit.
  constexpr int kLimit = 10000;
  auto menuAfter = [&](Clock::time_point from, bool full, const Picture& menu, int changes) {
    Picture before;
    int seen = 0, first = -1;
    while (MsSince(from) < kLimit && mRunning) {
      const Picture now = Shown(mDesktop, full);
      const int at = MsSince(from);
      if (!now.still.empty() && now.still == menu.still && (seen == 0 || now.moving != before.moving)) {
        if (seen++ == 0) first = at;
        if (seen > changes) return first;
      } else {
        seen = 0;
      }
      before = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  };
  Picture fullMenu;  // the settled full-screen menu
  for (const bool full : {false, true}) {
    const char* mode = full ? "full screen" : "in a window";
    SCOPED_TRACE(mode);
    // Past the splash, in the mode, the picture's still part settled.
    Picture menu;
    ASSERT_TRUE(xdesktop::Desktop::WaitFor(
        [&] {
          if (MsSince(start) < (full ? 20000 : 11000)) return false;
          const Picture now = Shown(mDesktop, full);
          const bool settled = !now.still.empty() && now.still == menu.still;
          menu = now;
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          return settled;
        },
        30000));
    ASSERT_GE(menuAfter(Clock::now(), full, menu, 2), 0) << "the menu does not change as the pointer moves";
    if (full) fullMenu = menu;
    const Clock::time_point ended = Clock::now();
    mDesktop.EndWindowManager();
    const int afterEnd = menuAfter(ended, full, menu, 0);
    std::printf("%s, window manager ended: the menu shown again after %d ms\n", mode, afterEnd);
    EXPECT_GE(afterEnd, 0) << "the window did not show the menu after the window manager ended";
    const Clock::time_point started = Clock::now();
    ASSERT_TRUE(mDesktop.StartWindowManager());
    const int afterStart = menuAfter(started, full, menu, 2);
    std::printf("%s, window manager started: fresh frames after %d ms\n", mode, afterStart);
    EXPECT_GE(afterStart, 0) << "no fresh frames after the window manager started";
  }
  // Full screen once more, and the window manager ends the moment the
  // window covers the screen, while the change to full screen is still
  // settling: the window covers the screen again.
  bool windowedAgain = false;
  ASSERT_TRUE(xdesktop::Desktop::WaitFor(
      [&] {
        const WindowState state = mDesktop.Game();
        const bool covers = state.viewable && state.client == mDesktop.Screen();
        windowedAgain = windowedAgain || (state.viewable && !covers && MsSince(start) > 29000);
        return windowedAgain && covers;
      },
      20000));
  const Clock::time_point ended = Clock::now();
  mDesktop.EndWindowManager();
  bool left = false;
  const bool coversAgain = xdesktop::Desktop::WaitFor(
      [&] {
        const WindowState state = mDesktop.Game();
        const bool covers = state.viewable && state.client == mDesktop.Screen();
        left = left || !covers;
        return (covers && (left || MsSince(ended) > 2500)) || !mRunning;
      },
      kLimit);
  const WindowState last = mDesktop.Game();
  std::printf("full screen just begun, window manager ended: the screen covered again after %d ms\n",
              MsSince(ended));
  EXPECT_TRUE(coversAgain && mRunning && last.viewable && last.client == mDesktop.Screen())
      << "the window stands at " << last.client.x << "," << last.client.y << " " << last.client.w << "x"
      << last.client.h;
  const int shown = menuAfter(ended, true, fullMenu, 0);
  std::printf("full screen just begun, window manager ended: the menu shown again after %d ms\n", shown);
  EXPECT_GE(shown, 0) << "the window does not show the menu after the window manager ended";
  FinishGame();
}

}  // namespace
