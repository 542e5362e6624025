#include "engine/graphics/decoders/imageload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/decoders/imagefixtures_testutil.h"
#include "engine/graphics/texturedataflags.h"
#include "engine/platform/settings.h"

namespace {

using imagefixtures::Bytes;

Bytes Png(unsigned w, unsigned h, bool alpha) {
  imagefixtures::PngSpec spec;
  spec.width = w;
  spec.height = h;
  spec.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
  spec.samples = imagefixtures::PatternSamples(w, h, alpha ? 4 : 3, 8);
  return imagefixtures::EncodePng(spec);
}

// A grey mask whose values differ from pixel to pixel.
Bytes GreyPng(unsigned w, unsigned h) {
  imagefixtures::PngSpec spec;
  spec.width = w;
  spec.height = h;
  spec.colorType = PNG_COLOR_TYPE_GRAY;
  spec.samples = imagefixtures::PatternSamples(w, h, 1, 8);
  return imagefixtures::EncodePng(spec);
}

Bytes Jpeg(unsigned w, unsigned h, int components = 3) {
  imagefixtures::JpegSpec spec;
  spec.width = w;
  spec.height = h;
  spec.components = components;
  spec.samples = imagefixtures::PatternBytes(w, h, components);
  return imagefixtures::EncodeJpeg(spec);
}

Bytes Jp2(unsigned w, unsigned h, bool alpha) {
  imagefixtures::J2kSpec spec;
  spec.width = w;
  spec.height = h;
  for (int i = 0; i < (alpha ? 4 : 3); ++i) {
    imagefixtures::J2kComponent c;
    c.samples = imagefixtures::PatternJ2kSamples(w, h, 8, false, i);
    c.alpha = i == 3;
    spec.components.push_back(c);
  }
  return imagefixtures::EncodeJ2k(spec);
}

class ImageLoadTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearSettings(); }

  bool Load(const char* name, const char* mask = nullptr) {
    result = TImageLoadResult();
    error = TDecodeError();
    return LoadTextureImage(name, mask, &flags, &result, &error);
  }
  // Every alpha byte of the loaded buffer equals the red byte of the named
  // mask decoded alone.
  void ExpectAlphaFromMask(const char* mask) {
    uint8_t maskFlags = 0;
    TImageLoadResult maskAlone;
    ASSERT_TRUE(LoadTextureImage(mask, nullptr, &maskFlags, &maskAlone));
    ASSERT_EQ(maskAlone.image.Side(), result.image.Side());
    for (unsigned y = 0; y < result.image.Side(); ++y)
      for (unsigned x = 0; x < result.image.Side(); ++x)
        ASSERT_EQ(result.image.Pixel(x, y) >> 24, (maskAlone.image.Pixel(x, y) >> 16) & 0xFF) << x << "," << y;
  }
  bool AllOpaque() const {
    for (unsigned y = 0; y < result.image.Height(); ++y)
      for (unsigned x = 0; x < result.image.Width(); ++x)
        if (result.image.Pixel(x, y) >> 24 != 255) return false;
    return true;
  }

  imagefixtures::MemoryFiles files;
  uint8_t flags = kTextureAlphaFollowsImage;
  TImageLoadResult result;
  TDecodeError error;
};

TEST_F(ImageLoadTest, NamesFindTheirFiles) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, Bytes>> files;
    const char* loaded;  // null: the load fails
  } cases[] = {
      // Without an extension, .png, then .jpg, then .jp2 are tried.
      {"title", {{"title.jpg", Jpeg(8, 8)}}, "title.jpg"},
      {"both", {{"both.jpg", Jpeg(8, 8)}, {"both.png", Png(8, 8, false)}}, "both.png"},
      {"deep", {{"deep.jp2", Jp2(8, 8, false)}}, "deep.jp2"},
      // A failing .png try moves on to the next extension.
      {"broken", {{"broken.png", Bytes(40, 1)}, {"broken.jpg", Jpeg(8, 8)}}, "broken.jpg"},
      {"nothing", {}, nullptr},
      // A name with an extension is not completed.
      {"missing.png", {{"missing.png.jpg", Jpeg(8, 8)}}, nullptr},
      {"missing.jp2", {{"missing.jp2.png", Png(8, 8, false)}}, nullptr},
      // The decoder is chosen by the first of .png, .jpg, .jp2 the name holds.
      {"double.jpg.png", {{"double.jpg.png", Png(8, 8, false)}}, "double.jpg.png"},
      // Names are found whatever their case, but decoders are chosen by case.
      {"UPPER.PNG", {{"upper.png", Png(8, 8, false)}}, nullptr},
      {"picture.bmp", {{"picture.bmp", Png(8, 8, false)}}, nullptr},
      // Options after the last "?" travel with the completed name.
      {"bg?mipmap", {{"bg.png", Png(8, 8, false)}}, "bg.png?mipmap"},
      {"q?a.png?simple", {{"q?a.png", Png(8, 8, false)}}, "q?a.png?simple"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    imagefixtures::MemoryFiles here;
    for (const auto& [name, bytes] : c.files) here.Add(name, bytes);
    flags = kTextureAlphaFollowsImage;
    EXPECT_EQ(Load(c.name), c.loaded != nullptr) << error.reason.CStr();
    if (c.loaded != nullptr) {
      EXPECT_STREQ(result.fileName.CStr(), c.loaded);
      EXPECT_EQ(result.image.Width(), 8u);
    } else {
      EXPECT_TRUE(result.image.IsEmpty());
      EXPECT_NE(error.status, TDecodeStatus::kOk);
    }
  }
}

