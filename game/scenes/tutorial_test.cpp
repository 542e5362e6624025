#include "game/scenes/tutorial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/button.h"
#include "Framework/src/textobject.h"
#include "engine/graphics/text/qxminivecdraw.h"
#include "engine/graphics/text/textgraphic_testutil.h"
#include "engine/script/message.h"
#include "Framework/src/tween/tweentest_testutil.h"
#include "game/scenes/scenetest_testutil.h"

namespace {

const char* const kStates =
    "states = { state01 = { text = 'tut_one', arrowx = 100, arrowy = 200, arrowrotation = 0.25 }, "
    "state02 = { text = 'tut_two', showarrow = false }, "
    "state03 = { text = 'tut_three', arrowx = 500, arrowy = 100 } }";

// A tutorial with index 3, its box at (400, 300), fades of 100 ms and an
// arrow bobbing 20 pixels every 400 ms.
std::string Description(const std::string& states = kStates, const std::string& extra = "") {
  return "{ x = 0, y = 0, w = 800, h = 600, index = 3, scrim = 'tut/scrim', scrimalpha = 0.5, "
         "arrowdistance = 20, arrowsprite = 'tut/arrow', arrowcenterx = 8, arrowcentery = 4, "
         "timearrowoscillate = 400, timetutorialfade = 100, introsound = 'sounds/intro.ogg', "
         "dialogfont = { '', 14, { 1, 1, 1, 1 } }, dialogsprite = 'tut/box', dialogx = 400, dialogy = 300, "
         "dropshadowoffset = 2, textwidth = 300, textheight = 100, textxoffset = 0, textyoffset = -20, "
         "buttonyoffset = 60, " + states + extra + " }";
}

// The window holding a tutorial, as the scene and the minigames do: its
// "ok" button steps the states and, on the last one, hides it for good.
class Owner : public TWindow {
 public:
  bool OnMessage(TMessage* message) override {
    if (message->GetType() != kButtonPress || message->GetName() != "ok" || !tutorial) return false;
    ++presses;
    if (tutorial->GetStateIndex() + 1 < tutorial->GetStateCount()) {
      tutorial->Advance();
    } else {
      tutorial->HideTutorial(true);
    }
    return true;
  }
  Tutorial* tutorial = nullptr;
  int presses = 0;
};

class TutorialTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Strings({{"tut_one", "One"}, {"tut_two", "Two"}, {"tut_three", "Three"}});
    WriteSolid("tut/scrim.png", 8, 8, 0xFF000000u);
    WriteSolid("tut/arrow.png", 16, 8, 0xFFFF0000u);
    WriteSolid("tut/box.png", 320, 120, 0xFF2040A0u);
    WriteSolid("tut/ok.png", 80, 30, 0xFF20C020u);
    WriteSolid("tut/okoff.png", 80, 30, 0xFF606060u);
    WriteSteady("sounds/intro.ogg", 0.05);
  }

  Tutorial* MakeTutorial(const std::string& description = Description(), const char* name = "tutorial_intro",
                         TWindow* parent = nullptr) {
    return Make<Tutorial>(parent ? parent : mRoot, description, [this, name](Tutorial* tutorial) {
      tutorial->SetName(name);
      mOk = Make<Button>(tutorial, "{ name = 'ok', x = 0, y = 0, w = 80, h = 30, "
                                   "buttongraphics = { 'tut/ok', 'tut/ok', 'tut/ok', 'tut/okoff' } }");
    });
  }
  Owner* MakeOwner() {
    auto* owner = new Owner;
    mRoot->AddChild(owner, true);
    owner->SetSize(800, 600);
    owner->tutorial = MakeTutorial(Description(), "tutorial_intro", owner);
    return owner;
  }
  std::string Text(Tutorial* tutorial) { return tutorial->GetText()->GetTextSprite()->GetText().CStr(); }
  std::string Global(const char* name) {
    return frameworktest::Eval(*mScript, std::string("result = type(") + name + ")");
  }
  bool Shown(Tutorial* tutorial) { return tutorial->HasFlag(kWindowShown); }

  Button* mOk = nullptr;
};

