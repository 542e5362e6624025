#include "Framework/src/gamewindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "Framework/src/audio/fadeeffect.h"
#include "Framework/src/frameworktest_testutil.h"
#include "Framework/src/gamecontrol.h"
#include "Framework/src/audio/soundgroup.h"
#include "Framework/src/audio/soundplayadata.h"
#include "Framework/src/tween/tmstep.h"
#include "Framework/src/tween/tweentest_testutil.h"
#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/renderer.h"
#include "engine/script/luatable.h"
#include "engine/script/message.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowdraw_testutil.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "engine/ui/windowstyle.h"
#include "oslayer/directx/knobs.h"
#include "oslayer/win32/window/window.h"

namespace {

// A control as the game's buttons and sliders are: it only remembers what
// the screen last told it.
class Control : public TWindow, public GameControl {
 public:
  void SetControlEnabled(bool on) override {
    enabled = on;
    ++switches;
  }
  bool enabled = true;
  int switches = 0;
};

// A screen that writes its own operations into a journal.
class JournalWindow : public GameWindow {
 public:
  explicit JournalWindow(std::vector<std::string>* journal) : mJournal(journal) {}
  void Pause() override {
    mJournal->push_back("Pause");
    GameWindow::Pause();
  }
  void Resume() override {
    mJournal->push_back("Resume");
    GameWindow::Resume();
  }
  void OnClosing() override {
    mJournal->push_back("OnClosing");
    if (onClosing) onClosing();
  }
  bool OnMessage(TMessage* message) override {
    mJournal->push_back("OnMessage(" + std::to_string(message->GetType()) + ")");
    return false;
  }
  std::function<void()> onClosing;

 private:
  std::vector<std::string>* mJournal;
};

class GameWindowTest : public frameworktest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (HasFatalFailure()) return;
    mFolder.Write("assets/scrims/dark.qxt", "picture");
    BuildFileMap();
  }

  // Builds a window as the window library does: added to its parent, told
  // its description, given its children, then told the description again.
  template <class W = GameWindow>
  W* Make(TWindow* parent, const std::string& description, W* window = nullptr,
          const std::function<void(W*)>& children = nullptr) {
    if constexpr (std::is_default_constructible_v<W>) {
      if (!window) window = new W;
    }
    frameworktest::BuildFromDescription(*mScript, parent, window, description, [&] {
      if (children) children(window);
    });
    return window;
  }
  Control* AddControl(TWindow* parent) {
    Control* control = new Control;
    parent->AddChild(control, true);
    return control;
  }
  void Delete(TWindow* window) {
    mWindows->ScheduleDelete(window);
    mWindows->DeleteScheduledWindows();
  }
  std::string Global(const char* code) {
    return frameworktest::Eval(*mScript, std::string("result = tostring(") + code + ")");
  }
  // The time into the window's running fade.
  uint32_t FadeElapsed(const GameWindow* window) {
    const TM_Sequence* sequence = mTweens->Find(window->GetTransform());
    if (!sequence || sequence->steps.empty()) return 0;
    return Now() - sequence->steps.front()->startTime;
  }
  // Ticks until the window's fade has ended, checking on every tick that
  // the alpha follows the eased ramp from `from` to `to`.
  void FollowFade(const GameWindow* window, float from, float to, uint32_t duration) {
    int ticks = 0;
    while (mTweens->HasSequence(window->GetTransform()) && ticks < 100) {
      Ticks(1);
      ++ticks;
      if (!mTweens->HasSequence(window->GetTransform())) break;
      const uint32_t elapsed = FadeElapsed(window);
      const double expected = from + (to - from) * tweentest::Progress(elapsed, 0, duration, GameWindow::kEasing);
      EXPECT_NEAR(window->GetAlpha(), expected, 1e-5) << "at " << elapsed << " ms";
    }
    EXPECT_GE(ticks, static_cast<int>(duration / DeltaTime::kTickMs));
    EXPECT_FLOAT_EQ(window->GetAlpha(), to);
  }
  // The first play of a registered sound, null when none.
  SoundPlayData* FirstPlay(const char* key) {
    SoundGroup* group = mAudio->Find(key);
    return group && !group->plays.empty() ? group->plays.front() : nullptr;
  }

  frameworktest::PictureLoader mPictures;
  std::vector<std::string> mJournal;
};

