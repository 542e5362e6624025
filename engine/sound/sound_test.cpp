/*
 * Plays encoded tones through a running sound manager and compares the captured output sample by
 * sample. It covers once-only effects, loops both in memory and streamed, queued follow-up sounds,
 * stopping, cache keys, asset-map loading, refused files and the rules for completion callbacks.
 * WriteTone writes a tone and returns its samples for comparison, and Run and RunUntil advance
 * playback. Callbacks run only in DispatchNotifications, a pass kept apart from the sweep that
 * parks finished streams; RunUntil with a final false stops short of dispatching.
 */
#include "engine/sound/sound.h"

#include <gtest/gtest.h>

#include "engine/platform/log.h"
#include "engine/sound/soundtest_testutil.h"

namespace {

using soundtest::FirstMismatch;
using soundtest::IsSilent;
using soundtest::SoundTest;
using soundtest::TRecordingCallBack;

// The capture rate, which turns seconds into frame counts in the comparisons below.
constexpr int kRate = 44100;

TEST_F(SoundTest, ShortEffectPlaysOnceAndItsCallbackRunsAtTheNextDispatch) {
  const std::vector<int16_t> effect = WriteTone("click.ogg", 0.5, 600);
  ASSERT_TRUE(StartManager());
  TSoundPtr sound = TSound::Get("click.ogg", true, 1000);
  ASSERT_TRUE(sound);
  TRecordingCallBack callback;
  // Frames captured before Play; the effect is compared from here on.
  const size_t start = CapturedFrames();
  boost::shared_ptr<TSoundInstance> instance = sound->Play(false);
  ASSERT_TRUE(instance);
  ASSERT_TRUE(instance->stream->HasBuffer());
  // A 0.5 s effect is shorter than the stream's buffer, so Play starts it as play-once.
  EXPECT_TRUE(instance->stream->IsPlayOnce());
  instance->SetCallBack(&callback, TSoundPtr());

  // The sweep parks the finished stream; only the dispatch tells the callback.
  ASSERT_GE(RunUntil([&] { return mManager->GetParkedCount() == 1; }, 5000, false), 0);
  // Parked but not yet dispatched, so no call has been made.
  EXPECT_TRUE(callback.calls.empty());
  mManager->DispatchNotifications();
  ASSERT_EQ(callback.calls.size(), 1u);
  EXPECT_EQ(callback.calls[0].instance, instance);
  EXPECT_FALSE(callback.calls[0].next);
  EXPECT_FALSE(instance->IsPlaying());
  // OnStreamDone took the instance out of the sound's set, and the dispatch released the parked
  // stream.
  EXPECT_EQ(sound->GetInstanceCount(), 0);
  EXPECT_EQ(mManager->GetParkedCount(), 0);
  EXPECT_EQ(mManager->GetPlayingCount(), 0);

  const std::vector<int16_t> captured = Captured();
  const size_t frames = effect.size() / 2;
  // -1 means no mismatch across all 22050 frames of the 0.5 s stereo tone.
  EXPECT_EQ(FirstMismatch(captured, start, effect, frames, 2), -1);
  // Everything captured after the effect is silent, so it played once.
  EXPECT_TRUE(IsSilent(captured, start + frames, captured.size() / 2 - start - frames, 2));
  // A further second brings no second call.
  Run(1000);
  EXPECT_EQ(callback.calls.size(), 1u);
}

// A looping sound, in memory (short) and decoded while it plays (streamed):
// the capture is the sound repeated, sample for sample. A loop longer than
// the buffer is read in halves and wraps to its start inside one.
TEST_F(SoundTest, LoopingSoundRepeatsWithoutASeam) {
  const std::vector<int16_t> shortLoop = WriteTone("loop.ogg", 0.7, 300);
  const std::vector<int16_t> longLoop = WriteTone("music.ogg", 5.0, 220);
  ASSERT_TRUE(StartManager());
  // Each case runs about 5.7 passes of the 0.7 s loop, or 2.2 passes of the 5 s streamed loop, so
  // each loop wraps at least twice.
  const struct {
    const char* name;
    bool preload;
    const std::vector<int16_t>& samples;
    int seconds;
  } cases[] = {
      {"loop.ogg", true, shortLoop, 4},
      {"loop.ogg", false, shortLoop, 4},
      {"music.ogg", false, longLoop, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.preload ? " preloaded" : " streamed"));
    TSoundPtr sound = TSound::Get(c.name, c.preload, 1001);
    ASSERT_TRUE(sound);
    TRecordingCallBack callback;
    const size_t start = CapturedFrames();
    boost::shared_ptr<TSoundInstance> instance = sound->Play(true);
    instance->SetCallBack(&callback, TSoundPtr());
    // 200 ms past the compared span, so the capture covers all of it.
    Run(c.seconds * 1000 + 200);
    EXPECT_TRUE(instance->IsPlaying());
    EXPECT_TRUE(callback.calls.empty());
    // seconds * kRate frames: 4 s is 176400 frames, compared with the tone repeated end to end.
    EXPECT_EQ(FirstMismatch(Captured(), start, c.samples, static_cast<size_t>(c.seconds) * kRate, 2), -1);
    instance->Stop();
    EXPECT_FALSE(instance->IsPlaying());
    Run(100);
  }
}

