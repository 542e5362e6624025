#include "Framework/src/mouseoverlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Framework/src/animatedbitmap_testutil.h"
#include "engine/script/script.h"

namespace {

// A trail script: while the overlay says the pointer moved, one particle a
// frame where the pointer is; each frame's news is used once.
constexpr const char* kTrail =
    "pPosition:Init(dMouse)\n"
    "SetNumParticles(100)\n"
    "gActive = false\n"
    "gDistance = 0\n"
    "gUpdates = 0\n"
    "function Update(seconds)\n"
    "  gUpdates = gUpdates + 1\n"
    "  if gActive then CreateParticles(1) end\n"
    "  gActive = false\n"
    "end\n";

class MouseOverlayTest : public bitmaptest::BitmapTest {
 protected:
  void SetUp() override {
    BitmapTest::SetUp();
    if (HasFatalFailure()) return;
    mRoot->SetFillColor(TColor{0, 0, 0, 1});
    WriteFiles({"particles/mouse.lua"}, kTrail);
    WritePicture("particles/dot.png", 4, 4, 0xFFFFFFFFu);
    mSettings->mouseX = 50;
    mSettings->mouseY = 60;
    overlay = new MouseOverlay;
    overlay->SetTexture(TTexture::Get("particles/dot.png", 0));
    mWindows->AddOverlayWindow(overlay);  // the window manager deletes it
  }

  // The pointer where the game loop last saw it, then one tick and one
  // drawn frame (whose draw pass runs the overlay's task).
  void MoveAndDraw(int x, int y, int ms = 20) {
    mSettings->mouseX = x;
    mSettings->mouseY = y;
    Step(ms);
    Render();
  }
  // The trail's particle positions, oldest first.
  std::vector<TVec2> Trail() {
    std::vector<TVec2> points;
    for (float* block : overlay->GetParticleSystem()->GetParticles().Live()) points.insert(points.begin(), {block[0], block[1]});
    return points;
  }
  double ScriptNumber(const char* name) {
    return std::stod(frameworktest::Eval(*overlay->GetParticleSystem()->GetScript(), std::string("result = ") + name));
  }
  // Whether the picture of a particle covers a pixel next to (x, y).
  bool ShowsNear(int x, int y) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (Pixel(x + dx, y + dy) == 0xFFFFFFu) return true;
    return false;
  }

  MouseOverlay* overlay = nullptr;
};

TEST_F(MouseOverlayTest, TheTrailFollowsThePointerFrameByFrame) {
  EXPECT_FALSE(overlay->IsLoaded());
  EXPECT_EQ(overlay->GetLastX(), 50);
  EXPECT_EQ(overlay->GetLastY(), 60);
  EXPECT_EQ(overlay->GetRect(), TRect(0, 0, 800, 600));
  // A pointer sweeping from (100, 100) to (370, 280) in ten frames.
  std::vector<TVec2> path;
  TVec2 last(50, 60);
  for (int i = 0; i < 10; ++i) {
    const TVec2 p(100.0f + 30.0f * i, 100.0f + 20.0f * i);
    MoveAndDraw(static_cast<int>(p.x), static_cast<int>(p.y));
    path.push_back(p);
    ASSERT_TRUE(overlay->IsLoaded());
    const double moved = std::fabs(std::hypot(p.x, p.y) - std::hypot(last.x, last.y));
    EXPECT_NEAR(ScriptNumber("gDistance"), moved, 1e-3) << i;
    last = p;
  }
  std::vector<TVec2> trail = Trail();
  ASSERT_EQ(trail.size(), path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    EXPECT_EQ(trail[i].x, path[i].x) << i;
    EXPECT_EQ(trail[i].y, path[i].y) << i;
  }
  // The particles show on the screen along the way.
  Step(20);
  Render();
  for (const TVec2& p : path) EXPECT_TRUE(ShowsNear(static_cast<int>(p.x), static_cast<int>(p.y))) << p.x;
  EXPECT_FALSE(ShowsNear(115, 100));
}

