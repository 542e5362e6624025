#include "Framework/src/splashscreen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Framework/src/frameworktest_testutil.h"
#include "Framework/src/audio/soundgroup.h"
#include "engine/graphics/picturefile_testutil.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/files/filemap.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowdraw_testutil.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "oslayer/directx/knobs.h"

namespace {

constexpr uint32_t kBrandingColour = 0xFF00FF00;
constexpr uint32_t kTitleColour1 = 0xFFFF0000;
constexpr uint32_t kTitleColour2 = 0xFF0000FF;

// The description the tests start from: a branding picture of 800 x 450,
// two title screens, a sweep and a sound logo, and three menu textures.
constexpr const char* kDescription =
    "w = 800, h = 600, publisherdelay = 500, publisherfadetime = 200, screendelay = 1000, "
    "screenfadetime = 300, scrimfadetime = 400, soundlogo = 'sounds/logo.ogg', "
    "screen1 = 'titles/one', screen2 = 'titles/two', "
    "particles = { script = 'particles/sweep.lua', startx = -50, endx = 850, y = 320, time = 800 }, "
    "assets = { 'menu/a', 'menu/b', 'menu/c' }";

class SplashScreenTest : public frameworktest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (HasFatalFailure()) return;
    OpenDisplay();
    if (HasFatalFailure()) return;
    Picture("screenbranding.png", 800, 450, kBrandingColour);
    Picture("titles/one.png", 800, 600, kTitleColour1);
    Picture("titles/two.png", 800, 600, kTitleColour2);
    for (const char* name : {"menu/a.png", "menu/b.png", "menu/c.png"}) Picture(name, 8, 8, 0xFF808080);
    mFolder.Write("assets/particles/sweep.lua", "gActive = false\n");
    WriteSteady("sounds/logo.ogg", 3.0);
    // The window library's swap, as far as the splash can tell.
    mScript->DoLuaString("function SwapToModal( name ) swaps = ( swaps or 0 ) + 1; swappedTo = name end");
  }
  void Picture(const std::string& name, int width, int height, uint32_t colour) {
    std::filesystem::create_directories(std::filesystem::path(mFolder.Path("assets/" + name)).parent_path());
    WritePictureFile(mFolder.Path("assets/" + name), width, height, [colour](int, int) { return colour; });
    BuildFileMap();
  }

  // Builds the splash as the window library does.
  SplashScreen* Make(const std::string& description) {
    auto* splash = new SplashScreen;
    frameworktest::BuildFromDescription(*mScript, mRoot, splash, description);
    return splash;
  }

  void Delete(TWindow* window) {
    mWindows->ScheduleDelete(window);
    mWindows->DeleteScheduledWindows();
  }
  std::string Global(const char* name) { return frameworktest::Eval(*mScript, std::string("result = tostring(") + name + ")"); }
  std::string ParticleGlobal(SplashScreen* splash, const char* name) {
    return frameworktest::Eval(*splash->GetParticles()->GetScript(), std::string("result = tostring(") + name + ")");
  }

  void Send(int type, int x = 0, int y = 0, int code = 0) {
    TEvent event;
    event.type = type;
    event.x = x;
    event.y = y;
    event.code = code;
    mWindows->HandleEvent(event);
  }
  // Draws a frame; the pixel there (0xRRGGBB).
  uint32_t PixelAt(int x, int y) {
    mWindows->Invalidate();
    Send(kEventIdle);
    return Machine().PixelAt(x, y) & 0xFFFFFF;
  }

  // Runs until the splash reaches `stage`; the time it took, -1 past 5 s.
  int RunUntilStage(SplashScreen* splash, int stage) {
    const uint32_t start = Now();
    for (int t = 0; t < 5000 && splash->GetStage() != stage; ++t) Run(1);
    return splash->GetStage() == stage ? static_cast<int>(Now() - start) : -1;
  }

};

