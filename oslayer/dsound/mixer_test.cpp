/*
 * Drives the mixer through the DirectSound buffer interface using the DeviceTest helpers, and
 * compares the rendered output with worked numbers. The cases cover the volume-to-gain curve with
 * per-buffer and primary (master) volume, resampling that keeps pitch and length, clipping of
 * summed buffers and the mono down-mix. Each test opens a device before it makes buffers.
 */
#include "oslayer/dsound/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "oslayer/dsound/testdevice_testutil.h"

namespace dsound::testing {
namespace {

using MixerTest = DeviceTest;

TEST(VolumeToGainTest, HundredthsOfADecibelBecomeAmplitudeAndTheMinimumIsSilence) {
  struct Case {
    LONG volume;
    double gain;
  };
  // Expected gains are 10^(v/2000): -600 gives 10^-0.3 = 0.501187 and -2000 gives 0.1. The
  // tolerance is relative, so the tiny gain at -9999 is checked as tightly as unity.
  for (const Case c : {Case{0, 1.0}, Case{-600, 0.501187}, Case{-2000, 0.1}, Case{-2500, 0.0562341},
                       Case{-4950, 0.00334965}, Case{-9999, 1.00115e-5}}) {
    EXPECT_NEAR(c.gain, VolumeToGain(c.volume), c.gain * 1e-4) << c.volume;
  }
  // Exactly zero at DSBVOLUME_MIN rather than the formula's 10^-5, so the floor is true silence.
  EXPECT_EQ(0.0f, VolumeToGain(DSBVOLUME_MIN));
}

TEST_F(MixerTest, VolumeScalesTheBufferAndMinimumIsSilence) {
  OpenDevice();
  IDirectSoundBuffer* buffer = MakeBuffer(44100, 1, 2000);
  ASSERT_NE(nullptr, buffer);
  Write(buffer, 0, std::vector<int16_t>(1000, 20000));
  ASSERT_EQ(DS_OK, buffer->Play(0, 0, DSBPLAY_LOOPING));
  struct Case {
    LONG volume;
    int16_t expected;
  };
  // The engine's mapping: trunc(-(1 - v) x 5000), so v = 0.5 is -2500 and 0.01 is -4950.
  for (const Case c : {Case{0, 20000}, Case{-600, 10024}, Case{-2500, 1125}, Case{-4950, 67}, Case{-10000, 0}}) {
    // Each expected sample is 20000 x gain rounded to nearest: 20000 x 0.501187 = 10023.7 gives
    // 10024, and 20000 x 0.0562341 = 1124.7 gives 1125. The buffer holds one constant value, so
    // neither interpolation nor rate can change it, and 10 output frames give 20 samples because
    // the output is stereo.
    ASSERT_EQ(DS_OK, buffer->SetVolume(c.volume));
    LONG volume = 1;
    ASSERT_EQ(DS_OK, buffer->GetVolume(&volume));
    EXPECT_EQ(c.volume, volume);
    const std::vector<int16_t> out = Render(10);
    EXPECT_EQ(std::vector<int16_t>(20, c.expected), out) << c.volume;
  }
  // Volumes outside -10000..0 are refused.
  EXPECT_EQ(DSERR_INVALIDPARAM, buffer->SetVolume(-10001));
  EXPECT_EQ(DSERR_INVALIDPARAM, buffer->SetVolume(1));

  // This buffer is made with the extra argument 0, and its SetVolume is refused with
  // DSERR_CONTROLUNAVAIL.
  IDirectSoundBuffer* fixed = MakeBuffer(44100, 1, 2000, 0);
  ASSERT_NE(nullptr, fixed);
  EXPECT_EQ(DSERR_CONTROLUNAVAIL, fixed->SetVolume(-100));
}

TEST_F(MixerTest, Resamples22050MonoTo44100StereoKeepingPitchAndLength) {
  OpenDevice();
  constexpr int kRate = 22050;
  constexpr double kTone = 441.0;
  constexpr double kAmplitude = 10000.0;
  std::vector<int16_t> tone(kRate);  // one second
  for (size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<int16_t>(std::lround(kAmplitude * std::sin(2 * std::numbers::pi * kTone * i / kRate)));
  }
  // 22050 frames of 2 bytes each: one second of mono.
  IDirectSoundBuffer* buffer = MakeBuffer(kRate, 1, kRate * 2);
  ASSERT_NE(nullptr, buffer);
  Write(buffer, 0, tone);
  ASSERT_EQ(DS_OK, buffer->Play(0, 0, 0));

  // Half a second of 44100 Hz output is 22050 frames. Each output frame adds 22050 to the voice's
  // phase, so the source moves one frame every two output frames: 11025 frames, or 22050 bytes.
  const std::vector<int16_t> half = Render(22050);
  EXPECT_EQ(22050u, Cursors(buffer).first);  // half a second of the source, in its own bytes
  // The 4410 frames beyond the tone's 44100 output frames show that it ends on time.
  std::vector<int16_t> out = Render(22050 + 4410);
  out.insert(out.begin(), half.begin(), half.end());

  // The same tone at the output rate, within the error of linear interpolation.
  double worst = 0;
  // The last two output frames are skipped because at the end the last source frame holds instead
  // of interpolating toward a next one.
  for (size_t j = 0; j < 44098; ++j) {
    ASSERT_EQ(out[2 * j], out[2 * j + 1]) << j;
    const double ideal = kAmplitude * std::sin(2 * std::numbers::pi * kTone * j / 44100);
    worst = std::max(worst, std::abs(out[2 * j] - ideal));
  }
  // Linear interpolation of a 441 Hz sine sampled at 22050 Hz errs by about A x (2 pi x 441 /
  // 22050)^2 / 8, near 20 at amplitude 10000, plus rounding.
  EXPECT_LT(worst, 25.0);
  // One second long: silent after the last source frame.
  for (size_t j = 44100; j < out.size() / 2; ++j) ASSERT_EQ(0, out[2 * j]) << j;
  // A buffer played without looping stops itself at its end.
  EXPECT_EQ(0u, Status(buffer));
}

TEST_F(MixerTest, BufferLengthInOutputFramesFollowsItsRate) {
  OpenDevice();
  struct Case {
    DWORD rate;
    WORD channels;
    DWORD frames;
    size_t expectedOutput;
  };
  // The expected output frames are frames x 44100 / rate: 1000 x 44100 / 11025 = 4000, and 4800
  // frames at 48000 Hz is 0.1 s, which is 4410 frames.
  for (const Case c : {Case{11025, 1, 1000, 4000}, Case{48000, 2, 4800, 4410}, Case{44100, 2, 441, 441},
                       Case{8000, 1, 800, 4410}}) {
    IDirectSoundBuffer* buffer = MakeBuffer(c.rate, c.channels, c.frames * c.channels * 2);
    ASSERT_NE(nullptr, buffer);
    Write(buffer, 0, std::vector<int16_t>(c.frames * c.channels, 3000));
    ASSERT_EQ(DS_OK, buffer->Play(0, 0, 0));
    // The 100 extra frames leave room for the silence after the end.
    const std::vector<int16_t> out = Render(c.expectedOutput + 100);
    size_t sounding = 0;
    for (size_t j = 0; j < out.size() / 2; ++j) sounding += out[2 * j] == 3000 ? 1 : 0;
    EXPECT_NEAR(static_cast<double>(c.expectedOutput), static_cast<double>(sounding), 1.0) << c.rate;
    EXPECT_EQ(0u, Status(buffer)) << c.rate;
  }
}

TEST_F(MixerTest, MixesBuffersAndClipsTo16Bits) {
  OpenDevice();
  // Both buffers hold 100 frames, as 200 bytes of mono and 400 bytes of stereo, at different
  // rates.
  IDirectSoundBuffer* a = MakeBuffer(44100, 1, 200);
  IDirectSoundBuffer* b = MakeBuffer(22050, 2, 400);
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  struct Case {
    int16_t first;
    int16_t second;
    int16_t mixed;
  };
  // Sums beyond 16 bits are clamped: 20000 + 20000 = 40000 becomes 32767, and -40000 becomes
  // -32768.
  for (const Case c : {Case{10000, 5000, 15000}, Case{20000, 20000, 32767}, Case{-20000, -20000, -32768},
                       Case{30000, -30000, 0}, Case{32767, 1, 32767}}) {
    Write(a, 0, std::vector<int16_t>(100, c.first));
    Write(b, 0, std::vector<int16_t>(200, c.second));
    ASSERT_EQ(DS_OK, a->Play(0, 0, DSBPLAY_LOOPING));
    ASSERT_EQ(DS_OK, b->Play(0, 0, DSBPLAY_LOOPING));
    EXPECT_EQ(std::vector<int16_t>(100, c.mixed), Render(50)) << c.first << " + " << c.second;
    ASSERT_EQ(DS_OK, a->Stop());
    ASSERT_EQ(DS_OK, b->Stop());
  }
  // Nothing playing renders silence.
  EXPECT_EQ(std::vector<int16_t>(100, 0), Render(50));
}

TEST_F(MixerTest, MonoOutputAveragesStereoBuffers) {
  // Opened with a one-channel output, which the backend then reports.
  OpenDevice(1);
  EXPECT_EQ(1, mBackend->channelCount);
  IDirectSoundBuffer* buffer = MakeBuffer(44100, 2, 400);
  ASSERT_NE(nullptr, buffer);
  std::vector<int16_t> samples;
  for (int i = 0; i < 100; ++i) samples.insert(samples.end(), {1000, 3000});
  Write(buffer, 0, samples);
  ASSERT_EQ(DS_OK, buffer->Play(0, 0, DSBPLAY_LOOPING));
  // Each stereo frame becomes (1000 + 3000) x 0.5 = 2000.
  EXPECT_EQ(std::vector<int16_t>(50, 2000), Render(50));
}

TEST_F(MixerTest, PrimaryVolumeIsTheMasterVolume) {
  ASSERT_EQ(DS_OK, DirectSoundCreate(nullptr, &mDevice, nullptr));
  ASSERT_EQ(DS_OK, mDevice->SetCooperativeLevel(FakeWindow(), DSSCL_PRIORITY));
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  // DSBCAPS_CTRLVOLUME is required for the primary's SetVolume below.
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME;
  ASSERT_EQ(DS_OK, mDevice->CreateSoundBuffer(&desc, &mPrimary, nullptr));
  IDirectSoundBuffer* buffer = MakeBuffer(22050, 2, 400);
  ASSERT_NE(nullptr, buffer);
  Write(buffer, 0, std::vector<int16_t>(200, 20000));
  ASSERT_EQ(DS_OK, buffer->Play(0, 0, DSBPLAY_LOOPING));
  // The primary's volume scales every voice through the mixer's master gain: -2000 is a gain of
  // 0.1, so 20000 becomes 2000.
  ASSERT_EQ(DS_OK, mPrimary->SetVolume(-2000));
  EXPECT_EQ(std::vector<int16_t>(20, 2000), Render(10));
}

}  // namespace
}  // namespace dsound::testing
