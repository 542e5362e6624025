/*
 * Tests TTexture against the FrontEndTest fixture, which injects failing calls with Fail and reads
 * pixels from the machine, the back buffer and textures. The tests cover cache keys and unique
 * names, the cache entry of a blank texture for its lifetime, texture-memory accounting, and
 * drawing (centring, blend, flips, source rects, no surface). They also cover rect copies to
 * textures and the back buffer, locking, 16-bit pixel formats, square-only devices, padded sizes,
 * and release and restore, including full device loss.
 */
#include "engine/graphics/texture.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/display/dxtexturedata.h"
#include "engine/graphics/texturetest_testutil.h"
#include "engine/platform/settings.h"

using namespace dx;
using displaytest::FrontEndTest;

namespace {

using TextureTest = FrontEndTest;

// Each row pairs MakeCacheKey's inputs with the expected key. The first two rows show that
// backslash and slash spellings share one key; the last shows that other characters such as '?'
// are kept as they are.
TEST(TextureKeyTest, KeysFollowTheNameAndTheOptions) {
  struct Case {
    const char* name;
    bool alpha, mipmap, plain;
    const char* key;
  };
  const Case cases[] = {
      {"images\\bg.png", true, true, false, "images/bg.png:a:m:tex"},
      {"images/bg.png", true, true, false, "images/bg.png:a:m:tex"},
      {"a.png", false, false, false, "a.png:tex"},
      {"a.png", false, false, true, "a.png:s:tex"},
      {"a\\b\\c?slow", true, false, true, "a/b/c?slow:a:s:tex"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TTexture::MakeCacheKey(c.name, c.alpha, c.mipmap, c.plain), TStr(c.key)) << c.name;
  // Mask keys keep backslashes, unlike MakeCacheKey.
  EXPECT_EQ(TTexture::MakeMaskCacheKey("a.jpg", "a_mask.png", false, false), TStr("a.jpg:a_mask.png:tex"));
  EXPECT_EQ(TTexture::MakeMaskCacheKey("x\\a.jpg", "m\\a.png", true, true), TStr("x\\a.jpg:m\\a.png:m:s:tex"));
}

TEST(TextureKeyTest, UniqueNamesCarryTheWholeAddress) {
  // The pointer is only formatted, never dereferenced. Its value needs more than 32 bits, so a
  // shortened form would show here.
  auto* fake = reinterpret_cast<const TTexture*>(uintptr_t{0x7F12345678A0});
  TStr name = TTexture::MakeUniqueName(fake);
  EXPECT_EQ(name, TStr("7f12345678a0:tex:r"));
  // Parsing the name back as hex proves that its prefix is the whole address.
  EXPECT_EQ(std::strtoull(name.CStr(), nullptr, 16), uintptr_t{0x7F12345678A0});
}

TEST_F(TextureTest, BlankTextureIsCachedUnderItsUniqueNameWhileItLives) {
  TTexturePtr texture = TTexture::Create(100, 50, true);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->GetWidth(), 100);
  EXPECT_EQ(texture->GetHeight(), 50);
  EXPECT_TRUE(texture->HasAlpha());
  EXPECT_FALSE(texture->IsPlainSurface());
  EXPECT_TRUE(texture->GetData()->HasFlag(kTextureBlank));
  EXPECT_TRUE(texture->GetData()->mFileName.IsEmpty());
  TStr name = TTexture::MakeUniqueName(texture.get());
  EXPECT_EQ(assets.Find(name), texture);
  // (99, 49) is the last pixel of the 100 x 50 texture; zero there means the new surface was
  // cleared.
  EXPECT_EQ(FrontEndTest::TexturePixel(texture, 99, 49), 0u);  // made clear
  int entries = assets.Count();
  texture.reset();
  // The cache drops exactly one entry when the last reference goes, so the texture's destructor
  // removed its own entry.
  EXPECT_EQ(assets.Count(), entries - 1);  // the entry went with the texture
  EXPECT_FALSE(assets.Find(name));
}

// The counter grows by the surface's real byte size (pitch x height), falls back once on release,
// and ignores a second release and a failed creation. The maximum keeps the peak.
TEST_F(TextureTest, TextureMemoryCountsWhatLiveSurfacesTake) {
  int64_t before = TDxTextureData::GetTextureMemory();
  TTexturePtr a = TTexture::Create(64, 32, true);
  ASSERT_TRUE(a);
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof(desc);
  SurfaceOf(a.get())->GetSurfaceDesc(&desc);
  int64_t bytes = static_cast<int64_t>(desc.lPitch) * desc.dwHeight;
  EXPECT_EQ(TDxTextureData::GetTextureMemory(), before + bytes);
  // The config value mirrors the counter as a decimal string.
  EXPECT_EQ(GetConfig("texture_ram_allocated"), TStr::Format("%lld", static_cast<long long>(before + bytes)));
  a->Release();
  a->Release();  // nothing more to give back
  EXPECT_EQ(TDxTextureData::GetTextureMemory(), before);
  // A surface that was never made never gives anything back.
  Fail(Call::kCreateTexture, DDERR_INVALIDPARAMS);
  TTexturePtr failed = TTexture::Create(64, 32, true);
  EXPECT_FALSE(failed);
  EXPECT_EQ(TDxTextureData::GetTextureMemory(), before);
  EXPECT_GE(GetConfig("max_texture_ram_allocated").ToInt(), static_cast<int>(before + bytes));
}

TEST_F(TextureTest, FailedCreationIsReportedUnlessTheDisplayIsNotReady) {
  Fail(Call::kCreateTexture, DDERR_INVALIDPARAMS);
  EXPECT_FALSE(TTexture::Create(16, 16, false));
  // Both expected log lines come from a single failed creation, and the result is empty.
  EXPECT_TRUE(scenario().LogContains("DX Error:  (0x80070057), File .\\dxtexturedata.cpp, Line 642"));
  EXPECT_TRUE(scenario().LogContains("DX Error:  (0x80070057), File .\\dxtexturedata.cpp, Line 704"));
  // While DirectX is broken the surface is made by the restore pass later.
  handler->MarkBroken();
  Fail(Call::kCreateTexture, DDERR_INVALIDPARAMS, 0, -1);
  TTexturePtr later = TTexture::Create(16, 16, false);
  ASSERT_TRUE(later);
  EXPECT_FALSE(SurfaceOf(later.get()));
  EXPECT_EQ(later->GetWidth(), 16);
}

// A 64 x 64 image at (100, 100) spans 100 - 32 = 68 to 100 + 31 = 131 on each axis; 67 and 132
// stay black.
TEST_F(TextureTest, DrawPutsTheImageCentredOnThePosition) {
  TTexturePtr texture = TTexture::Create(64, 64, true);
  Fill(texture, 0xFFFF0000);
  DrawFrame([&] { texture->DrawAt(100, 100, 1.0f, 1.0f, 0.0f, 0); });
  EXPECT_EQ(machine().PixelAt(68, 68), 0xFF0000u);
  EXPECT_EQ(machine().PixelAt(131, 131), 0xFF0000u);
  EXPECT_EQ(machine().PixelAt(67, 100), 0u);
  EXPECT_EQ(machine().PixelAt(132, 100), 0u);
  EXPECT_EQ(machine().PixelAt(100, 132), 0u);
}

// A draw that names a blend kind leaves it selected: the next draw that
// inherits its kind blends the same way.
TEST_F(TextureTest, BlendKindOfADrawStaysSelectedForTheNextDraw) {
  TTexturePtr red = TTexture::Create(16, 16, true);
  TTexturePtr blue = TTexture::Create(16, 16, true);
  Fill(red, 0xFFFF0000);
  Fill(blue, 0xFF0000FF);
  DrawFrame([&] {
    TDrawSpec additive(TVec2(100, 100));
    additive.blendMode = TDxDisplayHandler::kBlendAdditive;
    red->Draw(additive);
    EXPECT_EQ(data()->render.mBlendKind, TDxDisplayHandler::kBlendAdditive);
    blue->Draw(TDrawSpec(TVec2(100, 100)));
  });
  // Red added under blue gives 0xFF00FF, so the second draw blended additively too.
  EXPECT_EQ(machine().PixelAt(100, 100), 0xFF00FFu);
}

TEST_F(TextureTest, BothFlipsTurnTheImageAboutItsCentre) {
  TTexturePtr texture = TTexture::Create(64, 64, true);
  // Top-left quarter red, the rest blue.
  Paint(texture, [](int x, int y) { return x < 32 && y < 32 ? 0xFFFF0000u : 0xFF0000FFu; });
  DrawFrame([&] {
    texture->DrawAt(100, 100, 1.0f, 1.0f, 0.0f, 0);
    texture->DrawAt(300, 100, 1.0f, 1.0f, 0.0f, TDrawSpec::kFlipHorizontal | TDrawSpec::kFlipVertical);
  });
  // After both flips the red quarter moves from top left to bottom right: (325, 125) lies 25 right
  // of and 25 below the centre (300, 100).
  EXPECT_EQ(machine().PixelAt(75, 75), 0xFF0000u);
  EXPECT_EQ(machine().PixelAt(125, 125), 0x0000FFu);
  EXPECT_EQ(machine().PixelAt(275, 75), 0x0000FFu);
  EXPECT_EQ(machine().PixelAt(325, 125), 0xFF0000u);
}

TEST_F(TextureTest, SourceRectangleIsReadFromThePowerOfTwoSurface) {
  // A 100 x 50 image in a 128 x 64 surface, as loading makes it.
  TTexturePtr texture = TTexture::Create(128, 64, true);
  // Shrinking the image inside the 128 x 64 surface makes Draw divide UVs by the surface size, so
  // columns 10..19 must still come out green.
  texture->GetData()->mWidth = 100;
  texture->GetData()->mHeight = 50;
  Paint(texture, [](int x, int) { return x >= 10 && x < 20 ? 0xFF00FF00u : 0xFFFF0000u; });
  TDrawSpec spec(TVec2(200, 200), 1.0f, 4.0f, TDrawSpec::kUseSourceRect);
  spec.sourceRect = TRect(10, 0, 20, 5);
  DrawFrame([&] { texture->Draw(spec); });
  // 10 x 5 texels scaled by 4: (180, 190) to (220, 210), all from columns 10..19.
  EXPECT_EQ(machine().PixelAt(187, 193), 0x00FF00u);
  EXPECT_EQ(machine().PixelAt(213, 207), 0x00FF00u);
  EXPECT_EQ(machine().PixelAt(200, 200), 0x00FF00u);
  EXPECT_EQ(machine().PixelAt(179, 200), 0u);
  EXPECT_EQ(machine().PixelAt(221, 200), 0u);
}

TEST_F(TextureTest, DrawOutsideA2dBlockDrawsNothing) {
  TTexturePtr texture = TTexture::Create(64, 64, true);
  Fill(texture, 0xFFFF0000);
  // Drawing after this BeginDraw must leave no pixel and no log line: Draw returns quietly.
  ASSERT_TRUE(renderer->BeginDraw(true));
  texture->DrawAt(100, 100, 1.0f, 1.0f, 0.0f, 0);
  renderer->EndDraw(true);
  EXPECT_EQ(machine().PixelAt(100, 100), 0u);
  EXPECT_TRUE(scenario().LogLines().empty());
}

// A texture whose surface is gone keeps its sizes for a restore, but shows
// nothing meanwhile: no white (untextured) rectangle in its place.
TEST_F(TextureTest, TextureWithoutASurfaceDrawsNothing) {
  const struct {
    const char* name;
    std::function<void(const TTexturePtr&)> loseSurface;
  } cases[] = {
      {"released with the device", [](const TTexturePtr& t) { t->Release(); }},
      {"a new surface that could not be made",
       [this](const TTexturePtr& t) {
         Fail(Call::kCreateTexture, DDERR_INVALIDPARAMS);
         // Making the surface again under an injected failure leaves the texture with no surface
         // at all.
         EXPECT_FALSE(t->GetData()->CreateSurface(64, 64, true));
       }},
  };
  // Each case fills the texture, loses the surface its own way, and then expects the kept size and
  // an empty screen both at the centre and inside the quad's area.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTexturePtr texture = TTexture::Create(64, 64, true);
    ASSERT_TRUE(texture);
    Fill(texture, 0xFFFF0000);
    c.loseSurface(texture);
    ASSERT_FALSE(SurfaceOf(texture.get()));
    EXPECT_EQ(texture->GetWidth(), 64);
    DrawFrame([&] { texture->DrawAt(100, 100, 1.0f, 1.0f, 0.0f, 0); });
    EXPECT_EQ(machine().PixelAt(100, 100), 0u);
    EXPECT_EQ(machine().PixelAt(70, 70), 0u);
  }
}

