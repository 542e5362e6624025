/*
 * Exercises TButton through the widget test fixture: each button is built from a description
 * inside the modal, driven with synthetic mouse and key events, and judged by the pixel at its
 * middle after a frame, by its layers and by the messages the manager delivers. SetUp writes solid
 * 40 x 20 pictures so each look can be told by its colour. With Four(), graphic i becomes image i,
 * so the normal look shows red, pressed green, rollover blue and the fourth look yellow.
 * ButtonSoundTest adds a real TSoundManager with its thread switched off, and its TearDown order
 * matters.
 */
#include "engine/ui/button.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/sound/oggdatasource.h"
#include "engine/sound/soundmanager.h"
#include "engine/sound/soundtest_testutil.h"
#include "engine/ui/image.h"
#include "engine/ui/widgettest_testutil.h"

namespace widgettest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using windowtest::kBlue;
using windowtest::kGreen;
using windowtest::kGrey;
using windowtest::kRed;
using windowtest::kYellow;

// An RGB value with no alpha byte; SetUp adds full alpha before writing cyan.png.
constexpr uint32_t kCyan = 0x00FFFF;

// Tells the journal about the messages that have no target, and takes them.
class TNotingListener : public TMessageListener {
 public:
  // The journal is borrowed; the fixture that owns it must outlive the listener.
  explicit TNotingListener(windowtest::Journal* journal) : mJournal(journal) {}
  bool OnMessage(TMessage* message) override {
    // Writes entries such as "listener(1,<modal id>)", the form the close test expects.
    mJournal->push_back("listener(" + std::to_string(message->GetType()) + "," + message->GetName().CStr() + ")");
    return true;
  }

 private:
  windowtest::Journal* mJournal;
};

class ButtonTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // A grey root makes any uncovered place distinct from every button colour.
    root->SetFillColor(windowtest::ColorOf(kGrey));
    for (auto [name, rgb] : {std::pair{"red", kRed}, std::pair{"green", kGreen}, std::pair{"blue", kBlue},
                             std::pair{"yellow", kYellow}, std::pair{"cyan", kCyan}}) {
      // Adds an opaque alpha byte to the RGB value, so each picture is fully opaque ARGB.
      uint32_t argb = 0xFF000000u | rgb;
      // Every picture is 40 x 20, which is the size the buttons built from them take.
      WritePicture(std::string(name) + ".png", 40, 20, [argb](int, int) { return argb; });
    }
    // The left half is dark (19, 19, 19), the right half lit only in red.
    WritePicture("mask.png", 4, 2, [](int x, int) { return x < 2 ? 0xFF131313u : 0xFF140000u; });
  }
  // A button at (100, 100) from the description's other keys.
  TButton* MakeButton(const std::string& keys, const char* name = "ok", int y = 100) {
    // Builds, for example, "{ name = 'ok', x = 100, y = 100, type = 1, graphics = {...} }". Tests
    // that need several buttons pass their own y so the 20-pixel-tall buttons do not overlap.
    return Make<TButton>(modal, std::string("{ name = '") + name + "', x = 100, y = " + std::to_string(y) + ", " +
                                    keys + " }");
  }
  // The names of each layer's members, "|" between layers.
  static std::string Layers(TButton* button) {
    // Each member name is followed by a space, and an empty layer leaves nothing between its bars,
    // for example "image0 |image1 |image2 |".
    std::string out;
    for (unsigned i = 0; i < button->GetLayerCount(); ++i) {
      if (i) out += "|";
      for (TWindow* w : button->GetLayer(i)) out += std::string(w->GetName().CStr()) + " ";
    }
    return out;
  }
  // The colour at the button's middle after a frame.
  uint32_t Look(TButton* button) {
    // Draws a frame first so the pixel reflects the button's current look.
    Frame();
    TRect r = button->GetScreenRect();
    // For a 40 x 20 button whose screen rect starts at (100, 100), this reads (120, 110).
    return Pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // The default offset (20, 10) is the middle of a 40 x 20 button, given relative to its screen
  // rect.
  void Mouse(int type, TButton* button, int dx = 20, int dy = 10) {
    TRect r = button->GetScreenRect();
    Send(type, r.left + dx, r.top + dy);
  }
  // A player's click: the pointer moves there, then presses and releases.
  void Press(TButton* button) {
    // The move comes first so the button is already under the pointer, and tracking it, before the
    // press.
    Mouse(kEventMouseMove, button);
    Mouse(kEventMouseDown, button);
    Mouse(kEventMouseUp, button);
  }
  // The button presses among the delivered messages.
  std::vector<std::string> Presses() {
    std::vector<std::string> out;
    for (const std::string& m : TakeMessages()) {
      // A prefix test: it keeps only messages of type 3, the form a press takes here ("3,ok"), and
      // drops the rest.
      if (m.rfind("3,", 0) == 0) out.push_back(m);
    }
    return out;
  }
  std::string Four() { return "graphics = { 'common:red.png', 'common:green.png', 'common:blue.png', 'common:yellow.png' }"; }
};

