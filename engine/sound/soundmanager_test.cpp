/*
 * Drives TSoundManager through the SoundTest fixture: a simulated machine whose sound calls can be
 * made to fail, helpers that let time pass, and a capture of the played output as interleaved
 * two-channel frames. The tests cover start-up and its failures, playback without a device, volume
 * in hundredths of a decibel, pause and deactivation, lost and refused buffers, streaming longer
 * sounds, and sharing streams with the real sound thread.
 */
#include "engine/sound/soundmanager.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/platform/log.h"
#include "engine/sound/soundtest_testutil.h"

namespace {

using soundtest::FirstMismatch;
using soundtest::IsSilent;
using soundtest::SoundTest;
using soundtest::TRecordingCallBack;

constexpr int kRate = 44100;

// Starts at 1, a value no assertion here expects, so a GetVolume that writes nothing fails the
// comparison.
win32::LONG DeviceVolume(const boost::shared_ptr<TSoundInstance>& instance) {
  win32::LONG volume = 1;
  EXPECT_EQ(instance->stream->GetBuffer()->GetVolume(&volume), dsound::DS_OK);
  return volume;
}

// The second CreateSoundManager must hand back the same manager and device, since Init answers
// true at once after a success.
TEST_F(SoundTest, CreateSoundManagerMakesOneManagerAndInitRunsOnce) {
  EXPECT_EQ(mPlatform->GetSoundManager(), nullptr);
  EXPECT_TRUE(mPlatform->CreateSoundManager());
  mManager = mPlatform->GetSoundManager();
  ASSERT_NE(mManager, nullptr);
  EXPECT_TRUE(mManager->IsInitialized());
  EXPECT_TRUE(mManager->IsThreadRunning());
  dsound::IDirectSound* device = mManager->GetDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(mPlatform->CreateSoundManager());
  EXPECT_EQ(mPlatform->GetSoundManager(), mManager);
  EXPECT_EQ(mManager->GetDevice(), device);
}

// Each failing call of the start-up is logged with its call site; the
// manager stays off, and a retry starts no second thread.
TEST_F(SoundTest, FailedInitLogsTheCallSiteAndARetryKeepsOneThread) {
  // knob points to a member of dsound::Knobs, so one loop body can arm a different start-up
  // failure per case through Machine().Sound().*c.knob.
  struct Case {
    const char* name;
    win32::HRESULT dsound::Knobs::*knob;
    win32::HRESULT result;
    const char* line;
  };
  const Case cases[] = {
      {"no device", &dsound::Knobs::failDirectSoundCreate, dsound::DSERR_NODRIVER,
       "DX Error:  (0x88780078), File soundmanager, Line 163"},
      {"cooperative level", &dsound::Knobs::failSetCooperativeLevel, dsound::DSERR_INVALIDPARAM,
       "DX Error:  (0x80070057), File soundmanager, Line 178"},
      {"primary buffer", &dsound::Knobs::failCreatePrimaryBuffer, static_cast<win32::HRESULT>(0x8876017Cu),
       "DX Error:  (0x8876017c), File soundmanager, Line 183"},
  };
  int outOfVideoMemory = 0;
  TPlatform::SetOutOfVideoMemoryHook([&] { ++outOfVideoMemory; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine().ResetSound();
    Machine().Sound().*c.knob = c.result;
    TLogCapture log;
    // A fresh manager is placed in the platform record by hand, so that GetSoundManager and
    // TSoundLock find it.
    mManager = new TSoundManager;
    mRecord->soundManager = mManager;
    EXPECT_FALSE(mManager->Init());
    EXPECT_TRUE(log.Contains(c.line));
    EXPECT_FALSE(mManager->IsInitialized());
    EXPECT_EQ(mManager->GetDevice(), nullptr);
    const win32::HANDLE thread = mManager->GetState()->thread;
    EXPECT_TRUE(mManager->IsThreadRunning());
    // The thread started by the first failing Init keeps running; the same handle must survive
    // this second failure and the final success.
    EXPECT_FALSE(mManager->Init());
    EXPECT_EQ(mManager->GetState()->thread, thread);
    Machine().ResetSound();
    EXPECT_TRUE(mManager->Init());  // the machine got better: sound comes up
    EXPECT_EQ(mManager->GetState()->thread, thread);
    delete mManager;
    mManager = nullptr;
    mRecord->soundManager = nullptr;
  }
  TPlatform::SetOutOfVideoMemoryHook(nullptr);
  EXPECT_EQ(outOfVideoMemory, 2);  // once per failed Init
}

// With no sound device sounds play silently by their clocks: they end after
// their length and their callbacks run; a looping one goes on.
TEST_F(SoundTest, WithoutADeviceSoundsEndAfterTheirLengthAndLoopsGoOn) {
  WriteTone("click.ogg", 0.8, 600);
  WriteTone("long.ogg", 3.2, 300);
  // Init fails at DirectSoundCreate, yet Get and Play still work and the streams run without
  // buffers.
  Machine().SetNoSoundDevice(true);
  EXPECT_FALSE(StartManager());
  EXPECT_TRUE(mScenario->LogContains("DX Error:  (0x88780078), File soundmanager, Line 163"));
  TSoundPtr click = TSound::Get("click.ogg", true, 1000);
  TSoundPtr music = TSound::Get("long.ogg", false, 1001);
  ASSERT_TRUE(click && music);
  TRecordingCallBack clickDone;
  TRecordingCallBack musicDone;
  TRecordingCallBack loopDone;
  boost::shared_ptr<TSoundInstance> effect = click->Play(false);
  ASSERT_TRUE(effect);
  EXPECT_FALSE(effect->stream->HasBuffer());
  effect->SetCallBack(&clickDone, TSoundPtr());
  music->Play(false)->SetCallBack(&musicDone, TSoundPtr());
  boost::shared_ptr<TSoundInstance> loop = click->Play(true);
  loop->SetCallBack(&loopDone, TSoundPtr());
  const uint64_t start = win32::clock::NowMs();
  ASSERT_GE(RunUntil([&] { return !musicDone.calls.empty(); }, 6000), 0);
  ASSERT_EQ(clickDone.calls.size(), 1u);
  // Ended after its length, at the next sweep (at most the refill interval
  // and one thread period later).
  const uint64_t clickEnd = clickDone.calls[0].atMs - start;
  const uint64_t musicEnd = musicDone.calls[0].atMs - start;
  EXPECT_GE(clickEnd, 800u);
  EXPECT_LE(clickEnd, 800u + 600u);
  EXPECT_GE(musicEnd, 3200u);
  EXPECT_LE(musicEnd, 3200u + 600u);
  // The looping click has run past its 0.8 seconds several times without a callback.
  EXPECT_TRUE(loopDone.calls.empty());
  EXPECT_TRUE(loop->IsPlaying());
  loop->Stop();
  EXPECT_EQ(loopDone.calls.size(), 1u);  // a stop ends the instance too
}

// A 0.6-second tone plays 300 ms, waits 3 s paused, then about 300 ms remain, so the end must come
// 300 to 900 ms after resuming.
TEST_F(SoundTest, PausedSoundWithoutADeviceWaitsWithItsClock) {
  WriteTone("click.ogg", 0.6, 600);
  Machine().SetNoSoundDevice(true);
  EXPECT_FALSE(StartManager());
  TSoundPtr sound = TSound::Get("click.ogg", true, 1000);
  boost::shared_ptr<TSoundInstance> instance = sound->Play(false);
  Run(300);
  instance->Pause(true);
  Run(3000);
  EXPECT_TRUE(instance->IsPlaying());
  instance->Pause(false);
  const int rest = RunUntil([&] { return !instance->IsPlaying(); }, 2000);
  EXPECT_GE(rest, 300);
  EXPECT_LE(rest, 300 + 600);
}

// Out-of-range values are clamped: 1.5 reads like 1.0 and -1.0 like 0.0.
TEST_F(SoundTest, VolumeIsSetInHundredthsOfADecibel) {
  WriteTone("hum.ogg", 1.0, 200);
  ASSERT_TRUE(StartManager());
  TSoundPtr sound = TSound::Get("hum.ogg", true, 1000);
  boost::shared_ptr<TSoundInstance> instance = sound->Play(true);
  const struct {
    float volume;
    win32::LONG expected;
  } cases[] = {{1.0f, 0}, {0.5f, -2500}, {0.01f, -4950}, {0.0f, -10000}, {1.5f, 0}, {-1.0f, -10000}, {0.9f, -500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume);
    instance->SetVolume(c.volume);
    EXPECT_EQ(DeviceVolume(instance), c.expected);
  }
}

// Group volumes multiply with the global volume; each instance keeps its own
// share through group, global and activity changes.
TEST_F(SoundTest, GroupVolumesMultiplyAndInstancesKeepTheirOwnShare) {
  WriteTone("hum.ogg", 1.0, 200);
  ASSERT_TRUE(StartManager());
  mManager->SetVolume(0.8f);
  mManager->SetGroupVolume(1001, 0.5f);
  EXPECT_FLOAT_EQ(mManager->GetGroupVolume(1001), 0.4f);
  EXPECT_FLOAT_EQ(mManager->GetGroupVolume(-1), 0.8f);
  EXPECT_FLOAT_EQ(mManager->GetGroupVolume(7), 0.8f);
  TSoundPtr sound = TSound::Get("hum.ogg", true, 1001);
  boost::shared_ptr<TSoundInstance> plain = sound->Play(true);
  boost::shared_ptr<TSoundInstance> quiet = sound->Play(true);
  TSoundPtr effectSound = TSound::Get("hum.ogg", true, 1000);
  boost::shared_ptr<TSoundInstance> effect = effectSound->Play(true);
  EXPECT_EQ(DeviceVolume(plain), -3000);  // 0.4
  EXPECT_EQ(DeviceVolume(effect), -999);  // 0.8f lies a hair below 0.8
  quiet->SetVolume(0.2f);  // half the group's volume
  EXPECT_EQ(DeviceVolume(quiet), -4000);
  mManager->SetGroupVolume(1001, 1.0f);
  EXPECT_EQ(DeviceVolume(plain), -999);  // 0.8
  EXPECT_EQ(DeviceVolume(quiet), -3000);  // 0.8 x 0.5
  mManager->SetVolume(0.5f);
  EXPECT_EQ(DeviceVolume(quiet), -3750);  // 0.5 x 0.5
  // Deactivating then reactivating, and a pause then resume, must leave the device level
  // unchanged.
  mManager->SetActive(false);
  mManager->SetActive(true);
  EXPECT_EQ(DeviceVolume(quiet), -3750);
  quiet->Pause(true);
  quiet->Pause(false);
  EXPECT_EQ(DeviceVolume(quiet), -3750);
  // plain follows the global change too: 0.5 x 1.0.
  EXPECT_EQ(DeviceVolume(plain), -2500);
}

// A paused or suspended stream stands still with equal play and write
// positions; it has not finished.
TEST_F(SoundTest, PausedAndSuspendedSoundsAreNotTakenForFinished) {
  // WriteTone returns the interleaved samples it wrote, the reference for the output checks.
  const std::vector<int16_t> effect = WriteTone("click.ogg", 0.6, 600);
  ASSERT_TRUE(StartManager());
  TSoundPtr sound = TSound::Get("click.ogg", true, 1000);
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "paused by the game" : "suspended on deactivation");
    TRecordingCallBack callback;
    const size_t start = CapturedFrames();
    boost::shared_ptr<TSoundInstance> instance = sound->Play(false);
    instance->SetCallBack(&callback, TSoundPtr());
    Run(200);
    if (way == 0) instance->Pause(true);
    else mManager->SetActive(false);
    const size_t pausedAt = CapturedFrames();
    Run(4000);
    EXPECT_TRUE(callback.calls.empty());
    EXPECT_TRUE(instance->IsPlaying());
    EXPECT_TRUE(IsSilent(Captured(), pausedAt, CapturedFrames() - pausedAt, 2));
    const size_t resumedAt = CapturedFrames();
    if (way == 0) instance->Pause(false);
    else mManager->SetActive(true);
    ASSERT_GE(RunUntil([&] { return !callback.calls.empty(); }, 4000), 0);
    // The rest of the sound follows where it stopped.
    const std::vector<int16_t> captured = Captured();
    // before is the frames played before the pause; the output from start must match that many
    // tone frames, and the output from resumedAt must match the samples from before * 2 onward,
    // two samples per frame.
    const size_t before = pausedAt - start;
    EXPECT_EQ(FirstMismatch(captured, start, effect, before, 2), -1);
    const std::vector<int16_t> rest(effect.begin() + static_cast<long>(before * 2), effect.end());
    EXPECT_EQ(FirstMismatch(captured, resumedAt, rest, rest.size() / 2, 2), -1);
  }
}