// Without input: the publisher's picture at half size, its fade, the titles
// with the sweep and the sound logo, the fade to black, then the swap to the
// main menu, once, with the menu's textures loaded.
TEST_F(SplashScreenTest, SequenceRunsToTheMainMenuOnItsOwn) {
  SplashScreen* splash = Make(kDescription);
  EXPECT_EQ(mWindows->GetFocus(), splash);
  EXPECT_EQ(splash->GetStage(), SplashScreen::kStarting);
  EXPECT_EQ(PixelAt(400, 300), 0u);  // a black page before the first update

  ASSERT_GE(RunUntilStage(splash, SplashScreen::kBranding), 0);
  // 800 x 450 is shown at half size about the centre: [200, 600) x [188, 412).
  EXPECT_EQ(PixelAt(210, 200), kBrandingColour & 0xFFFFFF);
  EXPECT_EQ(PixelAt(590, 405), kBrandingColour & 0xFFFFFF);
  EXPECT_EQ(PixelAt(190, 200), 0u);
  EXPECT_EQ(PixelAt(400, 180), 0u);

  EXPECT_NEAR(RunUntilStage(splash, SplashScreen::kBrandingFading), 500, 20);
  const uint32_t fadeStart = Now();
  Run(100);
  EXPECT_GT(splash->GetBrandingAlpha(), 0.0f);
  EXPECT_LT(splash->GetBrandingAlpha(), 1.0f);
  ASSERT_GE(RunUntilStage(splash, SplashScreen::kTitles), 0);
  EXPECT_NEAR(static_cast<int>(Now() - fadeStart), 200, 20);
  EXPECT_EQ(mAudio->GetState("logo"), SoundGroup::kPlaying);
  EXPECT_EQ(ParticleGlobal(splash, "gActive"), "true");
  EXPECT_EQ(splash->GetLocus(), TVec2(-50, 320));
  EXPECT_EQ(splash->GetPendingAssetCount(), 0);
  EXPECT_FALSE(splash->IsLoading());
  for (const char* name : {"menu/a", "menu/b", "menu/c"}) EXPECT_TRUE(mSettings->assets.GetTexture(name)) << name;

  // The second title fades in over the first; the sweep crosses the screen.
  Run(150);
  const uint32_t between = PixelAt(400, 300);
  EXPECT_GT(between & 0xFF0000, 0u);
  EXPECT_GT(between & 0xFF, 0u);
  EXPECT_GT(splash->GetLocus().x, -50.0f);
  Run(300);
  EXPECT_EQ(PixelAt(400, 300), kTitleColour2 & 0xFFFFFF);
  Run(400);
  EXPECT_EQ(splash->GetLocus(), TVec2(850, 320));
  EXPECT_EQ(ParticleGlobal(splash, "gActive"), "false");

  const int titles = RunUntilStage(splash, SplashScreen::kFadingToBlack);
  EXPECT_NEAR(titles + 850, 1000, 20);
  Run(200);
  const int blue = static_cast<int>(PixelAt(400, 300) & 0xFF);
  EXPECT_GT(blue, 10);
  EXPECT_LT(blue, 245);
  EXPECT_EQ(Global("swaps"), "nil");
  Run(250);
  EXPECT_EQ(splash->GetCoverAlpha(), 1.0f);
  EXPECT_EQ(PixelAt(400, 300), 0u);
  EXPECT_EQ(Global("swappedTo"), "scripts/mainmenu.lua");
  Run(500);
  EXPECT_EQ(Global("swaps"), "1");
  EXPECT_TRUE(splash->HasLeft());
}

// A click or a key skips from the branding to the titles and from the
// titles to the final fade, and does nothing during either fade.
TEST_F(SplashScreenTest, ClickOrKeySkipsAheadOnlyWhereAllowed) {
  for (const int input : {kEventMouseDown, kEventKeyDown}) {
    SCOPED_TRACE(input == kEventMouseDown ? "click" : "key");
    SplashScreen* splash = Make(kDescription);
    auto press = [&] { Send(input, 400, 300, 'A'); };
    ASSERT_GE(RunUntilStage(splash, SplashScreen::kBranding), 0);
    Run(100);
    press();
    EXPECT_EQ(splash->GetStage(), SplashScreen::kBrandingFading);
    Run(50);
    press();
    EXPECT_EQ(splash->GetStage(), SplashScreen::kBrandingFading);
    const int rest = RunUntilStage(splash, SplashScreen::kTitles);
    EXPECT_GE(rest, 150);
    EXPECT_LT(rest, 200);  // the fade was not restarted
    Run(100);
    press();
    EXPECT_EQ(splash->GetStage(), SplashScreen::kFadingToBlack);
    Run(100);
    const float cover = splash->GetCoverAlpha();
    press();
    Run(20);
    EXPECT_GT(splash->GetCoverAlpha(), cover);  // still the same fade
    Run(400);
    EXPECT_EQ(Global("swaps"), "1");
    Delete(splash);
    mScript->DoLuaString("swaps = nil");
  }
}

