// The menu screens' tests: the whole game on the headless backend with the
// pictures, fonts and strings the screens' layouts name, and the mouse
// gestures on the game's sliders.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Framework/src/button.h"
#include "Framework/src/settings.h"
#include "Framework/src/slider.h"
#include "Framework/src/textobject.h"
#include "engine/graphics/picturefile_testutil.h"
#include "engine/graphics/text/textsprite.h"
#include "game/shell/gameshelltest_testutil.h"
#include "oslayer/win32/input.h"

namespace menustest {

class MenuTest : public gameshelltest::GameShellTest {
 protected:
  void SetUp() override {
    GameShellTest::SetUp();
    std::filesystem::create_directories(mRoot + "/assets/ui");
    // A round-ish slider thumb, 20 pixels across.
    WritePictureFile(mRoot + "/assets/ui/thumb.png", 20, 20, [](int, int) { return 0xFFE0E0E0u; });
    Write("assets/strings.xml",
          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
          "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
          " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
          " <Worksheet ss:Name=\"strings\">\n"
          "  <Table>\n"
          "   <Row><Cell><Data ss:Type=\"String\">tofullscreen</Data></Cell>"
          "<Cell><Data ss:Type=\"String\">Full screen</Data></Cell></Row>\n"
          "   <Row><Cell><Data ss:Type=\"String\">towindow</Data></Cell>"
          "<Cell><Data ss:Type=\"String\">Window</Data></Cell></Row>\n"
          "  </Table>\n"
          " </Worksheet>\n"
          "</Workbook>\n");
  }

  // The start-up script: once the test has set up what the screen is to
  // find (profiles, stored levels), Open runs `open` in the screen
  // coroutine.
  void StartUp(const std::string& open) {
    Write("assets/scripts/mainloop.lua",
          "return function()\n"
          "  while not gOpen do WaitForMessage() end\n"
          "  " + open + "\n"
          "end\n");
  }
  // Lets the start-up script open the screen and waits until `screen` is
  // there and its opening messages were delivered.
  template <class W>
  static W* Open(TPlatform* platform, const char* screen, bool windowed = true) {
    if (windowed) Windowed(platform);
    platform->GetWindowManager()->GetWindowScript()->SetGlobal("gOpen", "1");
    EXPECT_TRUE(LoopUntil(platform, [platform, screen] { return Find(platform, screen) != nullptr; }));
    Pump(platform);
    Pump(platform);
    return KindCast<W>(Find(platform, screen));
  }

  // A slider description of the layouts, `w` x `h` at (x, y).
  static std::string SliderAt(const char* name, int x, int y, int w, int h) {
    return std::string("Slider{ name = '") + name + "', x = " + std::to_string(x) + ", y = " + std::to_string(y) +
           ", w = " + std::to_string(w) + ", h = " + std::to_string(h) +
           ", graphics = { 'ui/thumb', 'ui/thumb', 'ui/thumb' } },\n";
  }
  // A game button with a label (a text sprite in the built-in font).
  static std::string ButtonAt(const char* name, int x, int y, const std::string& extra = "") {
    return std::string("Button{ name = '") + name + "', x = " + std::to_string(x) + ", y = " + std::to_string(y) +
           ", w = 200, h = 30, text = '#-', font = { 'fonts/menu.mvec', 16 }" + (extra.empty() ? "" : ", " + extra) +
           " },\n";
  }
  // What a game button's label shows (the engine label without one).
  static std::string Label(TWindow* window) {
    Button* button = KindCast<Button>(window);
    if (!button) return "<no button>";
    if (!button->GetLabelObject()) return button->GetLabel().CStr();
    return button->GetLabelObject()->GetTextSprite()->GetText().CStr();
  }
  // Drags the slider's thumb by the mouse to the point of the slider, one
  // step at a time (queued moves would merge, as the system merges them).
  void DragThumb(TPlatform* platform, Slider* slider, TPoint to) {
    TVec2 centre = slider->GetThumbCentre();
    TPoint from{static_cast<int>(centre.x), static_cast<int>(centre.y)};
    slider->LocalToScreen(from);
    slider->LocalToScreen(to);
    machine().MoveMouse(from.x, from.y);
    Pump(platform);
    machine().PressButton(win32::input::MouseButton::kLeft);
    Pump(platform);
    machine().MoveMouse(to.x, to.y);
    Pump(platform);
    machine().ReleaseButton(win32::input::MouseButton::kLeft);
    Pump(platform);
  }
};

}  // namespace menustest
