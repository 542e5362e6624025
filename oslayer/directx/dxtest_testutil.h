// Shared set-up for the DirectDraw and Direct3D tests: a DirectDraw object,
// knobs reset after each test, and a backend that keeps presented frames.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "oslayer/backend/backend.h"
#include "oslayer/directx/d3d.h"
#include "oslayer/directx/knobs.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/handles.h"
#include "oslayer/win32/userstate.h"
#include "oslayer/win32/window/window.h"

namespace dx::testing {

// Keeps a packed copy of every presented frame and counts dirty marks. Both live behind shared
// pointers, so the fixture can still read them after SetBackend has taken ownership of the backend
// and after TearDown has dropped it.
class CaptureBackend : public backend::Backend {
 public:
  struct Frame {
    int width = 0;
    int height = 0;
    backend::PixelLayout layout = backend::PixelLayout::kX8R8G8B8;
    std::vector<uint8_t> bytes;  // rows packed
  };
  const char* GetName() const override { return "capture"; }
  void PresentFrame(const backend::FrameView& view) override {
    Frame f;
    f.width = view.width;
    f.height = view.height;
    f.layout = view.layout;
    // X8R8G8B8 takes 4 bytes per pixel and any other layout takes 2. Each row copies width*bpp
    // bytes and drops the pitch padding: width 3 at 32 bits with pitch 16 keeps 12 of every 16
    // bytes.
    int bpp = view.layout == backend::PixelLayout::kX8R8G8B8 ? 4 : 2;
    for (int y = 0; y < view.height; ++y)
      f.bytes.insert(f.bytes.end(), view.pixels + y * view.pitch, view.pixels + y * view.pitch + view.width * bpp);
    frames->push_back(std::move(f));
  }
  void MarkFrameDirty() override { ++*dirty; }
  // Refusing audio keeps tests silent.
  bool OpenAudio(int, int, backend::AudioSource*) override { return false; }
  void CloseAudio() override {}

  std::shared_ptr<std::vector<Frame>> frames = std::make_shared<std::vector<Frame>>();
  std::shared_ptr<int> dirty = std::make_shared<int>(0);
};

// A zero width leaves the size flags off, so height is then ignored and only the caps are
// described.
inline DDSURFACEDESC2 Describe(DWORD caps, int width = 0, int height = 0) {
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  d.dwFlags = DDSD_CAPS;
  d.ddsCaps.dwCaps = caps;
  if (width) {
    d.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = width;
    d.dwHeight = height;
  }
  return d;
}

inline void SetFormat(DDSURFACEDESC2* d, int bits, DWORD r, DWORD g, DWORD b, DWORD a) {
  d->dwFlags |= DDSD_PIXELFORMAT;
  d->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  // A zero alpha mask leaves DDPF_ALPHAPIXELS unset.
  d->ddpfPixelFormat.dwFlags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0);
  d->ddpfPixelFormat.dwRGBBitCount = bits;
  d->ddpfPixelFormat.dwRBitMask = r;
  d->ddpfPixelFormat.dwGBitMask = g;
  d->ddpfPixelFormat.dwBBitMask = b;
  d->ddpfPixelFormat.dwRGBAlphaBitMask = a;
}

class DxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKnobs();
    auto capture = std::make_unique<CaptureBackend>();
    // The shared pointers are copied before the move, because capture is empty once SetBackend
    // owns it.
    frames = capture->frames;
    dirty = capture->dirty;
    backend::SetBackend(std::move(capture));
    // On failure, ASSERT_EQ only leaves SetUp and dd stays null, which TearDown checks for.
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
  }
  void TearDown() override {
    // Order matters here: exclusive mode is dropped while the window still exists, then the window
    // is destroyed, then the window state is reset.
    if (mExclusiveWindow) {
      dd->SetCooperativeLevel(mExclusiveWindow, DDSCL_NORMAL);
      win32::DestroyWindow(mExclusiveWindow);
      win32::user::ResetAll();
    }
    if (dd) dd->Release();
    backend::SetBackend(nullptr);
    // Knobs, desktop settings and the clock are reset after the release as well, so the next test
    // starts from defaults.
    ResetKnobs();
    win32::desktop::Configure(win32::desktop::Settings());
    win32::clock::UseReal();
  }

  IDirectDrawSurface7* Make(DDSURFACEDESC2 desc) {
    IDirectDrawSurface7* s = nullptr;
    // EXPECT rather than ASSERT, so the test goes on and gets a null surface when creation fails.
    EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
    return s;
  }
  // The defaults give a 32-bit X8R8G8B8 offscreen plain surface with no alpha.
  IDirectDrawSurface7* Plain(int w, int h, int bits = 32, DWORD r = 0xFF0000, DWORD g = 0xFF00, DWORD b = 0xFF,
                             DWORD a = 0, DWORD caps = DDSCAPS_OFFSCREENPLAIN) {
    DDSURFACEDESC2 d = Describe(caps, w, h);
    SetFormat(&d, bits, r, g, b, a);
    return Make(d);
  }

  // Exclusive full-screen cooperation, as a game's display asks for it. A
  // made-up handle stands in for the window where a test never looks at it.
  HRESULT GoExclusive(HWND window = win32::HandleFromValue<HWND>(0x104)) {
    return dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
  }
  // A shown popup window of a class of its own, as a game's main window,
  // made on a fresh window state and given exclusive mode; the fixture takes
  // it down after the test. Null when any of that fails.
  HWND ShowExclusiveWindow(const char16_t* className, int x, int y, int width, int height) {
    win32::user::ResetAll();
    win32::WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam) {
      return win32::DefWindowProcW(hwnd, message, wParam, lParam);
    };
    wc.lpszClassName = className;
    // A failed registration returns before mExclusiveWindow is set, so TearDown skips the window
    // teardown.
    if (win32::RegisterClassW(&wc) == 0) return nullptr;
    // The window is recorded before cooperation is asked for, so TearDown takes it down even when
    // GoExclusive fails.
    mExclusiveWindow = win32::CreateWindowExW(0, className, u"main", win32::WS_POPUP, x, y, width, height, nullptr,
                                              nullptr, nullptr, nullptr);
    if (mExclusiveWindow == nullptr) return nullptr;
    win32::ShowWindow(mExclusiveWindow, win32::SW_SHOW);
    HRESULT cooperation = GoExclusive(mExclusiveWindow);
    EXPECT_EQ(cooperation, DD_OK);
    return cooperation == DD_OK ? mExclusiveWindow : nullptr;
  }

  IDirectDraw7* dd = nullptr;
  HWND mExclusiveWindow = nullptr;
  std::shared_ptr<std::vector<CaptureBackend::Frame>> frames;
  std::shared_ptr<int> dirty;
};

// Reads one pixel as stored (16 or 32 bits).
inline uint32_t PixelAt(IDirectDrawSurface7* s, int x, int y) {
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  // A failed lock returns a fixed marker instead of failing the test, so callers compare against
  // it.
  if (s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) return 0xDEADBEEF;
  // Rows start lPitch bytes apart: y = 2 with pitch 256 begins at byte 512.
  const uint8_t* row = static_cast<const uint8_t*>(d.lpSurface) + y * d.lPitch;
  // A 32-bit format reads 4 bytes; every other bit count reads 2.
  uint32_t v = d.ddpfPixelFormat.dwRGBBitCount == 32 ? reinterpret_cast<const uint32_t*>(row)[x]
                                                     : reinterpret_cast<const uint16_t*>(row)[x];
  s->Unlock(nullptr);
  return v;
}

inline void PutPixel(IDirectDrawSurface7* s, int x, int y, uint32_t v) {
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  // ASSERT_EQ in a void helper returns from PutPixel only; the calling test keeps running.
  ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  uint8_t* row = static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch;
  if (d.ddpfPixelFormat.dwRGBBitCount == 32) {
    reinterpret_cast<uint32_t*>(row)[x] = v;
  } else {
    // 16-bit surfaces keep only the low half: 0x12345678 is stored as 0x5678.
    reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(v);
  }
  s->Unlock(nullptr);
}

}  // namespace dx::testing
