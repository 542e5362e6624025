// Fixtures of the storyboard tests: the animated bitmaps' window system on
// the virtual clock with a headless display, plus a storyboard page written
// by the test: grey and colour pictures of one colour each, a bubble
// picture, voices of known lengths and the page script "scripts/illustrated_panels/<n>.lua".
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Framework/src/animatedbitmap_testutil.h"
#include "Framework/src/storyboard/storyboard.h"
#include "Framework/src/storyboard/storyboardcell.h"
#include "engine/script/luatable.h"
#include "engine/ui/windowstyle.h"

namespace storytest {

// Picture colours (0xAARRGGBB).
inline constexpr uint32_t kGrey = 0xFF808080;
inline constexpr uint32_t kRed = 0xFFFF0000;
inline constexpr uint32_t kGreen = 0xFF00FF00;
inline constexpr uint32_t kBlue = 0xFF0000FF;
inline constexpr uint32_t kYellow = 0xFFFFFF00;
inline constexpr uint32_t kWhite = 0xFFFFFFFF;
// Voice lengths in ms.
inline constexpr int kVoiceA = 500;
inline constexpr int kVoiceB = 400;

// The page's values the tests start from.
inline constexpr const char* kPanel =
    "introscale = 0.8, activescale = 1.5, bubbleactivealpha = 1.0, bubbleidlealpha = 0.5, "
    "bubbleintrotime = 100, bubbleenddelay = 300, introtime = 800, introdelay = 500, colorfadetime = 400, "
    "switchtime = 300, mintime = 1000, cellenddelay = 200";

// One cell table of the page script: 200 x 150 at (x, y), a grey picture,
// a colour layer of `colour` ("cells/<colour>") filling it, and the bubbles
// given as Lua table constructors keyed by name.
inline std::string CellTable(const std::string& name, int x, int y, const std::string& colour,
                             const std::vector<std::pair<std::string, std::string>>& bubbles,
                             const std::string& extra = "") {
  std::string order, entries;
  for (const auto& [key, table] : bubbles) {
    order += "\"" + key + "\", ";
    entries += key + " = " + table + ", ";
  }
  return name + " = { name = \"" + name + "\", bounds = { x = 0, y = 0, w = 200, h = 150 }, location = { x = " +
         std::to_string(x) + ", y = " + std::to_string(y) + " }, greyscale = \"cells/grey\", " +
         "colorlayers = { order = { \"back\" }, back = { image = \"cells/" + colour + "\", x = 0, y = 0 } }, " +
         "speechbubbles = { order = { " + order + "}, " + entries + "}, " + extra + " }\n";
}

// A bubble table: its voice (empty: none), text label and text box.
inline std::string Bubble(const std::string& sound, const std::string& text) {
  return "{ sound = \"" + sound + "\", image = \"cells/bubble\", x = 10, y = 10, text = \"" + text +
         "\", bounds = { x = 10, y = 10, w = 80, h = 30 } }";
}

class StoryboardTest : public bitmaptest::BitmapTest {
 protected:
  void SetUp() override {
    BitmapTest::SetUp();
    if (HasFatalFailure()) return;
    mWindows->RegisterWindowType("Storyboard", &Storyboard::Create);
    WritePicture("cells/grey.png", 200, 150, kGrey);
    WritePicture("cells/red.png", 200, 150, kRed);
    WritePicture("cells/green.png", 200, 150, kGreen);
    WritePicture("cells/blue.png", 200, 150, kBlue);
    WritePicture("cells/yellowdot.png", 20, 20, kYellow);
    WritePicture("cells/bubble.png", 80, 40, kWhite);
    WriteSteady("voices/one_a.ogg", kVoiceA / 1000.0, 441.0);
    WriteSteady("voices/one_b.ogg", kVoiceB / 1000.0, 551.0);
    WriteSteady("voices/two_a.ogg", kVoiceA / 1000.0, 661.0);
    WriteSteady("music/page.ogg", 8.0, 220.0);
    // What the screen scripts do with the page's calls, as far as the tests
    // can tell.
    mScript->DoLuaString("completed = 0; function StoryboardComplete() completed = completed + 1 end");
  }
  // Writes the page script of panel `number`.
  void WritePage(const std::string& number, const std::string& script) {
    mFolder.Write("assets/scripts/illustrated_panels/" + number + ".lua", script);
    BuildFileMap();
  }

  // The three-cell page: cells one, two and three side by side in the top
  // row, in red, green and blue. One speaks twice, two once, three has a
  // bubble without a voice.
  void WriteThreeCellPage(const std::string& number = "7") {
    WritePage(number,
              "cellprogression = { initial = \"one\", one = { nextcell = \"two\" }, "
              "two = { nextcell = \"three\" }, three = { nextcell = \"\" } }\n" +
                  CellTable("one", 50, 50, "red",
                            {{"a", Bubble("voices/one_a.ogg", "Look!")}, {"b", Bubble("voices/one_b.ogg", "The shop is open.")}}) +
                  CellTable("two", 300, 50, "green", {{"a", Bubble("voices/two_a.ogg", "Come in.")}}) +
                  CellTable("three", 550, 50, "blue", {{"a", Bubble("", "Thank you.")}}));
  }

  // The page's window description around `extra` keys.
  static std::string Description(const std::string& number = "7", const std::string& extra = "") {
    return "w = 800, h = 600, panelnumber = \"" + number + "\", panel = { " + kPanel +
           " }, speechbubblefont = { \"\", 12, { 0, 0, 0, 1 } }" + (extra.empty() ? "" : ", " + extra);
  }

  // Builds the page in the root screen as the window library does.
  Storyboard* Make(const std::string& description) {
    auto* page = new Storyboard;
    mRoot->AddChild(page, true);
    EXPECT_TRUE(mScript->DoLuaString(("gPage = {" + description + "}").c_str()));
    std::unique_ptr<TLuaTable> table(mScript->GetGlobalTable("gPage"));
    TWindowStyle style(table.get());
    page->Init(&style);
    page->PostInit(&style);
    return page;
  }

  void Delete(TWindow* window) {
    mWindows->ScheduleDelete(window);
    mWindows->DeleteScheduledWindows();
  }

  std::string Global(const char* name) {
    return frameworktest::Eval(*mScript, std::string("result = tostring(") + name + ")");
  }
  bool Playing(TStr key) { return mAudio->GetState(key) == SoundGroup::kPlaying; }

};

}  // namespace storytest
