/*
 * Tests the GDI layer through its public calls. Contexts are built over local arrays with
 * CreateViewDC or over DIB sections, copies are checked pixel by pixel, icons are read back
 * through GetIconImage, and the screen and stock-object calls are exercised. Each test deletes the
 * handles it creates, and the screen figures are put back after the test that changes them.
 */
#include "oslayer/win32/gdi.h"

#include <gtest/gtest.h>

#include <cstring>

namespace win32 {
namespace {

// A top-down 32-bit header with an alpha mask; bV5Size covers the alpha field, so all four masks
// are read.
BITMAPV5HEADER ArgbHeader(int width, int height) {
  BITMAPV5HEADER h{};
  h.bV5Size = sizeof(h);
  h.bV5Width = width;
  h.bV5Height = -height;  // top-down
  h.bV5Planes = 1;
  h.bV5BitCount = 32;
  h.bV5Compression = BI_BITFIELDS;
  h.bV5RedMask = 0x00FF0000;
  h.bV5GreenMask = 0x0000FF00;
  h.bV5BlueMask = 0x000000FF;
  h.bV5AlphaMask = 0xFF000000;
  return h;
}

TEST(Gdi, BitBltConvertsThroughMasksAndClips) {
  uint16_t rgb565[4 * 2] = {};
  PixelView view;
  view.bits = reinterpret_cast<uint8_t*>(rgb565);
  view.width = 4;
  view.height = 2;
  // Four 16-bit pixels per row make 8 bytes.
  view.pitch = 8;
  view.bitCount = 16;
  view.redMask = 0xF800;
  view.greenMask = 0x07E0;
  view.blueMask = 0x001F;
  HDC surface = CreateViewDC(view);

  BITMAPV5HEADER header = ArgbHeader(2, 2);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  uint32_t* px = static_cast<uint32_t*>(bits);
  px[0] = 0xFFFF0000;  // red
  px[1] = 0xFF00FF00;  // green
  px[2] = 0xFF0000FF;  // blue
  px[3] = 0xFFFFFFFF;
  HDC memory = CreateCompatibleDC(nullptr);
  ASSERT_NE(SelectObject(memory, dib), nullptr);

  // Placed at x = 3 only one column lands inside the 4-wide surface.
  EXPECT_TRUE(BitBlt(surface, 3, 0, 2, 2, memory, 0, 0, SRCCOPY));
  // Full red in 5-6-5 is 0xF800; rgb565[7] is row 1, column 3, taken from the DIB's blue; column 2
  // is untouched.
  EXPECT_EQ(rgb565[3], 0xF800);
  EXPECT_EQ(rgb565[7], 0x001F);
  EXPECT_EQ(rgb565[2], 0);

  // Back the other way: 16-bit full channels expand to 255, missing alpha is 255.
  std::memset(bits, 0, 16);
  // Copies surface column 3 into DIB column 0. Alpha comes back 255 because the 16-bit view has no
  // alpha mask, and px[1] stays zero, outside the one-column copy.
  EXPECT_TRUE(BitBlt(memory, 0, 0, 1, 2, surface, 3, 0, SRCCOPY));
  EXPECT_EQ(px[0], 0xFFFF0000u);
  EXPECT_EQ(px[2], 0xFF0000FFu);
  EXPECT_EQ(px[1], 0u);

  DeleteDC(memory);
  DeleteObject(dib);
  DeleteDC(surface);
}

// Copies within one surface read the source as it was before the copy.
TEST(Gdi, OverlappingCopiesWithinOneSurfaceReadTheOldPixels) {
  // Each case starts from A B C D on a one-row or one-column surface and copies it onto itself.
  struct Case {
    const char* what;
    bool row;  // a 4x1 surface, else 1x4
    int x, y, w, h, sx, sy, sw, sh;
    uint32_t want[4];
  } cases[] = {
      {"three rows down by one", false, 0, 1, 1, 3, 0, 0, 1, 3, {0xA, 0xA, 0xB, 0xC}},
      {"three rows up by one", false, 0, 0, 1, 3, 0, 1, 1, 3, {0xB, 0xC, 0xD, 0xD}},
      {"three pixels right by one", true, 1, 0, 3, 1, 0, 0, 3, 1, {0xA, 0xA, 0xB, 0xC}},
      {"two pixels stretched over four", true, 0, 0, 4, 1, 0, 0, 2, 1, {0xA, 0xA, 0xB, 0xB}},
      {"mirrored in place", true, 0, 0, 4, 1, 4, 0, -4, 1, {0xD, 0xC, 0xB, 0xA}},
      {"two rows stretched over four", false, 0, 0, 1, 4, 0, 0, 1, 2, {0xA, 0xA, 0xB, 0xB}},
  };
  for (const Case& k : cases) {
    uint32_t pixels[4] = {0xA, 0xB, 0xC, 0xD};
    PixelView view;
    view.bits = reinterpret_cast<uint8_t*>(pixels);
    view.width = k.row ? 4 : 1;
    view.height = k.row ? 1 : 4;
    view.pitch = k.row ? 16 : 4;
    view.alphaMask = 0xFF000000;
    HDC dc = CreateViewDC(view);
    // Passing one context as both ends makes the source and destination share bits, which is what
    // triggers the snapshot in the copy.
    EXPECT_TRUE(StretchBlt(dc, k.x, k.y, k.w, k.h, dc, k.sx, k.sy, k.sw, k.sh, SRCCOPY)) << k.what;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pixels[i], k.want[i]) << k.what << " pixel " << i;
    DeleteDC(dc);
  }
}

TEST(Gdi, StretchBltSamplesNearestAndMirrors) {
  uint32_t source[2] = {0xFF111111, 0xFF222222};
  uint32_t dest[4] = {};
  PixelView s;
  s.bits = reinterpret_cast<uint8_t*>(source);
  s.width = 2;
  s.height = 1;
  s.pitch = 8;
  // The destination takes the source's format, including an alpha mask of 0.
  PixelView d = s;
  d.bits = reinterpret_cast<uint8_t*>(dest);
  d.width = 4;
  d.pitch = 16;
  HDC sdc = CreateViewDC(s);
  HDC ddc = CreateViewDC(d);
  EXPECT_TRUE(StretchBlt(ddc, 0, 0, 4, 1, sdc, 0, 0, 2, 1, SRCCOPY));
  // Only RGB is compared, because a zero alpha mask drops alpha on writing.
  EXPECT_EQ((dest[0] & 0xFFFFFF), 0x111111u);
  EXPECT_EQ((dest[1] & 0xFFFFFF), 0x111111u);
  EXPECT_EQ((dest[2] & 0xFFFFFF), 0x222222u);
  // x = 4 with width -4 covers columns 0 to 3 mirrored, so column 0 samples the source's last
  // pixel.
  EXPECT_TRUE(StretchBlt(ddc, 4, 0, -4, 1, sdc, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ((dest[0] & 0xFFFFFF), 0x222222u);
  EXPECT_EQ((dest[3] & 0xFFFFFF), 0x111111u);
  EXPECT_FALSE(BitBlt(ddc, 0, 0, 1, 1, sdc, 0, 0, 0x00EE0086));  // SRCPAINT is not ours
  DeleteDC(sdc);
  DeleteDC(ddc);
}

TEST(Gdi, CursorIconKeepsAlphaAndHotSpot) {
  BITMAPV5HEADER header = ArgbHeader(32, 32);
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(colour, nullptr);
  // Index 33 is row 1, column 1 of the 32-wide top-down DIB.
  static_cast<uint32_t*>(bits)[0] = 0x80FF0000;
  static_cast<uint32_t*>(bits)[33] = 0xFF00FF00;
  // An all-zero mask marks no pixel transparent; here the alpha in the colour bitmap decides.
  HBITMAP mask = CreateBitmap(32, 32, 1, 1, nullptr);
  // fIcon FALSE makes a cursor, so the hot spot 5, 7 is kept.
  ICONINFO info{FALSE, 5, 7, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  // The picture is a copy: later writes to the DIB do not reach it.
  static_cast<uint32_t*>(bits)[0] = 0;
  IconImage image;
  ASSERT_TRUE(GetIconImage(icon, &image));
  EXPECT_EQ(image.width, 32);
  EXPECT_EQ(image.height, 32);
  EXPECT_EQ(image.hotX, 5);
  EXPECT_EQ(image.hotY, 7);
  EXPECT_EQ(image.argb[0], 0x80FF0000u);
  EXPECT_EQ(image.argb[33], 0xFF00FF00u);
  // Pixel 1 was left zero in the DIB, so it comes out fully transparent.
  EXPECT_EQ(image.argb[1], 0u);
  EXPECT_TRUE(DestroyIcon(icon));
  // After DestroyIcon the handle no longer resolves, for lookup and for a second destroy alike.
  EXPECT_FALSE(GetIconImage(icon, &image));
  EXPECT_FALSE(DestroyIcon(icon));
  DeleteObject(colour);
  DeleteObject(mask);
}

TEST(Gdi, IconWithoutAlphaUsesMask) {
  uint32_t pixels[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
  // A 32-bit CreateBitmap has no alpha mask and its pixels carry zero alpha, so the mask decides
  // transparency.
  HBITMAP colour = CreateBitmap(2, 2, 1, 32, pixels);
  uint8_t maskBits[4] = {0x40, 0, 0x00, 0};  // row 0: second pixel transparent
  HBITMAP mask = CreateBitmap(2, 2, 1, 1, maskBits);
  ICONINFO info{FALSE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  IconImage image;
  ASSERT_TRUE(GetIconImage(icon, &image));
  // Opaque pixels gain alpha 0xFF.
  EXPECT_EQ(image.argb[0], 0xFFFF0000u);
  EXPECT_EQ(image.argb[1], 0u);
  EXPECT_EQ(image.argb[2], 0xFF0000FFu);
  DestroyIcon(icon);
  DeleteObject(colour);
  DeleteObject(mask);
}

TEST(Gdi, ThirtyTwoBitColourAlphaCountsWithoutAnAlphaMask) {
  BITMAPINFO info{};
  // A 40-byte header keeps its masks in bmiColors and has no alpha mask; the icon code still reads
  // the fourth byte as alpha.
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = -1;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_BITFIELDS;
  DWORD masks[3] = {0xFF0000, 0xFF00, 0xFF};
  std::memcpy(info.bmiColors, masks, sizeof(masks));
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(colour, nullptr);
  static_cast<uint32_t*>(bits)[0] = 0x40102030;
  HBITMAP mask = CreateBitmap(2, 1, 1, 1, nullptr);
  ICONINFO icon{FALSE, 0, 0, mask, colour};
  HICON cursor = CreateIconIndirect(&icon);
  IconImage image;
  ASSERT_TRUE(GetIconImage(cursor, &image));
  EXPECT_EQ(image.argb[0], 0x40102030u);
  EXPECT_EQ(image.argb[1], 0u);
  DestroyIcon(cursor);
  DeleteObject(colour);
  DeleteObject(mask);
}

TEST(Gdi, ScreenDeviceCapsFollowScreenInfo) {
  ScreenInfo saved = GetScreenInfo();
  // The screen figures are global, so the old values are saved and restored.
  SetScreenInfo({800, 600, 16, 256});
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 800);
  EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 600);
  EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), 256);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  SetScreenInfo(saved);
}

TEST(Gdi, RejectsBadDibHeaders) {
  BITMAPV5HEADER header = ArgbHeader(0, 4);
  // A non-null starting value shows that failure clears *bits.
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0),
            nullptr);
  EXPECT_EQ(bits, nullptr);
  header = ArgbHeader(4, 4);
  // 8 bits with BI_BITFIELDS is refused when the masks are read.
  header.bV5BitCount = 8;
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0),
            nullptr);
}

}  // namespace
}  // namespace win32

namespace {

TEST(Gdi, StockBrushesAreOneLastingHandleEach) {
  using namespace win32;
  HGDIOBJ white = GetStockObject(WHITE_BRUSH);
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(GetStockObject(WHITE_BRUSH), white);
  EXPECT_NE(GetStockObject(BLACK_BRUSH), white);
  EXPECT_EQ(GetStockObject(-1), nullptr);
  EXPECT_EQ(GetStockObject(NULL_BRUSH + 1), nullptr);
  // DeleteObject returns FALSE for a brush, so the cached handle still answers.
  DeleteObject(white);  // a stock object stays
  EXPECT_EQ(GetStockObject(WHITE_BRUSH), white);
}

}  // namespace
