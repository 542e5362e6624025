/*
 * Implements a secondary sound buffer whose samples live in a Voice shared with the mixer. Each
 * method that reads or changes the voice's cursors, flags, samples or notifications takes the
 * mixer's lock first. Create checks the description, rounds the size to whole frames, registers
 * the voice with the mixer and returns an object holding one reference; the destructor removes the
 * voice again. Lock gives the caller a heap copy of the requested regions and records it in
 * mLocks; Unlock finds that record by its first pointer, copies the written bytes back under the
 * lock and drops it.
 */
#include "oslayer/dsound/secondarybuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "oslayer/dsound/knobs.h"
#include "oslayer/dsound/mixer.h"
#include "oslayer/dsound/waveformat.h"

namespace dsound {
namespace {

// Lock and Unlock work in byte offsets, so the sample storage is indexed as bytes.
uint8_t* Bytes(Voice& voice) { return reinterpret_cast<uint8_t*>(voice.samples.data()); }

}  // namespace

HRESULT SecondaryBuffer::Create(std::shared_ptr<DeviceCore> core, const DSBUFFERDESC& desc,
                                IDirectSoundBuffer** buffer) {
  if (desc.lpwfxFormat == nullptr) return DSERR_INVALIDPARAM;
  const WAVEFORMATEX& format = *desc.lpwfxFormat;
  // Passing false rejects 8-bit formats, so every voice holds 16-bit samples; GetFormat relies on
  // this when it reports 16 bits.
  const HRESULT check = CheckPcmFormat(format, false);
  if (check != DS_OK) return check;
  if (desc.dwBufferBytes < DSBSIZE_MIN || desc.dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
  // A size that ends inside a frame grows to a whole frame (shrinks at the maximum).
  DWORD bytes = desc.dwBufferBytes + (format.nBlockAlign - desc.dwBufferBytes % format.nBlockAlign) % format.nBlockAlign;
  // With 4-byte frames a request of 1002 bytes grows to 1004; if rounding up passed DSBSIZE_MAX,
  // taking one frame off leaves a whole-frame size below the requested one.
  if (bytes > DSBSIZE_MAX) bytes -= format.nBlockAlign;
  std::shared_ptr<Voice> voice;
  try {
    // Allocating the voice's storage can throw; bad_alloc becomes DSERR_OUTOFMEMORY before
    // anything is registered with the mixer.
    voice = std::make_shared<Voice>(core.get(), format.nSamplesPerSec, format.nChannels, bytes);
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;
  }
  // The voice is registered before the object exists; the new object's count starts at 1, and that
  // reference is the one handed out through buffer.
  GetMixer().AddVoice(voice);
  *buffer = static_cast<IDirectSoundBuffer*>(new SecondaryBuffer(std::move(core), desc.dwFlags, std::move(voice)));
  return DS_OK;
}

SecondaryBuffer::SecondaryBuffer(std::shared_ptr<DeviceCore> core, DWORD flags, std::shared_ptr<Voice> voice)
    : mCore(std::move(core)), mFlags(flags), mVoice(std::move(voice)) {}

// The counterpart of AddVoice in Create; it runs only from Release when the count reaches zero,
// since the destructor is private.
SecondaryBuffer::~SecondaryBuffer() { GetMixer().RemoveVoice(mVoice.get()); }

HRESULT SecondaryBuffer::QueryInterface(const GUID& iid, void** object) {
  if (object == nullptr) return DSERR_INVALIDPARAM;
  *object = nullptr;
  // IUnknown and IDirectSoundBuffer both yield the buffer base pointer, so both queries give the
  // same identity.
  if (SameGuid(iid, IID_IUnknown) || SameGuid(iid, IID_IDirectSoundBuffer)) {
    AddRef();
    *object = static_cast<IDirectSoundBuffer*>(this);
    return DS_OK;
  }
  // The notify interface is offered only to buffers made with DSBCAPS_CTRLPOSITIONNOTIFY; a non-OK
  // failQueryNotify knob is returned instead of a reference. Both interfaces share mRefs.
  if (SameGuid(iid, IID_IDirectSoundNotify) && (mFlags & DSBCAPS_CTRLPOSITIONNOTIFY)) {
    const HRESULT knob = GetKnobs().failQueryNotify;
    if (knob != DS_OK) return knob;
    AddRef();
    *object = static_cast<IDirectSoundNotify*>(this);
    return DS_OK;
  }
  return DSERR_NOINTERFACE;
}

ULONG SecondaryBuffer::AddRef() { return ++mRefs; }

ULONG SecondaryBuffer::Release() {
  const ULONG refs = --mRefs;
  if (refs == 0) delete this;
  return refs;
}

HRESULT SecondaryBuffer::GetCaps(DSBCAPS* caps) {
  if (caps == nullptr || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
  *caps = DSBCAPS{};
  caps->dwSize = sizeof(DSBCAPS);
  // DSBCAPS_LOCSOFTWARE is added to the reported flags, and dwBufferBytes is the frame-rounded
  // size, which can differ from the size requested.
  caps->dwFlags = mFlags | DSBCAPS_LOCSOFTWARE;
  caps->dwBufferBytes = mVoice->bytes;
  return DS_OK;
}

HRESULT SecondaryBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
  std::lock_guard<std::mutex> guard(GetMixer().GetLock());
  // Either pointer may be null; both cursors are read under one hold of the lock, so they come
  // from the same mixer state.
  if (play != nullptr) *play = mVoice->PlayCursor();
  if (write != nullptr) *write = mVoice->WriteCursor();
  return DS_OK;
}

HRESULT SecondaryBuffer::GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* written) {
  // Passing only written is a size query and returns sizeof(WAVEFORMATEX).
  if (format == nullptr && written == nullptr) return DSERR_INVALIDPARAM;
  // The format is rebuilt from the voice's rate and channels at 16 bits rather than kept.
  if (format != nullptr) {
    if (sizeAllocated < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
    *format = MakePcmFormat(mVoice->rate, mVoice->channels, 16);
  }
  if (written != nullptr) *written = sizeof(WAVEFORMATEX);
  return DS_OK;
}

HRESULT SecondaryBuffer::GetVolume(LONG* volume) {
  if (volume == nullptr) return DSERR_INVALIDPARAM;
  // Readable only with DSBCAPS_CTRLVOLUME, matching SetVolume.
  if (!(mFlags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> guard(GetMixer().GetLock());
  *volume = mVoice->volume;
  return DS_OK;
}

HRESULT SecondaryBuffer::GetFrequency(DWORD* frequency) {
  if (frequency == nullptr) return DSERR_INVALIDPARAM;
  *frequency = mVoice->rate;
  return DS_OK;
}

HRESULT SecondaryBuffer::GetStatus(DWORD* status) {
  if (status == nullptr) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(GetMixer().GetLock());
  const Voice& v = *mVoice;
  // Lost takes precedence: a lost voice reports only DSBSTATUS_BUFFERLOST even while its playing
  // flag is set.
  if (v.lost) {
    *status = DSBSTATUS_BUFFERLOST;
  } else if (v.playing) {
    *status = DSBSTATUS_PLAYING | (v.looping ? DSBSTATUS_LOOPING : 0);
  } else {
    *status = 0;
  }
  return DS_OK;
}

void SecondaryBuffer::CopyOut(PendingLock& lock) {
  // The first region runs from offset toward the end, the second from byte 0; bytes2 is zero when
  // the lock does not wrap, so the second copy does nothing.
  std::memcpy(lock.copy.get(), Bytes(*mVoice) + lock.offset, lock.bytes1);
  std::memcpy(lock.copy.get() + lock.bytes1, Bytes(*mVoice), lock.bytes2);
}

HRESULT SecondaryBuffer::Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2,
                              DWORD* bytes2, DWORD flags) {
  if (audio1 == nullptr || bytes1 == nullptr) return DSERR_INVALIDPARAM;
  *audio1 = nullptr;
  *bytes1 = 0;
  if (audio2 != nullptr) *audio2 = nullptr;
  if (bytes2 != nullptr) *bytes2 = 0;
  const DWORD size = mVoice->bytes;
  // The whole-buffer flag replaces the count but not the offset, which is still checked below.
  if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
  std::lock_guard<std::mutex> guard(GetMixer().GetLock());
  if (mVoice->lost) return DSERR_BUFFERLOST;
  // The write cursor moves while the voice plays, so it is read only after the lock is taken.
  if (flags & DSBLOCK_FROMWRITECURSOR) offset = mVoice->WriteCursor();
  if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
  // With a 1000-byte buffer, Lock(800, 400) gives bytes1 = min(400, 1000 - 800) = 200, and bytes2
  // = 400 - 200 = 200 when a second region can be returned.
  PendingLock lock{offset, std::min(bytes, size - offset), 0, nullptr};
  // Without a place for the second region, only the part up to the end is locked.
  if (audio2 != nullptr && bytes2 != nullptr) lock.bytes2 = bytes - lock.bytes1;
  // One allocation holds both regions back to back. The current contents are copied in, so bytes
  // the caller leaves untouched are written back unchanged.
  lock.copy.reset(new (std::nothrow) uint8_t[lock.bytes1 + lock.bytes2]);
  if (!lock.copy) return DSERR_OUTOFMEMORY;
  CopyOut(lock);
  *audio1 = lock.copy.get();
  *bytes1 = lock.bytes1;
  if (lock.bytes2 != 0) {
    *audio2 = lock.copy.get() + lock.bytes1;
    *bytes2 = lock.bytes2;
  }
  // The record stays until Unlock; moving the unique_ptr into the vector keeps the copy's heap
  // address, which is how Unlock finds it.
  mLocks.push_back(std::move(lock));
  return DS_OK;
}

void SecondaryBuffer::CopyIn(const PendingLock& lock, DWORD bytes1, DWORD bytes2) {
  // Only the counts passed to Unlock are copied back; the rest of each region in the voice keeps
  // its old contents.
  std::memcpy(Bytes(*mVoice) + lock.offset, lock.copy.get(), bytes1);
  std::memcpy(Bytes(*mVoice), lock.copy.get() + lock.bytes1, bytes2);
}

HRESULT SecondaryBuffer::Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2) {
  std::lock_guard<std::mutex> guard(GetMixer().GetLock());
  auto it = std::find_if(mLocks.begin(), mLocks.end(),
                         [audio1](const PendingLock& l) { return l.copy.get() == audio1; });
  // The record is found by the first pointer alone; null, or a pointer Lock did not hand out, is
  // refused.
  if (audio1 == nullptr || it == mLocks.end()) return DSERR_INVALIDPARAM;
  // The second pointer is checked only when bytes2 is nonzero, and must be the address Lock
  // returned for the second region.
  const bool secondMatches = bytes2 == 0 || audio2 == it->copy.get() + it->bytes1;
  // Counts larger than what was locked are refused: a 200-byte region unlocked with 204 fails.
  if (bytes1 > it->bytes1 || bytes2 > it->bytes2 || !secondMatches) return DSERR_INVALIDPARAM;
  // Data written into a buffer that was lost meanwhile is gone with it.
  if (!mVoice->lost) CopyIn(*it, bytes1, bytes2);
  // The record is dropped even for a lost voice, so its copy is freed and Unlock still returns
  // DS_OK.
  mLocks.erase(it);
  return DS_OK;
}

HRESULT SecondaryBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
  if (reserved != 0) return DSERR_INVALIDPARAM;
  // A nonzero priority is accepted only for buffers made with DSBCAPS_LOCDEFER.
  if (priority != 0 && !(mFlags & DSBCAPS_LOCDEFER)) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(GetMixer().GetLock());
  if (mVoice->detached) return DSERR_UNINITIALIZED;
  if (mVoice->lost) return DSERR_BUFFERLOST;
  if (mCore->level == 0) return DSERR_PRIOLEVELNEEDED;
  // Play leaves the position alone, so playback resumes where Stop left it; on a playing buffer it
  // only updates the looping flag.
  mVoice->playing = true;
  mVoice->looping = (flags & DSBPLAY_LOOPING) != 0;
  return DS_OK;
}

HRESULT SecondaryBuffer::SetCurrentPosition(DWORD position) {
  std::lock_guard<std::mutex> guard(GetMixer().GetLock());
  if (position >= mVoice->bytes) return DSERR_INVALIDPARAM;
  // Positions snap down to a frame start: 402 with 4-byte frames gives frame 100, which reads back
  // as byte 400.
  mVoice->frame = position / mVoice->blockAlign;
  mVoice->phase = 0;
  return DS_OK;
}

// A secondary buffer's format is fixed at creation.
HRESULT SecondaryBuffer::SetFormat(const WAVEFORMATEX*) { return DSERR_INVALIDCALL; }

HRESULT SecondaryBuffer::SetVolume(LONG volume) {
  if (!(mFlags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  // The gain is computed before the lock, and volume and gain are stored together, so the mixer
  // never sees one without the other.
  const float gain = VolumeToGain(volume);
  std::lock_guard<std::mutex> guard(GetMixer().GetLock());
  mVoice->volume = volume;
  mVoice->gain = gain;
  return DS_OK;
}

HRESULT SecondaryBuffer::Stop() {
  std::vector<HANDLE> fired;
  {
    std::lock_guard<std::mutex> guard(GetMixer().GetLock());
    // StopPlaying collects the events to fire; SignalEvents runs after the guard's scope ends,
    // outside the mixer's lock.
    mVoice->StopPlaying(fired);
  }
  SignalEvents(fired);
  return DS_OK;
}

HRESULT SecondaryBuffer::Restore() {
  std::lock_guard<std::mutex> guard(GetMixer().GetLock());
  // Only the lost flag is cleared; the contents are not brought back and must be written again.
  mVoice->lost = false;
  return DS_OK;
}

HRESULT SecondaryBuffer::SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) {
  // Count zero with a null array is allowed and clears all positions.
  if (count > DSBNOTIFICATIONS_MAX || (count != 0 && positions == nullptr)) return DSERR_INVALIDPARAM;
  for (DWORD i = 0; i < count; ++i) {
    const DWORD offset = positions[i].dwOffset;
    // DSBPN_OFFSETSTOP is the only offset accepted at or beyond the buffer size.
    if (offset != DSBPN_OFFSETSTOP && offset >= mVoice->bytes) return DSERR_INVALIDPARAM;
  }
  std::lock_guard<std::mutex> guard(GetMixer().GetLock());
  // Positions cannot change while the voice plays; this is checked only after the offsets pass.
  if (mVoice->playing) return DSERR_INVALIDCALL;
  // The new list replaces the old one entirely.
  mVoice->notifications.assign(positions, positions + count);
  return DS_OK;
}

}  // namespace dsound
