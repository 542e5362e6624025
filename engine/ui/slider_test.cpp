/*
 * Tests TSlider inside a window-draw harness. Sliders are built from style strings in a probe
 * panel at screen (50,50) under a grey root. Events are sent in screen coordinates, Take returns
 * what the panel recorded since the last call, and Frame draws so that pixels can be read. In the
 * recorded messages, codes 9, 10, 11 and 12 mark a value change, a release, a page up and a page
 * down.
 */
#include "engine/ui/slider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/image.h"
#include "engine/ui/windowdraw_testutil.h"

namespace windowtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// These are RGB values compared directly with Pixel results, alongside the harness's own colours.
constexpr uint32_t kCyan = 0x00FFFF;
constexpr uint32_t kWhite = 0xFFFFFF;

// The common images of a slider: rail ends of 12 x 10 (the top end blue on
// its left half and cyan on its right), a 12 x 4 middle, a 20 x 20 thumb,
// red, and its rollover look, green.
constexpr const char* kImages =
    "railtop = 'common:top.png', railmid = 'common:mid.png', railbot = 'common:bot.png', "
    "sliderimage = 'common:thumb.png', sliderrollimage = 'common:thumbroll.png'";

class SliderTest : public WindowDrawTest {
 protected:
  void SetUp() override {
    WindowDrawTest::SetUp();
    root->SetFillColor(ColorOf(kGrey));
    WritePicture("top.png", 12, 10, [](int x, int) { return x < 6 ? 0xFF0000FFu : 0xFF00FFFFu; });
    WritePicture("mid.png", 12, 4, [](int, int) { return 0xFFFFFF00u; });
    WritePicture("bot.png", 12, 10, [](int, int) { return 0xFFFFFFFFu; });
    WritePicture("thumb.png", 20, 20, [](int, int) { return 0xFFFF0000u; });
    WritePicture("thumbroll.png", 20, 20, [](int, int) { return 0xFF00FF00u; });
    // The slider at x = 50, y = 50 inside this panel lands at screen (100,100), so screen 110 is
    // local 10.
    panel = Probe(root, "panel", TRect(50, 50, 450, 350));
    panel->answer = true;  // takes the messages it is told
  }
  // A slider inside the panel at screen (100, 100), made from its
  // description the way the window script makes one.
  TSlider* Make(const std::string& fields) {
    auto* slider = static_cast<TSlider*>(TSlider::Create());
    panel->AddChild(slider, true);
    slider->Init(Style("{ name = 'slider', x = 50, y = 50, " + fields + " }"));
    // This empties the log so that each check starts from what the test itself causes.
    Take();
    return slider;
  }
  // A fresh horizontal slider 200 long with the value given.
  TSlider* Horizontal(const char* value = "0") {
    // With all the images, the thumb is 20 wide, so it travels 180 of the 200.
    return Make(std::string("w = 200, h = 20, value = ") + value + ", " + kImages);
  }
  bool ShowsRollover(TSlider* slider) {
    return slider->GetThumb()->GetTexture() == TTexture::Get("common:thumbroll.png", 0);
  }

  TProbeWindow* panel = nullptr;
};

TEST_F(SliderTest, OrientationAndThicknessComeFromTheDescription) {
  // Horizontal sliders keep their width and take the thickness as height;
  // vertical ones the other way round.
  struct Case {
    const char* fields;
    bool horizontal;
    int width;
    int height;
  } cases[] = {
      {"w = 200, h = 20", true, 200, 0},
      {"w = 20, h = 200", false, 0, 200},
      {"w = 100, h = 100", false, 0, 100},
      {"w = 200, h = 20, hslider = false", false, 0, 20},
      {"w = 20, h = 200, hslider = true", true, 20, 0},
      {"w = 200, h = 50, railmid = 'common:mid.png'", true, 200, 12},
      {"w = 200, h = 50, railmid = 'common:mid.png', sliderimage = 'common:thumb.png'", true, 200, 20},
      {"w = 200, h = 50, railmid = 'common:mid.png', sliderimage = 'common:thumb.png', yoffset = -4", true, 200, 24},
      {"w = 200, h = 50, railmid = 'common:mid.png', scale = 3", true, 200, 36},
      {"w = 200, h = 50, railmid = 'common:mid.png', sliderimage = 'common:thumb.png', scale = 2", true, 200, 40},
      {"w = 50, h = 200, railtop = 'common:top.png', sliderimage = 'common:thumb.png', yoffset = 7", false, 27, 200},
  };
  // Without images the thickness is 0, so the cross size collapses to 0. A middle 12 wide gives
  // 12, a 20 thumb gives 20, yoffset -4 adds 4 for 24, and scale 3 makes the middle 36. The thumb
  // at scale 2 is 40, and the vertical case is 20 + 7 = 27.
  for (const Case& c : cases) {
    TSlider* slider = Make(c.fields);
    EXPECT_EQ(slider->IsHorizontal(), c.horizontal) << c.fields;
    EXPECT_EQ(slider->GetWidth(), c.width) << c.fields;
    EXPECT_EQ(slider->GetHeight(), c.height) << c.fields;
    Discard(slider);
  }
}

