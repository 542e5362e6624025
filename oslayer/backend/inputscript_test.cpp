/*
 * Tests the script reader and the player that replays it. The reader is checked on every command
 * of the vocabulary, on the line numbers it records, on the exit it adds at the end, on the error
 * text that names the failing line, and on how key names map to virtual keys. Playback is checked
 * two ways. NotingTarget records the calls it receives as text. A harness scenario's machine plays
 * the script on the virtual clock as messages are pumped, so due times, the final WM_QUIT and
 * frame shots written to a folder can be asserted through GetInputPlayer.
 */
#include "oslayer/backend/inputscript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "oslayer/win32/input.h"
#include "oslayer/win32/tempfolder_testutil.h"
#include "tests/harness/scenario.h"

namespace {

using namespace win32;
using backend::InputStep;
using Kind = InputStep::Kind;

// EXPECT rather than ASSERT: a refused script fails the current test with the parser's message,
// yet the helper still returns whatever steps were filled, so the caller's own checks go on.
std::vector<InputStep> Parse(const std::string& text) {
  std::vector<InputStep> steps;
  std::string error;
  EXPECT_TRUE(backend::ParseInputScript(text, &steps, &error)) << error;
  return steps;
}

// A player of the script, as a program run hands it to its backend.
std::shared_ptr<backend::InputScriptPlayer> Player(const std::string& text, const std::string& framesFolder) {
  return std::make_shared<backend::InputScriptPlayer>(Parse(text), framesFolder);
}

TEST(InputScriptTest, ReadsEveryCommandOfTheVocabulary) {
  std::vector<InputStep> steps = Parse(
      "# a walk through the menu\n"
      "\n"
      "wait 250\r\n"
      "move 10 20\n"
      "  click 30 40\n"
      "rclick 1 2\n"
      "down 5 6\n"
      "up 7 8\n"
      "wheel -3\n"
      "key Alt+Return\n"
      "text caf\xc3\xa9 au lait\n"
      "focus off\n"
      "shot menu.png\n"
      "close\n"
      "exit\n");
  ASSERT_EQ(steps.size(), 13u);
  struct Expected {
    Kind kind;
    int x, y, line;
  } expected[] = {
      {Kind::kWait, 250, 0, 3},  {Kind::kMove, 10, 20, 4}, {Kind::kClick, 30, 40, 5},   {Kind::kRightClick, 1, 2, 6},
      {Kind::kDown, 5, 6, 7},    {Kind::kUp, 7, 8, 8},     {Kind::kWheel, -3, 0, 9},    {Kind::kKey, 0, 0, 10},
      {Kind::kText, 0, 0, 11},   {Kind::kFocus, 0, 0, 12}, {Kind::kShot, 0, 0, 13},     {Kind::kClose, 0, 0, 14},
      {Kind::kExit, 0, 0, 15},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].kind, expected[i].kind) << i;
    EXPECT_EQ(steps[i].x, expected[i].x) << i;
    EXPECT_EQ(steps[i].y, expected[i].y) << i;
    EXPECT_EQ(steps[i].line, expected[i].line) << i;
  }
  // Index 7 is the key step: "Alt+Return" splits into the key VK_RETURN and one held modifier,
  // VK_MENU, the Alt virtual key.
  EXPECT_EQ(steps[7].key, VK_RETURN);
  EXPECT_EQ(steps[7].modifiers, std::vector<int>{VK_MENU});
  // The two UTF-8 bytes of the accented letter become one UTF-16 unit.
  EXPECT_EQ(steps[8].text, u"caf\u00e9 au lait");
  EXPECT_EQ(steps[10].file, "menu.png");
}

// A script without exit gets exactly one appended: the empty script gives the exit alone, and
// "exit\n" keeps its single step.
TEST(InputScriptTest, AScriptWithoutExitEndsWithOne) {
  std::vector<InputStep> steps = Parse("move 1 1\n");
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps.back().kind, Kind::kExit);
  EXPECT_EQ(Parse("").size(), 1u);
  EXPECT_EQ(Parse("exit\n").size(), 1u);
}