TEST_F(ImageLoadTest, OptionWordsSetFlags) {
  files.Add("rgb.png", Png(8, 8, false));
  struct Case {
    const char* name;
    uint8_t before, after;
  } cases[] = {
      {"rgb.png", kTextureAlphaFollowsImage, kTextureAlphaFollowsImage},
      {"rgb.png?mipmap", kTextureAlphaFollowsImage, kTextureAlphaFollowsImage | kTextureMipmap},
      {"rgb.png?simple", kTextureAlphaFollowsImage, kTextureAlphaFollowsImage | kTexturePlainSurface},
      {"rgb.png?slow", 0, kTexturePlainSurface | kTextureLargeAllowed},
      // "alpha" asks for alpha whatever the picture brings.
      {"rgb.png?alpha", kTextureAlphaFollowsImage, kTextureAlpha},
      // Words are found anywhere in the option text.
      {"rgb.png?slowmipmap", 0, kTexturePlainSurface | kTextureLargeAllowed | kTextureMipmap},
      {"rgb.png?x=alpha,mipmap", 0, kTextureAlpha | kTextureMipmap},
      // The option words of the completed name count too.
      {"rgb?simple", 0, kTexturePlainSurface},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    flags = c.before;
    ASSERT_TRUE(Load(c.name)) << error.reason.CStr();
    EXPECT_EQ(flags, c.after);
  }
}

// Option words set their bits even when the load then fails.
TEST_F(ImageLoadTest, OptionFlagsStayAfterAFailedLoad) {
  flags = 0;
  EXPECT_FALSE(Load("absent.png?mipmap"));
  EXPECT_EQ(flags, kTextureMipmap);
}

TEST_F(ImageLoadTest, SizeLimitNeedsTheSlowOption) {
  files.Add("wide.png", Png(1500, 10, false));
  files.Add("edge.png", Png(1024, 3, false));
  files.Add("odd.png", Png(300, 200, true));
  flags = kTextureAlphaFollowsImage;
  EXPECT_FALSE(Load("wide.png"));
  EXPECT_EQ(error.status, TDecodeStatus::kTooLarge);
  ASSERT_TRUE(Load("wide.png?slow"));
  EXPECT_EQ(result.image.Side(), 2048u);
  EXPECT_EQ(result.image.Width(), 1500u);
  EXPECT_EQ(result.image.Height(), 10u);
  flags = 0;
  ASSERT_TRUE(Load("edge"));
  EXPECT_EQ(result.image.Side(), 1024u);
  ASSERT_TRUE(Load("odd.png"));
  EXPECT_EQ(result.image.Side(), 512u);
  EXPECT_EQ(result.image.Width(), 300u);
  EXPECT_EQ(result.image.Height(), 200u);
}

// With kTextureAlphaFollowsImage the PNG and JPEG-2000 decoders' alpha
// results decide kTextureAlpha; a JPEG never changes it.
TEST_F(ImageLoadTest, AlphaFollowsTheDecoder) {
  files.Add("rgba.png", Png(8, 8, true));
  files.Add("rgb.png", Png(8, 8, false));
  files.Add("rgba.jp2", Jp2(8, 8, true));
  files.Add("rgb.jp2", Jp2(8, 8, false));
  files.Add("photo.jpg", Jpeg(8, 8));
  const uint8_t follows = kTextureAlphaFollowsImage;
  struct Case {
    const char* name;
    uint8_t before, after;
  } cases[] = {
      {"rgba.png", follows, follows | kTextureAlpha},
      {"rgb.png", follows | kTextureAlpha, follows},
      {"rgba.png", 0, 0},
      {"rgb.png", kTextureAlpha, kTextureAlpha},
      {"rgba.jp2", follows, follows | kTextureAlpha},
      {"rgb.jp2", follows | kTextureAlpha, follows},
      {"photo.jpg", follows, follows},
      {"photo.jpg", follows | kTextureAlpha, follows | kTextureAlpha},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    flags = c.before;
    ASSERT_TRUE(Load(c.name)) << error.reason.CStr();
    EXPECT_EQ(flags, c.after);
  }
}

TEST_F(ImageLoadTest, MaskRedBecomesAlpha) {
  files.Add("img.png", Png(64, 64, false));
  files.Add("m.png", Png(64, 64, true));  // red, green, blue and alpha all differ
  ASSERT_TRUE(Load("img.png", "m.png")) << error.reason.CStr();
  EXPECT_STREQ(result.fileName.CStr(), "img.png");
  EXPECT_STREQ(result.maskName.CStr(), "m.png");
  ExpectAlphaFromMask("m.png");
}

