/*
 * Tests the audio manager end to end: the fixture writes steady test sounds, registers them by
 * path, plays them and advances the frame clock tick by tick. Each test then checks both the
 * volume the manager applies to each play and the gain measured in the captured device output. The
 * cases cover registration keys and reference counts, group and subgroup volumes, fades in and
 * out, completion callbacks, pauses by fade or focus loss, and reported errors. Follow and
 * ExpectCapturedLevels are used as a pair: the volume sampled after one tick governs the capture
 * up to the next.
 */
#include "Framework/src/audio/audiomanager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Framework/src/audio/fadeeffect.h"
#include "Framework/src/frameworktest_testutil.h"
#include "Framework/src/audio/groupplaydata.h"
#include "Framework/src/audio/soundgroup.h"
#include "Framework/src/audio/soundplayadata.h"
#include "engine/platform/prefs/prefs.h"
#include "engine/platform/settings.h"

namespace {

using frameworktest::GainOfVolume;
using frameworktest::MeasuredGain;
using soundtest::IsSilent;
using soundtest::TRecordingCallBack;

// Each test begins with the framework started and one tick already run, so the frame clock and the
// capture are running before any sound is registered.
class AudioTest : public frameworktest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    StartFramework(true);
    Ticks(1);
  }

  // The capture position and a play's volume after each of `n` ticks.
  struct Mark {
    size_t frame;
    float applied;
    uint32_t t;  // the frame clock's time since the play started
  };
  // Stops early when `play` returns null, as it does once a finished play has been removed, so
  // callers that need every tick assert the size of the result.
  std::vector<Mark> Follow(const std::function<const SoundPlayData*()>& play, uint32_t playStart, int n) {
    std::vector<Mark> marks;
    for (int i = 0; i < n; ++i) {
      Ticks(1);
      const SoundPlayData* p = play();
      if (p == nullptr) break;
      marks.push_back({CapturedFrames(), p->GetApplied(), Now() - playStart});
    }
    return marks;
  }
  // Every stretch of the capture between two marks shows the sound at the
  // gain the device gives the volume set at the first of them.
  void ExpectCapturedLevels(const std::vector<Mark>& marks, size_t start, const std::vector<int16_t>& sound) {
    const std::vector<int16_t> captured = Captured();
    // Compares consecutive pairs of marks; the last mark only closes the final stretch. The
    // tolerance is 0.002 plus 1% of the expected gain, so 0.012 for a gain of 1.
    for (size_t i = 0; i + 1 < marks.size(); ++i) {
      const double expected = GainOfVolume(marks[i].applied);
      // The stretch is given as frame offsets from `start`, the capture frame at which the play
      // began.
      const double measured = MeasuredGain(captured, start, sound, marks[i].frame - start, marks[i + 1].frame - start);
      EXPECT_NEAR(measured, expected, 0.002 + 0.01 * expected) << "at " << marks[i].t << " ms";
    }
  }
  const SoundPlayData* FirstPlay(const char* key) {
    SoundGroup* group = mAudio->Find(key);
    // Null when the key is not registered or no play is left, for example after a non-looping
    // sound has finished.
    return group && !group->plays.empty() ? group->plays.front() : nullptr;
  }
};

