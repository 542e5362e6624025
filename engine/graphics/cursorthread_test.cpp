// The cursor thread running beside the main thread: the main thread draws and
// presents frames, moves the mouse and changes the cursor picture while the
// thread draws the cursor on the shown picture.
#include "engine/graphics/cursorthread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/graphics/display/dxcontext.h"
#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/texturetest_testutil.h"
#include "oslayer/win32/sync.h"

namespace {

class CursorThreadTest : public displaytest::FrontEndTest {
 protected:
  void TearDown() override {
    StopCursorThread(record());
    FrontEndTest::TearDown();
  }
  TTexturePtr Image(uint32_t argb) {
    TTexturePtr image = TTexture::CreateNamed(TStr());
    image->GetData()->SetFlag(kTexturePlainSurface, true);
    EXPECT_TRUE(image->GetData()->CreateSurface(kSize, kSize, true));
    Fill(image, argb);
    return image;
  }
  // Where the thread last drew the cursor, read under the cursor mutex.
  dx::POINT LastDrawn() {
    TDXContext* context = handler->GetContext();
    win32::WaitForSingleObject(context->GetMouseMutex(), win32::INFINITE);
    dx::POINT p = context->mLastCursorPos;
    win32::ReleaseMutex(context->GetMouseMutex());
    return p;
  }
  static constexpr int kSize = 8;
};

// However the two threads interleave, once they settle the shown picture is
// the last frame (black) with exactly one cursor on it, at the mouse: no
// stale copy of the cursor and no hole where one was taken out.
TEST_F(CursorThreadTest, FramesDrawnWhileTheThreadMovesTheCursorLeaveOneCursor) {
  TTexturePtr images[2] = {Image(0xFF00FF00u), Image(0xFF2040FFu)};
  ASSERT_TRUE(handler->SetCursorImage(images[0], 0, 0, false));
  StartCursorThread(record());
  for (int i = 0; i < 120; ++i) {
    machine().MoveMouse(100 + (i * 37) % 500, 80 + (i * 53) % 400);
    if (i % 20 == 10) {
      ASSERT_TRUE(handler->SetCursorImage(images[(i / 20) % 2], 0, 0, false));
    }
    DrawFrame([&] { renderer->FillRect(TRect(10, 10, 60, 60), TColor{1, 1, 1, 1}); });
    scenario().Step(16);
    std::this_thread::sleep_for(std::chrono::microseconds(300));  // a real moment for the thread
  }
  DrawFrame([] {});
  machine().MoveMouse(400, 300);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((LastDrawn().x != 400 || LastDrawn().y != 300) && std::chrono::steady_clock::now() < deadline) {
    scenario().Step(16);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(LastDrawn().x, 400);
  ASSERT_EQ(LastDrawn().y, 300);
  StopCursorThread(record());
  machine().PumpEvents();  // shows what the thread drew
  int strayPixels = 0;
  int cursorPixels = 0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      const bool underCursor = x >= 400 && x < 400 + kSize && y >= 300 && y < 300 + kSize;
      const bool black = machine().PixelAt(x, y) == 0;
      if (underCursor) cursorPixels += black ? 0 : 1;
      else strayPixels += black ? 0 : 1;
    }
  }
  EXPECT_EQ(cursorPixels, kSize * kSize);
  EXPECT_EQ(strayPixels, 0);
}

// A display set again while the thread runs (the same mode forced, another
// size, full screen and back) still shows the frames drawn after it, with
// the cursor on them.
TEST_F(CursorThreadTest, FramesAfterASecondSetDisplayAreShown) {
  struct Case {
    const char* name;
    int width, height;
    bool fullScreen;
  } cases[] = {
      {"the same window again", 800, 600, false},
      {"a smaller window", 640, 480, false},
      {"full screen", 800, 600, true},
      {"back to the window", 800, 600, false},
  };
  TTexturePtr image = Image(0xFF00FF00u);
  ASSERT_TRUE(handler->SetCursorImage(image, 0, 0, false));
  StartCursorThread(record());
  machine().MoveMouse(300, 200);
  for (const Case& c : cases) {
    handler->SetDisplay(c.width, c.height, c.fullScreen, true, false, false);
    ASSERT_TRUE(handler->IsDisplayUsable()) << c.name;
    for (int i = 0; i < 3; ++i) {
      DrawFrame([&] { renderer->FillRect(TRect(10, 10, 60, 60), TColor{1, 1, 1, 1}); });
      scenario().Step(16);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    machine().PumpEvents();
    EXPECT_EQ(machine().PixelAt(30, 30) & 0xFFFFFF, 0xFFFFFFu) << c.name;
    EXPECT_EQ(machine().PixelAt(5, 5) & 0xFFFFFF, 0u) << c.name;
  }
}

// A new display asked for while it cannot be set up now (the application
// inactive, or hidden from full screen) is put off; the display there is
// stays as it was: frames are shown, and it stays usable, which the thread
// needs to draw the cursor.
TEST_F(CursorThreadTest, ASetDisplayPutOffLeavesTheDisplayInUse) {
  struct Case {
    const char* name;
    bool TPlatformRecord::*flag;
    bool value;
  } cases[] = {
      {"inactive", &TPlatformRecord::active, false},
      {"hidden from full screen", &TPlatformRecord::hiddenFromFullScreen, true},
  };
  StartCursorThread(record());
  for (const Case& c : cases) {
    const bool before = record()->*c.flag;
    record()->*c.flag = c.value;
    handler->SetDisplay(640, 480, true, false, false, false);
    record()->*c.flag = before;
    EXPECT_TRUE(handler->IsDisplayUsable()) << c.name;
    DrawFrame([&] { renderer->FillRect(TRect(10, 10, 60, 60), TColor{1, 1, 1, 1}); });
    EXPECT_EQ(machine().PixelAt(30, 30) & 0xFFFFFF, 0xFFFFFFu) << c.name;
  }
}

}  // namespace
