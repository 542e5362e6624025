#include "oslayer/backend/sdl/windowplacement.h"

#include <gtest/gtest.h>

namespace {

using backend::FrameBorders;
using backend::PlacementRect;

// A frame as openbox draws it: a 1-pixel edge and a 20-pixel caption.
constexpr FrameBorders kFrame{1, 20, 1, 1};

TEST(WindowPlacementTest, TheFramedWindowEndsWhollyOnTheWorkArea) {
  struct Case {
    const char* what;
    int w, h;
    FrameBorders borders;
    PlacementRect work;
    bool centred;
    int x, y;                  // where the client stands now
    int expectedX, expectedY;  // where it goes
  } cases[] = {
      // Grown from 472x329 centred on 1280x800: centred again at its size.
      {"grown, centred", 800, 600, kFrame, {0, 0, 1280, 800}, true, 405, 255, 240, 109},
      {"centred on 1024x768", 800, 600, kFrame, {0, 0, 1024, 768}, true, 0, 0, 112, 93},
      {"centred above a panel", 800, 600, kFrame, {0, 0, 1280, 760}, true, 0, 0, 240, 89},
      // Moved by the player: kept where it is, moved in only as far as needed.
      {"already on the area", 800, 600, kFrame, {0, 0, 1280, 800}, false, 100, 50, 100, 50},
      {"off the bottom right", 800, 600, kFrame, {0, 0, 1280, 800}, false, 600, 300, 479, 199},
      {"off the top left", 800, 600, kFrame, {0, 0, 1280, 800}, false, -50, 5, 1, 20},
      {"work area beside a left panel", 800, 600, kFrame, {64, 0, 1216, 800}, false, 10, 100, 65, 100},
      // Larger than the area: the caption stays on it.
      {"too large", 800, 600, kFrame, {0, 0, 800, 600}, true, 300, 300, 1, 20},
      {"no frame", 800, 600, {}, {0, 0, 1024, 768}, true, 0, 0, 112, 84},
  };
  for (const Case& c : cases) {
    int x = c.x, y = c.y;
    backend::PlaceOnWorkArea(c.w, c.h, c.borders, c.work, c.centred, &x, &y);
    EXPECT_EQ(x, c.expectedX) << c.what;
    EXPECT_EQ(y, c.expectedY) << c.what;
    if (c.w + c.borders.left + c.borders.right <= c.work.w) {
      EXPECT_GE(x - c.borders.left, c.work.x) << c.what;
      EXPECT_LE(x + c.w + c.borders.right, c.work.x + c.work.w) << c.what;
      EXPECT_GE(y - c.borders.top, c.work.y) << c.what;
      EXPECT_LE(y + c.h + c.borders.bottom, c.work.y + c.work.h) << c.what;
    }
  }
}

TEST(WindowPlacementTest, ACentredWindowIsToldFromAMovedOne) {
  const PlacementRect work{0, 0, 1280, 800};
  // Centred by its frame, or by its client area alone (as a window is made
  // before the window manager frames it).
  EXPECT_TRUE(backend::IsCentredOn(404, 245, 472, 329, kFrame, work));
  EXPECT_TRUE(backend::IsCentredOn(404, 235, 472, 329, kFrame, work));
  EXPECT_TRUE(backend::IsCentredOn(240, 109, 800, 600, kFrame, work));
  EXPECT_TRUE(backend::IsCentredOn(242, 107, 800, 600, kFrame, work));
  EXPECT_FALSE(backend::IsCentredOn(240, 170, 800, 600, kFrame, work));
  EXPECT_FALSE(backend::IsCentredOn(100, 109, 800, 600, kFrame, work));
}

}  // namespace