// Type 0 fills three layers and leaves the fourth empty. Type 1 given three graphics reuses image2
// for layer 3. Type 2 with an empty second entry reuses image0 for layer 1. An empty first entry
// leaves layer 0 empty while image1 fills layers 1 and 2.
TEST_F(ButtonTest, GraphicsFillTheLayersOfEachType) {
  struct Case {
    const char* keys;
    const char* layers;
  } cases[] = {
      {"graphics = { 'common:red.png', 'common:green.png', 'common:blue.png', 'common:yellow.png' }",
       "image0 |image1 |image2 |"},
      {"type = 1, graphics = { 'common:red.png', 'common:green.png', 'common:blue.png' }",
       "image0 |image1 |image2 |image2 "},
      {"type = 2, graphics = { 'common:red.png', '', 'common:blue.png', 'common:yellow.png' }",
       "image0 |image0 |image2 |image3 "},
      {"graphics = { '', 'common:green.png' }", "|image1 |image1 |"},
  };
  for (const Case& c : cases) {
    TButton* button = MakeButton(c.keys);
    EXPECT_EQ(Layers(button), c.layers) << c.keys;
    EXPECT_EQ(button->GetWidth(), 40) << c.keys;
    EXPECT_EQ(button->GetHeight(), 20) << c.keys;
    // Layer 2 is never empty in these cases, so its first member can be read as the rollover
    // image.
    TImage* image = KindCast<TImage>(button->GetLayer(2).front());
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->HasFlag(kWindowOffscreen));
    // Each case's button is removed and deleted before the next one, with the same name, is made.
    modal->RemoveChild(button);
    delete button;
  }
}

// Walks normal, rollover, pressed, rollover. The press message is sent on release. Moving far away
// restores the normal look and ends tracking.
TEST_F(ButtonTest, TheLookFollowsTheMouse) {
  TButton* button = MakeButton(Four());
  EXPECT_EQ(Look(button), kRed);
  Mouse(kEventMouseMove, button);
  EXPECT_EQ(Look(button), kBlue);
  EXPECT_TRUE(manager->IsMouseTracker(button));
  Mouse(kEventMouseDown, button);
  EXPECT_EQ(Look(button), kGreen);
  Mouse(kEventMouseUp, button);
  EXPECT_EQ(Look(button), kBlue);
  EXPECT_THAT(TakeMessages(), ElementsAre("3,ok"));
  // (500, 500) lies outside every button in these tests.
  Send(kEventMouseMove, 500, 500);
  EXPECT_EQ(Look(button), kRed);
  EXPECT_FALSE(manager->IsMouseTracker(button));
}