TEST_F(GameWindowTest, FadeFromBlackKeepsTheControlsOffUntilItEnds) {
  Control* early = nullptr;
  Control* deep = nullptr;
  GameWindow* window = Make<GameWindow>(mRoot, "fade = true, fadetime = 300", nullptr, [&](GameWindow* w) {
    early = AddControl(w);
    TWindow* panel = new TWindow;
    w->AddChild(panel, true);
    deep = AddControl(panel);
  });
  EXPECT_EQ(window->GetState(), GameWindow::kFadingIn);
  EXPECT_TRUE(window->HasOverlay());
  EXPECT_FLOAT_EQ(window->GetAlpha(), 1.0f);
  EXPECT_FALSE(window->AreControlsEnabled());
  // The controls the description makes come after Init: they are off too.
  EXPECT_FALSE(early->enabled);
  EXPECT_FALSE(deep->enabled);
  EXPECT_EQ(Global("FadeOut ~= nil"), "true");
  FollowFade(window, 1.0f, 0.0f, 300);
  EXPECT_EQ(window->GetState(), GameWindow::kShown);
  EXPECT_TRUE(window->AreControlsEnabled());
  EXPECT_TRUE(early->enabled);
  EXPECT_TRUE(deep->enabled);
}

// What each kind of description shows once built.
TEST_F(GameWindowTest, OpeningTransitionFollowsTheDescription) {
  const struct {
    const char* description;
    int state;
    float alpha;
    bool scrim;
    bool overlay;
    bool fadeOutBound;
  } cases[] = {
      {"", GameWindow::kShown, 1.0f, false, false, false},
      {"fade = true", GameWindow::kFadingIn, 1.0f, false, true, true},
      {"fade = true, skipintro = true", GameWindow::kShown, 0.0f, false, false, true},
      {"scrim = 'scrims/dark.qxt'", GameWindow::kScrimFadingIn, 0.0f, true, false, false},
      {"scrim = 'scrims/dark.qxt', scrimalpha = 0.6, skipintro = true", GameWindow::kShown, 0.6f, true, false, false},
      // A scrim takes the place of the fade from black.
      {"scrim = 'scrims/dark.qxt', fade = true", GameWindow::kScrimFadingIn, 0.0f, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    GameWindow* window = Make(mRoot, c.description);
    EXPECT_EQ(window->GetState(), c.state);
    EXPECT_FLOAT_EQ(window->GetAlpha(), c.alpha);
    EXPECT_EQ(window->HasScrim(), c.scrim);
    EXPECT_EQ(static_cast<bool>(window->GetSprite()->GetTexture()), c.scrim);
    EXPECT_EQ(window->HasOverlay(), c.overlay);
    EXPECT_EQ(Global("FadeOut ~= nil"), c.fadeOutBound ? "true" : "false");
    EXPECT_EQ(window->AreControlsEnabled(), c.state != GameWindow::kFadingIn);
    Delete(window);
    EXPECT_EQ(Global("FadeOut"), "nil");
  }
}

TEST_F(GameWindowTest, ScrimFadesInToItsOpacityAndOutAgainWithoutRunningTheScript) {
  GameWindow* window = Make(mRoot, "scrim = 'scrims/dark.qxt', scrimalpha = 0.6, scrimtime = 320");
  FollowFade(window, 0.0f, 0.6f, 320);
  EXPECT_EQ(window->GetState(), GameWindow::kShown);
  window->FadeScrimOut("scrimRan = true");
  EXPECT_EQ(window->GetState(), GameWindow::kScrimFadingOut);
  window->FadeOut("fadeRan = true");  // only when shown
  EXPECT_EQ(window->GetState(), GameWindow::kScrimFadingOut);
  FollowFade(window, 0.6f, 0.0f, 320);
  EXPECT_EQ(window->GetState(), GameWindow::kShown);
  Ticks(3);
  EXPECT_EQ(Global("scrimRan"), "nil");
  EXPECT_EQ(Global("fadeRan"), "nil");
  EXPECT_FALSE(window->HasOverlay());

  // Without a scrim there is nothing to fade: shown again at once.
  GameWindow* plain = Make(mRoot, "");
  plain->FadeScrimOut("scrimRan = true");
  EXPECT_EQ(plain->GetState(), GameWindow::kShown);
  EXPECT_FALSE(mTweens->HasSequence(plain->GetTransform()));
}

TEST_F(GameWindowTest, ScrimSitsAtTheCentreOfItsWindow) {
  GameWindow* window = Make(mRoot, "x = 100, y = 50, w = 301, h = 200, scrim = 'scrims/dark.qxt', skipintro = true");
  const TRect& rect = window->GetRect();
  EXPECT_FLOAT_EQ(window->GetSprite()->GetSpec().Position().x, static_cast<float>(rect.Width() / 2));
  EXPECT_FLOAT_EQ(window->GetSprite()->GetSpec().Position().y, static_cast<float>(rect.Height() / 2));
  EXPECT_EQ(rect.Width(), 301);
}

// A scrim window inside a screen that already shows a scrim draws none of
// its own; the screen is found as "gamewindow" beside or at the window's
// grandparent, and the search goes on up through game windows without one.
TEST_F(GameWindowTest, EnclosingScrimKeepsAnInnerWindowFromShowingASecond) {
  const struct {
    const char* outer;
    const char* middle;  // a game window between, or "" for a plain window
    bool innerScrim;
  } cases[] = {
      {"name = 'gamewindow', scrim = 'scrims/dark.qxt', skipintro = true", "", false},
      {"name = 'gamewindow'", "", true},
      {"name = 'other', scrim = 'scrims/dark.qxt', skipintro = true", "", true},
      // The inner window's grandparent is a scrimless "gamewindow"; the
      // search climbs from there and finds the outer one with a scrim.
      {"name = 'gamewindow', scrim = 'scrims/dark.qxt', skipintro = true", "name = 'gamewindow'", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.outer) + " / " + c.middle);
    TWindow* holder = new TWindow;
    mRoot->AddChild(holder, true);
    GameWindow* outer = Make(holder, c.outer);
    TWindow* parent = outer;
    if (*c.middle) {
      TWindow* between = new TWindow;
      outer->AddChild(between, true);
      parent = Make(between, c.middle);
    }
    TWindow* panel = new TWindow;
    parent->AddChild(panel, true);
    GameWindow* inner = Make(panel, "scrim = 'scrims/dark.qxt', skipintro = true");
    EXPECT_EQ(inner->HasScrim(), c.innerScrim);
    EXPECT_EQ(static_cast<bool>(inner->GetSprite()->GetTexture()), c.innerScrim);
    Delete(holder);
  }
}

