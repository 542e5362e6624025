#include "Framework/src/audio/playlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Framework/src/frameworktest_testutil.h"
#include "Framework/src/audio/soundgroup.h"
#include "Framework/src/audio/soundplayadata.h"
#include "engine/script/luatable.h"
#include "engine/script/script.h"

namespace {

using frameworktest::GainOfVolume;
using frameworktest::MeasuredGain;
using soundtest::IsSilent;

constexpr int kSubgroup = 2001;

class PlaylistTest : public frameworktest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    StartFramework(true);
    Ticks(1);
  }
  // A playlist described by the script table text.
  std::unique_ptr<Playlist> Make(const char* description) {
    mScript.DoLuaString((std::string("description = ") + description).c_str());
    std::unique_ptr<TLuaTable> table(mScript.GetGlobalTable("description"));
    return std::make_unique<Playlist>(table.get());
  }
  // The latest play of a track, or null.
  const SoundPlayData* LatestPlay(TStr key) {
    SoundGroup* group = mAudio->Find(key);
    return group && !group->plays.empty() ? group->plays.back() : nullptr;
  }
  int PlayCount(TStr key) {
    SoundGroup* group = mAudio->Find(key);
    return group ? group->GetPlayCount() : 0;
  }
  // A list of one 4 s track playing in group 1001, at volume 0.8, under the
  // list's subgroup.
  std::unique_ptr<Playlist> PlayingOneTrack() {
    WriteSteady("music/a.ogg", 4.0);
    auto list = Make("{timefadeout = 400, timecrossfade = 100, subgroup = 2001}");
    list->AddTrack("music/a.ogg?group=1001");
    mAudio->SetGroupVolume(1001, 0.8f);
    list->Play();
    Ticks(10);
    return list;
  }

  TScript mScript;
};

TEST_F(PlaylistTest, DescriptionGivesTheTimesAndTheSubgroup) {
  auto list = Make("{timefadeout = 700.9, timecrossfade = 2000, subgroup = 2001}");
  EXPECT_EQ(list->GetFadeOutTime(), 700);
  EXPECT_EQ(list->GetCrossFadeTime(), 2000);
  EXPECT_EQ(list->GetSubgroup(), 2001);
  auto empty = Make("{}");
  EXPECT_EQ(empty->GetFadeOutTime(), 0);
  EXPECT_EQ(empty->GetCrossFadeTime(), 0);
  EXPECT_EQ(empty->GetSubgroup(), 0);
  Playlist none(nullptr);
  EXPECT_EQ(none.GetSubgroup(), 0);
}

