#include "Framework/src/characterdialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Framework/src/dialogtest_testutil.h"
#include "Framework/src/audio/soundplayadata.h"
#include "Framework/src/tween/tmstep.h"
#include "Framework/src/tween/tweentest_testutil.h"

namespace {

using dialogtest::Blue;
using dialogtest::Green;
using dialogtest::Red;

class CharacterDialogTest : public dialogtest::DialogTest {
 protected:
  // A dialog of the line `entry` (the fields of its table).
  std::unique_ptr<CharacterDialog> Make(const std::string& entry) {
    Lua("line = {" + entry + "}");
    return std::make_unique<CharacterDialog>(Table("line"), Table("info"));
  }
  // Draws the dialog on white; the pixel at (x, y).
  uint32_t Probe(CharacterDialog& dialog, int x, int y) {
    return DrawAndProbe(
        [&dialog] {
          End2dScope block;
          block.open = TRenderer::Instance()->Begin2d();
          dialog.Draw();
        },
        x, y);
  }
  // Runs until the dialog speaks; the time it took, -1 when it never did.
  int RunUntilSpeaking(CharacterDialog& dialog, int limitMs = 3000) {
    const uint32_t start = Now();
    if (!RunFramesUntil([&] { return dialog.IsSpeaking(); }, limitMs)) return -1;
    return static_cast<int>(Now() - start);
  }

