// A secondary buffer: 16-bit PCM at its own rate, mono or stereo, played by
// the mixer. It is also its own notification interface (one object, one
// reference count), offered when it was made with position notifications.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "oslayer/dsound/directsound.h"
#include "oslayer/dsound/dsound.h"

namespace dsound {

struct Voice;

class SecondaryBuffer final : public IDirectSoundBuffer, public IDirectSoundNotify {
 public:
  static HRESULT Create(std::shared_ptr<DeviceCore> core, const DSBUFFERDESC& desc, IDirectSoundBuffer** buffer);
  SecondaryBuffer(const SecondaryBuffer&) = delete;
  SecondaryBuffer& operator=(const SecondaryBuffer&) = delete;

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

  HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) override;

 private:
  // A locked region pair. The caller writes into a copy, which Unlock puts
  // back under the mixer's lock, so the mixer never reads memory that is
  // being written.
  struct PendingLock {
    DWORD offset;
    DWORD bytes1;
    DWORD bytes2;
    std::unique_ptr<uint8_t[]> copy;
  };

  SecondaryBuffer(std::shared_ptr<DeviceCore> core, DWORD flags, std::shared_ptr<Voice> voice);
  ~SecondaryBuffer();
  void CopyOut(PendingLock& lock);  // with the mixer's lock held
  void CopyIn(const PendingLock& lock, DWORD bytes1, DWORD bytes2);

  std::atomic<ULONG> mRefs{1};
  const std::shared_ptr<DeviceCore> mCore;
  const DWORD mFlags;
  const std::shared_ptr<Voice> mVoice;
  std::vector<PendingLock> mLocks;  // guarded by the mixer's lock
};

}  // namespace dsound
