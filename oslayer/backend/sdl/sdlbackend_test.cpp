// SDL events pushed into SDL's own queue come out as Windows messages. Runs
// on SDL's offscreen video driver, so no display is needed.
#include "oslayer/backend/sdl/sdlbackend.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "oslayer/backend/inputscript.h"
#include "oslayer/dsound/dsound.h"
#include "oslayer/dsound/waveformat.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/window/window.h"
#include "oslayer/win32/tempfolder_testutil.h"
#include "tests/harness/scenario.h"
#include "tools/common/framefile_testutil.h"

namespace {

using namespace win32;

void UseOffscreenVideo() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // Plain memory rendering: the GL driver stack would only add its own
  // leaks to the sanitizer's report.
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("SDL_VIDEO_EGL_DRIVER", "none", 1);
}

class SdlBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseOffscreenVideo();
    user::ResetAll();
    std::string error;
    auto sdl = backend::SdlBackend::Create(&error);
    if (!sdl) GTEST_SKIP() << "no SDL video: " << error;
    mSdl = sdl.get();
    backend::SetBackend(std::move(sdl));
    mWindow = std::make_unique<harness::RecordingWindow>(320, 200);
    ShowWindow(mWindow->Handle(), SW_SHOWNORMAL);
    Pump();
    mWindow->Clear();
  }
  void TearDown() override {
    mWindow.reset();
    user::ResetAll();
    backend::SetBackend(nullptr);
  }
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  std::vector<harness::SeenMessage> Seen(std::vector<UINT> wanted) {
    std::vector<harness::SeenMessage> out;
    for (const auto& m : mWindow->Seen()) {
      if (std::find(wanted.begin(), wanted.end(), m.message) != wanted.end()) out.push_back(m);
    }
    return out;
  }

  backend::SdlBackend* mSdl = nullptr;
  std::unique_ptr<harness::RecordingWindow> mWindow;
};

TEST_F(SdlBackendTest, MouseEventsBecomeClientMessages) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 40;
  motion.motion.y = 30;
  Push(motion);
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.button = SDL_BUTTON_RIGHT;
  press.button.x = 40;
  press.button.y = 30;
  Push(press);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = -1;
  Push(wheel);
  Pump();
  auto seen = Seen({WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_MOUSEWHEEL});
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].message, WM_MOUSEMOVE);
  EXPECT_EQ(GET_X_LPARAM(seen[0].lParam), 40);
  EXPECT_EQ(seen[1].message, WM_RBUTTONDOWN);
  EXPECT_EQ(GET_Y_LPARAM(seen[1].lParam), 30);
  EXPECT_EQ(seen[1].wParam, MK_RBUTTON);
  EXPECT_EQ(seen[2].message, WM_MOUSEWHEEL);
  EXPECT_EQ(static_cast<int16_t>(HIWORD(seen[2].wParam)), -WHEEL_DELTA);
}

TEST_F(SdlBackendTest, KeyWithTextTypesThatText) {
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_Q;
  key.key.keysym.sym = SDLK_q;
  Push(key);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "\xC3\xA9");  // a layout whose Q key types é
  Push(text);
  SDL_Event enter{};
  enter.type = SDL_KEYDOWN;
  enter.key.keysym.scancode = SDL_SCANCODE_KP_ENTER;
  enter.key.keysym.sym = SDLK_KP_ENTER;
  Push(enter);
  SDL_Event lone{};
  lone.type = SDL_TEXTINPUT;
  std::strcpy(lone.text.text, "\xF0\x9F\x98\x80");  // from an input method, no key
  Push(lone);
  Pump();
  auto seen = Seen({WM_KEYDOWN, WM_CHAR});
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].wParam, static_cast<WPARAM>('Q'));
  EXPECT_EQ(seen[1].message, WM_CHAR);
  EXPECT_EQ(seen[1].wParam, 0xE9u);
  EXPECT_EQ(seen[2].wParam, static_cast<WPARAM>(VK_RETURN));
  EXPECT_TRUE(seen[2].lParam & KF_EXTENDED_BIT);
  EXPECT_EQ(seen[3].wParam, static_cast<WPARAM>('\r'));
  EXPECT_EQ(seen[4].wParam, 0xD83Du);
  EXPECT_EQ(seen[5].wParam, 0xDE00u);
}