// A press begun on the button and released away from it sends nothing and falls back to the normal
// look.
TEST_F(ButtonTest, ReleasingOutsideOrAfterLeavingPressesNothing) {
  TButton* button = MakeButton(Four());
  Mouse(kEventMouseDown, button);
  Send(kEventMouseMove, 500, 500);
  Send(kEventMouseUp, 500, 500);
  EXPECT_THAT(Presses(), IsEmpty());
  EXPECT_EQ(button->GetVisualState(), TButton::kNormal);
  // Down, out and back before the release: rollover, no press.
  Mouse(kEventMouseDown, button);
  Send(kEventMouseMove, 500, 500);
  Mouse(kEventMouseMove, button);
  // The release happens over the button, but the press was already abandoned on leaving, so only
  // the rollover look remains.
  Mouse(kEventMouseUp, button);
  EXPECT_THAT(Presses(), IsEmpty());
  EXPECT_EQ(Look(button), kBlue);
}

TEST_F(ButtonTest, ATogglesLooksShowItsState) {
  TButton* button = MakeButton("type = 1, " + Four());
  EXPECT_EQ(Look(button), kRed);  // off
  Mouse(kEventMouseMove, button);
  EXPECT_EQ(Look(button), kBlue);  // off, under the mouse
  Mouse(kEventMouseDown, button);
  EXPECT_EQ(Look(button), kGreen);  // held: the opposite image
  Mouse(kEventMouseUp, button);
  EXPECT_TRUE(button->GetToggleState());
  EXPECT_EQ(Look(button), kYellow);  // on, under the mouse
  // Held while on, the button shows the off image (red): held shows the opposite of the current
  // state.
  Mouse(kEventMouseDown, button);
  EXPECT_EQ(Look(button), kRed);
  Send(kEventMouseMove, 500, 500);
  EXPECT_EQ(Look(button), kGreen);  // on; the press was abandoned
  EXPECT_TRUE(button->GetToggleState());
}

// beginGroup splits the buttons into groups {a1, a2}, {b1, b2} and {c1}. Pressing a member turns
// off only the others in its own group.
TEST_F(ButtonTest, RadioButtonsSwitchOffOnlyTheirOwnGroup) {
  const char* names[] = {"a1", "a2", "b1", "b2", "c1"};
  const char* keys[] = {"type = 2, beginGroup = true, on = true", "type = 2", "type = 2, beginGroup = true",
                        "type = 2, on = true", "type = 2, beginGroup = true, on = true"};
  std::vector<TButton*> buttons;
  // Puts the buttons at y = 100, 130, ..., 220, leaving a 10-pixel gap between 20-pixel-tall
  // buttons.
  for (int i = 0; i < 5; ++i) buttons.push_back(MakeButton(std::string(keys[i]) + ", " + Four(), names[i], 100 + 30 * i));
  auto states = [&buttons] {
    std::string s;
    for (TButton* b : buttons) s += b->GetToggleState() ? '1' : '0';
    return s;
  };
  // "c1" began a group of its own and left the others alone.
  EXPECT_EQ(states(), "10011");
  Press(buttons[1]);
  EXPECT_EQ(states(), "01011");
  // Turns b2 off ("01101") while a2 and c1 keep their states.
  Press(buttons[2]);
  EXPECT_EQ(states(), "01101");
  // b2, now off and not under the mouse, shows red; c1 is still on and shows green.
  EXPECT_EQ(Look(buttons[3]), kRed);
  EXPECT_EQ(Look(buttons[4]), kGreen);
  EXPECT_THAT(TakeMessages(), ElementsAre("3,a2", "3,b1"));
}

// Take() clears the journal before the press. On dispatch, a type-1 message named with the modal's
// id reaches the untargeted listener before the dialog sees the press. Afterwards the script's
// gReturnValue holds the button's name.
TEST_F(ButtonTest, ACloseButtonAsksItsModalToCloseBeforeThePress) {
  TNotingListener* listener = new TNotingListener(&journal);
  manager->AddMessageListener(listener);  // the manager deletes it
  TButton* button = MakeButton("close = true, " + Four(), "cancel");
  Take();
  ASSERT_TRUE(button->Press());
  manager->DispatchMessages();
  EXPECT_THAT(Take(), ElementsAre("listener(1," + std::string(modal->GetIdString().CStr()) + ")",
                                  "dialog.OnMessage(3,cancel)"));
  // Turns the comparison into 1 or 0 because the result is read back with GetGlobalNumber.
  script->DoLuaString("gSame = (gReturnValue == 'cancel') and 1 or 0");
  EXPECT_EQ(script->GetGlobalNumber("gSame"), 1);
}

