// Internal to the DirectDraw/Direct3D stand-in: the objects behind the
// interfaces and the state they share. One lock guards all of it, since the
// cursor thread blits into the front buffer while the main thread draws.
#pragma once

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "oslayer/directx/d3d.h"
#include "oslayer/directx/knobs.h"
#include "oslayer/directx/raster/format.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QX_SURFACE_MEMORY_FROM_CALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QX_SURFACE_MEMORY_FROM_CALLOC 1
#endif
#endif
#ifndef QX_SURFACE_MEMORY_FROM_CALLOC
#define QX_SURFACE_MEMORY_FROM_CALLOC 0
#endif

namespace dx::detail {

std::recursive_mutex& GlobalLock();
using Guard = std::lock_guard<std::recursive_mutex>;

// The injected failure for a call, or 0.
HRESULT Inject(Call call);
struct DrawState;
// The same for a surface call: only calls on the thread that made the
// DirectDraw object meet (and count towards) injected failures, so the
// cursor thread's blits and locks do not take the failures a test meant for
// the main thread.
HRESULT Inject(Call call, const DrawState& state);

template <class Interface>
class ComObject : public Interface {
 public:
  ULONG AddRef() override { return ++mRefs; }
  ULONG Release() override {
    ULONG left = --mRefs;
    if (left == 0) delete this;
    return left;
  }

 protected:
  std::atomic<ULONG> mRefs{1};
};

class Surface;
class DirectDraw;

struct Mode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
};

// What a DirectDraw object and its surfaces share; outlives the object while
// surfaces remain.
struct DrawState {
  DirectDraw* object = nullptr;  // cleared when the object goes
  std::set<Surface*> surfaces;
  HWND window = nullptr;
  DWORD cooperativeFlags = 0;
  bool exclusive = false;
  bool modeSet = false;
  Mode mode;
  // Pixels across the widest surface made for 3D drawing so far.
  int widestTarget = 0;
  Surface* primary = nullptr;
  std::thread::id mainThread;
  int adapter = 0;
  // Focus of the exclusive window, as last seen (see PollFocus).
  bool hadForeground = false;
  bool focusLost = false;
};

// The desktop's mode and the display format for a bit depth.
Mode DesktopMode();
raster::Format DisplayFormat(int bitsPerPixel);
Mode CurrentMode(const DrawState& state);
bool IsCooperative(DrawState& state);
// Notices the exclusive window losing the foreground: its surfaces are lost.
void PollFocus(DrawState& state);
DWORD VideoMemoryFree();
void AddVideoMemory(int64_t bytes);

void FillPixelFormat(raster::Format format, DDPIXELFORMAT* pf);
// The storage format a pixel format describes, or kUnknown.
raster::Format FormatOf(const DDPIXELFORMAT& pf);

class Clipper : public ComObject<IDirectDrawClipper> {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override;
  HRESULT SetHWnd(DWORD flags, HWND window) override;
  HRESULT GetHWnd(HWND* window) override;

 private:
  HWND mWindow = nullptr;
};