TEST_F(SoundTest, QueuedSoundFollowsWithoutAGapAndTheInstanceMovesToIt) {
  const std::vector<int16_t> first = WriteTone("first.ogg", 1.3, 500);
  const std::vector<int16_t> second = WriteTone("second.ogg", 1.5, 250);
  ASSERT_TRUE(StartManager());
  TSoundPtr a = TSound::Get("first.ogg", true, 1000);
  TSoundPtr b = TSound::Get("second.ogg", true, 1000);
  TRecordingCallBack callback;
  const size_t start = CapturedFrames();
  boost::shared_ptr<TSoundInstance> instance = a->Play(false);
  instance->SetCallBack(&callback, b);
  // Queued on the stream at once; the switch happens when the first sound ends.
  EXPECT_EQ(instance->nextSound, b);

  // The callback fires at the switch, with the instance still playing, now on b.
  ASSERT_GE(RunUntil([&] { return !callback.calls.empty(); }, 3000), 0);
  EXPECT_EQ(callback.calls[0].instance, instance);
  EXPECT_EQ(callback.calls[0].next, b);
  EXPECT_EQ(instance->GetSound(), b);
  EXPECT_TRUE(instance->IsPlaying());
  // The instance moved from a's set to b's.
  EXPECT_EQ(a->GetInstanceCount(), 0);
  EXPECT_EQ(b->GetInstanceCount(), 1);

  ASSERT_GE(RunUntil([&] { return !instance->IsPlaying(); }, 6000), 0);
  EXPECT_EQ(callback.calls.size(), 1u);  // a callback fires once per SetCallBack
  const std::vector<int16_t> captured = Captured();
  const size_t firstFrames = first.size() / 2;
  const size_t secondFrames = second.size() / 2;
  EXPECT_EQ(FirstMismatch(captured, start, first, firstFrames, 2), -1);
  // b starts on the frame right after a's last, 57330 frames (1.3 s) in, so there is no gap.
  EXPECT_EQ(FirstMismatch(captured, start + firstFrames, second, secondFrames, 2), -1);
  // Half a second of silence after b, which plays once.
  EXPECT_TRUE(IsSilent(captured, start + firstFrames + secondFrames, kRate / 2, 2));
}