// Without a branding picture the titles start at once; a branding picture
// that does not load keeps the branding stages, black.
TEST_F(SplashScreenTest, BrandingPictureMissingOrBroken) {
  const struct {
    const char* file;  // written under assets/ in place of the picture
    bool brandingStages;
  } cases[] = {
      {nullptr, false},
      {"screenbranding.db", false},
      {"screenbranding.png", true},  // not a picture
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "none");
    std::remove(mFolder.Path("assets/screenbranding.png").c_str());
    if (c.file) mFolder.Write(std::string("assets/") + c.file, "not a picture");
    ClearFileMap();
    BuildFileMap();
    SplashScreen* splash = Make(kDescription);
    if (!c.brandingStages) {
      EXPECT_EQ(splash->GetStage(), SplashScreen::kTitles);
      EXPECT_EQ(mAudio->GetState("logo"), SoundGroup::kPlaying);
      // The titles start as after a branding picture: the second title
      // fades in and the sweep crosses the screen from its start.
      EXPECT_EQ(ParticleGlobal(splash, "gActive"), "true");
      EXPECT_EQ(splash->GetLocus(), TVec2(-50, 320));
      EXPECT_EQ(splash->GetTitleAlpha(), 0.0f);
      Run(150);
      EXPECT_GT(splash->GetTitleAlpha(), 0.0f);
      EXPECT_LT(splash->GetTitleAlpha(), 1.0f);
      EXPECT_GT(splash->GetLocus().x, -50.0f);
      EXPECT_LT(splash->GetLocus().x, 850.0f);
      Run(700);
      EXPECT_EQ(splash->GetLocus(), TVec2(850, 320));
      EXPECT_EQ(ParticleGlobal(splash, "gActive"), "false");
    } else {
      EXPECT_FALSE(splash->GetBranding()->GetTexture());
      ASSERT_GE(RunUntilStage(splash, SplashScreen::kBranding), 0);
      EXPECT_EQ(PixelAt(400, 300), 0u);
      EXPECT_NEAR(RunUntilStage(splash, SplashScreen::kTitles), 700, 30);
    }
    Delete(splash);
    if (c.file) std::remove(mFolder.Path(std::string("assets/") + c.file).c_str());
  }
}

// Loading one texture per frame outlasts a short fade: the screen stays
// black until the last one (a missing one included) has been tried.
TEST_F(SplashScreenTest, SwapWaitsForTheLastAsset) {
  std::string assets;
  for (int i = 0; i < 40; ++i) assets += "'menu/a', 'menu/missing', ";
  SplashScreen* splash = Make(std::string(kDescription) + ", publisherdelay = 0, publisherfadetime = 0, "
                                                          "screendelay = 0, scrimfadetime = 50, assets = {" +
                              assets + "}");
  ASSERT_GE(RunUntilStage(splash, SplashScreen::kFadingToBlack), 0);
  Run(100);
  EXPECT_EQ(splash->GetCoverAlpha(), 1.0f);
  EXPECT_TRUE(splash->IsLoading());
  EXPECT_EQ(Global("swaps"), "nil");
  while (splash->IsLoading()) {
    ASSERT_EQ(Global("swaps"), "nil");
    Run(16);
  }
  Run(40);
  EXPECT_EQ(Global("swaps"), "1");
}

// Without its "particles" table the screen reports the fatal error.
TEST_F(SplashScreenTest, MissingParticlesTableIsFatal) {
  mScenario->ClearLog();
  Make("w = 800, h = 600, screen1 = 'titles/one'");
  bool found = false;
  for (const std::string& line : mScenario->LogLines())
    found = found || line.find("ERROR:particlesTable   FILE:splashscreen LINE:79") != std::string::npos;
  EXPECT_TRUE(found);
}

}  // namespace