TEST_F(ButtonTest, TheCommandIsQueuedForTheScriptWithTheButtonsName) {
  // Empties both script queues so the counts below see only this press.
  script->DoLuaString("gMessageQueue = {} gCommandQueue = {} gCalls = 0");
  TButton* button = MakeButton("command = function() gCalls = gCalls + 1 gWho = GetButtonName() end, " + Four(), "go");
  Press(button);
  // Expects one queued command and a first queued message of type 8 named "LuaAction:go". It then
  // runs the queued functions; during that run GetButtonName must answer 'go'.
  script->DoLuaString(
      "gQueued = table.getn(gCommandQueue) .. ':' .. gMessageQueue[1].type .. ':' .. gMessageQueue[1].name"
      " for _, f in ipairs(gCommandQueue) do f() end"
      " gOk = (gCalls == 1 and gWho == 'go' and gQueued == '1:8:LuaAction:go') and 1 or 0");
  EXPECT_EQ(script->GetGlobalNumber("gOk"), 1);
  // Queuing the command does not replace the ordinary press message.
  EXPECT_THAT(TakeMessages(), ElementsAre("3,go"));
}

// Three key-downs toggle the button off, on, off, on, so it ends on, and each key-down sends its
// own press.
TEST_F(ButtonTest, HotKeysPressButtonsByName) {
  TButton* button = MakeButton("type = 1, " + Four(), "sound");
  modal->RegisterHotkey("S", "sound");
  Send(kEventKeyDown, 0, 0, 'S');
  Send(kEventKeyDown, 0, 0, 'S');
  Send(kEventKeyDown, 0, 0, 'S');
  EXPECT_TRUE(button->GetToggleState());
  EXPECT_THAT(TakeMessages(), ElementsAre("3,sound", "3,sound", "3,sound"));
  // On and never under the mouse, so it shows the green image.
  EXPECT_EQ(Look(button), kGreen);
}

// Points are in button coordinates. The 4 x 2 mask is stretched to the button's size, so at 8 x 4
// each mask texel covers 2 x 2 pixels: x below 4 falls on the dark half and misses. Points outside
// the button, such as (8, 0) and (-1, 0), miss too.
TEST_F(ButtonTest, DarkMaskPixelsLieOutsideTheButton) {
  struct Case {
    int width, height;
    TPoint point;
    bool miss;
  } cases[] = {
      {4, 2, {0, 0}, true},  {4, 2, {1, 1}, true},  {4, 2, {2, 0}, false}, {4, 2, {3, 1}, false},
      {8, 4, {3, 3}, true},  {8, 4, {4, 0}, false}, {8, 4, {7, 3}, false}, {8, 4, {8, 0}, true},
      {8, 4, {-1, 0}, true},
  };
  for (const Case& c : cases) {
    TButton* button = MakeButton("mask = 'common:mask.png', w = " + std::to_string(c.width) +
                                 ", h = " + std::to_string(c.height));
    EXPECT_EQ(button->CheckMiss(c.point), c.miss) << c.width << " " << c.point.x << "," << c.point.y;
    modal->RemoveChild(button);
    delete button;
  }
}

TEST_F(ButtonTest, AMaskThatCannotBeLoadedKeepsTheOldOne) {
  TButton* button = MakeButton("mask = 'common:mask.png', w = 4, h = 2");
  // Loading this path fails, and the earlier mask must still decide hits.
  button->SetHitMask(TTexture::Get("common:missing.png", 0));
  EXPECT_TRUE(button->CheckMiss({0, 0}));
  EXPECT_FALSE(button->CheckMiss({3, 0}));
}

