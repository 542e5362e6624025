/*
 * Implements the device object and the entry point that creates it. DirectSoundCreate checks its
 * arguments and the test knobs, opens the mixer's device, and returns a DirectSound holding one
 * reference. The device owns a shared DeviceCore and passes it to every buffer it creates, so
 * buffers read the cooperative level and the alive flag from the core, not from the device. The
 * primary buffer pointer lives in the core under its mutex. The destructor clears alive, detaches
 * the core and closes the mixer's device, which balances the OpenDevice call in a successful
 * DirectSoundCreate.
 */
#include "oslayer/dsound/directsound.h"

#include <cstring>

#include "oslayer/dsound/knobs.h"
#include "oslayer/dsound/mixer.h"
#include "oslayer/dsound/primarybuffer.h"
#include "oslayer/dsound/secondarybuffer.h"

namespace dsound {

// Two GUIDs match when all four fields match; the Data4 bytes are compared as one block.
bool SameGuid(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

// A function-local static, so every caller shares one Knobs built on first use; ResetKnobs
// overwrites it with a default-constructed value.
Knobs& GetKnobs() {
  static Knobs knobs;
  return knobs;
}

void ResetKnobs() { GetKnobs() = Knobs{}; }

void LoseAllBuffers() { GetMixer().LoseAll(); }

HRESULT DirectSoundCreate(const GUID* device, IDirectSound** directSound, IUnknown* outer) {
  // The out pointer is cleared right after this check, so a caller sees null on every later
  // failure path.
  if (directSound == nullptr) return DSERR_INVALIDPARAM;
  *directSound = nullptr;
  if (outer != nullptr) return DSERR_NOAGGREGATION;
  // Only the default device exists.
  if (device != nullptr) return DSERR_NODRIVER;
  const Knobs& knobs = GetKnobs();
  if (knobs.noDevice) return DSERR_NODRIVER;
  if (knobs.failDirectSoundCreate != DS_OK) return knobs.failDirectSoundCreate;
  // The device object is created only after the open succeeds, so a failed create leaves no
  // DirectSound whose destructor would close a device that never opened.
  if (!GetMixer().OpenDevice()) return DSERR_NODRIVER;
  *directSound = new DirectSound;
  return DS_OK;
}

DirectSound::DirectSound() : mCore(std::make_shared<DeviceCore>()) {}

DirectSound::~DirectSound() {
  // Alive is cleared before the core is detached, so buffers that still hold the core can see that
  // the device is gone.
  mCore->alive = false;
  GetMixer().DetachDevice(mCore.get());
  GetMixer().CloseDevice();
}

HRESULT DirectSound::QueryInterface(const GUID& iid, void** object) {
  if (object == nullptr) return DSERR_INVALIDPARAM;
  *object = nullptr;
  // Only IUnknown and IDirectSound are answered, both with this same object; the caller gets a
  // reference added for it.
  if (!SameGuid(iid, IID_IUnknown) && !SameGuid(iid, IID_IDirectSound)) return DSERR_NOINTERFACE;
  AddRef();
  *object = static_cast<IDirectSound*>(this);
  return DS_OK;
}

ULONG DirectSound::AddRef() { return ++mRefs; }

ULONG DirectSound::Release() {
  // The new count is kept in a local because the object may be deleted before the return.
  const ULONG refs = --mRefs;
  if (refs == 0) delete this;
  return refs;
}

HRESULT DirectSound::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IUnknown* outer) {
  if (buffer == nullptr || desc == nullptr) return DSERR_INVALIDPARAM;
  *buffer = nullptr;
  if (outer != nullptr) return DSERR_NOAGGREGATION;
  // Either record size is accepted; any other value, such as 0 or 20, is refused.
  if (desc->dwSize != sizeof(DSBUFFERDESC) && desc->dwSize != kDsBufferDescSize32) return DSERR_INVALIDPARAM;
  // Primary requests branch off before the secondary-buffer knob is read, so that knob never
  // affects them.
  if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) return CreatePrimary(*desc, buffer);
  const HRESULT knob = GetKnobs().failCreateSecondaryBuffer;
  if (knob != DS_OK) return knob;
  return SecondaryBuffer::Create(mCore, *desc, buffer);
}

HRESULT DirectSound::CreatePrimary(const DSBUFFERDESC& desc, IDirectSoundBuffer** buffer) {
  const HRESULT knob = GetKnobs().failCreatePrimaryBuffer;
  if (knob != DS_OK) return knob;
  // The primary buffer's size and format belong to the device.
  if (desc.dwBufferBytes != 0 || desc.lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
  if (desc.dwFlags & (DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLFREQUENCY)) return DSERR_INVALIDPARAM;
  // The lock keeps two concurrent primary requests from both creating a PrimaryBuffer for one
  // core.
  std::lock_guard<std::mutex> guard(mCore->lock);
  // The stored primary is handed out again only if TryAddRef succeeds; otherwise a new object
  // replaces the pointer.
  if (mCore->primary != nullptr && mCore->primary->TryAddRef()) {
    *buffer = mCore->primary;
    return DS_OK;
  }
  mCore->primary = new PrimaryBuffer(mCore, desc.dwFlags);
  *buffer = mCore->primary;
  return DS_OK;
}

HRESULT DirectSound::GetCaps(DSCAPS* caps) {
  // The caller must set dwSize. The whole record is then zeroed, so every hardware count reads 0.
  if (caps == nullptr || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
  *caps = DSCAPS{};
  caps->dwSize = sizeof(DSCAPS);
  caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                  DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY16BIT;
  caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
  caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
  caps->dwPrimaryBuffers = 1;
  return DS_OK;  // every buffer is mixed in software: no hardware counts
}

HRESULT DirectSound::SetCooperativeLevel(HWND window, DWORD level) {
  const HRESULT knob = GetKnobs().failSetCooperativeLevel;
  if (knob != DS_OK) return knob;
  // The knob is checked first, so it fails even valid calls. Levels run from 1 to 4, so 9 is
  // refused, and so is a null window.
  if (window == nullptr || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
  // The level is stored in the shared core, where buffers read it.
  mCore->level = level;
  return DS_OK;
}

}  // namespace dsound
