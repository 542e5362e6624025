// Tests of the game's widgets: the engine widget fixture (headless 800 x 600
// display, window manager and window script, test fonts, pictures under
// "common:") with what the game main adds around the widgets: the frame
// clock with the tween and audio managers on its update list, the profile
// store, and a sound manager whose thread does not run, so every play
// stays counted. The window script knows the game's "Button" and "Slider".
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/button.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/frameworktest_testutil.h"
#include "Framework/src/settings.h"
#include "Framework/src/slider.h"
#include "Framework/src/audio/soundgroup.h"
#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/text/qxminivecdraw.h"
#include "engine/platform/assetmap.h"
#include "engine/sound/oggdatasource.h"
#include "engine/sound/soundmanager.h"
#include "engine/sound/soundtest_testutil.h"
#include "engine/ui/widgettest_testutil.h"

namespace gamewidgettest {

inline constexpr uint32_t kCyan = 0x00FFFF;
inline constexpr uint32_t kMagenta = 0xFF00FF;
inline constexpr uint32_t kWhite = 0xFFFFFF;
// The frames of WriteStrip, in order.
inline constexpr uint32_t kStripColours[4] = {kCyan, kMagenta, 0xFFFF00, kWhite};

class GameWidgetTest : public widgettest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    ASSERT_NE(TQxMiniVecDraw::CreatePlatformVectorDraw(), nullptr);
    // Every frame starts black: the widgets sit in a modal above the root
    // screen, which fills on its own only while it is on top.
    root->SetFillColor(windowtest::ColorOf(0x000000));
    root->SetAlwaysFill(true);
    RegisterOggDataSource();
    mSounds = std::make_unique<TSoundManager>();
    mSounds->SetThreadEnabled(false);
    mRecord->soundManager = mSounds.get();
    ASSERT_TRUE(mSounds->Init());
    frameworktest::StartFrameClock(clock, tweens, audio);
    settings = new TSettings;
    script->RegisterWindowType("Button", &Button::Create);
    script->RegisterWindowType("Slider", &Slider::Create);
  }
  void TearDown() override {
    delete manager;  // the widgets let go of their sounds and tweens first
    manager = nullptr;
    mRecord->windowManager = nullptr;
    delete settings;
    delete audio;
    delete tweens;
    delete clock;
    mRecord->soundManager = nullptr;
    mSounds.reset();
    UnregisterSoundDataSourceBuilder("ogg");
    UnregisterAssetLoader("ogg");
    TQxMiniVecDraw::DestroyPlatformVectorDraw();
    WidgetTest::TearDown();
  }

  // Runs the description through the window library in the dialog and
  // answers the window of that name.
  template <class T>
  T* Create(const std::string& type, const std::string& name, const std::string& fields) {
    EXPECT_TRUE(script->DoLuaString((type + "{ name = '" + name + "', " + fields + " }()").c_str())) << fields;
    return KindCast<T>(modal->FindChild(name.c_str(), -1));
  }

  // One frame clock tick after `ms` more milliseconds: the widgets update
  // with that delta.
  void Tick(int ms = DeltaTime::kTickMs) {
    scenario().Step(static_cast<uint64_t>(ms));
    if (clock->Ready(0)) clock->DoTask();
  }
  // A presented frame of the whole tree.
  void Draw() { Frame(); }

  // Mouse events at a point of a window.
  void Mouse(int type, TWindow* window, TPoint point) {
    window->LocalToScreen(point);
    Send(type, point.x, point.y);
  }

  // A short tone as common:<name>.
  void WriteTone(const std::string& name, double pitch) {
    const std::string bytes = soundtest::EncodeOgg(soundtest::MakeTone(0.2, 2, 44100, pitch), 2, 44100);
    std::ofstream(scenario().TempFolder() + "/" + name, std::ios::binary) << bytes;
  }
  // How many times the sound registered under the key has been started.
  int Plays(TStr key) const {
    SoundGroup* group = audio->Find(key);
    return group && group->sound ? group->sound->GetInstanceCount() : -1;
  }

  // A solid picture common:<name>.png.
  void Solid(const std::string& name, int w, int h, uint32_t rgb) {
    const uint32_t argb = 0xFF000000u | rgb;
    WritePicture(name + ".png", w, h, [argb](int, int) { return argb; });
  }
  // An animation common:<name> of four solid frames of w x h in the colours
  // of kStripColours, each registered at its centre.
  void WriteStrip(const std::string& name, int w, int h) {
    WritePicture(name + ".png", 4 * w, h, [w](int x, int) { return 0xFF000000u | kStripColours[x / w]; });
    std::string frames;
    for (int i = 0; i < 4; ++i) {
      frames += "<frame x=\"" + std::to_string(i * w) + "\" y=\"0\" w=\"" + std::to_string(w) + "\" h=\"" +
                std::to_string(h) + "\" regx=\"" + std::to_string(w / 2) + "\" regy=\"" + std::to_string(h / 2) +
                "\"/>";
    }
    std::ofstream(scenario().TempFolder() + "/" + name + ".xml", std::ios::binary)
        << "<sequence><img name=\"common:" << name << ".png\"/><framelist>" << frames << "</framelist></sequence>";
  }
  // Pixels of the colour inside a screen rectangle.
  int Count(const TRect& rect, uint32_t rgb) {
    int n = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
      for (int x = rect.left; x < rect.right; ++x) n += Pixel(x, y) == rgb;
    return n;
  }

  std::unique_ptr<TSoundManager> mSounds;
  DeltaTime* clock = nullptr;
  TransformManager* tweens = nullptr;
  AudioManager* audio = nullptr;
  TSettings* settings = nullptr;
};

}  // namespace gamewidgettest