TEST_F(ButtonTest, TheLabelIsAChildTextShownInEveryLook) {
  // The button is made with false and gets PostInit only after its TText child exists.
  TButton* button = Make<TButton>(modal, "{ name = 'ok', x = 100, y = 100, type = 1, " + Four() + " }", false);
  TText* label = Make<TText>(button, "{ name = 'label', w = 40, h = 20, label = 'Go' }");
  button->PostInit(Style("{}"));
  // Every look's layer ends with the label, so the text stays on top whatever image shows.
  for (unsigned i = 0; i < TButton::kLayerCount; ++i) {
    EXPECT_NE(Layers(button).find("label"), std::string::npos);
    EXPECT_EQ(button->GetLayer(i).back(), label) << i;
  }
  EXPECT_STREQ(button->GetLabel().CStr(), "Go");
  button->SetLabel("Stop");
  EXPECT_STREQ(label->GetText().CStr(), "Stop");
  button->Toggle();
  EXPECT_TRUE(label->HasFlag(kWindowShown));
  // A button without a child text ignores SetLabel and reports an empty label.
  TButton* bare = MakeButton(Four(), "bare", 200);
  bare->SetLabel("nothing");
  EXPECT_TRUE(bare->GetLabel().IsEmpty());
}

TEST_F(ButtonTest, AHiddenButtonIsNeitherDrawnNorPressed) {
  TButton* button = MakeButton(Four());
  Mouse(kEventMouseMove, button);
  // As the script's EnableWindow disables a button.
  button->SetFlags(button->GetFlags() & ~kWindowShown);
  // Hiding alone is not treated as a leave here; calling OnMouseLeave ends the tracking.
  button->OnMouseLeave();
  EXPECT_FALSE(manager->IsMouseTracker(button));
  EXPECT_NE(Look(button), kRed);
  // The button's middle must match a point far from any window, so nothing of it is drawn.
  EXPECT_EQ(Pixel(120, 110), Pixel(700, 500));  // what lies under it
  Mouse(kEventMouseDown, button);
  Mouse(kEventMouseUp, button);
  EXPECT_THAT(Presses(), IsEmpty());
}

// Each frame starts on a cleared screen: a button hidden after it was drawn
// leaves nothing of itself behind.
TEST_F(ButtonTest, AButtonHiddenAfterAFrameLeavesItsPlaceEmpty) {
  TButton* button = MakeButton(Four());
  // The comma operator runs Frame and then samples (700, 500), a point outside the button, as the
  // background colour.
  const uint32_t background = (Frame(), Pixel(700, 500));
  EXPECT_EQ(Look(button), kRed);
  button->SetFlags(button->GetFlags() & ~kWindowShown);
  EXPECT_EQ(Look(button), background);
}

TEST_F(ButtonTest, AButtonDeletedWhileTrackedStopsBeingTracked) {
  TButton* button = MakeButton(Four());
  Mouse(kEventMouseMove, button);
  ASSERT_TRUE(manager->IsMouseTracker(button));
  modal->RemoveChild(button);
  delete button;
  // Destroying the button drops it from the tracker list.
  EXPECT_TRUE(manager->GetMouseTrackers().empty());
  // This move must not reach the deleted button.
  Send(kEventMouseMove, 10, 10);
}

TEST_F(ButtonTest, OptionsComeFromTheDescription) {
  TButton* button = MakeButton("default = true, cancel = true, sendToParent = true, beginGroup = true, type = 2");
  EXPECT_TRUE(button->IsDefault());
  EXPECT_TRUE(button->IsCancel());
  EXPECT_TRUE(button->IsSendToParent());
  EXPECT_FALSE(button->IsClose());
  EXPECT_TRUE(button->HasFlag(kWindowGroupStart));
  EXPECT_EQ(button->GetType(), TButton::kRadio);
  // An empty key set turns every option off.
  TButton* plain = MakeButton("", "plain", 200);
  EXPECT_FALSE(plain->IsDefault() || plain->IsCancel() || plain->IsSendToParent() || plain->IsClose());
  EXPECT_FALSE(plain->HasFlag(kWindowGroupStart));
}

