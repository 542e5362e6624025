// Textures loaded from picture files: surface sizes and centring, the size
// limit, the names kept for restoring, sharing by key, and getting every
// texture back from its file after the device was lost.
#include "engine/graphics/texturedata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/display/dxtexturedata.h"
#include "engine/graphics/decoders/imagefixtures_testutil.h"
#include "engine/graphics/decoders/imageload.h"
#include "engine/graphics/texture.h"
#include "engine/graphics/texturetest_testutil.h"
#include "engine/platform/assetmap.h"
#include "engine/platform/settings.h"

using namespace dx;
using displaytest::FrontEndTest;

namespace {

uint32_t Pattern(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 5 & 0xFF) << 16 | static_cast<uint32_t>(y * 3 & 0xFF) << 8 | 0x40;
}

class TextureLoadTest : public FrontEndTest {
 protected:
  // Restores as the event pump does, a turn apart, until the display is
  // ready again; answers the turns it took (`limit` at most).
  int RestoreLikeThePump(int limit) {
    int turns = 0;
    while (!handler->IsReady() && turns < limit) {
      handler->Restore();
      scenario().Step(300);
      ++turns;
    }
    return turns;
  }
  // Frames enough that a restore keeps the display instead of rebuilding it.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(renderer->BeginDraw(true));
      renderer->EndDraw(true);
    }
  }
  std::string Path(const std::string& name) { return scenario().TempFolder() + "/" + name; }
  void WriteJpeg(const std::string& name, int width, int height) {
    imagefixtures::JpegSpec spec;
    spec.width = static_cast<unsigned>(width);
    spec.height = static_cast<unsigned>(height);
    spec.samples = imagefixtures::PatternBytes(spec.width, spec.height, 3);
    imagefixtures::Bytes bytes = imagefixtures::EncodeJpeg(spec);
    WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  static bool SamePicture(const TTexturePtr& texture, int width, int height) {
    for (int y = 0; y < height; y += 7)
      for (int x = 0; x < width; x += 5)
        if ((TexturePixel(texture, x, y) & 0xFFFFFF) != (Pattern(x, y) & 0xFFFFFF)) return false;
    return true;
  }
};

TEST_F(TextureLoadTest, PictureLiesInTheCornerOfItsPowerOfTwoSurface) {
  WritePicture("bg.png", 300, 200, Pattern);
  TTexturePtr texture = TTexture::Get("common:bg.png", 0);
  ASSERT_TRUE(texture);
  TTextureData* d = texture->GetData();
  EXPECT_EQ(texture->GetWidth(), 300);
  EXPECT_EQ(texture->GetHeight(), 200);
  EXPECT_EQ(d->mSurfaceWidth, 512u);
  EXPECT_EQ(d->mSurfaceHeight, 256u);
  EXPECT_EQ(d->mOffsetX, 106);
  EXPECT_EQ(d->mOffsetY, 28);
  EXPECT_EQ(d->mFileName, TStr("common:bg.png"));
  EXPECT_TRUE(d->mMaskName.IsEmpty());
  EXPECT_TRUE(texture->HasAlpha());  // an RGBA picture brings its alpha
  EXPECT_TRUE(SamePicture(texture, 300, 200));
}

TEST_F(TextureLoadTest, SquareOnlyDevicesGetSquareSurfacesButPlainSurfacesDoNot) {
  WritePicture("bg.png", 300, 200, Pattern);
  data()->device.mSquareTexturesOnly = true;
  TTexturePtr texture = TTexture::Get("common:bg.png", 0);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->GetData()->mSurfaceHeight, 512u);
  EXPECT_EQ(texture->GetData()->mOffsetY, 156);
  TTexturePtr plain = TTexture::GetPlainSurface("common:bg.png");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->IsPlainSurface());
  EXPECT_EQ(plain->GetData()->mSurfaceHeight, 256u);
  EXPECT_TRUE(SamePicture(plain, 300, 200));
}