// A grey JPEG mask works the same; its side (not its size) must match.
TEST_F(ImageLoadTest, JpegMaskOfTheSameSideMerges) {
  files.Add("img.png", Png(40, 30, false));
  files.Add("m.jpg", Jpeg(33, 64, 1));
  ASSERT_TRUE(Load("img.png", "m.jpg"));
  ExpectAlphaFromMask("m.jpg");
}

TEST_F(ImageLoadTest, MaskNamesFindTheirFiles) {
  struct Case {
    const char* mask;
    std::vector<const char*> present;
    const char* used;  // null: the load fails
  } cases[] = {
      {"m", {"m.jpg"}, "m.jpg"},
      {"m", {"m.png"}, "m.png"},
      {"m", {"m.png", "m.jpg"}, "m.jpg"},
      {"m", {}, nullptr},
      {"gone.png", {"gone.png.jpg"}, nullptr},
      {"gone.jpg", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    imagefixtures::MemoryFiles here;
    here.Add("img.png", Png(16, 16, false));
    for (const char* name : c.present)
      here.Add(name, std::string(name).find(".png") != std::string::npos ? GreyPng(16, 16) : Jpeg(16, 16, 1));
    EXPECT_EQ(Load("img.png", c.mask), c.used != nullptr) << error.reason.CStr();
    if (c.used != nullptr) {
      EXPECT_STREQ(result.maskName.CStr(), c.used);
      ExpectAlphaFromMask(c.used);
    }
  }
}

// Masks that cannot be merged are left out and the load goes on; masks that
// cannot be decoded fail it.
TEST_F(ImageLoadTest, UnmergeableMasksAreLeftOut) {
  files.Add("img.png", Png(64, 64, false));
  files.Add("small.png", GreyPng(32, 32));
  files.Add("large.png", GreyPng(128, 128));
  files.Add("other.dat", GreyPng(64, 64));
  files.Add("broken.png", Bytes(100, 7));
  for (const char* mask : {"small.png", "large.png", "other.dat"}) {
    SCOPED_TRACE(mask);
    ASSERT_TRUE(Load("img.png", mask)) << error.reason.CStr();
    EXPECT_STREQ(result.maskName.CStr(), mask);
    EXPECT_TRUE(AllOpaque());
  }
  EXPECT_FALSE(Load("img.png", "broken.png"));
  EXPECT_TRUE(result.image.IsEmpty());
}

// A completed mask name is tried with the image's name without its options;
// the option flags are kept all the same.
TEST_F(ImageLoadTest, CompletedMaskDropsTheOptionsFromTheName) {
  files.Add("bg.png", Png(16, 16, false));
  files.Add("m.png", GreyPng(16, 16));
  flags = 0;
  ASSERT_TRUE(Load("bg?mipmap", "m"));
  EXPECT_STREQ(result.fileName.CStr(), "bg.png");
  EXPECT_STREQ(result.maskName.CStr(), "m.png");
  EXPECT_EQ(flags, kTextureMipmap);
}

TEST_F(ImageLoadTest, AutomaticMaskOfAJpeg) {
  files.Add("photo.jpg", Jpeg(64, 48));
  files.Add("photo.mask.png", GreyPng(64, 64));
  files.Add("plain.jpg", Jpeg(64, 48));

  // Off: the mask beside the picture is ignored.
  ASSERT_TRUE(Load("photo.jpg"));
  EXPECT_TRUE(result.maskName.IsEmpty());
  EXPECT_TRUE(AllOpaque());
  EXPECT_EQ(flags, kTextureAlphaFollowsImage);

  SetConfig("automergemask", "1");
  struct Case {
    const char* name;
    uint8_t before, after;
  } cases[] = {
      {"photo.jpg", kTextureAlphaFollowsImage, kTextureAlphaFollowsImage | kTextureAlpha},
      {"photo", kTextureAlphaFollowsImage, kTextureAlphaFollowsImage | kTextureAlpha},
      {"photo.jpg?mipmap", kTextureAlphaFollowsImage, kTextureAlphaFollowsImage | kTextureAlpha | kTextureMipmap},
      // An explicit alpha request keeps its alpha; alpha turned off stays off.
      {"photo.jpg", kTextureAlpha, kTextureAlpha},
      {"photo.jpg", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    flags = c.before;
    ASSERT_TRUE(Load(c.name)) << error.reason.CStr();
    EXPECT_STREQ(result.maskName.CStr(), "photo.mask.png");
    EXPECT_EQ(flags, c.after);
    ExpectAlphaFromMask("photo.mask.png");
  }
  // The automatic mask replaces one given by name.
  files.Add("given.png", GreyPng(64, 64));
  ASSERT_TRUE(Load("photo.jpg", "given.png"));
  EXPECT_STREQ(result.maskName.CStr(), "photo.mask.png");
  // A picture without a mask file stays as it is.
  flags = kTextureAlphaFollowsImage;
  ASSERT_TRUE(Load("plain.jpg"));
  EXPECT_TRUE(result.maskName.IsEmpty());
  EXPECT_EQ(flags, kTextureAlphaFollowsImage);
}

}  // namespace