// A pointer that rests makes no script calls; the particles still age.
TEST_F(MouseOverlayTest, ARestingPointerAddsNothing) {
  MoveAndDraw(300, 400);
  const double updates = ScriptNumber("gUpdates");
  for (int i = 0; i < 5; ++i) MoveAndDraw(300, 400);
  EXPECT_EQ(Trail().size(), 1u);
  EXPECT_EQ(ScriptNumber("gUpdates"), updates + 5);
  // Two points as far from the origin: the pointer moved, by distance 0.
  MoveAndDraw(400, 300);
  EXPECT_EQ(Trail().size(), 2u);
  EXPECT_EQ(ScriptNumber("gDistance"), 0);
}

// Frozen, unfocused or after a stall: the overlay holds back.
TEST_F(MouseOverlayTest, TheTrailHoldsWhileFrozenUnfocusedOrAfterAStall) {
  MoveAndDraw(100, 100);
  const double updates = ScriptNumber("gUpdates");
  overlay->SetFrozen(true);
  MoveAndDraw(200, 200);
  EXPECT_EQ(Trail().size(), 1u);
  EXPECT_EQ(overlay->GetLastX(), 100);
  EXPECT_EQ(ScriptNumber("gUpdates"), updates + 1);
  overlay->SetFrozen(false);

  Machine().SetForeground(false);
  MoveAndDraw(250, 250, 200);  // the clock notices the focus is gone
  MoveAndDraw(260, 260, 200);
  EXPECT_EQ(ScriptNumber("gUpdates"), updates + 1);
  EXPECT_EQ(overlay->GetLastX(), 100);
  Machine().SetForeground(true);

  // A frame of 100 ms or more feeds the pointer but does not step.
  const double before = ScriptNumber("gUpdates");
  const size_t trail = Trail().size();
  MoveAndDraw(300, 300, 150);
  EXPECT_EQ(ScriptNumber("gUpdates"), before);
  EXPECT_EQ(overlay->GetLastX(), 300);
  MoveAndDraw(300, 300, 20);
  EXPECT_EQ(ScriptNumber("gUpdates"), before + 1);
  EXPECT_EQ(Trail().size(), trail + 1);
}

// The task advances the particles once per frame in which the overlay was
// drawn, however many ticks and frames came between.
TEST_F(MouseOverlayTest, ParticlesStepOncePerFrameTheOverlayDrew) {
  MoveAndDraw(100, 100);
  const double updates = ScriptNumber("gUpdates");
  for (int i = 0; i < 4; ++i) Step(10);
  EXPECT_EQ(ScriptNumber("gUpdates"), updates);
  // Hidden, the overlay is not drawn: the step its last drawing allowed
  // comes, then no more.
  overlay->SetFlags(overlay->GetFlags() & ~static_cast<uint32_t>(kWindowShown));
  for (int i = 0; i < 3; ++i) MoveAndDraw(100, 100);
  EXPECT_EQ(ScriptNumber("gUpdates"), updates + 1);
  overlay->SetFlags(overlay->GetFlags() | kWindowShown);
  MoveAndDraw(100, 100);  // drawn again: the next frame may step
  EXPECT_EQ(ScriptNumber("gUpdates"), updates + 1);
  MoveAndDraw(100, 100);
  EXPECT_EQ(ScriptNumber("gUpdates"), updates + 2);
}

TEST_F(MouseOverlayTest, AMissingTrailScriptIsReportedAndDrawsNothing) {
  std::filesystem::remove(mFolder.Path("assets/particles/mouse.lua"));
  BuildFileMap();
  MoveAndDraw(100, 100);
  EXPECT_TRUE(overlay->IsLoaded());
  EXPECT_TRUE(Trail().empty());
  EXPECT_EQ(Pixel(100, 100), 0u);
}

TEST_F(MouseOverlayTest, ATaskOutlivingItsOverlayEndsItself) {
  TTaskList* tasks = mPlatform->GetTaskList();
  MouseOverlay::MouseOverlayTask* task = overlay->GetTask();
  ASSERT_TRUE(tasks->Contains(task));
  auto* second = new MouseOverlay;
  MouseOverlay::MouseOverlayTask* secondTask = second->GetTask();
  ASSERT_TRUE(tasks->Contains(secondTask));
  delete second;
  EXPECT_TRUE(tasks->Contains(secondTask));  // still listed, without its overlay
  MoveAndDraw(100, 100);
  EXPECT_FALSE(tasks->Contains(secondTask));
  EXPECT_TRUE(tasks->Contains(task));
  EXPECT_EQ(Trail().size(), 1u);
}

}  // namespace
