#include "tools/mkcontent/canvas.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tools/mkcontent/vectortext.h"

namespace mkcontent {
namespace {

const Rgba kRed{255, 0, 0, 255};

TEST(CanvasTest, FillCoversPixelsByTheAreaInside) {
  struct Case {
    float x, y, w, h;
    int px, py;
    int alpha;  // expected, within 2
  } cases[] = {
      {1, 1, 2, 2, 1, 1, 255}, {1, 1, 2, 2, 2, 2, 255}, {1, 1, 2, 2, 0, 0, 0},   {1, 1, 2, 2, 3, 1, 0},
      {0.5f, 0, 1, 1, 0, 0, 128}, {0.5f, 0, 1, 1, 1, 0, 128}, {0, 0.5f, 1, 1, 0, 0, 128},
      {0.25f, 0, 0.5f, 1, 0, 0, 128}, {-3, -3, 4.5f, 4.5f, 1, 1, 64}, {2, 2, 5, 5, 7, 7, 0},
  };
  for (const Case& c : cases) {
    Canvas canvas(8, 8);
    canvas.Fill(Path().Rect(c.x, c.y, c.w, c.h), kRed);
    EXPECT_NEAR(canvas.At(c.px, c.py).a, c.alpha, 2) << c.x << "," << c.y << " " << c.w << "x" << c.h << " at " << c.px
                                                     << "," << c.py;
  }
}

TEST(CanvasTest, OverlappingContoursFillOnceAndBlendOverWhatIsThere) {
  Canvas canvas(4, 4, Rgba{0, 0, 255, 255});
  canvas.Fill(Path().Rect(0, 0, 3, 3).Rect(1, 1, 3, 3), Rgba{255, 0, 0, 128});
  const Rgba both = canvas.At(1, 1), one = canvas.At(0, 0);
  EXPECT_EQ(both.r, one.r);  // the overlap is not painted twice
  EXPECT_NEAR(one.r, 128, 2);
  EXPECT_NEAR(one.b, 127, 2);
  EXPECT_EQ(one.a, 255);
  EXPECT_EQ(canvas.At(3, 0).b, 255);  // outside both
  Canvas clear(2, 2);
  clear.Blend(0, 0, Rgba{10, 20, 30, 255}, 0.5f);
  EXPECT_EQ(clear.At(0, 0).r, 10);  // colour of the only layer, half its alpha
  EXPECT_NEAR(clear.At(0, 0).a, 128, 1);
}

TEST(CanvasTest, StrokesAreWholeAlongTheOutlineAndPointsLeaveNoMark) {
  Canvas canvas(48, 48);
  // A circle's outline: the bands between its corners and the joints at
  // them overlap, and must add up rather than cancel.
  canvas.Stroke(Path().Ellipse(24, 24, 16, 16).MoveTo(5, 5).LineTo(5, 5), 4, kRed);
  for (int degrees = 0; degrees < 360; degrees += 5) {
    const float angle = static_cast<float>(degrees) * 3.14159265f / 180;
    const int x = static_cast<int>(24 + 16 * std::cos(angle)), y = static_cast<int>(24 + 16 * std::sin(angle));
    EXPECT_GT(canvas.At(x, y).a, 200) << degrees;
  }
  EXPECT_EQ(canvas.At(24, 24).a, 0);  // the inside stays clear
  EXPECT_EQ(canvas.At(5, 5).a, 0);    // a contour of one point has no outline
}

TEST(CanvasTest, BgraKeepsTheChannelOrderTheEncoderReads) {
  Canvas canvas(1, 1, Rgba{1, 2, 3, 4});
  EXPECT_EQ(canvas.Bgra(), (std::vector<uint8_t>{3, 2, 1, 4}));
  EXPECT_FALSE(canvas.EncodePng().empty());
}

TEST(VectorTextTest, TextInksWhereItIsMeasuredAndNowhereElse) {
  VectorText text;
  EXPECT_NEAR(text.Measure("HH", 40), 2 * text.Measure("H", 40), 0.01);
  EXPECT_GT(text.Measure("W", 40), text.Measure("i", 40));
  Canvas canvas(200, 60);
  const float width = text.Measure("Shot", 40);
  text.Draw(&canvas, "Shot", 20, 45, 40, kRed);  // no descender: nothing below the baseline
  int inked = 0, outside = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 200; ++x) {
      if (canvas.At(x, y).a == 0) continue;
      ++inked;
      if (x < 18 || x > 20 + width + 2 || y > 47) ++outside;
    }
  }
  EXPECT_GT(inked, 200);
  EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace mkcontent
