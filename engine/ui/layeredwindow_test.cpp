/*
 * Tests TLayeredWindow with a four-layer window placed at (100,100), sized 200 by 100, under a
 * root window. Probe children cover the whole layered window. The tests check layer membership,
 * which children carry the shown flag, redraw requests, mouse routing, refused and deleted
 * children, and a window made without layers. Each test starts at layer 0, so a child added before
 * any SelectLayer joins layer 0 only.
 */
#include "engine/ui/layeredwindow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/ui/windowtest_testutil.h"

namespace windowtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A child that refuses to be activated.
class TRefusingWindow : public TWindow {
 public:
  bool Activate() override { return false; }
};

class LayeredWindowTest : public WindowSystemTest {
 protected:
  void SetUp() override {
    WindowSystemTest::SetUp();
    MakeRoot();
    layered = new TLayeredWindow(4);
    layered->SetName("layered");
    layered->SetPosition(100, 100);
    layered->SetSize(200, 100);
    root->AddChild(layered, true);
  }
  // A probe child covering the layered window, added to whatever layers
  // are current.
  TProbeWindow* Child(const char* name) {
    // The rectangle is relative to the layered window, so a click at (150,150) on screen reaches
    // the child at (50,50).
    auto* child = new TProbeWindow(&journal, name, TRect(0, 0, 200, 100));
    child->answer = true;
    // EXPECT is used rather than ASSERT because an ASSERT cannot return from a function that
    // returns a value.
    EXPECT_TRUE(layered->AddChild(child, true));
    return child;
  }
  // The names of the shown children, front first.
  std::vector<std::string> Shown() const {
    std::vector<std::string> names;
    // GetChildren lists the front first, so the child added last comes first in the expected
    // orders.
    for (TWindow* child : layered->GetChildren())
      if (child->HasFlag(kWindowShown)) names.push_back(child->GetName().CStr());
    return names;
  }
  std::vector<std::string> Layer(unsigned index) const {
    std::vector<std::string> names;
    for (TWindow* w : layered->GetLayer(index)) names.push_back(w->GetName().CStr());
    return names;
  }

  TLayeredWindow* layered = nullptr;
};

TEST_F(LayeredWindowTest, SelectingALayerShowsItsChildrenAndHidesTheOthers) {
  EXPECT_EQ(layered->GetCurrentLayer(), 0);
  EXPECT_EQ(layered->GetLayerCount(), 4u);
  Child("A");
  layered->SelectLayer(1);
  Child("B");
  layered->SelectLayer(TLayeredWindow::kAllLayers);
  Child("C");
  // C was added under kAllLayers, so it is the last entry of all four lists.
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(Layer(i).back(), "C") << i;
  EXPECT_THAT(Layer(0), ElementsAre("A", "C"));
  EXPECT_THAT(Layer(1), ElementsAre("B", "C"));
  EXPECT_THAT(Layer(2), ElementsAre("C"));

  layered->SelectLayer(1);
  // C sits in every layer, so it stays shown next to each layer's own children.
  EXPECT_THAT(Shown(), ElementsAre("C", "B"));
  layered->SelectLayer(0);
  EXPECT_THAT(Shown(), ElementsAre("C", "A"));
  layered->SelectLayer(3);
  // Layer 3 holds only C.
  EXPECT_THAT(Shown(), ElementsAre("C"));
}

TEST_F(LayeredWindowTest, SelectingTheCurrentLayerAgainChangesNothing) {
  TProbeWindow* a = Child("A");
  layered->SelectLayer(1);
  Child("B");
  EXPECT_THAT(Shown(), ElementsAre("B"));
  // Shown by hand: the repeated selection does not walk the children again.
  a->SetFlags(a->GetFlags() | kWindowShown);
  manager->ClearRedraw();
  layered->SelectLayer(1);
  EXPECT_THAT(Shown(), ElementsAre("B", "A"));
  // No redraw is requested either, since the early return also skips Invalidate.
  EXPECT_FALSE(manager->NeedsRedraw());
  layered->SelectLayer(2);
  EXPECT_TRUE(manager->NeedsRedraw());
}

TEST_F(LayeredWindowTest, AllLayersShowsLayerZeroAndLaterChildrenJoinEveryLayer) {
  Child("A");
  layered->SelectLayer(2);
  Child("B");
  layered->SelectLayer(TLayeredWindow::kAllLayers);
  EXPECT_EQ(layered->GetCurrentLayer(), TLayeredWindow::kAllLayers);
  // kAllLayers shows layer 0, which holds A; B is only in layer 2.
  EXPECT_THAT(Shown(), ElementsAre("A"));
  Child("late");
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(Layer(i).back(), "late") << i;
  // Added children keep the flag they were made with until the next switch.
  EXPECT_THAT(Shown(), ElementsAre("late", "A"));
  layered->SelectLayer(2);
  // late stays shown after the switch because it also joined layer 2.
  EXPECT_THAT(Shown(), ElementsAre("late", "B"));
}

