// Colour fills with zero on surfaces whose memory is still the allocator's
// zeros: skipped, so start-up does not touch fresh pages, yet every way of
// writing a surface makes the next zero fill clear it for real.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "oslayer/directx/ddraw.h"
#include "oslayer/directx/dxtest_testutil.h"
#include "oslayer/win32/gdi.h"

namespace dx {
namespace {

using testing::DxTest;
using testing::PixelAt;
using testing::PutPixel;

HRESULT FillAll(IDirectDrawSurface7* s, DWORD colour) {
  DDBLTFX fx{};
  fx.dwSize = sizeof(fx);
  fx.dwFillColor = colour;
  return s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

TEST_F(DxTest, ZeroFillClearsWhateverWroteTheSurfaceBefore) {
  struct Case {
    const char* name;
    // Writes into the surface, from a drawn one of the same size.
    std::function<void(IDirectDrawSurface7*, IDirectDrawSurface7*)> write;
  };
  const Case cases[] = {
      {"a lock", [](IDirectDrawSurface7* s, IDirectDrawSurface7*) { PutPixel(s, 2, 1, 0x00ABCDEF); }},
      {"a colour fill", [](IDirectDrawSurface7* s, IDirectDrawSurface7*) { FillAll(s, 0x00ABCDEF); }},
      {"a blit",
       [](IDirectDrawSurface7* s, IDirectDrawSurface7* from) {
         EXPECT_EQ(s->Blt(nullptr, from, nullptr, DDBLT_WAIT, nullptr), DD_OK);
       }},
      {"a device context",
       [](IDirectDrawSurface7* s, IDirectDrawSurface7* from) {
         HDC sdc = nullptr, fdc = nullptr;
         ASSERT_EQ(s->GetDC(&sdc), DD_OK);
         ASSERT_EQ(from->GetDC(&fdc), DD_OK);
         EXPECT_TRUE(win32::BitBlt(sdc, 0, 0, 4, 3, fdc, 0, 0, win32::SRCCOPY));
         s->ReleaseDC(sdc);
         from->ReleaseDC(fdc);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IDirectDrawSurface7* s = Plain(4, 3);
    IDirectDrawSurface7* from = Plain(4, 3);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(from, nullptr);
    PutPixel(from, 2, 1, 0x00ABCDEF);
    c.write(s, from);
    from->Release();
    ASSERT_NE(PixelAt(s, 2, 1), 0u);
    ASSERT_EQ(FillAll(s, 0), DD_OK);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(s, x, y), 0u) << x << "," << y;
    s->Release();
  }
}

TEST_F(DxTest, ZeroFillAfterAFlipClearsTheStorageTheFlipBroughtIn) {
  ASSERT_EQ(dd->SetCooperativeLevel(win32::HandleFromValue<HWND>(0x104), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  ASSERT_EQ(dd->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
  DDSURFACEDESC2 d = testing::Describe(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
  d.dwFlags |= DDSD_BACKBUFFERCOUNT;
  d.dwBackBufferCount = 1;
  IDirectDrawSurface7* front = Make(d);
  ASSERT_NE(front, nullptr);
  DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
  IDirectDrawSurface7* back = nullptr;
  ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
  // The back buffer is drawn and shown; the untouched storage comes back.
  PutPixel(back, 5, 5, 0x00FF0000);
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  ASSERT_EQ(PixelAt(front, 5, 5), 0x00FF0000u);
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  ASSERT_EQ(PixelAt(back, 5, 5), 0x00FF0000u);
  ASSERT_EQ(FillAll(back, 0), DD_OK);
  EXPECT_EQ(PixelAt(back, 5, 5), 0u);
  back->Release();
  front->Release();
}

// How many whole pages of the locked surface are resident.
static size_t ResidentPages(IDirectDrawSurface7* s, int height) {
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  if (s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) return SIZE_MAX;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(d.lpSurface) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(d.lpSurface) + static_cast<uintptr_t>(d.lPitch) * height) &
                        ~(page - 1);
  std::vector<unsigned char> resident((end - begin) / page);
  size_t touched = SIZE_MAX;
  if (mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) == 0) {
    touched = 0;
    for (unsigned char r : resident) touched += r & 1;
  }
  s->Unlock(nullptr);
  return touched;
}

// The program keeps freed blocks of a few megabytes in the heap for reuse;
// a surface of that size must still not be cleared page by page.
TEST_F(DxTest, ZeroFillTouchesNoPageWhenTheHeapKeepsFreedBlocks) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator, not the C library's, decides which pages calloc touches";
#endif
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  const int width = 1024, height = 1024;
  // A freed block of the surface's size, written all over, waiting in the heap.
  void* dirty = std::malloc(static_cast<size_t>(width) * height * 4 + 4096);
  ASSERT_NE(dirty, nullptr);
  std::memset(dirty, 1, static_cast<size_t>(width) * height * 4 + 4096);
  std::free(dirty);
  IDirectDrawSurface7* s =
      Plain(width, height, 32, 0xFF0000, 0xFF00, 0xFF, 0, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(FillAll(s, 0), DD_OK);
  EXPECT_EQ(ResidentPages(s, height), 0u);
  EXPECT_EQ(PixelAt(s, width - 1, height - 1), 0u);
  s->Release();
  // Back to the C library's defaults for the tests after this one.
  mallopt(M_MMAP_THRESHOLD, 128 << 10);
  mallopt(M_TRIM_THRESHOLD, 128 << 10);
}

TEST_F(DxTest, ZeroFillOfAFreshSurfaceTouchesNoPage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator, not the C library's, decides which pages calloc touches";
#endif
  // Larger than any size the allocator takes from its heap: the memory is
  // fresh pages that nothing has touched.
  const int width = 4096, height = 2100;
  IDirectDrawSurface7* s =
      Plain(width, height, 32, 0xFF0000, 0xFF00, 0xFF, 0, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(FillAll(s, 0), DD_OK);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(d.lpSurface) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(d.lpSurface) + static_cast<uintptr_t>(d.lPitch) * height) &
                        ~(page - 1);
  std::vector<unsigned char> resident((end - begin) / page);
  ASSERT_EQ(mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()), 0);
  size_t touched = 0;
  for (unsigned char r : resident) touched += r & 1;
  s->Unlock(nullptr);
  EXPECT_EQ(touched, 0u) << "of " << resident.size() << " pages";
  // A real colour still fills every pixel.
  ASSERT_EQ(FillAll(s, 0x00123456), DD_OK);
  EXPECT_EQ(PixelAt(s, width - 1, height - 1), 0x00123456u);
  s->Release();
}

}  // namespace
}  // namespace dx