// The key is the base name, with the directory, extension and any query after '?' removed:
// "music/theme.ogg?group=1001" gives "theme", and a path ending in '/' gives an empty key.
TEST_F(AudioTest, KeysAreTheFileBaseNames) {
  const struct {
    const char* path;
    const char* key;
  } cases[] = {
      {"music/theme.ogg?group=1001", "theme"}, {"sfx/click.ogg", "click"}, {"click", "click"},
      {"a/b/ding.ogg?volume=0.5", "ding"},     {"dir/file", "file"},       {"dir/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AudioManager::KeyOf(c.path), TStr(c.key)) << c.path;
}

// Registering the same path twice counts two references, so only the second Unregister removes it
// and turns its state from 3 to 0. The state can be asked for by key or by path. Without a group
// the test expects group 1000, and `volume=0.5` becomes the sound's own volume.
TEST_F(AudioTest, RegistrationsAreCountedAndCarryGroupAndVolume) {
  WriteSteady("music/theme.ogg", 0.5);
  WriteSteady("sfx/ding.ogg", 0.3);
  EXPECT_EQ(mAudio->Register("music/theme.ogg?group=1001", true), TStr("theme"));
  EXPECT_EQ(mAudio->Register("music/theme.ogg?group=1001", true), TStr("theme"));
  SoundGroup* theme = mAudio->Find("theme");
  ASSERT_NE(theme, nullptr);
  EXPECT_EQ(theme->volumeGroup, 1001);
  EXPECT_EQ(theme->sound->GetGroup(), 1001);
  EXPECT_EQ(mAudio->GetState("theme"), 3);
  EXPECT_EQ(mAudio->GetState("music/theme.ogg"), 3);
  mAudio->Unregister("theme");
  EXPECT_TRUE(mAudio->IsRegistered("theme"));
  mAudio->Unregister("theme");
  EXPECT_FALSE(mAudio->IsRegistered("theme"));
  EXPECT_EQ(mAudio->GetState("theme"), 0);

  EXPECT_EQ(mAudio->Register("sfx/ding.ogg?volume=0.5", false), TStr("ding"));
  EXPECT_FLOAT_EQ(mAudio->Find("ding")->volume, 0.5f);
  EXPECT_EQ(mAudio->Find("ding")->volumeGroup, 1000);
}

// A subgroup starts at the player's level of its group and follows that
// group's volume changes.
TEST_F(AudioTest, SubgroupsFollowTheirGroup) {
  SetConfig("encryptionkey", "k");
  StartSettings();
  mSettings->prefs->SetInt("musiclevel", 500, -1, true);
  WriteSteady("music/a.ogg", 0.5);
  mAudio->SetGroupVolume(1001, 0.5f);  // as the settings apply it at start
  // The third argument puts the sound in subgroup 2001, whose parent is 1001, and the subgroup
  // starts at the parent's current 0.5.
  mAudio->Register("music/a.ogg?group=1001", true, 2001);
  EXPECT_EQ(mAudio->GetParentGroup(2001), 1001);
  EXPECT_EQ(mAudio->Find("a")->volumeGroup, 2001);
  EXPECT_FLOAT_EQ(mManager->GetGroupVolume(2001), 0.5f);
  mAudio->SetGroupVolume(1001, 0.25f);  // halves the subgroup
  EXPECT_FLOAT_EQ(mManager->GetGroupVolume(2001), 0.25f);
  EXPECT_FLOAT_EQ(mAudio->GetGroupLevel(2001), 0.25f);
  EXPECT_FLOAT_EQ(mAudio->GetGroupLevel(1001), 1.0f);
  // From silence a subgroup takes its own volume times the new level.
  mAudio->SetGroupVolume(1001, 0.0f);
  EXPECT_FLOAT_EQ(mManager->GetGroupVolume(2001), 0.0f);
  // The subgroup's own volume of 0.5 times the new level of 0.8 gives 0.4, even though the
  // subgroup itself was at 0.
  mAudio->SetGroupVolume(1001, 0.8f);
  EXPECT_FLOAT_EQ(mManager->GetGroupVolume(2001), 0.4f);
}

// The applied volume is the group volume 0.8 times the query volume 0.5, which is 0.4. The first
// half of the one-second sound must be heard at the device gain for 0.4. After 1.1 s the play has
// ended and been removed, and the state is back to 3.
TEST_F(AudioTest, PlayIsHeardAtItsGroupVolumeTimesItsOwn) {
  const std::vector<int16_t> sound = WriteSteady("sfx/hum.ogg", 1.0);
  mAudio->Register("sfx/hum.ogg?volume=0.5", false);
  mAudio->SetGroupVolume(1000, 0.8f);
  const size_t start = CapturedFrames();
  ASSERT_TRUE(mAudio->Play("hum"));
  EXPECT_EQ(mAudio->GetState("hum"), 1);
  EXPECT_EQ(mAudio->GetState(), AudioManager::kPlaying);
  EXPECT_FLOAT_EQ(FirstPlay("hum")->GetApplied(), 0.4f);
  Run(1100);
  const std::vector<int16_t> captured = Captured();
  EXPECT_NEAR(MeasuredGain(captured, start, sound, 0, sound.size() / 2), GainOfVolume(0.4f), 0.002);
  EXPECT_EQ(FirstPlay("hum"), nullptr);  // finished and gone
  EXPECT_EQ(mAudio->GetState("hum"), 3);
}

// A fade-in ramps the volume on every frame as the frame clock's time says;
// the capture follows each step.
TEST_F(AudioTest, FadeInFollowsTheFrameClockInTheCapture) {
  const std::vector<int16_t> sound = WriteSteady("music/rise.ogg", 2.0);
  mAudio->Register("music/rise.ogg?group=1001", true);
  mAudio->SetGroupVolume(1001, 0.9f);
  const size_t start = CapturedFrames();
  const uint32_t playStart = Now();
  // A one-second rise from 0 beginning at the play's start, scaled by the group volume 0.9: at t =
  // 500 ms the expected volume is 0.45, and from 1000 ms on it stays at 0.9.
  ASSERT_TRUE(mAudio->PlayWithFade("rise", nullptr, new FadeEffect(1000, 0, 0.0f, 1.0f)));
  EXPECT_EQ(FirstPlay("rise")->GetApplied(), 0.0f);  // a fade from the start sets the first volume
  const std::vector<Mark> marks = Follow([&] { return FirstPlay("rise"); }, playStart, 80);
  ASSERT_EQ(marks.size(), 80u);
  for (const Mark& m : marks) {
    const float expected = m.t < 1000 ? m.t / 1000.0f * 0.9f : 0.9f;
    EXPECT_NEAR(m.applied, expected, 1e-6) << m.t;
  }
  ExpectCapturedLevels(marks, start, sound);
}

// A callback time is counted back from the end of the sound: 0 calls at the
// end, 300 three tenths of a second before it. Each fires once.
TEST_F(AudioTest, CallbacksComeTheirTimeBeforeTheEnd) {
  WriteSteady("sfx/one.ogg", 1.0);
  mAudio->Register("sfx/one.ogg", false);
  // With before = 300 the callback must come in the tick that reaches 700 ms into the one-second
  // sound; with 0 it comes at the end.
  for (uint32_t before : {0u, 300u}) {
    SCOPED_TRACE(before);
    Ticks(1);
    TRecordingCallBack callback;
    std::vector<uint32_t> at;
    callback.onComplete = [&](boost::shared_ptr<TSoundInstance> instance, TSoundPtr sound) {
      at.push_back(Now());
      EXPECT_TRUE(instance);
      EXPECT_EQ(sound, mAudio->Find("one")->sound);
    };
    const uint32_t playStart = Now();
    ASSERT_TRUE(mAudio->Play("one", new SoundPlayData(false, &callback, before)));
    Run(1500);
    ASSERT_EQ(at.size(), 1u);
    // The clock moves only in whole ticks, so the callback may come up to one tick late but never
    // early.
    EXPECT_GE(at[0] - playStart, 1000 - before);
    EXPECT_LT(at[0] - playStart, 1000 - before + DeltaTime::kTickMs);
  }
}

// The fade-out begins ten ticks into the play and pauses the play when it reaches silence. Resume
// restarts the instance, but at volume 0, so the capture stays silent.
TEST_F(AudioTest, FadeOutToAPauseThenResumeStaysSilent) {
  const std::vector<int16_t> sound = WriteSteady("music/long.ogg", 4.0);
  mAudio->Register("music/long.ogg?group=1001", true);
  const size_t start = CapturedFrames();
  const uint32_t playStart = Now();
  ASSERT_TRUE(mAudio->Play("long"));
  Ticks(10);
  // Measured from the play's start, because Mark::t is. The volume falls from 1 at fadeStart to 0
  // a second later, so it is 0.5 at fadeStart + 500. The 66 ticks of 16 ms cover the fade and a
  // few ticks after it.
  const uint32_t fadeStart = Now() - playStart;
  mAudio->FadeOut("long", 1000, true);
  const std::vector<Mark> marks = Follow([&] { return FirstPlay("long"); }, playStart, 66);
  for (const Mark& m : marks) {
    const float expected = m.t < fadeStart + 1000 ? 1.0f - (m.t - fadeStart) / 1000.0f : 0.0f;
    EXPECT_NEAR(m.applied, expected, 1e-6) << m.t;
  }
  ExpectCapturedLevels(marks, start, sound);
  EXPECT_EQ(mAudio->GetState("long"), 2);
  EXPECT_EQ(FirstPlay("long")->GetState(), SoundPlayData::kPaused);
  mAudio->Resume("long");
  EXPECT_EQ(mAudio->GetState("long"), 1);
  EXPECT_TRUE(FirstPlay("long")->GetInstance()->IsPlaying());
  const size_t resumed = CapturedFrames();
  Run(500);
  EXPECT_TRUE(IsSilent(Captured(), resumed, CapturedFrames() - resumed, 2));
}

// A new play of a sound that only a fade-out left paused is heard (a new
// screen with the music of the screen it replaces); a sound paused in any
// other way, on its own or with the game in the background, holds a new
// play paused too.
TEST_F(AudioTest, NewPlayIsHeldOnlyByAPauseOtherThanAFadeOut) {
  WriteSteady("music/theme.ogg", 4.0);
  mAudio->Register("music/theme.ogg?group=1001", true);
  const struct {
    const char* name;
    std::function<void()> pause;
    bool heard;
  } cases[] = {
      {"faded out to a pause", [&] { mAudio->FadeOut("theme", 100, true); Ticks(10); }, true},
      {"paused", [&] { mAudio->Pause("theme"); }, false},
      {"in the background", [&] { Machine().SetForeground(false); Ticks(1); }, false},
  };
  // Each case plays the theme, pauses it in one way, then starts a second play and checks whether
  // the new play and the group are heard or held paused. Restoring the foreground and calling
  // StopNow reset the sound for the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(mAudio->Play("theme", new SoundPlayData(true)));
    Ticks(2);
    c.pause();
    ASSERT_EQ(mAudio->GetState("theme"), SoundGroup::kPaused);
    ASSERT_TRUE(mAudio->Play("theme", new SoundPlayData(true)));
    const SoundPlayData* fresh = mAudio->Find("theme")->plays.back();
    EXPECT_EQ(fresh->GetState(), c.heard ? SoundPlayData::kPlaying : SoundPlayData::kPaused);
    EXPECT_EQ(mAudio->GetState("theme"), c.heard ? SoundGroup::kPlaying : SoundGroup::kPaused);
    const size_t from = CapturedFrames();
    Run(300);
    EXPECT_EQ(IsSilent(Captured(), from, CapturedFrames() - from, 2), !c.heard);
    Machine().SetForeground(true);
    Ticks(1);
    mAudio->StopNow("theme");
  }
}

// A fade-out that would run past the end of the sound is shortened to end
// with it.
TEST_F(AudioTest, FadeOutEndsWithTheSound) {
  // A 2000 ms fade asked for 512 ms into a 1000 ms sound is cut to 488 ms so that it reaches zero
  // at the end: at t = 756 the volume is 1 − 244/488 = 0.5. Here the fade is given an empty key
  // and still reaches the "short" play.
  WriteSteady("sfx/short.ogg", 1.0);
  mAudio->Register("sfx/short.ogg", false);
  const uint32_t playStart = Now();
  ASSERT_TRUE(mAudio->Play("short"));
  Ticks(32);  // 512 ms in
  mAudio->FadeOut("", 2000, false);
  const std::vector<Mark> marks = Follow([&] { return FirstPlay("short"); }, playStart, 40);
  ASSERT_FALSE(marks.empty());
  for (const Mark& m : marks) EXPECT_NEAR(m.applied, 1.0f - (m.t - 512) / 488.0f, 1e-6) << m.t;
  EXPECT_EQ(FirstPlay("short"), nullptr);
  EXPECT_EQ(mAudio->GetState("short"), 3);
  // Stopped, not parked: the next play is heard.
  ASSERT_TRUE(mAudio->Play("short"));
  EXPECT_EQ(mAudio->GetState("short"), 1);
  EXPECT_FLOAT_EQ(FirstPlay("short")->GetApplied(), 1.0f);
}

// The focus goes and comes back: what played plays on, what was paused on
// its own or faded out to a pause stays paused.
TEST_F(AudioTest, FocusLossPausesEverythingAndItsReturnResumesExactlyThat) {
  // Three tones: a plays, b is paused on its own, and c is faded to a pause. Losing focus puts all
  // three in state 2 and pauses the manager on the clock. Regaining focus resumes only a.
  const std::vector<int16_t> a = WriteSteady("music/a.ogg", 3.0, 330);
  WriteSteady("music/b.ogg", 3.0, 550);
  WriteSteady("music/c.ogg", 3.0, 770);
  for (const char* path : {"music/a.ogg", "music/b.ogg", "music/c.ogg"}) mAudio->Register(path, true);
  for (const char* key : {"a", "b", "c"}) mAudio->Play(key, new SoundPlayData(true, nullptr, 0));
  mAudio->Pause("b");
  mAudio->FadeOut("c", 100, true);
  Ticks(10);
  EXPECT_EQ(FirstPlay("c")->GetState(), SoundPlayData::kPaused);
  Machine().SetForeground(false);
  Ticks(1);
  for (const char* key : {"a", "b", "c"}) EXPECT_EQ(mAudio->GetState(key), 2) << key;
  EXPECT_TRUE(mClock->IsPaused(mAudio));
  const size_t away = CapturedFrames();
  Run(400);
  EXPECT_TRUE(IsSilent(Captured(), away, CapturedFrames() - away, 2));
  Machine().SetForeground(true);
  Ticks(1);
  EXPECT_EQ(mAudio->GetState("a"), 1);
  EXPECT_EQ(mAudio->GetState("b"), 2);
  EXPECT_EQ(FirstPlay("c")->GetState(), SoundPlayData::kPaused);
  EXPECT_FALSE(mClock->IsPaused(mAudio));
  const size_t back = CapturedFrames();
  Run(300);
  // 300 × 44 frames is about 300 ms of capture at roughly 44 frames per millisecond.
  EXPECT_GT(MeasuredGain(Captured(), back, a, 0, 300 * 44), 0.0);  // a is heard again
}

// Empty names and missing files play nothing, and the report lines say what
// was wrong.
TEST_F(AudioTest, BadRequestsPlayNothingAndAreReported) {
  // Each case clears the log, makes one call, and checks its result, the single report line it
  // should produce, and that the count of playing instances is unchanged. Two cases skip the count
  // check because a play may start: "fade on a started play", and "fade past the end", whose
  // result is forced to false by "&& false".
  WriteSteady("sfx/ok.ogg", 0.5);
  mAudio->Register("sfx/ok.ogg", false);
  const struct {
    const char* name;
    std::function<bool()> call;
    const char* logged;  // null: nothing logged
  } cases[] = {
      {"empty path", [&] { return !mAudio->Register("", false).IsEmpty(); }, nullptr},
      {"empty key", [&] { return mAudio->Play(""); }, nullptr},
      {"missing file", [&] { return !mAudio->Register("sfx/missing.ogg", false).IsEmpty(); },
       "TSound::Get: No valid sound file found: sfx/missing.ogg"},
      {"missing file's play", [&] { return mAudio->Play("missing", new SoundPlayData(false, nullptr, 0)); }, nullptr},
      {"unknown key", [&] { return mAudio->Play("nothere"); }, "ERROR:nothere   FILE:audiomanager LINE:142"},
      {"no fade", [&] { return mAudio->PlayWithFade("ok", nullptr, nullptr); },
       "ERROR:NULL param   FILE:audiomanager LINE:439"},
      {"fade, unknown key",
       [&] { return mAudio->PlayWithFade("nothere", nullptr, new FadeEffect(100, 0, 0, 1)); },
       "ERROR:nothere   FILE:audiomanager LINE:451"},
      {"no second fade",
       [&] { return mAudio->PlayWithFades("ok", nullptr, new FadeEffect(100, 0, 0, 1), nullptr); },
       "ERROR:NULL param   FILE:audiomanager LINE:498"},
      {"fades, unknown key",
       [&] {
         return mAudio->PlayWithFades("nothere", nullptr, new FadeEffect(100, 0, 0, 1), new FadeEffect(100, 0, 0, 1));
       },
       "ERROR:nothere   FILE:audiomanager LINE:516"},
      {"no group fade", [&] { return mAudio->FadeGroup(1001, nullptr); },
       "ERROR:NULL param   FILE:audiomanager LINE:394"},
      {"fade past the end",
       [&] { return mAudio->PlayWithFade("ok", nullptr, new FadeEffect(100, 5000, 0, 1)) && false; },
       "ERROR:initialize   FILE:fadeeffect LINE:26"},
      {"play data without fade", [&] { return SoundPlayData().AddFade(nullptr); },
       "ERROR:NULL param   FILE:soundplayadata LINE:56"},
      {"fade on a started play",
       [&] {
         SoundPlayData* play = new SoundPlayData;
         mAudio->Play("ok", play);
         return play->AddFade(new FadeEffect(100, 0, 0, 1));
       },
       "ERROR:status is not stopped   FILE:soundplayadata LINE:62"},
      {"group without fade", [&] { return GroupPlayData().AddFade(nullptr); },
       "ERROR:NULL param   FILE:groupplaydata LINE:50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mScenario->ClearLog();
    const int playing = mManager->GetPlayingCount();
    const bool result = c.call();
    if (std::string(c.name) == "missing file") {
      EXPECT_TRUE(result);  // registered, so that its references balance
    } else {
      EXPECT_FALSE(result);
    }
    if (c.logged) {
      EXPECT_EQ(mScenario->LogLines(), std::vector<std::string>{c.logged});
    } else {
      EXPECT_TRUE(mScenario->LogLines().empty());
    }
    if (std::string(c.name) != "fade on a started play" && std::string(c.name) != "fade past the end") {
      EXPECT_EQ(mManager->GetPlayingCount(), playing);
    }
  }
  // The missing file was registered once, so a single Unregister removes it.
  EXPECT_EQ(mAudio->GetState("missing"), 3);
  EXPECT_FALSE(mAudio->IsRegistered(""));
  mAudio->Unregister("missing");
  EXPECT_FALSE(mAudio->IsRegistered("missing"));
}

// Callbacks may stop or unregister the very sound that calls them.
TEST_F(AudioTest, CallbackMayStopOrUnregisterItsOwnSound) {
  // The first play of a has a callback 200 ms before the end of the half-second sound; a second
  // play of a and a looping play of b run alongside it. From inside the callback, either a is
  // stopped or both sounds are unregistered. The callback must fire exactly once; afterwards a is
  // at 3 and b at 1, or both are at 0.
  WriteSteady("sfx/a.ogg", 0.5);
  WriteSteady("sfx/b.ogg", 0.5);
  for (bool unregister : {false, true}) {
    SCOPED_TRACE(unregister ? "unregister" : "stop");
    mAudio->Register("sfx/a.ogg", false);
    mAudio->Register("sfx/b.ogg", false);
    TRecordingCallBack callback;
    callback.onComplete = [&](boost::shared_ptr<TSoundInstance>, TSoundPtr) {
      if (unregister) {
        mAudio->Unregister("a");
        mAudio->Unregister("b");
      } else {
        mAudio->StopNow("a");
      }
    };
    mAudio->Play("a", new SoundPlayData(false, &callback, 200));
    mAudio->Play("a", new SoundPlayData(false, nullptr, 0));
    mAudio->Play("b", new SoundPlayData(true, nullptr, 0));
    Run(600);
    EXPECT_EQ(callback.calls.size(), 1u);
    EXPECT_EQ(mAudio->GetState("a"), unregister ? 0 : 3);
    EXPECT_EQ(mAudio->GetState("b"), unregister ? 0 : 1);
    mAudio->Unregister("");
  }
}

}  // namespace