// Counts how often it is told.
class CountingCallBack : public TM_CallBack {
 public:
  void OnComplete(TM_Transform*) override { ++count; }
  int count = 0;
};

TEST_F(TutorialTest, StatesAreReadInNumberOrderUntilTheFirstMissingOne) {
  const struct {
    const char* states;
    int count;
    bool logged;
  } cases[] = {
      {"states = { state01 = { text = 'tut_one' }, state02 = { text = 'tut_two' }, state04 = {} }", 2, false},
      {"states = { state01 = { text = 'tut_three' } }", 1, false},
      {"states = { state02 = { text = 'tut_two' } }", 0, true},
      {"states = {}", 0, true},
      {"nostates = 1", 0, true},
  };
  for (const auto& c : cases) {
    mScenario->ClearLog();
    Tutorial* tutorial = MakeTutorial(Description(c.states));
    EXPECT_EQ(tutorial->GetStateCount(), c.count) << c.states;
    EXPECT_EQ(LogHas("ERROR:statesTable   FILE:tutorial"), c.logged) << c.states;
    if (c.count == 0) {
      // Nothing to read past: no text, no arrow, and Advance refuses.
      EXPECT_EQ(Text(tutorial), "");
      EXPECT_FALSE(tutorial->IsArrowShown());
      tutorial->Advance();
      EXPECT_TRUE(LogHas("ERROR:tutorialState   FILE:tutorial"));
      EXPECT_EQ(tutorial->GetStateIndex(), 0);
    }
  }
}

TEST_F(TutorialTest, BuiltInvisibleWithItsFirstStateAndTheOkButtonUnderTheBox) {
  Tutorial* tutorial = MakeTutorial();
  EXPECT_FALSE(Shown(tutorial));
  EXPECT_EQ(Text(tutorial), "One");
  EXPECT_TRUE(tutorial->IsArrowShown());
  EXPECT_TRUE(tutorial->HasScrim());
  ASSERT_EQ(tutorial->GetOkButton(), mOk);
  EXPECT_EQ(mOk->GetRect().left, 400 - 40);
  EXPECT_EQ(mOk->GetRect().top, 300 + 60);
  // The arrow lies at its point less the box position, turned a quarter.
  const TMat3& m = tutorial->GetArrow()->GetSpec().matrix;
  EXPECT_FLOAT_EQ(m.Translation().x, -300);
  EXPECT_FLOAT_EQ(m.Translation().y, -100);
  EXPECT_NEAR(m.m[0][0], 0.0f, 1e-6);
  EXPECT_NEAR(m.m[0][1], 1.0f, 1e-6);
}