// Three tracks of 5 s with a 2 s cross-fade: each next track starts 2 s
// before the current one ends and rises while it falls; after the third
// comes the first again. The capture is the two tracks mixed at their
// volumes, sample for sample.
TEST_F(PlaylistTest, TracksAdvanceWithCrossFades) {
  const std::vector<int16_t> sounds[] = {WriteSteady("music/one.ogg", 5.0, 300), WriteSteady("music/two.ogg", 5.0, 500),
                                         WriteSteady("music/three.ogg", 5.0, 700)};
  auto list = Make("{timefadeout = 500, timecrossfade = 2000, subgroup = 2001}");
  for (const char* path : {"music/one.ogg?group=1001", "music/two.ogg?group=1001", "music/three.ogg?group=1001"}) {
    list->AddTrack(path);
  }
  ASSERT_EQ(list->GetTracks(), (std::vector<TStr>{"one", "two", "three"}));
  EXPECT_EQ(mAudio->GetParentGroup(kSubgroup), 1001);
  const TStr keys[] = {"one", "two", "three"};

  struct Start {
    int track;
    uint32_t now;
    size_t frame;
  };
  // After each tick: where the capture stands and each track's volume.
  struct Mark {
    size_t frame;
    float applied[3];
  };
  std::vector<Start> starts = {{0, Now(), CapturedFrames()}};
  std::vector<Mark> marks;
  list->Play();
  EXPECT_TRUE(list->IsPlaying());
  while (starts.size() < 4) {
    const Start current = starts.back();
    const int next = (current.track + 1) % 3;
    const SoundPlayData* before = LatestPlay(keys[next]);
    Ticks(1);
    Mark mark{CapturedFrames(), {0, 0, 0}};
    for (int k = 0; k < 3; ++k) mark.applied[k] = LatestPlay(keys[k]) ? LatestPlay(keys[k])->GetApplied() : 0.0f;
    marks.push_back(mark);
    if (LatestPlay(keys[next]) != before) {
      // The next track began on this tick, 2 s before the current one's end,
      // from silence.
      const uint32_t t = Now() - current.now;
      EXPECT_GE(t, 3000u);
      EXPECT_LT(t, 3000u + DeltaTime::kTickMs);
      EXPECT_EQ(mark.applied[next], 0.0f);
      starts.push_back({next, Now(), CapturedFrames()});
      continue;
    }
    // The current track: rising over its first 2 s, falling over its last 2 s.
    const uint32_t t = Now() - current.now;
    const float expected = t < 2000 ? t / 2000.0f : t < 3000 ? 1.0f : 1.0f - (t - 3000) / 2000.0f;
    EXPECT_NEAR(mark.applied[current.track], expected, 1e-6) << keys[current.track].CStr() << " at " << t;
  }
  EXPECT_EQ(starts[3].track, 0);
  EXPECT_EQ(mAudio->GetState("one"), 1);

  // Sample for sample, the capture is every started track at the gain of
  // the volume it had between two ticks.
  const std::vector<int16_t> captured = Captured();
  int checked = 0;
  for (size_t i = 0; i + 1 < marks.size(); ++i) {
    for (size_t f = marks[i].frame; f < marks[i + 1].frame; ++f) {
      for (size_t c = 0; c < 2; ++c) {
        float mix = 0;
        for (const Start& s : starts) {
          const std::vector<int16_t>& sound = sounds[s.track];
          if (f < s.frame || (f - s.frame) * 2 >= sound.size()) continue;
          mix += sound[(f - s.frame) * 2 + c] * GainOfVolume(marks[i].applied[s.track]);
        }
        ASSERT_NEAR(captured[f * 2 + c], std::nearbyint(mix), 1.0) << "frame " << f;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 2 * 44100 * 9);
}

// One track loops by itself, without a callback; its fades run again on
// every pass, so the volume dips to silence at each turn and rises again.
TEST_F(PlaylistTest, SingleTrackLoopsDippingAtEachTurn) {
  WriteSteady("music/only.ogg", 3.0);
  auto list = Make("{timefadeout = 500, timecrossfade = 500, subgroup = 2001}");
  list->AddTrack("music/only.ogg?group=1001");
  list->Play();
  const SoundPlayData* play = LatestPlay("only");
  ASSERT_NE(play, nullptr);
  EXPECT_TRUE(play->IsLooping());
  EXPECT_EQ(play->GetCallBack(), nullptr);
  uint32_t passStart = Now();
  int passes = 0;
  float lowest = 1, highest = 0;
  while (passes < 2) {
    Ticks(1);
    uint32_t t = Now() - passStart;
    if (t >= 3000) {  // the pass is re-timed on the tick that reaches its length
      passStart = Now();
      t = 0;
      ++passes;
    }
    const float expected = t < 500 ? t / 500.0f : t < 2500 ? 1.0f : 1.0f - (t - 2500) / 500.0f;
    ASSERT_EQ(LatestPlay("only"), play);
    EXPECT_NEAR(play->GetApplied(), expected, 1e-6) << t;
    if (t > 2900) lowest = std::min(lowest, play->GetApplied());
    if (passes == 1 && t > 500) highest = std::max(highest, play->GetApplied());
  }
  EXPECT_LT(lowest, 0.04f);
  EXPECT_EQ(highest, 1.0f);
  EXPECT_EQ(PlayCount("only"), 1);
  EXPECT_TRUE(play->GetInstance()->IsPlaying());
}

// Faded out shortly before the end of a pass, a looping track ends with the
// pass: it pauses there instead of coming round again.
TEST_F(PlaylistTest, SingleTrackFadedOutNearTheTurnPausesThere) {
  WriteSteady("music/only.ogg", 2.0);
  auto list = Make("{timefadeout = 1000, timecrossfade = 200, subgroup = 2001}");
  list->AddTrack("music/only.ogg?group=1001");
  const uint32_t start = Now();
  list->Play();
  while (Now() - start < 1700) Ticks(1);
  list->FadeOut();
  const SoundPlayData* play = LatestPlay("only");
  while (Now() - start < 2000) {
    Ticks(1);
    EXPECT_NEAR(play->GetApplied(), Now() - start < 2000 ? 1.0f - (Now() - start - 1712) / 288.0f : 0.0f, 1e-6);
  }
  EXPECT_EQ(play->GetState(), SoundPlayData::kPaused);
  EXPECT_EQ(play->GetApplied(), 0.0f);
  const size_t quiet = CapturedFrames();
  Run(1000);
  EXPECT_TRUE(IsSilent(Captured(), quiet, CapturedFrames() - quiet, 2));
}

TEST_F(PlaylistTest, TracksCannotBeAddedWhilePlayingNorEmptyOnes) {
  WriteSteady("music/a.ogg", 2.0);
  WriteSteady("music/b.ogg", 2.0);
  auto list = Make("{timecrossfade = 100, subgroup = 2001}");
  list->AddTrack("");
  list->AddTrack("music/a.ogg");
  list->Play();
  list->AddTrack("music/b.ogg");
  EXPECT_EQ(list->GetTracks(), std::vector<TStr>{"a"});
  EXPECT_FALSE(mAudio->IsRegistered("b"));
}

// A list without tracks plays nothing and everything else does nothing.
TEST_F(PlaylistTest, EmptyPlaylistPlaysNothing) {
  auto list = Make("{timecrossfade = 100, subgroup = 2001}");
  list->Play();
  list->Next();
  list->Pause();
  list->Resume();
  list->FadeOut();
  list->FadeTo(1, 0, 100);
  Run(200);
  EXPECT_EQ(mManager->GetPlayingCount(), 0);
  EXPECT_EQ(list->GetCurrentTrack(), TStr());
}

// Faded out, the list pauses silently at the end of the fade; resuming it
// keeps it paused; playing it again is heard from its first track, and the
// old parked play is gone, so nothing calls back into a callback since
// replaced.
TEST_F(PlaylistTest, FadedOutListStaysSilentUntilPlayedAgain) {
  WriteSteady("music/a.ogg", 4.0, 300);
  WriteSteady("music/b.ogg", 4.0, 600);
  auto list = Make("{timefadeout = 400, timecrossfade = 1000, subgroup = 2001}");
  list->AddTrack("music/a.ogg?group=1001");
  list->AddTrack("music/b.ogg?group=1001");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    list->Play();
    Ticks(round == 0 ? 20 : 200);  // the second time, past the first cross-fade
    const TStr current = list->GetCurrentTrack();
    list->FadeOut();
    EXPECT_FALSE(list->IsPlaying());
    EXPECT_TRUE(list->IsFadedOut());
    // The track before the current one (after a cross-fade) ends its own
    // fade-out first.
    Run(900);
    EXPECT_EQ(LatestPlay(current)->GetState(), SoundPlayData::kPaused);
    list->Resume();
    Run(100);
    EXPECT_EQ(mAudio->GetState(current), 2);
    size_t quiet = CapturedFrames();
    Run(200);
    EXPECT_TRUE(IsSilent(Captured(), quiet, CapturedFrames() - quiet, 2));

    list->Play();
    EXPECT_EQ(list->GetCurrentTrack(), TStr("a"));
    EXPECT_EQ(PlayCount(current), current == TStr("a") ? 1 : 0);
    EXPECT_EQ(LatestPlay("a")->GetState(), SoundPlayData::kPlaying);
    quiet = CapturedFrames();
    Run(800);
    EXPECT_FALSE(IsSilent(Captured(), quiet, CapturedFrames() - quiet, 2));
    // The new play's callback starts the second track a cross-fade before
    // the first one's end.
    Run(2400);
    EXPECT_EQ(list->GetCurrentTrack(), TStr("b"));
    EXPECT_EQ(LatestPlay("b")->GetState(), SoundPlayData::kPlaying);
    list->FadeOut();
    Run(600);
  }
}

// FadeTo ramps the playlist's subgroup as one; the tracks play on.
TEST_F(PlaylistTest, FadeToRampsTheSubgroupWithoutStoppingTheTracks) {
  auto list = PlayingOneTrack();
  const uint32_t start = Now();
  list->FadeTo(1.0f, 0.0f, 500);
  EXPECT_FLOAT_EQ(mManager->GetGroupVolume(kSubgroup), 0.8f);
  while (Now() - start < 600) {
    Ticks(1);
    const uint32_t t = Now() - start;
    const float expected = t < 500 ? (1.0f - t / 500.0f) * 0.8f : 0.0f;
    EXPECT_NEAR(mManager->GetGroupVolume(kSubgroup), expected, 1e-6) << t;
  }
  EXPECT_EQ(mAudio->GetGroupFadeCount(), 0);
  EXPECT_EQ(mAudio->GetState("a"), 1);
  const size_t quiet = CapturedFrames();
  Run(300);
  EXPECT_TRUE(IsSilent(Captured(), quiet, CapturedFrames() - quiet, 2));
  // Back up again: a list that is not playing is started.
  list->FadeOut();
  Run(500);
  list->FadeTo(0.0f, 1.0f, 200);
  EXPECT_TRUE(list->IsPlaying());
  Run(300);
  EXPECT_FLOAT_EQ(mManager->GetGroupVolume(kSubgroup), 0.8f);
}

// A fade of no length sets the subgroup's volume at once, without a report:
// a page that gives no fade time fades in no time.
TEST_F(PlaylistTest, FadeOfNoLengthSetsTheVolumeAtOnce) {
  auto list = PlayingOneTrack();
  mScenario->ClearLog();
  list->FadeTo(1.0f, 0.6f, 0);
  EXPECT_FLOAT_EQ(mManager->GetGroupVolume(kSubgroup), 0.48f);
  Ticks(3);
  EXPECT_FLOAT_EQ(mManager->GetGroupVolume(kSubgroup), 0.48f);
  EXPECT_EQ(mAudio->GetGroupFadeCount(), 0);
  EXPECT_FALSE(mScenario->LogContains("FILE:fadeeffect")) << testing::PrintToString(mScenario->LogLines());
  // And back up, from a list that is not playing.
  list->FadeOut();
  Run(500);
  list->FadeTo(0.0f, 1.0f, 0);
  EXPECT_TRUE(list->IsPlaying());
  EXPECT_FLOAT_EQ(mManager->GetGroupVolume(kSubgroup), 0.8f);
  EXPECT_FALSE(mScenario->LogContains("FILE:fadeeffect"));
}

// A list going away while another owner keeps its track registered leaves
// no play calling its callback.
TEST_F(PlaylistTest, PlaylistGoneWhileItsTrackStaysRegistered) {
  WriteSteady("music/a.ogg", 2.0);
  WriteSteady("music/b.ogg", 2.0);
  EXPECT_EQ(mAudio->Register("music/a.ogg?group=1001", true), TStr("a"));
  auto list = Make("{timecrossfade = 500, subgroup = 2001}");
  list->AddTrack("music/a.ogg?group=1001");
  list->AddTrack("music/b.ogg?group=1001");
  list->Play();
  Ticks(5);
  ASSERT_NE(LatestPlay("a")->GetCallBack(), nullptr);
  list.reset();
  EXPECT_TRUE(mAudio->IsRegistered("a"));
  EXPECT_FALSE(mAudio->IsRegistered("b"));
  EXPECT_EQ(LatestPlay("a")->GetCallBack(), nullptr);
  Run(2500);
  EXPECT_FALSE(mAudio->IsRegistered("b"));
}

}  // namespace
