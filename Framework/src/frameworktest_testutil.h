// Fixtures of the framework's tests, one chain: the sound layer's platform
// on the virtual clock (headless backend, captured mix, Ogg files written
// by the test), with the frame clock and the managers the game main makes,
// a loop that moves time on as the engine's idle cycle does and, for tests
// that draw, a headless 800 x 600 display (FrameworkTest); then a window
// manager with its window script and root screen (ScreenTest). The
// bitmap, dialog and scene fixtures build on these.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/settings.h"
#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/texture.h"
#include "engine/platform/assetmap.h"
#include "engine/script/luatable.h"
#include "engine/script/script.h"
#include "engine/ui/screen.h"
#include "engine/ui/window.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "engine/ui/windowstyle.h"
#include "engine/sound/soundtest_testutil.h"
#include "engine/ui/windowdraw_testutil.h"
#include "oslayer/directx/knobs.h"
#include "oslayer/dsound/mixer.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/window/window.h"

namespace frameworktest {

// The frame clock with the tween and audio managers on its update list, as
// the game main sets them up; the caller deletes them, audio first.
inline void StartFrameClock(DeltaTime*& clock, TransformManager*& tweens, AudioManager*& audio) {
  clock = new DeltaTime;
  tweens = new TransformManager;
  audio = new AudioManager;
  clock->AddToUpdateList(tweens, true);
  clock->AddToUpdateList(audio, true);
}

class FrameworkTest : public soundtest::SoundTest {
 protected:
  void SetUp() override {
    dx::ResetKnobs();
    soundtest::SoundTest::SetUp();
  }
  // Subclasses let their windows go first: they call the renderer and the
  // managers as they go.
  void TearDown() override {
    if (mDisplayOpen) TRenderer::Destroy();
    mDisplayOpen = false;
    delete mSettings;
    delete mAudio;
    delete mTweens;
    delete mClock;
    mWindow.reset();
    soundtest::SoundTest::TearDown();
    dx::ResetKnobs();
  }

  // The frame clock with the tween and audio managers on its update list,
  // as the game main sets them up; the sound manager first when asked.
  void StartFramework(bool sound = true) {
    if (sound) { ASSERT_TRUE(StartManager()); }
    // The main window, shown in front, so that the clock sees the focus.
    mWindow = std::make_unique<harness::RecordingWindow>(800, 600);
    win32::ShowWindow(mWindow->Handle(), win32::SW_SHOWNORMAL);
    mRecord->mainWindow = mWindow->Handle();
    StartFrameClock(mClock, mTweens, mAudio);
  }

  // The profile store, after the frame clock.
  void StartSettings() { mSettings = new TSettings; }

  // A headless 800 x 600 display on the main window (after StartFramework),
  // destroyed by TearDown.
  void OpenDisplay() {
    mDisplayOpen = true;
    windowtest::OpenTestDisplay(mWindow->Handle());
  }

  // Moves virtual time on 1 ms at a time: the sound thread's sweep every
  // 50 ms, the event pump's notification pass every 10 ms and the frame
  // clock's tick whenever it is due.
  void Run(int ms) {
    for (int t = 0; t < ms; ++t) {
      win32::clock::Advance(1);
      ++mElapsed;
      if (mManager && mElapsed % TSoundManager::kThreadPeriodMs == 0) mManager->Update(true);
      if (mManager && mElapsed % 10 == 0) mManager->DispatchNotifications();
      if (mClock && mClock->Ready(0)) mClock->DoTask();
    }
  }
  // Runs until the frame clock has ticked `n` more times.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      const uint32_t before = mClock->GetNow();
      while (mClock->GetNow() == before) Run(1);
    }
  }

  // Runs 1 ms at a time, frames included, until `done` holds; false after
  // `limitMs`.
  template <class Done>
  bool RunFramesUntil(Done done, int limitMs) {
    for (int t = 0; t < limitMs; ++t) {
      if (done()) return true;
      Run(1);
    }
    return done();
  }

  // The frame clock's time.
  uint32_t Now() const { return mClock->GetNow(); }

  // Writes an Ogg file of a steady tone under assets/ and answers what it
  // decodes to.
  std::vector<int16_t> WriteSteady(const std::string& name, double seconds, double pitch = 441.0);

  std::unique_ptr<harness::RecordingWindow> mWindow;
  DeltaTime* mClock = nullptr;
  TransformManager* mTweens = nullptr;
  AudioManager* mAudio = nullptr;
  TSettings* mSettings = nullptr;
  bool mDisplayOpen = false;
};

