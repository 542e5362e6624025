/*
 * Checks the dxdemo program by drawing it into a headless backend and reading the pixels back.
 * Each fixture test installs a HeadlessBackend as the current backend, creates the demo window and
 * scene, then draws and presents one or more frames. The expected colours come from the scene's
 * layout constants, combined by small 8-bit helpers that compute blends with the same rounding.
 * The tests compare probe points, a saved PNG against the frame, and two frames over time. The
 * last test runs the built tool under different display settings and checks its exit status,
 * stdout and stderr.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "oslayer/backend/headless/headlessbackend.h"
#include "oslayer/win32/tempfolder_testutil.h"
#include "tools/dxdemo/demoscene.h"
#include "tools/dxdemo/demowindow.h"
#include "tools/common/toolrun_testutil.h"

namespace dxdemo {
namespace {

// Product of two 8-bit values scaled back to 0..255, rounded to nearest: Mul8(255, 128) = (32640 +
// 127) / 255 = 128.
uint32_t Mul8(uint32_t a, uint32_t b) { return (a * b + 127) / 255; }

// Squares 8 pixels wide, repeating every 64, alternate by the parity of column cell plus row cell.
// (5,5) is cell 0+0 and gives kCheckA; (9,5) is cell 1+0 and gives kCheckB. The result is masked
// to 24 bits because frame pixels are compared without alpha.
uint32_t Checker(int x, int y) { return ((((x % 64) / 8) + ((y % 64) / 8)) & 1 ? kCheckB : kCheckA) & 0xFFFFFF; }

// Source over destination with the source's alpha, per channel.
uint32_t Over(uint32_t source, uint32_t dest) {
  // The source's top byte is its alpha. Each of the three low bytes is blended as Mul8(s, a) +
  // Mul8(d, 255 - a). With a = 255 this gives s exactly, and the alpha byte of the result stays 0.
  uint32_t a = source >> 24, out = 0;
  for (int sh = 0; sh < 24; sh += 8)
    out |= (Mul8((source >> sh) & 0xFF, a) + Mul8((dest >> sh) & 0xFF, 255 - a)) << sh;
  return out;
}

// Reads an RGB or RGBA PNG into 0x00RRGGBB pixels.
bool ReadPng(const std::string& path, int* width, int* height, std::vector<uint32_t>* pixels) {
  // The libpng simplified API needs a zeroed png_image with its version set before reading.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Asking for BGRA makes each little-endian uint32_t hold 0xAARRGGBB, one word per pixel.
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> buffer(static_cast<size_t>(image.width) * image.height);
  // A row stride of 0 means packed rows. On failure the outputs are left untouched.
  if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) return false;
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  // Drops alpha so the values compare directly with masked frame pixels.
  for (uint32_t& p : buffer) p &= 0xFFFFFF;
  *pixels = std::move(buffer);
  return true;
}

// SetUp hands the backend's ownership to SetBackend and keeps a raw pointer for reading frames.
// TearDown sets the backend to nullptr, so the pointer is only used inside a test.
class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<backend::HeadlessBackend>();
    headless = owned.get();
    backend::SetBackend(std::move(owned));
  }
  void TearDown() override { backend::SetBackend(nullptr); }
  backend::HeadlessBackend* headless = nullptr;
  // A temporary folder per test for the saved PNG.
  win32::testing::TempFolder folder{"dxdemo_test"};
};

TEST_F(DemoTest, PresentedFrameShowsTheSceneAndSavesAsPng) {
  win32::HWND window = CreateDemoWindow();
  ASSERT_NE(window, nullptr);
  DemoScene scene;
  ASSERT_TRUE(scene.Create(window));
  ASSERT_TRUE(scene.Draw(0));
  ASSERT_TRUE(scene.Present(ClientRectOnScreen(window)));
  ASSERT_EQ(headless->FrameWidth(), kWidth);
  ASSERT_EQ(headless->FrameHeight(), kHeight);

  // Each probe names a spot, a point and its expected 0x00RRGGBB colour. "past the blue tint" sits
  // one pixel right of the tint's last column, so it pins the tint to exactly kTintSize wide.
  struct Probe {
    const char* what;
    int x, y;
    uint32_t want;
  } probes[] = {
      {"background", 5, 5, Checker(5, 5)},
      {"background next check", 9, 5, Checker(9, 5)},
      {"red tint", kTintX[0] + 10, kTintY + 10, kTints[0] & 0xFFFFFF},
      {"blue tint edge", kTintX[2] + kTintSize - 1, kTintY + kTintSize - 1, kTints[2] & 0xFFFFFF},
      {"past the blue tint", kTintX[2] + kTintSize, kTintY + kTintSize - 1,
       Checker(kTintX[2] + kTintSize, kTintY + kTintSize - 1)},
      {"panel", kPanelX + 5, kPanelY + 5, kPanel & 0xFFFFFF},
      {"glass over panel", kGlassX + 10, kGlassY + 10, Over(kGlassTint, kPanel)},
      {"glass over checker", 535, 195, Over(kGlassTint, Checker(535, 195))},
      {"glow added on black", kGlowX + 5, kGlowY + 5, Mul8(255, kGlowTint >> 24)},
      {"black field", kBlackX + 2, kBlackY + 2, 0},
      {"line", 100, kLineY, kLineColour & 0xFFFFFF},
      {"under the line", 100, kLineY + 1, Checker(100, kLineY + 1)},
  };
  // EXPECT rather than ASSERT, so every wrong probe is reported, each with its name.
  for (const Probe& p : probes) EXPECT_EQ(headless->PixelAt(p.x, p.y), p.want) << p.what;

  std::string path = folder.Path("frame.png");
  ASSERT_TRUE(headless->SaveFramePng(path));
  int w = 0, h = 0;
  std::vector<uint32_t> png;
  ASSERT_TRUE(ReadPng(path, &w, &h, &png));
  ASSERT_EQ(w, kWidth);
  ASSERT_EQ(h, kHeight);
  std::vector<uint32_t> frame = headless->FramePixels();
  ASSERT_EQ(frame.size(), png.size());
  // Stops at the first differing pixel. The frame is masked because ReadPng dropped alpha.
  for (size_t i = 0; i < frame.size(); ++i) ASSERT_EQ(frame[i] & 0xFFFFFF, png[i]) << "pixel " << i;
}

TEST_F(DemoTest, LaterFramesMoveOnlyTheSprites) {
  win32::HWND window = CreateDemoWindow();
  DemoScene scene;
  ASSERT_TRUE(scene.Create(window));
  ASSERT_TRUE(scene.Draw(0));
  ASSERT_TRUE(scene.Present(ClientRectOnScreen(window)));
  std::vector<uint32_t> first = headless->FramePixels();
  ASSERT_TRUE(scene.Draw(20));
  ASSERT_TRUE(scene.Present(ClientRectOnScreen(window)));
  std::vector<uint32_t> later = headless->FramePixels();
  ASSERT_EQ(first.size(), later.size());
  // The sprites' centres swing between rows 248 and 328; turned, they reach
  // 68 rows further.
  int changed = 0, outside = 0;
  // The row comes from the row-major index. Rows 248 - 68 = 180 through 328 + 68 = 396 are where
  // the sprites can reach, so any change outside [180, 397) counts as outside.
  for (size_t i = 0; i < first.size(); ++i) {
    if (first[i] == later[i]) continue;
    ++changed;
    int y = static_cast<int>(i) / kWidth;
    outside += (y < 180 || y >= 397) ? 1 : 0;
  }
  // Requiring many changed pixels shows the sprites really moved between times 0 and 20.
  EXPECT_GT(changed, 1000);
  EXPECT_EQ(outside, 0);
}

// ---------------------------------------------------------------------------
// The program: a display that is named but cannot be opened is a failure;
// every run without a window says what it drew and how to see it.

TEST(DxdemoRunTest, SaysWhatItDidForEachDisplay) {
  win32::testing::TempFolder folder{"dxdemo_run"};
  const std::string png = folder.Path("shot.png");
  // The unused display's name appears in the expected error of the unopenable case.
  const std::string display = tools::UnusedXDisplay();
  struct Case {
    const char* what;
    tools::RunSettings settings;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string errStart;  // the whole of stderr starts so
    std::string errHas = {};
  } cases[] = {
      // It fails, and says how to draw without a display.
      {"a display that cannot be opened", tools::WithUnopenableDisplay(), {}, 1, "",
       "dxdemo: cannot open the display " + display + " (", "; nothing shown (--png FILE draws the scene into a file)\n"},
      {"no display at all", tools::WithNoDisplay(), {"--frames", "2"}, 0,
       "dxdemo: no display (DISPLAY and WAYLAND_DISPLAY are not set): drew 2 frames headless and showed nothing; "
       "--png FILE saves the last one\n",
       ""},
      {"headless as asked, where the display cannot be opened", tools::WithUnopenableDisplay(), {"--headless"}, 0,
       "dxdemo: drew 1 frame headless and showed nothing; --png FILE saves the last one\n", ""},
      {"a PNG asked for", tools::WithUnopenableDisplay(), {"--png", png}, 0, "dxdemo: wrote " + png + " (640x480)\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tools::ToolRun run = tools::RunTool("dxdemo", c.args, c.settings);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    if (c.errStart.empty()) EXPECT_EQ(run.err, "");
    else EXPECT_EQ(run.err.rfind(c.errStart, 0), 0u) << run.err;
    // When errHas is empty, find returns 0, so this check passes for cases that don't set it.
    EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
  }
  // Only the "--png" case writes shot.png.
  EXPECT_TRUE(folder.Exists("shot.png"));
}

}  // namespace
}  // namespace dxdemo
