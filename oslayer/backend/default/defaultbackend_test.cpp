// Which backend start-up installs for which environment. Every case names
// the display through the environment it sets, so the machine running the
// tests does not matter.
#include "oslayer/backend/default/defaultbackend.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

#include "oslayer/backend/backend.h"
#include "oslayer/backend/headless/headlessbackend.h"
#include "oslayer/win32/desktop.h"

namespace backend {
namespace {

// Sets environment variables for one test and puts the old values back.
class Environment {
 public:
  ~Environment() {
    for (const auto& [name, old] : mSaved) {
      if (old) setenv(name.c_str(), old->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  void Set(const std::string& name, const char* value) {
    if (!mSaved.count(name)) {
      const char* old = getenv(name.c_str());
      mSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name.c_str(), value, 1);
    else unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> mSaved;
};

class InstallDefaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No compositor socket of this machine can answer.
    mEnv.Set("XDG_RUNTIME_DIR", "/nonexistent-qx-runtime");
    // Nor a session bus: without an address, D-Bus would look for one through
    // the named X display, and its failed look leaks (the sanitizer run says so).
    mEnv.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-qx-runtime/bus");
    mEnv.Set("SDL_RENDER_DRIVER", "software");
    mEnv.Set("SDL_VIDEO_EGL_DRIVER", "none");
  }
  void TearDown() override {
    SetBackend(nullptr);
    win32::desktop::Configure(win32::desktop::Settings());
  }
  Environment mEnv;
};

TEST_F(InstallDefaultTest, WithoutANamedDisplayItIsHeadless) {
  mEnv.Set("DISPLAY", nullptr);
  mEnv.Set("WAYLAND_DISPLAY", nullptr);
  InstallResult result = InstallDefault();
  EXPECT_FALSE(result.OnDisplay());
  EXPECT_EQ(result.reason, InstallResult::Reason::kNoDisplay);
  ASSERT_NE(result.headless, nullptr);
  EXPECT_EQ(&GetBackend(), result.headless);
  EXPECT_EQ(result.Describe(), "no display (DISPLAY and WAYLAND_DISPLAY are not set)");
}

TEST_F(InstallDefaultTest, ANamedDisplayThatCannotBeOpenedIsSaidAndHeadless) {
  mEnv.Set("DISPLAY", ":87");
  mEnv.Set("WAYLAND_DISPLAY", nullptr);
  // No driver of that name: SDL cannot open any display, whatever this
  // machine runs (a real X server on :87, a console SDL could draw on).
  mEnv.Set("SDL_VIDEODRIVER", "qx-no-such-driver");
  InstallResult result = InstallDefault();
  EXPECT_EQ(result.installed, InstallResult::Installed::kHeadless);
  EXPECT_EQ(result.reason, InstallResult::Reason::kDisplayNotOpened);
  EXPECT_EQ(result.display, ":87");
  EXPECT_FALSE(result.error.empty());
  EXPECT_STREQ(GetBackend().GetName(), "headless");
  EXPECT_EQ(result.Describe().rfind("cannot open the display :87 (", 0), 0u) << result.Describe();
}

// SDL's invisible drivers start without any screen; taking them for a display
// would run the program unseen.
TEST_F(InstallDefaultTest, SdlInvisibleDriversAreNoDisplay) {
  for (const char* driver : {"offscreen", "dummy"}) {
    SCOPED_TRACE(driver);
    mEnv.Set("DISPLAY", nullptr);
    mEnv.Set("WAYLAND_DISPLAY", "wayland-qx-none");
    mEnv.Set("SDL_VIDEODRIVER", driver);
    InstallResult result = InstallDefault();
    EXPECT_EQ(result.reason, InstallResult::Reason::kDisplayNotOpened);
    EXPECT_EQ(result.display, "wayland-qx-none");
    EXPECT_NE(result.error.find(std::string("invisible \"") + driver + "\""), std::string::npos) << result.error;
    EXPECT_STREQ(GetBackend().GetName(), "headless");
    // The invisible driver's screen size never reaches the desktop.
    EXPECT_EQ(win32::desktop::GetSettings().width, win32::desktop::Settings().width);
  }
}

TEST_F(InstallDefaultTest, AskingForSdlTriesItWithoutANamedDisplay) {
  mEnv.Set("DISPLAY", nullptr);
  mEnv.Set("WAYLAND_DISPLAY", nullptr);
  mEnv.Set("SDL_VIDEODRIVER", "offscreen");
  InstallResult result = InstallDefault(BackendChoice::kSdl);
  EXPECT_EQ(result.reason, InstallResult::Reason::kDisplayNotOpened);
  EXPECT_EQ(result.Describe().rfind("cannot open the display (", 0), 0u) << result.Describe();
}

TEST_F(InstallDefaultTest, AskingForHeadlessNeverLooksForADisplay) {
  mEnv.Set("DISPLAY", ":0");
  InstallResult result = InstallDefault(BackendChoice::kHeadless);
  EXPECT_EQ(result.reason, InstallResult::Reason::kHeadlessAsked);
  EXPECT_EQ(result.display, ":0");
  ASSERT_NE(result.headless, nullptr);
  EXPECT_EQ(&GetBackend(), result.headless);
  EXPECT_EQ(result.Describe(), "headless as asked");
}

}  // namespace
}  // namespace backend