TEST_F(SdlBackendTest, LetterAndDigitKeysKeepTheirKeyOnAnyLayout) {
  struct Case {
    SDL_Scancode scancode;
    SDL_Keycode sym;
    int vk;
  } const cases[] = {
      {SDL_SCANCODE_A, 0x444, 'A'},                  // a Cyrillic layout: the A key types ф
      {SDL_SCANCODE_1, SDLK_AMPERSAND, '1'},         // the French digit row types & unshifted
      {SDL_SCANCODE_0, 0xE0, '0'},                   // ... and à on the 0 key
      {SDL_SCANCODE_Q, SDLK_a, 'A'},                 // what a Latin key types decides
      {SDL_SCANCODE_SEMICOLON, SDLK_m, 'M'},
      {SDL_SCANCODE_MINUS, SDLK_MINUS, VK_OEM_MINUS},
  };
  for (const Case& c : cases) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = c.scancode;
    key.key.keysym.sym = c.sym;
    Push(key);
    key.type = SDL_KEYUP;
    Push(key);
  }
  Pump();
  auto seen = Seen({WM_KEYDOWN, WM_KEYUP});
  ASSERT_EQ(seen.size(), 2 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(seen[2 * i].message, WM_KEYDOWN) << i;
    EXPECT_EQ(seen[2 * i].wParam, static_cast<WPARAM>(cases[i].vk)) << i;
    EXPECT_EQ(seen[2 * i + 1].wParam, static_cast<WPARAM>(cases[i].vk)) << i;
  }
}

TEST_F(SdlBackendTest, AltGrTypesItsCharacterAsCtrlAltDoes) {
  struct Case {
    const char* name;
    const char* typed;  // what the layout types for right Alt + X
    std::vector<std::pair<UINT, WPARAM>> expected;
  } const cases[] = {
      // A right Alt that changes nothing is Alt: a system key that types a system character.
      {"plain right Alt",
       "x",
       {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'X'}, {WM_SYSCHAR, 'x'}, {WM_SYSKEYUP, 'X'}, {WM_KEYUP, VK_MENU}}},
      // AltGr (a layout where it makes X type "»"): Ctrl stands with it, as on Windows.
      {"AltGr",
       "\xC2\xBB",
       {{WM_SYSKEYDOWN, VK_MENU},
        {WM_KEYDOWN, VK_CONTROL},
        {WM_KEYDOWN, 'X'},
        {WM_CHAR, 0xBB},
        {WM_KEYUP, 'X'},
        {WM_KEYUP, VK_MENU},
        {WM_KEYUP, VK_CONTROL}}},
  };
  for (const Case& c : cases) {
    mWindow->Clear();
    SDL_SetModState(KMOD_RALT);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_RALT;
    key.key.keysym.sym = SDLK_RALT;
    Push(key);
    key.key.keysym.scancode = SDL_SCANCODE_X;
    key.key.keysym.sym = SDLK_x;
    Push(key);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, c.typed);
    Push(text);
    key.type = SDL_KEYUP;
    Push(key);
    Pump();
    SDL_SetModState(KMOD_NONE);
    key.key.keysym.scancode = SDL_SCANCODE_RALT;
    key.key.keysym.sym = SDLK_RALT;
    Push(key);
    Pump();
    std::vector<std::pair<UINT, WPARAM>> seen;
    for (const auto& m : Seen({WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_CHAR, WM_SYSCHAR})) {
      seen.emplace_back(m.message, m.wParam);
    }
    EXPECT_EQ(seen, c.expected) << c.name;
    EXPECT_GE(GetAsyncKeyState(VK_CONTROL), 0) << c.name;
  }
}

TEST_F(SdlBackendTest, WindowEventsMinimiseRestoreAndClose) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_MINIMIZED;
  Push(event);
  Pump();
  event.window.event = SDL_WINDOWEVENT_RESTORED;
  Push(event);
  Pump();
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(event);
  Pump();
  auto seen = Seen({WM_SIZE, WM_CLOSE});
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].wParam, SIZE_MINIMIZED);
  EXPECT_EQ(seen[1].wParam, SIZE_RESTORED);
  EXPECT_EQ(seen[2].message, WM_CLOSE);
}