TEST_F(SoundTest, QueuedSoundTakesOverALoopAtTheEndOfItsPass) {
  const std::vector<int16_t> loop = WriteTone("loop.ogg", 0.6, 300);
  const std::vector<int16_t> next = WriteTone("next.ogg", 0.5, 700);
  ASSERT_TRUE(StartManager());
  TSoundPtr a = TSound::Get("loop.ogg", true, 1001);
  TSoundPtr b = TSound::Get("next.ogg", true, 1001);
  TRecordingCallBack callback;
  const size_t start = CapturedFrames();
  boost::shared_ptr<TSoundInstance> instance = a->Play(true);
  // Lets the loop begin before b is queued, so the switch happens mid-loop.
  Run(100);
  instance->SetCallBack(&callback, b);
  ASSERT_GE(RunUntil([&] { return !callback.calls.empty(); }, 3000), 0);
  EXPECT_EQ(callback.calls[0].next, b);
  Run(3000);
  EXPECT_TRUE(instance->IsPlaying());
  // The loop finishes the pass it had begun, then the next sound follows and
  // loops in its place.
  const std::vector<int16_t> captured = Captured();
  const size_t loopFrames = loop.size() / 2;
  // Compared as if the loop had gone on for four passes; the first mismatch is where b took over.
  long mismatch = FirstMismatch(captured, start, loop, 4 * loopFrames, 2);
  ASSERT_GT(mismatch, 0);
  const size_t passes = static_cast<size_t>(mismatch) / loopFrames;
  // The switch falls on a pass boundary: a mismatch at 79380 frames, for example, is exactly 3
  // passes of the 26460-frame loop.
  EXPECT_EQ(static_cast<size_t>(mismatch) % loopFrames, 0u);
  EXPECT_GE(passes, 1u);
  // b then loops in its place: three of its passes match.
  EXPECT_EQ(FirstMismatch(captured, start + passes * loopFrames, next, 3 * next.size() / 2, 2), -1);
}

// A queued sound that nobody holds any more (its callback was deleted, which
// clears the instance's next sound) is not played: the instance stays with
// its own sound, and stopping it or its sound still stops it.
TEST_F(SoundTest, QueuedSoundThatIsGoneIsNotPlayed) {
  const std::vector<int16_t> first = WriteTone("first.ogg", 0.6, 300);
  WriteTone("next.ogg", 0.5, 700);
  ASSERT_TRUE(StartManager());
  for (bool loop : {true, false}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    TSoundPtr a = TSound::Get("first.ogg", true, 1001);
    const size_t start = CapturedFrames();
    boost::shared_ptr<TSoundInstance> instance = a->Play(loop);
    {
      TSoundPtr b = TSound::Get("next.ogg", true, 1001);
      auto callback = std::make_unique<TRecordingCallBack>();
      instance->SetCallBack(callback.get(), b);
      ASSERT_EQ(instance->nextSound, b);
    }
    Run(3000);
    // The instance never moved to the sound that was queued.
    EXPECT_EQ(instance->GetSound(), a);
    const std::vector<int16_t> captured = Captured();
    const size_t frames = first.size() / 2;
    if (loop) {
      EXPECT_TRUE(instance->IsPlaying());
      // Four uninterrupted passes of the loop.
      EXPECT_EQ(FirstMismatch(captured, start, first, 4 * frames, 2), -1);
      instance->Stop();
    } else {
      EXPECT_FALSE(instance->IsPlaying());
      EXPECT_EQ(FirstMismatch(captured, start, first, frames, 2), -1);
      // Played once, then silence up to the end of the capture.
      EXPECT_TRUE(IsSilent(captured, start + frames, CapturedFrames() - start - frames, 2));
    }
    EXPECT_FALSE(instance->IsPlaying());
    EXPECT_EQ(mManager->GetPlayingCount(), 0);
  }
}

TEST_F(SoundTest, ThreeInstancesStopOneByOne) {
  WriteTone("hum.ogg", 3.0, 200);
  ASSERT_TRUE(StartManager());
  TSoundPtr sound = TSound::Get("hum.ogg", false, 1001);
  std::vector<boost::shared_ptr<TSoundInstance>> instances;
  // Each Play gives an instance with a stream of its own in the manager.
  for (int i = 0; i < 3; ++i) instances.push_back(sound->Play(false));
  EXPECT_EQ(sound->GetInstanceCount(), 3);
  EXPECT_EQ(mManager->GetPlayingCount(), 3);
  for (int i = 0; i < 3; ++i) {
    instances[i]->Stop();
    EXPECT_FALSE(instances[i]->IsPlaying());
    // Stopping one instance removes it from the sound's set and from the manager's playing list,
    // and leaves the rest playing.
    EXPECT_EQ(sound->GetInstanceCount(), 2 - i);
    EXPECT_EQ(mManager->GetPlayingCount(), 2 - i);
    for (int j = i + 1; j < 3; ++j) EXPECT_TRUE(instances[j]->IsPlaying());
  }
}