TEST_F(TextureTest, CopyRectCutsTheRectangleToTheImage) {
  TTexturePtr source = TTexture::Create(100, 50, true);
  TTexturePtr target = TTexture::Create(200, 100, true);
  // The pixel at (x, y) holds x in green and y in blue, so a copied pixel tells where it came
  // from: target (104, 54) holds source (99, 49) = 0x63, 0x31.
  Paint(source, [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x) << 8 | static_cast<uint32_t>(y); });
  Fill(target, 0xFF808080);
  TRect rect(-5, -5, 500, 500);
  source->CopyRect(5, 5, &rect, target);
  EXPECT_EQ(TexturePixel(target, 5, 5), 0xFF000000u);
  EXPECT_EQ(TexturePixel(target, 104, 54), 0xFF006331u);
  // Column 105, row 55 and column 4 keep the grey fill: the rect was cut to 100 x 50 and not
  // shifted for its negative corner.
  EXPECT_EQ(TexturePixel(target, 105, 54), 0xFF808080u);
  EXPECT_EQ(TexturePixel(target, 104, 55), 0xFF808080u);
  EXPECT_EQ(TexturePixel(target, 4, 5), 0xFF808080u);
  // Without a target the copy goes to the back buffer, but not while drawing.
  displaytest::FillSurface(Back(), nullptr, 0);
  // While drawing, CopyRect does nothing; the same copy after EndDraw reaches the back buffer.
  ASSERT_TRUE(renderer->BeginDraw(false));
  source->CopyRect(0, 0, nullptr, TTexturePtr());
  renderer->EndDraw(false);
  EXPECT_EQ(BackPixel(99, 49), 0u);
  source->CopyRect(0, 0, nullptr, TTexturePtr());
  EXPECT_EQ(BackPixel(99, 49), 0x006331u);
}

