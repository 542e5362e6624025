/*
 * Implements the primary buffer as a view of the shared mixer's output. It owns no sample data, so
 * Lock and Unlock always fail, and its positions come from the mixer's count of rendered frames.
 * SetFormat reopens the mixer output at a new rate and channel count, and SetVolume sets the
 * mixer's master gain. Loss is detected by comparing a saved loss generation with the mixer's, and
 * Restore brings the two back in step. On the last Release the object clears the device core's
 * pointer to itself under the core's lock, then deletes itself.
 */
#include "oslayer/dsound/primarybuffer.h"

#include "oslayer/dsound/knobs.h"
#include "oslayer/dsound/mixer.h"
#include "oslayer/dsound/waveformat.h"

namespace dsound {

// Starts at the mixer's default 22050 Hz stereo format with 8 bits, and takes the current loss
// generation so that it is not lost when created.
PrimaryBuffer::PrimaryBuffer(std::shared_ptr<DeviceCore> core, DWORD flags)
    : mCore(std::move(core)),
      mFlags(flags),
      mFormat(MakePcmFormat(Mixer::kDefaultRate, Mixer::kDefaultChannels, 8)),
      mLossGeneration(GetMixer().GetLossGeneration()) {}

PrimaryBuffer::~PrimaryBuffer() = default;

// Takes a reference only while the count is above zero. Once Release has brought the count to
// zero, the object is about to be deleted and must not be revived. On failure
// compare_exchange_weak reloads refs, so the loop retries with the fresh count.
bool PrimaryBuffer::TryAddRef() {
  ULONG refs = mRefs.load();
  while (refs != 0) {
    if (mRefs.compare_exchange_weak(refs, refs + 1)) return true;
  }
  return false;
}

HRESULT PrimaryBuffer::QueryInterface(const GUID& iid, void** object) {
  if (object == nullptr) return DSERR_INVALIDPARAM;
  *object = nullptr;
  if (!SameGuid(iid, IID_IUnknown) && !SameGuid(iid, IID_IDirectSoundBuffer)) return DSERR_NOINTERFACE;
  AddRef();
  *object = static_cast<IDirectSoundBuffer*>(this);
  return DS_OK;
}

ULONG PrimaryBuffer::AddRef() { return ++mRefs; }

ULONG PrimaryBuffer::Release() {
  const ULONG refs = --mRefs;
  if (refs != 0) return refs;
  {
    // The device may hand this object out again until it forgets it here.
    std::lock_guard<std::mutex> guard(mCore->lock);
    // The check leaves alone any other primary the core now points to.
    if (mCore->primary == this) mCore->primary = nullptr;
  }
  delete this;
  return 0;
}

// The buffer is lost once LoseAll has moved the mixer's generation past the one saved at
// construction or at the last Restore.
bool PrimaryBuffer::IsLost() { return mLossGeneration != GetMixer().GetLossGeneration(); }

// A tenth of a second in the current format: 44100 Hz with 4-byte frames gives 4410 x 4 = 17640
// bytes.
DWORD PrimaryBuffer::GetBytes() { return mFormat.nSamplesPerSec / 10 * mFormat.nBlockAlign; }

HRESULT PrimaryBuffer::GetCaps(DSBCAPS* caps) {
  if (caps == nullptr || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(mLock);
  *caps = DSBCAPS{};
  caps->dwSize = sizeof(DSBCAPS);
  caps->dwFlags = mFlags | DSBCAPS_LOCSOFTWARE;
  caps->dwBufferBytes = GetBytes();
  return DS_OK;
}

HRESULT PrimaryBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
  std::lock_guard<std::mutex> guard(mLock);
  // The play cursor wraps the mixer's total of rendered frames around this buffer's length. The
  // write cursor leads it by 10 ms, rounded up, but only while playing. Example: 44100 Hz, 4-byte
  // frames, 4410 frames, 10000 rendered: at = 1180, play = 4720, lead = 441, write = 1621 x 4 =
  // 6484.
  const uint64_t frames = GetBytes() / mFormat.nBlockAlign;
  const uint64_t at = GetMixer().GetRenderedFrames() % frames;
  const uint64_t lead = mPlaying ? (uint64_t{mFormat.nSamplesPerSec} * Mixer::kPeriodMs + 999) / 1000 : 0;
  if (play != nullptr) *play = static_cast<DWORD>(at * mFormat.nBlockAlign);
  if (write != nullptr) *write = static_cast<DWORD>((at + lead) % frames * mFormat.nBlockAlign);
  return DS_OK;
}

HRESULT PrimaryBuffer::GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* written) {
  // Either pointer alone is accepted, and written always reports the size of a plain WAVEFORMATEX.
  if (format == nullptr && written == nullptr) return DSERR_INVALIDPARAM;
  if (format != nullptr) {
    if (sizeAllocated < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(mLock);
    *format = mFormat;
  }
  if (written != nullptr) *written = sizeof(WAVEFORMATEX);
  return DS_OK;
}

HRESULT PrimaryBuffer::GetVolume(LONG* volume) {
  if (volume == nullptr) return DSERR_INVALIDPARAM;
  if (!(mFlags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> guard(mLock);
  *volume = mVolume;
  return DS_OK;
}

HRESULT PrimaryBuffer::GetFrequency(DWORD* frequency) {
  if (frequency == nullptr) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(mLock);
  *frequency = mFormat.nSamplesPerSec;
  return DS_OK;
}

HRESULT PrimaryBuffer::GetStatus(DWORD* status) {
  if (status == nullptr) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(mLock);
  // Loss takes precedence over the playing state. Playing is always reported as looping because
  // Play accepts only looping.
  if (IsLost()) {
    *status = DSBSTATUS_BUFFERLOST;
  } else {
    *status = mPlaying ? (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING) : 0;
  }
  return DS_OK;
}

HRESULT PrimaryBuffer::Lock(DWORD, DWORD, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2, DWORD) {
  // The outputs are cleared first, so a caller that ignores the error reads null pointers and zero
  // sizes.
  if (audio1 != nullptr) *audio1 = nullptr;
  if (bytes1 != nullptr) *bytes1 = 0;
  if (audio2 != nullptr) *audio2 = nullptr;
  if (bytes2 != nullptr) *bytes2 = 0;
  // Writing the output directly is not offered: everything goes through the mixer.
  return mCore->level < DSSCL_WRITEPRIMARY ? DSERR_PRIOLEVELNEEDED : DSERR_UNSUPPORTED;
}

HRESULT PrimaryBuffer::Play(DWORD reserved, DWORD, DWORD flags) {
  // Only looping play is accepted. The flag affects only GetStatus and the lead of the write
  // cursor.
  if (reserved != 0 || !(flags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(mLock);
  if (IsLost()) return DSERR_BUFFERLOST;
  mPlaying = true;  // the mixer runs anyway; this only shows in the status
  return DS_OK;
}

// The position belongs to the mixer, so it cannot be set.
HRESULT PrimaryBuffer::SetCurrentPosition(DWORD) { return DSERR_INVALIDCALL; }

HRESULT PrimaryBuffer::SetFormat(const WAVEFORMATEX* format) {
  // The knob is checked before anything else, so its failure is returned even for a null format.
  const HRESULT knob = GetKnobs().failSetFormat;
  if (knob != DS_OK) return knob;
  if (format == nullptr) return DSERR_INVALIDPARAM;
  if (!mCore->alive) return DSERR_UNINITIALIZED;
  if (mCore->level < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
  const HRESULT check = CheckPcmFormat(*format, true);
  if (check != DS_OK) return check;
  std::lock_guard<std::mutex> guard(mLock);
  // The mixer is reformatted before mFormat changes. If the backend refuses, SetOutputFormat has
  // reopened the old format, and this buffer keeps its old format too. Because this buffer's lock
  // is held across the call, it is always taken before the mixer's locks.
  if (!GetMixer().SetOutputFormat(static_cast<int>(format->nSamplesPerSec), format->nChannels)) {
    return DSERR_BADFORMAT;
  }
  // Rebuilt from the rate, channel count and bit depth alone, so the derived fields come from
  // MakePcmFormat.
  mFormat = MakePcmFormat(format->nSamplesPerSec, format->nChannels, format->wBitsPerSample);
  return DS_OK;
}

HRESULT PrimaryBuffer::SetVolume(LONG volume) {
  if (!(mFlags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(mLock);
  mVolume = volume;
  // This sets the gain applied to the whole mix, not only to this buffer.
  GetMixer().SetMasterVolume(volume);
  return DS_OK;
}

HRESULT PrimaryBuffer::Stop() {
  std::lock_guard<std::mutex> guard(mLock);
  // Only the status changes; the mixer keeps rendering.
  mPlaying = false;
  return DS_OK;
}

HRESULT PrimaryBuffer::Unlock(void*, DWORD, void*, DWORD) { return DSERR_INVALIDCALL; }

HRESULT PrimaryBuffer::Restore() {
  std::lock_guard<std::mutex> guard(mLock);
  // Adopts the current generation unconditionally and answers DS_OK whether or not the buffer was
  // lost; there are no contents to refill.
  mLossGeneration = GetMixer().GetLossGeneration();
  return DS_OK;
}

}  // namespace dsound