// The cache key is "%s;%d;%d" of the name without its parameters, the preload
// flag and the group, which "?group=" overrides.
TEST_F(SoundTest, CacheKeyTakesTheGroupFromTheNameParameters) {
  WriteTone("fx/ding.ogg", 0.3, 900);
  ASSERT_TRUE(StartManager());
  // The parameter wins over the 1000 given as the argument.
  TSoundPtr sound = TSound::Get("fx/ding.ogg?group=1001", true, 1000);
  ASSERT_TRUE(sound);
  EXPECT_EQ(CastToSound(mCache.Find("fx/ding.ogg;1;1001")), sound);
  EXPECT_EQ(std::string(sound->GetName().CStr()), "fx/ding.ogg");
  EXPECT_EQ(sound->GetGroup(), 1001);
  // The same key returns the cached sound; a different preload flag or group makes a separate
  // sound.
  EXPECT_EQ(TSound::Get("fx/ding.ogg", true, 1001), sound);
  EXPECT_NE(TSound::Get("fx/ding.ogg", false, 1001), sound);
  EXPECT_NE(TSound::Get("fx/ding.ogg", true, 1000), sound);
  boost::shared_ptr<TSoundInstance> instance = sound->Play(false);
  // Instances play in their sound's group.
  EXPECT_EQ(instance->GetGroup(), 1001);
  EXPECT_FALSE(TSound::Get("", true, 1000));
  EXPECT_STREQ(sound->GetClassName(), "TSound");
  EXPECT_TRUE(sound->IsKindOf(TAsset::ClassId()));
}

TEST_F(SoundTest, AssetMapLoadsOggFilesAsSounds) {
  WriteTone("fx/bell.ogg", 0.3, 900);
  ASSERT_TRUE(StartManager());
  TAssetMap map;
  // The loader hands the name with its parameters to TSound::Get, which takes the group from it.
  map.AddAsset("fx/bell.ogg?group=1000");
  TSoundPtr sound = CastToSound(map.GetAsset("fx/bell.ogg?group=1000"));
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->GetGroup(), 1000);
  // The sound's own key, and the map's key: the map name and the group.
  EXPECT_EQ(CastToSound(mCache.Find("fx/bell.ogg;1;1000")), sound);
  EXPECT_EQ(CastToSound(mCache.Find("fx/bell.ogg?group=1000;0;1000")), sound);
  map.AddAsset("fx/bell.ogg");
  TSoundPtr plain = CastToSound(map.GetAsset("fx/bell.ogg"));
  ASSERT_TRUE(plain);
  // Without a parameter, the loader's group of -1 stays.
  EXPECT_EQ(plain->GetGroup(), -1);
  EXPECT_EQ(CastToSound(mCache.Find("fx/bell.ogg;1;-1")), plain);
  EXPECT_EQ(CastToSound(mCache.Find("fx/bell.ogg;0;0")), plain);
}

// ".spx" names the sound kind too; no data source reads that format, so the
// sound layer refuses it in its own words.
TEST_F(SoundTest, AssetMapHandsSpxFilesToTheSoundKind) {
  WriteTone("fx/chime.spx", 0.3, 700);
  ASSERT_TRUE(StartManager());
  TAssetMap map;
  TLogCapture log;
  // The bare name resolves to the .spx file, which has a registered loader but no data source that
  // reads it.
  map.AddAsset("fx/chime");
  EXPECT_TRUE(log.Contains("TSound::Get: No valid sound file found: fx/chime.spx"));
  EXPECT_TRUE(log.Contains("TAssetMap::AddAsset: Error loading fx/chime.spx"));
  EXPECT_FALSE(map.GetAsset("fx/chime"));
}

