/*
 * Tests the device object against the DeviceTest fixture's fake backend and the failure knobs.
 * They cover result code values, failures at creation, how the output is opened and reformatted
 * through the primary buffer, the checks on secondary buffer descriptions, shared reference
 * counts, and the state of buffers after the device is released. Each step that sets a knob is
 * followed by ResetKnobs, so later calls run with the defaults.
 */
#include "oslayer/dsound/directsound.h"

#include <gtest/gtest.h>

#include "oslayer/dsound/knobs.h"
#include "oslayer/dsound/testdevice_testutil.h"

namespace dsound::testing {
namespace {

// A result code outside DirectSound's own set, used to check that a knob's HRESULT passes through
// unchanged.
constexpr HRESULT kOutOfVideoMemory = static_cast<HRESULT>(0x8876017Cu);

using DirectSoundTest = DeviceTest;

// Pins the constants to fixed numbers, so a changed value fails here.
TEST_F(DirectSoundTest, ResultCodesKeepTheirRealValues) {
  EXPECT_EQ(static_cast<HRESULT>(0x88780096u), DSERR_BUFFERLOST);
  EXPECT_EQ(static_cast<HRESULT>(0x88780078u), DSERR_NODRIVER);
  EXPECT_EQ(static_cast<HRESULT>(0x88780046u), DSERR_PRIOLEVELNEEDED);
  EXPECT_EQ(static_cast<HRESULT>(0x80070057u), DSERR_INVALIDPARAM);
  // 0x10000 + 0x8000 + 0x100 + 0x80 = 65536 + 32768 + 256 + 128 = 98688.
  EXPECT_EQ(98688u, DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLPOSITIONNOTIFY |
                        DSBCAPS_CTRLVOLUME);
}

TEST_F(DirectSoundTest, CreateFailsWithoutASoundDevice) {
  struct Case {
    const char* what;
    bool backendHasDevice;
    bool knobNoDevice;
    HRESULT knobFailure;
    HRESULT expected;
  };
  const Case cases[] = {
      {"backend refuses audio", false, false, DS_OK, DSERR_NODRIVER},
      {"no-device knob", true, true, DS_OK, DSERR_NODRIVER},
      {"creation failure knob", true, false, kOutOfVideoMemory, kOutOfVideoMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case sets all three inputs, so nothing carries over from the case before.
    mBackend->hasDevice = c.backendHasDevice;
    GetKnobs().noDevice = c.knobNoDevice;
    GetKnobs().failDirectSoundCreate = c.knobFailure;
    // A non-null sentinel, so the test proves that the out pointer is cleared on failure.
    IDirectSound* device = reinterpret_cast<IDirectSound*>(0x1);
    EXPECT_EQ(c.expected, DirectSoundCreate(nullptr, &device, nullptr));
    EXPECT_EQ(nullptr, device);
    ResetKnobs();
  }
  // The null backend that runs before start-up installs one has no device either.
  backend::SetBackend(nullptr);
  IDirectSound* device = nullptr;
  EXPECT_EQ(DSERR_NODRIVER, DirectSoundCreate(nullptr, &device, nullptr));
  EXPECT_EQ(nullptr, device);
}

TEST_F(DirectSoundTest, DeviceOpensTheOutputAndPrimaryFormatFixesIt) {
  OpenDevice();
  // The test expects two opens: stereo at 22050 when the device is created, then stereo at 44100
  // when the primary format is set.
  ASSERT_EQ(2u, mBackend->opens.size());
  EXPECT_EQ(std::make_pair(22050, 2), mBackend->opens[0]);  // DirectSound's default
  EXPECT_EQ(std::make_pair(44100, 2), mBackend->opens[1]);
  EXPECT_EQ(44100, mBackend->rate);

  WAVEFORMATEX format{};
  DWORD written = 0;
  ASSERT_EQ(DS_OK, mPrimary->GetFormat(&format, sizeof(format), &written));
  EXPECT_EQ(44100u, format.nSamplesPerSec);
  // 44100 frames per second times 4 bytes per frame (2 channels of 16 bits) gives 176400.
  EXPECT_EQ(176400u, format.nAvgBytesPerSec);
  EXPECT_EQ(4, format.nBlockAlign);
  EXPECT_EQ(16, format.wBitsPerSample);

  // The same format again does not reopen the output.
  ASSERT_EQ(DS_OK, mPrimary->SetFormat(&format));
  // The open count stays at 2.
  EXPECT_EQ(2u, mBackend->opens.size());

  // Releasing the device closes the output.
  mPrimary->Release();
  mPrimary = nullptr;
  mDevice->Release();
  mDevice = nullptr;
  EXPECT_EQ(nullptr, mBackend->source);
}

TEST_F(DirectSoundTest, PrimaryFormatNeedsPriorityAndAValidFormat) {
  ASSERT_EQ(DS_OK, DirectSoundCreate(nullptr, &mDevice, nullptr));
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  ASSERT_EQ(DS_OK, mDevice->CreateSoundBuffer(&desc, &mPrimary, nullptr));
  WAVEFORMATEX format = MakePcmFormat(44100, 2, 16);
  // No cooperative level has been set yet, and DSSCL_NORMAL is refused the same way; only
  // DSSCL_PRIORITY allows SetFormat.
  EXPECT_EQ(DSERR_PRIOLEVELNEEDED, mPrimary->SetFormat(&format));
  ASSERT_EQ(DS_OK, mDevice->SetCooperativeLevel(FakeWindow(), DSSCL_NORMAL));
  EXPECT_EQ(DSERR_PRIOLEVELNEEDED, mPrimary->SetFormat(&format));
  ASSERT_EQ(DS_OK, mDevice->SetCooperativeLevel(FakeWindow(), DSSCL_PRIORITY));

  WAVEFORMATEX bad = format;
  bad.nChannels = 6;
  EXPECT_EQ(DSERR_BADFORMAT, mPrimary->SetFormat(&bad));
  bad = format;
  bad.nAvgBytesPerSec = 1000;
  EXPECT_EQ(DSERR_BADFORMAT, mPrimary->SetFormat(&bad));
  EXPECT_EQ(DSERR_INVALIDPARAM, mPrimary->SetFormat(nullptr));
  // The only open is the one from DirectSoundCreate; none of the refused formats reached the
  // backend.
  EXPECT_EQ(1u, mBackend->opens.size());

  // A format the backend refuses keeps the old output.
  mBackend->hasDevice = false;
  // With the backend refusing, the call fails with DSERR_BADFORMAT; once the backend accepts
  // again, the same format succeeds and sets the rate.
  EXPECT_EQ(DSERR_BADFORMAT, mPrimary->SetFormat(&format));
  mBackend->hasDevice = true;
  ASSERT_EQ(DS_OK, mPrimary->SetFormat(&format));
  EXPECT_EQ(44100, mBackend->rate);
}

// Each knob fails only its own call, and after ResetKnobs the same call succeeds.
TEST_F(DirectSoundTest, EachCreationCallFailsOnItsKnob) {
  ASSERT_EQ(DS_OK, DirectSoundCreate(nullptr, &mDevice, nullptr));
  const HRESULT failure = DSERR_GENERIC;

  GetKnobs().failSetCooperativeLevel = failure;
  EXPECT_EQ(failure, mDevice->SetCooperativeLevel(FakeWindow(), DSSCL_PRIORITY));
  ResetKnobs();
  ASSERT_EQ(DS_OK, mDevice->SetCooperativeLevel(FakeWindow(), DSSCL_PRIORITY));

  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  GetKnobs().failCreatePrimaryBuffer = kOutOfVideoMemory;
  EXPECT_EQ(kOutOfVideoMemory, mDevice->CreateSoundBuffer(&desc, &mPrimary, nullptr));
  EXPECT_EQ(nullptr, mPrimary);
  EXPECT_NE(nullptr, MakeBuffer(44100, 2, 4096));  // secondary buffers are unaffected
  ResetKnobs();
  ASSERT_EQ(DS_OK, mDevice->CreateSoundBuffer(&desc, &mPrimary, nullptr));

  GetKnobs().failSetFormat = failure;
  const WAVEFORMATEX format = MakePcmFormat(44100, 2, 16);
  EXPECT_EQ(failure, mPrimary->SetFormat(&format));
  ResetKnobs();

  GetKnobs().failCreateSecondaryBuffer = failure;
  EXPECT_EQ(nullptr, MakeBuffer(44100, 2, 4096));
  ResetKnobs();

  IDirectSoundBuffer* buffer = MakeBuffer(44100, 2, 4096);
  ASSERT_NE(nullptr, buffer);
  GetKnobs().failQueryNotify = failure;
  // A non-null sentinel, so the failed query must set the pointer to null.
  void* notify = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(failure, buffer->QueryInterface(IID_IDirectSoundNotify, &notify));
  EXPECT_EQ(nullptr, notify);
}

TEST_F(DirectSoundTest, SecondaryBuffersAreCheckedAndStartZeroed) {
  OpenDevice();
  struct Case {
    const char* what;
    DWORD rate;
    WORD channels;
    WORD bits;
    DWORD bytes;
    HRESULT expected;
  };
  // The three-channel size, 4104, is a whole number of 6-byte frames, so only the channel count
  // makes it fail. A rate of 50 is below DSBFREQUENCY_MIN (100).
  const Case cases[] = {
      {"mono 22050", 22050, 1, 16, 44100, DS_OK},
      {"smallest", 44100, 2, 16, DSBSIZE_MIN, DS_OK},
      {"8-bit", 22050, 1, 8, 4096, DSERR_BADFORMAT},
      {"three channels", 22050, 3, 16, 4104, DSERR_BADFORMAT},
      {"rate too low", 50, 1, 16, 4096, DSERR_BADFORMAT},
      {"empty", 44100, 2, 16, 0, DSERR_INVALIDPARAM},
      {"too big", 44100, 2, 16, DSBSIZE_MAX + 1, DSERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WAVEFORMATEX format = MakePcmFormat(c.rate, c.channels, c.bits);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = c.bytes;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(c.expected, mDevice->CreateSoundBuffer(&desc, &buffer, nullptr));
    // A buffer comes back exactly when creation succeeds.
    EXPECT_EQ(c.expected == DS_OK, buffer != nullptr);
    if (buffer != nullptr) buffer->Release();
  }

  IDirectSoundBuffer* buffer = MakeBuffer(22050, 1, 44100);
  ASSERT_NE(nullptr, buffer);
  void* p1 = nullptr;
  DWORD n1 = 0;
  // DSBLOCK_ENTIREBUFFER ignores the offset and size, so the first region covers all 44100 bytes.
  ASSERT_EQ(DS_OK, buffer->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER));
  ASSERT_EQ(44100u, n1);
  const auto* bytes = static_cast<const uint8_t*>(p1);
  EXPECT_EQ(std::vector<uint8_t>(n1, 0), std::vector<uint8_t>(bytes, bytes + n1));
  EXPECT_EQ(DS_OK, buffer->Unlock(p1, 0, nullptr, 0));

  DSBCAPS caps{};
  caps.dwSize = sizeof(caps);
  ASSERT_EQ(DS_OK, buffer->GetCaps(&caps));
  EXPECT_EQ(44100u, caps.dwBufferBytes);
  DWORD frequency = 0;
  ASSERT_EQ(DS_OK, buffer->GetFrequency(&frequency));
  EXPECT_EQ(22050u, frequency);

  // Sizes that end inside a frame hold whole frames.
  struct Size {
    WORD channels;
    DWORD asked;
    DWORD made;
  };
  // Sizes round up to whole frames. A stereo 16-bit frame is 4 bytes, so 4097 and 4098 both become
  // 4100. A mono frame is 2 bytes, so 4097 becomes 4098.
  for (const Size s : {Size{2, 4098, 4100}, Size{2, 4097, 4100}, Size{1, 4097, 4098}}) {
    buffer = MakeBuffer(44100, s.channels, s.asked);
    ASSERT_NE(nullptr, buffer) << s.asked;
    ASSERT_EQ(DS_OK, buffer->GetCaps(&caps));
    EXPECT_EQ(s.made, caps.dwBufferBytes) << s.asked;
    // Taken off the fixture's mBuffers list, because this test releases it itself.
    mBuffers.pop_back();
    buffer->Release();
  }
}

TEST_F(DirectSoundTest, DescriptionSizeOfEitherPointerWidthIsAccepted) {
  OpenDevice();
  WAVEFORMATEX format = MakePcmFormat(44100, 2, 16);
  DSBUFFERDESC desc{};
  desc.dwBufferBytes = 4096;
  desc.lpwfxFormat = &format;
  // The flags stay 0, so each call asks for a secondary buffer. Only sizeof(DSBUFFERDESC) and 36
  // pass.
  for (DWORD size : {DWORD{sizeof(DSBUFFERDESC)}, kDsBufferDescSize32, DWORD{20}, DWORD{0}}) {
    desc.dwSize = size;
    IDirectSoundBuffer* buffer = nullptr;
    const HRESULT hr = mDevice->CreateSoundBuffer(&desc, &buffer, nullptr);
    EXPECT_EQ(size == sizeof(DSBUFFERDESC) || size == kDsBufferDescSize32 ? DS_OK : DSERR_INVALIDPARAM, hr)
        << size;
    if (buffer != nullptr) buffer->Release();
  }
}

TEST_F(DirectSoundTest, ReferenceCountsAreShared) {
  OpenDevice();
  // A second primary request hands out the same object.
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* again = nullptr;
  ASSERT_EQ(DS_OK, mDevice->CreateSoundBuffer(&desc, &again, nullptr));
  EXPECT_EQ(mPrimary, again);
  // A count of 1 shows that the fixture's reference to the shared primary remains.
  EXPECT_EQ(1u, again->Release());

  IDirectSoundBuffer* buffer = MakeBuffer(44100, 2, 4096);
  ASSERT_NE(nullptr, buffer);
  void* object = nullptr;
  ASSERT_EQ(DS_OK, buffer->QueryInterface(IID_IDirectSoundNotify, &object));
  auto* notify = static_cast<IDirectSoundNotify*>(object);
  // The buffer and its notify interface share one counter: 1 at creation, 2 after the query, 3
  // after this AddRef.
  EXPECT_EQ(3u, notify->AddRef());
  EXPECT_EQ(2u, buffer->Release());
  EXPECT_EQ(1u, notify->Release());
  EXPECT_EQ(DSERR_NOINTERFACE, buffer->QueryInterface(IID_IDirectSound, &object));

  // Without position notifications there is no notify interface.
  IDirectSoundBuffer* plain = MakeBuffer(44100, 2, 4096, DSBCAPS_CTRLVOLUME);
  ASSERT_NE(nullptr, plain);
  // The buffer above used MakeBuffer's default flags and did answer this query; without
  // DSBCAPS_CTRLPOSITIONNOTIFY the query fails and the out pointer is nulled.
  EXPECT_EQ(DSERR_NOINTERFACE, plain->QueryInterface(IID_IDirectSoundNotify, &object));
  EXPECT_EQ(nullptr, object);
}

TEST_F(DirectSoundTest, ReleasingTheDeviceCutsItsBuffersOff) {
  OpenDevice();
  IDirectSoundBuffer* buffer = MakeBuffer(44100, 2, 4096);
  ASSERT_NE(nullptr, buffer);
  ASSERT_EQ(DS_OK, buffer->Play(0, 0, DSBPLAY_LOOPING));
  mPrimary->Release();
  mPrimary = nullptr;
  EXPECT_EQ(0u, mDevice->Release());
  mDevice = nullptr;
  EXPECT_EQ(2, mBackend->closes);  // one for the reformat, one for the end
  EXPECT_EQ(nullptr, mBackend->source);
  // The buffer was looping, yet its status is now 0 and Play fails with DSERR_UNINITIALIZED.
  EXPECT_EQ(0u, Status(buffer));
  EXPECT_EQ(DSERR_UNINITIALIZED, buffer->Play(0, 0, 0));
}

TEST_F(DirectSoundTest, PlayNeedsACooperativeLevel) {
  ASSERT_EQ(DS_OK, DirectSoundCreate(nullptr, &mDevice, nullptr));
  IDirectSoundBuffer* buffer = MakeBuffer(44100, 2, 4096);
  ASSERT_NE(nullptr, buffer);
  // With no level set, Play fails. DSSCL_NORMAL is then enough for Play, although it does not
  // allow a primary SetFormat.
  EXPECT_EQ(DSERR_PRIOLEVELNEEDED, buffer->Play(0, 0, 0));
  EXPECT_EQ(DSERR_INVALIDPARAM, mDevice->SetCooperativeLevel(nullptr, DSSCL_PRIORITY));
  EXPECT_EQ(DSERR_INVALIDPARAM, mDevice->SetCooperativeLevel(FakeWindow(), 9));
  ASSERT_EQ(DS_OK, mDevice->SetCooperativeLevel(FakeWindow(), DSSCL_NORMAL));
  EXPECT_EQ(DS_OK, buffer->Play(0, 0, 0));
}

TEST_F(DirectSoundTest, DeviceCapsDescribeASoftwareMixer) {
  OpenDevice();
  DSCAPS caps{};
  // Left at zero, dwSize makes GetCaps fail.
  EXPECT_EQ(DSERR_INVALIDPARAM, mDevice->GetCaps(&caps));  // size not set
  caps.dwSize = sizeof(caps);
  ASSERT_EQ(DS_OK, mDevice->GetCaps(&caps));
  // DSCAPS holds 24 DWORDs of 4 bytes each, which gives 96.
  EXPECT_EQ(96u, sizeof(DSCAPS));
  EXPECT_TRUE(caps.dwFlags & DSCAPS_PRIMARYSTEREO);
  EXPECT_TRUE(caps.dwFlags & DSCAPS_SECONDARY16BIT);
  EXPECT_EQ(DSBFREQUENCY_MIN, caps.dwMinSecondarySampleRate);
  EXPECT_EQ(DSBFREQUENCY_MAX, caps.dwMaxSecondarySampleRate);
}

}  // namespace
}  // namespace dsound::testing
