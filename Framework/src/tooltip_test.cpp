#include "Framework/src/tooltip.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Framework/src/gamewidgettest_testutil.h"
#include "Framework/src/tween/tweentest_testutil.h"

namespace gamewidgettest {
namespace {

using windowtest::kRed;

using windowtest::kBlue;

// The owner as the scene screens are: a full-screen window that paints a
// red target and, each frame, shows the tip while the pointer rests on the
// target and hides it otherwise, then updates and draws it.
class TipOwner : public TWindow {
 public:
  TipOwner(ToolTip* tip, const TRect& target) : mTip(tip), mTarget(target) { SetSize(800, 600); }
  bool OnMouseMove(const TPoint& point) override {
    mouse = point;
    return true;
  }
  bool Update() override {
    if (!follow) {
      // The test shows and hides the tip itself.
    } else if (mouse.x >= mTarget.left && mouse.x < mTarget.right && mouse.y >= mTarget.top && mouse.y < mTarget.bottom) {
      mTip->Show(text, mouse);
    } else {
      mTip->Hide(false);
    }
    mTip->Update();
    return true;
  }
  void Draw() override {
    TRenderer::Existing()->FillRect(mTarget, windowtest::ColorOf(kRed));
    mTip->Draw();
  }
  TPoint mouse{-1, -1};
  TStr text = "ab";
  bool follow = true;

 private:
  ToolTip* mTip;
  TRect mTarget;
};

// Tips of white text in the test font (letters 4 pixels wide at size 20)
// over a box with borders of 4 and 2.
class ToolTipTest : public GameWidgetTest {
 protected:
  static constexpr int kWait = 500, kVisible = 1000, kFade = 200;