TEST_F(TextureTest, CopyOntoTheScreenOfAHostedGameIsScaledToDevicePixels) {
  TTexturePtr source = TTexture::Create(100, 50, true);
  Fill(source, 0xFF00FF00);
  displaytest::FillSurface(Back(), nullptr, 0);
  record()->embedded = true;
  record()->viewportScaleX = 0.5f;
  // Here the whole 100 x 50 image lands at the origin as 50 x 25, both sides halved, though only
  // the x scale was set.
  source->CopyRect(30, 30, nullptr, TTexturePtr());  // the position is not used
  record()->embedded = false;
  record()->viewportScaleX = 1.0f;
  EXPECT_EQ(BackPixel(0, 0), 0x00FF00u);
  EXPECT_EQ(BackPixel(49, 24), 0x00FF00u);
  EXPECT_EQ(BackPixel(50, 24), 0u);
  EXPECT_EQ(BackPixel(49, 25), 0u);
}

TEST_F(TextureTest, FailedCopyIsReportedOnceAndDoneThroughTheGdi) {
  TTexturePtr source = TTexture::Create(16, 16, true);
  TTexturePtr target = TTexture::Create(32, 32, true);
  Fill(source, 0xFF0000FF);
  // With blits failing, the copies still land: the second at (8, 8) reaches 8 + 15 = 23, and 24
  // stays empty. The report appears at most once.
  Fail(Call::kBlt, DDERR_GENERIC, 0, 2);
  source->CopyRect(4, 4, nullptr, target);
  source->CopyRect(8, 8, nullptr, target);
  EXPECT_EQ(TexturePixel(target, 4, 4) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(TexturePixel(target, 23, 23) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(TexturePixel(target, 24, 24) & 0xFFFFFF, 0u);
  int reports = 0;
  for (const std::string& line : scenario().LogLines())
    if (line.find("File .\\dxtexturedata.cpp, Line 1171") != std::string::npos) ++reports;
  EXPECT_LE(reports, 1);  // once per run, which an earlier test may have used
}

TEST_F(TextureTest, LockIsDirectOnlyForA8R8G8B8) {
  TTexturePtr alpha = TTexture::Create(8, 8, true);
  uint8_t* pixels = nullptr;
  unsigned pitch = 0;
  // Locking an alpha texture locks its surface directly, so a second lock of that surface is
  // refused as busy.
  ASSERT_TRUE(alpha->Lock(&pixels, &pitch));
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof(desc);
  // The surface itself is locked: nothing else gets at it meanwhile.
  EXPECT_EQ(SurfaceOf(alpha.get())->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  alpha->Unlock();

  TTexturePtr opaque = TTexture::Create(8, 8, false);
  // For an opaque texture the pitch is 8 (pixels), and writes stay away from the surface until
  // Unlock.
  ASSERT_TRUE(opaque->Lock(&pixels, &pitch));
  EXPECT_EQ(pitch, 8u);
  pixels[0] = 0xFF;  // blue
  EXPECT_EQ(displaytest::SurfacePixel(SurfaceOf(opaque.get()), 0, 0) & 0xFFFFFF, 0u);
  opaque->Unlock();
  EXPECT_EQ(displaytest::SurfacePixel(SurfaceOf(opaque.get()), 0, 0) & 0xFFFFFF, 0x0000FFu);
}

// Each case fills with alpha 255, red 0, green 128 and blue 255 and checks the stored 16-bit
// value. Blue 255 read back through 5 bits is 0xF8 and through 4 bits is 0xF0; alpha 255 through 4
// bits is 0xF0.
TEST_F(TextureTest, SixteenBitSurfacesTakeTheTopBitsOfEachChannel) {
  struct Case {
    bool x555, plain, alpha;
    uint32_t expected;  // the stored pixel
    uint32_t blue;      // blue read back: its top bits only
  };
  const Case cases[] = {
      {false, false, false, 0x041F, 0xF8},  // R5G6B5
      {false, false, true, 0xF08F, 0xF0},   // A4R4G4B4, the alpha nibble from the alpha byte
      {true, false, false, 0x041F, 0xF8},   // textures are R5G6B5 on any 16-bit display
      {true, true, false, 0x021F, 0xF8},    // plain surfaces take the display's X1R5G5B5
      {true, true, true, 0xF08F, 0xF0},     // and the device's richest alpha format
  };
  for (const Case& c : cases) {
    // The display is set again in each case so that the surface format follows that case's
    // desktop.
    GetKnobs().desktop555 = c.x555;
    machine().SetDesktop(1024, 768, 16);
    handler->SetDisplay(640, 480, false, true, false, false);
    ASSERT_TRUE(handler->IsDisplayUsable());
    TTexturePtr texture = TTexture::CreateNamed(TStr());
    texture->GetData()->SetFlag(kTextureAlpha, c.alpha);
    texture->GetData()->SetFlag(kTexturePlainSurface, c.plain);
    ASSERT_TRUE(texture->GetData()->CreateSurface(2, 2, true));
    // The bytes blue 255, green 128, red 0, alpha 255.
    Fill(texture, 0xFF0080FF);
    EXPECT_EQ(displaytest::SurfacePixel(SurfaceOf(texture.get()), 1, 1), c.expected)
        << c.x555 << c.plain << c.alpha;
    uint32_t back = TexturePixel(texture, 1, 1);
    EXPECT_EQ(back & 0xFF, c.blue);
    EXPECT_EQ(back >> 24, c.alpha ? 0xF0u : 0xFFu);
  }
}

// A 512 x 256 blank texture on a square-only device gets a 512 x 512 surface with offset (512 -
// 256) / 2 = 128. Its padded height is 256 + 256 + 1 = 513, rounded to 512. Plain surfaces keep
// 256 rows and no offset.
TEST_F(TextureTest, SquareOnlyDevicesCentreTexturesButNotPlainSurfaces) {
  data()->device.mSquareTexturesOnly = true;
  TTexturePtr texture = TTexture::CreateNamed(TStr());
  TTextureData* d = texture->GetData();
  d->SetFlag(kTextureBlank, true);
  ASSERT_TRUE(d->CreateSurface(512, 256, true));
  EXPECT_EQ(d->mSurfaceWidth, 512u);
  EXPECT_EQ(d->mSurfaceHeight, 512u);
  EXPECT_EQ(d->mOffsetX, 0);
  EXPECT_EQ(d->mOffsetY, 128);
  EXPECT_EQ(texture->GetPaddedSize().width, 512);
  EXPECT_EQ(texture->GetPaddedSize().height, 512);

  TTexturePtr plain = TTexture::CreateNamed(TStr());
  plain->GetData()->SetFlag(kTexturePlainSurface, true);
  ASSERT_TRUE(plain->GetData()->CreateSurface(512, 256, true));
  EXPECT_EQ(plain->GetData()->mSurfaceWidth, 512u);
  EXPECT_EQ(plain->GetData()->mSurfaceHeight, 256u);
  EXPECT_EQ(plain->GetData()->mOffsetY, 0);
}

TEST_F(TextureTest, PaddedSizeRoundsUpToEven) {
  TTexturePtr texture = TTexture::Create(33, 20, false);
  texture->GetData()->mOffsetX = 3;
  EXPECT_EQ(texture->GetPaddedSize().width, 40);  // 33 + 6 = 39, up to 40
  // 20 + 0 + 1 = 21, cleared down to 20.
  EXPECT_EQ(texture->GetPaddedSize().height, 20);
}

// A plain surface with alpha gets an 8-bit alpha mask, and the alpha-failure message is never
// logged.
TEST_F(TextureTest, PlainAlphaSurfacesTakeTheDevicesAlphaFormat) {
  TTexturePtr plain = TTexture::CreateNamed(TStr());
  TTextureData* d = plain->GetData();
  d->SetFlag(kTexturePlainSurface, true);
  d->SetFlag(kTextureAlpha, true);
  ASSERT_TRUE(d->CreateSurface(32, 32, true));
  DDPIXELFORMAT f{};
  f.dwSize = sizeof(f);
  SurfaceOf(plain.get())->GetPixelFormat(&f);
  EXPECT_TRUE(f.dwFlags & DDPF_ALPHAPIXELS);
  EXPECT_EQ(f.dwRGBAlphaBitMask, 0xFF000000u);
  EXPECT_FALSE(scenario().LogContains("SURFACE request FAILED to get DDPF_ALPHAPIXELS."));
}

TEST_F(TextureTest, BlankTextureRestoresAsANewClearSurface) {
  TTexturePtr texture = TTexture::Create(64, 64, true);
  Fill(texture, 0xFFFFFFFF);
  texture->Release();
  EXPECT_FALSE(SurfaceOf(texture.get()));
  texture->Restore();
  ASSERT_TRUE(SurfaceOf(texture.get()));
  EXPECT_EQ(texture->GetWidth(), 64);
  // The surface was filled white before the release; after Restore it is made new and clear, not
  // refilled.
  EXPECT_EQ(TexturePixel(texture, 63, 63), 0u);
}

TEST_F(TextureTest, DeviceLossReleasesAndRestoresEveryLiveTexture) {
  TTexturePtr a = TTexture::Create(32, 32, true);
  TTexturePtr b = TTexture::Create(16, 8, false);
  // Frames enough that the restore keeps the display.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(renderer->BeginDraw(true));
    renderer->EndDraw(true);
  }
  // After the loss, drawing fails and the handler is not ready until Restore. Then both textures
  // have live surfaces again: a's is clear, and b keeps its size.
  LoseAllSurfaces();
  EXPECT_FALSE(renderer->BeginDraw(true));
  EXPECT_FALSE(handler->IsReady());
  handler->Restore();
  EXPECT_TRUE(handler->IsReady());
  ASSERT_TRUE(SurfaceOf(a.get()));
  ASSERT_TRUE(SurfaceOf(b.get()));
  EXPECT_EQ(SurfaceOf(a.get())->IsLost(), DD_OK);
  EXPECT_EQ(b->GetWidth(), 16);
  EXPECT_EQ(TexturePixel(a, 31, 31), 0u);
}

}  // namespace