  tweentest::RecordingCallBack listener;
};

// Where the portrait rests and slides from, and where the bubble lands next
// to it, mirrored for a character on the right; probed on screen at points
// away from the text.
TEST_F(CharacterDialogTest, PortraitAndBubbleArePlacedBySideAndMirroredOnTheRight) {
  using Points = std::vector<std::pair<int, int>>;
  const struct {
    const char* character;
    TVec2 rest;
    float slideFrom;
    uint32_t portraitColour;
    Points portrait;  // inside the portrait only
    Points bubble;    // inside the bubble only
    Points outside;   // white
  } cases[] = {
      // Portrait [0, 100) x [360, 560); bubble [60, 220) x [300, 380).
      {"merla", TVec2(0, 560), -300, dialogtest::kLeftColour & 0xFFFFFF, {{1, 558}, {50, 450}, {98, 385}},
       {{63, 303}, {217, 377}}, {{57, 303}, {223, 303}, {63, 297}, {1, 357}}},
      // 200 wide: rests at 800 - 200 and slides in from 600 + 300. Portrait
      // [600, 800) x [350, 500); the bubble's right edge 40 into it:
      // [480, 640) x [300, 380).
      {"owner", TVec2(600, 500), 900, dialogtest::kRightColour & 0xFFFFFF, {{601, 498}, {700, 420}, {798, 352}},
       {{483, 303}, {483, 377}, {637, 303}}, {{477, 303}, {643, 303}, {483, 297}, {798, 347}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.character);
    auto dialog = Make(std::string("image = '") + c.character + "', text = 'LINE_A2'");
    ASSERT_TRUE(dialog->IsComplete());
    EXPECT_EQ(dialog->GetRestingPosition(), c.rest);
    EXPECT_FALSE(dialog->IsVisible());
    for (auto [x, y] : c.portrait) EXPECT_EQ(Probe(*dialog, x, y), 0xFFFFFFu);  // hidden: nothing drawn

    dialog->Show(&listener);
    EXPECT_EQ(dialog->GetPosition(), TVec2(c.slideFrom, c.rest.y));  // put at the start at once
    ASSERT_GE(RunUntilSpeaking(*dialog), 0);
    EXPECT_EQ(dialog->GetPosition(), c.rest);
    EXPECT_FLOAT_EQ(dialog->GetBubbleAlpha(), 0.9f);
    dialog->Pause();  // holds the reading while we look

    for (auto [x, y] : c.portrait) EXPECT_EQ(Probe(*dialog, x, y), c.portraitColour) << x << "," << y;
    // The bubble at 0.9 over white.
    for (auto [x, y] : c.bubble) {
      const uint32_t pixel = Probe(*dialog, x, y);
      EXPECT_NEAR(Red(pixel), 26, 3) << x << "," << y;
      EXPECT_EQ(Green(pixel), 255) << x << "," << y;
      EXPECT_NEAR(Blue(pixel), 26, 3) << x << "," << y;
    }
    for (auto [x, y] : c.outside) EXPECT_EQ(Probe(*dialog, x, y), 0xFFFFFFu) << x << "," << y;
    dialog->Resume();
  }
}

// The slide follows the eased move from off screen to the resting place.
TEST_F(CharacterDialogTest, PortraitSlidesInAlongTheEasedMove) {
  auto dialog = Make("image = 'owner', text = 'LINE_B2'");
  dialog->Show(&listener);
  float previous = dialog->GetPosition().x;
  int frames = 0;
  while (!dialog->IsBubbleShown()) {
    Ticks(1);
    ASSERT_LT(++frames, 60);
    const float x = dialog->GetPosition().x;
    EXPECT_LE(x, previous);
    previous = x;
    const TM_Sequence* slide = mTweens->Find(dialog.get());
    if (!slide || slide->steps.empty() || slide->steps.front()->startTime == 0) continue;
    const uint32_t elapsed = Now() - slide->steps.front()->startTime;
    if (elapsed < 300) {
      EXPECT_NEAR(x, 900.0 - 300.0 * tweentest::Progress(elapsed, 0, 300, -0.5f), 0.5) << elapsed;
    }
  }
  EXPECT_GE(frames, 300 / 16);
  EXPECT_EQ(dialog->GetPosition().x, 600.0f);
}

// One voiced line: slide in, bubble in, the voice to its end, bubble out,
// then the listener, once, with the dialog.
TEST_F(CharacterDialogTest, VoicedLineRunsItsStagesAndTellsTheListenerOnce) {
  auto dialog = Make("sound = 'voices/a1.ogg', name = 'Merla', image = 'merla', text = 'LINE_A1', nextdialog = 'b1'");
  EXPECT_EQ(dialog->GetSound(), "a1");
  EXPECT_EQ(dialog->GetName(), "Merla");
  EXPECT_EQ(dialog->GetNextDialog(), "b1");
  EXPECT_EQ(dialog->GetText()->GetText(), "Good morning!");
  ASSERT_TRUE(mAudio->IsRegistered("a1"));

  dialog->Show(&listener);
  EXPECT_TRUE(dialog->IsVisible());
  EXPECT_FALSE(dialog->IsBubbleShown());
  const int speakingAfter = RunUntilSpeaking(*dialog);
  EXPECT_NEAR(speakingAfter, 300 + 200, 50);  // slide, then fade
  EXPECT_TRUE(dialog->IsVoicePlaying());
  EXPECT_TRUE(Playing("a1"));

  const uint32_t voiceStart = Now();
  ASSERT_TRUE(RunFramesUntil([&] { return !dialog->IsSpeaking(); }, 2000));
  EXPECT_NEAR(static_cast<int>(Now() - voiceStart), 600, 60);  // the voice's length
  EXPECT_TRUE(dialog->IsBubbleShown());
  EXPECT_TRUE(listener.times.empty());  // not before the bubble has closed

  ASSERT_TRUE(RunFramesUntil([&] { return !listener.times.empty(); }, 1000));
  EXPECT_NEAR(static_cast<int>(Now() - voiceStart), 600 + 200, 80);
  EXPECT_FALSE(dialog->IsBubbleShown());
  EXPECT_TRUE(dialog->IsVisible());  // the portrait stays for the controller to decide
  EXPECT_EQ(listener.targets, std::vector<TM_Transform*>{dialog.get()});
  Run(2000);
  EXPECT_EQ(listener.times.size(), 1u);

  dialog->PurgeCallBacks();
  EXPECT_EQ(dialog->GetCallBackCount(), 0);
  dialog.reset();
  EXPECT_FALSE(mAudio->IsRegistered("a1"));
}

// A line without a voice, and one whose voice file is missing, stop no other
// sound and close after their reading time, or at a click.
TEST_F(CharacterDialogTest, LineWithoutAPlayableVoiceIsReadForItsReadingTime) {
  const struct {
    const char* entry;
    bool click;
  } cases[] = {
      {"image = 'owner', text = 'LINE_B1'", false},
      {"image = 'owner', text = 'LINE_B1', sound = 'voices/missing.ogg'", false},
      {"image = 'owner', text = 'LINE_B1'", true},
      {"image = 'owner', text = 'LINE_B1', sound = 'voices/missing.ogg'", true},
  };
  const TStr music = mAudio->Register("music/theme.ogg", false);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + (c.click ? ", clicked" : ""));
    ASSERT_TRUE(mAudio->Play(music, new SoundPlayData(true)));
    listener.times.clear();
    auto dialog = Make(c.entry);
    // "Welcome to the shop, Merla." has 27 characters.
    EXPECT_EQ(dialog->GetReadingTime(), CharacterDialog::kReadingBaseMs + 27 * CharacterDialog::kReadingMsPerCharacter);
    dialog->Show(&listener);
    ASSERT_GE(RunUntilSpeaking(*dialog), 0);
    EXPECT_FALSE(dialog->IsVoicePlaying());
    const uint32_t start = Now();
    if (c.click) {
      Run(300);
      dialog->Skip();
      EXPECT_FALSE(dialog->IsSpeaking());
      EXPECT_TRUE(Playing(music));
    }
    ASSERT_TRUE(RunFramesUntil([&] { return !dialog->IsSpeaking(); }, 5000));
    const int read = static_cast<int>(Now() - start);
    if (c.click) {
      EXPECT_NEAR(read, 300, 20);
    } else {
      EXPECT_NEAR(read, static_cast<int>(dialog->GetReadingTime()), 40);
    }
    ASSERT_TRUE(RunFramesUntil([&] { return !listener.times.empty(); }, 1000));
    EXPECT_TRUE(Playing(music));  // nothing else was stopped
    mAudio->StopNow(music);
  }
  mAudio->Unregister(music);
}

