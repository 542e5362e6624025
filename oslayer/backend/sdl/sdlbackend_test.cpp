// SDL events pushed into SDL's own queue come out as Windows messages. Runs
// on SDL's offscreen video driver, so no display is needed.
#include "oslayer/backend/sdl/sdlbackend.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <utility>
#include <vector>

#include "oslayer/win32/input.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/window.h"
#include "tests/harness/scenario.h"

namespace {

using namespace win32;

class SdlBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Plain memory rendering: the GL driver stack would only add its own
    // leaks to the sanitizer's report.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_VIDEO_EGL_DRIVER", "none", 1);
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

}  // namespace