// Screens on top of the framework: a window manager with its window script
// and an 800 x 600 root screen, with the managers and the profile store.
class ScreenTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    mWindows = new TWindowManager;
    mRecord->windowManager = mWindows;
    mScript = new TWindowScript;
    mWindows->SetWindowScript(mScript);
    StartFramework(true);
    if (HasFatalFailure()) return;
    StartSettings();
    mRoot = new TScreen;
    mWindows->SetRootWindow(mRoot);
    mRoot->SetSize(800, 600);
  }
  void TearDown() override {
    // The screens go while the managers they call still exist.
    delete mWindows;
    mWindows = nullptr;
    mRecord->windowManager = nullptr;
    FrameworkTest::TearDown();
  }

  TWindowManager* mWindows = nullptr;
  TWindowScript* mScript = nullptr;
  TScreen* mRoot = nullptr;
};

// Runs `code` in the script and answers the global "result" as text ("nil"
// when it is none).
inline std::string Eval(TScript& script, const std::string& code) {
  script.DoLuaString(code.c_str());
  lua_State* state = script.GetState();
  lua_pushstring(state, "result");
  lua_gettable(state, LUA_GLOBALSINDEX);
  const char* text = lua_tostring(state, -1);
  std::string value = text ? text : "nil";
  lua_pop(state, 1);
  return value;
}

// Builds a window as the window library does: added to its parent, told its
// description (the fields of a script table constructor), given its
// children, then told the description again.
inline void BuildFromDescription(TScript& script, TWindow* parent, TWindow* window, const std::string& description,
                                 const std::function<void()>& children = nullptr) {
  parent->AddChild(window, true);
  script.DoLuaString(("description = {" + description + "}").c_str());
  lua_State* state = script.GetState();
  lua_pushstring(state, "description");
  lua_gettable(state, LUA_GLOBALSINDEX);
  TLuaTable table(state);
  TWindowStyle style(&table);
  window->Init(&style);
  if (children) children();
  window->PostInit(&style);
}

// Pictures for the asset sets without a display: files with the extension
// ".qxt" load as textures with no surface, counted per file name, while the
// loader is registered.
class PictureLoader {
 public:
  static constexpr const char* kExtension = "qxt";
  PictureLoader() {
    TAssetLoader loader;
    loader.kind = TTexture::ClassId();
    loader.load = [this](TStr fileName) {
      ++loads[fileName.CStr()];
      return TAssetPtr(new TTexture);
    };
    RegisterAssetLoader(kExtension, loader);
  }
  ~PictureLoader() { UnregisterAssetLoader(kExtension); }
  PictureLoader(const PictureLoader&) = delete;
  PictureLoader& operator=(const PictureLoader&) = delete;

  std::map<std::string, int> loads;
};

// A steady tone: the same level all through, so that a level read anywhere
// in the capture compares with the volume set at that moment.
inline std::vector<int16_t> MakeSteadyTone(double seconds, int rate = 44100, double pitch = 441.0) {
  const size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<int16_t> pcm(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const int16_t v = static_cast<int16_t>(12000.0 * std::sin(2 * M_PI * pitch * static_cast<double>(i) / rate));
    pcm[2 * i] = v;
    pcm[2 * i + 1] = v;
  }
  return pcm;
}

inline std::vector<int16_t> FrameworkTest::WriteSteady(const std::string& name, double seconds, double pitch) {
  mFolder.Write("assets/" + name, soundtest::EncodeOgg(MakeSteadyTone(seconds, 44100, pitch), 2, 44100));
  BuildFileMap();
  return soundtest::DecodeOggFile(mFolder.Path("assets/" + name));
}

// The linear gain the device gives a stream volume (0..1): hundredths of a
// decibel as the sound layer sets them, then as the mixer applies them.
inline float GainOfVolume(float volume) {
  if (volume <= 0.0f) return 0.0f;
  return dsound::VolumeToGain(static_cast<dsound::LONG>(-(1.0f - volume) * 5000.0f));
}

// The gain of a capture against the sound's own samples over [from, to)
// frames (the sound starting at `start`): the least-squares ratio.
inline double MeasuredGain(const std::vector<int16_t>& captured, size_t start, const std::vector<int16_t>& sound,
                           size_t from, size_t to) {
  double num = 0, den = 0;
  for (size_t f = from; f < to; ++f) {
    for (size_t c = 0; c < 2; ++c) {
      const size_t at = (start + f) * 2 + c;
      const size_t src = (f % (sound.size() / 2)) * 2 + c;
      if (at >= captured.size()) return den > 0 ? num / den : 0;
      num += static_cast<double>(captured[at]) * sound[src];
      den += static_cast<double>(sound[src]) * sound[src];
    }
  }
  return den > 0 ? num / den : 0;
}

}  // namespace frameworktest
