/*
 * Drives Slider through the GameWidgetTest fixture: each test builds a slider from a description
 * string, feeds it mouse events, ticks and draws, then checks the slider's getters, the colours of
 * pixels on screen, the messages taken from the queue and how often sounds played. SetUp writes
 * solid pictures and tones, so every description can name them under "common:". Thumb states and
 * rail pieces each have their own colour, so one pixel probe tells which of them covers a point.
 * Tests that count messages first call TakeMessages to empty the queue before the steps they
 * check.
 */
#include "Framework/src/slider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Framework/src/gamewidgettest_testutil.h"

namespace gamewidgettest {
namespace {

using testing::ElementsAre;
using windowtest::kBlue;
using windowtest::kGreen;
using windowtest::kRed;
using windowtest::kYellow;

constexpr uint32_t kCyan = 0x00FFFF;
constexpr uint32_t kMagenta = 0xFF00FF;
constexpr uint32_t kWhite = 0xFFFFFF;

// A 20 x 20 thumb (normal red, held green, under the mouse blue) on a rail
// 10 across: a yellow top end and a magenta bottom end, 5 long each, and a
// cyan middle piece 10 long.
class SliderTest : public GameWidgetTest {
 protected:
  // The three thumb images share a 20 x 20 size, which the layout cases below rely on. The rail
  // ends are 5 long and the middle 10, which the slider stretches to fill.
  void SetUp() override {
    GameWidgetTest::SetUp();
    Solid("red", 20, 20, kRed);
    Solid("green", 20, 20, kGreen);
    Solid("blue", 20, 20, kBlue);
    Solid("top", 10, 5, kYellow);
    Solid("middle", 10, 10, kCyan);
    Solid("bottom", 10, 5, kMagenta);
    // Four tones of different pitch give the four sounds separate files, so each can be registered
    // and counted on its own.
    WriteTone("enter.ogg", 440);
    WriteTone("exit.ogg", 550);
    WriteTone("click.ogg", 660);
    WriteTone("tick.ogg", 770);
  }
  // The keys a slider needs to be built: three thumb images in normal, held, rollover order, and
  // the three rail pieces. Tests append it after their own fields.
  static std::string Parts() {
    return "graphics = { 'common:red.png', 'common:green.png', 'common:blue.png' }, railtop = 'common:top.png',"
           " railmiddle = 'common:middle.png', railbottom = 'common:bottom.png'";
  }
  // Every slider starts at 100,100 on screen before its layout moves the window, and the name is
  // what its posted messages carry. A failed creation is recorded as a failure, but nullptr is
  // still returned.
  Slider* MakeSlider(const std::string& fields, const std::string& name = "bar") {
    Slider* slider = Create<Slider>("Slider", name, "x = 100, y = 100, " + fields);
    EXPECT_NE(slider, nullptr) << fields;
    return slider;
  }
  // The pixel at a point of the window.
  uint32_t At(TWindow* window, int x, int y) {
    // Window-local coordinates are turned into screen coordinates because Pixel reads the drawn
    // screen.
    TPoint p{x, y};
    window->LocalToScreen(p);
    return Pixel(p.x, p.y);
  }
  // A drag of the thumb from its centre through the points along the rail.
  TPoint Centre(Slider* slider) {
    // Truncates the float centre to whole pixels; with the layouts used here the centre is already
    // whole, e.g. (10, 100).
    const TVec2 c = slider->GetThumbCentre();
    return TPoint{static_cast<int>(c.x), static_cast<int>(c.y)};
  }
};

// The window grows across the rail to take in the thumb. The rail, 10 across, spans x 100 to 110,
// and the 20-wide thumb centred on it reaches from 95 to 115, so the rect's left edge moves to 95
// while its length stays. With "yoffset" 3 both edges move by 3, to 98 and 118. A square window
// counts as vertical. Every new slider starts at 0.5, with the thumb at the middle of its length.
TEST_F(SliderTest, TheWindowsShapeChoosesTheRailAndTheWindowTakesInTheThumb) {
  const struct {
    const char* fields;
    bool vertical;
    TRect rect;
    TVec2 thumb;
  } cases[] = {
      // The thumb reaches 5 beyond the rail on both sides.
      {"w = 20, h = 200", true, TRect(95, 100, 115, 300), TVec2(10, 100)},
      {"w = 200, h = 20", false, TRect(100, 95, 300, 115), TVec2(100, 10)},
      {"w = 50, h = 50", true, TRect(95, 100, 115, 150), TVec2(10, 25)},
      // Shifted 3 across the rail: 2 before it, 8 past it.
      {"w = 20, h = 200, yoffset = 3", true, TRect(98, 100, 118, 300), TVec2(10, 100)},
      {"w = 200, h = 20, yoffset = -3", false, TRect(100, 92, 300, 112), TVec2(100, 10)},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    Slider* slider = MakeSlider(std::string(c.fields) + ", " + Parts(), "s" + std::to_string(n++));
    ASSERT_TRUE(slider->IsBuilt());
    EXPECT_STREQ(slider->GetClassName(), "Slider");
    EXPECT_EQ(slider->IsVertical(), c.vertical);
    EXPECT_EQ(slider->GetRect(), c.rect);
    EXPECT_EQ(slider->GetThumbCentre(), c.thumb);
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f);
    // The cast through TWindow checks that the slider is reachable as a GameControl.
    EXPECT_NE(dynamic_cast<GameControl*>(static_cast<TWindow*>(slider)), nullptr);
  }
}

// Vertical: the ends stack top to bottom with the middle stretched between;
// horizontal: the bottom end at the left, the top end at the right.
TEST_F(SliderTest, TheRailPiecesAndTheThumbDrawAlongTheRail) {
  Slider* up = MakeSlider("w = 20, h = 200, " + Parts(), "up");
  Slider* across = Create<Slider>("Slider", "across", "x = 200, y = 400, w = 200, h = 20, " + Parts());
  Draw();
  struct Probe {
    Slider* slider;
    int x, y;
    uint32_t colour;
  };
  // Vertical probes: x 10 lies on the rail, which spans 5 to 15 in window coordinates. y 2 is in
  // the top end, 197 in the bottom end (195 to 200), and 50 and 160 in the stretched middle. The
  // thumb covers 0 to 19 by 90 to 109 around its centre (10, 100), so (1, 91) and (19, 109) are
  // red. x 2 and 17 at y 50 lie beside the rail and stay 0. The horizontal probes mirror this
  // along x, with the bottom end first.
  const Probe probes[] = {
      {up, 10, 2, kYellow},       {up, 10, 50, kCyan},     {up, 10, 160, kCyan},    {up, 10, 197, kMagenta},
      {up, 10, 100, kRed},        {up, 1, 91, kRed},        {up, 19, 109, kRed},     {up, 2, 50, 0},
      {up, 17, 50, 0},            {across, 2, 10, kMagenta}, {across, 197, 10, kYellow}, {across, 50, 10, kCyan},
      {across, 150, 13, kCyan},   {across, 100, 10, kRed},  {across, 50, 2, 0},      {across, 50, 17, 0},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(At(p.slider, p.x, p.y), p.colour) << p.slider->GetName().CStr() << " " << p.x << "," << p.y;
  }
}

// "xoffset" 10 on a rail 200 long: 180 of travel from y = 10.
TEST_F(SliderTest, DraggingTheThumbSetsTheValueAndPostsEachChange) {
  Slider* slider = MakeSlider("w = 20, h = 200, xoffset = 10, " + Parts());
  TakeMessages();
  // Moving onto the thumb sets the rollover image (blue); the press then swaps in the held image
  // (green).
  Mouse(kEventMouseMove, slider, Centre(slider));
  EXPECT_TRUE(slider->IsRollover());
  Draw();
  EXPECT_EQ(At(slider, 10, 100), kBlue);
  Mouse(kEventMouseDown, slider, Centre(slider));
  EXPECT_TRUE(slider->IsDragging());
  Draw();
  EXPECT_EQ(At(slider, 10, 100), kGreen);
  const struct {
    int y;
    float value;
  } drags[] = {{10, 0.0f}, {100, 0.5f}, {190, 1.0f}, {250, 1.0f}, {-40, 0.0f}, {55, 0.25f}};
  for (const auto& d : drags) {
    Mouse(kEventMouseMove, slider, {10, d.y});
    EXPECT_FLOAT_EQ(slider->GetValue(), d.value) << d.y;
    EXPECT_THAT(TakeMessages(), ElementsAre("9,bar")) << d.y;
  }
  // The thumb now sits at 55, so the part of the rail it left at 100 shows cyan again.
  Draw();
  EXPECT_EQ(At(slider, 10, 55), kGreen);
  EXPECT_EQ(At(slider, 10, 100), kCyan);
  Mouse(kEventMouseUp, slider, {10, 55});
  EXPECT_FALSE(slider->IsDragging());
  EXPECT_TRUE(TakeMessages().empty());  // no message on release
  // After release the normal image returns, even with the pointer still on the thumb.
  Draw();
  EXPECT_EQ(At(slider, 10, 55), kRed);

  // Grabbed 5 below its centre, the thumb keeps 5 above the pointer.
  Mouse(kEventMouseMove, slider, {10, 60});
  Mouse(kEventMouseDown, slider, {10, 60});
  Mouse(kEventMouseMove, slider, {10, 105});
  EXPECT_EQ(slider->GetThumbCentre(), TVec2(10, 100));
  Mouse(kEventMouseUp, slider, {10, 105});

  // SetValue puts the centre at 10 + 0.25 × 180 = 55 and posts each time, even when the value
  // repeats. Together with the move to 105 during the second drag, that queues three messages.
  slider->SetValue(0.25f);
  EXPECT_EQ(slider->GetThumbCentre(), TVec2(10, 55));
  slider->SetValue(0.25f);
  EXPECT_THAT(TakeMessages(), ElementsAre("9,bar", "9,bar", "9,bar"));
}

TEST_F(SliderTest, AHorizontalThumbDragsAlongX) {
  Slider* slider = MakeSlider("w = 200, h = 20, xoffset = 10, " + Parts());
  Mouse(kEventMouseMove, slider, Centre(slider));
  Mouse(kEventMouseDown, slider, Centre(slider));
  // x 145 gives (145 − 10) / 180 = 0.75; 400 lies past the far end and clamps to 1.
  for (const auto& [x, value] : {std::pair{10, 0.0f}, std::pair{145, 0.75f}, std::pair{400, 1.0f}}) {
    Mouse(kEventMouseMove, slider, {x, 10});
    EXPECT_FLOAT_EQ(slider->GetValue(), value) << x;
  }
}

TEST_F(SliderTest, APressBesideTheThumbDoesNothing) {
  Slider* slider = MakeSlider("w = 20, h = 200, " + Parts());
  TakeMessages();
  // Without an end inset the thumb covers y 90 to 109 around centre 100. 89 falls just outside,
  // 110 falls on the excluded bottom edge, and 20 and 180 lie on the rail far from the thumb. None
  // of these presses starts a drag, so the later move leaves the value at 0.5 and nothing is
  // posted.
  for (TPoint p : {TPoint{10, 20}, TPoint{10, 180}, TPoint{10, 89}, TPoint{10, 110}}) {
    Mouse(kEventMouseMove, slider, p);
    Mouse(kEventMouseDown, slider, p);
    Mouse(kEventMouseMove, slider, {10, 150});
    Mouse(kEventMouseUp, slider, {10, 150});
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f) << p.y;
  }
  EXPECT_TRUE(TakeMessages().empty());
}