TEST_F(TextureLoadTest, WidePicturesNeedTheSlowOption) {
  WritePicture("wide.png", 1500, 10, Pattern);
  EXPECT_FALSE(TTexture::Get("common:wide.png", 0));
  TTexturePtr slow = TTexture::Get("common:wide.png?slow", 0);
  ASSERT_TRUE(slow);
  EXPECT_TRUE(slow->IsPlainSurface());
  EXPECT_TRUE(slow->GetData()->HasFlag(kTextureLargeAllowed));
  EXPECT_EQ(slow->GetData()->mSurfaceWidth, 2048u);
  EXPECT_EQ(slow->GetData()->mFileName, TStr("common:wide.png?slow"));
}

TEST_F(TextureLoadTest, NamesKeepTheExtensionFoundAndTheirOptionWords) {
  WriteJpeg("title.jpg", 64, 32);
  WritePicture("bg.png", 16, 16, Pattern);
  TTexturePtr title = TTexture::Get("common:title", 0);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->GetData()->mFileName, TStr("common:title.jpg"));
  EXPECT_FALSE(title->HasAlpha());  // a JPEG has none
  TTexturePtr bg = TTexture::Get("common:bg?mipmap", 0);
  ASSERT_TRUE(bg);
  EXPECT_EQ(bg->GetData()->mFileName, TStr("common:bg.png?mipmap"));
  EXPECT_TRUE(bg->GetData()->HasFlag(kTextureMipmap));
  // A reload reads the option again.
  bg->GetData()->SetFlag(kTextureMipmap, false);
  bg->Release();
  bg->Restore();
  EXPECT_TRUE(bg->GetData()->HasFlag(kTextureMipmap));
  EXPECT_TRUE(SurfaceOf(bg.get()));
}

TEST_F(TextureLoadTest, MaskGivesTheAlphaAndTheKeyNamesBoth) {
  WriteJpeg("a.jpg", 32, 32);
  WritePicture("a_mask.png", 32, 32, [](int x, int) { return x < 16 ? 0xFF400000u : 0xFFC00000u; });
  TTexturePtr texture = TTexture::GetWithMask("common:a.jpg", "common:a_mask.png", false);
  ASSERT_TRUE(texture);
  EXPECT_EQ(assets.Find("common:a.jpg:common:a_mask.png:tex"), texture);
  EXPECT_TRUE(texture->HasAlpha());
  EXPECT_EQ(texture->GetData()->mMaskName, TStr("common:a_mask.png"));
  EXPECT_EQ(TexturePixel(texture, 3, 3) >> 24, 0x40u);
  EXPECT_EQ(TexturePixel(texture, 20, 3) >> 24, 0xC0u);
}

// Every texel of the surface, rows past the picture too, holds what the
// decoded buffer holds there: zeros past a PNG or JPEG picture, the repeated
// edge of a JPEG-2000 one, the alpha of a mask taller than its picture. The
// smallest pictures get surfaces whose rows are padded (pitch above width x 4).
TEST_F(TextureLoadTest, SurfaceHoldsTheDecodedBufferInEveryRow) {
  auto j2k = [](unsigned width, unsigned height) {
    imagefixtures::J2kSpec spec;
    spec.width = width;
    spec.height = height;
    for (int i = 0; i < 3; ++i) {
      imagefixtures::J2kComponent component;
      component.samples = imagefixtures::PatternJ2kSamples(width, height, 8, false, i + 1);
      spec.components.push_back(component);
    }
    imagefixtures::Bytes bytes = imagefixtures::EncodeJ2k(spec);
    return std::string(bytes.begin(), bytes.end());
  };
  WritePicture("wide.png", 300, 70, Pattern);
  WritePicture("dot.png", 2, 1, Pattern);
  WriteJpeg("photo.jpg", 40, 18);
  WriteFile("edge.jp2", j2k(37, 9));
  WriteFile("tiny.jp2", j2k(3, 1));
  WritePicture("short.png", 32, 6, Pattern);
  WritePicture("tall_mask.png", 32, 30, [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x * 8 + y) << 16; });
  const struct {
    const char* name;
    const char* mask;
  } cases[] = {{"common:wide.png", nullptr},  {"common:dot.png", nullptr},  {"common:photo.jpg", nullptr},
               {"common:edge.jp2", nullptr},  {"common:tiny.jp2", nullptr}, {"common:short.png", "common:tall_mask.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TImageLoadResult decoded;
    uint8_t flags = 0;
    ASSERT_TRUE(LoadTextureImage(c.name, c.mask, &flags, &decoded));
    TTexturePtr texture = c.mask ? TTexture::GetWithMask(c.name, c.mask, false) : TTexture::Get(c.name, 0);
    ASSERT_TRUE(texture);
    IDirectDrawSurface7* surface = SurfaceOf(texture.get());
    ASSERT_TRUE(surface);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    ASSERT_EQ(desc.dwWidth, decoded.image.Side());
    int differing = 0;
    for (unsigned y = 0; y < desc.dwHeight; ++y) {
      for (unsigned x = 0; x < desc.dwWidth; ++x) {
        uint32_t texel;
        std::memcpy(&texel, static_cast<const uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * 4, 4);
        differing += texel != decoded.image.Pixel(x, y) ? 1 : 0;
      }
    }
    surface->Unlock(nullptr);
    EXPECT_EQ(differing, 0);
  }
}

