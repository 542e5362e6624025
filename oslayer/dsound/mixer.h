// The software mixer behind every DirectSound buffer: it resamples each
// playing secondary buffer to the output rate, applies its volume, mixes and
// clips to 16 bits. The backend pulls from it (SDL's audio thread, or the
// thread that advances the virtual clock), so play cursors advance exactly as
// the output consumes data.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "oslayer/backend/backend.h"
#include "oslayer/dsound/dsound.h"

namespace dsound {

// One secondary buffer as the mixer sees it. Everything but the constants is
// guarded by the mixer's lock.
struct Voice {
  Voice(const void* owner, DWORD sampleRate, WORD channelCount, DWORD byteCount);

  const void* const device;  // the device object that made it
  const DWORD rate;
  const WORD channels;
  const DWORD blockAlign;
  const DWORD bytes;
  const DWORD frames;

  std::vector<int16_t> samples;  // interleaved, `frames` x `channels`
  bool playing = false;
  bool looping = false;
  bool lost = false;
  bool detached = false;  // its device is gone
  // The play cursor: `frame` plus `phase` / output rate of a frame.
  DWORD frame = 0;
  DWORD phase = 0;
  LONG volume = DSBVOLUME_MAX;
  float gain = 1.0f;
  std::vector<DSBPOSITIONNOTIFY> notifications;

  DWORD PlayCursor() const { return frame * blockAlign; }
  // One mixer period ahead of the play cursor while playing, else the cursor.
  DWORD WriteCursor() const;
  // Stops playing and adds the handles to signal for the stop.
  void StopPlaying(std::vector<HANDLE>& fired);
};

// Signals notification events; never called with the mixer's lock held.
void SignalEvents(const std::vector<HANDLE>& events);

// Hundredths of a decibel to a linear gain: 10^(v/2000), exactly 0 at -10000.
float VolumeToGain(LONG volume);

class Mixer final : public backend::AudioSource {
 public:
  // The format a device starts with, until its primary buffer is set.
  static constexpr int kDefaultRate = 22050;
  static constexpr int kDefaultChannels = 2;
  // How far the write cursor leads the play cursor while a buffer plays.
  static constexpr int kPeriodMs = 10;

  // A device object opens the output (the first one opens the backend at the
  // default format); false when there is no sound device.
  bool OpenDevice();
  // The last device to close closes the backend output.
  void CloseDevice();
  // Reopens the output at the primary buffer's format; false (old format
  // kept) when the backend refuses it.
  bool SetOutputFormat(int rate, int channels);
  int GetOutputRate();
  int GetOutputChannels();
  uint64_t GetRenderedFrames();
  void SetMasterVolume(LONG volume);

  void AddVoice(std::shared_ptr<Voice> voice);
  void RemoveVoice(const Voice* voice);
  // Stops and forgets every voice of a device that is being destroyed.
  void DetachDevice(const void* device);
  // Every voice stops and loses its contents; bumps the loss generation.
  void LoseAll();
  uint64_t GetLossGeneration();

  // Guards every Voice; held only for short, never across calls out of the
  // stand-in.
  std::mutex& GetLock() { return mLock; }

  void Render(int16_t* interleaved, size_t frames) override;

 private:
  void MixVoice(Voice& voice, size_t frames, std::vector<HANDLE>& fired);

  std::mutex mDeviceLock;  // serializes opening, closing and reformatting the output
  int mOpenCount = 0;

  std::mutex mLock;
  std::vector<std::shared_ptr<Voice>> mVoices;
  int mOutRate = kDefaultRate;
  int mOutChannels = kDefaultChannels;
  float mMasterGain = 1.0f;
  uint64_t mRenderedFrames = 0;
  uint64_t mLossGeneration = 0;
  std::vector<float> mMix;  // scratch, kept to avoid allocating per render
};

// The process's mixer (there is one audio output).
Mixer& GetMixer();

}  // namespace dsound
