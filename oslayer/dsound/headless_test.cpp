// End to end through the headless backend: the mixer is pulled as virtual time
// passes, so play cursors, notifications and the captured output follow the
// clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "oslayer/backend/headless/headlessbackend.h"
#include "oslayer/dsound/dsound.h"
#include "oslayer/dsound/knobs.h"
#include "oslayer/dsound/waveformat.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/sync.h"

namespace dsound {
namespace {

class HeadlessSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::clock::UseVirtual(50000);
    auto headless = std::make_unique<backend::HeadlessBackend>();
    mBackend = headless.get();
    backend::SetBackend(std::move(headless));
  }

  void TearDown() override {
    if (mBuffer != nullptr) mBuffer->Release();
    if (mPrimary != nullptr) mPrimary->Release();
    if (mDevice != nullptr) mDevice->Release();
    backend::SetBackend(nullptr);
    win32::clock::UseReal();
    ResetKnobs();
  }

  void OpenDevice() {
    ASSERT_EQ(DS_OK, DirectSoundCreate(nullptr, &mDevice, nullptr));
    ASSERT_EQ(DS_OK, mDevice->SetCooperativeLevel(win32::HandleFromValue<win32::HWND>(0x104), DSSCL_PRIORITY));
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    ASSERT_EQ(DS_OK, mDevice->CreateSoundBuffer(&desc, &mPrimary, nullptr));
    const WAVEFORMATEX format = MakePcmFormat(44100, 2, 16);
    ASSERT_EQ(DS_OK, mPrimary->SetFormat(&format));
  }

  // A buffer as the engine's streams make it, holding the given samples.
  void MakeBuffer(DWORD rate, WORD channels, const std::vector<int16_t>& samples) {
    WAVEFORMATEX format = MakePcmFormat(rate, channels, 16);
    DSBUFFERDESC desc{};
    desc.dwSize = kDsBufferDescSize32;
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = static_cast<DWORD>(samples.size() * 2);
    desc.lpwfxFormat = &format;
    ASSERT_EQ(DS_OK, mDevice->CreateSoundBuffer(&desc, &mBuffer, nullptr));
    void* p1 = nullptr;
    DWORD n1 = 0;
    ASSERT_EQ(DS_OK, mBuffer->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER));
    std::memcpy(p1, samples.data(), n1);
    ASSERT_EQ(DS_OK, mBuffer->Unlock(p1, n1, nullptr, 0));
  }

  DWORD PlayCursor() {
    DWORD play = 0;
    EXPECT_EQ(DS_OK, mBuffer->GetCurrentPosition(&play, nullptr));
    return play;
  }

  backend::HeadlessBackend* mBackend = nullptr;
  IDirectSound* mDevice = nullptr;
  IDirectSoundBuffer* mPrimary = nullptr;
  IDirectSoundBuffer* mBuffer = nullptr;
};

TEST_F(HeadlessSoundTest, PlayCursorAndCapturedSoundFollowVirtualTime) {
  OpenDevice();
  // Two seconds of 22050 Hz mono: a 441 Hz tone.
  std::vector<int16_t> tone(44100);
  for (size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<int16_t>(std::lround(8000 * std::sin(2 * 3.14159265358979 * 441 * i / 22050)));
  }
  MakeBuffer(22050, 1, tone);
  mBackend->ClearCapturedAudio();
  ASSERT_EQ(DS_OK, mBuffer->Play(0, 0, 0));

  for (int step = 1; step <= 10; ++step) {
    win32::clock::Advance(50);
    EXPECT_EQ(static_cast<DWORD>(step * 50 * 22050 / 1000 * 2), PlayCursor()) << step;
  }
  win32::clock::Advance(1600);  // past the end: the buffer stops at its end
  DWORD status = 0xdead;
  ASSERT_EQ(DS_OK, mBuffer->GetStatus(&status));
  EXPECT_EQ(0u, status);

  const std::vector<int16_t> captured = mBackend->CapturedAudio();
  ASSERT_EQ(2100u * 441 / 10 * 2, captured.size());  // 2.1 s of 44100 Hz stereo
  size_t upward = 0;
  for (size_t j = 1; j < 88200; ++j) {
    ASSERT_EQ(captured[2 * j], captured[2 * j + 1]);
    if (captured[2 * (j - 1)] < 0 && captured[2 * j] >= 0) ++upward;
  }
  EXPECT_NEAR(882.0, static_cast<double>(upward), 1.0);  // 441 Hz for two seconds
  for (size_t j = 88200; j < captured.size() / 2; ++j) ASSERT_EQ(0, captured[2 * j]) << j;
}

TEST_F(HeadlessSoundTest, HalfBufferEventIsSetWhenVirtualTimeReachesIt) {
  OpenDevice();
  MakeBuffer(44100, 2, std::vector<int16_t>(176400, 100));  // two seconds
  // Manual reset, so that looking at it does not consume it.
  win32::HANDLE half = win32::CreateEventA(nullptr, win32::TRUE, win32::FALSE, nullptr);
  ASSERT_NE(nullptr, half);
  void* object = nullptr;
  ASSERT_EQ(DS_OK, mBuffer->QueryInterface(IID_IDirectSoundNotify, &object));
  auto* notify = static_cast<IDirectSoundNotify*>(object);
  const DSBPOSITIONNOTIFY positions[] = {{176400, half}};
  ASSERT_EQ(DS_OK, notify->SetNotificationPositions(1, positions));
  notify->Release();
  ASSERT_EQ(DS_OK, mBuffer->Play(0, 0, DSBPLAY_LOOPING));

  // A sound worker waiting on the event wakes once time gets there.
  std::atomic<bool> woke{false};
  std::thread worker([&] { woke = win32::WaitForSingleObject(half, win32::INFINITE) == win32::WAIT_OBJECT_0; });
  for (int i = 0; i < 19; ++i) win32::clock::Advance(50);  // in steps as the engine's loop makes them
  EXPECT_EQ(win32::WAIT_TIMEOUT, win32::WaitForSingleObject(half, 0));
  EXPECT_FALSE(woke);
  win32::clock::Advance(50);  // one second: the half-way byte starts playing
  EXPECT_EQ(win32::WAIT_OBJECT_0, win32::WaitForSingleObject(half, 0));
  win32::SetEvent(half);  // lets the worker go even if the notification failed
  worker.join();
  EXPECT_TRUE(woke);
  win32::CloseHandle(half);
}

TEST_F(HeadlessSoundTest, NoSoundDeviceKnobOfTheBackend) {
  mBackend->SetNoSoundDevice(true);
  EXPECT_EQ(DSERR_NODRIVER, DirectSoundCreate(nullptr, &mDevice, nullptr));
  EXPECT_EQ(nullptr, mDevice);
  EXPECT_FALSE(mBackend->IsAudioOpen());
}

}  // namespace
}  // namespace dsound