// Buttons with sounds, over a sound manager whose thread does not run.
class ButtonSoundTest : public ButtonTest {
 protected:
  void SetUp() override {
    ButtonTest::SetUp();
    RegisterOggDataSource();
    mSounds = std::make_unique<TSoundManager>();
    // With the thread off, the instance counts the test reads are not changed by a running sound
    // thread.
    mSounds->SetThreadEnabled(false);
    // Places the sound manager in the platform record, where the buttons will look for it.
    mRecord->soundManager = mSounds.get();
    ASSERT_TRUE(mSounds->Init());
    for (auto [name, pitch] : {std::pair{"click.ogg", 440.0}, std::pair{"over.ogg", 660.0}}) {
      // Encodes a half-second tone for each file, at 440 Hz for the click and 660 Hz for the
      // rollover.
      std::string bytes = soundtest::EncodeOgg(soundtest::MakeTone(0.5, 2, 44100, pitch), 2, 44100);
      std::ofstream(scenario().TempFolder() + "/" + name, std::ios::binary) << bytes;
    }
  }
  void TearDown() override {
    delete manager;  // the buttons let go of their sounds first
    manager = nullptr;
    // Clears the record's pointers so nothing reaches the freed managers.
    mRecord->windowManager = nullptr;
    mRecord->soundManager = nullptr;
    mSounds.reset();
    // Undoes the ogg registration made in SetUp.
    UnregisterSoundDataSourceBuilder("ogg");
    UnregisterAssetLoader("ogg");
    ButtonTest::TearDown();
  }
  std::unique_ptr<TSoundManager> mSounds;
};

TEST_F(ButtonSoundTest, TheRolloverSoundPlaysOnEnteringAndTheClickSoundOnAPress) {
  TButton* button = MakeButton("sound = 'common:click.ogg', rolloversound = 'common:over.ogg', " + Four());
  // Slot 1 holds the click sound, slot 2 the rollover sound, and slot 0 stays empty.
  ASSERT_TRUE(button->GetSound(1));
  ASSERT_TRUE(button->GetSound(2));
  EXPECT_FALSE(button->GetSound(0));
  auto plays = [button] {
    return std::to_string(button->GetSound(1)->GetInstanceCount()) + "," +
           std::to_string(button->GetSound(2)->GetInstanceCount());
  };
  EXPECT_EQ(plays(), "0,0");
  Mouse(kEventMouseMove, button);
  EXPECT_EQ(plays(), "0,1");
  Mouse(kEventMouseMove, button, 21, 11);  // still inside: no second play
  EXPECT_EQ(plays(), "0,1");
  Mouse(kEventMouseDown, button);
  EXPECT_EQ(plays(), "0,1");  // entering the pressed look is silent
  Mouse(kEventMouseUp, button);
  // The release plays the click and also a second rollover, since the button returns to its
  // rollover look.
  EXPECT_EQ(plays(), "1,2");  // the press, and the rollover look again
  // A hidden button stays silent.
  Send(kEventMouseMove, 500, 500);
  button->SetFlags(button->GetFlags() & ~kWindowShown);
  // With the button hidden, neither a forced rollover look nor a direct Press plays anything.
  button->SetVisualState(TButton::kRollover);
  button->Press();
  EXPECT_EQ(plays(), "1,2");
}

// A sound that fails to load leaves its slot empty and still lets the press send its message.
TEST_F(ButtonSoundTest, ASoundThatCannotBeLoadedLeavesItsPlaceEmpty) {
  TButton* button = MakeButton("sound = 'common:missing.ogg', " + Four());
  EXPECT_FALSE(button->GetSound(1));
  Press(button);
  EXPECT_THAT(Presses(), ElementsAre("3,ok"));
}

}  // namespace
}  // namespace widgettest