// The shown number is the value times 99, truncated.
TEST_F(SliderTest, TheTickSoundPlaysOncePerChangeOfTheShownNumber) {
  Slider* slider = MakeSlider("w = 20, h = 200, xoffset = 10, soundenter = 'common:enter.ogg',"
                              " soundexit = 'common:exit.ogg', soundclick = 'common:click.ogg',"
                              " soundtick = 'common:tick.ogg', " + Parts());
  // Counts plays through the key the slider registered for each sound.
  auto plays = [&](Slider::Sound s) { return Plays(slider->GetSound(s)); };
  // Two moves inside the thumb play the enter sound only once.
  Mouse(kEventMouseMove, slider, {10, 100});
  Mouse(kEventMouseMove, slider, {12, 101});
  EXPECT_EQ(plays(Slider::kSoundEnter), 1);
  Mouse(kEventMouseDown, slider, {10, 100});
  EXPECT_EQ(plays(Slider::kSoundClick), 1);
  int changes = 0;
  // The number shown at 0.5 is 49.
  int shown = static_cast<int>(0.5f * 99.0f);
  for (int y = 101; y <= 160; ++y) {
    Mouse(kEventMouseMove, slider, {10, y});
    // Mirrors the slider's mapping: travel of 180 from y 10, times 99, truncated. A change is
    // counted only where the result differs from the previous pixel's, e.g. y 101 gives 91 / 180 ×
    // 99 = 50.05, so 50 after 49.
    const int now = static_cast<int>(static_cast<float>(y - 10) / 180.0f * 99.0f);
    changes += now != shown;
    shown = now;
  }
  // The bounds keep the loop's own count in a plausible range before it is compared with the
  // plays.
  ASSERT_GT(changes, 20);
  ASSERT_LT(changes, 60);  // some pixels leave the number as it was
  EXPECT_EQ(plays(Slider::kSoundTick), changes);
  Mouse(kEventMouseUp, slider, {10, 160});
  // After the release, leaving the thumb plays the exit sound once and no further enter sound.
  Mouse(kEventMouseMove, slider, {60, 160});
  EXPECT_EQ(plays(Slider::kSoundExit), 1);
  EXPECT_EQ(plays(Slider::kSoundEnter), 1);

  const TStr tick = slider->GetSound(Slider::kSoundTick);
  // Destroying the window through the script and deleting scheduled windows runs the destructor,
  // which unregisters the sounds, so the audio manager no longer knows the tick key.
  ASSERT_TRUE(script->DoLuaString("DestroyWindow( 'bar' )"));
  manager->DeleteScheduledWindows();
  EXPECT_FALSE(audio->IsRegistered(tick));
}