// Every message starts with "line N: ". The second case proves that a comment line is counted. A
// wait beyond int range is refused with the same text as a negative one, and a shot name with a
// folder part is refused like a wrong extension.
TEST(InputScriptTest, NamesTheLineOfAMistake) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"jump 1 2", "line 1: unknown command: jump"},
      {"# fine\nmove 1", "line 2: move wants two whole numbers, X and Y"},
      {"click a b", "line 1: click wants two whole numbers, X and Y"},
      {"wait -5", "line 1: wait wants a number of milliseconds"},
      {"wait 99999999999", "line 1: wait wants a number of milliseconds"},
      {"key Hyper+A", "line 1: unknown key: Hyper+A"},
      {"key", "line 1: key wants one key name"},
      {"focus maybe", "line 1: focus wants on or off"},
      {"shot ../escape.png", "line 1: shot wants a plain file name ending in .png"},
      {"shot frame.bmp", "line 1: shot wants a plain file name ending in .png"},
      {"text", "line 1: text wants the characters to type"},
      {"exit now", "line 1: exit takes nothing after it"},
      {"kill -9", "line 1: kill takes nothing after it"},
  };
  for (const Case& c : cases) {
    std::vector<InputStep> steps;
    std::string error;
    EXPECT_FALSE(backend::ParseInputScript(c.text, &steps, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

TEST(InputScriptTest, KeyNamesAreTheUsualOnes) {
  struct Case {
    const char* name;
    int key;
    bool extended;
  } cases[] = {
      {"Escape", VK_ESCAPE, false}, {"return", VK_RETURN, false}, {"F4", VK_F4, false},    {"f12", VK_F12, false},
      {"A", 'A', false},            {"z", 'Z', false},            {"7", '7', false},       {"PageDown", VK_NEXT, true},
      {"Left", VK_LEFT, true},      {"Delete", VK_DELETE, true},  {"Space", VK_SPACE, false}, {"F25", 0, false},
      {"Banana", 0, false},
  };
  for (const Case& c : cases) {
    // extended starts as the opposite of the expected value, so each case proves the function
    // writes it, including the false it sets for unknown names. Names match in any case ("return",
    // "f12", "z" gives 'Z'), and F25 and unknown words give 0.
    bool extended = !c.extended;
    EXPECT_EQ(backend::VirtualKeyFromName(c.name, &extended), c.key) << c.name;
    EXPECT_EQ(extended, c.extended) << c.name;
  }
}

class InputScriptPlayTest : public harness::ScenarioTest {};

// A target that notes what reaches it instead of acting.
class NotingTarget : public backend::InputTarget {
 public:
  void MoveMouse(int, int) override { noted += "move "; }
  void PressButton(MouseButton) override { noted += "press "; }
  void ReleaseButton(MouseButton) override { noted += "release "; }
  void Wheel(int) override {}
  void KeyDown(int, bool) override {}
  void KeyUp(int, bool) override {}
  void Type(const std::u16string&) override {}
  void SetForeground(bool) override {}
  void Close() override { noted += "close "; }
  void Kill() override { noted += "kill "; }
  bool SaveFramePng(const std::string&) const override { return true; }
  std::string noted;
};

// "kill" comes at its moment on the clock, like any other step, so a run
// can be ended without a save at a repeatable point.
TEST(InputScriptTest, KillIsDeliveredAtItsMoment) {
  backend::InputScriptPlayer player(Parse("move 1 1\nwait 40\nkill\nwait 10\nclose\n"), "");
  NotingTarget target;
  // The first Advance starts the timeline at 1000, so the move is due at once, the kill at 1000 +
  // 40 and the close at 1040 + 10. 1039 is one short and delivers nothing new.
  player.Advance(target, 1000);
  EXPECT_EQ(target.noted, "move ");
  player.Advance(target, 1039);
  EXPECT_EQ(target.noted, "move ");
  player.Advance(target, 1040);
  EXPECT_EQ(target.noted, "move kill ");
  player.Advance(target, 1050);
  EXPECT_EQ(target.noted, "move kill close ");
}

TEST_F(InputScriptPlayTest, PlaysOnTheVirtualClockAsTheProgramWaits) {
  harness::RecordingWindow window(320, 240);
  ShowWindow(window.Handle(), SW_SHOW);
  machine().PlayInput(Player("move 10 10\nwait 100\nclick 20 20\nwait 50\nkey Escape\n", ""));
  // PumpMessages advances the machine's player, so each check pumps after moving the clock.
  // Step(99) stops one millisecond short of the 100 ms wait, and Step(1) reaches it.
  scenario().PumpMessages();  // the timeline starts: the move is due
  EXPECT_EQ(window.Codes({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_KEYDOWN}), std::vector<UINT>{WM_MOUSEMOVE});
  scenario().Step(99);
  scenario().PumpMessages();
  EXPECT_EQ(window.Codes({WM_LBUTTONDOWN}).size(), 0u);
  scenario().Step(1);
  scenario().PumpMessages();
  // One click step gives both a button-down and a button-up at the same moment.
  EXPECT_EQ(window.Codes({WM_LBUTTONDOWN, WM_LBUTTONUP}), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  scenario().Step(50);
  // After Escape the script has no steps left. The exit added at its end posts WM_QUIT, which is
  // the last message taken.
  std::vector<MSG> taken = scenario().PumpMessages();
  EXPECT_EQ(window.Codes({WM_KEYDOWN}), std::vector<UINT>{WM_KEYDOWN});
  ASSERT_FALSE(taken.empty());
  EXPECT_EQ(taken.back().message, WM_QUIT);  // the end of the script quits
  EXPECT_TRUE(machine().GetInputPlayer()->Finished());
}

TEST_F(InputScriptPlayTest, ShotsWriteTheShownFrame) {
  win32::testing::TempFolder folder("qx-inputshots");
  // The frame is 4 x 3 pixels of one colour, with rows 4 pixels x 4 bytes = 16 bytes apart.
  std::vector<uint32_t> pixels(4 * 3, 0x00336699);
  backend::FrameView view;
  view.pixels = reinterpret_cast<const uint8_t*>(pixels.data());
  view.width = 4;
  view.height = 3;
  view.pitch = 16;
  machine().PresentFrame(view);
  machine().PlayInput(Player("shot first.png\nexit\n", folder.Root()));
  scenario().PumpMessages();
  std::ifstream png(folder.Path("first.png"), std::ios::binary);
  char signature[8] = {};
  png.read(signature, 8);
  // Bytes 1 to 3 of a PNG file's signature read "PNG".
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
  EXPECT_TRUE(machine().GetInputPlayer()->Problems().empty());
  // A second player is handed a folder that does not exist. The shot fails without stopping play,
  // and Problems holds one line naming the script line and the full path.
  machine().PlayInput(Player("shot second.png\n", folder.Path("missing/folder")));
  scenario().PumpMessages();
  ASSERT_EQ(machine().GetInputPlayer()->Problems().size(), 1u);
  EXPECT_EQ(machine().GetInputPlayer()->Problems()[0],
            "line 1: cannot write the frame to " + folder.Path("missing/folder") + "/second.png");
}

}  // namespace
