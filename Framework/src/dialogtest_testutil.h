// Fixtures of the character dialog tests: the framework on the virtual
// clock with a headless 800 x 600 display, portraits and a speech bubble
// written as PNG pictures, voices written as Ogg files, a string table of
// the lines' texts, and a script state holding the dialog tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Framework/src/frameworktest_testutil.h"
#include "Framework/src/audio/soundgroup.h"
#include "engine/graphics/picturefile_testutil.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/stringtable.h"
#include "engine/script/luatable.h"
#include "engine/script/script.h"
#include "engine/ui/windowdraw_testutil.h"
#include "oslayer/directx/knobs.h"

namespace dialogtest {

// Picture colours (0xAARRGGBB) and sizes.
inline constexpr uint32_t kLeftColour = 0xFFFF0000;
inline constexpr uint32_t kRightColour = 0xFF0000FF;
inline constexpr uint32_t kBubbleColour = 0xFF00FF00;
inline constexpr int kLeftWidth = 100, kLeftHeight = 200;
inline constexpr int kRightWidth = 200, kRightHeight = 150;
inline constexpr int kBubbleWidth = 160, kBubbleHeight = 80;

// The dialog-info table the tests start from: Merla on the left, the shop
// owner on the right, a black scrim.
inline constexpr const char* kInfo = R"(
info = {
  soundenter = "sounds/enter.ogg", soundexit = "sounds/exit.ogg",
  scrim = { maxalpha = 0.5, fadetime = 200 },
  info = { bounds = { x = 7, y = 9, w = 140, h = 60 }, timeslide = 300, distanceslide = 300,
           timebubblefade = 200, maxbubblefade = 0.9, image = "bubble", textx = 70, texty = 30 },
  merla = { font = { "", 14, { 0, 0, 0, 1 } }, left = true, y = 560, image = "portraits/left",
            bubblex = 60, bubbley = 20, flags = 5 },
  owner = { font = { "", 14, { 0, 0, 0, 1 } }, left = false, y = 500, image = "portraits/right",
            bubblex = 40, bubbley = 30 },
}
)";

class DialogTest : public frameworktest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    StartFramework(true);
    if (HasFatalFailure()) return;
    OpenDisplay();
    if (HasFatalFailure()) return;
    WritePicture("portraits/left.png", kLeftWidth, kLeftHeight, kLeftColour);
    WritePicture("portraits/right.png", kRightWidth, kRightHeight, kRightColour);
    WritePicture("bubble.png", kBubbleWidth, kBubbleHeight, kBubbleColour);
    // Voices of known lengths; the entry and exit sounds are short.
    WriteSteady("voices/a1.ogg", 0.6, 441.0);
    WriteSteady("voices/a2.ogg", 0.4, 551.0);
    WriteSteady("voices/b2.ogg", 0.5, 661.0);
    WriteSteady("sounds/enter.ogg", 0.1, 331.0);
    WriteSteady("sounds/exit.ogg", 0.1, 771.0);
    WriteSteady("music/theme.ogg", 8.0, 220.0);
    mFolder.Write("assets/strings.xml", Spreadsheet({{"LINE_A1", "Good morning!"},
                                                     {"LINE_A2", "See you."},
                                                     {"LINE_B1", "Welcome to the shop, Merla."},
                                                     {"LINE_B2", "Bye."}}));
    BuildFileMap();
    ASSERT_TRUE(mStrings.Load("strings.xml"));
    mRecord->stringTable = &mStrings;
    mScript = std::make_unique<TScript>(nullptr);
    Lua(kInfo);
  }
  void TearDown() override {
    mTables.clear();
    mScript.reset();
    mRecord->stringTable = nullptr;
    FrameworkTest::TearDown();
  }

  // Writes assets/<name> as a PNG picture of one colour.
  void WritePicture(const std::string& name, int width, int height, uint32_t colour) {
    std::filesystem::create_directories(std::filesystem::path(mFolder.Path("assets/" + name)).parent_path());
    WritePictureFile(mFolder.Path("assets/" + name), width, height, [colour](int, int) { return colour; });
  }

  static std::string Spreadsheet(const std::vector<std::vector<std::string>>& rows) {
    std::string xml =
        "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
        "<Worksheet><Table>\n";
    for (const auto& row : rows) {
      xml += "<Row>";
      for (const auto& cell : row) xml += "<Cell><Data>" + cell + "</Data></Cell>";
      xml += "</Row>\n";
    }
    return xml + "</Table></Worksheet></Workbook>\n";
  }

  void Lua(const std::string& code) { mScript->DoLuaString(code.c_str()); }
  // A handle on the global table `name` (kept by the fixture).
  const TLuaTable& Table(const char* name) {
    lua_State* state = mScript->GetState();
    lua_pushstring(state, name);
    lua_gettable(state, LUA_GLOBALSINDEX);
    EXPECT_TRUE(lua_istable(state, -1)) << name;
    mTables.push_back(std::make_unique<TLuaTable>(state));
    return *mTables.back();
  }

  // Log lines so far that contain `text`.
  std::vector<std::string> LogLinesWith(const std::string& text) {
    std::vector<std::string> found;
    for (const std::string& line : mScenario->LogLines())
      if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
  }

  // Draws one frame on white with `draw`; answers the pixel (0xRRGGBB).
  template <class Draw>
  uint32_t DrawAndProbe(Draw draw, int x, int y) {
    TRenderer* renderer = TRenderer::Instance();
    EXPECT_TRUE(renderer->BeginDraw(true));
    renderer->FillRect(TRect(0, 0, 800, 600), TColor{1, 1, 1, 1});
    draw();
    renderer->EndDraw(true);
    return Machine().PixelAt(x, y) & 0xFFFFFF;
  }

  // Whether the registered sound plays now.
  bool Playing(TStr key) { return mAudio->GetState(key) == SoundGroup::kPlaying; }

  TStringTable mStrings;
  std::unique_ptr<TScript> mScript;
  std::vector<std::unique_ptr<TLuaTable>> mTables;
};

// The red, green and blue bytes of a pixel.
inline int Red(uint32_t rgb) { return static_cast<int>((rgb >> 16) & 0xFF); }
inline int Green(uint32_t rgb) { return static_cast<int>((rgb >> 8) & 0xFF); }
inline int Blue(uint32_t rgb) { return static_cast<int>(rgb & 0xFF); }

}  // namespace dialogtest
