// Test fixture: a backend whose audio output the test pulls by hand, a device
// set up as the engine sets it up (priority level, 44100 Hz 16-bit stereo),
// and auto-reset events for notifications.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "oslayer/backend/backend.h"
#include "oslayer/dsound/dsound.h"
#include "oslayer/dsound/knobs.h"
#include "oslayer/dsound/waveformat.h"
#include "oslayer/win32/sync.h"

namespace dsound::testing {

// Records the audio format requests and hands the opened source to the test.
class PullBackend final : public backend::Backend {
 public:
  const char* GetName() const override { return "pull"; }
  void PresentFrame(const backend::FrameView&) override {}
  void MarkFrameDirty() override {}
  bool OpenAudio(int sampleRate, int channels, backend::AudioSource* audioSource) override {
    opens.emplace_back(sampleRate, channels);
    if (!hasDevice) return false;
    source = audioSource;
    rate = sampleRate;
    channelCount = channels;
    return true;
  }
  void CloseAudio() override {
    ++closes;
    source = nullptr;
  }

  bool hasDevice = true;
  std::vector<std::pair<int, int>> opens;
  int closes = 0;
  backend::AudioSource* source = nullptr;
  int rate = 0;
  int channelCount = 0;
};

inline win32::HWND FakeWindow() { return win32::HandleFromValue<win32::HWND>(0x104); }

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pull = std::make_unique<PullBackend>();
    mBackend = pull.get();
    backend::SetBackend(std::move(pull));
    ResetKnobs();
  }

  void TearDown() override {
    for (IDirectSoundBuffer* buffer : mBuffers) buffer->Release();
    mBuffers.clear();
    if (mPrimary != nullptr) mPrimary->Release();
    if (mDevice != nullptr) mDevice->Release();
    mPrimary = nullptr;
    mDevice = nullptr;
    for (win32::HANDLE event : mEvents) win32::CloseHandle(event);
    ResetKnobs();
    backend::SetBackend(nullptr);
  }

  // The device as the engine opens it.
  void OpenDevice(WORD channels = 2) {
    ASSERT_EQ(DS_OK, DirectSoundCreate(nullptr, &mDevice, nullptr));
    ASSERT_EQ(DS_OK, mDevice->SetCooperativeLevel(FakeWindow(), DSSCL_PRIORITY));
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    ASSERT_EQ(DS_OK, mDevice->CreateSoundBuffer(&desc, &mPrimary, nullptr));
    const WAVEFORMATEX format = MakePcmFormat(44100, channels, 16);
    ASSERT_EQ(DS_OK, mPrimary->SetFormat(&format));
  }

  // A secondary buffer kept until TearDown; null when creation failed.
  IDirectSoundBuffer* MakeBuffer(DWORD rate, WORD channels, DWORD bytes,
                                 DWORD flags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY |
                                               DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS) {
    WAVEFORMATEX format = MakePcmFormat(rate, channels, 16);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    if (mDevice->CreateSoundBuffer(&desc, &buffer, nullptr) != DS_OK) return nullptr;
    mBuffers.push_back(buffer);
    return buffer;
  }

  // Writes samples (interleaved) at a byte offset through Lock/Unlock.
  static void Write(IDirectSoundBuffer* buffer, DWORD offset, const std::vector<int16_t>& samples) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0;
    DWORD n2 = 0;
    const DWORD bytes = static_cast<DWORD>(samples.size() * 2);
    ASSERT_EQ(DS_OK, buffer->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0));
    ASSERT_EQ(bytes, n1 + n2);
    std::memcpy(p1, samples.data(), n1);
    if (n2 != 0) std::memcpy(p2, reinterpret_cast<const uint8_t*>(samples.data()) + n1, n2);
    ASSERT_EQ(DS_OK, buffer->Unlock(p1, n1, p2, n2));
  }

  // Pulls frames from the mixer as the backend would.
  std::vector<int16_t> Render(size_t frames) {
    std::vector<int16_t> out(frames * static_cast<size_t>(mBackend->channelCount), 12345);
    EXPECT_NE(nullptr, mBackend->source);
    if (mBackend->source != nullptr) mBackend->source->Render(out.data(), frames);
    return out;
  }

  std::pair<DWORD, DWORD> Cursors(IDirectSoundBuffer* buffer) {
    DWORD play = 0xdead;
    DWORD write = 0xdead;
    EXPECT_EQ(DS_OK, buffer->GetCurrentPosition(&play, &write));
    return {play, write};
  }

  DWORD Status(IDirectSoundBuffer* buffer) {
    DWORD status = 0xdead;
    EXPECT_EQ(DS_OK, buffer->GetStatus(&status));
    return status;
  }

  // Auto-reset events, closed in TearDown.
  win32::HANDLE MakeEvent() {
    win32::HANDLE event = win32::CreateEventA(nullptr, win32::FALSE, win32::FALSE, nullptr);
    EXPECT_NE(nullptr, event);
    mEvents.push_back(event);
    return event;
  }

  // The indices of the events made so far that were signalled since the last
  // call (waiting resets them).
  std::vector<int> TakeSignalled() {
    std::vector<int> signalled;
    for (size_t i = 0; i < mEvents.size(); ++i) {
      if (win32::WaitForSingleObject(mEvents[i], 0) == win32::WAIT_OBJECT_0) signalled.push_back(static_cast<int>(i));
    }
    return signalled;
  }

  PullBackend* mBackend = nullptr;
  IDirectSound* mDevice = nullptr;
  IDirectSoundBuffer* mPrimary = nullptr;
  std::vector<IDirectSoundBuffer*> mBuffers;
  std::vector<win32::HANDLE> mEvents;
};

}  // namespace dsound::testing