TEST_F(SliderTest, TheInitialValuePlacesTheThumbWithoutAMessage) {
  struct Case {
    const char* value;
    int thumbX;
  } cases[] = {{"0", 0}, {"0.25", 45}, {"1", 180}, {"7", 180}, {"-3", 0}};
  // The thumb is placed at value * 180: 0.25 gives 45, 7 clamps to 1 and gives 180, and -3 clamps
  // to 0.
  for (const Case& c : cases) {
    TSlider* slider = Horizontal(c.value);
    EXPECT_EQ(slider->GetThumb()->GetRect().left, c.thumbX) << c.value;
    EXPECT_EQ(slider->GetThumb()->GetRect().top, 0) << c.value;
    Discard(slider);
  }
  // Init sets the value silently, so none of the sliders sent a message.
  EXPECT_THAT(Take(), IsEmpty());
}

TEST_F(SliderTest, DraggingTheThumbTellsEveryMoveAndClampsAtTheEnds) {
  TSlider* slider = Horizontal();
  // Screen (110,110) is local (10,10), inside the thumb at 0..20.
  Send(kEventMouseDown, 110, 110);  // on the thumb
  EXPECT_TRUE(slider->IsDragging());
  EXPECT_TRUE(manager->IsMouseTracker(slider));
  EXPECT_THAT(Take(), IsEmpty());
  struct Move {
    int x, y;
    float value;
    int thumbX;
  } moves[] = {
      {200, 110, 0.5f, 90},   // local 100 of 200
      {250, 300, 0.75f, 135},  // below the slider: only the along coordinate counts
      {700, 110, 1.0f, 180},  // past the far end
      {20, 110, 0.0f, 0},     // before the start
      {150, 115, 0.25f, 45},
  };
  // SetValue reports on every call, so each move brings exactly one value message, including the
  // clamped ones at 700 and 20.
  for (const Move& m : moves) {
    Send(kEventMouseMove, m.x, m.y);
    EXPECT_FLOAT_EQ(slider->GetValue(), m.value) << m.x;
    EXPECT_EQ(slider->GetThumb()->GetRect().left, m.thumbX) << m.x;
    EXPECT_THAT(Take(), ElementsAre("panel.OnMessage(9,slider)")) << m.x;
    EXPECT_TRUE(ShowsRollover(slider)) << m.x;
  }
  // Released away from the slider: still told, and no longer tracking.
  Send(kEventMouseUp, 600, 500);
  EXPECT_THAT(Take(), ElementsAre("panel.OnMessage(10,slider)"));
  EXPECT_FALSE(slider->IsDragging());
  EXPECT_FALSE(manager->IsMouseTracker(slider));
  EXPECT_FALSE(ShowsRollover(slider));
  // Moves after the release change nothing.
  Send(kEventMouseMove, 200, 110);
  EXPECT_FLOAT_EQ(slider->GetValue(), 0.25f);
  // The slider no longer takes the move, so the panel records it in its own coordinates (200 − 50,
  // 110 − 50).
  EXPECT_THAT(Take(), ElementsAre("panel.OnMouseMove(150,60)"));
}

TEST_F(SliderTest, ReleasingOnTheThumbKeepsTheRolloverLook) {
  TSlider* slider = Horizontal();
  Send(kEventMouseDown, 110, 110);
  Send(kEventMouseMove, 120, 110);
  Take();
  // The release falls on the thumb and inside the slider, so both the rollover look and the
  // tracking remain.
  Send(kEventMouseUp, 120, 110);
  EXPECT_THAT(Take(), ElementsAre("panel.OnMessage(10,slider)"));
  EXPECT_TRUE(ShowsRollover(slider));
  EXPECT_TRUE(manager->IsMouseTracker(slider));
}

