#include "Framework/src/animatedbitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Framework/src/animatedbitmap_testutil.h"
#include "engine/script/message.h"
#include "engine/ui/modalwindow.h"

namespace bitmaptest {
namespace {

// --- Frames ------------------------------------------------------------------

// The frames shown one step after another, one step per 100 ms tick.
std::vector<int> ShownFrames(BitmapTest& test, AnimatedBitmap* bitmap, int steps) {
  std::vector<int> shown{bitmap->GetFrame()};
  test.Step(50);  // half a frame: every later tick of 100 ms takes one step
  for (int i = 0; i < steps; ++i) {
    test.Step(100);
    shown.push_back(bitmap->GetFrame());
    // The sprite shows the frame the bitmap says it does.
    EXPECT_EQ(bitmap->GetSprite()->GetTexture(), bitmap->GetFrames()[static_cast<size_t>(bitmap->GetFrame())]);
  }
  return shown;
}

TEST_F(BitmapTest, FramesStepInTheOrderTheAnimationModeGives) {
  WriteFrames("anim/bird_", 4);
  const struct {
    const char* mode;
    int wrapMode;
    std::vector<int> order;
    bool animatingAtEnd;
  } cases[] = {
      {"nowrap", AnimatedBitmap::kNoWrap, {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2}, true},
      {"wrap", AnimatedBitmap::kWrap, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2}, true},
      {"", AnimatedBitmap::kPlayOnce, {0, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3}, false},
      {"backwards", AnimatedBitmap::kPlayOnce, {0, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    AnimatedBitmap* bitmap =
        FromTable(std::string("{ image = 'anim/bird_', framespeed = 100, animation = '") + c.mode + "' }");
    ASSERT_EQ(bitmap->GetFrameCount(), 4);
    EXPECT_EQ(bitmap->GetWrapMode(), c.wrapMode);
    EXPECT_EQ(ShownFrames(*this, bitmap, 10), c.order);
    EXPECT_EQ(bitmap->IsAnimating(), c.animatingAtEnd);
    delete bitmap;
  }
}

TEST_F(BitmapTest, RandomFramesNeverRepeatOneAnother) {
  WriteFrames("anim/spark_", 3);
  AnimatedBitmap* bitmap = FromTable("{ image = 'anim/spark_', framespeed = 100, animation = 'random' }");
  std::vector<int> shown = ShownFrames(*this, bitmap, 300);
  for (size_t i = 1; i < shown.size(); ++i) ASSERT_NE(shown[i], shown[i - 1]) << "step " << i;
  EXPECT_EQ(std::set<int>(shown.begin(), shown.end()), (std::set<int>{0, 1, 2}));
}

// A delta takes as many steps as whole frame times fit in it.
TEST_F(BitmapTest, ALongDeltaCatchesUpStepByStep) {
  WriteFrames("anim/bird_", 4);
  WritePicture("anim/rock.png", 8, 8, 0xFF808080u);
  const struct {
    const char* what;
    std::string description;
    std::vector<int> deltas;
    int frame;
    float remaining;
  } cases[] = {
      {"three steps, 80 ms left", "{ image = 'anim/bird_', framespeed = 100, animation = 'nowrap' }", {70, 250},
       NoWrapFrame(3, 4), 80},
      {"frame time not reached", "{ image = 'anim/bird_', framespeed = 100, animation = 'nowrap' }", {40, 60}, 0, 0},
      {"no frame speed", "{ image = 'anim/bird_', animation = 'wrap' }", {500, 500}, 0, 0},
      {"a single picture", "{ image = 'anim/rock.png', framespeed = 10, animation = 'wrap' }", {500}, 0, 10},
      // Each whole frame time taken from the delta leaves it as it was:
      // the steps of one update are bounded.
      {"a frame time below the delta's precision",
       "{ image = 'anim/bird_', framespeed = 1e-30, animation = 'nowrap' }", {16},
       NoWrapFrame(AnimatedBitmap::kMaxFrameStepsPerUpdate, 4), 1e-30f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnimatedBitmap* bitmap = FromTable(c.description);
    for (int delta : c.deltas) Step(delta);
    EXPECT_EQ(bitmap->GetFrame(), c.frame);
    EXPECT_FLOAT_EQ(bitmap->GetFrameRemaining(), c.remaining);
    delete bitmap;
  }
}

// The files whose names begin with the image name and are as long as the
// first one found, in name order, skipping ".db" names.
TEST_F(BitmapTest, FrameFilesAreTheNamesSharingThePrefixAndTheLength) {
  for (const char* name : {"anim/fish_2.png", "anim/fish_1.png", "anim/fish_10.png", "anim/fish_3.png",
                           "anim/fish/deep.png", "anim/rock.png"}) {
    WritePicture(name, 4, 4, 0xFFFFFFFFu);
  }
  WriteFiles({"anim/fish_d.dbx"}, "not a picture either");
  const struct {
    const char* image;
    std::vector<std::string> frames;
  } cases[] = {
      {"anim/fish_", {"anim/fish_1.png", "anim/fish_2.png", "anim/fish_3.png"}},
      {"anim/fish_1", {"anim/fish_1.png"}},
      {"anim/rock.png", {"anim/rock.png"}},
      {"anim/ro", {"anim/rock.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    std::unique_ptr<AnimatedBitmap> bitmap(new AnimatedBitmap);
    std::unique_ptr<TLuaTable> table = Table(std::string("{ image = '") + c.image + "' }");
    bitmap->InitFromTable(*table);
    ASSERT_EQ(bitmap->GetFrames().size(), c.frames.size());
    for (size_t i = 0; i < c.frames.size(); ++i) {
      EXPECT_EQ(bitmap->GetFrames()[i], TTexture::Get(c.frames[i].c_str(), 0)) << c.frames[i];
    }
    EXPECT_TRUE(bitmap->HasFrames());
  }
  EXPECT_FALSE(Logged("FILE:animatedbitmap")) << testing::PrintToString(Log());
}

TEST_F(BitmapTest, AFrameFileThatDoesNotLoadEndsTheGame) {
  WritePicture("anim/bad_1.png", 4, 4, 0xFFFFFFFFu);
  WriteFiles({"anim/bad_2.png", "anim/bad_3.png"}, "not a picture");
  AnimatedBitmap* bitmap = FromTable("{ image = 'anim/bad_', framespeed = 100, animation = 'wrap' }");
  EXPECT_EQ(bitmap->GetFrames().size(), 1u);
  EXPECT_TRUE(Logged("ERROR:anim/bad_2.png   FILE:animatedbitmap LINE:168"));
  EXPECT_FALSE(Logged("bad_3"));
  EXPECT_EQ(mWindows->GetQueuedMessageCount(), 1);  // the quit
}

TEST_F(BitmapTest, APictureThatLoadsNeitherWayStillFadesAndMoves) {
  AnimatedBitmap* bitmap = FromTable(
      "{ image = 'anim/nowhere', framespeed = 100, x = 10, y = 20,"
      " fade = { startalpha = 0, endalpha = 1, time = 100 } }");
  EXPECT_FALSE(bitmap->HasFrames());
  EXPECT_FALSE(bitmap->IsAnimating());
  EXPECT_EQ(bitmap->GetSprite()->GetTexture(), TTexturePtr());
  EXPECT_EQ(bitmap->GetPosition().x, 10);
  EXPECT_EQ(bitmap->GetPosition().y, 20);
  EXPECT_EQ(bitmap->GetSpec().alpha, 0);
  Advance(200);
  EXPECT_EQ(bitmap->GetSpec().alpha, 1);
  // The window covers its parent whatever the picture.
  EXPECT_EQ(bitmap->GetRect(), TRect(0, 0, 800, 600));
}

// --- Children --------------------------------------------------------------------

TEST_F(BitmapTest, ChildrenAreSortedByLayerAndOnlyTheFirstAdvancesWhenAllShow) {
  WriteFrames("anim/bird_", 4);
  AnimatedBitmap* bitmap = FromTable(
      "{ children = { action = 'showall', list = {"
      "  { name = 'low', layer = -1, image = 'anim/bird_', framespeed = 100, animation = 'wrap' },"
      "  { name = 'high', layer = 2, image = 'anim/bird_', framespeed = 100, animation = 'wrap' },"
      "  { name = 'mid', layer = 0, image = 'anim/bird_', framespeed = 100, animation = 'wrap' },"
      "  { name = 'mid2', layer = 0, image = 'anim/bird_', framespeed = 100, animation = 'wrap' } } } }");
  std::vector<std::string> order;
  for (const auto& child : bitmap->GetChildren()) order.push_back(child->GetName().CStr());
  EXPECT_EQ(order, (std::vector<std::string>{"high", "mid", "mid2", "low"}));
  EXPECT_EQ(bitmap->GetCurrentChild()->GetName(), TStr("high"));
  Step(50);
  Step(100);
  Step(100);
  std::vector<int> frames;
  for (const auto& child : bitmap->GetChildren()) frames.push_back(child->GetFrame());
  EXPECT_EQ(frames, (std::vector<int>{2, 0, 0, 0}));
  // Children are drawn by their parent, not by the window tree.
  for (const auto& child : bitmap->GetChildren()) EXPECT_EQ(child->GetParent(), nullptr);
}

TEST_F(BitmapTest, AChildWhoseFramesAreFilesKeepsItsTurn) {
  WriteFrames("anim/bird_", 4);
  for (const char* action : {"random", "inturn"}) {
    SCOPED_TRACE(action);
    AnimatedBitmap* bitmap = FromTable(std::string("{ children = { action = '") + action +
                                       "', list = {"
                                       "  { name = 'a', image = 'anim/bird_', framespeed = 100, animation = 'wrap' },"
                                       "  { name = 'b', image = 'anim/bird_', framespeed = 100, animation = 'wrap' } } } }");
    Advance(2000);
    EXPECT_EQ(bitmap->GetCurrentChild()->GetName(), TStr("a"));
    EXPECT_NE(bitmap->GetCurrentChild()->GetFrame(), 0);
    EXPECT_EQ(bitmap->GetChildren()[1]->GetFrame(), 0);
    delete bitmap;
  }
}

TEST_F(BitmapTest, ChildrenWithoutAListAreAFatalError) {
  AnimatedBitmap* bitmap = FromTable("{ children = { action = 'random' } }");
  EXPECT_TRUE(Logged("ERROR:listTable   FILE:animatedbitmap LINE:497"));
  EXPECT_TRUE(bitmap->GetChildren().empty());
  Advance(100);  // nothing to update
  EXPECT_EQ(bitmap->GetCurrentChild(), nullptr);
}

// --- Pausing ---------------------------------------------------------------------

TEST_F(BitmapTest, ABitmapUnderAnotherScreenPausesUntilItIsOnTopAgain) {
  WriteFrames("anim/bird_", 4);
  AnimatedBitmap* bitmap = FromTable(
      "{ image = 'anim/bird_', framespeed = 100, animation = 'wrap',"
      "  move = { startx = 0, endx = 1000, time = 1000 } }");
  Step(50);
  Advance(100);
  const int frame = bitmap->GetFrame();
  const float x = bitmap->GetPosition().x;
  auto* dialog = new TModalWindow;
  dialog->SetName("dialog");
  mWindows->PushModal(dialog);
  mWindows->PostMessage(new TMessage(kGeneric, "", nullptr));
  mWindows->DispatchMessages();
  EXPECT_TRUE(bitmap->IsPaused());
  // Its own Update does nothing now, called or not.
  Advance(300);
  bitmap->Update();
  EXPECT_EQ(bitmap->GetFrame(), frame);
  EXPECT_EQ(bitmap->GetPosition().x, x);
  mWindows->PopModalNamed("dialog");
  mWindows->DeleteScheduledWindows();
  mWindows->DispatchMessages();
  EXPECT_FALSE(bitmap->IsPaused());
  Advance(100);
  EXPECT_NE(bitmap->GetFrame(), frame);
  EXPECT_NEAR(bitmap->GetPosition().x, x + 100, 1e-3);  // the covered span did not count
}

// --- Made by the window script ---------------------------------------------------------

TEST_F(BitmapTest, AScriptDescriptionMakesAnAnimatedBitmapWindow) {
  WriteFrames("anim/bird_", 4);
  mScript->SetCurrentModal(mRoot);
  // A style the screen pushed for its buttons, whose "rotate" is a number
  // and whose "alpha" a flag: through the style the bitmap finds them, and
  // takes only tables as its motions.
  ASSERT_TRUE(mScript->DoLuaString("gCurrentDefaultStyle = { rotate = 1, alpha = true }"));
  ASSERT_TRUE(mScript->DoLuaString(
      "AnimatedBitmap{ name = 'bird', image = 'anim/bird_', x = 120, y = 80, framespeed = 100,"
      " animation = 'wrap', tint = { 1, 0, 0, 1 }, layer = 5,"
      " move = { startx = 120, starty = 80, endx = 220, endy = 80, time = 1000, wrap = false } }()"));
  mScript->SetCurrentModal(nullptr);
  auto* bitmap = KindCast<AnimatedBitmap>(mRoot->FindChild("bird", 1));
  ASSERT_NE(bitmap, nullptr);
  EXPECT_STREQ(bitmap->GetClassName(), "AnimatedBitmap");
  EXPECT_EQ(bitmap->GetFrameCount(), 4);
  EXPECT_EQ(bitmap->GetPosition().x, 120);
  EXPECT_EQ(bitmap->GetPosition().y, 80);
  EXPECT_EQ(bitmap->GetRect(), TRect(0, 0, 800, 600));
  // The window form leaves the tint and the layer alone.
  EXPECT_EQ(bitmap->GetSpec().colour.g, 1);
  EXPECT_EQ(bitmap->GetSprite()->GetLayer(), 0);
  Step(50);
  Advance(500);
  EXPECT_EQ(bitmap->GetFrame(), 1);
  EXPECT_NEAR(bitmap->GetPosition().x, 120 + 100 * 0.5f, 1.5);
  EXPECT_EQ(bitmap->GetTransform()->rotation, 0);
  EXPECT_EQ(bitmap->GetSpec().alpha, 1);
}


// --- Drawing ---------------------------------------------------------------------

namespace drawn {

constexpr uint32_t kBlack = 0x000000;

int Channel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }
// `src` drawn at opacity `a` over `dst`, channel by channel.
uint32_t Blend(uint32_t dst, uint32_t src, double a) {
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const double v = Channel(src, shift) * a + Channel(dst, shift) * (1 - a);
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}
// Whether two colours differ by at most `tolerance` in every channel.
bool Near(uint32_t a, uint32_t b, int tolerance = 3) {
  for (int shift : {16, 8, 0}) {
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
  }
  return true;
}

}  // namespace drawn

class BitmapDrawTest : public BitmapTest {
 protected:
  void SetUp() override {
    BitmapTest::SetUp();
    if (HasFatalFailure()) return;
    mRoot->SetFillColor(TColor{0, 0, 0, 1});
    const struct {
      const char* name;
      int w, h;
      uint32_t rgb;
    } pictures[] = {{"pic/red.png", 40, 40, windowtest::kRed},   {"pic/green.png", 60, 60, windowtest::kGreen},
                    {"pic/blue.png", 20, 20, windowtest::kBlue}, {"pic/yellow.png", 10, 10, windowtest::kYellow},
                    {"pic/white.png", 40, 40, 0xFFFFFF},         {"pic/small.png", 20, 20, windowtest::kRed},
                    {"pic/wide.png", 20, 10, windowtest::kRed}};
    for (const auto& p : pictures) WritePicture(p.name, p.w, p.h, 0xFF000000u | p.rgb);
    WritePicture("pic/ghost.png", 40, 40, 0x80FFFFFFu);  // white at half opacity
  }
  // The screen after a step long enough for the next frame.
  void DrawAfter(int ms) {
    Advance(ms);
    Render();
  }
};

// Children shown together: negative layers behind the picture, the others
// in front, and on each side the greater layer first (so drawn over).
// Children shown one at a time: the current one in front whatever its layer.
TEST_F(BitmapDrawTest, ChildrenDrawAroundThePictureByLayer) {
  const struct {
    const char* action;
    uint32_t centre, picture, ring, outside;
  } cases[] = {
      {"showall", windowtest::kBlue, windowtest::kRed, windowtest::kGreen, drawn::kBlack},
      {"inturn", windowtest::kYellow, windowtest::kRed, drawn::kBlack, drawn::kBlack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    AnimatedBitmap* bitmap = FromTable(std::string("{ image = 'pic/red.png', x = 200, y = 200, flags = 5,") +
                                       " children = { action = '" + c.action +
                                       "', list = {"
                                       "  { image = 'pic/green.png', flags = 5, layer = -1 },"
                                       "  { image = 'pic/yellow.png', flags = 5, layer = 2 },"
                                       "  { image = 'pic/blue.png', flags = 5, layer = 1 } } } }");
    DrawAfter(20);
    EXPECT_EQ(Pixel(200, 200), c.centre);
    EXPECT_EQ(Pixel(185, 200), c.picture);
    EXPECT_EQ(Pixel(175, 200), c.ring);
    EXPECT_EQ(Pixel(165, 200), c.outside);
    delete bitmap;
  }
}

// A child shown singly is drawn behind the picture and again in front of it,
// so a half-transparent child shows with doubled opacity.
TEST_F(BitmapDrawTest, AChildShownSinglyIsDrawnTwice) {
  using drawn::Blend;
  const uint32_t white = 0xFFFFFF;
  const struct {
    const char* action;
    uint32_t ring, centre;
  } cases[] = {
      {"showall", Blend(drawn::kBlack, white, 0.5), windowtest::kRed},
      {"inturn", Blend(Blend(drawn::kBlack, white, 0.5), white, 0.5), Blend(windowtest::kRed, white, 0.5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    AnimatedBitmap* bitmap = FromTable(std::string("{ image = 'pic/small.png', x = 300, y = 200, flags = 5,") +
                                       " children = { action = '" + c.action +
                                       "', list = {"
                                       "  { image = 'pic/ghost.png', flags = 5, layer = -5 }"
                                       " } } }");
    DrawAfter(20);
    EXPECT_TRUE(drawn::Near(Pixel(285, 200), c.ring)) << std::hex << Pixel(285, 200) << " " << c.ring;
    EXPECT_TRUE(drawn::Near(Pixel(300, 200), c.centre)) << std::hex << Pixel(300, 200) << " " << c.centre;
    delete bitmap;
  }
}

// Half-way through a frame of a cross-faded animation both frames show.
TEST_F(BitmapDrawTest, CrossfadeBlendsTheShownFrameWithTheNext) {
  using drawn::Blend;
  WritePicture("cf/f_1.png", 20, 20, 0xFFFF0000u);
  WritePicture("cf/f_2.png", 20, 20, 0xFF0000FFu);
  const uint32_t red = windowtest::kRed, blue = windowtest::kBlue;
  const struct {
    const char* keys;
    uint32_t expected;
  } cases[] = {
      // w = 0.5: the next frame at w, the shown one at 1 - w over it.
      {"framespeed = 100, crossfade = true", Blend(Blend(drawn::kBlack, blue, 0.5), red, 0.5)},
      // The next frame opaque, the shown one fading out over it.
      {"framespeed = 100, crossfade = true, overlayfade = true", Blend(blue, red, 0.5)},
      {"framespeed = 100", red},
      {"crossfade = true", red},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    AnimatedBitmap* bitmap =
        FromTable(std::string("{ image = 'cf/f_', x = 500, y = 100, animation = 'wrap', ") + c.keys + " }");
    DrawAfter(50);
    EXPECT_EQ(bitmap->GetFrame(), 0);
    EXPECT_TRUE(drawn::Near(Pixel(510, 110), c.expected)) << std::hex << Pixel(510, 110) << " " << c.expected;
    EXPECT_FLOAT_EQ(bitmap->GetSpec().alpha, 1.0f);  // restored after the two draws
    delete bitmap;
  }
}

// The picture's centre point from "flags" (horizontal 0/1/2 plus vertical
// 0/4/8) or from "xcenter"/"ycenter"; (x, y) is where that point lands.
TEST_F(BitmapDrawTest, ThePictureIsPlacedByItsCentrePoint) {
  const struct {
    const char* keys;
    int cx, cy;  // the centre point in the 20 x 10 picture
  } cases[] = {
      {"flags = 0", 0, 0},  {"flags = 5", 10, 5},   {"flags = 10", 20, 10},
      {"flags = 2", 20, 0}, {"flags = 8", 0, 10},   {"flags = 10, xcenter = 5, ycenter = 3", 5, 3},
      {"flags = 3", 0, 0},  {"flags = 16 + 5", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    AnimatedBitmap* bitmap = FromTable(std::string("{ image = 'pic/wide.png', x = 100, y = 100, ") + c.keys + " }");
    DrawAfter(20);
    const int left = 100 - c.cx, top = 100 - c.cy;
    EXPECT_EQ(Pixel(left + 1, top + 1), windowtest::kRed);
    EXPECT_EQ(Pixel(left + 18, top + 8), windowtest::kRed);
    EXPECT_EQ(Pixel(left - 2, top + 1), drawn::kBlack);
    EXPECT_EQ(Pixel(left + 1, top - 2), drawn::kBlack);
    EXPECT_EQ(Pixel(left + 22, top + 8), drawn::kBlack);
    delete bitmap;
  }
}

// A bitmap made as a window by a screen's script draws its picture on the
// next frame, placed as the table form places it: on the root, and alone
// in a screen just swapped in, whose cleared modal has no size until the
// script fits it to what it made.
TEST_F(BitmapDrawTest, AWindowMadeByTheScriptDrawsItsPicture) {
  const struct {
    const char* keys;
    bool swapped;
    int left, top;  // of the 20 x 10 picture on the screen
  } cases[] = {
      {"x = 100, y = 100", false, 100, 100},
      {"x = 400, y = 300, flags = 5", false, 390, 295},
      {"x = 100, y = 100", true, 100, 100},
      {"x = 400, y = 300, flags = 5", true, 390, 295},
      {"x = 0, y = 0, w = 800, h = 600", true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + (c.swapped ? " in a swapped screen" : " on the root"));
    TWindow* parent = mRoot;
    if (c.swapped) {
      auto* screen = new TModalWindow;
      screen->SetName("swapped");
      mWindows->PushModal(screen);
      ASSERT_TRUE(mScript->DoLuaString("ClearModalChildren()"));
      ASSERT_EQ(screen->GetWidth(), 0);
      parent = screen;
    }
    mScript->SetCurrentModal(parent);
    ASSERT_TRUE(mScript->DoLuaString(
        (std::string("AnimatedBitmap{ name = 'free', image = 'pic/wide.png', ") + c.keys + " }() DoFitToChildren()")
            .c_str()));
    mScript->SetCurrentModal(nullptr);
    TWindow* bitmap = parent->FindChild("free", 1);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetRect(), TRect(0, 0, 800, 600));
    DrawAfter(20);
    EXPECT_EQ(Pixel(c.left + 1, c.top + 1), windowtest::kRed);
    EXPECT_EQ(Pixel(c.left + 18, c.top + 8), windowtest::kRed);
    EXPECT_EQ(Pixel(c.left + 22, c.top + 5), drawn::kBlack);
    if (c.swapped) {
      mWindows->PopModalNamed("swapped");
      mWindows->DeleteScheduledWindows();
    } else {
      mRoot->RemoveChild(bitmap);
      delete bitmap;
    }
  }
}

// One bitmap with everything at once: two frames stepping, a path, and two
// children (one spinning, one fading) carried along. At chosen times the
// positions, the frame, the turn and the opacity are those computed here,
// and the pixels show them.
TEST_F(BitmapDrawTest, ChildrenFramesPathSpinAndFadeTogether) {
  WritePicture("dot/f_1.png", 10, 10, 0xFFFF0000u);
  WritePicture("dot/f_2.png", 10, 10, 0xFF00FF00u);
  WriteFiles({"paths/square.txt"}, "100,100,300,100,300,300");
  AnimatedBitmap* bitmap = FromTable(
      "{ image = 'dot/f_', flags = 5, framespeed = 200, animation = 'wrap',"
      "  path = { filename = 'paths/square.txt', duration = 2000, loop = false },"
      "  children = { action = 'showall', list = {"
      "    { name = 'spinner', image = 'pic/blue.png', x = 40, flags = 5, layer = 1,"
      "      rotate = { rotation = 1, duration = 1000 } },"
      "    { name = 'shade', image = 'pic/white.png', x = -50, flags = 5, layer = 1,"
      "      fade = { startalpha = 1, endalpha = 0, time = 1000 } } } } }");
  ASSERT_EQ(bitmap->GetChildren().size(), 2u);
  AnimatedBitmap* spinner = bitmap->GetChildren()[0].get();
  AnimatedBitmap* shade = bitmap->GetChildren()[1].get();
  // Only the first child is advanced; the second keeps its tween running.
  EXPECT_EQ(spinner->GetName(), TStr("spinner"));
  const uint32_t t0 = Now() + 10;  // the tweens begin with the first tick
  for (uint32_t at : {300u, 700u, 1300u, 1900u}) {
    SCOPED_TRACE(at);
    Advance(static_cast<int>(at + t0 - Now()));
    Render();
    // The path: 200 px to the right in the first second, then 200 px down.
    const float along = 200.0f * std::min<float>(at, 1000) / 1000.0f;
    const float down = at > 1000 ? 200.0f * (at - 1000) / 1000.0f : 0.0f;
    const float x = 100 + along, y = 100 + down;
    EXPECT_NEAR(bitmap->GetPosition().x, x, 1e-2);
    EXPECT_NEAR(bitmap->GetPosition().y, y, 1e-2);
    // Frames of 200 ms, counted from the tick before the tweens began; a
    // step comes once the deltas exceed the frame time.
    const int frame = static_cast<int>((at + 10 - 1) / 200) % 2;
    EXPECT_EQ(bitmap->GetFrame(), frame);
    EXPECT_EQ(Pixel(static_cast<int>(x), static_cast<int>(y)), frame == 0 ? windowtest::kRed : windowtest::kGreen);
    // The spinner: one turn a second, begun in the first tick.
    if (at < 1000) {
      EXPECT_NEAR(spinner->GetTransform()->rotation, at / 1000.0f, 1e-4);
    }
    EXPECT_EQ(Pixel(static_cast<int>(x) + 40, static_cast<int>(y)), windowtest::kBlue);
    // The shade fades out over its first second.
    const float alpha = at >= 1000 ? 0.0f : 1.0f - at / 1000.0f;
    EXPECT_NEAR(shade->GetSpec().alpha, alpha, 1e-4);
    EXPECT_TRUE(drawn::Near(Pixel(static_cast<int>(x) - 50, static_cast<int>(y)),
                            drawn::Blend(drawn::kBlack, 0xFFFFFF, alpha)));
  }
}


// --- Animated textures ---------------------------------------------------------------

// With an animation of two 8 x 8 frames on one atlas, "anim/flap.xml"
// beside "anim/flap.png": the first frame red, the second green.
class AnimationBitmapTest : public BitmapDrawTest {
 protected:
  void SetUp() override {
    BitmapDrawTest::SetUp();
    if (HasFatalFailure()) return;
    WriteFiles({"anim/flap.xml"},
               "<sequence name=\"flap\"><img w=\"16\" h=\"8\" name=\"flap.png\"/><framelist>"
               "<frame x=\"0\" y=\"0\" w=\"8\" h=\"8\" name=\"a\"/>"
               "<frame x=\"8\" y=\"0\" w=\"8\" h=\"8\" name=\"b\"/>"
               "</framelist></sequence>");
    mFolder.Write("assets/anim/flap.png", "");
    WritePictureFile(mFolder.Path("assets/anim/flap.png"), 16, 8,
                     [](int x, int) { return x < 8 ? 0xFFFF0000u : 0xFF00FF00u; });
    BuildFileMap();
  }
};

// An animated texture steps when the delta reaches the frame time (a file
// list only when it passes it), and marks each return to its first frame.
TEST_F(AnimationBitmapTest, AnAnimatedTextureStepsAndMarksTheEndOfEachCycle) {
  WriteFrames("anim/bird_", 2);
  const struct {
    const char* image;
    const char* mode;
    bool texture;
    std::vector<int> frames;
    std::vector<bool> cycles;
  } cases[] = {
      {"anim/flap", "wrap", true, {1, 0, 1, 0}, {false, true, false, true}},
      {"anim/flap", "nowrap", true, {1, 0, 1, 0}, {false, true, false, true}},
      {"anim/flap", "", true, {1, 1, 1, 1}, {false, false, false, false}},
      {"anim/bird_", "wrap", false, {0, 1, 0, 1}, {false, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " " + c.mode);
    AnimatedBitmap* bitmap =
        FromTable(std::string("{ image = '") + c.image + "', framespeed = 100, animation = '" + c.mode + "' }");
    EXPECT_EQ(bitmap->IsAnimatedTexture(), c.texture);
    EXPECT_EQ(bitmap->GetFrameCount(), 2);
    EXPECT_EQ(bitmap->GetFrames().empty(), c.texture);
    std::vector<int> frames;
    std::vector<bool> cycles;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      Step(100);
      frames.push_back(bitmap->GetFrame());
      cycles.push_back(bitmap->IsCycleDone());
      if (c.texture) {
        EXPECT_EQ(bitmap->GetSprite()->GetFrame(), bitmap->GetFrame());
      }
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(cycles, c.cycles);
    delete bitmap;
  }
}

// Children shown in turn hand over when the shown one ends a cycle of its
// animation, after the pause; meanwhile none of them advances.
TEST_F(AnimationBitmapTest, ChildrenTakeTurnsAtTheEndOfEachCycle) {
  AnimatedBitmap* bitmap = FromTable(
      "{ children = { mindelay = 300, maxdelay = 300, list = {"
      "  { name = 'a', image = 'anim/flap', x = 100, y = 100, framespeed = 100, animation = 'wrap' },"
      "  { name = 'b', image = 'anim/flap', x = 300, y = 100, framespeed = 100, animation = 'wrap' } } } }");
  AnimatedBitmap* a = bitmap->GetChildren()[0].get();
  AnimatedBitmap* b = bitmap->GetChildren()[1].get();
  ASSERT_EQ(bitmap->GetCurrentChild(), a);
  int cycleEnd = -1, handOver = -1;
  for (int tick = 1; tick <= 120 && handOver < 0; ++tick) {
    const int aFrame = a->GetFrame(), bFrame = b->GetFrame();
    Step(10);
    if (cycleEnd < 0 && a->IsCycleDone()) cycleEnd = tick;
    if (bitmap->GetCurrentChild() == b) {
      handOver = tick;
    } else if (cycleEnd >= 0 && tick > cycleEnd) {
      EXPECT_EQ(a->GetFrame(), aFrame) << "tick " << tick;  // waiting
    }
    if (handOver < 0) {
      EXPECT_EQ(b->GetFrame(), bFrame) << "tick " << tick;
    }
  }
  // Two frames of 100 ms, then the pause.
  EXPECT_EQ(cycleEnd, 2 * 100 / 10);
  EXPECT_EQ(handOver, cycleEnd + 300 / 10);
  // Only the shown child is drawn.
  DrawAfter(20);
  EXPECT_EQ(Pixel(304, 104), windowtest::kRed);
  EXPECT_EQ(Pixel(104, 104), drawn::kBlack);
  Advance(100);
  Render();
  EXPECT_EQ(Pixel(304, 104), windowtest::kGreen);
  EXPECT_EQ(b->GetFrame(), 1);
}

}  // namespace
}  // namespace bitmaptest