TEST_F(SliderTest, TheValueTextShowsTheClampedValueOnTheThumb) {
  // "showvalue" with a font builds the number; "dropshadowoffset" adds the shadow, made a child of
  // the number.
  Slider* slider = MakeSlider("w = 20, h = 200, showvalue = true, flags = 5, font = { '', 16, "
                              "{ 1, 1, 1, 1 } }, dropshadowoffset = 2, " + Parts());
  ASSERT_NE(slider->GetValueText(), nullptr);
  ASSERT_NE(slider->GetValueShadow(), nullptr);
  EXPECT_EQ(slider->GetValueShadow()->GetParent(), slider->GetValueText().get());
  const struct {
    float set, value;
    const char* text;
  } cases[] = {{1.7f, 1.0f, "99"}, {-3.0f, 0.0f, "0"}, {0.999f, 0.999f, "98"}, {0.5f, 0.5f, "49"}};
  for (const auto& c : cases) {
    slider->SetValue(c.set);
    EXPECT_FLOAT_EQ(slider->GetValue(), c.value) << c.set;
    EXPECT_EQ(slider->GetValueText()->GetText(), TStr(c.text)) << c.set;
    EXPECT_EQ(slider->GetValueShadow()->GetText(), TStr(c.text)) << c.set;
  }
  // "49" in white (the built-in font has digits) on the red thumb at the middle.
  Draw();
  const TRect thumb(95, 190, 115, 210);
  // Checks only that no white from the number reaches the rail above the thumb, whose screen rect
  // at the middle is 95..115 by 190..210.
  EXPECT_EQ(Count(TRect(95, 100, 115, 185), kWhite), 0);
}

