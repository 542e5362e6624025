#include "engine/ui/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/script/luatable.h"
#include "engine/script/script.h"
#include "engine/ui/windowstyle.h"
#include "engine/ui/windowtest_testutil.h"

namespace windowtest {
namespace {

class WindowTreeTest : public WindowSystemTest {
 protected:
  // Runs InitRect on a fresh window under `parent` (null: no parent) with
  // the description given as a script table constructor.
  TRect Layout(TWindow* parent, const std::string& description) {
    mScript.DoLuaString(("d = " + description).c_str());
    std::unique_ptr<TLuaTable> table(mScript.GetGlobalTable("d"));
    EXPECT_NE(table, nullptr) << description;
    TWindowStyle style(table.get());
    auto* window = new TWindow;
    if (parent) parent->AddChild(window, false);
    window->InitRect(&style);
    TRect rect = window->GetRect();
    if (parent) parent->RemoveChild(window);
    delete window;
    return rect;
  }

  TScript mScript;
};

// Every coordinate rule, read against a parent 800 x 600. Two combinations
// have no natural reading of the encoded values and are our choice:
// - a negative size above 80000 in magnitude counts backwards from the
//   position to the near edge less (160000 - |size|): the mirror of a
//   positive one, which reaches forward to the far edge less the same;
// - a far-edge position (above 106666) with a size reaching the far edge
//   spans from that position to the far edge less (160000 - size), as a
//   plain position would, rather than being re-read as an offset from the
//   centre, which would place it outside the parent.
TEST_F(WindowTreeTest, StyleCoordinatesResolveAgainstTheParent) {
  TWindow parent;
  parent.SetSize(800, 600);
  struct Case {
    const char* description;
    TRect expected;
  } cases[] = {
      {"{ x = 10, y = 20, w = 100, h = 50 }", {10, 20, 110, 70}},
      {"{ x = 80000, w = 100, h = 10 }", {350, 0, 450, 10}},
      {"{ x = 80000 - 30, w = 100, h = 10 }", {320, 0, 420, 10}},
      {"{ x = 160000, w = 100, h = 10, align = 2 }", {700, 0, 800, 10}},
      {"{ x = 160000 - 10, w = 100, h = 10 }", {790, 0, 890, 10}},
      {"{ x = 10, w = 160000, h = 10 }", {10, 0, 800, 10}},
      {"{ x = 10, w = 160000 - 10, h = 10 }", {10, 0, 790, 10}},
      {"{ x = -10, w = 20, h = 10 }", {790, 0, 810, 10}},
      {"{ x = -10, w = 20, h = 10, align = 0 }", {-10, 0, 10, 10}},
      {"{ x = 80000, w = 160000, h = 10 }", {0, 0, 800, 10}},
      {"{ x = 80000 + 10, w = 160000, h = 10 }", {20, 0, 800, 10}},
      {"{ x = 80000 - 10, w = 160000, h = 10 }", {0, 0, 780, 10}},
      {"{ x = 160000, w = -100, h = 10 }", {700, 0, 800, 10}},
      {"{ x = 300, w = -100, h = 10 }", {200, 0, 300, 10}},
      {"{ x = 400, w = 100, h = 10, align = 1 }", {350, 0, 450, 10}},
      {"{ x = 400, w = 100, h = 10, align = 2 }", {300, 0, 400, 10}},
      {"{ y = 80000, w = 10, h = 100 }", {0, 250, 10, 350}},
      {"{ y = 600, w = 10, h = 50, align = 8 }", {0, 550, 10, 600}},
      {"{ y = 300, w = 10, h = 50, align = 4 }", {0, 275, 10, 325}},
      {"{ y = 20, w = 10, h = 160000 }", {0, 20, 10, 600}},
      // Alignment needs a size; an encoded position needs one too.
      {"{ x = 400, align = 1, w = 0, h = 10 }", {400, 0, 400, 10}},
      {"{ x = 80000, w = 0, h = 10 }", {0, 0, 0, 0}},
      // Our choices for the two open combinations.
      {"{ x = 300, w = -160000, h = 10 }", {0, 0, 300, 10}},
      {"{ x = 300, w = -(160000 - 50), h = 10 }", {50, 0, 300, 10}},
      {"{ x = 160000 - 100, w = 160000, h = 10 }", {700, 0, 800, 10}},
      {"{ x = 160000 - 100, w = 160000 - 20, h = 10 }", {700, 0, 780, 10}},
  };
  for (const Case& c : cases) EXPECT_EQ(Layout(&parent, c.description), c.expected) << c.description;
}

TEST_F(WindowTreeTest, RelativeCoordinatesWaitForTheParentsSize) {
  TWindow parent;
  // Nothing changes while the parent has no size: PostInit tries again.
  EXPECT_EQ(Layout(&parent, "{ x = 80000, w = 100, h = 10 }"), TRect());
  EXPECT_EQ(Layout(&parent, "{ x = 10, w = 160000, h = 10 }"), TRect());
  EXPECT_EQ(Layout(&parent, "{ x = 10, w = 100, h = 10 }"), TRect(10, 0, 110, 10));
  // Without a parent the values stay as written.
  EXPECT_EQ(Layout(nullptr, "{ x = 80000, w = 100, h = 10 }"), TRect(80000, 0, 80100, 10));
}

TEST_F(WindowTreeTest, InitRectOnlyFillsInWhatIsStillZero) {
  TWindow parent;
  parent.SetSize(800, 600);
  auto* window = new TWindow;
  parent.AddChild(window, false);
  window->SetPosition(5, 0);
  mScript.DoLuaString("d = { x = 80000, y = 7, w = 100, h = 20, fit = true, name = 'w' }");
  std::unique_ptr<TLuaTable> table(mScript.GetGlobalTable("d"));
  TWindowStyle style(table.get());
  window->Init(&style);
  EXPECT_EQ(window->GetRect(), TRect(5, 7, 105, 27));
  EXPECT_EQ(std::string(window->GetName().CStr()), "w");
  // A child past the edges: PostInit grows to it, and the position stays.
  auto* child = new TWindow;
  window->AddChild(child, false);
  child->SetPosition(90, 10);
  child->SetSize(50, 30);
  window->PostInit(&style);
  EXPECT_EQ(window->GetRect(), TRect(5, 7, 145, 47));
}

TEST_F(WindowTreeTest, TheNewestChildIsInFrontAndHitFirst) {
  MakeRoot();
  TProbeWindow* first = Probe(root, "first", TRect(100, 100, 300, 300));
  TProbeWindow* second = Probe(root, "second", TRect(200, 200, 400, 400));
  ASSERT_EQ(root->GetChildren().front(), second);
  EXPECT_EQ(root->FindWindowAt(TPoint{250, 250}, -1), second);
  EXPECT_EQ(root->FindWindowAt(TPoint{150, 150}, -1), first);
  EXPECT_EQ(root->FindWindowAt(TPoint{10, 10}, -1), root);
  EXPECT_EQ(root->FindWindowAt(TPoint{10, 10}, 0), nullptr);
  // The scan can start behind a child.
  EXPECT_EQ(root->FindChildAt(TPoint{250, 250}, second), first);
  EXPECT_EQ(root->FindChildAt(TPoint{350, 350}, second), root);
  // Hit testing goes into children with the point in their coordinates.
  TProbeWindow* inner = Probe(first, "inner", TRect(10, 10, 20, 20));
  EXPECT_EQ(root->FindWindowAt(TPoint{115, 115}, -1), inner);
}

TEST_F(WindowTreeTest, HiddenWindowsHideTheirSubtreeFromHitTesting) {
  MakeRoot();
  TProbeWindow* panel = Probe(root, "panel", TRect(100, 100, 300, 300));
  TProbeWindow* button = Probe(panel, "button", TRect(0, 0, 50, 50));
  EXPECT_TRUE(button->IsShown());
  panel->SetFlags(panel->GetFlags() & ~kWindowShown);
  EXPECT_TRUE(button->HasFlag(kWindowShown));
  EXPECT_FALSE(button->IsShown());
  EXPECT_EQ(root->FindWindowAt(TPoint{110, 110}, -1), root);
  // A window outside any modal is not shown either.
  TWindow loose;
  EXPECT_FALSE(loose.IsShown());
}

TEST_F(WindowTreeTest, SetFlagsLeavesTheLowByteToItsOwners) {
  TWindow window;
  EXPECT_EQ(window.GetFlags(), uint32_t{kWindowShown});
  window.SetFlags(kWindowModalRoot | kWindowTakesFocus | kWindowOffscreen | kWindowGroupStart | kWindowDrawn);
  EXPECT_EQ(window.GetFlags(), uint32_t{kWindowDrawn});
  TModalWindow modal;
  modal.SetFlags(0);
  EXPECT_EQ(modal.GetFlags(), uint32_t{kWindowModalRoot | kWindowTakesFocus});
}

TEST_F(WindowTreeTest, FindChildSearchesFrontToBackDepthFirst) {
  TWindow top;
  top.SetName("x");
  auto* back = new TWindow;
  back->SetName("back");
  top.AddChild(back, false);
  auto* deep = new TWindow;
  deep->SetName("x");
  back->AddChild(deep, false);
  auto* front = new TWindow;
  front->SetName("front");
  top.AddChild(front, false);
  auto* shallow = new TWindow;
  shallow->SetName("y");
  front->AddChild(shallow, false);
  auto* deeper = new TWindow;
  deeper->SetName("y");
  back->AddChild(deeper, false);
  EXPECT_EQ(top.FindChild("x", 0), &top);
  EXPECT_EQ(back->FindChild("x", 0), nullptr);
  EXPECT_EQ(back->FindChild("x", -1), deep);
  EXPECT_EQ(top.FindChild("y", -1), shallow);
  EXPECT_EQ(top.FindChild("y", 1), nullptr);
  EXPECT_EQ(top.FindChild("nothing", -1), nullptr);
}

TEST_F(WindowTreeTest, IdStringsAreTheSerialInEightHexColumns) {
  TWindow a;
  TWindow b;
  EXPECT_EQ(b.GetSerial(), a.GetSerial() + 1);
  EXPECT_EQ(std::string(b.GetIdString().CStr()), std::string(TStr::Format("%8x", b.GetSerial()).CStr()));
  // Serial 100 reads "      64": the format pads with blanks.
  EXPECT_EQ(std::string(TStr::Format("%8x", 100).CStr()), "      64");
  EXPECT_EQ(a.GetIdString().Length(), 8);
}

TEST_F(WindowTreeTest, ScreenRectsAndPointConversionsFollowTheAncestors) {
  TWindow top;
  top.SetPosition(5, 6);
  top.SetSize(500, 500);
  auto* mid = new TWindow;
  top.AddChild(mid, false);
  mid->SetPosition(10, 20);
  mid->SetSize(100, 100);
  auto* leaf = new TWindow;
  mid->AddChild(leaf, false);
  leaf->SetPosition(1, 2);
  leaf->SetSize(3, 4);
  EXPECT_EQ(leaf->GetScreenRect(), TRect(16, 28, 19, 32));
  TPoint p{17, 29};
  leaf->ScreenToLocal(p);
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 1);
  leaf->LocalToScreen(p);
  EXPECT_EQ(p.x, 17);
  leaf->ChildToParent(p);
  EXPECT_EQ(p.x, 18);
  leaf->ParentToChild(p);
  EXPECT_EQ(p.x, 17);
}

// A refused activation undoes the insertion.
class TRefusingWindow : public TWindow {
 public:
  bool Activate() override { return false; }
};

TEST_F(WindowTreeTest, AChildThatRefusesActivationIsTakenOutAgain) {
  TWindow parent;
  auto* child = new TRefusingWindow;
  EXPECT_TRUE(parent.AddChild(child, false));
  parent.RemoveChild(child);
  EXPECT_FALSE(parent.AddChild(child, true));
  EXPECT_TRUE(parent.GetChildren().empty());
  EXPECT_EQ(child->GetParent(), nullptr);
  delete child;
}

TEST_F(WindowTreeTest, FitToChildrenGrowsButNeverShrinks) {
  TWindow parent;
  parent.SetSize(50, 500);
  auto* child = new TWindow;
  parent.AddChild(child, false);
  child->SetPosition(40, 10);
  child->SetSize(100, 20);
  parent.FitToChildren();
  EXPECT_EQ(parent.GetRect(), TRect(0, 0, 140, 500));
}

}  // namespace
}  // namespace windowtest
