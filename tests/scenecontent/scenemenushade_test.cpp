// The scene's own menu over the paused shop: however it opens (its button,
// or the window losing the focus), the room stays in sight under the menu's
// shade, dimmed once and the same from frame to frame, never darkening
// towards black.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/scenecontent/scenecontenttest_testutil.h"

namespace {

using scenecontenttest::SceneContentTest;

// Points of the room left and right of the menu's board, above the list and
// the HUD along the bottom of the screen.
std::vector<TPoint> RoomPoints() {
  std::vector<TPoint> points;
  for (int y = 120; y <= 440; y += 40) {
    for (int x : {40, 120, 640, 700, 760}) points.push_back({x, y});
  }
  return points;
}

// The colours of the last frame at `points`.
std::vector<uint32_t> Shot(backend::HeadlessBackend& machine, const std::vector<TPoint>& points) {
  std::vector<uint32_t> colours;
  for (const TPoint& p : points) colours.push_back(machine.PixelAt(p.x, p.y) & 0xFFFFFF);
  return colours;
}

// Whether `seen` is `room` under one layer of the shade (black at 140 of
// 255), allowing for rounding.
bool DimmedOnce(uint32_t room, uint32_t seen) {
  for (int shift : {0, 8, 16}) {
    const int expected = static_cast<int>((room >> shift) & 0xFF) * (255 - 140) / 255;
    if (std::abs(static_cast<int>((seen >> shift) & 0xFF) - expected) > 3) return false;
  }
  return true;
}

bool Bright(uint32_t colour) { return ((colour >> 16) & 0xFF) + ((colour >> 8) & 0xFF) + (colour & 0xFF) >= 180; }

TEST_F(SceneContentTest, TheScenesMenuLeavesTheRoomVisibleUnderOneShade) {
  struct Opening {
    const char* how;
    bool focusLoss;
  };
  const Opening openings[] = {{"by its button", false}, {"by a focus loss", true}};
  const std::vector<TPoint> points = RoomPoints();
  for (const Opening& opening : openings) {
    SCOPED_TRACE(opening.how);
    Play([&](TPlatform* platform) {
      GamePlay* screen = OpenScene(platform, 2);
      ASSERT_NE(screen, nullptr);
      // No lesson's scrim over the room: only the menu's shade darkens it.
      ASSERT_TRUE(Settle(platform, screen, true));
      RunFor(platform, 600);
      const std::vector<uint32_t> room = Shot(machine(), points);
      if (opening.focusLoss) {
        // While the focus is away nothing is drawn; the menu stays when it
        // comes back.
        machine().SetForeground(false);
        ASSERT_TRUE(LoopUntil(platform, [&] { return Find(platform, "scenemenu") != nullptr; }));
        RunFor(platform, 200);
        machine().SetForeground(true);
      } else {
        TWindow* menu = screen->FindChild("menu", -1);
        ASSERT_NE(menu, nullptr);
        ClickIn(platform, menu, menu->GetWidth() / 2, menu->GetHeight() / 2);
      }
      ASSERT_TRUE(LoopUntil(platform, [&] { return Find(platform, "scenemenu") != nullptr; }));
      // Several frames on, and again several more.
      std::vector<uint32_t> shots[2];
      for (auto& shot : shots) {
        const int from = machine().FrameCount();
        ASSERT_TRUE(LoopUntil(platform, [&] { return machine().FrameCount() >= from + 6; }));
        shot = Shot(machine(), points);
      }
      int bright = 0;
      int dimmedOnce = 0;
      for (size_t i = 0; i < points.size(); ++i) {
        if (!Bright(room[i])) continue;
        ++bright;
        if (DimmedOnce(room[i], shots[0][i])) ++dimmedOnce;
        EXPECT_EQ(shots[1][i], shots[0][i]) << "the shade piles up at " << points[i].x << ", " << points[i].y;
      }
      ASSERT_GE(bright, static_cast<int>(points.size()) / 2) << "the room should be lit where it is sampled";
      // A point or two may have been moving when the scene paused.
      EXPECT_GE(dimmedOnce, bright * 9 / 10) << dimmedOnce << " of " << bright << " room points dimmed once";
    });
  }
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
}

}  // namespace