TEST_F(SliderTest, ASliderWithoutGraphicsReportsItAndStaysInert) {
  // Without "graphics" the slider logs one error, builds no thumb and reports image −1. The rail
  // middle given on its own is not drawn either, so every pixel of its screen rect stays 0. Mouse
  // events and a tick change nothing and post nothing.
  Slider* slider = MakeSlider("w = 20, h = 200, railmiddle = 'common:middle.png'");
  EXPECT_EQ(LogLinesWith("ERROR:graphicsTable   FILE:slider LINE:77").size(), 1u);
  EXPECT_FALSE(slider->IsBuilt());
  EXPECT_EQ(slider->GetCurrentImage(), -1);
  TakeMessages();
  Mouse(kEventMouseMove, slider, {10, 100});
  Mouse(kEventMouseDown, slider, {10, 100});
  Mouse(kEventMouseMove, slider, {10, 150});
  Mouse(kEventMouseUp, slider, {10, 150});
  Tick();
  EXPECT_FALSE(slider->IsRollover());
  EXPECT_FALSE(slider->IsDragging());
  EXPECT_TRUE(TakeMessages().empty());
  Draw();
  const TRect r = slider->GetScreenRect();
  EXPECT_EQ(Count(r, 0), r.Width() * r.Height());
}

TEST_F(SliderTest, ShowingTheValueWithoutAFontReportsItAndTheSliderStillWorks) {
  // "showvalue" without "font" logs one error and leaves the number null. SetValue still moves the
  // thumb: 0.75 puts its centre at y 150, drawn red.
  Slider* slider = MakeSlider("w = 20, h = 200, showvalue = true, " + Parts());
  EXPECT_EQ(LogLinesWith("ERROR:font   FILE:slider LINE:212").size(), 1u);
  EXPECT_EQ(slider->GetValueText(), nullptr);
  slider->SetValue(0.75f);
  EXPECT_FLOAT_EQ(slider->GetValue(), 0.75f);
  Draw();
  EXPECT_EQ(At(slider, 10, 150), kRed);
}

