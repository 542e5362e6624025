/*
 * Checks how TImage sizes itself and draws. A 40 x 20 picture with red, green, blue and yellow
 * quadrants is probed pixel by pixel after a frame to show scaling, flips, rotation and masking.
 * Make follows the window script's order: create, add to the parent, then Init, so Init already
 * has a parent. Each case discards its image before the next.
 */
#include "engine/ui/image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/modalwindow.h"
#include "engine/ui/windowdraw_testutil.h"

namespace windowtest {
namespace {

// Quadrants of the 40 x 20 test picture.
uint32_t Quadrants(int x, int y) {
  // The top half is red on the left and green on the right; the bottom half is blue on the left
  // and yellow on the right.
  if (y < 10) return x < 20 ? 0xFFFF0000u : 0xFF00FF00u;
  return x < 20 ? 0xFF0000FFu : 0xFFFFFF00u;
}

class ImageTest : public WindowDrawTest {
 protected:
  void SetUp() override {
    WindowDrawTest::SetUp();
    root->SetFillColor(ColorOf(kGrey));
    WritePicture("quad.png", 40, 20, Quadrants);
    WritePicture("wide.png", 100, 50, Quadrants);
    // Red bytes become alpha: the left half opaque, the right clear.
    WritePicture("halfmask.png", 40, 20, [](int x, int) { return x < 20 ? 0xFFFFFFFFu : 0xFF000000u; });
  }
  // A "Bitmap" made as the window script makes one: created, added to its
  // parent, then initialised from its description.
  TImage* Make(const std::string& description, TWindow* parent = nullptr) {
    // Create always makes an offscreen image.
    auto* image = static_cast<TImage*>(TImage::Create());
    (parent ? parent : root)->AddChild(image, true);
    image->Init(Style(description));
    return image;
  }
};

// A missing texture leaves 0 x 0. A given w or h overrides just that side: scale 2 with h = 30
// gives 200 x 30.
TEST_F(ImageTest, TheWindowTakesTheTexturesSizeUnlessTheDescriptionGivesOne) {
  struct Case {
    const char* description;
    int width;
    int height;
  } cases[] = {
      {"{ image = 'common:wide.png' }", 100, 50},
      {"{ image = 'common:wide.png', scale = 0.5 }", 50, 25},
      {"{ image = 'common:wide.png', scale = 0.5, rotate = true }", 25, 50},
      {"{ image = 'common:wide.png', scale = 0.33 }", 33, 17},  // rounded to nearest
      {"{ image = 'common:wide.png', w = 70 }", 70, 50},
      {"{ image = 'common:wide.png', scale = 2, h = 30 }", 200, 30},
      {"{ image = 'common:missing.png' }", 0, 0},
      {"{ mask = 'common:halfmask.png', w = 40, h = 20 }", 40, 20},
  };
  for (const Case& c : cases) {
    TImage* image = Make(c.description);
    EXPECT_EQ(image->GetWidth(), c.width) << c.description;
    EXPECT_EQ(image->GetHeight(), c.height) << c.description;
    Discard(image);
  }
}

TEST_F(ImageTest, TheTextureIsDrawnTurnedAndFlippedAsDescribed) {
  struct Probe {
    int x, y;
    uint32_t rgb;
  };
  struct Case {
    const char* description;
    std::vector<Probe> probes;  // in the window's coordinates
  } cases[] = {
      {"{ image = 'common:quad.png' }", {{5, 5, kRed}, {35, 5, kGreen}, {5, 15, kBlue}, {35, 15, kYellow}, {45, 5, kGrey}}},
      {"{ image = 'common:quad.png', hflip = true }", {{5, 5, kGreen}, {35, 5, kRed}, {5, 15, kYellow}, {35, 15, kBlue}}},
      {"{ image = 'common:quad.png', vflip = true }", {{5, 5, kBlue}, {35, 5, kYellow}, {5, 15, kRed}, {35, 15, kGreen}}},
      {"{ image = 'common:quad.png', scale = 2 }", {{10, 10, kRed}, {70, 10, kGreen}, {10, 30, kBlue}, {70, 30, kYellow}, {85, 5, kGrey}}},
      // A quarter turn about the lower-left corner: the top edge ends on the
      // right, the lower-left corner at the window's origin.
      {"{ image = 'common:quad.png', rotate = true }", {{15, 5, kRed}, {15, 35, kGreen}, {5, 5, kBlue}, {5, 35, kYellow}, {25, 5, kGrey}}},
      {"{ image = 'common:quad.png', mask = 'common:halfmask.png', alpha = true }", {{5, 5, kRed}, {5, 15, kBlue}, {35, 5, kGrey}, {35, 15, kGrey}}},
      {"{ mask = 'common:halfmask.png', w = 40, h = 20 }", {{5, 5, kGrey}, {35, 15, kGrey}}},
  };
  for (const Case& c : cases) {
    // Inserts the position right after the opening brace, giving "{ x = 300, y = 200, image = ...
    // }".
    TImage* image = Make(std::string(c.description).insert(1, " x = 300, y = 200,"));
    Frame();
    for (const Probe& p : c.probes)
      EXPECT_EQ(Pixel(300 + p.x, 200 + p.y), p.rgb) << c.description << " at " << p.x << "," << p.y;
    Discard(image);
  }
  // Drawing inside frames must not ask for a 2D block that is already open.
  EXPECT_EQ(LogLinesWith("Begin2d"), std::vector<std::string>());
}

TEST_F(ImageTest, DrawnOutsideAFramesTwoDimensionalBlockItOpensItsOwn) {
  TImage* image = Make("{ image = 'common:quad.png' }");
  TRenderer* renderer = TRenderer::Existing();
  ASSERT_TRUE(renderer->BeginDraw(false));
  renderer->FillRect(TRect(0, 0, 800, 600), ColorOf(kGrey));
  image->Draw();
  // Draw closes the block it opened itself.
  EXPECT_FALSE(renderer->IsIn2d());
  renderer->EndDraw(true);
  EXPECT_EQ(Pixel(5, 5), kRed);
  EXPECT_EQ(Pixel(35, 15), kYellow);
  EXPECT_EQ(Pixel(45, 5), kGrey);
}

TEST_F(ImageTest, FlipAndRotationSetLaterTakeEffect) {
  TImage* image = Make("{ image = 'common:quad.png', x = 100, y = 100 }");
  // Both flips turn the picture over: the yellow quadrant comes to the top left and red to the
  // bottom right.
  image->SetFlip(TDrawSpec::kFlipHorizontal | TDrawSpec::kFlipVertical);
  Frame();
  EXPECT_EQ(Pixel(105, 105), kYellow);
  EXPECT_EQ(Pixel(135, 115), kRed);
  image->SetFlip(0);
  image->SetRotate(true);
  // Rotating the 40 x 20 image resizes it to 20 x 40.
  EXPECT_EQ(image->GetWidth(), 20);
  EXPECT_EQ(image->GetHeight(), 40);
  Frame();
  EXPECT_EQ(Pixel(115, 105), kRed);
  // Turning it again to the same state leaves the size alone.
  image->SetSize(7, 7);
  image->SetRotate(true);
  EXPECT_EQ(image->GetWidth(), 7);
  image->SetRotate(false);
  // Turning back resizes from the texture, undoing the hand-set 7 x 7.
  EXPECT_EQ(image->GetWidth(), 40);
  EXPECT_EQ(image->GetHeight(), 20);
}

TEST_F(ImageTest, SetTextureResizesAndANullTextureDrawsNothing) {
  TImage* image = Make("{ image = 'common:quad.png', x = 100, y = 100 }");
  image->SetTexture(TTexture::Get("common:wide.png", 0), 0.5f);
  EXPECT_EQ(image->GetWidth(), 50);
  EXPECT_EQ(image->GetHeight(), 25);
  EXPECT_FLOAT_EQ(image->GetScale(), 0.5f);
  // A null texture keeps the last size, 50 x 25, and draws nothing, so the root's grey shows.
  image->SetTexture(TTexturePtr(), 1.0f);
  EXPECT_EQ(image->GetWidth(), 50);
  Frame();
  EXPECT_EQ(Pixel(105, 105), kGrey);
}

TEST_F(ImageTest, AnImageCoveringItsModalMakesItOpaqueUnlessItHasAlpha) {
  for (bool alpha : {false, true}) {
    auto* dialog = new TModalWindow;
    manager->PushModal(dialog);
    dialog->SetSize(800, 600);
    TImage* image = Make(std::string("{ image = 'common:quad.png', w = 800, h = 600, alpha = ") +
                             (alpha ? "true" : "false") + " }",
                         dialog);
    EXPECT_EQ(image->HasFlag(kWindowOpaque), !alpha) << alpha;
    // An image that covers its whole 800 x 600 modal passes its opacity on to the modal.
    EXPECT_EQ(dialog->HasFlag(kWindowOpaque), !alpha) << alpha;
    manager->PopModalNamed(dialog->GetIdString());
  }
}

TEST_F(ImageTest, IsAWindowOfItsOwnClassMadeForOffscreenUse) {
  TWindow* made = TImage::Create();
  EXPECT_STREQ(made->GetClassName(), "TImage");
  EXPECT_TRUE(made->IsKindOf(TWindow::ClassId()));
  EXPECT_NE(KindCast<TImage>(made), nullptr);
  // Create makes an offscreen and opaque image, while the plain constructor with false adds no
  // offscreen flag.
  EXPECT_TRUE(made->HasFlag(kWindowOffscreen));
  EXPECT_TRUE(made->HasFlag(kWindowOpaque));
  delete made;
  TImage plain(false);
  EXPECT_FALSE(plain.HasFlag(kWindowOffscreen));
}

}  // namespace
}  // namespace windowtest
