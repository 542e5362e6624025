// The draw walk and the paced frame on a headless 800 x 600 display: what
// ends on top, what is left out, and that what is drawn on top is also what
// a click finds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/ui/windowdraw_testutil.h"

namespace windowtest {
namespace {

using ::testing::ElementsAre;

TEST_F(WindowDrawTest, TheNewestChildIsDrawnOnTopAndHitFirst) {
  root->SetFillColor(ColorOf(kGrey));
  Colored(root, "older", TRect(100, 100, 300, 300), kRed);
  TColorWindow* newer = Colored(root, "newer", TRect(200, 200, 400, 400), kGreen);
  newer->answer = true;
  EXPECT_THAT(Frame(), ElementsAre("older.Draw", "newer.Draw"));
  EXPECT_EQ(Pixel(150, 150), kRed);
  EXPECT_EQ(Pixel(250, 250), kGreen);
  EXPECT_EQ(Pixel(350, 350), kGreen);
  EXPECT_EQ(Pixel(50, 50), kGrey);
  Take();
  Send(kEventMouseDown, 250, 250);
  EXPECT_THAT(Take(), ElementsAre("newer.OnMouseDown(50,50)"));
}

TEST_F(WindowDrawTest, ChildrenAreClippedToTheirParentAndHiddenOnesLeftOut) {
  root->SetFillColor(ColorOf(kGrey));
  TColorWindow* panel = Colored(root, "panel", TRect(100, 100, 200, 200), kRed);
  Colored(panel, "spill", TRect(-50, 50, 150, 80), kBlue);
  TColorWindow* hidden = Colored(root, "hidden", TRect(0, 0, 800, 600), kYellow);
  hidden->SetFlags(hidden->GetFlags() & ~kWindowShown);
  EXPECT_THAT(Frame(), ElementsAre("panel.Draw", "spill.Draw"));
  EXPECT_EQ(Pixel(120, 160), kBlue);
  EXPECT_EQ(Pixel(60, 160), kGrey);   // left of the panel
  EXPECT_EQ(Pixel(220, 160), kGrey);  // right of it
  EXPECT_EQ(Pixel(120, 120), kRed);
  // Entirely outside its parent, a window is not drawn at all.
  Colored(panel, "outside", TRect(300, 300, 310, 310), kBlue);
  EXPECT_THAT(Frame(), ElementsAre("panel.Draw", "spill.Draw"));
}

TEST_F(WindowDrawTest, LayersUnderAnOpaqueFullSizeModalAreNotDrawn) {
  Colored(root, "rootwindow", TRect(0, 0, 800, 600), kRed);
  auto* below = new TModalWindow;
  manager->PushModal(below);
  Colored(below, "cover", TRect(0, 0, 800, 600), kGreen)->SetFlags(kWindowShown | kWindowOpaque);
  ASSERT_TRUE(below->HasFlag(kWindowOpaque));
  auto* above = new TModalWindow;
  manager->PushModal(above);
  Colored(above, "box", TRect(10, 10, 20, 20), kBlue);
  EXPECT_THAT(Frame(), ElementsAre("cover.Draw", "box.Draw"));
  EXPECT_EQ(Pixel(15, 15), kBlue);
  EXPECT_EQ(Pixel(100, 100), kGreen);
  // Only the top modal, when asked.
  manager->SetTopModalOnly(true);
  EXPECT_THAT(Frame(), ElementsAre("box.Draw"));
  manager->SetTopModalOnly(false);
  // A hidden cover still counts as covering: nothing below it is drawn.
  TWindow* cover = below->FindChild("cover", 1);
  cover->SetFlags(kWindowOpaque);
  EXPECT_TRUE(below->HasFlag(kWindowOpaque));
  EXPECT_THAT(Frame(), ElementsAre("box.Draw"));
  // Without the cover every layer is drawn, bottom first.
  manager->PopModalNamed(above->GetIdString());
  manager->PopModalNamed(below->GetIdString());
  auto* dialog = new TModalWindow;
  manager->PushModal(dialog);
  dialog->SetPosition(300, 200);
  dialog->SetSize(200, 100);
  Colored(dialog, "panel", TRect(0, 0, 200, 100), kBlue);
  EXPECT_THAT(Frame(), ElementsAre("rootwindow.Draw", "panel.Draw"));
  EXPECT_EQ(Pixel(310, 210), kBlue);
  EXPECT_EQ(Pixel(250, 210), kRed);
}

TEST_F(WindowDrawTest, OverlaysAreDrawnAboveEveryModal) {
  Colored(root, "rootwindow", TRect(0, 0, 800, 600), kRed);
  auto* overlay = new TColorWindow(&journal, "overlay", TRect(40, 40, 60, 60), kYellow);
  overlay->mDraws = &draws;
  manager->AddOverlayWindow(overlay);
  auto* dialog = new TModalWindow;
  manager->PushModal(dialog);
  Colored(dialog, "panel", TRect(0, 0, 100, 100), kBlue);
  EXPECT_THAT(Frame(), ElementsAre("rootwindow.Draw", "panel.Draw", "overlay.Draw"));
  EXPECT_EQ(Pixel(50, 50), kYellow);
  EXPECT_EQ(Pixel(70, 70), kBlue);
}

TEST_F(WindowDrawTest, TheScreenFillsTheViewportOnlyOnTopAndWithoutNoFill) {
  root->SetFillColor(ColorOf(kYellow));
  Frame();
  EXPECT_EQ(Pixel(400, 300), kYellow);
  // Covered by a modal that draws nothing, the root does not fill...
  auto* dialog = new TModalWindow;
  manager->PushModal(dialog);
  root->SetFillColor(ColorOf(kGreen));
  Frame();
  EXPECT_EQ(Pixel(400, 300), kYellow);
  // ... unless it always fills.
  root->SetAlwaysFill(true);
  Frame();
  EXPECT_EQ(Pixel(400, 300), kGreen);
  // A screen with noFill never clears.
  root->SetNoFill(true);
  root->SetFillColor(ColorOf(kBlue));
  Frame();
  EXPECT_EQ(Pixel(400, 300), kGreen);
}

TEST_F(WindowDrawTest, AFrameThatCannotBeginIsTriedAgainAtTheNextPacedDraw) {
  Colored(root, "w", TRect(0, 0, 10, 10), kRed);
  dx::GetKnobs().failures[static_cast<int>(dx::Call::kBeginScene)] = dx::Failure{win32::E_FAIL, 0, 1};
  Frame();
  EXPECT_TRUE(manager->NeedsRedraw());
  draws.clear();
  scenario().Step(TWindowManager::kForegroundDrawInterval);
  Send(kEventIdle);
  EXPECT_THAT(draws, ElementsAre("w.Draw"));
  EXPECT_FALSE(manager->NeedsRedraw());
}

}  // namespace
}  // namespace windowtest