TEST_F(SoundTest, FileThatIsNotOggLogsAndPlaysNothing) {
  // 4096 bytes that are not Ogg, and an empty file.
  mFolder.Write("assets/bad.ogg", std::string(4096, 'x'));
  mFolder.Write("assets/empty.ogg", "");
  BuildFileMap();
  ASSERT_TRUE(StartManager());
  // "bad" finds bad.ogg by adding the extension, but the log line names the sound as it was asked
  // for.
  for (const char* name : {"bad.ogg", "bad", "empty.ogg"}) {
    for (bool preload : {true, false}) {
      SCOPED_TRACE(std::string(name) + (preload ? " preloaded" : " streamed"));
      TLogCapture log;
      EXPECT_FALSE(TSound::Get(name, preload, 1000));
      EXPECT_TRUE(log.Contains("OGG file could not be opened"));
      EXPECT_TRUE(log.Contains(std::string("TSound::Get: No valid sound file found: ") + name));
    }
  }
  TLogCapture log;
  EXPECT_FALSE(TSound::Get("missing.ogg", true, 1000));
  // A missing file fails before any Ogg parsing, so only the sound layer's line appears.
  EXPECT_FALSE(log.Contains("OGG file could not be opened"));
  EXPECT_TRUE(log.Contains("TSound::Get: No valid sound file found: missing.ogg"));
  EXPECT_EQ(mManager->GetPlayingCount(), 0);
}

TEST_F(SoundTest, PlayWithoutASoundManagerLogsAndGivesNothing) {
  WriteTone("click.ogg", 0.2, 600);
  TSoundPtr sound = TSound::Get("click.ogg", true, 1000);
  ASSERT_TRUE(sound);
  TLogCapture log;
  // Without a manager the file still loads, but Play refuses.
  EXPECT_FALSE(sound->Play(false));
  EXPECT_TRUE(log.Contains("No Sound Manager"));
}

// A sound made without a file has nothing to play, with or without a manager.
TEST_F(SoundTest, SoundWithoutAFileLogsAndPlaysNothing) {
  ASSERT_TRUE(StartManager());
  // Create caches a sound that has no source; Play stops on that before it looks for a manager.
  TSoundPtr sound = TSound::Create("nothing;1;1000");
  ASSERT_TRUE(sound);
  EXPECT_EQ(TSound::Find("nothing;1;1000"), sound);
  TLogCapture log;
  EXPECT_FALSE(sound->Play(true));
  EXPECT_TRUE(log.Contains("Play of uninitialized sound"));
  EXPECT_FALSE(log.Contains("No Sound Manager"));
  EXPECT_EQ(sound->GetLength(), 0.0f);
  EXPECT_EQ(mManager->GetPlayingCount(), 0);
}

TEST_F(SoundTest, DestroyingASoundStopsItsInstancesWithoutCallbacks) {
  WriteTone("hum.ogg", 1.0, 200);
  ASSERT_TRUE(StartManager());
  TRecordingCallBack callback;
  boost::shared_ptr<TSoundInstance> instance;
  {
    TSoundPtr sound = TSound::Get("hum.ogg", true, 1000);
    instance = sound->Play(false);
    // Its handle is dropped at once, so only the sound's set keeps track of this looping instance.
    sound->Play(true)->SetCallBack(&callback, TSoundPtr());
    instance->SetCallBack(&callback, TSoundPtr());
    Run(200);
  }
  // The sound's destructor detached the callbacks and stopped both instances, and the instance's
  // link back to the sound is empty.
  EXPECT_FALSE(instance->IsPlaying());
  EXPECT_FALSE(instance->GetSound());
  EXPECT_EQ(mManager->GetPlayingCount(), 0);
  // Well past the end of the 1 s tone, and still no call.
  Run(3000);
  EXPECT_TRUE(callback.calls.empty());
}

TEST_F(SoundTest, DeletedCallbackIsNeverCalled) {
  WriteTone("click.ogg", 0.4, 600);
  ASSERT_TRUE(StartManager());
  TSoundPtr sound = TSound::Get("click.ogg", true, 1000);
  boost::shared_ptr<TSoundInstance> instance = sound->Play(false);
  auto callback = std::make_unique<TRecordingCallBack>();
  instance->SetCallBack(callback.get(), TSoundPtr());
  EXPECT_EQ(instance->callBack, callback.get());
  callback.reset();
  // Deleting the callback cleared the instance's link to it.
  EXPECT_EQ(instance->callBack, nullptr);
  ASSERT_GE(RunUntil([&] { return !instance->IsPlaying(); }, 4000), 0);  // no call into freed memory
}