// A window manager that starts again may report the window minimised and
// then merely shown again: the window on the screen is restored for the
// program as well (it would stay minimised and draw nothing).
TEST_F(SdlBackendTest, AWindowShownAgainAfterAMinimiseIsRestored) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_MINIMIZED;
  Push(event);
  Pump();
  ASSERT_TRUE(IsIconic(mWindow->Handle()));
  event.window.event = SDL_WINDOWEVENT_SHOWN;
  Push(event);
  Pump();
  EXPECT_FALSE(IsIconic(mWindow->Handle()));
  auto seen = Seen({WM_SIZE});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].wParam, SIZE_MINIMIZED);
  EXPECT_EQ(seen[1].wParam, SIZE_RESTORED);
}

// A script of input plays against the window in real time: what is due goes
// through the translation SDL's events take, in the script's order (keys
// between mouse events keep their place); a shot saves what the window shows;
// what lies past a wait stays for later.
TEST_F(SdlBackendTest, AScriptDrivesTheWindowAndShotsSaveWhatItShows) {
  std::vector<uint32_t> pixels(320 * 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) pixels[y * 320 + x] = static_cast<uint32_t>((x & 0xFF) << 16 | y << 8 | 0x40);
  }
  backend::FrameView frame;
  frame.pixels = reinterpret_cast<const uint8_t*>(pixels.data());
  frame.width = 320;
  frame.height = 200;
  frame.pitch = 320 * 4;
  mSdl->PresentFrame(frame);

  win32::testing::TempFolder folder("qxsdlscript");
  std::vector<backend::InputStep> steps;
  std::string error;
  ASSERT_TRUE(backend::ParseInputScript(
      "move 40 30\nkey Ctrl+A\nclick 41 31\nshot shown.png\nwait 60000\nclose\n", &steps, &error))
      << error;
  mSdl->PlayInput(std::make_shared<backend::InputScriptPlayer>(std::move(steps), folder.Root()));
  Pump();

  auto seen = Seen({WM_MOUSEMOVE, WM_KEYDOWN, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_CLOSE});
  const std::vector<UINT> order{WM_MOUSEMOVE, WM_KEYDOWN,     WM_KEYDOWN,
                                WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP};
  ASSERT_EQ(seen.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(seen[i].message, order[i]) << i;
  EXPECT_EQ(GET_X_LPARAM(seen[0].lParam), 40);
  EXPECT_EQ(seen[1].wParam, static_cast<WPARAM>(VK_CONTROL));
  EXPECT_EQ(seen[2].wParam, static_cast<WPARAM>('A'));
  EXPECT_EQ(GET_X_LPARAM(seen[4].lParam), 41);
  EXPECT_EQ(GET_Y_LPARAM(seen[4].lParam), 31);
  ASSERT_NE(mSdl->GetInputPlayer(), nullptr);
  EXPECT_FALSE(mSdl->GetInputPlayer()->Finished());
  EXPECT_TRUE(mSdl->GetInputPlayer()->Problems().empty());

  const tools::Picture shown = tools::ReadPng(folder.Path("shown.png"));
  ASSERT_EQ(shown.width, 320);
  ASSERT_EQ(shown.height, 200);
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) wrong += shown.At(x, y) != pixels[y * 320 + x] ? 1 : 0;
  }
  EXPECT_EQ(wrong, 0);
}

// ---------------------------------------------------------------------------
// Sound through SDL's dummy audio driver: a real audio thread of SDL's own
// pulls the source, as on a machine with a sound card.

// Counts what the audio thread asks of it, and fills it with silence.
class CountingSource final : public backend::AudioSource {
 public:
  explicit CountingSource(int channels) : mChannels(channels) {}
  void Render(int16_t* interleaved, size_t frames) override {
    std::memset(interleaved, 0, frames * static_cast<size_t>(mChannels) * sizeof(int16_t));
    lastFrames = frames;
    ++renders;
  }
  const int mChannels;
  std::atomic<long> renders{0};
  std::atomic<size_t> lastFrames{0};
};