TEST_F(SliderTest, AClickOnTheRailPagesTowardItAndKeepsTheValue) {
  // The thumb spans local 90..110, which is screen 190..210. Screen 189 is local 89, just before
  // it, and 211 is local 111, just past it. A click inside the thumb would start a drag instead.
  TSlider* slider = Horizontal("0.5");  // thumb from 90 to 110
  struct Click {
    int x;
    const char* message;
  } clicks[] = {{120, "panel.OnMessage(11,slider)"}, {189, "panel.OnMessage(11,slider)"},
                {211, "panel.OnMessage(12,slider)"}, {295, "panel.OnMessage(12,slider)"}};
  for (const Click& c : clicks) {
    Send(kEventMouseDown, c.x, 110);
    EXPECT_THAT(Take(), ElementsAre(c.message)) << c.x;
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f) << c.x;
    EXPECT_FALSE(slider->IsDragging()) << c.x;
  }
  // A vertical slider pages along its height.
  TSlider* vertical = Make(std::string("w = 20, h = 200, value = 0.5, ") + kImages);
  // The horizontal slider is discarded because both sliders sit at the same place under the same
  // name.
  Discard(slider);
  Take();
  // Local y 5 lies before the thumb at 90..110, and local y 180 lies past it.
  Send(kEventMouseDown, 110, 105);
  Send(kEventMouseDown, 110, 280);
  EXPECT_THAT(Take(), ElementsAre("panel.OnMessage(11,slider)", "panel.OnMessage(12,slider)"));
  EXPECT_FLOAT_EQ(vertical->GetValue(), 0.5f);
}

TEST_F(SliderTest, TheThumbLightsUpUnderTheMouseUntilItLeaves) {
  TSlider* slider = Horizontal();
  // Hovering over the thumb without pressing already lights it and starts tracking.
  Send(kEventMouseMove, 110, 110);
  EXPECT_TRUE(ShowsRollover(slider));
  EXPECT_TRUE(manager->IsMouseTracker(slider));
  // On the rail but off the thumb, the normal look returns while the tracking stays.
  Send(kEventMouseMove, 250, 110);  // on the rail
  EXPECT_FALSE(ShowsRollover(slider));
  EXPECT_TRUE(manager->IsMouseTracker(slider));
  Send(kEventMouseMove, 110, 110);
  EXPECT_TRUE(ShowsRollover(slider));
  // Local y 100 lies outside the 20-high slider, so tracking ends.
  Send(kEventMouseMove, 110, 200);  // off the slider
  EXPECT_FALSE(ShowsRollover(slider));
  EXPECT_FALSE(manager->IsMouseTracker(slider));
  // Hovering alone never sends slider messages.
  EXPECT_THAT(Take(), ::testing::Not(::testing::Contains(::testing::HasSubstr("OnMessage"))));
}

TEST_F(SliderTest, SetValueClampsAndTellsTheParentUnlessSilent) {
  TSlider* slider = Horizontal();
  struct Case {
    float value;
    bool silent;
    float stored;
  } cases[] = {{0.3f, false, 0.3f}, {1.5f, false, 1.0f}, {-0.5f, true, 0.0f}, {0.8f, true, 0.8f}};
  for (const Case& c : cases) {
    slider->SetValue(c.value, c.silent);
    EXPECT_FLOAT_EQ(slider->GetValue(), c.stored) << c.value;
    EXPECT_EQ(Take().size(), c.silent ? 0u : 1u) << c.value;
  }
  // A slider without a parent keeps its value to itself.
  TSlider alone;
  alone.SetValue(0.5f, false);
  EXPECT_FLOAT_EQ(alone.GetValue(), 0.5f);
}