TEST_F(SoundTest, CallbackSetAfterTheEndStillRunsAtTheNextDispatch) {
  WriteTone("click.ogg", 0.3, 600);
  ASSERT_TRUE(StartManager());
  TSoundPtr sound = TSound::Get("click.ogg", true, 1000);
  boost::shared_ptr<TSoundInstance> instance = sound->Play(false);
  // Played out before any callback was set.
  ASSERT_GE(RunUntil([&] { return !instance->IsPlaying(); }, 4000), 0);
  TRecordingCallBack callback;
  // SetCallBack builds a parked stream for the ended instance, and the next dispatch delivers the
  // call.
  instance->SetCallBack(&callback, TSoundPtr());
  EXPECT_TRUE(callback.calls.empty());
  mManager->DispatchNotifications();
  ASSERT_EQ(callback.calls.size(), 1u);
  EXPECT_EQ(callback.calls[0].instance, instance);
  EXPECT_EQ(mManager->GetPlayingCount(), 0);
}

// Callbacks that play and stop sounds while the dispatch walks its lists.
TEST_F(SoundTest, CallbacksMayPlayAndStopSoundsDuringTheDispatch) {
  WriteTone("a.ogg", 1.2, 400);
  WriteTone("b.ogg", 0.4, 800);
  ASSERT_TRUE(StartManager());
  TSoundPtr a = TSound::Get("a.ogg", true, 1000);
  TSoundPtr b = TSound::Get("b.ogg", true, 1000);
  // Two chained instances switch in the same sweep, so both notifications are
  // pending in one dispatch; the first callback stops the other instance and
  // starts a new sound.
  boost::shared_ptr<TSoundInstance> one = a->Play(false);
  boost::shared_ptr<TSoundInstance> two = a->Play(false);
  TRecordingCallBack callback;
  boost::shared_ptr<TSoundInstance> started;
  // Only the first completion acts. It stops the other instance, whose notification may still be
  // pending in the same dispatch.
  callback.onComplete = [&](boost::shared_ptr<TSoundInstance> instance, TSoundPtr) {
    if (started) return;
    (instance == one ? two : one)->Stop();
    started = b->Play(false);
  };
  one->SetCallBack(&callback, b);
  two->SetCallBack(&callback, b);
  ASSERT_GE(RunUntil([&] { return started != nullptr; }, 3000), 0);
  EXPECT_TRUE(started->IsPlaying());
  // Exactly one of the two went on to b; the other was stopped.
  EXPECT_EQ(static_cast<int>(one->IsPlaying()) + static_cast<int>(two->IsPlaying()), 1);
  ASSERT_GE(RunUntil([&] { return mManager->GetPlayingCount() == 0; }, 6000), 0);
}

TEST_F(SoundTest, DestroyingTheManagerCallsNoCallbacks) {
  WriteTone("hum.ogg", 1.0, 200);
  ASSERT_TRUE(StartManager());
  TSoundPtr sound = TSound::Get("hum.ogg", true, 1000);
  TRecordingCallBack callback;
  boost::shared_ptr<TSoundInstance> playing = sound->Play(true);
  playing->SetCallBack(&callback, TSoundPtr());
  boost::shared_ptr<TSoundInstance> parked = sound->Play(false);
  parked->SetCallBack(&callback, TSoundPtr());
  ASSERT_GE(RunUntil([&] { return mManager->GetParkedCount() == 1; }, 4000, false), 0);  // swept, not dispatched
  // The parked stream's notification was never dispatched; deleting the manager must not deliver
  // it, nor one for the looping instance.
  delete mManager;
  mManager = nullptr;
  mRecord->soundManager = nullptr;
  EXPECT_TRUE(callback.calls.empty());
  // Both instances stop along with the manager.
  EXPECT_FALSE(playing->IsPlaying());
  EXPECT_FALSE(parked->IsPlaying());
}

}  // namespace
