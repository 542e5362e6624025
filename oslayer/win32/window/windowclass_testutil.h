// What the window and message tests share: a fresh window state on the
// virtual clock with one window class whose procedure records the messages
// it sees; the real clock and a fresh state again after the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "oslayer/win32/clock.h"
#include "oslayer/win32/cursor.h"
#include "oslayer/win32/window/window.h"

namespace win32 {

// A message as a test's window procedure saw it; `pos` is what
// WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED pointed at.
struct SeenMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  WINDOWPOS pos;
};

class WindowClassTest : public ::testing::Test {
 protected:
  // Registers the class `name` of `proc`, with 16 extra bytes a window (and
  // the arrow cursor when asked), once the window state is fresh and the
  // virtual clock stands at `now`.
  void StartWithClass(uint64_t now, WNDPROC proc, const char16_t* name, bool arrowCursor = false) {
    user::ResetAll();
    clock::UseVirtual(now);
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    wc.cbWndExtra = 16;
    if (arrowCursor) wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  void TearDown() override {
    user::ResetAll();
    clock::UseReal();
  }
};

}  // namespace win32
