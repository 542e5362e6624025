/*
 * Tests the DirectDraw layer through its COM interfaces, with the DxTest fixture supplying the
 * device (dd), helpers that make surfaces (Plain, Make), raw pixel access (PutPixel, PixelAt) and
 * knobs that inject driver behaviour. Each test builds surfaces, drives calls such as Blt, Lock,
 * Flip, SetDisplayMode and TestCooperativeLevel, and checks both the return codes and the pixels
 * or presented frames that result. Knob settings such as cooperativeSequence, failures and the
 * still-drawing counters are walked only by the creating thread's calls, while calls made from a
 * second thread see the current answer without using it up. Several tests start a helper thread to
 * check that surface loss, restoring and frame reading keep that split under concurrent calls.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "oslayer/directx/ddraw.h"
#include "oslayer/directx/dxtest_testutil.h"
#include "oslayer/directx/internal.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/gdi.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/userstate.h"
#include "oslayer/win32/window/window.h"

namespace dx {
namespace {

using testing::DxTest;
using testing::PixelAt;
using testing::PutPixel;

// One pixel format under test: a label for failure messages, the bits per pixel and the four
// channel masks, where a zero alpha mask means the format has no alpha.
struct FormatCase {
  const char* name;
  int bits;
  DWORD r, g, b, a;
};
// Two 32-bit and four 16-bit layouts; the conversion test runs every ordered pair, so 36 blits.
const FormatCase kFormats[] = {
    {"X8R8G8B8", 32, 0xFF0000, 0xFF00, 0xFF, 0},       {"A8R8G8B8", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {"R5G6B5", 16, 0xF800, 0x07E0, 0x001F, 0},         {"X1R5G5B5", 16, 0x7C00, 0x03E0, 0x001F, 0},
    {"A1R5G5B5", 16, 0x7C00, 0x03E0, 0x001F, 0x8000},  {"A4R4G4B4", 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
};

// Reads a stored pixel back as 8-bit channels through the format's masks.
uint32_t Channels(const FormatCase& f, uint32_t raw) {
  // Expands one channel to 8 bits: the field is shifted down to bit 0 and scaled by 255 over its
  // maximum, rounded to nearest. For R5G6B5 red (mask 0xF800, shift 11, 5 bits) a full field 31
  // gives (31*255+15)/31 = 255, and 0 gives 0.
  auto channel = [raw](DWORD mask, uint32_t missing) -> uint32_t {
    // A channel the format lacks reads as the given default, which is 255 for alpha and 0 for
    // colour.
    if (!mask) return missing;
    int shift = __builtin_ctz(mask), bits = __builtin_popcount(mask);
    uint32_t v = (raw & mask) >> shift;
    // Fields of 8 bits or more are returned unscaled; a 1-bit alpha set gives 255 and a 4-bit one
    // at 15 gives (3825+7)/15 = 255.
    return bits >= 8 ? v : (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
  };
  // Packs the result as A8R8G8B8, so every format can be compared against one 32-bit value.
  return (channel(f.a, 255) << 24) | (channel(f.r, 0) << 16) | (channel(f.g, 0) << 8) | channel(f.b, 0);
}

// Each source gets a white pixel and a pure red one; the destination is read back through its own
// masks so the expectations hold whatever its depth.
TEST_F(DxTest, BltConvertsBetweenEveryPairOfFormats) {
  for (const FormatCase& from : kFormats) {
    for (const FormatCase& to : kFormats) {
      IDirectDrawSurface7* src = Plain(2, 1, from.bits, from.r, from.g, from.b, from.a);
      IDirectDrawSurface7* dst = Plain(2, 1, to.bits, to.r, to.g, to.b, to.a);
      // Full channels survive every conversion exactly. Formats that differ
      // only in alpha or unused bits copy the bits as they are.
      bool sameLayout = from.bits == to.bits && from.r == to.r && from.g == to.g && from.b == to.b;
      // White here has every mask bit set, alpha included when the source has alpha.
      uint32_t white = from.r | from.g | from.b | from.a;
      PutPixel(src, 0, 0, white);
      PutPixel(src, 1, 0, from.r);
      ASSERT_EQ(dst->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr), DD_OK) << from.name << "->" << to.name;
      // With a shared layout the raw bits are copied, so X8R8G8B8 white 0x00FFFFFF lands in
      // A8R8G8B8 with alpha 0 and reads 0x00FFFFFF; otherwise a converted white reads 0xFFFFFFFF,
      // a missing destination alpha counting as 255.
      uint32_t wantWhite = sameLayout ? Channels(to, white) : 0xFFFFFFFFu;
      EXPECT_EQ(Channels(to, PixelAt(dst, 0, 0)), wantWhite) << from.name << "->" << to.name;
      // Red only: alpha bits 0 where the source has them; a missing alpha reads 255.
      uint32_t wantRed = sameLayout ? Channels(to, from.r) : ((from.a && to.a) ? 0u : 0xFF000000u) | 0xFF0000u;
      EXPECT_EQ(Channels(to, PixelAt(dst, 1, 0)), wantRed) << from.name << "->" << to.name;
      // Both surfaces are released each round so 36 pairs do not pile up.
      src->Release();
      dst->Release();
    }
  }
}

// A 4x3 R5G6B5 surface is filled in a sub-rectangle, then given rectangles and parameters it must
// refuse.
TEST_F(DxTest, ColourFillClipsToRectangleAndRejectsBadOnes) {
  IDirectDrawSurface7* s = Plain(4, 3, 16, 0xF800, 0x07E0, 0x001F, 0);
  DDBLTFX fx{};
  fx.dwSize = sizeof(fx);
  fx.dwFillColor = 0x1234;
  // Right and bottom are exclusive, so this covers only x 1 and 2 on row 1.
  RECT r{1, 1, 3, 2};
  ASSERT_EQ(s->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  // Every pixel outside the rectangle keeps its cleared value 0.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(s, x, y), (y == 1 && (x == 1 || x == 2)) ? 0x1234u : 0u);
  // Right edge 5 lies beyond the 4-pixel width, so the rectangle is rejected rather than clipped.
  RECT outside{2, 0, 5, 1};
  EXPECT_EQ(s->Blt(&outside, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDRECT);
  // Zero width (left equals right) counts as invalid too.
  RECT empty{2, 2, 2, 3};
  EXPECT_EQ(s->Blt(&empty, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDRECT);
  // A colour fill with no DDBLTFX has no colour to use and fails on parameters.
  EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, nullptr), DDERR_INVALIDPARAMS);
  s->Release();
}

// A 2x1 source stretched over a 4x2 destination doubles each pixel in both directions.
TEST_F(DxTest, StretchBltAndBltFastWithColourKey) {
  IDirectDrawSurface7* src = Plain(2, 1);
  IDirectDrawSurface7* dst = Plain(4, 2);
  PutPixel(src, 0, 0, 0x00FF0000);
  PutPixel(src, 1, 0, 0x000000FF);
  ASSERT_EQ(dst->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  // Destination (1,1) comes from source (0,0): x 1 halves to 0 and y 1 to 0.
  EXPECT_EQ(PixelAt(dst, 1, 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(PixelAt(dst, 2, 0) & 0xFFFFFF, 0x0000FFu);
  // Low and high key bounds are both pure blue, so only the source's second pixel is transparent.
  DDCOLORKEY key{0x000000FF, 0x000000FF};
  ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
  PutPixel(dst, 3, 0, 0x00123456);
  // Placed at x 2, the red pixel lands on (2,0) and the keyed blue one would land on (3,0).
  ASSERT_EQ(dst->BltFast(2, 0, src, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), DD_OK);
  EXPECT_EQ(PixelAt(dst, 2, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(PixelAt(dst, 3, 0) & 0xFFFFFF, 0x123456u);  // keyed out
  // At x 3 the 2-pixel source would reach x 5 on a 4-wide surface.
  EXPECT_EQ(dst->BltFast(3, 0, src, nullptr, DDBLTFAST_WAIT), DDERR_INVALIDRECT);  // no clipping in BltFast
  src->Release();
  dst->Release();
}

// A 5-pixel R5G6B5 row is 10 bytes; the pitch must be at least that and a multiple of 4, so 12 or
// more.
TEST_F(DxTest, LockGivesPaddedPitchAndRectOrigin) {
  IDirectDrawSurface7* s = Plain(5, 4, 16, 0xF800, 0x07E0, 0x001F, 0);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_GE(d.lPitch, 10);
  EXPECT_EQ(d.lPitch % 4, 0);
  // Base address of the whole-surface lock, kept to check where a rectangle lock points.
  uint8_t* base = static_cast<uint8_t*>(d.lpSurface);
  // A surface already locked refuses a second lock and any blit that touches it.
  EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  EXPECT_EQ(s->Blt(nullptr, s, nullptr, 0, nullptr), DDERR_SURFACEBUSY);
  ASSERT_EQ(s->Unlock(nullptr), DD_OK);
  // Unlocking twice reports that nothing is locked.
  EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
  RECT r{2, 3, 4, 4};
  ASSERT_EQ(s->Lock(&r, &d, DDLOCK_WAIT, nullptr), DD_OK);
  // The rectangle starts at row 3 and column 2, and each pixel is 2 bytes wide, so the pointer is
  // base + 3*pitch + 4.
  EXPECT_EQ(static_cast<uint8_t*>(d.lpSurface), base + 3 * d.lPitch + 2 * 2);
  s->Unlock(&r);
  s->Release();
}

// A new surface reads as zeros, also where a released one of the same size
// left its pixels, small or large, with mipmap levels or without.
TEST_F(DxTest, NewSurfacesStartCleared) {
  // Sizes cover a tiny surface, a screen-sized one and a mipmapped texture chain.
  struct Case {
    int width, height;
    DWORD caps;
  } cases[] = {{3, 2, DDSCAPS_OFFSCREENPLAIN},
               {1024, 768, DDSCAPS_OFFSCREENPLAIN},
               {64, 64, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // Round 0 checks a fresh surface and then fills it with 0xA5; round 1 makes a surface of the
    // same description and must not see that pattern.
    for (int round = 0; round < 2; ++round) {
      DDSURFACEDESC2 desc = testing::Describe(c.caps, c.width, c.height);
      testing::SetFormat(&desc, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
      if (c.caps & DDSCAPS_MIPMAP) {
        desc.dwFlags |= DDSD_MIPMAPCOUNT;
        // Three mipmap levels; only the top level is locked and checked here.
        desc.dwMipMapCount = 3;
      }
      IDirectDrawSurface7* s = Make(desc);
      ASSERT_NE(s, nullptr);
      DDSURFACEDESC2 d{};
      d.dwSize = sizeof(d);
      ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
      size_t nonZero = 0;
      // Only dwWidth*4 bytes per row are checked and filled, leaving row padding beyond the 32-bit
      // pixels out of both.
      for (DWORD y = 0; y < d.dwHeight; ++y) {
        uint8_t* row = static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch;
        for (DWORD x = 0; x < d.dwWidth * 4; ++x) nonZero += row[x] != 0;
        std::memset(row, 0xA5, d.dwWidth * 4);  // what the next round must not see
      }
      s->Unlock(nullptr);
      EXPECT_EQ(nonZero, 0u) << "round " << round;
      s->Release();
    }
  }
}

// A 16-bit target and a 32-bit source are both opened as device contexts so GDI does the copy and
// the format conversion.
TEST_F(DxTest, GetDcDrawsThroughGdi) {
  IDirectDrawSurface7* s = Plain(2, 2, 16, 0xF800, 0x07E0, 0x001F, 0);
  IDirectDrawSurface7* t = Plain(2, 2);
  PutPixel(t, 1, 1, 0x0000FF00);
  HDC sdc = nullptr, tdc = nullptr;
  ASSERT_EQ(s->GetDC(&sdc), DD_OK);
  ASSERT_EQ(t->GetDC(&tdc), DD_OK);
  HDC again = nullptr;
  // The surface already has a DC out, so a second GetDC is refused.
  EXPECT_EQ(s->GetDC(&again), DDERR_DCALREADYCREATED);
  EXPECT_TRUE(win32::BitBlt(sdc, 0, 0, 2, 2, tdc, 0, 0, win32::SRCCOPY));
  EXPECT_EQ(s->ReleaseDC(sdc), DD_OK);
  EXPECT_EQ(t->ReleaseDC(tdc), DD_OK);
  // The 32-bit green 0x0000FF00 arrives as the R5G6B5 green mask 0x07E0.
  EXPECT_EQ(PixelAt(s, 1, 1), 0x07E0u);
  s->Release();
  t->Release();
}

// A one-back-buffer flip chain is made in a 640x480x16 exclusive mode; flipping swaps the two
// buffers' contents and presents a frame.
TEST_F(DxTest, FullScreenFlipSwapsStorageAndPresents) {
  ASSERT_EQ(GoExclusive(), DD_OK);
  ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
  DDSURFACEDESC2 d = testing::Describe(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE);
  d.dwFlags |= DDSD_BACKBUFFERCOUNT;
  d.dwBackBufferCount = 1;
  IDirectDrawSurface7* front = Make(d);
  DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
  IDirectDrawSurface7* back = nullptr;
  ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
  DDSURFACEDESC2 desc{};
  front->GetSurfaceDesc(&desc);
  EXPECT_EQ(desc.dwWidth, 640u);
  EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 16u);
  EXPECT_EQ(desc.ddpfPixelFormat.dwGBitMask, 0x07E0u);
  // Different marks in back and front show after the flip which storage each surface holds.
  PutPixel(back, 3, 2, 0xF800);
  PutPixel(front, 3, 2, 0x001F);
  // Cleared so that frames->back() is the frame this flip presents.
  frames->clear();
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(PixelAt(front, 3, 2), 0xF800u);
  EXPECT_EQ(PixelAt(back, 3, 2), 0x001Fu);
  ASSERT_FALSE(frames->empty());
  const auto& f = frames->back();
  EXPECT_EQ(f.width, 640);
  EXPECT_EQ(f.layout, backend::PixelLayout::kR5G6B5);
  // Pixel (3,2) begins at byte (2*640+3)*2 = 2566; the byte after it is the high byte of the
  // little-endian 0xF800, which is 0xF8.
  EXPECT_EQ(f.bytes[(2 * 640 + 3) * 2 + 1], 0xF8);
  // Only the front surface of the chain accepts Flip.
  EXPECT_EQ(back->Flip(nullptr, 0), DDERR_NOTFLIPPABLE);
  back->Release();
  front->Release();

  // A driver without antialiased surfaces refuses the hint; without it the
  // chain is made.
  GetKnobs().antialiasingUnsupported = true;
  // The same chain description is reused with only the antialiasing hint changed.
  d.ddsCaps.dwCaps2 = DDSCAPS2_HINTANTIALIASING;
  IDirectDrawSurface7* refused = nullptr;
  EXPECT_EQ(dd->CreateSurface(&d, &refused, nullptr), DDERR_INVALIDCAPS);
  d.ddsCaps.dwCaps2 = 0;
  front = Make(d);
  ASSERT_NE(front, nullptr);
  front->Release();
}

// In normal mode a blit from a back buffer to the primary presents a frame the size of the
// destination rectangle.
TEST_F(DxTest, WindowedPresentShowsTheBlitArea) {
  ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
  IDirectDrawSurface7* primary = Make(testing::Describe(DDSCAPS_PRIMARYSURFACE));
  IDirectDrawSurface7* back = Plain(8, 6, 32, 0xFF0000, 0xFF00, 0xFF, 0, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
  PutPixel(back, 0, 0, 0x00ABCDEF);
  frames->clear();
  // An 8x6 area at (100,50), the same size as the back buffer.
  RECT client{100, 50, 108, 56};
  ASSERT_EQ(primary->Blt(&client, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  ASSERT_EQ(frames->size(), 1u);
  EXPECT_EQ(frames->back().width, 8);
  EXPECT_EQ(frames->back().height, 6);
  // Byte 0 is the blue byte of pixel (0,0), the lowest byte of 0x00ABCDEF.
  EXPECT_EQ(frames->back().bytes[0], 0xEF);
  // Later small writes to the primary (the cursor) show the same area again.
  IDirectDrawSurface7* dot = Plain(1, 1);
  PutPixel(dot, 0, 0, 0x00FFFFFF);
  // Screen x 101 is column 1 of the presented area, whose first byte sits at offset 4 in a 32-bit
  // frame.
  ASSERT_EQ(primary->BltFast(101, 50, dot, nullptr, DDBLTFAST_WAIT), DD_OK);
  ASSERT_EQ(frames->size(), 2u);
  EXPECT_EQ(frames->back().width, 8);
  EXPECT_EQ(frames->back().bytes[4], 0xFF);
  // A one-pixel Blt inside the area also presents the whole 8-wide area again.
  RECT spot{102, 51, 103, 52};
  ASSERT_EQ(primary->Blt(&spot, dot, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  ASSERT_EQ(frames->size(), 3u);
  EXPECT_EQ(frames->back().width, 8);
  // A window of another size shows the back buffer stretched.
  RECT larger{100, 50, 116, 62};
  ASSERT_EQ(primary->Blt(&larger, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(frames->back().width, 16);
  EXPECT_EQ(frames->back().height, 12);
  dot->Release();
  back->Release();
  primary->Release();
}

// Two surfaces are lost together and the fixture's cooperative sequence holds back cooperation for
// two checks.
TEST_F(DxTest, LostSurfacesRefuseEveryCallUntilRestoredOnCooperation) {
  IDirectDrawSurface7* s = Plain(4, 4);
  IDirectDrawSurface7* t = Plain(4, 4);
  ASSERT_EQ(GoExclusive(), DD_OK);
  // Two NOEXCLUSIVEMODE answers come first; after they run out TestCooperativeLevel answers DD_OK.
  GetKnobs().cooperativeSequence = {DDERR_NOEXCLUSIVEMODE, DDERR_NOEXCLUSIVEMODE};
  LoseAllSurfaces();
  DDSURFACEDESC2 d{};
  HDC dc = nullptr;
  DDBLTFX fx{};
  fx.dwSize = sizeof(fx);
  // Every surface call, GetDC and blits using the lost surface as source included, answers
  // DDERR_SURFACELOST.
  EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(s->Lock(nullptr, &d, 0, nullptr), DDERR_SURFACELOST);
  EXPECT_EQ(s->GetDC(&dc), DDERR_SURFACELOST);
  EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_SURFACELOST);
  EXPECT_EQ(t->BltFast(0, 0, s, nullptr, 0), DDERR_SURFACELOST);
  // Not cooperative yet: restoring fails until the sequence has run out.
  EXPECT_EQ(dd->RestoreAllSurfaces(), DDERR_NOEXCLUSIVEMODE);
  EXPECT_EQ(dd->TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE);
  EXPECT_EQ(s->Restore(), DDERR_NOEXCLUSIVEMODE);
  EXPECT_EQ(dd->TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE);
  EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);
  // Restoring s alone leaves t lost until RestoreAllSurfaces.
  EXPECT_EQ(s->Restore(), DD_OK);
  EXPECT_EQ(s->IsLost(), DD_OK);
  EXPECT_EQ(t->IsLost(), DDERR_SURFACELOST);
  // Restored content is filled with magenta 0xFF00FF so stale pixels stand out.
  EXPECT_EQ(PixelAt(s, 2, 2) & 0xFFFFFF, 0xFF00FFu);  // content undefined: a loud colour
  EXPECT_EQ(dd->RestoreAllSurfaces(), DD_OK);
  EXPECT_EQ(t->IsLost(), DD_OK);
  s->Release();
  t->Release();
}

// Losing activation does nothing in windowed mode but loses surfaces once exclusive.
TEST_F(DxTest, FocusLossInFullScreenLosesSurfaces) {
  IDirectDrawSurface7* s = Plain(2, 2);
  SetApplicationActive(false);
  EXPECT_EQ(s->IsLost(), DD_OK);  // windowed: nothing happens
  SetApplicationActive(true);
  ASSERT_EQ(GoExclusive(), DD_OK);
  SetApplicationActive(false);
  EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(dd->TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE);
  // Restore stays refused while the application is inactive, and succeeds once it is active again
  // and cooperation is back.
  EXPECT_EQ(s->Restore(), DDERR_NOEXCLUSIVEMODE);
  SetApplicationActive(true);
  EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);
  EXPECT_EQ(s->Restore(), DD_OK);
  s->Release();
}

// The fixture's video memory is set to 1 MiB, and creations and releases are checked against
// dwVidMemFree.
TEST_F(DxTest, VideoMemoryIsCountedAndRunsOut) {
  GetKnobs().videoMemoryTotal = 1 << 20;
  DDCAPS caps{};
  caps.dwSize = sizeof(caps);
  ASSERT_EQ(dd->GetCaps(&caps, nullptr), DD_OK);
  EXPECT_EQ(caps.dwVidMemFree, 1u << 20);
  IDirectDrawSurface7* a = Plain(256, 256, 32, 0xFF0000, 0xFF00, 0xFF, 0, DDSCAPS_TEXTURE);
  dd->GetCaps(&caps, nullptr);
  // A 256x256 32-bit texture takes 262144 bytes, leaving 786432.
  EXPECT_EQ(caps.dwVidMemFree, (1u << 20) - 256 * 256 * 4);
  DDSURFACEDESC2 d = testing::Describe(DDSCAPS_TEXTURE, 512, 512);
  IDirectDrawSurface7* b = nullptr;
  // A 512x512 texture does not fit in what is left while a is held.
  EXPECT_EQ(dd->CreateSurface(&d, &b, nullptr), DDERR_OUTOFVIDEOMEMORY);
  // A managed texture lives in system memory and is made all the same.
  d.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
  ASSERT_EQ(dd->CreateSurface(&d, &b, nullptr), DD_OK);
  b->Release();
  // A plain surface that did not insist on video memory goes to system memory.
  IDirectDrawSurface7* c = Plain(512, 512);
  DDSURFACEDESC2 desc{};
  c->GetSurfaceDesc(&desc);
  EXPECT_TRUE(desc.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
  a->Release();
  dd->GetCaps(&caps, nullptr);
  // Releasing a gives its bytes back, so the full 1 MiB reads free again.
  EXPECT_EQ(caps.dwVidMemFree, 1u << 20);
  c->Release();
}

TEST_F(DxTest, DisplayModesFollowTheKnobsAndAnInjectedFailureHitsItsCall) {
  // Three modes, enumerated in this order; 640x480x32 is deliberately absent.
  GetKnobs().displayModes = {{800, 600, 16, 60}, {800, 600, 24, 60}, {1024, 768, 32, 75}};
  std::vector<DisplayMode> seen;
  // The callback copies each mode into the vector passed as context and returns DDENUMRET_OK to
  // continue the enumeration.
  dd->EnumDisplayModes(0, nullptr, &seen, [](DDSURFACEDESC2* m, void* c) -> HRESULT {
    static_cast<std::vector<DisplayMode>*>(c)->push_back(
        {static_cast<int>(m->dwWidth), static_cast<int>(m->dwHeight), static_cast<int>(m->ddpfPixelFormat.dwRGBBitCount),
         static_cast<int>(m->dwRefreshRate)});
    return DDENUMRET_OK;
  });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].bitsPerPixel, 32);
  // Changing the mode needs exclusive cooperation.
  EXPECT_EQ(dd->SetDisplayMode(800, 600, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);
  ASSERT_EQ(GoExclusive(), DD_OK);
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 32, 0, 0), DDERR_INVALIDMODE);
  ASSERT_EQ(dd->SetDisplayMode(800, 600, 16, 0, 0), DD_OK);
  EXPECT_EQ(win32::GetSystemMetrics(win32::SM_CXSCREEN), 800);  // the desktop follows
  DDSURFACEDESC2 mode{};
  dd->GetDisplayMode(&mode);
  EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 16u);
  EXPECT_EQ(dd->RestoreDisplayMode(), DD_OK);
  // Restoring returns the desktop to its starting width of 1024.
  EXPECT_EQ(win32::GetSystemMetrics(win32::SM_CXSCREEN), 1024);
  ASSERT_EQ(dd->SetDisplayMode(800, 600, 16, 0, 0), DD_OK);
  // Released here so that the next check sees the mode restored by the release alone, without
  // RestoreDisplayMode.
  dd->Release();  // the exclusive object going away restores the mode too
  dd = nullptr;
  EXPECT_EQ(win32::GetSystemMetrics(win32::SM_CXSCREEN), 1024);
  // A new device is made because the surfaces below are created through dd.
  ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
  // As the expectations show, this lets one Lock through, fails the next with
  // DDERR_OUTOFVIDEOMEMORY, and then stops failing.
  GetKnobs().failures[static_cast<int>(Call::kLock)] = {DDERR_OUTOFVIDEOMEMORY, 1, 1};
  IDirectDrawSurface7* s = Plain(2, 2);
  DDSURFACEDESC2 d{};
  EXPECT_EQ(s->Lock(nullptr, &d, 0, nullptr), DD_OK);
  s->Unlock(nullptr);
  EXPECT_EQ(s->Lock(nullptr, &d, 0, nullptr), DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(s->Lock(nullptr, &d, 0, nullptr), DD_OK);
  s->Unlock(nullptr);
  s->Release();
}

TEST_F(DxTest, WaitForVerticalBlankSleepsToTheNextRefresh) {
  // The virtual clock starts at 1000 ms and this thread drives it, so waits move the clock instead
  // of sleeping.
  win32::clock::UseVirtual(1000);
  win32::clock::SetDrivingThread();
  GetKnobs().refreshRate = 50;  // a blank every 20 ms
  // From 1005 the next 20 ms blank is at 1020.
  win32::clock::Advance(5);
  EXPECT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
  EXPECT_EQ(win32::timeGetTime(), 1020u);
  // Called exactly on a blank, the wait goes on to the following one at 1040 rather than returning
  // at once.
  EXPECT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
  EXPECT_EQ(win32::timeGetTime(), 1040u);
}

TEST_F(DxTest, AdaptersAreEnumeratedAfterTheDefault) {
  // Two secondary adapters make three in all with the default one.
  GetKnobs().secondaryAdapters = 2;
  std::vector<GUID> guids;
  int defaults = 0;
  struct Ctx {
    std::vector<GUID>* guids;
    int* defaults;
  } ctx{&guids, &defaults};
  DirectDrawEnumerateExA(
      [](GUID* g, char*, char*, void* c, HMONITOR) -> BOOL {
        auto* x = static_cast<Ctx*>(c);
        if (g) {
          x->guids->push_back(*g);
        } else {
          ++*x->defaults;
        }
        // TRUE keeps the enumeration going through every adapter.
        return win32::TRUE;
      },
      &ctx, DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES);
  EXPECT_EQ(defaults, 1);
  ASSERT_EQ(guids.size(), 2u);
  IDirectDraw7* second = nullptr;
  ASSERT_EQ(DirectDrawCreateEx(&guids[1], reinterpret_cast<void**>(&second), IID_IDirectDraw7, nullptr), DD_OK);
  second->Release();
  IDirectDraw7* hardware = nullptr;
  // DDCREATE_HARDWAREONLY is passed as a GUID pointer value, not as a real GUID.
  ASSERT_EQ(DirectDrawCreateEx(reinterpret_cast<GUID*>(static_cast<uintptr_t>(DDCREATE_HARDWAREONLY)),
                               reinterpret_cast<void**>(&hardware), IID_IDirectDraw7, nullptr),
            DD_OK);
  hardware->Release();
  // A GUID that no enumerated adapter has is refused.
  GUID bogus{1, 2, 3, {4}};
  EXPECT_EQ(DirectDrawCreateEx(&bogus, reinterpret_cast<void**>(&second), IID_IDirectDraw7, nullptr),
            DDERR_INVALIDDIRECTDRAWGUID);
}

// A 16-bit Z buffer attached to a 3D render target is kept alive by the attachment and found again
// through it.
TEST_F(DxTest, AttachedDepthBufferLivesWhileAttached) {
  IDirectDrawSurface7* target = Plain(4, 4, 32, 0xFF0000, 0xFF00, 0xFF, 0, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
  DDSURFACEDESC2 d = testing::Describe(DDSCAPS_ZBUFFER, 4, 4);
  d.dwFlags |= DDSD_PIXELFORMAT;
  d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  d.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
  d.ddpfPixelFormat.dwZBufferBitDepth = 16;
  d.ddpfPixelFormat.dwZBitMask = 0xFFFF;
  IDirectDrawSurface7* z = Make(d);
  ASSERT_EQ(target->AddAttachedSurface(z), DD_OK);
  // Attaching the same surface twice is refused.
  EXPECT_EQ(target->AddAttachedSurface(z), DDERR_SURFACEALREADYATTACHED);
  // The count falls to 1, not 0, so z stays valid while attached.
  EXPECT_EQ(z->Release(), 1u);  // the attachment holds the last reference
  DDSCAPS2 caps{DDSCAPS_ZBUFFER, 0, 0, 0};
  IDirectDrawSurface7* found = nullptr;
  ASSERT_EQ(target->GetAttachedSurface(&caps, &found), DD_OK);
  EXPECT_EQ(found, z);
  // GetAttachedSurface handed out a reference, which is given back here.
  found->Release();
  EXPECT_EQ(target->DeleteAttachedSurface(0, z), DD_OK);
  // After detaching, the lookup finds no Z buffer.
  EXPECT_EQ(target->GetAttachedSurface(&caps, &found), DDERR_NOTFOUND);
  target->Release();
}

}  // namespace
}  // namespace dx

namespace dx {
namespace {

// The exclusive window losing the foreground to another program.
TEST_F(DxTest, ForegroundLossInFullScreenLosesSurfaces) {
  // An exclusive window that starts in the foreground; losing the foreground to another program
  // loses the surfaces.
  HWND main = ShowExclusiveWindow(u"DxFocusTest", 0, 0, 640, 480);
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(win32::GetForegroundWindow(), main);
  IDirectDrawSurface7* s = Plain(4, 4);
  EXPECT_EQ(s->IsLost(), DD_OK);
  win32::input::SetAppForeground(false);
  EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(dd->TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE);
  // While the window is away both the cooperation test and restoring stay refused.
  EXPECT_EQ(dd->RestoreAllSurfaces(), DDERR_NOEXCLUSIVEMODE);
  win32::input::SetAppForeground(true);
  EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);
  EXPECT_EQ(dd->RestoreAllSurfaces(), DD_OK);
  EXPECT_EQ(s->IsLost(), DD_OK);
  s->Release();
}

// A helper thread's calls (the cursor's) while the window is away do not
// lose the surfaces: when they are lost must not hang on thread timing. The
// creating thread's next call sees the loss.
TEST_F(DxTest, ForegroundLossIsSeenOnlyByTheCreatingThread) {
  // Two surfaces are made by this thread before the window loses the foreground.
  ASSERT_NE(ShowExclusiveWindow(u"DxFocusThreadTest", 0, 0, 640, 480), nullptr);
  IDirectDrawSurface7* s = Plain(4, 4);
  IDirectDrawSurface7* t = Plain(4, 4);
  EXPECT_EQ(s->IsLost(), DD_OK);
  win32::input::SetAppForeground(false);
  HRESULT seenLost = DD_OK, seenFlip = DD_OK, seenBlt = DD_OK;
  // The helper thread's status and blit calls all run while the window is away.
  std::thread helper([&] {
    seenLost = s->IsLost();
    seenFlip = s->GetFlipStatus(DDGFS_ISFLIPDONE);
    seenBlt = t->Blt(nullptr, s, nullptr, DDBLT_WAIT, nullptr);
    dd->TestCooperativeLevel();
  });
  helper.join();
  // The helper thread sees nothing lost, and its blit reading s goes through.
  EXPECT_EQ(seenLost, DD_OK);
  EXPECT_NE(seenFlip, DDERR_SURFACELOST);
  EXPECT_EQ(seenBlt, DD_OK);
  // Back before the creating thread looked: nothing was lost.
  win32::input::SetAppForeground(true);
  // Coming back before this thread made any call leaves both surfaces intact.
  EXPECT_EQ(s->IsLost(), DD_OK);
  EXPECT_EQ(t->IsLost(), DD_OK);
  // Away again, and this time the creating thread looks.
  win32::input::SetAppForeground(false);
  // The first call from this thread after going away sees t lost, and s is lost as well.
  EXPECT_EQ(t->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
  win32::input::SetAppForeground(true);
  EXPECT_EQ(dd->RestoreAllSurfaces(), DD_OK);
  s->Release();
  t->Release();
}

// Setting a mode in exclusive mode makes the exclusive window cover the new
// screen, above the others, whatever size it had; a window given to normal
// mode keeps its place and size.
TEST_F(DxTest, ExclusiveModeChangeMakesTheWindowCoverTheScreen) {
  // The window starts at (30,20) with a 480x360 size that matches none of the modes.
  HWND main = ShowExclusiveWindow(u"DxCoverTest", 30, 20, 480, 360);
  ASSERT_NE(main, nullptr);
  struct Case {
    int width, height;
  };
  // After each of three mode changes the client area must match the mode, sit at the screen origin
  // and be topmost.
  for (Case c : {Case{800, 600}, Case{1024, 768}, Case{640, 480}}) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    ASSERT_EQ(dd->SetDisplayMode(c.width, c.height, 16, 0, 0), DD_OK);
    RECT client{};
    ASSERT_TRUE(win32::GetClientRect(main, &client));
    EXPECT_EQ(client.right - client.left, c.width);
    EXPECT_EQ(client.bottom - client.top, c.height);
    POINT origin{0, 0};
    win32::ClientToScreen(main, &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    EXPECT_NE(static_cast<DWORD>(win32::GetWindowLongA(main, win32::GWL_EXSTYLE)) & win32::WS_EX_TOPMOST, 0u);
  }
  // Back in normal mode, a mode change is refused and another window keeps its own place.
  ASSERT_EQ(dd->SetCooperativeLevel(main, DDSCL_NORMAL), DD_OK);
  HWND other = win32::CreateWindowExW(0, u"DxCoverTest", u"other", win32::WS_POPUP, 30, 20, 480, 360, nullptr,
                                      nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(dd->SetDisplayMode(800, 600, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);
  RECT kept{};
  win32::GetWindowRect(other, &kept);
  EXPECT_EQ(kept.left, 30);
  EXPECT_EQ(kept.right - kept.left, 480);
  win32::DestroyWindow(other);
}

}  // namespace
}  // namespace dx

namespace dx {
namespace {

// The knob loses the surfaces after the second presented flip.
TEST_F(DxTest, SurfacesAreLostAfterTheKnobsPresentCount) {
  ASSERT_EQ(GoExclusive(), DD_OK);
  DDSURFACEDESC2 d = testing::Describe(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
  d.dwFlags |= DDSD_BACKBUFFERCOUNT;
  d.dwBackBufferCount = 1;
  IDirectDrawSurface7* front = Make(d);
  GetKnobs().loseAfterPresents = 2;
  EXPECT_EQ(front->Flip(nullptr, 0), DD_OK);
  EXPECT_EQ(front->IsLost(), DD_OK);
  // The second flip itself succeeds; only afterwards does the front report being lost.
  EXPECT_EQ(front->Flip(nullptr, 0), DD_OK);
  EXPECT_EQ(front->IsLost(), DDERR_SURFACELOST);
  // Once lost, a flip is refused until Restore.
  EXPECT_EQ(front->Flip(nullptr, 0), DDERR_SURFACELOST);
  EXPECT_EQ(front->Restore(), DD_OK);  // restores the chain
  EXPECT_EQ(front->Flip(nullptr, 0), DD_OK);
  front->Release();
}

// The cursor thread blits into the front buffer while the main thread loses
// and restores surfaces: every call answers success or a lost surface.
TEST_F(DxTest, CursorThreadBlitsWhileMainThreadLosesSurfaces) {
  // A 640x480 area is presented at (10,10) so the primary has something the painter's blits touch.
  ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
  IDirectDrawSurface7* primary = Make(testing::Describe(DDSCAPS_PRIMARYSURFACE));
  IDirectDrawSurface7* cursor = Plain(16, 16);
  IDirectDrawSurface7* back = Plain(640, 480, 32, 0xFF0000, 0xFF00, 0xFF, 0, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
  RECT client{10, 10, 650, 490};
  ASSERT_EQ(primary->Blt(&client, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  // The primary keeps presenting its area after the back buffer is released.
  back->Release();
  std::atomic<bool> stop{false};
  std::atomic<int> unexpected{0};
  // The painter thread runs BltFast in a loop until stop is set; any answer other than success or
  // a lost surface counts as unexpected.
  std::thread painter([&] {
    for (int i = 0; !stop.load(); ++i) {
      // Offsets below 500 and 300 keep the 16x16 cursor inside the 640x480 area.
      HRESULT hr = primary->BltFast(i % 500, i % 300, cursor, nullptr, DDBLTFAST_WAIT);
      if (hr != DD_OK && hr != DDERR_SURFACELOST) ++unexpected;
    }
  });
  // The main thread loses and restores every surface 200 times while the painter keeps blitting.
  for (int i = 0; i < 200; ++i) {
    LoseAllSurfaces();
    HRESULT hr = dd->RestoreAllSurfaces();
    // Restoring from the main thread must succeed every time, however the painter's calls
    // interleave.
    if (hr != DD_OK) ++unexpected;
  }
  stop = true;
  painter.join();
  EXPECT_EQ(unexpected.load(), 0);
  // The painter's writes leave the frame marked dirty.
  EXPECT_GT(*dirty, 0);  // writes from another thread only mark the frame dirty
  cursor->Release();
  primary->Release();
}

// The cursor thread blits into the primary under the DirectDraw lock; a
// backend reading the presented memory again for a dirty frame holds the
// same lock, so it never shows a cursor half drawn.
TEST_F(DxTest, PresentedPrimaryIsReadAgainUnderTheDirectDrawLock) {
  ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
  IDirectDrawSurface7* primary = Make(testing::Describe(DDSCAPS_PRIMARYSURFACE));
  IDirectDrawSurface7* back = Plain(8, 6, 32, 0xFF0000, 0xFF00, 0xFF, 0, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
  RECT client{100, 50, 108, 56};
  ASSERT_EQ(primary->Blt(&client, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  // Tries the DirectDraw lock from a fresh thread, standing for the cursor thread rather than the
  // guard's owner, and releases it at once if taken.
  auto otherThreadCanDraw = [] {
    bool can = false;
    std::thread([&] {
      can = detail::GlobalLock().try_lock();
      if (can) detail::GlobalLock().unlock();
    }).join();
    return can;
  };
  {
    // Holding the frame-memory guard for this scope holds the DirectDraw lock.
    backend::FrameMemoryGuard reading;
    EXPECT_FALSE(otherThreadCanDraw());
  }
  // Once the guard goes out of scope, another thread can take the lock again.
  EXPECT_TRUE(otherThreadCanDraw());
  back->Release();
  primary->Release();
}

// The still-drawing knobs answer DDERR_WASSTILLDRAWING exactly as many times
// as set, each status on its own counter. The cursor thread's polls see a
// pending flip but leave the answers to the main thread.
TEST_F(DxTest, FlipAndBltStatusAnswerStillDrawingAsManyTimesAsSet) {
  ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
  IDirectDrawSurface7* primary = Make(testing::Describe(DDSCAPS_PRIMARYSURFACE));
  // Two still-drawing answers for flip status and one for blit status, each counted on its own.
  GetKnobs().flipsStillDrawing = 2;
  GetKnobs().bltsStillDrawing = 1;
  EXPECT_EQ(primary->GetBltStatus(DDGBS_ISBLTDONE), DDERR_WASSTILLDRAWING);
  EXPECT_EQ(primary->GetBltStatus(DDGBS_ISBLTDONE), DD_OK);
  // The cursor thread's thousand polls must each see the flip still pending, whatever the main
  // thread asks meanwhile.
  std::thread cursor([&] {
    for (int i = 0; i < 1000; ++i)
      if (primary->GetFlipStatus(DDGFS_ISFLIPDONE) != DDERR_WASSTILLDRAWING) ADD_FAILURE() << "poll " << i;
  });
  // The main thread asks at the same time: its two answers stay its own.
  EXPECT_EQ(primary->GetFlipStatus(DDGFS_ISFLIPDONE), DDERR_WASSTILLDRAWING);
  cursor.join();
  // The main thread's second flip answer is still pending even after the cursor's thousand polls;
  // its third is DD_OK.
  EXPECT_EQ(primary->GetFlipStatus(DDGFS_ISFLIPDONE), DDERR_WASSTILLDRAWING);
  EXPECT_EQ(primary->GetFlipStatus(DDGFS_ISFLIPDONE), DD_OK);
  // With the count used up, another thread too now sees DD_OK.
  std::thread([&] { EXPECT_EQ(primary->GetFlipStatus(DDGFS_ISFLIPDONE), DD_OK); }).join();
  primary->Release();
}

// The cooperative sequence is walked by the main thread's calls; the cursor
// thread's checks in between see the current answer and leave it in place.
TEST_F(DxTest, CursorThreadChecksDoNotUseUpTheCooperativeSequence) {
  ASSERT_EQ(GoExclusive(), DD_OK);
  // Two refusals in order, then DD_OK; cursorSees asks 100 times from another thread and returns
  // its last answer.
  GetKnobs().cooperativeSequence = {DDERR_NOEXCLUSIVEMODE, DDERR_WRONGMODE};
  auto cursorSees = [&] {
    HRESULT seen = DD_OK;
    std::thread([&] {
      for (int i = 0; i < 100; ++i) seen = dd->TestCooperativeLevel();
    }).join();
    return seen;
  };
  // Each cursor round sees the same entry the main thread is about to get, so its 100 calls do not
  // advance the sequence.
  EXPECT_EQ(cursorSees(), DDERR_NOEXCLUSIVEMODE);
  EXPECT_EQ(dd->TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE);
  EXPECT_EQ(cursorSees(), DDERR_WRONGMODE);
  EXPECT_EQ(dd->TestCooperativeLevel(), DDERR_WRONGMODE);
  EXPECT_EQ(cursorSees(), DD_OK);
  EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);
}

// A failure injected for the main thread's blits and locks is met by the
// main thread's calls, whatever the cursor thread blits and locks meanwhile.
TEST_F(DxTest, InjectedSurfaceFailuresMeetOnlyTheMainThread) {
  IDirectDrawSurface7* screen = Plain(64, 64);
  IDirectDrawSurface7* save = Plain(8, 8);
  // Blit failure: one main-thread call through, then one DDERR_OUTOFVIDEOMEMORY. Lock failure: the
  // first main-thread lock fails with DDERR_SURFACEBUSY.
  GetKnobs().failures[static_cast<int>(Call::kBlt)] = {DDERR_OUTOFVIDEOMEMORY, 1, 1};
  GetKnobs().failures[static_cast<int>(Call::kLock)] = {DDERR_SURFACEBUSY, 0, 1};
  // The other thread's 50 blits and lock pairs all succeed and leave both injected failures
  // unused.
  std::thread([&] {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(screen->BltFast(i, i, save, nullptr, DDBLTFAST_WAIT), DD_OK);
      EXPECT_EQ(save->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
      EXPECT_EQ(save->Unlock(nullptr), DD_OK);
    }
  }).join();
  EXPECT_EQ(screen->BltFast(0, 0, save, nullptr, DDBLTFAST_WAIT), DD_OK);  // skipped
  EXPECT_EQ(screen->BltFast(0, 0, save, nullptr, DDBLTFAST_WAIT), DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(screen->BltFast(0, 0, save, nullptr, DDBLTFAST_WAIT), DD_OK);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  // With no call let through, the main thread's first lock meets the busy failure and the next one
  // succeeds.
  EXPECT_EQ(save->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  EXPECT_EQ(save->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  save->Unlock(nullptr);
  save->Release();
  screen->Release();
}

}  // namespace
}  // namespace dx