// A click does nothing while the bubble opens; during the voice it cuts the
// voice and closes the bubble at once.
TEST_F(CharacterDialogTest, SkipActsOnlyWhileTheLineIsSpoken) {
  auto dialog = Make("sound = 'voices/a1.ogg', image = 'merla', text = 'LINE_A1'");
  dialog->Show(&listener);
  dialog->Skip();  // sliding in
  ASSERT_TRUE(RunFramesUntil([&] { return dialog->IsBubbleShown(); }, 1000));
  Run(100);
  const float fading = dialog->GetBubbleAlpha();
  dialog->Skip();  // fading in
  Run(20);
  EXPECT_GT(dialog->GetBubbleAlpha(), fading);
  ASSERT_GE(RunUntilSpeaking(*dialog), 0);
  Run(200);
  ASSERT_TRUE(Playing("a1"));
  dialog->Skip();
  EXPECT_FALSE(dialog->IsSpeaking());
  EXPECT_FALSE(Playing("a1"));
  Ticks(2);
  EXPECT_LT(dialog->GetBubbleAlpha(), 0.9f);
  ASSERT_TRUE(RunFramesUntil([&] { return !listener.times.empty(); }, 400));
  EXPECT_EQ(listener.times.size(), 1u);
}

// Leave closes an open bubble first; a standing portrait slides out, is
// gone, and a later Show slides it in again from off screen.
TEST_F(CharacterDialogTest, LeaveSlidesOutAndAGoneDialogCanShowAgain) {
  auto dialog = Make("sound = 'voices/a2.ogg', image = 'merla', text = 'LINE_A2'");
  dialog->Leave();  // not visible: nothing
  EXPECT_FALSE(TransformManager::Instance()->HasSequence(dialog.get()));
  dialog->Show(&listener);
  ASSERT_GE(RunUntilSpeaking(*dialog), 0);
  dialog->Leave();
  EXPECT_FALSE(Playing("a2"));
  ASSERT_TRUE(RunFramesUntil([&] { return !dialog->IsBubbleShown(); }, 1000));
  EXPECT_TRUE(dialog->IsVisible());
  EXPECT_EQ(listener.times.size(), 1u);
  dialog->Leave();
  Ticks(3);
  EXPECT_LT(dialog->GetPosition().x, 0.0f);
  ASSERT_TRUE(RunFramesUntil([&] { return dialog->IsGone(); }, 1000));
  EXPECT_FALSE(dialog->IsVisible());
  EXPECT_EQ(dialog->GetPosition(), TVec2(0, 560));  // back at rest, ready to slide in

  dialog->Show(&listener);
  EXPECT_FALSE(dialog->IsGone());
  EXPECT_EQ(dialog->GetPosition(), TVec2(-300, 560));
  ASSERT_GE(RunUntilSpeaking(*dialog), 0);
  EXPECT_TRUE(Playing("a2"));
}