// The state's text stands in the middle of its text box, whose middle is
// ("textxoffset", "textyoffset") from the dialog position.
TEST_F(TutorialTest, TheTextStandsInTheMiddleOfItsTextBox) {
  // Letters are boxes: at size 40 a capital is 8 x 24 pixels, a small
  // letter 8 x 16, on a line 32 pixels high whose lowest 8 are below the
  // letters, so the ink of "One" has its middle 4 pixels above the line's.
  // Two lines (wrapped at the box's width) keep that middle.
  Strings({{"tut_one", "One"}, {"tut_long", "ABCDE FGHIJ KLMNO PQRST UVWXY ABCDE FGHIJ"}});
  texttest::TestFonts fonts;
  ASSERT_NE(TQxMiniVecDraw::CreatePlatformVectorDraw(), nullptr);
  const std::string font = ", dialogfont = { 'fonts/test.mvec', 40, { 1, 1, 1, 1 } }";
  const struct {
    const char* text;
    const char* offsets;
    int x, y;  // the text box's middle on the screen
  } cases[] = {
      {"tut_one", "", 400, 280},
      {"tut_one", ", textxoffset = 60, textyoffset = 15", 460, 315},
      {"tut_one", ", textxoffset = -50, textyoffset = -35", 350, 265},
      {"tut_long", "", 400, 280},
      {"tut_long", ", textxoffset = 20, textyoffset = 30", 420, 330},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + c.offsets);
    const std::string states = std::string("states = { state01 = { text = '") + c.text + "', showarrow = false } }";
    Tutorial* tutorial = MakeTutorial(Description(states, font + c.offsets));
    tutorial->Show(nullptr);
    ASSERT_TRUE(FramesUntil([&] { return tutorial->GetState() == 2; }, 40));
    Frame();
    // The white ink of the text (its shadow is black) on the blue box.
    int left = 800, top = 600, right = -1, bottom = -1;
    for (int y = 200; y < 400; ++y) {
      for (int x = 200; x < 600; ++x) {
        const uint32_t ink = Pixel(x, y);
        if ((ink >> 16 & 0xFF) < 200 || (ink >> 8 & 0xFF) < 200 || (ink & 0xFF) < 200) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    ASSERT_GE(right, left) << "no text drawn";
    EXPECT_NEAR((left + right) / 2.0, c.x, 3.0) << left << ".." << right;
    EXPECT_NEAR((top + bottom) / 2.0, c.y - 4, 3.0) << top << ".." << bottom;
    mRoot->RemoveChild(tutorial);
    mWindows->ScheduleDelete(tutorial);
    Collect();
  }
  TQxMiniVecDraw::DestroyPlatformVectorDraw();
}

TEST_F(TutorialTest, ShowFadesInWhileTheOkButtonWaits) {
  Tutorial* tutorial = MakeTutorial();
  EXPECT_EQ(Global("HideTutorial"), "nil");
  tutorial->Show(nullptr);
  EXPECT_TRUE(Shown(tutorial));
  EXPECT_EQ(tutorial->GetAlpha(), 0.0f);
  EXPECT_TRUE(mOk->IsDisabled());
  EXPECT_EQ(Global("HideTutorial"), "function");
  EXPECT_EQ(AudioManager::Instance()->GetState("intro"), AudioManager::kPlaying);
  Frame();
  const float earlier = tutorial->GetAlpha();
  Frame();
  EXPECT_GT(tutorial->GetAlpha(), earlier);
  EXPECT_LT(tutorial->GetAlpha(), 1.0f);
  EXPECT_TRUE(mOk->IsDisabled());
  // The button fades with the panel (windows update before the tweens of
  // the same tick, so it shows the alpha of the tick before).
  EXPECT_FLOAT_EQ(mOk->GetImageSpec().alpha, earlier);
  ASSERT_TRUE(FramesUntil([&] { return tutorial->GetState() == 2; }, 20));
  EXPECT_EQ(tutorial->GetAlpha(), 1.0f);
  EXPECT_FALSE(mOk->IsDisabled());
  Frame();
  EXPECT_FLOAT_EQ(mOk->GetImageSpec().alpha, 1.0f);
}

TEST_F(TutorialTest, ItsButtonStepsTheStatesAndHidesItRememberedOnce) {
  mSettings->CreateNewUser("Ann");
  Owner* owner = MakeOwner();
  Tutorial* tutorial = owner->tutorial;
  CountingCallBack told;
  tutorial->Show(&told);
  const TRect ok = mOk->GetScreenRect();
  // A press while the panel fades in is ignored.
  Frame();
  Click(ok.left + 5, ok.top + 5);
  Frame();
  EXPECT_EQ(owner->presses, 0);
  ASSERT_TRUE(FramesUntil([&] { return tutorial->GetState() == 2; }, 20));
  for (const char* text : {"Two", "Three"}) {
    Click(ok.left + 5, ok.top + 5);
    ASSERT_TRUE(FramesUntil([&] { return Text(tutorial) == text; }, 20)) << text;
    // Pressing again during the text's fade changes nothing.
    Click(ok.left + 5, ok.top + 5);
    ASSERT_TRUE(FramesUntil([&] { return !mOk->IsDisabled(); }, 20)) << text;
    EXPECT_EQ(Text(tutorial), text);
  }
  EXPECT_EQ(owner->presses, 2);
  Click(ok.left + 5, ok.top + 5);
  ASSERT_TRUE(FramesUntil([&] { return !Shown(tutorial); }, 20));
  EXPECT_EQ(told.count, 1);
  EXPECT_EQ(mPlayer->record.tutorialMask, 1u << 3);
  // Kept at once: no end of the program shows the lesson again.
  const std::vector<uint8_t> stored = scenetest::StoredUserData(*mSettings, "playerdata");
  ASSERT_EQ(stored.size(), 16u);
  EXPECT_EQ(stored[4] | stored[5] << 8, 1 << 3);
  EXPECT_EQ(Global("HideTutorial"), "nil");
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(told.count, 1);
  // Hidden again without a new Show: its owner, told already, may have let
  // the callback go, so it is not told twice.
  tutorial->HideTutorial(true);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(told.count, 1);

  // The next screen holding it: the tutorial takes itself out at once.
  Tutorial* again = MakeTutorial(Description(), "tutorial_hint");
  EXPECT_EQ(again->GetParent(), nullptr);
  Collect();
  EXPECT_EQ(Tutorial::Find(mRoot, "tutorial_hint"), nullptr);
  // Owners asking about it learn it was seen instead of reading a gone window.
  EXPECT_TRUE(Tutorial::IsSeen(mRoot, "tutorial_hint"));
  EXPECT_TRUE(Tutorial::IsSeen(mRoot, "tutorial_intro"));
  EXPECT_EQ(Tutorial::Find(mRoot, "tutorial_intro"), tutorial);
}

TEST_F(TutorialTest, HidingWithoutMarkingLetsItShowAgain) {
  Tutorial* tutorial = MakeTutorial();
  tutorial->Show(nullptr);
  ASSERT_TRUE(FramesUntil([&] { return tutorial->GetState() == 2; }, 20));
  mScript->DoLuaString("HideTutorial( false )");
  ASSERT_TRUE(FramesUntil([&] { return !Shown(tutorial); }, 20));
  EXPECT_EQ(mPlayer->record.tutorialMask, 0u);
  EXPECT_FALSE(Tutorial::IsSeen(mRoot, "tutorial_intro"));
  tutorial->Show(nullptr);
  EXPECT_TRUE(Shown(tutorial));
  // A missing argument is false as well.
  ASSERT_TRUE(FramesUntil([&] { return tutorial->GetState() == 2; }, 20));
  mScript->DoLuaString("HideTutorial()");
  ASSERT_TRUE(FramesUntil([&] { return !Shown(tutorial); }, 20));
  EXPECT_EQ(mPlayer->record.tutorialMask, 0u);
}

TEST_F(TutorialTest, AdvanceStepsThroughTheStatesAndStopsAtTheLast) {
  Tutorial* tutorial = MakeTutorial();
  tutorial->Show(nullptr);
  ASSERT_TRUE(FramesUntil([&] { return tutorial->GetState() == 2; }, 20));
  const struct {
    const char* text;
    bool arrow;
    float arrowX, arrowY;
  } steps[] = {{"Two", false, 0, 0}, {"Three", true, 100, -200}};
  for (const auto& step : steps) {
    tutorial->Advance();
    // The text fades out first; the state changes when it has.
    Frame();
    EXPECT_LT(tutorial->GetText()->GetTextSprite()->GetSpec().alpha, 1.0f);
    ASSERT_TRUE(FramesUntil([&] { return Text(tutorial) == step.text; }, 20)) << step.text;
    EXPECT_TRUE(mOk->IsDisabled());
    ASSERT_TRUE(FramesUntil([&] { return !mOk->IsDisabled(); }, 20)) << step.text;
    EXPECT_EQ(tutorial->GetText()->GetTextSprite()->GetSpec().alpha, 1.0f);
    EXPECT_EQ(tutorial->IsArrowShown(), step.arrow) << step.text;
    if (step.arrow) {
      // The bobbing starts from the new place (the arrow's own axis is x now).
      const TVec2 point = tutorial->GetArrowPoint();
      EXPECT_NEAR(point.y, step.arrowY + 300, 1e-3);
      EXPECT_LE(point.x, step.arrowX + 400 + 1e-3);
      EXPECT_GE(point.x, step.arrowX + 400 - 20 - 1e-3);
    }
  }
  mScenario->ClearLog();
  tutorial->Advance();
  EXPECT_TRUE(LogHas("ERROR:tutorialState   FILE:tutorial"));
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(Text(tutorial), "Three");
  EXPECT_EQ(tutorial->GetStateIndex(), 2);
  EXPECT_EQ(tutorial->GetText()->GetTextSprite()->GetSpec().alpha, 1.0f);
}

TEST_F(TutorialTest, TheArrowBobsAlongItsOwnAxisAtItsPace) {
  Tutorial* tutorial = MakeTutorial();
  tutorial->Show(nullptr);
  const TDrawSpec& spec = tutorial->GetArrow()->GetSpec();
  // Rotation 0.25 turns: the axis points down the screen, so the arrow
  // moves 20 pixels up from (-300, -100) and back, 200 ms each way.
  const TVec2 place(-300, -100);
  const float rise = -20;
  std::vector<std::pair<uint32_t, float>> samples;
  for (int i = 0; i < 60; ++i) {
    Frame();
    samples.emplace_back(Now(), spec.Position().y);
    EXPECT_NEAR(spec.Position().x, place.x, 1e-3);
  }
  // The bob began with the first tick after the arrow was placed.
  const uint32_t start = samples.front().first;
  // The first round follows the eased curve, up in 200 ms and down in 200.
  for (const auto& [t, y] : samples) {
    const uint32_t e = t - start;
    if (e > 400) break;
    const double p = e < 200 ? tweentest::Progress(e, 0, 200, -0.5f) : 1.0 - tweentest::Progress(e - 200, 0, 200, -0.5f);
    EXPECT_NEAR(y, place.y + rise * p, 1.0) << "at " << e << " ms";
  }
  // Later rounds keep bobbing between the same two points.
  float top = 0, bottom = -1000;
  for (const auto& [t, y] : samples) {
    if (t - start <= 400) continue;
    EXPECT_GE(y, place.y + rise - 1e-3);
    EXPECT_LE(y, place.y + 1e-3);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  EXPECT_NEAR(top, place.y + rise, 0.5);
  EXPECT_NEAR(bottom, place.y, 0.5);
  // The arrow point the shop games read is in the holder's coordinates.
  const TVec2 point = tutorial->GetArrowPoint();
  EXPECT_FLOAT_EQ(point.x, 100);
  EXPECT_FLOAT_EQ(point.y, spec.Position().y + 300);
}

TEST_F(TutorialTest, AnIndexBeyondTheRecordIsNeverRemembered) {
  std::string description = Description();
  description.replace(description.find("index = 3"), 9, "index = 16");
  Tutorial* tutorial = MakeTutorial(description);
  EXPECT_TRUE(LogHas("ERROR:tutorialIndex   FILE:tutorial"));
  tutorial->Show(nullptr);
  ASSERT_TRUE(FramesUntil([&] { return tutorial->GetState() == 2; }, 20));
  mScript->DoLuaString("HideTutorial( true )");
  ASSERT_TRUE(FramesUntil([&] { return !Shown(tutorial); }, 20));
  EXPECT_EQ(mPlayer->record.tutorialMask, 0u);
  EXPECT_FALSE(Tutorial::IsIndexSeen(16));
}

TEST_F(TutorialTest, WithoutItsFontTheTutorialIsAFatalReport) {
  std::string description = Description();
  description.replace(description.find("dialogfont"), 10, "nodialogfont");
  Tutorial* tutorial = MakeTutorial(description);
  EXPECT_TRUE(LogHas("ERROR:fontTable   FILE:tutorial LINE:85"));
  EXPECT_EQ(tutorial->GetText(), nullptr);
}

}  // namespace

namespace {

// A seen tutorial is gone before its font is asked for: it needs none.
TEST_F(TutorialTest, ASeenTutorialGoesWithoutAskingForItsFont) {
  mPlayer->record.tutorialMask = 1u << 3;
  std::string description = Description();
  description.replace(description.find("dialogfont"), 10, "nodialogfont");
  MakeTutorial(description);
  EXPECT_FALSE(LogHas("fontTable"));
  EXPECT_EQ(Tutorial::Find(mRoot, "tutorial_intro"), nullptr);
}

}  // namespace
