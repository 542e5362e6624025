#include "engine/ui/windowmanager.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The display code below reaches the window manager only through its link:
// the link must be the live manager, and nothing once it is gone.
TEST(WindowManagerTest, IsTheLowerLayersLinkWhileItLives) {
  ASSERT_EQ(GetWindowManagerLink(), nullptr);
  {
    TWindowManager manager;
    TWindowManagerLink* link = GetWindowManagerLink();
    ASSERT_EQ(link, &manager);
    manager.mRedraw = false;
    link->Invalidate();
    EXPECT_TRUE(manager.NeedsRedraw());
    EXPECT_FALSE(link->IsMoviePlaying());
    EXPECT_FALSE(link->IsInputBlocked());
    manager.mMovie = 1;
    manager.mInputBlocked = 1;
    EXPECT_TRUE(link->IsMoviePlaying());
    EXPECT_TRUE(link->IsInputBlocked());
    TRect root;
    EXPECT_FALSE(link->GetRootWindowRect(&root));
  }
  EXPECT_EQ(GetWindowManagerLink(), nullptr);
}

// A manager made while another lives takes the link over; the older one
// going away leaves the newer one registered.
TEST(WindowManagerTest, AnOlderManagerGoingLeavesTheNewerLinked) {
  auto older = std::make_unique<TWindowManager>();
  auto newer = std::make_unique<TWindowManager>();
  EXPECT_EQ(GetWindowManagerLink(), newer.get());
  older.reset();
  EXPECT_EQ(GetWindowManagerLink(), newer.get());
  newer.reset();
  EXPECT_EQ(GetWindowManagerLink(), nullptr);
}

}  // namespace
