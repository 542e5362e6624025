// The DirectSound device object. Its buffers share a small core with it, so
// that they learn the cooperative level and outlive the device safely: when
// the device goes, its buffers stop and are cut off from the mixer, as
// releasing a DirectSound object frees its buffers on Windows.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "oslayer/dsound/dsound.h"

namespace dsound {

class PrimaryBuffer;

struct DeviceCore {
  std::atomic<DWORD> level{0};  // 0 until SetCooperativeLevel
  std::atomic<bool> alive{true};
  std::mutex lock;
  PrimaryBuffer* primary = nullptr;  // guarded by lock; one primary object per device
};

class DirectSound final : public IDirectSound {
 public:
  DirectSound();
  DirectSound(const DirectSound&) = delete;
  DirectSound& operator=(const DirectSound&) = delete;

  HRESULT QueryInterface(const GUID& iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IUnknown* outer) override;
  HRESULT GetCaps(DSCAPS* caps) override;
  HRESULT SetCooperativeLevel(HWND window, DWORD level) override;

 private:
  ~DirectSound();
  HRESULT CreatePrimary(const DSBUFFERDESC& desc, IDirectSoundBuffer** buffer);

  std::atomic<ULONG> mRefs{1};
  std::shared_ptr<DeviceCore> mCore;
};

bool SameGuid(const GUID& a, const GUID& b);

}  // namespace dsound