// Pause and suspension are separate states: activation must not restart a paused buffer, while a
// sound started during inactivity begins playing on activation.
TEST_F(SoundTest, GamePauseOutlastsDeactivation) {
  WriteTone("hum.ogg", 1.0, 200);
  ASSERT_TRUE(StartManager());
  TSoundPtr sound = TSound::Get("hum.ogg", true, 1000);
  boost::shared_ptr<TSoundInstance> instance = sound->Play(true);
  mManager->SetActive(false);
  EXPECT_TRUE(instance->stream->IsSuspended());
  instance->Pause(true);
  mManager->SetActive(true);
  EXPECT_TRUE(instance->stream->IsPaused());
  win32::DWORD status = 0;
  instance->stream->GetBuffer()->GetStatus(&status);
  EXPECT_EQ(status & dsound::DSBSTATUS_PLAYING, 0u);
  // A sound started while the application is inactive waits for activation.
  mManager->SetActive(false);
  boost::shared_ptr<TSoundInstance> late = sound->Play(false);
  EXPECT_TRUE(late->stream->IsSuspended());
  mManager->SetActive(true);
  late->stream->GetBuffer()->GetStatus(&status);
  EXPECT_NE(status & dsound::DSBSTATUS_PLAYING, 0u);
  EXPECT_TRUE(instance->stream->IsPaused());
}