// A picture that breaks off after its size was read has already been given
// a surface to decode into: the failed load takes it away again.
TEST_F(TextureLoadTest, PictureThatBreaksOffLeavesNoSurface) {
  WritePicture("whole.png", 64, 64, Pattern);
  std::string bytes;
  {
    std::ifstream in(Path("whole.png"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  WriteFile("broken.png", bytes.substr(0, bytes.size() / 2));
  TTexturePtr texture = TTexture::Get("common:whole.png", 0);
  ASSERT_TRUE(texture);
  const int64_t before = TDxTextureData::GetTextureMemory();
  EXPECT_FALSE(texture->GetData()->Load("common:broken.png", nullptr));
  EXPECT_FALSE(SurfaceOf(texture.get()));
  EXPECT_LT(TDxTextureData::GetTextureMemory(), before);
}

TEST_F(TextureLoadTest, TexturesAreSharedByKeyWhileHeld) {
  WritePicture("bg.png", 16, 16, Pattern);
  TTexturePtr a = TTexture::Get("common:bg.png", 0);
  ASSERT_TRUE(a);
  TTexturePtr alpha = TTexture::Get("common:bg.png", TTexture::kAlphaOn);
  EXPECT_NE(alpha, a);
  EXPECT_EQ(assets.Find("common:bg.png:a:tex"), alpha);
  EXPECT_EQ(TTexture::Get("common:bg.png", TTexture::kAlphaOn | TTexture::kAlphaOff), alpha);  // "on" wins
  TTexture* first = a.get();
  a.reset();
  EXPECT_FALSE(assets.Find("common:bg.png:tex"));
  TTexturePtr again = TTexture::Get("common:bg.png", 0);
  ASSERT_TRUE(again);
  EXPECT_TRUE(SamePicture(again, 16, 16));
  (void)first;
}

// "Alpha off" asks for an opaque texture: it must not get the one that an
// image with alpha made for "the image decides", nor hand its own to it.
TEST_F(TextureLoadTest, AlphaOffHasItsOwnTexture) {
  WritePicture("bg.png", 16, 16, Pattern);
  for (const bool followsFirst : {true, false}) {
    SCOPED_TRACE(followsFirst ? "the image's alpha first" : "alpha off first");
    TTexturePtr follows, off;
    if (followsFirst) follows = TTexture::Get("common:bg.png", 0);
    off = TTexture::Get("common:bg.png", TTexture::kAlphaOff);
    if (!followsFirst) follows = TTexture::Get("common:bg.png", 0);
    ASSERT_TRUE(follows && off);
    EXPECT_NE(off, follows);
    EXPECT_TRUE(follows->HasAlpha());  // an RGBA picture brings its alpha
    EXPECT_FALSE(off->HasAlpha());
    EXPECT_EQ(assets.Find("common:bg.png:tex"), follows);
    EXPECT_EQ(assets.Find("common:bg.png:o:tex"), off);
    EXPECT_EQ(TTexture::Get("common:bg.png", TTexture::kAlphaOff), off);
    TTexturePtr offMipmapped = TTexture::Get("common:bg.png", TTexture::kAlphaOff | TTexture::kMipmap);
    EXPECT_EQ(assets.Find("common:bg.png:m:o:tex"), offMipmapped);
  }
}

TEST_F(TextureLoadTest, MissingFilesGiveNothingAndAreTriedAgain) {
  EXPECT_FALSE(TTexture::Get("common:later.png", 0));
  EXPECT_FALSE(assets.Find("common:later.png:tex"));
  WritePicture("later.png", 8, 8, Pattern);
  EXPECT_TRUE(TTexture::Get("common:later.png", 0));
}

TEST_F(TextureLoadTest, SurfaceThatCannotBeMadeKeepsTheTextureForARestore) {
  WritePicture("bg.png", 40, 20, Pattern);
  handler->MarkBroken();  // the device is going: creation failures count as done
  Fail(Call::kCreateTexture, DDERR_SURFACELOST, 0, -1);
  TTexturePtr texture = TTexture::Get("common:bg.png", 0);
  ASSERT_TRUE(texture);
  EXPECT_FALSE(SurfaceOf(texture.get()));
  EXPECT_EQ(texture->GetWidth(), 40);
  EXPECT_EQ(texture->GetData()->mFileName, TStr("common:bg.png"));
  Fail(Call::kCreateTexture, DD_OK, 0, 0);
  EXPECT_GE(RestoreLikeThePump(10), 1);
  ASSERT_TRUE(SurfaceOf(texture.get()));
  EXPECT_TRUE(SamePicture(texture, 40, 20));
}

// A restore whose surface cannot be made while the display is being
// changed has restored nothing: it says so and has the display's restore
// pass come again, which then brings the surface back.
TEST_F(TextureLoadTest, RestoreThatEndsWithoutASurfaceFailsAndComesAgain) {
  const HRESULT kDisplayChanging = static_cast<HRESULT>(0x8876024Eu);
  WritePicture("bg.png", 40, 20, Pattern);
  const struct {
    const char* name;
    std::function<TTexturePtr()> make;
    bool fromFile;
  } cases[] = {
      {"from its file", [] { return TTexture::Get("common:bg.png", 0); }, true},
      {"blank", [] { return TTexture::Create(40, 20, true); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTexturePtr texture = c.make();
    ASSERT_TRUE(texture);
    Frames(3);
    scenario().Step(300);  // no earlier mark damps this one
    ASSERT_TRUE(handler->IsReady());
    texture->Release();
    Fail(Call::kCreateTexture, kDisplayChanging, 0, -1);
    EXPECT_FALSE(texture->GetData()->Restore());
    Fail(Call::kCreateTexture, DD_OK, 0, 0);
    EXPECT_FALSE(SurfaceOf(texture.get()));
    EXPECT_TRUE(data()->state.mBroken);
    EXPECT_LE(RestoreLikeThePump(10), 2);
    EXPECT_TRUE(handler->IsDisplayUsable());
    ASSERT_TRUE(SurfaceOf(texture.get()));
    if (c.fromFile) {
      EXPECT_TRUE(SamePicture(texture, 40, 20));
    }
  }
}

TEST_F(TextureLoadTest, DeviceLossBringsEveryTextureBackFromItsFile) {
  WritePicture("a.png", 64, 64, Pattern);
  WriteJpeg("b.jpg", 32, 16);
  WritePicture("a_mask.png", 64, 64, [](int, int) { return 0xFF800000u; });
  TTexturePtr a = TTexture::Get("common:a.png", 0);
  TTexturePtr b = TTexture::Get("common:b", 0);
  TTexturePtr masked = TTexture::GetWithMask("common:a.png", "common:a_mask.png", false);
  TTexturePtr blank = TTexture::Create(16, 16, true);
  ASSERT_TRUE(a && b && masked && blank);
  uint32_t bPixel = TexturePixel(b, 7, 9);
  Fill(blank, 0xFFFFFFFF);
  Frames(3);
  LoseAllSurfaces();
  EXPECT_FALSE(renderer->BeginDraw(true));
  EXPECT_LE(RestoreLikeThePump(10), 2);
  EXPECT_TRUE(handler->IsDisplayUsable());
  for (const TTexturePtr& t : {a, b, masked, blank}) {
    ASSERT_TRUE(SurfaceOf(t.get()));
    EXPECT_EQ(SurfaceOf(t.get())->IsLost(), DD_OK);
  }
  EXPECT_TRUE(SamePicture(a, 64, 64));
  EXPECT_EQ(TexturePixel(b, 7, 9), bPixel);
  EXPECT_EQ(TexturePixel(masked, 5, 5) >> 24, 0x80u);
  EXPECT_EQ(TexturePixel(blank, 5, 5), 0u);  // blank textures come back clear
}

TEST_F(TextureLoadTest, RestoreOfADeletedFileFailsWithoutBreakingTheDisplay) {
  WritePicture("gone.png", 8, 8, Pattern);
  TTexturePtr texture = TTexture::Get("common:gone.png", 0);
  ASSERT_TRUE(texture);
  std::remove(Path("gone.png").c_str());
  texture->Release();
  EXPECT_FALSE(texture->GetData()->Restore());
  EXPECT_TRUE(scenario().LogContains("TDxTextureData::Restore: Failed to restore from file common:gone.png."));
  EXPECT_FALSE(data()->state.mBroken);
}

TEST_F(TextureLoadTest, TextureThatNeverRestoresDoesNotKeepTheDisplayBroken) {
  WritePicture("bad.png", 8, 8, Pattern);
  TTexturePtr texture = TTexture::Get("common:bad.png", 0);
  ASSERT_TRUE(texture);
  WriteFile("bad.png", "not a picture any more");
  Frames(3);
  LoseAllSurfaces();
  EXPECT_FALSE(renderer->BeginDraw(true));
  // One more turn for the damaged file, then the display stays up without it.
  EXPECT_LT(RestoreLikeThePump(20), 20);
  EXPECT_TRUE(handler->IsDisplayUsable());
  EXPECT_FALSE(SurfaceOf(texture.get()));
  Frames(1);
  scenario().Step(300);
  EXPECT_TRUE(handler->IsReady());
}

// A texture a map holds under its own name and under the loader's key is
// one asset: every restore pass loads it once, and a file that stays
// damaged ends the passes after the second.
TEST_F(TextureLoadTest, EachRestorePassLoadsATextureOnceWhateverKeysHoldIt) {
  WritePicture("bad.png", 8, 8, Pattern);
  TAssetMap map;
  map.AddAsset("common:bad");
  TTexturePtr texture = map.GetTexture("common:bad");
  ASSERT_TRUE(texture);
  ASSERT_EQ(assets.Find("common:bad:tex"), texture);
  ASSERT_EQ(assets.Find("common:bad.png:tex"), texture);
  WriteFile("bad.png", "not a picture any more");
  Frames(3);
  LoseAllSurfaces();
  EXPECT_FALSE(renderer->BeginDraw(true));
  scenario().Step(300);  // the loss's own mark does not damp the texture's
  std::vector<int> loadsPerPass;
  while (!handler->IsReady() && loadsPerPass.size() < 20) {
    scenario().ClearLog();
    handler->Restore();
    const std::vector<std::string> lines = scenario().LogLines();
    loadsPerPass.push_back(static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("TDxTextureData::Restore: Failed to restore from file") != std::string::npos;
    })));
    scenario().Step(300);
  }
  EXPECT_EQ(loadsPerPass, (std::vector<int>{1, 1}));
  EXPECT_TRUE(handler->IsDisplayUsable());
}

// A blank texture whose surface cannot be made again gets one more pass,
// like a damaged file, and then the display goes on without it.
TEST_F(TextureLoadTest, BlankTextureThatNeverRestoresDoesNotKeepTheDisplayBroken) {
  TTexturePtr blank = TTexture::Create(16, 16, true);
  ASSERT_TRUE(blank);
  Frames(3);
  LoseAllSurfaces();
  EXPECT_FALSE(renderer->BeginDraw(true));
  Fail(Call::kCreateTexture, DDERR_INVALIDPARAMS, 0, -1);
  scenario().Step(300);
  EXPECT_EQ(RestoreLikeThePump(20), 2);
  EXPECT_TRUE(handler->IsDisplayUsable());
  EXPECT_FALSE(SurfaceOf(blank.get()));
  EXPECT_TRUE(scenario().LogContains("TDxTextureData::Restore: Failed to restore 16x16 texture"));
  // Once surfaces can be made again, the next loss brings it back.
  Fail(Call::kCreateTexture, DD_OK, 0, 0);
  Frames(3);
  LoseAllSurfaces();
  EXPECT_FALSE(renderer->BeginDraw(true));
  EXPECT_LE(RestoreLikeThePump(20), 2);
  EXPECT_TRUE(SurfaceOf(blank.get()));
}

TEST_F(TextureLoadTest, AssetMapsLoadTexturesAndAnimationsByExtension) {
  WritePicture("bg.png", 16, 16, Pattern);
  WritePicture("hero.png", 32, 16, Pattern);
  WriteFile("hero.xml",
            "<sequence><img name=\"common:hero.png\"/><framelist><frame x=\"0\" y=\"0\" w=\"16\" h=\"16\"/>"
            "<frame x=\"16\" y=\"0\" w=\"16\" h=\"16\"/></framelist></sequence>");
  TAssetMap map;
  map.AddAsset("common:bg");
  map.AddAsset("common:hero");
  TTexturePtr bg = map.GetTexture("common:bg");
  ASSERT_TRUE(bg);
  EXPECT_FALSE(bg->IsKindOf(TAnimatedTexture::ClassId()));
  EXPECT_EQ(assets.Find("common:bg:tex"), bg);
  EXPECT_EQ(assets.Find("common:bg.png:tex"), bg);
  TAnimatedTexturePtr hero = map.GetTexture<TAnimatedTexture>("common:hero");
  ASSERT_TRUE(hero);
  EXPECT_EQ(hero->GetFrameCount(), 2);
  EXPECT_EQ(TAnimatedTexture::Get("common:hero.xml"), hero);
  EXPECT_EQ(assets.Find("common:hero::"), hero);
}

TEST_F(TextureLoadTest, AnimatedTextureLoadsItsAtlasBesideItsDescription) {
  WritePicture("walk.png", 32, 16, [](int x, int) { return x < 16 ? 0xFFFF0000u : 0xFF0000FFu; });
  WriteFile("walk.anm", std::string("ANIM") + std::string(4, '\0') + std::string("\x02\0\0\0", 4) +
                            std::string(8, '\0') + "IMGN" + std::string(16, '\0') + std::string("\x08\0\0\0", 4) +
                            "walk.png" + std::string(4, '\0') + "FRMS" + std::string(4, '\0'));
  TAnimatedTexturePtr walk = TAnimatedTexture::Get("::" + TStr(Path("walk").c_str()));
  ASSERT_TRUE(walk);
  EXPECT_EQ(walk->GetData()->mFileName, TStr(("::" + Path("walk.png")).c_str()));
  EXPECT_TRUE(walk->HasAlpha());
  EXPECT_EQ(TAnimatedTexture::Get("::" + TStr(Path("walk").c_str())), walk);
  EXPECT_NE(TAnimatedTexture::Get("::" + TStr(Path("walk").c_str()), "walk.png"), walk);
  // Without its atlas there is no animation.
  std::remove(Path("walk.png").c_str());
  EXPECT_FALSE(TAnimatedTexture::Get("::" + TStr(Path("walk").c_str()), "other.png"));
}

}  // namespace
