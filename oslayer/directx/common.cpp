// State shared by the DirectDraw objects: knobs, video memory, the lost and
// cooperative model, and presenting the primary surface through the backend.
#include <algorithm>

#include "oslayer/backend/backend.h"
#include "oslayer/directx/internal.h"
#include "oslayer/win32/gdi.h"
#include "oslayer/win32/window/window.h"

namespace dx {
namespace detail {
namespace {

Knobs gKnobs;
int gInjectedCalls[static_cast<int>(Call::kCount)];
int64_t gVideoUsed = 0;
bool gActive = true;
std::vector<std::weak_ptr<DrawState>> gStates;
Surface* gPresentPrimary = nullptr;
RECT gPresentRect{0, 0, 0, 0};

backend::PixelLayout LayoutOf(raster::Format format) {
  switch (format) {
    case raster::Format::kR5G6B5:
      return backend::PixelLayout::kR5G6B5;
    case raster::Format::kX1R5G5B5:
      return backend::PixelLayout::kX1R5G5B5;
    default:
      return backend::PixelLayout::kX8R8G8B8;
  }
}

// The cursor thread blits into the primary under the global lock; the
// backend reads it again for a dirty present under the same lock.
class PrimaryMemoryLock final : public backend::FrameMemoryLock {
 public:
  void lock() override { GlobalLock().lock(); }
  void unlock() override { GlobalLock().unlock(); }
};

PrimaryMemoryLock* const gPrimaryMemoryLock = new PrimaryMemoryLock;  // outlives static objects

// Hands the shown part of the primary to the backend (main thread).
void ShowNow() {
  Surface* primary = gPresentPrimary;
  if (!primary || primary->Lost()) return;
  RECT r = gPresentRect;
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::min<LONG>(r.right, primary->Width());
  r.bottom = std::min<LONG>(r.bottom, primary->Height());
  if (r.right <= r.left || r.bottom <= r.top) return;
  raster::Image image = primary->Image();
  backend::FrameView view;
  view.pixels = image.Row(r.top) + r.left * raster::BytesPerPixel(image.format);
  view.width = r.right - r.left;
  view.height = r.bottom - r.top;
  view.pitch = image.pitch;
  view.layout = LayoutOf(image.format);
  backend::SetFrameMemoryLock(gPrimaryMemoryLock);
  backend::GetBackend().PresentFrame(view);
}

}  // namespace

std::recursive_mutex& GlobalLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;  // outlives static objects
  return *lock;
}

HRESULT Inject(Call call) {
  Guard guard(GlobalLock());
  const Failure& f = gKnobs.failures[static_cast<int>(call)];
  if (f.result == 0 || f.count == 0) return 0;
  int& seen = gInjectedCalls[static_cast<int>(call)];
  ++seen;
  if (seen <= f.skip) return 0;
  if (f.count > 0 && seen > f.skip + f.count) return 0;
  return f.result;
}

HRESULT Inject(Call call, const DrawState& state) {
  return std::this_thread::get_id() == state.mainThread ? Inject(call) : 0;
}

// The display as it is now (the windowing layer keeps it in the screen DC).
Mode DesktopMode() {
  win32::ScreenInfo screen = win32::GetScreenInfo();
  return {screen.width, screen.height, screen.bitsPerPixel};
}

raster::Format DisplayFormat(int bitsPerPixel) {
  if (bitsPerPixel == 16) return gKnobs.desktop555 ? raster::Format::kX1R5G5B5 : raster::Format::kR5G6B5;
  if (bitsPerPixel == 15) return raster::Format::kX1R5G5B5;
  return raster::Format::kX8R8G8B8;
}

Mode CurrentMode(const DrawState& state) { return state.modeSet ? state.mode : DesktopMode(); }

void PollFocus(DrawState& state) {
  if (!state.exclusive || !state.window) return;
  // Only the thread that made the object sees the focus change: a helper
  // thread (the cursor's) that polled first would lose the surfaces at a
  // moment set by thread timing, not by the program's own calls.
  if (std::this_thread::get_id() != state.mainThread) return;
  bool foreground = win32::GetForegroundWindow() == state.window;
  // Only a window that had the foreground can lose it.
  if (state.hadForeground && !foreground && !state.focusLost) {
    state.focusLost = true;
    for (Surface* s : state.surfaces) s->MarkLost();
  }
  if (foreground) {
    state.hadForeground = true;
    state.focusLost = false;
  }
}

bool IsCooperative(DrawState& state) {
  PollFocus(state);
  if (!gKnobs.cooperativeSequence.empty() && FAILED(gKnobs.cooperativeSequence.front())) return false;
  return !(state.exclusive && (!gActive || state.focusLost));
}

DWORD VideoMemoryFree() {
  int64_t free = static_cast<int64_t>(gKnobs.videoMemoryTotal) - gVideoUsed;
  return static_cast<DWORD>(std::max<int64_t>(free, 0));
}

void AddVideoMemory(int64_t bytes) { gVideoUsed += bytes; }

void FillPixelFormat(raster::Format format, DDPIXELFORMAT* pf) {
  *pf = DDPIXELFORMAT{};
  pf->dwSize = sizeof(DDPIXELFORMAT);
  if (format == raster::Format::kD16) {
    pf->dwFlags = DDPF_ZBUFFER;
    pf->dwZBufferBitDepth = 16;
    pf->dwZBitMask = 0xFFFF;
    return;
  }
  const raster::FormatInfo& info = raster::GetFormatInfo(format);
  pf->dwFlags = DDPF_RGB | (info.alphaMask ? DDPF_ALPHAPIXELS : 0);
  pf->dwRGBBitCount = info.bitCount;
  pf->dwRBitMask = info.redMask;
  pf->dwGBitMask = info.greenMask;
  pf->dwBBitMask = info.blueMask;
  pf->dwRGBAlphaBitMask = info.alphaMask;
}

raster::Format FormatOf(const DDPIXELFORMAT& pf) {
  if (pf.dwFlags & DDPF_ZBUFFER) {
    return pf.dwZBufferBitDepth == 16 && !(pf.dwFlags & DDPF_STENCILBUFFER) ? raster::Format::kD16
                                                                            : raster::Format::kUnknown;
  }
  if (!(pf.dwFlags & DDPF_RGB)) return raster::Format::kUnknown;
  DWORD alpha = (pf.dwFlags & DDPF_ALPHAPIXELS) ? pf.dwRGBAlphaBitMask : 0;
  return raster::FormatFromMasks(static_cast<int>(pf.dwRGBBitCount), pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask,
                                 alpha);
}

std::vector<std::shared_ptr<DrawState>> LiveStates() {
  std::vector<std::shared_ptr<DrawState>> live;
  for (auto it = gStates.begin(); it != gStates.end();) {
    if (auto s = it->lock()) {
      live.push_back(std::move(s));
      ++it;
    } else {
      it = gStates.erase(it);
    }
  }
  return live;
}

void RegisterState(const std::shared_ptr<DrawState>& state) { gStates.push_back(state); }

void PresentFrom(Surface* primary, const RECT* presentRect, bool isPresent) {
  if (presentRect) {
    gPresentPrimary = primary;
    gPresentRect = *presentRect;
  }
  if (primary != gPresentPrimary) return;
  const DrawState& state = *primary->Owner();
  if (std::this_thread::get_id() == state.mainThread) {
    ShowNow();
  } else {
    backend::GetBackend().MarkFrameDirty();
  }
  if (isPresent && gKnobs.loseAfterPresents > 0 && --gKnobs.loseAfterPresents == 0) {
    for (Surface* s : state.surfaces) s->MarkLost();
  }
}

void ForgetPrimary(Surface* primary) {
  if (gPresentPrimary != primary) return;
  gPresentPrimary = nullptr;
  // The backend must not read this memory again.
  backend::GetBackend().ForgetFrame();
}

}  // namespace detail

using namespace detail;

Knobs& GetKnobs() { return gKnobs; }

void ResetKnobs() {
  Guard guard(GlobalLock());
  gKnobs = Knobs();
  std::fill(std::begin(gInjectedCalls), std::end(gInjectedCalls), 0);
  gActive = true;
}

void LoseAllSurfaces() {
  Guard guard(GlobalLock());
  for (auto& state : LiveStates())
    for (Surface* s : state->surfaces) s->MarkLost();
}

void SetApplicationActive(bool active) {
  Guard guard(GlobalLock());
  gActive = active;
  if (active) return;
  for (auto& state : LiveStates())
    if (state->exclusive)
      for (Surface* s : state->surfaces) s->MarkLost();
}

bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }

}  // namespace dx