// A device that refuses a stream's buffer leaves that sound silent; it still
// ends after its length and tells its callback.
TEST_F(SoundTest, RefusedStreamBufferLogsItsCallSiteAndTheSoundStillEnds) {
  WriteTone("click.ogg", 0.5, 600);
  ASSERT_TRUE(StartManager());
  TSoundPtr sound = TSound::Get("click.ogg", true, 1000);
  const struct {
    win32::HRESULT dsound::Knobs::*knob;
    const char* line;
  } cases[] = {
      {&dsound::Knobs::failCreateSecondaryBuffer, "DX Error:  (0x80004005), File soundstream, Line 233"},
      {&dsound::Knobs::failQueryNotify, "DX Error:  (0x80004005), File soundstream, Line 252"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Machine().ResetSound();
    // Every case starts from a reset machine with only its own knob failing with DSERR_GENERIC.
    Machine().Sound().*c.knob = dsound::DSERR_GENERIC;
    TLogCapture log;
    TRecordingCallBack callback;
    boost::shared_ptr<TSoundInstance> instance = sound->Play(false);
    ASSERT_TRUE(instance);
    EXPECT_FALSE(instance->stream->HasBuffer());
    EXPECT_TRUE(log.Contains(c.line));
    instance->SetCallBack(&callback, TSoundPtr());
    // The 0.5-second tone has no buffer, yet must end 500 to 1100 ms after being played.
    const int took = RunUntil([&] { return !callback.calls.empty(); }, 3000);
    EXPECT_GE(took, 500);
    EXPECT_LE(took, 500 + 600);
  }
}

// A lost buffer cannot be refilled: the sound ends and says so.
TEST_F(SoundTest, LostBufferEndsItsSound) {
  WriteTone("hum.ogg", 1.0, 200);
  ASSERT_TRUE(StartManager());
  TSoundPtr sound = TSound::Get("hum.ogg", true, 1000);
  TRecordingCallBack callback;
  boost::shared_ptr<TSoundInstance> instance = sound->Play(true);
  instance->SetCallBack(&callback, TSoundPtr());
  Run(300);
  TLogCapture log;
  // All device buffers are lost 300 ms into a loop; the sound must still end, log its call site
  // and stop playing.
  Machine().LoseSoundBuffers();
  ASSERT_GE(RunUntil([&] { return !callback.calls.empty(); }, 3000), 0);
  EXPECT_TRUE(log.Contains("File soundstream, Line 409"));
  EXPECT_FALSE(instance->IsPlaying());
}

// A volume change restores a lost buffer; a looping sound then plays on
// instead of standing silent for ever, and one played once still ends.
TEST_F(SoundTest, LostBufferRestoredByAVolumeChangePlaysOn) {
  const std::vector<int16_t> hum = WriteTone("hum.ogg", 1.0, 200);
  ASSERT_TRUE(StartManager());
  TSoundPtr sound = TSound::Get("hum.ogg", true, 1000);
  TRecordingCallBack loopDone;
  TRecordingCallBack onceDone;
  boost::shared_ptr<TSoundInstance> loop = sound->Play(true);
  loop->SetCallBack(&loopDone, TSoundPtr());
  boost::shared_ptr<TSoundInstance> once = sound->Play(false);
  once->SetCallBack(&onceDone, TSoundPtr());
  Run(300);
  Machine().LoseSoundBuffers();
  // The volume changes come right after the loss, with no time let pass in between.
  loop->SetVolume(1.0f);
  once->SetVolume(1.0f);
  win32::DWORD status = 0;
  ASSERT_EQ(loop->stream->GetBuffer()->GetStatus(&status), dsound::DS_OK);
  EXPECT_EQ(status, dsound::DSBSTATUS_PLAYING | dsound::DSBSTATUS_LOOPING);
  ASSERT_GE(RunUntil([&] { return !onceDone.calls.empty(); }, 3000), 0);
  const size_t from = CapturedFrames();
  Run(2000);
  EXPECT_TRUE(loopDone.calls.empty());
  EXPECT_TRUE(loop->IsPlaying());
  // The refills go on: the last second is the loop again, sample for sample.
  const std::vector<int16_t> captured = Captured();
  // last is the first frame of the final second (kRate frames), which must lie after the
  // once-played sound ended.
  const size_t last = CapturedFrames() - kRate;
  ASSERT_GT(last, from);
  bool found = false;
  // Tries each frame offset into the tone; the first-sample check is a quick filter before the
  // full comparison of the tone's tail from that offset.
  for (size_t shift = 0; shift < hum.size() / 2 && !found; ++shift) {
    const std::vector<int16_t> rotated(hum.begin() + static_cast<long>(shift * 2), hum.end());
    found = captured[last * 2] == rotated[0] && FirstMismatch(captured, last, rotated, rotated.size() / 2, 2) == -1;
  }
  EXPECT_TRUE(found);
}

// A sound longer than the buffer streams through it and plays out whole.
TEST_F(SoundTest, LongSoundStreamsThroughTheBufferAndEnds) {
  const std::vector<int16_t> music = WriteTone("music.ogg", 3.3, 250);
  ASSERT_TRUE(StartManager());
  for (bool preload : {false, true}) {
    SCOPED_TRACE(preload ? "preloaded" : "streamed");
    TRecordingCallBack callback;
    const size_t start = CapturedFrames();
    TSoundPtr sound = TSound::Get("music.ogg", preload, 1001);
    boost::shared_ptr<TSoundInstance> instance = sound->Play(false);
    EXPECT_FALSE(instance->stream->IsPlayOnce());
    instance->SetCallBack(&callback, TSoundPtr());
    ASSERT_GE(RunUntil([&] { return !callback.calls.empty(); }, 8000), 0);
    const std::vector<int16_t> captured = Captured();
    // frames is the tone's length, interleaved samples / 2: about 145530 for 3.3 s at 44100 Hz, so
    // at least that plus 22050 frames must be captured.
    const size_t frames = music.size() / 2;
    EXPECT_EQ(FirstMismatch(captured, start, music, frames, 2), -1);
    EXPECT_TRUE(IsSilent(captured, start + frames, captured.size() / 2 - start - frames, 2));
    // Its last data and one half of silence played out before it ended.
    EXPECT_GE(captured.size() / 2 - start, frames + kRate / 2);
  }
}

// With the sound thread running, completion callbacks still run on the main
// thread, at a dispatch.
TEST_F(SoundTest, SoundThreadRefillsAndCallbacksRunOnTheMainThread) {
  const std::vector<int16_t> music = WriteTone("music.ogg", 2.6, 250);
  // StartManager(true) runs the real sound thread, so each step gives it a real moment while
  // advancing the test clock 10 ms.
  ASSERT_TRUE(StartManager(true));
  ASSERT_TRUE(mManager->IsThreadRunning());
  TRecordingCallBack callback;
  std::thread::id calledOn;
  callback.onComplete = [&](boost::shared_ptr<TSoundInstance>, TSoundPtr) { calledOn = std::this_thread::get_id(); };
  TSoundPtr sound = TSound::Get("music.ogg", false, 1001);
  boost::shared_ptr<TSoundInstance> instance = sound->Play(false);
  instance->SetCallBack(&callback, TSoundPtr());
  for (int t = 0; t < 10000 && callback.calls.empty(); t += 10) {
    win32::clock::Advance(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a real moment for the sound thread
    // Only here, on the test's thread, may the callback run; calledOn records the thread it ran
    // on.
    mManager->DispatchNotifications();
  }
  ASSERT_EQ(callback.calls.size(), 1u);
  EXPECT_EQ(calledOn, std::this_thread::get_id());
  EXPECT_EQ(callback.calls[0].instance, instance);
}

}  // namespace

namespace {

// The main thread plays, chains, pauses, stops and re-levels sounds, turns
// the application inactive and active and loses the buffers while the sound
// thread refills and switches them: nothing may crash or be lost.
TEST_F(SoundTest, MainThreadAndSoundThreadShareStreamsSafely) {
  WriteTone("a.ogg", 0.7, 400);
  WriteTone("b.ogg", 1.1, 800);
  ASSERT_TRUE(StartManager(true));
  TSoundPtr a = TSound::Get("a.ogg", true, 1000);
  TSoundPtr b = TSound::Get("b.ogg", false, 1001);
  TRecordingCallBack callback;
  std::vector<boost::shared_ptr<TSoundInstance>> instances;
  // Every 10th step plays a new instance: a (chained to b) when the step is a multiple of 20,
  // otherwise b, looping when the step is a multiple of 30.
  for (int step = 0; step < 400; ++step) {
    if (step % 10 == 0) {
      boost::shared_ptr<TSoundInstance> instance = (step % 20 == 0 ? a : b)->Play(step % 30 == 0);
      instance->SetCallBack(&callback, step % 20 == 0 ? b : TSoundPtr());
      instances.push_back(instance);
    }
    // Step 0 has already pushed one instance, so the modulus is never zero.
    boost::shared_ptr<TSoundInstance> some = instances[static_cast<size_t>(step * 7) % instances.size()];
    switch (step % 8) {
      case 0: some->Pause(true); break;
      case 1: some->Pause(false); break;
      case 2: some->SetVolume(0.3f); break;
      // Group 1001, b's group, takes the values 0, 0.5 and 1.0.
      case 3: mManager->SetGroupVolume(1001, (step % 3) / 2.0f); break;
      // Stops only at steps 4 and 364, the steps that are 4 mod 8 and 4 mod 45.
      case 4: if (step % 45 == 4) some->Stop(); break;
      case 5: mManager->SetActive(step % 2 == 0); break;
      // Loses the buffers only at steps 6 and 222.
      case 6: if (step % 54 == 6) Machine().LoseSoundBuffers(); break;
      // On steps that are multiples of 3 the callback is cleared instead.
      case 7: some->SetCallBack(step % 3 == 0 ? nullptr : &callback, TSoundPtr()); break;
    }
    // The instance holds its sound weakly, so it may answer a, b or empty.
    EXPECT_TRUE(some->GetSound() == a || some->GetSound() == b || !some->GetSound());
    win32::clock::Advance(10);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    mManager->DispatchNotifications();
  }
  // Ends active whatever case 5 last set, then stops every instance and gives the sweeps up to 400
  // steps to empty the playing list.
  mManager->SetActive(true);
  for (const auto& instance : instances) instance->Stop();
  for (int t = 0; t < 400 && mManager->GetPlayingCount() != 0; ++t) {
    win32::clock::Advance(10);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    mManager->DispatchNotifications();
  }
  EXPECT_EQ(mManager->GetPlayingCount(), 0);
  EXPECT_FALSE(callback.calls.empty());
}

}  // namespace
