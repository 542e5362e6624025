#include "game/scenes/minigame.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "game/scenes/scenetest_testutil.h"

namespace {

// A window that fills its rectangle with one colour.
class Fill : public TWindow {
 public:
  explicit Fill(const TColor& colour) : mColour(colour) {}
  void Draw() override { TRenderer::Existing()->FillRect(GetLocalRect(), mColour); }

 private:
  TColor mColour;
};

// A game as the concrete ones are: its controls and a running scrim fade.
class TestGame : public Minigame {
 public:
  TWindow* AddControl(TWindow* control) {
    AddChild(control, true);
    mControls.push_back(control);
    return control;
  }
  void StartScrimFade(uint32_t ms) {
    TM_Step* step = new TM_Step;
    step->Add(new TM_Alpha(ms, 0, 0.0f, 1.0f, 1.0f));
    TransformManager::Instance()->Add(&mScrim.target, step);
  }
  float ScrimAlpha() const { return mScrim.sprite->GetSpec().alpha; }
  void ShowTutorial() { mTutorialShowing = 1; }
};

// Games cover the screen from its corner, as the snapshot is drawn in
// screen coordinates.
class MinigameTest : public scenetest::SceneTest {
 protected:
  TestGame* Game() {
    auto* game = new TestGame;
    mRoot->AddChild(game, true);
    game->SetSize(64, 32);
    return game;
  }
  // The snapshot's pixel as 0xRRGGBB.
  static uint32_t SnapshotPixel(TestGame* game, int x, int y) {
    TTexturePtr texture = game->GetSnapshot()->GetTexture();
    uint8_t* pixels = nullptr;
    unsigned pitch = 0;  // in pixels
    if (!texture || !texture->Lock(&pixels, &pitch)) return 0xDEAD;
    uint32_t value = 0;
    std::memcpy(&value, pixels + (static_cast<size_t>(y) * pitch + static_cast<size_t>(x)) * 4, 4);
    texture->Unlock();
    return value & 0xFFFFFF;
  }
};

// A paused game holds its tweens where they are; resuming goes on from
// there.
TEST_F(MinigameTest, PauseHoldsTheTransitionsUntilResumed) {
  TestGame* game = Game();
  game->StartScrimFade(400);
  Ticks(10);
  const float before = game->ScrimAlpha();
  EXPECT_GT(before, 0.0f);
  game->Pause();
  EXPECT_TRUE(game->IsPaused());
  Run(300);
  EXPECT_FLOAT_EQ(game->ScrimAlpha(), before);
  game->Resume();
  EXPECT_FALSE(game->IsPaused());
  Run(600);
  EXPECT_FLOAT_EQ(game->ScrimAlpha(), 1.0f);
}

// The snapshot shows the window with its controls and without the
// tutorial; afterwards the controls are hidden again and the tutorial back.
TEST_F(MinigameTest, SnapshotRendersTheWindowWithItsControls) {
  TestGame* game = Game();
  auto* back = new Fill(TColor{0, 0, 1, 1});
  game->AddChild(back, true);
  back->SetSize(64, 32);
  TWindow* control = game->AddControl(new Fill(TColor{1, 0, 0, 1}));
  control->SetSize(16, 16);
  game->EnableControls(false);
  auto* tutorial = new Fill(TColor{0, 1, 0, 1});
  tutorial->SetName("tutorial");
  game->AddChild(tutorial, true);
  tutorial->SetPosition(32, 0);
  tutorial->SetSize(32, 32);
  game->ShowTutorial();

  ASSERT_TRUE(game->RenderSnapshot());
  ASSERT_TRUE(game->GetSnapshot()->GetTexture());
  EXPECT_EQ(SnapshotPixel(game, 4, 4), 0xFF0000u);    // the control, shown for the snapshot
  EXPECT_EQ(SnapshotPixel(game, 40, 20), 0x0000FFu);  // the window, not the tutorial
  EXPECT_EQ(SnapshotPixel(game, 4, 20), 0x0000FFu);   // the window below the control
  EXPECT_FALSE(control->HasFlag(kWindowShown));
  EXPECT_TRUE(tutorial->HasFlag(kWindowShown));
  EXPECT_FALSE(game->IsRenderingSnapshot());
}

TEST_F(MinigameTest, HiddenWindowNeedsNoSnapshot) {
  TestGame* game = Game();
  game->SetFlags(game->GetFlags() & ~kWindowShown);
  EXPECT_TRUE(game->RenderSnapshot());
  EXPECT_FALSE(game->GetSnapshot()->GetTexture());
}

}  // namespace