// A hand-over shows the next dialog in place at once; the hand-over is
// used once, so when the first character speaks again later the second one
// does not come back to repeat its line.
TEST_F(CharacterDialogTest, HandOverReplacesThePortraitAtOnceAndIsNotRepeated) {
  auto first = Make("sound = 'voices/a1.ogg', image = 'merla', text = 'LINE_A1'");
  auto second = Make("sound = 'voices/a2.ogg', image = 'merla', text = 'LINE_A2'");
  first->Show(&listener);
  ASSERT_TRUE(RunFramesUntil([&] { return listener.times.size() == 1; }, 3000));

  first->HandOver(second.get(), &listener);
  EXPECT_FALSE(first->IsVisible());
  EXPECT_FALSE(first->IsBubbleShown());
  EXPECT_TRUE(second->IsVisible());
  EXPECT_TRUE(second->IsBubbleShown());
  EXPECT_EQ(second->GetPosition(), TVec2(0, 560));  // no slide
  const int speakingAfter = RunUntilSpeaking(*second);
  EXPECT_NEAR(speakingAfter, 200, 40);
  EXPECT_TRUE(Playing("a2"));
  ASSERT_TRUE(RunFramesUntil([&] { return listener.times.size() == 2; }, 2000));
  EXPECT_EQ(listener.targets.back(), second.get());

  second->HandOver(first.get(), &listener);
  ASSERT_GE(RunUntilSpeaking(*first), 0);
  ASSERT_TRUE(RunFramesUntil([&] { return listener.times.size() == 3; }, 2000));
  EXPECT_EQ(listener.targets.back(), first.get());
  // Nothing follows: the second character stays away and silent, the
  // first stays on screen with its bubble closed.
  for (int t = 0; t < 3000; ++t) {
    Run(1);
    ASSERT_FALSE(second->IsVisible()) << t;
    ASSERT_FALSE(Playing("a2")) << t;
    ASSERT_TRUE(first->IsVisible()) << t;
    ASSERT_FALSE(first->IsBubbleShown()) << t;
  }
  EXPECT_EQ(listener.times.size(), 3u);
}

// Paused, neither the slide, the bubble nor the voice moves on; resumed,
// the line finishes as if the pause had not been.
TEST_F(CharacterDialogTest, PauseHoldsTheTweensAndTheVoice) {
  auto dialog = Make("sound = 'voices/a1.ogg', image = 'merla', text = 'LINE_A1'");
  dialog->Pause();  // hidden: nothing to hold
  dialog->Show(&listener);
  Run(100);
  dialog->Pause();
  const TVec2 held = dialog->GetPosition();
  Run(1000);
  EXPECT_EQ(dialog->GetPosition(), held);
  dialog->Resume();
  ASSERT_GE(RunUntilSpeaking(*dialog), 0);
  Run(200);
  dialog->Pause();
  EXPECT_EQ(mAudio->GetState("a1"), SoundGroup::kPaused);
  Run(2000);
  EXPECT_TRUE(dialog->IsSpeaking());
  EXPECT_TRUE(listener.times.empty());
  dialog->Resume();
  EXPECT_TRUE(Playing("a1"));
  const uint32_t resumed = Now();
  ASSERT_TRUE(RunFramesUntil([&] { return !dialog->IsSpeaking(); }, 2000));
  EXPECT_NEAR(static_cast<int>(Now() - resumed), 400, 60);  // what was left of the voice
}

// Each missing table is a fatal report naming it; the dialog then has no
// pictures and draws nothing.
TEST_F(CharacterDialogTest, MissingTablesAreReportedByName) {
  const struct {
    const char* change;
    const char* image;
    const char* logged;
  } cases[] = {
      {"info.info = nil", "merla", "ERROR:infoTable   FILE:characterdialog LINE:42"},
      {"", "nobody", "ERROR:uniqueDialogTable   FILE:characterdialog LINE:50"},
      {"info.merla.font = nil", "merla", "ERROR:fontTable   FILE:characterdialog LINE:58"},
      {"info.info.bounds = nil", "merla", "ERROR:bubbleBoundsTable   FILE:characterdialog LINE:66"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    Lua(dialogtest::kInfo);
    Lua(c.change);
    mScenario->ClearLog();
    auto dialog = Make(std::string("image = '") + c.image + "', text = 'LINE_A1'");
    EXPECT_FALSE(dialog->IsComplete());
    EXPECT_EQ(LogLinesWith("ERROR:"), std::vector<std::string>{c.logged});
    EXPECT_FALSE(dialog->GetPortrait()->GetTexture());
  }
}

TEST(CharacterDialogText, ReadableCharactersSkipMarkupAndCountCodePoints) {
  const struct {
    const char* text;
    uint32_t count;
  } cases[] = {
      {"", 0},
      {"Hello", 5},
      {"<b>Hi</b> there", 8},
      {"<font color='#ff0000'>Red</font>", 3},
      {"\xC3\xA4\xC3\xB6\xC3\xBC!", 4},  // three two-byte letters and a mark
      {"a < b", 2},                      // an unclosed tag hides the rest
  };
  for (const auto& c : cases) EXPECT_EQ(CharacterDialog::CountReadableCharacters(c.text), c.count) << c.text;
}

}  // namespace
