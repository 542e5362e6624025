// Where a texture's rows lie in memory: a texture wider than the 3D target
// begins its rows so that a target-wide picture's rows end at a page's end,
// and every byte Lock reports, to the last row's last, is the surface's.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "oslayer/directx/ddraw.h"
#include "oslayer/directx/dxtest_testutil.h"
#include "oslayer/directx/internal.h"

namespace dx {
namespace {

using testing::DxTest;

constexpr uintptr_t kPage = 4096;

TEST_F(DxTest, TextureRowsOfATargetWidePictureEndAtAPageEnd) {
  struct Case {
    const char* name;
    int targetWidth;  // 0: no 3D target made before the texture
    DWORD targetCaps;
    int textureWidth, textureHeight;
    bool lead;  // rows begin inside a page
  };
  const Case cases[] = {
      {"800-wide back buffer, 1024 texture", 800, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 1024, 1024, true},
      {"640-wide back buffer, 1024 texture", 640, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 1024, 1024, true},
      {"a width off the 64-byte lines", 801, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 1024, 1024, true},
      {"rows of two pages", 800, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 2048, 1024, true},
      {"no 3D target", 0, 0, 1024, 1024, false},
      {"a plain surface is no 3D target", 800, DDSCAPS_OFFSCREENPLAIN, 1024, 1024, false},
      {"a target as wide as the texture", 1024, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 1024, 1024, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A DirectDraw object of the case's own: targets made for earlier cases stay out.
    dd->Release();
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
    IDirectDrawSurface7* target = c.targetWidth ? Plain(c.targetWidth, 600, 32, 0xFF0000, 0xFF00, 0xFF, 0, c.targetCaps)
                                                : nullptr;
    IDirectDrawSurface7* texture =
        Plain(c.textureWidth, c.textureHeight, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, DDSCAPS_TEXTURE);
    ASSERT_NE(texture, nullptr);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    ASSERT_EQ(texture->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    const uintptr_t start = reinterpret_cast<uintptr_t>(d.lpSurface);
    // (Sanitizer builds take surfaces from their own allocator, placed as it likes.)
    const bool placed = !QX_SURFACE_MEMORY_FROM_CALLOC;
    if (placed) {
      EXPECT_EQ(start % 64, 0u) << "rows begin on a whole line";
    }
    if (placed && c.lead) {
      // The picture's last byte lies in the last line of its row's page.
      const uintptr_t last = start + static_cast<uintptr_t>(c.targetWidth) * 4 - 1;
      EXPECT_EQ(last / kPage, start / kPage) << "the picture's row stays in one page";
      EXPECT_GE(last % kPage, kPage - 64) << "offset " << start % kPage;
    } else if (placed) {
      EXPECT_EQ(start % kPage, 0u);
    }
    // Every row at the reported pitch holds what was written, to the last byte.
    uint8_t* bytes = static_cast<uint8_t*>(d.lpSurface);
    const int rowBytes = c.textureWidth * 4;
    for (int y = 0; y < c.textureHeight; ++y) {
      bytes[static_cast<size_t>(y) * d.lPitch] = static_cast<uint8_t>(y);
      bytes[static_cast<size_t>(y) * d.lPitch + rowBytes - 1] = static_cast<uint8_t>(y + 1);
    }
    int wrong = 0;
    for (int y = 0; y < c.textureHeight; ++y)
      wrong += bytes[static_cast<size_t>(y) * d.lPitch] != static_cast<uint8_t>(y) ||
               bytes[static_cast<size_t>(y) * d.lPitch + rowBytes - 1] != static_cast<uint8_t>(y + 1);
    EXPECT_EQ(wrong, 0);
    texture->Unlock(nullptr);
    texture->Release();
    if (target) target->Release();
  }
}

}  // namespace
}  // namespace dx