TEST_F(SliderTest, TheRailAndThumbAreDrawnInTheirPlaces) {
  Horizontal("0.5");
  Frame();
  // Horizontal: the rail is 12 across, centred in 20 (rows 4 to 15), its
  // top end turned so that the image's left half lies below its right.
  struct Probe {
    int x, y;
    uint32_t rgb;
    const char* what;
  } probes[] = {
      {5, 6, kCyan, "top end, right half of the image"},
      {5, 13, kBlue, "top end, left half of the image"},
      {50, 10, kYellow, "middle"},
      {150, 10, kYellow, "middle, right of the thumb"},
      {195, 10, kWhite, "bottom end"},
      {100, 2, kRed, "thumb above the rail"},
      {100, 10, kRed, "thumb over the rail"},
      {50, 2, kGrey, "beside the rail"},
      {205, 10, kGrey, "past the end"},
  };
  // The top end covers local x 0..9, the middle 10..189 and the bottom end 190..199. The red thumb
  // at 90..110 covers all 20 rows over the rail. Row 6 falls in rows 4..9, the image's right half,
  // and row 13 in its left half.
  for (const Probe& p : probes) EXPECT_EQ(Pixel(100 + p.x, 100 + p.y), p.rgb) << p.what;
  // Draw begins no 2D block of its own when the frame's block is already open.
  EXPECT_THAT(LogLinesWith("Begin2d"), IsEmpty());
}

TEST_F(SliderTest, AVerticalRailIsDrawnUpright) {
  // At value 1 the thumb spans local y 180..199. The upright top end shows the image's left half
  // in columns 4..9 and its right half in 10..15.
  Make(std::string("w = 20, h = 200, value = 1, ") + kImages);
  Frame();
  struct Probe {
    int x, y;
    uint32_t rgb;
  } probes[] = {{6, 5, kBlue}, {13, 5, kCyan}, {10, 50, kYellow}, {10, 185, kRed}, {2, 50, kGrey}};
  for (const Probe& p : probes) EXPECT_EQ(Pixel(100 + p.x, 100 + p.y), p.rgb) << p.x << "," << p.y;
}

TEST_F(SliderTest, InitRunsOnceAndTheClassIsItsOwn) {
  TSlider* slider = Horizontal("0.5");
  // The base Init renames the slider, but orientation and value keep their first settings.
  slider->Init(Style("{ name = 'again', w = 20, h = 200, value = 0 }"));
  EXPECT_EQ(std::string(slider->GetName().CStr()), "again");
  EXPECT_TRUE(slider->IsHorizontal());
  EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f);
  EXPECT_STREQ(slider->GetClassName(), "TSlider");
  EXPECT_TRUE(slider->IsKindOf(TWindow::ClassId()));
  EXPECT_STREQ(slider->GetThumb()->GetClassName(), "TImage");
  EXPECT_EQ(slider->GetThumb()->GetParent(), slider);
}

TEST_F(SliderTest, AThumbWithoutARolloverImageKeepsItsNormalLook) {
  // With no rollover image, ShowThumb falls back to the normal texture.
  TSlider* slider = Make("w = 200, h = 20, sliderimage = 'common:thumb.png'");
  TTexturePtr normal = TTexture::Get("common:thumb.png", 0);
  Send(kEventMouseMove, 110, 110);
  EXPECT_EQ(slider->GetThumb()->GetTexture(), normal);
  Send(kEventMouseDown, 110, 110);
  Send(kEventMouseMove, 150, 110);
  EXPECT_EQ(slider->GetThumb()->GetTexture(), normal);
  Frame();
  EXPECT_EQ(Pixel(150, 105), kRed);  // value 0.25: the thumb spans 45 to 65
}

TEST_F(SliderTest, DraggingASliderOfNoLengthStaysAtTheStart) {
  // Thickness 20 comes from the thumb, so only the length is 0. The local coordinates go straight
  // to the handlers, and the thumb at 0 still contains (5,5).
  TSlider* slider = Make("w = 0, h = 20, hslider = true, sliderimage = 'common:thumb.png'");
  ASSERT_EQ(slider->GetWidth(), 0);
  EXPECT_TRUE(slider->OnMouseDown(TPoint{5, 5}));
  EXPECT_TRUE(slider->OnMouseMove(TPoint{30, 5}));
  EXPECT_FLOAT_EQ(slider->GetValue(), 0.0f);
  EXPECT_TRUE(slider->OnMouseUp(TPoint{30, 5}));
  // The zero length gives value 0 and still a value message, then a release message.
  EXPECT_THAT(Take(), ElementsAre("panel.OnMessage(9,slider)", "panel.OnMessage(10,slider)"));
}

}  // namespace
}  // namespace windowtest
