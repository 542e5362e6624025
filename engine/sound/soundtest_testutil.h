// Test fixtures of the sound layer: Ogg files encoded by the tests
// themselves, and a platform on the scenario harness (virtual clock, headless
// backend capturing the mix as time moves) with a sound manager whose thread
// the test steps by hand.
#pragma once

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/assetmanager.h"
#include "engine/platform/assetmap.h"
#include "engine/platform/enginescenario_testutil.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/platform.h"
#include "engine/platform/testfolder_testutil.h"
#include "engine/sound/oggdatasource.h"
#include "engine/sound/oggencoder.h"
#include "engine/sound/sound.h"
#include "engine/sound/soundcallback.h"
#include "engine/sound/soundinstance.h"
#include "engine/sound/soundmanager.h"
#include "oslayer/backend/headless/headlessbackend.h"
#include "oslayer/dsound/dsound.h"
#include "oslayer/win32/clock.h"

namespace soundtest {

// Interleaved 16-bit samples of a tone whose pitch and level move, so that
// any shift, gap or repeat shows in a comparison.
inline std::vector<int16_t> MakeTone(double seconds, int channels, int rate, double pitch) {
  const size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<int16_t> pcm(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double level = 6000.0 + 3000.0 * std::sin(2 * M_PI * 3.0 * t);
    for (int c = 0; c < channels; ++c) {
      const double phase = 2 * M_PI * (pitch + 40.0 * t) * t * (c == 0 ? 1.0 : 1.5) + 0.7;
      pcm[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          static_cast<int16_t>(level * std::sin(phase));
    }
  }
  return pcm;
}

// An Ogg Vorbis file of the samples, made with libvorbisenc.
inline std::string EncodeOgg(const std::vector<int16_t>& pcm, int channels, int rate) {
  std::string out;
  if (!EncodeOggVorbis(pcm.data(), pcm.size() / static_cast<size_t>(channels), channels, rate, 0.3f, 20261214, &out))
    ADD_FAILURE() << "EncodeOggVorbis";
  return out;
}

// What vorbisfile decodes from a file on disk: the reference the engine's
// output is compared with.
inline std::vector<int16_t> DecodeOggFile(const std::string& path) {
  std::vector<int16_t> pcm;
  OggVorbis_File file;
  if (ov_fopen(path.c_str(), &file) != 0) {
    ADD_FAILURE() << "ov_fopen " << path;
    return pcm;
  }
  char buffer[8192];
  int bitstream = 0;
  long n;
  while ((n = ov_read(&file, buffer, sizeof(buffer), 0, 2, 1, &bitstream)) > 0) {
    const size_t at = pcm.size();
    pcm.resize(at + static_cast<size_t>(n) / 2);
    std::memcpy(pcm.data() + at, buffer, static_cast<size_t>(n));
  }
  ov_clear(&file);
  return pcm;
}

// Records every completion it is told of.
class TRecordingCallBack : public TSoundCallBack {
 public:
  struct Call {
    boost::shared_ptr<TSoundInstance> instance;
    TSoundPtr next;
    uint64_t atMs;
  };
  void SoundComplete(boost::shared_ptr<TSoundInstance> instance, TSoundPtr next) override {
    calls.push_back({instance, next, win32::clock::NowMs()});
    if (onComplete) onComplete(instance, next);
  }
  std::vector<Call> calls;
  std::function<void(boost::shared_ptr<TSoundInstance>, TSoundPtr)> onComplete;
};

// A platform on the virtual clock and the headless backend, with the Ogg
// builder and the sound loader registered, and files in a temporary assets
// folder.
class SoundTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kStartMs = 1000;

  void SetUp() override {
    mScenario = std::make_unique<harness::EngineScenario>(kStartMs);
    mRecord = new TPlatformRecord;
    mRecord->assetManager = &mCache;
    mRecord->mainWindow = win32::HandleFromValue<win32::HWND>(0x104);
    mPlatform = new TPlatform(mRecord);
    RegisterSoundManagerFactory();
    RegisterOggDataSource();
  }

  void TearDown() override {
    delete mManager;
    mRecord->soundManager = nullptr;
    delete mPlatform;  // deletes the record
    TPlatform::SetSoundManagerFactory(nullptr);
    UnregisterSoundDataSourceBuilder("ogg");
    UnregisterAssetLoader("ogg");
    mScenario.reset();  // the real clock, the machine's knobs and no backend again
  }

  backend::HeadlessBackend& Machine() { return mScenario->Backend(); }
  // The mix captured so far (44100 Hz stereo once a manager is up).
  std::vector<int16_t> Captured() { return Machine().CapturedAudio(); }
  size_t CapturedFrames() { return Captured().size() / 2; }

  // The platform's sound manager; its thread only when asked for.
  bool StartManager(bool thread = false) {
    mManager = new TSoundManager;
    mManager->SetThreadEnabled(thread);
    mRecord->soundManager = mManager;
    return mManager->Init();
  }

  // Writes an Ogg file of a tone under assets/ and answers what it decodes to.
  std::vector<int16_t> WriteTone(const std::string& name, double seconds, double pitch, int channels = 2,
                                 int rate = 44100) {
    const std::string bytes = EncodeOgg(MakeTone(seconds, channels, rate, pitch), channels, rate);
    mFolder.Write("assets/" + name, bytes);
    BuildFileMap();
    return DecodeOggFile(mFolder.Path("assets/" + name));
  }

  // Moves virtual time on in 10 ms slices, sweeping every 50 ms as the sound
  // thread does and (unless told not to) dispatching once per slice as the
  // event pump does.
  void Run(int ms, bool dispatch = true) {
    for (int t = 0; t < ms; t += 10) {
      win32::clock::Advance(10);
      mElapsed += 10;
      if (mElapsed % TSoundManager::kThreadPeriodMs == 0) mManager->Update(true);
      if (dispatch) mManager->DispatchNotifications();
    }
  }
  // Runs until `done` holds; the milliseconds it took, or -1 past `limitMs`.
  int RunUntil(const std::function<bool()>& done, int limitMs, bool dispatch = true) {
    for (int t = 0; t <= limitMs; t += 10) {
      if (done()) return t;
      Run(10, dispatch);
    }
    return -1;
  }

  std::unique_ptr<harness::EngineScenario> mScenario;
  TTestFolder mFolder;
  TAssetManager mCache;
  TPlatformRecord* mRecord = nullptr;
  TPlatform* mPlatform = nullptr;
  TSoundManager* mManager = nullptr;
  uint64_t mElapsed = 0;
};

// Where the sound's samples differ from the capture from frame `start` on
// (frames `count` long, the sound repeated when looping); -1 when they match.
inline long FirstMismatch(const std::vector<int16_t>& captured, size_t start, const std::vector<int16_t>& sound,
                          size_t count, int channels) {
  const size_t soundFrames = sound.size() / static_cast<size_t>(channels);
  for (size_t i = 0; i < count; ++i) {
    for (int c = 0; c < channels; ++c) {
      const size_t at = (start + i) * static_cast<size_t>(channels) + static_cast<size_t>(c);
      const size_t from = (i % soundFrames) * static_cast<size_t>(channels) + static_cast<size_t>(c);
      if (at >= captured.size() || captured[at] != sound[from]) return static_cast<long>(i);
    }
  }
  return -1;
}

// Whether the capture is silent over [start, start + count) frames.
inline bool IsSilent(const std::vector<int16_t>& captured, size_t start, size_t count, int channels) {
  for (size_t i = start * channels; i < (start + count) * channels && i < captured.size(); ++i) {
    if (captured[i] != 0) return false;
  }
  return true;
}

}  // namespace soundtest