// Surface memory: zero, and large blocks mapped as fresh pages of their own,
// so that the parts of a surface nothing draws on (the rows of a power-of-two
// texture below its picture, a desktop-sized primary around a smaller window)
// cost neither the time to clear them nor resident memory. Mapped here rather
// than left to calloc, which may hand out reused heap memory it must clear
// when the program keeps freed blocks (see the program entry). Sanitizer
// builds keep calloc, so that their allocator still guards surface bounds.
// Elements made without a value are left as allocated: only sizing an empty
// buffer gives zeros.
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  // Which way a block goes is fixed per buffer: its allocator goes with it.
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;
  ZeroedAllocator() = default;
  // lead: see mLead (a multiple of the element's alignment).
  explicit ZeroedAllocator(bool ownPages, size_t lead = 0) : mOwnPages(ownPages), mLead(lead) {}
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>& other) : mOwnPages(other.mOwnPages), mLead(other.mLead) {}
  T* allocate(size_t count) {
    if (MapsOwnPages(count)) {
      void* block =
          mmap(nullptr, count * sizeof(T) + mLead, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (block == MAP_FAILED) throw std::bad_alloc();
      return reinterpret_cast<T*>(static_cast<uint8_t*>(block) + mLead);
    }
    void* block = std::calloc(count, sizeof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t count) {
    if (MapsOwnPages(count))
      munmap(reinterpret_cast<uint8_t*>(block) - mLead, count * sizeof(T) + mLead);
    else
      std::free(block);
  }
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
  // Blocks of 4 MB and more (a 1024 x 1024 texture and up, where a picture
  // leaves most padding), and those asked for with `ownPages` (a depth
  // buffer, which 2D drawing never touches). Smaller ones come from the heap,
  // where they often reuse pages freed blocks already touched: mapping those
  // too cost start-up a fifth more page faults. Never an overflowing count.
  bool MapsOwnPages(size_t count) const {
#if QX_SURFACE_MEMORY_FROM_CALLOC
    (void)count;
    return false;
#else
    return (mOwnPages || count >= (size_t{4096} << 10) / sizeof(T)) && count <= (SIZE_MAX - mLead) / sizeof(T);
#endif
  }
  template <class U>
  bool operator==(const ZeroedAllocator<U>& other) const {
    return mOwnPages == other.mOwnPages && mLead == other.mLead;
  }

  bool mOwnPages = false;
  // Bytes of a mapped block's first page left before the block, so that the
  // rows of a surface whose pitch is whole pages begin that far into each
  // page (see the texture placement in surface.cpp). Blocks from the heap
  // ignore it.
  size_t mLead = 0;
};
using SurfaceMemory = std::vector<uint8_t, ZeroedAllocator<uint8_t>>;

class Surface : public ComObject<IDirectDrawSurface7> {
 public:
  Surface(std::shared_ptr<DrawState> owner, int width, int height, raster::Format format, DWORD caps, DWORD caps2,
          bool videoMemory);
  ~Surface() override;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  HRESULT AddAttachedSurface(IDirectDrawSurface7* surface) override;
  HRESULT Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx) override;
  HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, RECT* sourceRect, DWORD trans) override;
  HRESULT DeleteAttachedSurface(DWORD flags, IDirectDrawSurface7* surface) override;
  HRESULT Flip(IDirectDrawSurface7* target, DWORD flags) override;
  HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** surface) override;
  HRESULT GetBltStatus(DWORD flags) override;
  HRESULT GetCaps(DDSCAPS2* caps) override;
  HRESULT GetClipper(IDirectDrawClipper** clipper) override;
  HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key) override;
  HRESULT GetDC(HDC* dc) override;
  HRESULT GetFlipStatus(DWORD flags) override;
  HRESULT GetPixelFormat(DDPIXELFORMAT* format) override;
  HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) override;
  HRESULT IsLost() override;
  HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) override;
  HRESULT ReleaseDC(HDC dc) override;
  HRESULT Restore() override;
  HRESULT SetClipper(IDirectDrawClipper* clipper) override;
  HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) override;
  HRESULT Unlock(RECT* rect) override;
  HRESULT GetDDInterface(void** directDraw) override;

  // For the device and the presenter (under the global lock). Whoever takes
  // the image may write it, so the memory no longer counts as known zero.
  raster::Image Image() {
    WritePendingFill();
    mKnownZero = false;
    return {mMemory.data(), mWidth, mHeight, mPitch, mFormat};
  }
  // Fills `dest` with a raw pixel value (under the global lock). A depth
  // buffer's fill of the whole surface is only noted until the memory is next
  // handed out: cleared every frame but read by no 2D drawing, it is never
  // touched.
  HRESULT ColourFill(const RECT& dest, DWORD value);
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  raster::Format Format() const { return mFormat; }
  DWORD Caps() const { return mCaps; }
  bool Lost() const { return mLost; }
  bool Busy() const { return mLocks > 0 || mDc != nullptr; }
  void MarkLost() { mLost = true; }
  void RestoreContent();
  Surface* AttachedWith(DWORD caps) const;
  // Attaches the implicit back buffer of a flip chain (takes the reference).
  void AttachBackBuffer(Surface* back) { mAttached.push_back(back); }
  // Mipmaps: `levels` in all, the top one included; the smaller ones are
  // kept inside and rebuilt from the top level whenever it is written.
  void AddMipLevels(int levels);
  int MipLevelCount() const { return 1 + static_cast<int>(mLevels.size()); }
  const std::vector<raster::Image>& MipImages() const { return mLevelImages; }
  void BuildMipLevels();
  const std::shared_ptr<DrawState>& Owner() const { return mOwner; }

 private:
  HRESULT CopyFrom(Surface* source, const RECT& dest, const RECT& sourceRect, bool colourKey);
  // Writes a noted whole-surface fill into the memory.
  void WritePendingFill();
  bool ClipToSurface(RECT* dest, RECT* source) const;
  void Written(bool present);

  std::shared_ptr<DrawState> mOwner;
  int mWidth;
  int mHeight;
  int mPitch;
  raster::Format mFormat;
  DWORD mCaps;
  DWORD mCaps2;
  bool mVideoMemory;
  SurfaceMemory mMemory;
  // Still the zeros calloc gave: filling with zero again would only touch
  // fresh pages (a start-up's worth of page faults).
  bool mKnownZero = true;
  // A whole-surface fill of mPendingValue noted but not yet written (depth
  // buffers only: nothing reads them but through Image and Lock).
  bool mFillPending = false;
  DWORD mPendingValue = 0;
  bool mLost = false;
  int mLocks = 0;
  HDC mDc = nullptr;
  std::vector<Surface*> mAttached;  // each holds a reference
  Clipper* mClipper = nullptr;
  bool mHasSourceKey = false;
  DDCOLORKEY mSourceKey{};
  std::vector<SurfaceMemory> mLevels;
  std::vector<raster::Image> mLevelImages;
};