// The script function "FadeOut": a fade to black with the controls off,
// then, on the next frame after it ends, the script runs once, just after
// OnClosing. A second call while fading does nothing. An empty script
// leaves the screen black and shown.
TEST_F(GameWindowTest, FadeOutRunsItsScriptOnceAfterTheFade) {
  const struct {
    const char* script;
    int endState;
    const char* runs;
  } cases[] = {
      {"runs = (runs or 0) + 1", GameWindow::kScriptPending, "1"},
      {"", GameWindow::kShown, "nil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    mScript->DoLuaString("runs = nil");
    auto* window = new JournalWindow(&mJournal);
    std::string runsAtClosing;
    window->onClosing = [&] { runsAtClosing = Global("runs"); };
    Control* control = nullptr;
    Make<JournalWindow>(mRoot, "fade = true, skipintro = true, fadetime = 200", window,
                        [&](JournalWindow* w) { control = AddControl(w); });
    EXPECT_TRUE(control->enabled);
    mJournal.clear();
    mScript->DoLuaString((std::string("FadeOut('") + c.script + "') FadeOut('runs = 100')").c_str());
    EXPECT_EQ(window->GetState(), GameWindow::kFadingOut);
    EXPECT_EQ(window->GetPendingScript(), TStr(c.script));
    EXPECT_FALSE(control->enabled);
    FollowFade(window, 0.0f, 1.0f, 200);
    EXPECT_EQ(window->GetState(), c.endState);
    Ticks(3);
    EXPECT_EQ(Global("runs"), c.runs);
    EXPECT_EQ(window->GetState(), c.endState);
    EXPECT_TRUE(window->HasOverlay());
    EXPECT_FLOAT_EQ(window->GetAlpha(), 1.0f);
    EXPECT_FALSE(control->enabled);
    const bool ran = *c.script != '\0';
    EXPECT_EQ(mJournal, ran ? std::vector<std::string>{"OnClosing"} : std::vector<std::string>{});
    if (ran) {
      EXPECT_EQ(runsAtClosing, "nil");  // OnClosing comes first
    }
    Delete(window);
  }
}

// "FadeOut" belongs to the latest fading screen; a screen that goes takes
// the function with it only while it is still its own, and kept copies of
// a gone screen's function refuse to run.
TEST_F(GameWindowTest, FadeOutFunctionGoesWithItsScreenOnly) {
  GameWindow* first = Make(mRoot, "fade = true, skipintro = true");
  mScript->DoLuaString("keptFirst = FadeOut");
  GameWindow* second = Make(mRoot, "fade = true, skipintro = true");
  mScript->DoLuaString("FadeOut('')");
  EXPECT_EQ(first->GetState(), GameWindow::kShown);
  EXPECT_EQ(second->GetState(), GameWindow::kFadingOut);
  Delete(first);
  EXPECT_EQ(Global("FadeOut ~= nil"), "true");
  EXPECT_EQ(Global("pcall(keptFirst, '')"), "false");
  mScript->DoLuaString("keptSecond = FadeOut");
  Delete(second);
  EXPECT_EQ(Global("FadeOut"), "nil");
  EXPECT_EQ(Global("pcall(keptSecond, '')"), "false");
}

// The screen's music fades in on the frame clock, fades out with FadeOut
// and then stays paused.
TEST_F(GameWindowTest, MusicFadesInWithTheScreenAndOutWithItsFadeOut) {
  WriteSteady("music/theme.ogg", 3.0);
  mAudio->SetGroupVolume(AudioManager::kMusicGroup, 0.8f);
  GameWindow* window =
      Make(mRoot, "fade = true, skipintro = true, fadetime = 200, musicfadetime = 400, music = 'music/theme.ogg?group=1001'");
  EXPECT_EQ(window->GetMusic(), TStr("theme"));
  EXPECT_FALSE(window->IsMusicStopped());
  EXPECT_EQ(mAudio->GetState("theme"), SoundGroup::kPlaying);
  SoundPlayData* play = FirstPlay("theme");
  ASSERT_NE(play, nullptr);
  EXPECT_TRUE(play->IsLooping());
  const uint32_t start = Now();
  for (int i = 0; i < 30; ++i) {
    Ticks(1);
    const uint32_t t = Now() - start;
    const FadeEffect in(400, 0, 0.0f, 1.0f);
    const float expected = 0.8f * (t < 400 ? in.ValueAt(t) : 1.0f);
    EXPECT_NEAR(play->GetApplied(), expected, 1e-5) << t;
  }
  window->FadeOut("");
  EXPECT_TRUE(window->IsMusicStopped());
  Run(260);
  EXPECT_EQ(mAudio->GetState("theme"), SoundGroup::kPaused);
  EXPECT_FLOAT_EQ(play->GetApplied(), 0.0f);
  // A window that goes takes its registration with it.
  Delete(window);
  EXPECT_FALSE(mAudio->IsRegistered("theme"));
}

// The next screen is built before the one it replaces goes: with the same
// music, the piece that faded out with the old screen plays for the new one.
TEST_F(GameWindowTest, NextScreenWithTheSameMusicPlaysIt) {
  WriteSteady("music/theme.ogg", 3.0);
  const std::string description =
      "fade = true, skipintro = true, fadetime = 200, musicfadetime = 400, music = 'music/theme.ogg?group=1001'";
  GameWindow* first = Make(mRoot, description);
  Run(500);
  first->FadeOut("");
  Run(260);
  ASSERT_EQ(mAudio->GetState("theme"), SoundGroup::kPaused);
  GameWindow* second = Make(mRoot, description);
  Delete(first);
  EXPECT_EQ(mAudio->GetState("theme"), SoundGroup::kPlaying);
  SoundGroup* group = mAudio->Find("theme");
  ASSERT_NE(group, nullptr);
  const SoundPlayData* play = group->plays.back();
  EXPECT_EQ(play->GetState(), SoundPlayData::kPlaying);
  Run(500);
  EXPECT_FLOAT_EQ(play->GetApplied(), 1.0f);  // faded in
  Delete(second);
}

TEST_F(GameWindowTest, WindowWithoutMusicLeavesTheAudioManagerAlone) {
  WriteSteady("music/theme.ogg", 1.0);
  GameWindow* window = Make(mRoot, "fade = true, pausemusiconpause = true");
  EXPECT_EQ(window->GetMusic(), TStr(""));
  EXPECT_EQ(mAudio->Find("theme"), nullptr);
  EXPECT_EQ(mAudio->GetState(), AudioManager::kIdle);
  window->FadeOut("");
  EXPECT_EQ(mAudio->GetState(), AudioManager::kIdle);
}

// A dialog opened over the screen (a new game window in a modal above it)
// covers it; closing the dialog uncovers it. The music pauses meanwhile
// only when the description asks for it.
TEST_F(GameWindowTest, CoveringModalPausesAndItsCloseResumesTheScreen) {
  const struct {
    bool pauseMusic;
    int coveredState;
  } cases[] = {{true, SoundGroup::kPaused}, {false, SoundGroup::kPlaying}};
  WriteSteady("music/theme.ogg", 3.0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pauseMusic);
    mJournal.clear();
    auto* screen = new JournalWindow(&mJournal);
    Make<JournalWindow>(mRoot,
                        std::string("music = 'music/theme.ogg?group=1001', pausemusiconpause = ") +
                            (c.pauseMusic ? "true" : "false"),
                        screen);
    mWindows->DispatchMessages();
    EXPECT_FALSE(screen->IsCovered());
    Ticks(2);
    auto* dialog = new TModalWindow;
    dialog->SetName("dialog");
    mWindows->PushModal(dialog);
    GameWindow* inside = Make(dialog, "");
    mWindows->DispatchMessages();
    EXPECT_TRUE(screen->IsCovered());
    EXPECT_FALSE(inside->IsCovered());
    EXPECT_EQ(mAudio->GetState("theme"), c.coveredState);
    mWindows->PopModalNamed("dialog");
    mWindows->DeleteScheduledWindows();
    mWindows->DispatchMessages();
    EXPECT_FALSE(screen->IsCovered());
    EXPECT_EQ(mAudio->GetState("theme"), SoundGroup::kPlaying);
    EXPECT_EQ(mJournal, (std::vector<std::string>{"Pause", "Resume"}));
    Delete(screen);
  }
}

