#include "oslayer/backend/sdl/windowrequests.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using backend::RequestsFor;
using backend::SdlWindowState;
using backend::WindowInfo;
using backend::WindowRequests;

std::string Describe(const WindowRequests& r) {
  std::string out;
  if (r.show) out += "show ";
  if (r.hide) out += "hide ";
  if (r.minimize) out += "minimize ";
  if (r.restore) out += "restore ";
  return out.empty() ? "nothing" : out.substr(0, out.size() - 1);
}

WindowInfo Window(bool visible, bool minimized) {
  WindowInfo window;
  window.exists = true;
  window.visible = visible;
  window.minimized = minimized;
  return window;
}

const WindowInfo kHidden = Window(false, false);
const WindowInfo kShown = Window(true, false);
const WindowInfo kMinimized = Window(true, true);
constexpr SdlWindowState kOnScreen{false, false};
constexpr SdlWindowState kUnmapped{true, false};
constexpr SdlWindowState kIconified{true, true};

// The program's own changes are asked of the window manager; the program
// following the window manager's word is not, even when that word is late
// and SDL already says otherwise.
TEST(WindowRequestsTest, OnlyTheProgramsOwnChangesAreAsked) {
  struct Case {
    const char* what;
    WindowInfo was, now;
    bool managerMinimized;
    SdlWindowState sdl;
    const char* expected;
  } cases[] = {
      {"a new window shown", kHidden, kShown, false, kUnmapped, "show"},
      {"the program hides its window", kShown, kHidden, false, kOnScreen, "hide"},
      {"the program minimises", kShown, kMinimized, false, kOnScreen, "minimize"},
      {"the program restores what the manager minimised", kMinimized, kShown, true, kIconified, "show restore"},
      {"a new window shown minimised", kHidden, kMinimized, false, kUnmapped, "show minimize"},
      {"following the manager's minimise", kShown, kMinimized, true, kIconified, "nothing"},
      {"following the manager's restore", kMinimized, kShown, false, kOnScreen, "nothing"},
      // A window manager starting unmaps and maps the window at once: the
      // "minimised" is read when the window is already back.
      {"following a late minimise", kShown, kMinimized, true, kOnScreen, "nothing"},
      // The player minimised the window again straight after restoring it.
      {"following a late restore", kMinimized, kShown, false, kIconified, "nothing"},
      {"another change, minimised on both sides", kMinimized, kMinimized, true, kIconified, "nothing"},
      {"another change, minimised by a late word", kMinimized, kMinimized, true, kOnScreen, "nothing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(RequestsFor(c.was, c.now, c.managerMinimized, c.sdl)), c.expected) << c.what;
  }
}

}  // namespace
