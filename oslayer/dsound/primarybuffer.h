// The primary buffer: the device's output. Its format fixes the rate and
// channel count the mixer renders at; its volume is the master volume. It has
// no memory of its own to lock.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "oslayer/dsound/directsound.h"
#include "oslayer/dsound/dsound.h"

namespace dsound {

class PrimaryBuffer final : public IDirectSoundBuffer {
 public:
  PrimaryBuffer(std::shared_ptr<DeviceCore> core, DWORD flags);
  PrimaryBuffer(const PrimaryBuffer&) = delete;
  PrimaryBuffer& operator=(const PrimaryBuffer&) = delete;

  // A new reference unless the object is already being destroyed; called
  // with the core's lock held.
  bool TryAddRef();

  HRESULT QueryInterface(const GUID& iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetCaps(DSBCAPS* caps) override;
  HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
  HRESULT GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* written) override;
  HRESULT GetVolume(LONG* volume) override;
  HRESULT GetFrequency(DWORD* frequency) override;
  HRESULT GetStatus(DWORD* status) override;
  HRESULT Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
               DWORD flags) override;
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
  HRESULT SetCurrentPosition(DWORD position) override;
  HRESULT SetFormat(const WAVEFORMATEX* format) override;
  HRESULT SetVolume(LONG volume) override;
  HRESULT Stop() override;
  HRESULT Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2) override;
  HRESULT Restore() override;

 private:
  ~PrimaryBuffer();
  bool IsLost();  // with mLock held
  DWORD GetBytes();  // with mLock held: a tenth of a second of output

  std::atomic<ULONG> mRefs{1};
  const std::shared_ptr<DeviceCore> mCore;
  const DWORD mFlags;
  std::mutex mLock;
  WAVEFORMATEX mFormat;
  bool mPlaying = false;
  LONG mVolume = DSBVOLUME_MAX;
  uint64_t mLossGeneration;
};

}  // namespace dsound