TEST_F(LayeredWindowTest, AnIndexOutsideTheLayersIsIgnored) {
  Child("A");
  layered->SelectLayer(1);
  Child("B");
  // These values are either above layer 3 or below kAllLayers, including both int extremes, so
  // each one fails the range check.
  for (int index : {4, 5, 1000, -2, INT_MIN, INT_MAX}) {
    layered->SelectLayer(index);
    EXPECT_EQ(layered->GetCurrentLayer(), 1) << index;
    EXPECT_THAT(Shown(), ElementsAre("B")) << index;
  }
  // A child added now still joins the current layer only.
  Child("C");
  EXPECT_THAT(Layer(1), ElementsAre("B", "C"));
  EXPECT_THAT(Layer(0), ElementsAre("A"));
}

TEST_F(LayeredWindowTest, RemovingAChildTakesItOutOfEveryLayer) {
  layered->SelectLayer(TLayeredWindow::kAllLayers);
  TProbeWindow* both = Child("both");
  layered->SelectLayer(1);
  Child("B");
  // The window is detached as well, so the test owns it and must delete it.
  layered->RemoveChild(both);
  for (unsigned i = 0; i < 4; ++i) EXPECT_THAT(Layer(i), ::testing::Not(::testing::Contains("both"))) << i;
  EXPECT_THAT(Layer(1), ElementsAre("B"));
  EXPECT_EQ(both->GetParent(), nullptr);
  delete both;
  layered->SelectLayer(0);
  // Layer 0 held only "both", so after the removal nothing is shown.
  EXPECT_THAT(Shown(), IsEmpty());
}

TEST_F(LayeredWindowTest, ARefusedChildJoinsNoLayer) {
  auto* refused = new TRefusingWindow;
  // With activate true, the child's refusing Activate makes the base add fail; the test still owns
  // the window.
  EXPECT_FALSE(layered->AddChild(refused, true));
  for (unsigned i = 0; i < 4; ++i) EXPECT_THAT(Layer(i), IsEmpty()) << i;
  EXPECT_THAT(layered->GetChildren(), IsEmpty());
  delete refused;
}

TEST_F(LayeredWindowTest, AChildDeletedOutrightIsNotFollowedByALaterSwitch) {
  TProbeWindow* a = Child("A");
  Child("A2");
  delete a;  // leaves its parent's list without RemoveChild
  Take();
  layered->SelectLayer(1);
  layered->SelectLayer(0);
  // Only A2 is shown: the stale entry for A in layer 0 is skipped by the live-child check.
  EXPECT_THAT(Shown(), ElementsAre("A2"));
}

TEST_F(LayeredWindowTest, OnlyTheShownLayerTakesClicks) {
  Child("A");
  layered->SelectLayer(1);
  Child("B");
  Take();
  // (150,150) lies inside the layered window at (50,50) in its children; only the shown child
  // receives the click.
  Send(kEventMouseDown, 150, 150);
  EXPECT_THAT(Take(), ElementsAre("B.OnMouseDown(50,50)"));
  layered->SelectLayer(0);
  Send(kEventMouseDown, 150, 150);
  EXPECT_THAT(Take(), ElementsAre("A.OnMouseDown(50,50)"));
}

TEST_F(LayeredWindowTest, AWindowWithoutLayersKeepsItsChildrenInNone) {
  // The window has zero layers, so the base still accepts children but no layer list takes them.
  TLayeredWindow bare(0);
  auto* child = new TWindow;
  EXPECT_TRUE(bare.AddChild(child, true));
  bare.SelectLayer(TLayeredWindow::kAllLayers);
  EXPECT_EQ(bare.GetCurrentLayer(), TLayeredWindow::kAllLayers);
  // The switch hid the child and showed nothing, because there is no layer 0 to show.
  EXPECT_FALSE(child->HasFlag(kWindowShown));
  bare.AddChild(new TWindow, true);
  EXPECT_EQ(bare.GetChildren().size(), 2u);
}

TEST_F(LayeredWindowTest, IsAWindowOfItsOwnClass) {
  EXPECT_STREQ(layered->GetClassName(), "TLayeredWindow");
  EXPECT_TRUE(layered->IsKindOf(TWindow::ClassId()));
  EXPECT_TRUE(layered->IsKindOf(TLayeredWindow::ClassId()));
  // The root is not a TLayeredWindow, so KindCast gives null.
  EXPECT_EQ(KindCast<TLayeredWindow>(static_cast<TWindow*>(root)), nullptr);
}

}  // namespace
}  // namespace windowtest