// Waits in real time (up to 10 s) until `done` holds.
bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class SdlAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseOffscreenVideo();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    auto sdl = backend::SdlBackend::Create(&error);
    if (!sdl) GTEST_SKIP() << "no SDL video: " << error;
    mSdl = sdl.get();
    backend::SetBackend(std::move(sdl));
  }
  void TearDown() override {
    backend::SetBackend(nullptr);
    unsetenv("SDL_AUDIODRIVER");
  }
  backend::SdlBackend* mSdl = nullptr;
};

// Once CloseAudio (or a reopening) returns, the old source is never pulled
// again: the mixer behind it may be gone. Every pull asks for whole frames of
// the opened channel count.
TEST_F(SdlAudioTest, SourceIsPulledInWholeFramesUntilClosed) {
  struct Opening {
    int rate;
    int channels;
  } openings[] = {{44100, 2}, {22050, 1}};
  CountingSource sources[2] = {CountingSource(openings[0].channels), CountingSource(openings[1].channels)};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(openings[i].channels);
    ASSERT_TRUE(mSdl->OpenAudio(openings[i].rate, openings[i].channels, &sources[i])) << SDL_GetError();
    if (i > 0) {
      const long before = sources[0].renders;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(sources[0].renders, before) << "the source of the closed device was pulled";
    }
    ASSERT_TRUE(WaitFor([&] { return sources[i].renders >= 3; })) << "the audio thread never pulled";
    // The device was asked for 1024 frames a pull, in exactly our format.
    EXPECT_EQ(sources[i].lastFrames, 1024u);
  }
  mSdl->CloseAudio();
  const long after = sources[1].renders;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(sources[1].renders, after);
}

// The mixer behind DirectSound is pulled by SDL's audio thread while the main
// thread writes, plays and releases buffers: a buffer played once reaches its
// end in real time, and one being rewritten keeps looping.
TEST_F(SdlAudioTest, DirectSoundPlaysThroughSdlsAudioThread) {
  using namespace dsound;
  IDirectSound* device = nullptr;
  ASSERT_EQ(DS_OK, DirectSoundCreate(nullptr, &device, nullptr));
  ASSERT_EQ(DS_OK, device->SetCooperativeLevel(win32::HandleFromValue<win32::HWND>(0x104), DSSCL_PRIORITY));
  const WAVEFORMATEX format = MakePcmFormat(44100, 2, 16);
  auto make = [&](DWORD bytes) {
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = const_cast<WAVEFORMATEX*>(&format);
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(DS_OK, device->CreateSoundBuffer(&desc, &buffer, nullptr));
    return buffer;
  };
  auto fill = [](IDirectSoundBuffer* buffer, DWORD at, DWORD bytes, int value) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0;
    DWORD n2 = 0;
    ASSERT_EQ(DS_OK, buffer->Lock(at, bytes, &p1, &n1, &p2, &n2, 0));
    std::memset(p1, value, n1);
    if (p2 != nullptr) std::memset(p2, value, n2);
    ASSERT_EQ(DS_OK, buffer->Unlock(p1, n1, p2, n2));
  };
  IDirectSoundBuffer* once = make(44100 * 4 / 10);  // 0.1 s
  IDirectSoundBuffer* looping = make(16384);
  ASSERT_TRUE(once && looping);
  fill(once, 0, 44100 * 4 / 10, 0x11);
  fill(looping, 0, 16384, 0x22);
  ASSERT_EQ(DS_OK, looping->Play(0, 0, DSBPLAY_LOOPING));
  ASSERT_EQ(DS_OK, once->Play(0, 0, 0));
  DWORD status = 0;
  int rewrites = 0;
  const bool ended = WaitFor([&] {
    DWORD play = 0;
    DWORD write = 0;
    EXPECT_EQ(DS_OK, looping->GetCurrentPosition(&play, &write));
    fill(looping, write, 4096, rewrites++ & 0x7F);
    looping->SetVolume(-10 * (rewrites % 50));
    return once->GetStatus(&status) == DS_OK && (status & DSBSTATUS_PLAYING) == 0;
  });
  EXPECT_TRUE(ended) << "the buffer played once never ended";
  ASSERT_EQ(DS_OK, looping->GetStatus(&status));
  EXPECT_NE(status & DSBSTATUS_LOOPING, 0u);
  once->Release();
  looping->Release();  // while it plays
  device->Release();
}

}  // namespace