// Messages without a target reach every game window's OnMessage (such as
// the frame clock's focus messages); the creation and modal-closed ones
// only re-check the coverage.
TEST_F(GameWindowTest, UntargetedMessagesReachTheScreen) {
  Make<JournalWindow>(mRoot, "", new JournalWindow(&mJournal));
  mWindows->DispatchMessages();
  mJournal.clear();
  Machine().SetForeground(false);
  Ticks(2);
  Machine().SetForeground(true);
  Ticks(1);
  mWindows->PostMessage(new TMessage(GameWindow::kCreatedMessage, "", nullptr));
  mWindows->PostMessage(new TMessage(kModalClosed, "", nullptr));
  mWindows->DispatchMessages();
  EXPECT_EQ(mJournal, (std::vector<std::string>{"OnMessage(1001)", "OnMessage(1002)"}));
}

// On a headless display: the black cover is drawn over the screen's
// content at the fade's opacity.
class GameWindowDrawTest : public GameWindowTest {
 protected:
  void SetUp() override {
    GameWindowTest::SetUp();
    if (HasFatalFailure()) return;
    OpenDisplay();
    if (HasFatalFailure()) return;
    mRoot->SetFillColor(TColor{1, 1, 1, 1});
  }
  // One frame of the window manager; the red byte of a pixel.
  int RedAt(int x, int y) {
    mWindows->Invalidate();
    Run(TWindowManager::kForegroundDrawInterval);
    TEvent idle;
    idle.type = kEventIdle;
    mWindows->HandleEvent(idle);
    return static_cast<int>((Machine().PixelAt(x, y) >> 16) & 0xFF);
  }
};

TEST_F(GameWindowDrawTest, BlackCoverFollowsTheFadeOverTheContent) {
  GameWindow* window = Make(mRoot, "w = 800, h = 600, fade = true, fadetime = 400");
  EXPECT_LE(RedAt(400, 300), 1);  // black at the start
  int previous = 0;
  while (window->GetState() == GameWindow::kFadingIn) {
    const int red = RedAt(400, 300);
    EXPECT_NEAR(red, 255.0 * (1.0 - window->GetAlpha()), 2.0);
    EXPECT_GE(red, previous);
    previous = red;
  }
  EXPECT_EQ(RedAt(400, 300), 255);  // fully shown: no cover left
  window->FadeOut("");
  Ticks(3);
  EXPECT_NEAR(RedAt(10, 590), 255.0 * (1.0 - window->GetAlpha()), 2.0);
  Run(500);
  EXPECT_EQ(RedAt(799, 0), 0);  // black to the corners, and it stays
}

}  // namespace