TEST_F(SliderTest, ADisabledSliderAndAPassWithTheButtonDownIgnoreTheMouse) {
  Slider* slider = MakeSlider("w = 20, h = 200, " + Parts());
  // Disabled through the GameControl interface, the slider ignores move, press and drag alike.
  static_cast<GameControl*>(slider)->SetControlEnabled(false);
  Mouse(kEventMouseMove, slider, {10, 100});
  Mouse(kEventMouseDown, slider, {10, 100});
  Mouse(kEventMouseMove, slider, {10, 150});
  EXPECT_FALSE(slider->IsRollover());
  EXPECT_FALSE(slider->IsDragging());
  EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f);
  Mouse(kEventMouseUp, slider, {10, 150});
  static_cast<GameControl*>(slider)->SetControlEnabled(true);
  // With the left button reported down, a move onto the thumb does not set rollover; the same move
  // with the button up does.
  settings->leftButtonDown = true;
  Mouse(kEventMouseMove, slider, {10, 100});
  EXPECT_FALSE(slider->IsRollover());
  settings->leftButtonDown = false;
  Mouse(kEventMouseMove, slider, {10, 100});
  EXPECT_TRUE(slider->IsRollover());
  // Once dragging, the held button does not stop the drag.
  Mouse(kEventMouseDown, slider, {10, 100});
  settings->leftButtonDown = true;
  // With no inset, y 150 maps to 150 / 200 = 0.75.
  Mouse(kEventMouseMove, slider, {10, 150});
  settings->leftButtonDown = false;
  EXPECT_FLOAT_EQ(slider->GetValue(), 0.75f);
}

// A 20 x 20 window with "xoffset" 10 has no travel.
TEST_F(SliderTest, ARailWithoutTravelHoldsTheValueAtZero) {
  // The 20-high window with inset 10 leaves no travel, so GetValue returns 0 and a drag keeps it
  // there. The thumb centre must still not come out NaN.
  Slider* slider = MakeSlider("w = 20, h = 20, xoffset = 10, " + Parts());
  EXPECT_FLOAT_EQ(slider->GetValue(), 0.0f);
  Mouse(kEventMouseMove, slider, Centre(slider));
  Mouse(kEventMouseDown, slider, Centre(slider));
  Mouse(kEventMouseMove, slider, {10, 30});
  EXPECT_FLOAT_EQ(slider->GetValue(), 0.0f);
  EXPECT_FALSE(std::isnan(slider->GetThumbCentre().y));
}

// The thumb strip has four 20 x 20 frames; 16 ms ticks.
TEST_F(SliderTest, TheThumbAnimatesAndAFrameTimeOfZeroStaysOnTheFirstFrame) {
  // Each 20-wide frame of the strip is one opaque colour, in the order cyan, magenta, yellow,
  // white.
  WritePicture("strip.png", 80, 20, [](int x, int) {
    const uint32_t colours[] = {kCyan, kMagenta, kYellow, kWhite};
    return 0xFF000000u | colours[x / 20];
  });
  std::string frames;
  // Every frame is registered at its own centre (10, 10).
  for (int i = 0; i < 4; ++i) frames += "<frame x=\"" + std::to_string(i * 20) + "\" y=\"0\" w=\"20\" h=\"20\" regx=\"10\" regy=\"10\"/>";
  std::ofstream(scenario().TempFolder() + "/strip.xml")
      << "<sequence><img name=\"common:strip.png\"/><framelist>" + frames + "</framelist></sequence>";
  // "animatespeed" 0 keeps the still slider on frame 0. With 50 per frame, the moving one reaches
  // frame 112 / 50 = 2, drawn yellow.
  Slider* still = MakeSlider("w = 20, h = 200, graphics = { 'common:strip' }, animatespeed = 0", "still");
  Slider* moving = Create<Slider>("Slider", "moving",
                                  "x = 300, y = 100, w = 20, h = 200, graphics = { 'common:strip' }, animatespeed = 50");
  for (int i = 0; i < 7; ++i) Tick();  // 112 ms: two frames on
  EXPECT_EQ(still->GetFrame(), 0u);
  EXPECT_EQ(moving->GetFrame(), 2u);
  Draw();
  EXPECT_EQ(At(still, 10, 100), kCyan);
  EXPECT_EQ(At(moving, 10, 100), kYellow);
}

}  // namespace
}  // namespace gamewidgettest