Surface* AsSurface(IDirectDrawSurface7* surface);

class DirectDraw : public ComObject<IDirectDraw7> {
 public:
  explicit DirectDraw(int adapter);
  ~DirectDraw() override;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) override;
  HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer) override;
  HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, void* context,
                           LPDDENUMMODESCALLBACK2 callback) override;
  HRESULT FlipToGDISurface() override;
  HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) override;
  HRESULT GetDisplayMode(DDSURFACEDESC2* desc) override;
  HRESULT GetMonitorFrequency(DWORD* frequency) override;
  HRESULT GetVerticalBlankStatus(BOOL* inBlank) override;
  HRESULT RestoreDisplayMode() override;
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags) override;
  HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) override;
  HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) override;
  HRESULT RestoreAllSurfaces() override;
  HRESULT TestCooperativeLevel() override;
  HRESULT GetDeviceIdentifier(DDDEVICEIDENTIFIER2* identifier, DWORD flags) override;

  const std::shared_ptr<DrawState>& State() const { return mState; }

 private:
  HRESULT CreatePrimary(const DDSURFACEDESC2& desc, IDirectDrawSurface7** out);
  HRESULT SetCooperativeLevelLocked(HWND window, DWORD flags, bool* restoreMode);
  HRESULT SetDisplayModeLocked(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags);
  std::shared_ptr<DrawState> mState;
};

// Every live DrawState, for LoseAllSurfaces and focus changes.
std::vector<std::shared_ptr<DrawState>> LiveStates();
void RegisterState(const std::shared_ptr<DrawState>& state);

// Shows the primary's presented part (or asks the main thread to).
void PresentFrom(Surface* primary, const RECT* presentRect, bool isPresent);
void ForgetPrimary(Surface* primary);

IDirect3D7* CreateDirect3D(DirectDraw* directDraw);

}  // namespace dx::detail
