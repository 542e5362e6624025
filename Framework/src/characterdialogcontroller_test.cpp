#include "Framework/src/characterdialogcontroller.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Framework/src/dialogtest_testutil.h"
#include "Framework/src/tween/tweentest_testutil.h"

namespace {

using dialogtest::Red;

// Two lines of Merla around a voiceless one of the shop owner, and two
// dialog triggers of the scene, which are not lines.
constexpr const char* kConversation = R"(
dialogs = {
  a1 = { sound = 'voices/a1.ogg', image = 'merla', text = 'LINE_A1', nextdialog = 'b1' },
  b1 = { image = 'owner', text = 'LINE_B1', nextdialog = 'a2' },
  a2 = { sound = 'voices/a2.ogg', image = 'merla', text = 'LINE_A2' },
  dialog_0 = { percentage = 50, itemprereq = '', name = 'a1' },
  dialog_3 = { percentage = 90, name = 'b1' },
}
)";

class DialogControllerTest : public dialogtest::DialogTest {
 protected:
  void TearDown() override {
    controller.reset();
    DialogTest::TearDown();
  }
  void Build(const std::string& dialogs) {
    Lua(dialogs);
    controller = std::make_unique<CharacterDialogController>(Table("dialogs"), Table("info"));
  }
  // One millisecond of the owner's frame: time moves on and the controller
  // updates; the changes seen are written to the journal.
  void Step() {
    Run(1);
    controller->Update();
    Observe();
  }
  template <class Done>
  bool StepUntil(Done done, int limitMs) {
    for (int t = 0; t < limitMs; ++t) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  void Observe() {
    for (const auto& [name, dialog] : controller->GetDialogs()) {
      State now{dialog->IsVisible(), dialog->IsBubbleShown(), dialog->IsSpeaking(), dialog->IsGone()};
      State& was = states[name.CStr()];
      const std::string who = name.CStr();
      if (now.visible != was.visible) journal.push_back(who + (now.visible ? " in" : " out"));
      if (now.bubble != was.bubble) journal.push_back(who + (now.bubble ? " bubble" : " bubble closed"));
      if (now.speaking != was.speaking) journal.push_back(who + (now.speaking ? " speaks" : " done"));
      if (now.gone != was.gone && now.gone) journal.push_back(who + " gone");
      was = now;
    }
    for (const char* sound : {"enter", "exit"}) {
      const bool playing = Playing(sound);
      if (playing && !soundsPlaying[sound]) {
        journal.push_back(std::string("sound ") + sound);
        ++soundStarts[sound];
      }
      soundsPlaying[sound] = playing;
    }
    if (listener.times.size() != listenerCalls) {
      listenerCalls = listener.times.size();
      journal.push_back("listener");
    }
    maxScrim = std::max(maxScrim, controller->GetScrimAlpha());
  }

  struct State {
    bool visible = false, bubble = false, speaking = false, gone = false;
  };
  std::unique_ptr<CharacterDialogController> controller;
  tweentest::RecordingCallBack listener;
  std::vector<std::string> journal;
  std::map<std::string, State> states;
  std::map<std::string, bool> soundsPlaying;
  std::map<std::string, int> soundStarts;
  size_t listenerCalls = 0;
  float maxScrim = 0.0f;
};

// The whole conversation: Merla slides in while the owner walks in on the
// other side; Merla speaks, the owner reads his voiceless line, Merla's
// second line takes over from her first without a slide, then both leave,
// the scrim fades out, and the owner's callback comes once, at the end.
TEST_F(DialogControllerTest, TwoCharactersSpeakInTurnHandOverAndLeave) {
  Build(kConversation);
  EXPECT_TRUE(LogLinesWith("ERROR:").empty());  // the triggers are not read as lines
  std::vector<std::string> names;
  for (const auto& entry : controller->GetDialogs()) names.push_back(entry.first.CStr());
  EXPECT_EQ(names, (std::vector<std::string>{"a1", "a2", "b1"}));
  EXPECT_FALSE(controller->IsRunning());

  controller->Show("a1", &listener);
  EXPECT_TRUE(controller->IsRunning());
  Observe();
  ASSERT_TRUE(StepUntil([&] { return !listener.times.empty(); }, 15000));
  Run(1000);
  controller->Update();
  Observe();

  EXPECT_EQ(journal, (std::vector<std::string>{
                         "a1 in", "b1 in", "sound enter",       //
                         "a1 bubble", "a1 speaks", "a1 done", "a1 bubble closed",  //
                         "b1 bubble", "b1 speaks", "b1 done",                      //
                         // Within one frame: the owner's bubble closes and Merla's
                         // second line replaces her first.
                         "a1 out", "a2 in", "a2 bubble", "b1 bubble closed",  //
                         "a2 speaks", "a2 done", "a2 bubble closed", "sound exit",  //
                         "a2 out", "a2 gone", "b1 out", "b1 gone", "listener"}));
  EXPECT_EQ(soundStarts["enter"], 1);
  EXPECT_EQ(listener.targets, std::vector<TM_Transform*>{controller->Find("a2")});
  EXPECT_FLOAT_EQ(maxScrim, 0.5f);
  EXPECT_EQ(controller->GetScrimAlpha(), 0.0f);
  EXPECT_FALSE(controller->IsRunning());
  EXPECT_EQ(controller->GetListener(), nullptr);
}

// Entries named "dialog_<number>" are the scenes' triggers.
TEST(DialogControllerNames, TriggerNamesAreDialogAndANumber) {
  const struct {
    const char* key;
    bool trigger;
  } cases[] = {
      {"dialog_0", true}, {"dialog_7", true},  {"dialog_12", true}, {"dialog_-1", true},
      {"dialog_", false}, {"dialog_a", false}, {"dialog_1b", false}, {"dialog", false},
      {"dialog1", false}, {"a1", false},       {"mydialog_1", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CharacterDialogController::IsTriggerName(c.key), c.trigger) << c.key;
}

// A single line, left alone or cut by a click during its voice: it slides
// in, speaks, and slides out with the scrim fading; the owner is told once,
// after the slide-out.
TEST_F(DialogControllerTest, SingleLineEndsAfterItsSlideOutWithOrWithoutAClick) {
  for (const bool click : {false, true}) {
    SCOPED_TRACE(click ? "clicked" : "to the end");
    Build("dialogs = { only = { sound = 'voices/a1.ogg', image = 'owner', text = 'LINE_B2' } }");
    listener.times.clear();
    controller->Show("only", &listener);
    CharacterDialog* dialog = controller->Find("only");
    ASSERT_TRUE(StepUntil([&] { return dialog->IsSpeaking(); }, 2000));
    const uint32_t spoke = Now();
    if (click) {
      Run(100);
      controller->Skip();
      EXPECT_FALSE(Playing("a1"));
    }
    ASSERT_TRUE(StepUntil([&] { return !listener.times.empty(); }, 3000));
    EXPECT_TRUE(dialog->IsGone());
    // Voice (or the click), bubble out, slide out.
    EXPECT_NEAR(static_cast<int>(listener.times[0] - spoke), (click ? 100 : 600) + 200 + 300, 80);
    EXPECT_EQ(controller->GetScrimAlpha(), 0.0f);
    Run(1000);
    controller->Update();
    EXPECT_EQ(listener.times.size(), 1u);
    controller.reset();
  }
}

// Consecutive lines on one side: the second replaces the first in place,
// and the pair plays the entry sound once.
TEST_F(DialogControllerTest, SameSideLinesReplaceEachOtherWithoutSliding) {
  Build(R"(dialogs = {
    x1 = { image = 'merla', text = 'LINE_A2', nextdialog = 'x2' },
    x2 = { image = 'merla', text = 'LINE_A1' } })");
  controller->Show("x1", &listener);
  CharacterDialog* second = controller->Find("x2");
  ASSERT_TRUE(StepUntil([&] { return second->IsVisible(); }, 5000));
  EXPECT_FALSE(controller->Find("x1")->IsVisible());
  EXPECT_EQ(second->GetPosition(), TVec2(0, 560));
  while (!second->IsSpeaking()) {
    Step();
    ASSERT_EQ(second->GetPosition(), TVec2(0, 560));
  }
  ASSERT_TRUE(StepUntil([&] { return !listener.times.empty(); }, 5000));
  EXPECT_EQ(soundStarts["enter"], 1);
  EXPECT_EQ(soundStarts["exit"], 1);
}

// A name that is not a line shows nothing but takes the listener; a new
// conversation started while the last one slides out is the only one whose
// owner is told.
TEST_F(DialogControllerTest, TheLatestListenerIsTheOnlyOneTold) {
  Build(kConversation);
  tweentest::RecordingCallBack other;
  controller->Show("a2", &listener);
  controller->Show("nothing", &other);
  EXPECT_EQ(controller->GetCurrent(), controller->Find("a2"));
  EXPECT_FALSE(controller->Find("b1")->IsVisible());
  ASSERT_TRUE(StepUntil([&] { return !other.times.empty(); }, 5000));
  EXPECT_TRUE(listener.times.empty());

  controller->Show("a2", &listener);
  ASSERT_TRUE(StepUntil([&] { return controller->Find("a2")->IsBubbleShown(); }, 2000));
  ASSERT_TRUE(StepUntil([&] { return !controller->Find("a2")->IsBubbleShown(); }, 2000));
  Step();  // sliding out now
  ASSERT_FALSE(controller->Find("a2")->IsGone());
  controller->Show("b1", &other);
  ASSERT_TRUE(StepUntil([&] { return other.times.size() == 2; }, 8000));
  Run(1000);
  controller->Update();
  EXPECT_TRUE(listener.times.empty());
  EXPECT_EQ(other.targets.back(), controller->Find("a2"));  // b1 led to a2
}

// The scrim darkens the screen to its alpha while the conversation runs, as
// a black page or as its picture placed at the top-left corner; without a
// scrim table nothing is drawn behind the dialogs.
TEST_F(DialogControllerTest, ScrimShowsAtItsAlphaOnlyWhenDescribed) {
  WritePicture("scrims/veil.png", 400, 300, 0xFFFF00FF);
  BuildFileMap();
  const struct {
    const char* scrim;  // the "scrim" table, "nil" for none
    uint32_t inside;    // at (10, 10) while the line is spoken
    uint32_t outside;   // at (410, 310)
  } cases[] = {
      {"{ maxalpha = 0.5, fadetime = 200 }", 0x7F7F7F, 0x7F7F7F},
      {"{ maxalpha = 0.5, fadetime = 200, scrim = 'scrims/veil' }", 0xFF7FFF, 0xFFFFFF},
      {"nil", 0xFFFFFF, 0xFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scrim);
    Lua(dialogtest::kInfo);
    Lua(std::string("info.scrim = ") + c.scrim);
    Build("dialogs = { only = { image = 'owner', text = 'LINE_B1' } }");
    EXPECT_EQ(controller->HasScrim(), std::string(c.scrim) != "nil");
    auto frame = [this] {
      controller->DrawScrim();
      controller->Draw();
    };
    EXPECT_EQ(DrawAndProbe(frame, 10, 10), 0xFFFFFFu);
    controller->Show("only", &listener);
    ASSERT_TRUE(StepUntil([&] { return controller->Find("only")->IsSpeaking(); }, 2000));
    for (auto [x, y, expected] : {std::tuple{10, 10, c.inside}, std::tuple{410, 310, c.outside}}) {
      const uint32_t pixel = DrawAndProbe(frame, x, y);
      EXPECT_NEAR(Red(pixel), Red(expected), 2) << x << "," << y;
      EXPECT_NEAR(dialogtest::Green(pixel), dialogtest::Green(expected), 2) << x << "," << y;
      EXPECT_NEAR(dialogtest::Blue(pixel), dialogtest::Blue(expected), 2) << x << "," << y;
    }
    EXPECT_EQ(DrawAndProbe(frame, 700, 450), dialogtest::kRightColour & 0xFFFFFF);  // over the scrim
    ASSERT_TRUE(StepUntil([&] { return !listener.times.empty(); }, 6000));
    EXPECT_EQ(DrawAndProbe(frame, 10, 10), 0xFFFFFFu);
    controller.reset();
    listener.times.clear();
  }
}

// Paused, the dialogs hold where they are; the scrim's fade goes on.
TEST_F(DialogControllerTest, PauseHoldsTheDialogsButNotTheScrim) {
  Build(kConversation);
  controller->Show("a1", &listener);
  Run(50);
  controller->Pause();
  const TVec2 held = controller->Find("a1")->GetPosition();
  const TVec2 heldOther = controller->Find("b1")->GetPosition();
  Run(1000);
  EXPECT_EQ(controller->Find("a1")->GetPosition(), held);
  EXPECT_EQ(controller->Find("b1")->GetPosition(), heldOther);
  EXPECT_FLOAT_EQ(controller->GetScrimAlpha(), 0.5f);
  controller->Resume();
  ASSERT_TRUE(StepUntil([&] { return controller->Find("a1")->IsSpeaking(); }, 2000));
}

}  // namespace
