#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/graphics/cursorthread.h"
#include "engine/graphics/display/dxcontext.h"
#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/texturetest_testutil.h"
#include "engine/platform/systemcursor.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/sync.h"

using namespace dx;
using displaytest::FrontEndTest;

namespace {

constexpr uint32_t kMagenta = 0xFFFF00FF;

// The background every frame of these tests paints: a pattern, so that a
// background put back in the wrong place shows.
uint32_t Background(int x, int y) { return static_cast<uint32_t>((x * 7) ^ (y * 13)) & 0xFFFFFF; }

class CursorTest : public FrontEndTest {
 protected:
  void TearDown() override {
    StopCursorThread(record());
    FrontEndTest::TearDown();
  }
  TDXContext* Context() { return handler->GetContext(); }

  // A plain cursor picture as the loader makes one, painted by `paint`.
  template <class Painter>
  TTexturePtr Image(int width, int height, bool alpha, Painter paint) {
    TTexturePtr image = TTexture::CreateNamed(TStr());
    image->GetData()->SetFlag(kTexturePlainSurface, true);
    image->GetData()->SetFlag(kTextureAlpha, alpha);
    EXPECT_TRUE(image->GetData()->CreateSurface(static_cast<unsigned>(width), static_cast<unsigned>(height), true));
    Paint(image, paint);
    return image;
  }
  // A screen frame painting the background pattern, presented.
  void Frame() {
    ASSERT_TRUE(handler->BeginDraw(true));
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    ASSERT_EQ(Back()->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    for (int y = 0; y < static_cast<int>(d.dwHeight); ++y)
      for (int x = 0; x < static_cast<int>(d.dwWidth); ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch)[x] = Background(x, y);
    Back()->Unlock(nullptr);
    handler->EndDraw(true);
  }
  // The mouse at (x, y) of the client area, as a mouse message tells the
  // cursor (which then reads positions from the cursor thread's polls too).
  void Mouse(int x, int y) {
    machine().MoveMouse(x, y);
    handler->UpdateCursor(x, y);
  }
  // The mouse at (x, y) of the screen (a full-screen display shows the
  // screen; the window itself stays where it was).
  void ScreenMouse(int x, int y) {
    POINT origin{0, 0};
    win32::ClientToScreen(window(), &origin);
    machine().MoveMouse(x - origin.x, y - origin.y);
  }
  // A full-screen display with a green 6x6 cursor at (100, 100).
  void FullScreenWithCursorAt100() {
    handler->SetDisplay(800, 600, true, true, false, false);
    ASSERT_TRUE(handler->IsDisplayUsable());
    TTexturePtr image = Image(6, 6, false, [](int, int) { return 0xFF00FF00u; });
    ASSERT_TRUE(handler->SetCursorImage(image, 0, 0, false));
    ScreenMouse(100, 100);
    handler->UpdateCursor(100, 100);
  }
  // Where the cursor was last drawn, read as the cursor thread writes it.
  POINT LastDrawn() {
    win32::WaitForSingleObject(Context()->GetMouseMutex(), win32::INFINITE);
    POINT p = Context()->mLastCursorPos;
    win32::ReleaseMutex(Context()->GetMouseMutex());
    return p;
  }
  // True when the background pattern shows over the rectangle.
  bool ShowsBackground(int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (machine().PixelAt(x, y) != Background(x, y)) return false;
    return true;
  }
};

// The cursor's own colours are blended with the 8-bit rounding down:
// opaque 255 becomes 254.
uint32_t Opaque(int r, int g, int b) {
  return static_cast<uint32_t>((r * 255) >> 8) << 16 | static_cast<uint32_t>((g * 255) >> 8) << 8 |
         static_cast<uint32_t>((b * 255) >> 8);
}

TEST_F(CursorTest, StandardImageIsColourKeyedAndOpaque) {
  // Corners magenta; (1, 0) almost magenta (248, 0, 248); (2, 0) red 247 is drawn.
  TTexturePtr image = Image(4, 4, false, [](int x, int y) -> uint32_t {
    if ((x == 0 || x == 3) && (y == 0 || y == 3)) return kMagenta;
    if (x == 1 && y == 0) return 0xFFF800F8;
    if (x == 2 && y == 0) return 0xFFF700FF;
    return 0x80C86432;  // its alpha does not count: standard images are opaque
  });
  ASSERT_TRUE(handler->SetCursorImage(image, 0, 0, false));
  machine().MoveMouse(200, 100);
  Frame();
  EXPECT_EQ(machine().PixelAt(200, 100), Background(200, 100));
  EXPECT_EQ(machine().PixelAt(203, 103), Background(203, 103));
  EXPECT_EQ(machine().PixelAt(201, 100), Background(201, 100));
  EXPECT_EQ(machine().PixelAt(202, 100), Opaque(247, 0, 255));
  EXPECT_EQ(machine().PixelAt(201, 101), Opaque(200, 100, 50));
  EXPECT_EQ(machine().PixelAt(204, 101), Background(204, 101));
}

TEST_F(CursorTest, DirectImageBlendsByItsAlphaAndReplacesTheStandardOne) {
  TTexturePtr standard = Image(4, 4, false, [](int, int) { return 0xFF00FF00u; });
  ASSERT_TRUE(handler->SetCursorImage(standard, 0, 0, false));
  TTexturePtr direct = Image(4, 4, true, [](int x, int) { return x < 2 ? 0x80C86432u : 0x00FFFFFFu; });
  ASSERT_TRUE(handler->SetCursorImage(direct, 1, 1, true));
  machine().MoveMouse(201, 101);
  ASSERT_TRUE(handler->BeginDraw(true));
  displaytest::FillSurface(Back(), nullptr, 0);
  handler->EndDraw(true);
  // Alpha 128 over black: half of each channel, rounded down.
  EXPECT_EQ(machine().PixelAt(200, 100), 0x643219u);
  EXPECT_EQ(machine().PixelAt(201, 103), 0x643219u);
  EXPECT_EQ(machine().PixelAt(202, 100), 0u);  // alpha 0: not drawn
  // An empty direct image puts the cursor away; the standard one comes back
  // when it is set again.
  ASSERT_TRUE(handler->SetCursorImage(TTexturePtr(), 0, 0, true));
  Frame();
  EXPECT_TRUE(ShowsBackground(195, 95, 210, 110));
  ASSERT_TRUE(handler->SetCursorImage(standard, 0, 0, false));
  Frame();
  EXPECT_EQ(machine().PixelAt(201, 101), Opaque(0, 255, 0));
}

TEST_F(CursorTest, SettingTheImageNotInUseKeepsTheCursor) {
  TTexturePtr standard = Image(4, 4, false, [](int, int) { return 0xFF00FF00u; });
  TTexturePtr direct = Image(4, 4, true, [](int, int) { return 0xFF0000FFu; });
  ASSERT_TRUE(handler->SetCursorImage(standard, 0, 0, false));
  ASSERT_TRUE(handler->SetCursorImage(direct, 0, 0, true));
  ASSERT_TRUE(handler->SetCursorImage(standard, 0, 0, false));
  machine().MoveMouse(300, 300);
  Frame();
  EXPECT_EQ(machine().PixelAt(301, 301), Opaque(0, 0, 255));
}

// A plain image on a 16-bit display keeps the top bits of its channels (white
// reads back as 248, 252, 248); each is multiplied by the alpha and shifted
// into its mask.
TEST_F(CursorTest, SixteenBitDisplaysBlendInTheirOwnFormat) {
  machine().SetDesktop(1024, 768, 16);
  handler->SetDisplay(640, 480, false, true, false, false);
  ASSERT_TRUE(handler->IsDisplayUsable());
  TTexturePtr image = Image(2, 2, false, [](int, int) { return 0xFFFFFFFFu; });
  ASSERT_TRUE(handler->SetCursorImage(image, 0, 0, false));
  machine().MoveMouse(50, 50);
  ASSERT_TRUE(handler->BeginDraw(true));
  displaytest::FillSurface(Back(), nullptr, 0);
  handler->EndDraw(true);
  POINT at{50, 50};
  win32::ClientToScreen(window(), &at);
  uint32_t expected = ((248 * 255) >> 11) << 11 | ((252 * 255) >> 10) << 5 | ((248 * 255) >> 11);
  EXPECT_EQ(displaytest::SurfacePixel(Context()->GetFrontBuffer(), at.x, at.y), expected);
}

// Cursor images come from files, so a new display loads them again; the
// image in use comes back with the hot spot it had.
TEST_F(CursorTest, RebuiltDisplayGetsTheImageBackWithItsHotSpot) {
  WritePicture("standard.png", 4, 4, [](int, int) { return 0xFF00FF00u; });
  WritePicture("direct.png", 4, 4, [](int, int) { return 0xFF0000FFu; });
  TTexturePtr standard = TTexture::GetPlainSurface("common:standard.png");
  TTexturePtr direct = TTexture::GetPlainSurface("common:direct.png");
  ASSERT_TRUE(standard && direct);
  ASSERT_TRUE(handler->SetCursorImage(standard, 0, 0, false));
  ASSERT_TRUE(handler->SetCursorImage(direct, 2, 3, true));
  handler->SetDisplay(800, 600, false, true, false, false);  // forced: a new display
  ASSERT_TRUE(handler->IsDisplayUsable());
  machine().MoveMouse(100, 100);
  Frame();
  EXPECT_EQ(machine().PixelAt(98, 97), Opaque(0, 0, 255));
  EXPECT_EQ(machine().PixelAt(101, 100), Opaque(0, 0, 255));
  EXPECT_EQ(machine().PixelAt(102, 100), Background(102, 100));
  EXPECT_EQ(machine().PixelAt(97, 97), Background(97, 97));
}

TEST_F(CursorTest, BuiltInCursorIsAnArrowWhoseTipIsTheHotSpot) {
  RegisterSystemCursorImage();
  TTexturePtr arrow = TTexture::GetPlainSurface(kSystemCursorName);
  ASSERT_TRUE(arrow);
  EXPECT_EQ(arrow->GetWidth(), 32);
  ASSERT_TRUE(handler->SetCursorImage(arrow, 2, 2, false));
  machine().MoveMouse(100, 100);
  Frame();
  EXPECT_EQ(machine().PixelAt(100, 100), 0u);  // the black tip
  EXPECT_EQ(machine().PixelAt(101, 104), Opaque(255, 255, 255));  // the white body
  EXPECT_EQ(machine().PixelAt(99, 99), Background(99, 99));  // the colour key around it
  EXPECT_EQ(machine().PixelAt(120, 100), Background(120, 100));
}

TEST_F(CursorTest, ImageThatCannotBeLockedLeavesFramesPresentedWithoutACursor) {
  TTexturePtr image = Image(4, 4, false, [](int, int) { return 0xFF00FF00u; });
  Fail(Call::kLock, DDERR_SURFACEBUSY, 0, -1);
  EXPECT_FALSE(handler->SetCursorImage(image, 0, 0, false));
  machine().MoveMouse(100, 100);
  int frames = machine().FrameCount();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(handler->BeginDraw(true));
    displaytest::FillSurface(Back(), nullptr, 0x00123456);
    handler->EndDraw(true);
  }
  EXPECT_EQ(machine().FrameCount(), frames + 2);
  EXPECT_EQ(machine().PixelAt(101, 101), 0x123456u);
  // Once the image can be read again the next frame has the cursor.
  Fail(Call::kLock, DD_OK, 0, 0);
  ASSERT_TRUE(handler->BeginDraw(true));
  handler->EndDraw(true);
  EXPECT_EQ(machine().PixelAt(101, 101), Opaque(0, 255, 0));
}

// A poll that meets lost surfaces marks the cursor lost; the first frame
// after the restore sets the image (reloaded from its file) again and draws
// it, on a clean picture.
TEST_F(CursorTest, CursorLostBetweenFramesComesBackAfterTheRestore) {
  WritePicture("cursor.png", 6, 6, [](int, int) { return 0xFF00FF00u; });
  TTexturePtr image = TTexture::GetPlainSurface("common:cursor.png");
  ASSERT_TRUE(image);
  ASSERT_TRUE(handler->SetCursorImage(image, 0, 0, false));
  Mouse(100, 100);
  for (int i = 0; i < 3; ++i) Frame();  // enough frames for an in-place restore
  LoseAllSurfaces();
  scenario().Step(20);
  machine().MoveMouse(150, 120);
  CursorThreadTurn();
  EXPECT_TRUE(Context()->mCursorLost);
  EXPECT_FALSE(handler->BeginDraw(true));
  for (int turn = 0; turn < 5 && !handler->IsReady(); ++turn) {
    handler->Restore();
    scenario().Step(300);
  }
  ASSERT_TRUE(handler->IsDisplayUsable());
  Frame();
  EXPECT_FALSE(Context()->mCursorLost);
  EXPECT_EQ(LastDrawn().x, 150);
  EXPECT_EQ(machine().PixelAt(151, 121), Opaque(0, 255, 0));
  EXPECT_TRUE(ShowsBackground(95, 95, 110, 110));
  EXPECT_TRUE(ShowsBackground(140, 110, 150, 120));
}

TEST_F(CursorTest, MouseOutsideTheWindowErasesTheCursor) {
  TTexturePtr image = Image(4, 4, false, [](int, int) { return 0xFF00FF00u; });
  ASSERT_TRUE(handler->SetCursorImage(image, 0, 0, false));
  Mouse(100, 100);
  Frame();
  EXPECT_EQ(machine().PixelAt(101, 101), Opaque(0, 255, 0));
  machine().MoveMouse(-50, 100);
  Frame();
  EXPECT_TRUE(ShowsBackground(95, 95, 110, 110));
  EXPECT_TRUE(ShowsBackground(0, 95, 10, 110));
}

TEST_F(CursorTest, PollsMoveTheCursorOnTheFrontBufferAtMostEvery16Ms) {
  TTexturePtr image = Image(6, 6, false, [](int, int) { return 0xFF00FF00u; });
  ASSERT_TRUE(handler->SetCursorImage(image, 0, 0, false));
  Mouse(100, 100);
  Frame();
  scenario().Step(20);
  machine().MoveMouse(150, 120);
  EXPECT_EQ(CursorThreadTurn(), 16);
  EXPECT_EQ(LastDrawn().x, 150);
  EXPECT_EQ(machine().PixelAt(151, 121), Opaque(0, 255, 0));
  EXPECT_TRUE(ShowsBackground(95, 95, 110, 110));  // put back exactly
  machine().MoveMouse(200, 200);
  scenario().Step(10);
  CursorThreadTurn();
  EXPECT_EQ(LastDrawn().x, 150);  // too soon
  scenario().Step(6);
  CursorThreadTurn();
  EXPECT_EQ(LastDrawn().x, 200);
  EXPECT_TRUE(ShowsBackground(145, 115, 160, 130));
  // Nothing happens while the display is not usable.
  handler->MarkBroken();
  scenario().Step(20);
  machine().MoveMouse(300, 300);
  EXPECT_EQ(CursorThreadTurn(), 250);
  EXPECT_EQ(LastDrawn().x, 200);
}

TEST_F(CursorTest, NoPollDrawsWhileAFlipIsPending) {
  ASSERT_NO_FATAL_FAILURE(FullScreenWithCursorAt100());
  Frame();
  EXPECT_EQ(LastDrawn().x, 100);
  scenario().Step(20);
  GetKnobs().flipsStillDrawing = 1;
  ScreenMouse(150, 120);
  CursorThreadTurn();
  EXPECT_EQ(LastDrawn().x, 100);
  scenario().Step(20);
  CursorThreadTurn();
  EXPECT_EQ(LastDrawn().x, 150);
  EXPECT_EQ(machine().PixelAt(151, 121), Opaque(0, 255, 0));
  EXPECT_TRUE(ShowsBackground(95, 95, 110, 110));
}

// Whether the display is lost while the program is away must not hang on
// whether the cursor thread happened to poll then: only the game's own
// thread sees the focus change. Here the cursor thread polls in the middle
// of a short absence during which the game draws nothing.
TEST_F(CursorTest, CursorPollWhileAwayDoesNotLoseTheDisplay) {
  ASSERT_NO_FATAL_FAILURE(FullScreenWithCursorAt100());
  for (int i = 0; i < 3; ++i) Frame();
  win32::input::SetAppForeground(false);
  handler->ResetWorkingCount();  // as the event pump does on the deactivation
  scenario().Step(20);
  ScreenMouse(150, 120);
  std::thread poll([] { CursorThreadTurn(); });
  poll.join();
  scenario().Step(20);
  win32::input::SetAppForeground(true);
  scenario().ClearLog();
  EXPECT_FALSE(Context()->mCursorLost);
  EXPECT_FALSE(FAILED(Context()->GetFrontBuffer()->IsLost()));
  ASSERT_TRUE(handler->BeginDraw(true));
  handler->EndDraw(true);
  EXPECT_FALSE(scenario().LogContains("Working count too small"));
  EXPECT_FALSE(data()->state.mBroken);
  // The game's own thread looking while away does lose it.
  win32::input::SetAppForeground(false);
  EXPECT_TRUE(FAILED(Context()->GetFrontBuffer()->IsLost()));
  win32::input::SetAppForeground(true);
}

TEST_F(CursorTest, CursorThreadMovesTheCursorBetweenFrames) {
  TTexturePtr image = Image(8, 8, false, [](int x, int y) { return x + y < 3 ? kMagenta : 0xFF2080F0u; });
  ASSERT_TRUE(handler->SetCursorImage(image, 0, 0, false));
  Mouse(200, 200);
  Frame();
  EXPECT_EQ(machine().PixelAt(203, 203), Opaque(0x20, 0x80, 0xF0));
  StartCursorThread(record());
  machine().MoveMouse(300, 250);
  // Virtual time wakes the thread; it draws on its own, so wait for it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (LastDrawn().x != 300 && std::chrono::steady_clock::now() < deadline) {
    scenario().Step(16);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(LastDrawn().x, 300);
  ASSERT_EQ(LastDrawn().y, 250);
  machine().PumpEvents();  // shows what the thread drew
  EXPECT_EQ(machine().PixelAt(303, 253), Opaque(0x20, 0x80, 0xF0));
  EXPECT_EQ(machine().PixelAt(300, 250), Background(300, 250));  // its colour-keyed corner
  EXPECT_TRUE(ShowsBackground(195, 195, 215, 215));
  StopCursorThread(record());
  // The next frame starts from the shown picture without a stray cursor.
  Frame();
  EXPECT_TRUE(ShowsBackground(195, 195, 215, 215));
  EXPECT_EQ(machine().PixelAt(303, 253), Opaque(0x20, 0x80, 0xF0));
}

TEST_F(CursorTest, FullScreenFramesTakeTheCursorOutOfTheShownPicture) {
  handler->SetDisplay(800, 600, true, true, false, false);
  ASSERT_TRUE(handler->IsDisplayUsable());
  TTexturePtr image = Image(6, 6, false, [](int, int) { return 0xFF00FF00u; });
  ASSERT_TRUE(handler->SetCursorImage(image, 0, 0, false));
  ScreenMouse(100, 100);
  Frame();
  EXPECT_EQ(machine().PixelAt(101, 101), Opaque(0, 255, 0));
  // A frame that redraws nothing starts from the shown picture, cursor taken out.
  ScreenMouse(300, 300);
  ASSERT_TRUE(handler->BeginDraw(true));
  EXPECT_EQ(displaytest::SurfacePixel(Back(), 101, 101) & 0xFFFFFF, Background(101, 101));
  handler->EndDraw(true);
  EXPECT_TRUE(ShowsBackground(95, 95, 110, 110));
  EXPECT_EQ(machine().PixelAt(301, 301), Opaque(0, 255, 0));
}

TEST_F(CursorTest, WithoutADeviceNoImageIsSet) {
  TTexturePtr image = Image(2, 2, false, [](int, int) { return 0xFF00FF00u; });
  TDXContext unused;
  EXPECT_FALSE(unused.SetMouseImage(image, 0, 0, false));
  EXPECT_FALSE(unused.HasCursorImage());
}

}  // namespace
