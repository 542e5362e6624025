// Fixtures of the animated bitmap tests: the framework's screens on the
// virtual clock with a headless 800 x 600 display, frame pictures written
// as PNG files, and clock steps of an exact length, so that each Update
// sees exactly the delta the test chose.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Framework/src/animatedbitmap.h"
#include "Framework/src/frameworktest_testutil.h"
#include "Framework/src/audio/soundgroup.h"
#include "engine/graphics/picturefile_testutil.h"
#include "engine/graphics/renderer.h"
#include "engine/script/luatable.h"
#include "engine/ui/windowdraw_testutil.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "oslayer/win32/clock.h"

namespace bitmaptest {

class BitmapTest : public frameworktest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (HasFatalFailure()) return;
    OpenDisplay();
    mWindows->RegisterWindowType("AnimatedBitmap", &AnimatedBitmap::Create);
  }

  // Files under assets/, entered in the file map.
  void WriteFiles(const std::vector<std::string>& names, const std::string& bytes = "picture") {
    for (const std::string& name : names) mFolder.Write("assets/" + name, bytes);
    BuildFileMap();
  }
  // A picture of one colour (0xAARRGGBB) under assets/.
  void WritePicture(const std::string& name, int width, int height, uint32_t argb) {
    mFolder.Write("assets/" + name, "");  // makes the folders
    WritePictureFile(mFolder.Path("assets/" + name), width, height, [argb](int, int) { return argb; });
    BuildFileMap();
  }
  // Frame pictures "<prefix>1.png" to "<prefix><count>.png", 8 x 8.
  void WriteFrames(const std::string& prefix, int count) {
    for (int i = 1; i <= count; ++i) WritePicture(prefix + std::to_string(i) + ".png", 8, 8, 0xFF000000u + i);
  }

  // A table made by the script text (a table constructor).
  std::unique_ptr<TLuaTable> Table(const std::string& constructor) {
    EXPECT_TRUE(mScript->DoLuaString(("gDescription = " + constructor).c_str())) << constructor;
    return std::unique_ptr<TLuaTable>(mScript->GetGlobalTable("gDescription"));
  }
  // A bitmap in the root screen, configured from the table as screens do.
  AnimatedBitmap* FromTable(const std::string& constructor) {
    std::unique_ptr<TLuaTable> table = Table(constructor);
    auto* bitmap = new AnimatedBitmap;
    mRoot->AddChild(bitmap, true);
    if (table) bitmap->InitFromTable(*table);
    return bitmap;
  }


 public:
  // One clock tick `ms` after the last: the window walk (each bitmap's
  // Update with that delta), then the tweens.
  void Step(int ms) {
    win32::clock::Advance(static_cast<uint64_t>(ms));
    mClock->Animate();
  }
  // Ticks of `step` ms until `ms` have passed.
  void Advance(int ms, int step = 10) {
    for (int t = 0; t < ms; t += step) Step(step);
  }

 protected:
  // Draws the screen as it is now (the steps since the last frame must
  // cover the draw interval) and answers the colour at a pixel.
  void Render() {
    mWindows->Invalidate();
    mWindows->Draw();
    EXPECT_EQ(mWindows->GetLastDrawTime(), static_cast<uint32_t>(TPlatform::GetTimer())) << "no frame drawn";
  }
  uint32_t Pixel(int x, int y) { return Machine().PixelAt(x, y) & 0xFFFFFFu; }

  bool HasTweens(AnimatedBitmap* bitmap) { return mTweens->HasSequence(bitmap->GetTransform()); }
  // Plays started of a registered sound (the test's sounds outlast the test).
  int Plays(const char* key) {
    SoundGroup* group = mAudio->Find(key);
    return group ? group->GetPlayCount() : -1;
  }
  std::vector<std::string> Log() { return mScenario->LogLines(); }
  bool Logged(const std::string& text) { return mScenario->LogContains(text); }
};

// The frame shown after k steps of the back-and-forth order over n frames.
inline int NoWrapFrame(int k, int n) {
  const int period = 2 * (n - 1);
  const int phase = k % period;
  return phase < n ? phase : period - phase;
}

}  // namespace bitmaptest
