// Test fixtures of the sound layer: Ogg files encoded by the tests
// themselves, and a platform on the scenario harness (virtual clock, headless
// backend capturing the mix as time moves) with a sound manager whose thread
// the test steps by hand.
#pragma once

#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>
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
#include "engine/platform/filemap.h"
#include "engine/platform/platform.h"
#include "engine/platform/testfolder_testutil.h"
#include "engine/sound/oggdatasource.h"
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
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, 0.3f) != 0) {
    ADD_FAILURE() << "vorbis_encode_init_vbr";
    vorbis_info_clear(&info);
    return out;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 20261214);
  ogg_packet header, commentHeader, codeHeader;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  ogg_page page;
  auto append = [&out](const ogg_page& p) {
    out.append(reinterpret_cast<const char*>(p.header), static_cast<size_t>(p.header_len));
    out.append(reinterpret_cast<const char*>(p.body), static_cast<size_t>(p.body_len));
  };
  while (ogg_stream_flush(&stream, &page) != 0) append(page);
  auto drain = [&]() {
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) append(page);
      }
    }
  };
  const size_t frames = pcm.size() / static_cast<size_t>(channels);
  for (size_t at = 0; at < frames;) {
    const int n = static_cast<int>(std::min<size_t>(1024, frames - at));
    float** buffer = vorbis_analysis_buffer(&dsp, n);
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < channels; ++c) buffer[c][i] = pcm[(at + i) * channels + c] / 32768.0f;
    }
    vorbis_analysis_wrote(&dsp, n);
    drain();
    at += static_cast<size_t>(n);
  }
  vorbis_analysis_wrote(&dsp, 0);
  drain();
  while (ogg_stream_flush(&stream, &page) != 0) append(page);
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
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