  std::unique_ptr<ToolTip> MakeTip(const std::string& extra = "", const std::string& font =
                                                                      "font = { 'fonts/test.mvec', 20, { 1, 1, 1, 1 } }") {
    const std::string table = "gTip = { alphascrimmax = 0.5, borderwidth = 4, borderheight = 2, timeinitialwait = " +
                              std::to_string(kWait) + ", timevisible = " + std::to_string(kVisible) +
                              ", timefade = " + std::to_string(kFade) +
                              ", minx = 0, miny = 0, maxx = 800, maxy = 600, w = 200, h = 40, " + font + ", " + extra +
                              " }";
    EXPECT_TRUE(script->DoLuaString(table.c_str())) << table;
    std::unique_ptr<TLuaTable> description(script->GetGlobalTable("gTip"));
    return std::make_unique<ToolTip>(description.get());
  }
  TipOwner* Own(ToolTip* tip, const TRect& target) {
    auto* owner = new TipOwner(tip, target);
    modal->AddChild(owner, true);
    return owner;
  }
  // Ticks until the tip is in the state, at most `limit`; answers the ticks.
  int TicksUntil(ToolTip* tip, int state, int limit = 400) {
    for (int i = 1; i <= limit; ++i) {
      Tick();
      if (tip->GetState() == state) return i;
    }
    return -1;
  }
};

TEST_F(ToolTipTest, TheTipFadesInOverItsTargetAfterTheWaitStaysAndFadesOut) {
  std::unique_ptr<ToolTip> tip = MakeTip("position = 10");
  TipOwner* owner = Own(tip.get(), TRect(300, 300, 500, 400));
  Send(kEventMouseMove, 320, 320);
  // 16 ms a frame: the wait is counted until it has reached 500 ms.
  const int waitTicks = (kWait + DeltaTime::kTickMs - 1) / DeltaTime::kTickMs;
  for (int i = 0; i < waitTicks; ++i) {
    Tick();
    ASSERT_EQ(tip->GetState(), ToolTip::kHidden) << i;
  }
  Draw();
  EXPECT_EQ(Pixel(330, 330), kRed);
  Tick();
  ASSERT_EQ(tip->GetState(), ToolTip::kFadingIn);
  EXPECT_EQ(tip->GetText(), TStr("ab"));
  // Below and to the right of the point: two letters of 4 pixels, the box
  // 4 wider on each side and 2 taller.
  const TRect text = tip->GetTextSprite()->GetTextRect(TDrawSpec());
  const int w = text.right - text.left, h = text.bottom - text.top;
  const int x = 320 + w + 8 - w / 2 - 4, y = 320 + h + 4 - h / 2 - 2;
  EXPECT_EQ(tip->GetCentre(), TVec2(x, y));
  EXPECT_EQ(tip->GetBox(), TRect(x - 4 - w / 2, y - 2 - h / 2, x + 4 + w / 2, y + 2 + h / 2));

  // The fade follows the tweening curve from 0 to 1; the box follows the
  // alpha the owner's update finds, the one of the frame before.
  for (int j = 1; j * DeltaTime::kTickMs < kFade; ++j) {
    const float before = tip->GetAlpha();
    Tick();
    const double expected = tweentest::Progress(static_cast<uint32_t>(j * DeltaTime::kTickMs), 0, kFade, ToolTip::kEasing);
    EXPECT_NEAR(tip->GetAlpha(), expected, 1e-4) << j;
    EXPECT_EQ(TColor32(tip->GetBoxColour(2)).GetAlpha(), static_cast<int>(before * 255.0f * 0.5f)) << j;
  }
  ASSERT_EQ(TicksUntil(tip.get(), ToolTip::kShown, 2), 1);
  const uint32_t shownAt = clock->GetNow();
  EXPECT_FLOAT_EQ(tip->GetAlpha(), 1.0f);
  Tick();
  Draw();
  // The box darkens the target to half; the text is white.
  const TRect box = tip->GetBox();
  const uint32_t dark = Pixel(box.left + 1, box.top + 1);
  EXPECT_NEAR(static_cast<int>(dark >> 16), 128, 2);
  EXPECT_EQ(dark & 0xFFFF, 0u);
  EXPECT_GT(Count(box, kWhite), 2 * 16);
  EXPECT_EQ(Pixel(box.right + 2, box.bottom + 2), kRed);

  // After the visible time (counted up to the frame before) it fades out
  // and stays away while the pointer stays.
  uint32_t counted = 0, before = 0;
  for (int i = 0; i < 200 && tip->GetState() == ToolTip::kShown; ++i) {
    before = counted;
    counted = clock->GetNow() - shownAt;
    Tick();
  }
  ASSERT_EQ(tip->GetState(), ToolTip::kFadingOut);
  EXPECT_GE(counted, static_cast<uint32_t>(kVisible));
  EXPECT_LT(before, static_cast<uint32_t>(kVisible));
  EXPECT_TRUE(tip->IsBlocked());
  ASSERT_GT(TicksUntil(tip.get(), ToolTip::kHidden), 0);
  EXPECT_FLOAT_EQ(tip->GetAlpha(), 0.0f);
  for (int i = 0; i < 100; ++i) Tick();
  EXPECT_EQ(tip->GetState(), ToolTip::kHidden);
  Draw();
  EXPECT_EQ(Pixel(box.left + 1, box.top + 1), kRed);

  // Leaving lets it come back after the wait.
  Send(kEventMouseMove, 100, 100);
  Tick();
  EXPECT_FALSE(tip->IsBlocked());
  Send(kEventMouseMove, 330, 330);
  EXPECT_EQ(TicksUntil(tip.get(), ToolTip::kFadingIn), waitTicks + 1);
  // Leaving during the fade-in fades it out from where it was.
  Tick();
  const float part = tip->GetAlpha();
  EXPECT_GT(part, 0.0f);
  Send(kEventMouseMove, 100, 100);
  Tick();
  EXPECT_EQ(tip->GetState(), ToolTip::kFadingOut);
  EXPECT_LE(tip->GetAlpha(), part);
  EXPECT_GT(TicksUntil(tip.get(), ToolTip::kHidden), 0);
  Tick();  // spent callbacks go at the owner's next update
  EXPECT_EQ(tip->GetCallBackCount(), 0);
  owner->mouse = TPoint{-1, -1};
}

// An owner drawing in a window lower on the screen (as the scene's bar is)
// hands the tip screen points: the text comes up inside the box, and the
// box stands whole even where it reaches above the owner's window.
TEST_F(ToolTipTest, ATipOfAWindowLowerOnTheScreenShowsItsTextInItsBox) {
  std::unique_ptr<ToolTip> tip = MakeTip();  // above and to the left of the point
  TipOwner* owner = Own(tip.get(), TRect(0, 0, 800, 100));
  owner->SetPosition(0, 500);
  owner->SetSize(800, 100);
  owner->follow = false;
  tip->GetTextSprite()->SetText("abababab");
  const int textHeight = tip->GetTextSprite()->GetTextRect(TDrawSpec()).Height();
  const TPoint point{400, 500 + textHeight / 2};
  for (int i = 0; i < 200 && tip->GetState() != ToolTip::kShown; ++i) {
    tip->Show("abababab", point);
    Tick();
  }
  ASSERT_EQ(tip->GetState(), ToolTip::kShown);
  Draw();
  const TRect box = tip->GetBox();
  ASSERT_LT(box.top, 500);
  ASSERT_GT(box.bottom, 500);
  EXPECT_GT(Count(box, kWhite), 8 * 16);
  // The text's upper half stands above the window's top, uncut; the box
  // darkens the owner's red.
  EXPECT_GT(Count(TRect(box.left, box.top, box.right, 500), kWhite), 8 * 4);
  EXPECT_NE(Pixel(box.left + 1, 501), kRed);
  EXPECT_EQ(Pixel(box.left + 1, box.bottom + 3), kRed);
}

TEST_F(ToolTipTest, TheBoxIsPlacedByThePlacementBitsInsideTheLimits) {
  std::unique_ptr<ToolTip> probe = MakeTip();
  probe->GetTextSprite()->SetText("ab");
  const TRect text = probe->GetTextSprite()->GetTextRect(TDrawSpec());
  const int w = text.right - text.left, h = text.bottom - text.top;
  const int bw = 4 + w / 2, bh = 2 + h / 2;  // from the centre to the box's edges
  struct Case {
    int position;
    TPoint point;
    int left, top;  // the box's corner
  };
  const Case cases[] = {
      {0, {400, 300}, 400 - 8 - w, 300 - 4 - h},  // left of and above the point
      {10, {400, 300}, 400 + w % 2, 300 + h % 2},  // right of and below it
      {5, {400, 300}, 400 - bw, 300 - bh},         // centred both ways
      {2, {790, 300}, 800 - 2 * bw, 300 - 4 - h},  // right, held in by max x
      {8, {400, 595}, 400 - 8 - w, 600 - 2 * bh},  // below, held in by max y
      {0, {3, 2}, 0, 0},                           // left and above, held in by the minimums
      {5, {2, 598}, 0, 600 - 2 * bh},              // centred, pushed in from both sides
      {5, {797, 1}, 800 - 2 * bw, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.position) + " at " + std::to_string(c.point.x) + "," + std::to_string(c.point.y));
    std::unique_ptr<ToolTip> tip = MakeTip("position = " + std::to_string(c.position) + ", timeinitialwait = 0");
    tip->Show("ab", c.point);
    ASSERT_EQ(tip->GetState(), ToolTip::kFadingIn);
    EXPECT_EQ(tip->GetBox(), TRect(c.left, c.top, c.left + 2 * bw, c.top + 2 * bh));
    EXPECT_EQ(tip->GetCentre(), TVec2(c.left + bw, c.top + bh));
  }
}

TEST_F(ToolTipTest, AnotherTextFadesTheTipOutAndStartsTheWaitAgain) {
  std::unique_ptr<ToolTip> tip = MakeTip("position = 10");
  TipOwner* owner = Own(tip.get(), TRect(300, 300, 500, 400));
  Send(kEventMouseMove, 320, 320);
  ASSERT_GT(TicksUntil(tip.get(), ToolTip::kShown), 0);
  owner->text = "cd";
  Tick();
  EXPECT_EQ(tip->GetState(), ToolTip::kFadingOut);
  ASSERT_GT(TicksUntil(tip.get(), ToolTip::kHidden), 0);
  const int waitTicks = (kWait + DeltaTime::kTickMs - 1) / DeltaTime::kTickMs;
  EXPECT_EQ(TicksUntil(tip.get(), ToolTip::kFadingIn), waitTicks + 1);
  EXPECT_EQ(tip->GetText(), TStr("cd"));
  EXPECT_EQ(tip->GetTextSprite()->GetText(), TStr("cd"));
}

// Hidden at once halfway through the fade-in, the tip stays hidden when
// the fade would have ended, and draws nothing.
TEST_F(ToolTipTest, AnImmediateHideDuringTheFadeInKeepsTheTipHidden) {
  std::unique_ptr<ToolTip> tip = MakeTip("position = 10, timeinitialwait = 0");
  TipOwner* owner = Own(tip.get(), TRect(300, 300, 500, 400));
  Send(kEventMouseMove, 320, 320);
  Tick();
  ASSERT_EQ(tip->GetState(), ToolTip::kFadingIn);
  for (int i = 0; i < 5; ++i) Tick();
  const TRect box = tip->GetBox();
  tip->Hide(true);
  EXPECT_EQ(tip->GetState(), ToolTip::kHidden);
  EXPECT_TRUE(tip->IsBlocked());
  EXPECT_FALSE(tweens->HasSequence(tip.get()));
  for (int i = 0; i < 30; ++i) Tick();
  EXPECT_EQ(tip->GetState(), ToolTip::kHidden);
  Draw();
  EXPECT_EQ(Pixel(box.left + 1, box.top + 1), kRed);
  EXPECT_EQ(Count(box, kWhite), 0);
  // A hidden tip's box no longer follows its alpha.
  const uint32_t colour = tip->GetBoxColour(0);
  tip->GetTextSprite()->GetParent()->GetSpec().alpha = 0.25f;
  tip->Update();
  EXPECT_EQ(tip->GetBoxColour(0), colour);
  // The pointer leaving and coming back brings it up again.
  Send(kEventMouseMove, 100, 100);
  Tick();
  Send(kEventMouseMove, 320, 320);
  EXPECT_EQ(TicksUntil(tip.get(), ToolTip::kShown), kFade / DeltaTime::kTickMs + 2);
  Tick();
  EXPECT_EQ(tip->GetCallBackCount(), 0);
  owner->mouse = TPoint{-1, -1};
}

TEST_F(ToolTipTest, ATipWithoutAFontReportsItAndNeverShows) {
  std::unique_ptr<ToolTip> tip = MakeTip("position = 10, timeinitialwait = 0", "nofont = 1");
  EXPECT_EQ(LogLinesWith("ERROR:fontTable   FILE:tooltip LINE:57").size(), 1u);
  EXPECT_FALSE(tip->HasText());
  Own(tip.get(), TRect(300, 300, 500, 400));
  Send(kEventMouseMove, 320, 320);
  for (int i = 0; i < 40; ++i) Tick();
  EXPECT_EQ(tip->GetState(), ToolTip::kHidden);
  Draw();
  EXPECT_EQ(Pixel(320, 320), kRed);
}

// A blue shadow 3 pixels right and down behind the white text.
TEST_F(ToolTipTest, TheShadowDrawsBehindTheTextAtItsThickness) {
  std::unique_ptr<ToolTip> tip = MakeTip(
      "position = 10, timeinitialwait = 0, timefade = 0, alphascrimmax = 0, dropshadowthickness = 3,"
      " fontdropshadow = { 'fonts/test.mvec', 20, { 0, 0, 1, 1 } }");
  ASSERT_NE(tip->GetShadowSprite(), nullptr);
  EXPECT_EQ(tip->GetShadowSprite()->GetParent(), tip->GetTextSprite()->GetParent());
  Own(tip.get(), TRect(0, 0, 1, 1))->follow = false;
  tip->Show("ab", {300, 300});
  Tick();
  Tick();
  ASSERT_EQ(tip->GetState(), ToolTip::kShown);
  EXPECT_EQ(tip->GetShadowSprite()->GetText(), TStr("ab"));
  Draw();
  const TRect box = tip->GetBox();
  const TRect wide(box.left - 10, box.top - 10, box.right + 10, box.bottom + 10);
  const int white = Count(wide, kWhite);
  const int blue = Count(wide, kBlue);
  EXPECT_GT(white, 2 * 16);
  EXPECT_GT(blue, 3);
  EXPECT_LT(blue, white);
}

TEST_F(ToolTipTest, ATipTakesItsFadeWithItWhenItGoes) {
  std::unique_ptr<ToolTip> tip = MakeTip("timeinitialwait = 0");
  tip->Show("ab", {300, 300});
  ASSERT_TRUE(tweens->HasSequence(tip.get()));
  ASSERT_EQ(tweens->GetSequenceCount(), 1);
  tip.reset();
  EXPECT_EQ(tweens->GetSequenceCount(), 0);
  for (int i = 0; i < 20; ++i) Tick();  // nothing left to tell
}

}  // namespace
}  // namespace gamewidgettest
