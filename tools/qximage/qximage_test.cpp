/*
 * Runs the qximage tool through tools::RunTool inside a TTestFolder and checks the files and
 * messages it leaves. Each test builds fixture pictures with the imagefixtures encoders, writes
 * them into the folder, runs the tool there and reads any PNG it wrote back with ReadRgba. The
 * tests cover an exact round trip of an RGBA PNG, mask merging by option and by automerge,
 * one-line failure reports, and usage errors with status 2 next to help with status 0.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/graphics/decoders/imagefixtures_testutil.h"
#include "engine/platform/testfolder_testutil.h"
#include "tools/common/toolrun_testutil.h"

namespace {

using imagefixtures::Bytes;
using tools::ToolRun;

// Runs qximage in the test's folder (the current folder, which TTestFolder sets).
ToolRun RunTool(std::vector<const char*> args) {
  tools::RunSettings settings;
  settings.folder = ".";
  return tools::RunTool("qximage", std::vector<std::string>(args.begin(), args.end()), settings);
}

// An 8-bit RGBA PNG as 0xAARRGGBB pixels.
bool ReadRgba(const std::string& path, unsigned* width, unsigned* height, std::vector<uint32_t>* pixels) {
  // libpng's simplified API needs a zeroed png_image with its version set before begin_read.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Only a file that libpng reports as RGBA passes, so a tool writing RGB or grey fails here
  // instead of being converted quietly.
  if (image.format != PNG_FORMAT_RGBA) return false;
  // With BGRA output the bytes of each pixel are B, G, R, A, which a little-endian uint32_t reads
  // as 0xAARRGGBB; opaque pure red comes back as 0xFFFF0000.
  image.format = PNG_FORMAT_BGRA;
  pixels->assign(static_cast<size_t>(image.width) * image.height, 0);
  // A row stride of 0 lets libpng use the natural stride of width times four bytes.
  if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr)) return false;
  *width = image.width;
  *height = image.height;
  return true;
}

class QximageTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const Bytes& bytes) { folder.Write(name, std::string(bytes.begin(), bytes.end())); }
  TTestFolder folder;
};

// The written picture is exactly the source: an RGBA PNG comes back unchanged,
// at its own size rather than the decoder's padded square.
TEST_F(QximageTest, WritesThePictureAreaAsRgba) {
  imagefixtures::PngSpec spec;
  // 45 by 20 is not square, so a padded square from the decoder would fail the size checks below.
  spec.width = 45;
  spec.height = 20;
  spec.samples = imagefixtures::PatternSamples(45, 20, 4, 8);
  Write("in.png", imagefixtures::EncodePng(spec));
  ToolRun run = RunTool({"in.png", "out.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  unsigned w = 0, h = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(ReadRgba("out.png", &w, &h, &pixels));
  ASSERT_EQ(w, 45u);
  ASSERT_EQ(h, 20u);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint16_t* s = &spec.samples[i * 4];
    // Packs the source samples the way ReadRgba returns pixels: R 0x12, G 0x34, B 0x56, A 0x78
    // give 0x78123456.
    uint32_t expected = uint32_t{s[3]} << 24 | uint32_t{s[0]} << 16 | uint32_t{s[1]} << 8 | s[2];
    ASSERT_EQ(pixels[i], expected) << i;
  }
}

// As the loader does: the extension is found, the mask's red becomes alpha.
TEST_F(QximageTest, MergesTheMaskAsTheLoaderDoes) {
  imagefixtures::JpegSpec jpeg;
  jpeg.width = jpeg.height = 16;
  jpeg.samples = imagefixtures::PatternBytes(16, 16, 3);
  Write("photo.jpg", imagefixtures::EncodeJpeg(jpeg));
  imagefixtures::PngSpec mask;
  mask.width = mask.height = 16;
  mask.colorType = PNG_COLOR_TYPE_GRAY;
  mask.samples = imagefixtures::PatternSamples(16, 16, 1, 8);
  Write("photo.mask.png", imagefixtures::EncodePng(mask));

  // Both runs must yield the same alpha: the first names the picture and mask without extensions,
  // so the loader has to find them, and the second relies on automerge finding photo.mask.png
  // beside photo.jpg.
  for (std::vector<const char*> args : {std::vector<const char*>{"--mask", "photo.mask", "photo", "a.png"},
                                        std::vector<const char*>{"--automerge", "photo.jpg", "a.png"}}) {
    ToolRun run = RunTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    unsigned w = 0, h = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(ReadRgba("a.png", &w, &h, &pixels));
    ASSERT_EQ(pixels.size(), 256u);
    // A grey mask decodes with red equal to its grey level, so each alpha must equal the mask's
    // own sample.
    for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels[i] >> 24, mask.samples[i]) << i;
  }
  // Without --automerge the mask beside the picture is not used.
  ASSERT_EQ(RunTool({"photo.jpg", "b.png"}).status, 0);
  unsigned w = 0, h = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(ReadRgba("b.png", &w, &h, &pixels));
  // A JPEG has no alpha of its own, so without a mask every pixel must come out opaque.
  for (uint32_t p : pixels) ASSERT_EQ(p >> 24, 255u);
}

TEST_F(QximageTest, FailuresPrintOneLineNamingTheFile) {
  // 64 bytes of value 9 lack the PNG signature.
  Write("broken.png", Bytes(64, 9));
  imagefixtures::PngSpec wide;
  // 1500 pixels is over the 1024 limit, so this loads only with ?slow.
  wide.width = 1500;
  wide.height = 2;
  wide.colorType = PNG_COLOR_TYPE_GRAY;
  wide.samples = imagefixtures::PatternSamples(1500, 2, 1, 8);
  Write("wide.png", imagefixtures::EncodePng(wide));
  struct Case {
    std::vector<const char*> args;
    const char* mentions;
  } cases[] = {
      {{"absent.png", "x.png"}, "absent.png"},
      {{"broken.png", "x.png"}, "not a PNG file"},
      {{"wide.png", "x.png"}, "larger than 1024"},
      {{"broken.png", "x.png", "--mask", "gone.png"}, "gone.png"},
      {{"wide.png?slow", "no/such/folder/x.png"}, "no/such/folder/x.png"},
  };
  // The mask case expects the missing mask named although the picture is broken too, and the ?slow
  // case decodes but cannot write into an absent folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mentions);
    ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find("qximage: "), 0u) << run.err;
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
    // The only newline is the last character, so each failure is exactly one line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    // The plain-path prefix the tool adds must never reach the user.
    EXPECT_EQ(run.err.find("::"), std::string::npos) << run.err;
  }
  // No failing run may leave an output file behind.
  EXPECT_FALSE(folder.Exists("x.png"));
}

TEST_F(QximageTest, UsageErrorsAndHelp) {
  // No arguments, one or three positionals, --mask without a value, --mask leaving one positional,
  // and an unknown option are each usage errors.
  for (std::vector<const char*> args : {std::vector<const char*>{}, {"in.png"}, {"a", "b", "c"}, {"--mask"},
                                        {"--mask", "m.png", "in.png"}, {"--bogus", "in.png", "out.png"}}) {
    ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.find("qximage: "), 0u) << run.err;
    EXPECT_NE(run.err.find("\nusage: qximage"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // Help goes to stdout with status 0, unlike usage errors.
  ToolRun help = RunTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.find("usage: qximage"), 0u);
  EXPECT_EQ(help.err, "");
}

}  // namespace
