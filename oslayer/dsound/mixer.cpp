#include "oslayer/dsound/mixer.h"

#include <algorithm>
#include <cmath>

#include "oslayer/win32/sync.h"

namespace dsound {

Voice::Voice(const void* owner, DWORD sampleRate, WORD channelCount, DWORD byteCount)
    : device(owner),
      rate(sampleRate),
      channels(channelCount),
      blockAlign(channelCount * 2u),
      bytes(byteCount),
      frames(byteCount / (channelCount * 2u)),
      samples(static_cast<size_t>(frames) * channelCount, 0) {}

DWORD Voice::WriteCursor() const {
  if (!playing) return PlayCursor();
  const uint64_t leadFrames = (uint64_t{rate} * Mixer::kPeriodMs + 999) / 1000;
  return static_cast<DWORD>((PlayCursor() + leadFrames * blockAlign) % bytes);
}

void Voice::StopPlaying(std::vector<HANDLE>& fired) {
  if (!playing) return;
  playing = false;
  for (const DSBPOSITIONNOTIFY& n : notifications) {
    if (n.dwOffset == DSBPN_OFFSETSTOP) fired.push_back(n.hEventNotify);
  }
}

void SignalEvents(const std::vector<HANDLE>& events) {
  for (HANDLE event : events) {
    if (event != nullptr) win32::SetEvent(event);
  }
}

float VolumeToGain(LONG volume) {
  if (volume <= DSBVOLUME_MIN) return 0.0f;
  return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

bool Mixer::OpenDevice() {
  std::lock_guard<std::mutex> device(mDeviceLock);
  if (mOpenCount == 0) {
    {
      std::lock_guard<std::mutex> guard(mLock);
      mOutRate = kDefaultRate;
      mOutChannels = kDefaultChannels;
      mMasterGain = 1.0f;
    }
    if (!backend::GetBackend().OpenAudio(kDefaultRate, kDefaultChannels, this)) return false;
  }
  ++mOpenCount;
  return true;
}

void Mixer::CloseDevice() {
  std::lock_guard<std::mutex> device(mDeviceLock);
  if (mOpenCount == 0) return;
  if (--mOpenCount == 0) backend::GetBackend().CloseAudio();
}

bool Mixer::SetOutputFormat(int rate, int channels) {
  std::lock_guard<std::mutex> device(mDeviceLock);
  if (mOpenCount == 0) return false;
  int oldRate, oldChannels;
  {
    std::lock_guard<std::mutex> guard(mLock);
    if (rate == mOutRate && channels == mOutChannels) return true;
    oldRate = mOutRate;
    oldChannels = mOutChannels;
  }
  // The backend is closed and opened without our render lock held: closing
  // waits for a render in progress, which needs that lock.
  auto reopen = [this](int r, int c) {
    backend::GetBackend().CloseAudio();
    {
      std::lock_guard<std::mutex> guard(mLock);
      mOutRate = r;
      mOutChannels = c;
      for (auto& voice : mVoices) voice->phase = 0;  // phases count in output frames
    }
    return backend::GetBackend().OpenAudio(r, c, this);
  };
  if (reopen(rate, channels)) return true;
  reopen(oldRate, oldChannels);
  return false;
}

int Mixer::GetOutputRate() {
  std::lock_guard<std::mutex> guard(mLock);
  return mOutRate;
}

int Mixer::GetOutputChannels() {
  std::lock_guard<std::mutex> guard(mLock);
  return mOutChannels;
}

uint64_t Mixer::GetRenderedFrames() {
  std::lock_guard<std::mutex> guard(mLock);
  return mRenderedFrames;
}

void Mixer::SetMasterVolume(LONG volume) {
  std::lock_guard<std::mutex> guard(mLock);
  mMasterGain = VolumeToGain(volume);
}

void Mixer::AddVoice(std::shared_ptr<Voice> voice) {
  std::lock_guard<std::mutex> guard(mLock);
  mVoices.push_back(std::move(voice));
}

void Mixer::RemoveVoice(const Voice* voice) {
  std::shared_ptr<Voice> doomed;  // freed outside the lock
  std::lock_guard<std::mutex> guard(mLock);
  auto it = std::find_if(mVoices.begin(), mVoices.end(), [voice](const auto& v) { return v.get() == voice; });
  if (it == mVoices.end()) return;
  doomed = std::move(*it);
  mVoices.erase(it);
}

void Mixer::DetachDevice(const void* device) {
  std::vector<std::shared_ptr<Voice>> doomed;
  std::lock_guard<std::mutex> guard(mLock);
  for (auto it = mVoices.begin(); it != mVoices.end();) {
    if ((*it)->device != device) {
      ++it;
      continue;
    }
    (*it)->playing = false;
    (*it)->detached = true;
    doomed.push_back(std::move(*it));
    it = mVoices.erase(it);
  }
}

void Mixer::LoseAll() {
  std::lock_guard<std::mutex> guard(mLock);
  ++mLossGeneration;
  for (auto& voice : mVoices) {
    voice->playing = false;
    voice->lost = true;
    std::fill(voice->samples.begin(), voice->samples.end(), int16_t{0});
  }
}

uint64_t Mixer::GetLossGeneration() {
  std::lock_guard<std::mutex> guard(mLock);
  return mLossGeneration;
}

void Mixer::Render(int16_t* interleaved, size_t frames) {
  std::vector<HANDLE> fired;
  {
    std::lock_guard<std::mutex> guard(mLock);
    const size_t count = frames * static_cast<size_t>(mOutChannels);
    mMix.assign(count, 0.0f);
    for (auto& voice : mVoices) {
      if (voice->playing && !voice->lost) MixVoice(*voice, frames, fired);
    }
    for (size_t i = 0; i < count; ++i) {
      const float v = std::nearbyint(mMix[i] * mMasterGain);
      interleaved[i] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
    mRenderedFrames += frames;
  }
  // Outside the lock: whoever waits on these may call straight back into us.
  SignalEvents(fired);
}

namespace {

// Adds the events of the offsets that the play cursor reached while it moved
// `advanced` frames on from `start`: all the data before such an offset has
// been played. Returning to its own position takes a whole loop.
void CollectReached(const Voice& voice, uint64_t start, uint64_t advanced, std::vector<HANDLE>& fired) {
  if (advanced == 0) return;
  for (const DSBPOSITIONNOTIFY& n : voice.notifications) {
    if (n.dwOffset == DSBPN_OFFSETSTOP) continue;
    // The cursor moves a frame at a time; an offset inside a frame is reached at the frame's end.
    const uint64_t at = (n.dwOffset + uint64_t{voice.blockAlign} - 1) / voice.blockAlign % voice.frames;
    uint64_t distance = (at + voice.frames - start) % voice.frames;
    if (distance == 0) distance = voice.frames;
    if (distance <= advanced) fired.push_back(n.hEventNotify);
  }
}

}  // namespace

void Mixer::MixVoice(Voice& voice, size_t frames, std::vector<HANDLE>& fired) {
  const DWORD outRate = static_cast<DWORD>(mOutRate);
  const int outChannels = mOutChannels;
  const uint64_t start = voice.frame;
  uint64_t advanced = 0;
  bool ended = false;
  float* out = mMix.data();
  for (size_t j = 0; j < frames && !ended; ++j, out += outChannels) {
    // Linear interpolation between the current frame and the next one (the
    // buffer's start when looping; the last frame holds at the end).
    const DWORD next = voice.frame + 1 < voice.frames ? voice.frame + 1 : (voice.looping ? 0 : voice.frame);
    const int16_t* s0 = &voice.samples[static_cast<size_t>(voice.frame) * voice.channels];
    const int16_t* s1 = &voice.samples[static_cast<size_t>(next) * voice.channels];
    const float t = static_cast<float>(voice.phase) / static_cast<float>(outRate);
    float left = s0[0] + (s1[0] - s0[0]) * t;
    float right = voice.channels == 2 ? s0[1] + (s1[1] - s0[1]) * t : left;
    if (outChannels == 1) {
      out[0] += (left + right) * 0.5f * voice.gain;
    } else {
      out[0] += left * voice.gain;
      out[1] += right * voice.gain;
    }
    voice.phase += voice.rate;
    const DWORD step = voice.phase / outRate;
    voice.phase %= outRate;
    voice.frame += step;
    advanced += step;
    if (voice.frame >= voice.frames) {
      if (voice.looping) {
        voice.frame %= voice.frames;
      } else {
        // A buffer played once stops at its end with the cursor back at 0.
        advanced -= voice.frame - voice.frames;
        ended = true;
      }
    }
  }
  CollectReached(voice, start, advanced, fired);
  if (ended) {
    voice.frame = 0;
    voice.phase = 0;
    voice.StopPlaying(fired);
  }
}

Mixer& GetMixer() {
  static Mixer* mixer = new Mixer;  // the audio thread may outlive static destructors
  return *mixer;
}

}  // namespace dsound
