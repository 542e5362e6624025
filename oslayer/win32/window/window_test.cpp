/*
 * Tests the window layer against one recording window procedure, which stores each message it sees
 * in gSeen and copies the WINDOWPOS for the two position messages. Before each test, the fixture
 * resets the window state, starts the virtual clock, registers the class and clears gSeen, so each
 * test sees only its own messages. Tests dispatch posted messages with Pump and clear gSeen just
 * before the step whose messages they compare. The cases cover coordinates, extra bytes, minimise
 * and restore, forced sizes, destruction order, lookup and hit testing, parents, the system menu
 * and display mode changes.
 */
#include "oslayer/win32/window/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "oslayer/win32/clock.h"
#include "oslayer/win32/cursor.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/handles.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/window/windowclass_testutil.h"

namespace win32 {
namespace {

std::vector<SeenMessage> gSeen;

LRESULT RecordProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  SeenMessage seen{hwnd, message, wParam, lParam, {}};
  // Copied during the call, because lParam points at the caller's WINDOWPOS only while the message
  // is being handled.
  if (message == WM_WINDOWPOSCHANGED || message == WM_WINDOWPOSCHANGING) {
    seen.pos = *reinterpret_cast<WINDOWPOS*>(lParam);
  }
  gSeen.push_back(seen);
  if (message == WM_WINDOWPOSCHANGING) {
    // Like a game that keeps its frame at a fixed client size.
    auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
    // Offset 8 of the extra bytes is the test's switch. When it holds 1, any size change of a
    // window that isn't minimised is rewritten to give a 640x480 client area: two frame widths are
    // added across, and two frames plus a caption are added down.
    if (!(pos->flags & SWP_NOSIZE) && !IsIconic(hwnd) && GetWindowLongPtrW(hwnd, 8) == 1) {
      pos->cx = 640 + 2 * GetSystemMetrics(SM_CXFRAME);
      pos->cy = 480 + 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class WindowTest : public WindowClassTest {
 protected:
  void SetUp() override {
    // 5000 is the virtual clock's start time, and the last argument gives the class the arrow
    // cursor.
    ASSERT_NO_FATAL_FAILURE(StartWithClass(5000, RecordProc, u"WindowTestClass", true));
    gSeen.clear();
  }
  void TearDown() override {
    WindowClassTest::TearDown();
    gSeen.clear();
  }
  // A caption and a thick frame, so the client area is smaller than the 480x360 window.
  HWND MakeMain(int x = 100, int y = 50) {
    return CreateWindowExW(WS_EX_APPWINDOW, u"WindowTestClass", u"main",
                           WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, x, y, 480, 360, nullptr, nullptr,
                           nullptr, nullptr);
  }
  std::vector<UINT> Messages() const {
    std::vector<UINT> out;
    for (const SeenMessage& s : gSeen) out.push_back(s.message);
    return out;
  }
  // Dispatches everything queued and returns once the queue is empty.
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
};

TEST_F(WindowTest, ScreenAndClientCoordinatesAgree) {
  HWND main = MakeMain();
  ASSERT_NE(main, nullptr);
  const int frame = GetSystemMetrics(SM_CXFRAME);
  const int caption = GetSystemMetrics(SM_CYCAPTION);
  RECT outer, client;
  ASSERT_TRUE(GetWindowRect(main, &outer));
  ASSERT_TRUE(GetClientRect(main, &client));
  EXPECT_EQ(outer.left, 100);
  EXPECT_EQ(outer.top, 50);
  // The thick frame takes f on each side, and the caption takes c at the top only.
  EXPECT_EQ(client.right, 480 - 2 * frame);
  EXPECT_EQ(client.bottom, 360 - 2 * frame - caption);
  POINT origin{0, 0};
  ASSERT_TRUE(ClientToScreen(main, &origin));
  EXPECT_EQ(origin.x, 100 + frame);
  EXPECT_EQ(origin.y, 50 + frame + caption);

  // AdjustWindowRectEx turns the client rectangle back into the window's.
  RECT adjusted{0, 0, client.right, client.bottom};
  // Getting 480x360 back shows that adjusting inverts the client size for the same styles.
  AdjustWindowRectEx(&adjusted, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, FALSE, WS_EX_APPWINDOW);
  EXPECT_EQ(adjusted.right - adjusted.left, 480);
  EXPECT_EQ(adjusted.bottom - adjusted.top, 360);

  // A child sits in its parent's client area.
  HWND child = CreateWindowExW(0, u"WindowTestClass", u"", WS_CHILD | WS_VISIBLE, 10, 20, 100, 80, main, nullptr,
                               nullptr, nullptr);
  POINT p{5, 6};
  ASSERT_TRUE(ClientToScreen(child, &p));
  // The child has no frame, so its client area starts at 10,20 within main's client area: 5+10 and
  // 6+20.
  EXPECT_EQ(p.x, origin.x + 15);
  EXPECT_EQ(p.y, origin.y + 26);
  ASSERT_TRUE(ScreenToClient(main, &p));
  EXPECT_EQ(p.x, 15);
  EXPECT_EQ(p.y, 26);

  // Mouse messages carry client coordinates; GetCursorPos answers screen ones.
  ShowWindow(main, SW_SHOWNORMAL);
  Pump();
  gSeen.clear();
  // The window was shown above so that the mouse reaches it. Moving to 200,150 past the client
  // origin should give a WM_MOUSEMOVE carrying 200,150.
  input::MouseMoveTo(origin.x + 200, origin.y + 150);
  Pump();
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, origin.x + 200);
  const SeenMessage* move = nullptr;
  for (const SeenMessage& s : gSeen) {
    if (s.message == WM_MOUSEMOVE) move = &s;
  }
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->hwnd, main);
  EXPECT_EQ(GET_X_LPARAM(move->lParam), 200);
  EXPECT_EQ(GET_Y_LPARAM(move->lParam), 150);
}

TEST_F(WindowTest, ExtraBytesHoldPointerWidthValues) {
  HWND main = MakeMain();
  const LONG_PTR value = static_cast<LONG_PTR>(0x123456789ABCDEF0ull);
  EXPECT_EQ(SetWindowLongPtrW(main, 0, value), 0);
  EXPECT_EQ(GetWindowLongPtrW(main, 0), value);
  // Reading 8 bytes at offset 9 would end at 17, past the 16 extra bytes, so the answer is 0.
  EXPECT_EQ(GetWindowLongPtrW(main, 9), 0);  // past the end: nothing
  // SetWindowLongA returns the old extended style, which is the WS_EX_APPWINDOW that MakeMain
  // gave.
  EXPECT_EQ(SetWindowLongA(main, GWL_EXSTYLE, static_cast<LONG>(WS_EX_TOPMOST)), static_cast<LONG>(WS_EX_APPWINDOW));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(main, GWL_EXSTYLE)), WS_EX_TOPMOST);
  // The class cursor through the 32-bit call.
  EXPECT_NE(SetClassLongA(main, GCL_HCURSOR, 0), 0u);
  // The class had the arrow cursor, so the 32-bit set returned a nonzero old value, and the
  // pointer-width read then sees the 0 it stored.
  EXPECT_EQ(GetClassLongPtrA(main, GCLP_HCURSOR), 0u);
}

TEST_F(WindowTest, MinimiseAndRestoreSendSizeAndActivation) {
  HWND main = MakeMain();
  ShowWindow(main, SW_SHOWNORMAL);
  Pump();
  ASSERT_EQ(GetForegroundWindow(), main);
  gSeen.clear();
  // The window is already visible, so no WM_SHOWWINDOW leads the list. The position messages come
  // first, then the deactivation ones, because the window had the foreground.
  ShowWindow(main, SW_MINIMIZE);
  std::vector<UINT> minimise = Messages();
  const std::vector<UINT> expectedMinimise = {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE,
                                              WM_NCACTIVATE,        WM_ACTIVATE,         WM_ACTIVATEAPP,
                                              WM_KILLFOCUS};
  EXPECT_EQ(minimise, expectedMinimise);
  for (const SeenMessage& s : gSeen) {
    if (s.message == WM_SIZE) {
      EXPECT_EQ(s.wParam, SIZE_MINIMIZED);
    }
    if (s.message == WM_WINDOWPOSCHANGED) {
      // The parked minimised position.
      EXPECT_LT(s.pos.x, -10000);
    }
    if (s.message == WM_ACTIVATEAPP) {
      EXPECT_EQ(s.wParam, static_cast<WPARAM>(FALSE));
    }
  }
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  EXPECT_TRUE(IsIconic(main));

  gSeen.clear();
  // Restoring reads back the restoreRect saved by the minimise, so the window returns to x 100 and
  // width 480.
  ShowWindow(main, SW_RESTORE);
  bool restored = false, activated = false;
  for (const SeenMessage& s : gSeen) {
    if (s.message == WM_SIZE && s.wParam == SIZE_RESTORED) restored = true;
    if (s.message == WM_ACTIVATEAPP && s.wParam == static_cast<WPARAM>(TRUE)) activated = true;
  }
  EXPECT_TRUE(restored);
  EXPECT_TRUE(activated);
  RECT outer;
  GetWindowRect(main, &outer);
  EXPECT_EQ(outer.left, 100);
  EXPECT_EQ(outer.right - outer.left, 480);
  EXPECT_EQ(GetForegroundWindow(), main);
}

TEST_F(WindowTest, WindowPosChangingMayForceTheSize) {
  HWND main = MakeMain();
  // Turns on the forced 640x480 client area in RecordProc.
  SetWindowLongPtrW(main, 8, 1);
  // Asks for 300x200, but the procedure overrides the size during WM_WINDOWPOSCHANGING.
  ASSERT_TRUE(SetWindowPos(main, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER));
  RECT client;
  GetClientRect(main, &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  const SeenMessage* size = nullptr;
  for (const SeenMessage& s : gSeen) {
    if (s.message == WM_SIZE) size = &s;
  }
  ASSERT_NE(size, nullptr);
  // WM_SIZE carries the client width in its low word.
  EXPECT_EQ(LOWORD(static_cast<DWORD_PTR>(size->lParam)), 640);
}

TEST_F(WindowTest, DestroyRunsParentFirstAndPostsNothingStale) {
  HWND main = MakeMain();
  HWND child = CreateWindowExW(0, u"WindowTestClass", u"", WS_CHILD, 0, 0, 10, 10, main, nullptr, nullptr, nullptr);
  // This queued message must be dropped with the child, so the final PeekMessageW finds nothing.
  PostMessageW(child, WM_USER, 0, 0);
  gSeen.clear();
  ASSERT_TRUE(DestroyWindow(main));
  std::vector<std::pair<HWND, UINT>> order;
  for (const SeenMessage& s : gSeen) order.emplace_back(s.hwnd, s.message);
  const std::vector<std::pair<HWND, UINT>> expected = {
      {main, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {main, WM_NCDESTROY}};
  // WM_DESTROY goes parent first, and WM_NCDESTROY goes child first.
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(IsWindow(main));
  EXPECT_FALSE(IsWindow(child));
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, FindWindowMatchesClassWithoutCaseAndHitTestMarksTheFrame) {
  HWND main = MakeMain();
  // Class lookup ignores case, and a title that doesn't match gives no window.
  EXPECT_EQ(FindWindowA("windowtestclass", nullptr), main);
  EXPECT_EQ(FindWindowA("WindowTestClass", "other"), nullptr);
  RECT outer;
  GetWindowRect(main, &outer);
  // Packs screen coordinates into the low and high words of lParam.
  auto hit = [&](int x, int y) {
    return SendMessageW(main, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
  };
  EXPECT_EQ(hit(outer.left + 100, outer.top + 100), HTCLIENT);
  EXPECT_EQ(hit(outer.left + 1, outer.top + 100), HTLEFT);
  EXPECT_EQ(hit(outer.right - 1, outer.bottom - 1), HTBOTTOMRIGHT);
  EXPECT_EQ(hit(outer.left + 100, outer.top + 10), HTCAPTION);
  // Five pixels left of the frame is outside the window.
  EXPECT_EQ(hit(outer.left - 5, outer.top), HTNOWHERE);
}

TEST_F(WindowTest, SetParentAnswersTheFormerParentOrTheDesktop) {
  HWND main = MakeMain();
  HWND other = CreateWindowExW(0, u"WindowTestClass", u"other", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                               nullptr);
  const HWND desktop = GetDesktopWindow();
  // A top-level window's former parent is reported as the desktop handle, which IsWindow doesn't
  // accept.
  EXPECT_EQ(SetParent(other, main), desktop);
  EXPECT_EQ(GetParent(other), main);
  EXPECT_EQ(SetParent(other, nullptr), main);
  EXPECT_FALSE(IsWindow(desktop));
  // No handle the table gives out, however many, is the desktop's.
  std::vector<uintptr_t> taken;
  uintptr_t value = 0;
  // Takes handles until one lies past the desktop's value, or until 100000 have been taken,
  // checking that none equals it; all are returned afterwards.
  do {
    value = handles::Add(std::make_shared<HandleObject>());
    taken.push_back(value);
    EXPECT_NE(value, HandleValue(desktop));
  } while (value <= HandleValue(desktop) && taken.size() < 100000);
  for (uintptr_t v : taken) handles::Remove(v);
}

TEST_F(WindowTest, SystemMenuItemsCanBeGreyed) {
  HWND main = MakeMain();
  HMENU menu = GetSystemMenu(main, FALSE);
  ASSERT_NE(menu, nullptr);
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  info.fState = MFS_GRAYED;
  EXPECT_TRUE(SetMenuItemInfoA(menu, SC_SIZE, FALSE, &info));
  // Position 3 is SC_MINIMIZE, and position 17 is past the six items.
  EXPECT_TRUE(SetMenuItemInfoA(menu, 3, TRUE, &info));
  EXPECT_FALSE(SetMenuItemInfoA(menu, 17, TRUE, &info));
  MENUITEMINFOA read{};
  read.cbSize = sizeof read;
  read.fMask = MIIM_STATE;
  ASSERT_TRUE(GetMenuItemInfoA(menu, SC_SIZE, FALSE, &read));
  EXPECT_EQ(read.fState, MFS_GRAYED);
}

TEST_F(WindowTest, DisplayModeChangeReachesTopLevelWindows) {
  HWND main = MakeMain();
  // A mode change sends WM_DISPLAYCHANGE to top-level windows, with the depth in wParam and the
  // width in the low word of lParam.
  desktop::ChangeDisplayMode(800, 600, 16);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  const SeenMessage* change = nullptr;
  for (const SeenMessage& s : gSeen) {
    if (s.message == WM_DISPLAYCHANGE) change = &s;
  }
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(change->hwnd, main);
  EXPECT_EQ(change->wParam, 16u);
  EXPECT_EQ(LOWORD(static_cast<DWORD_PTR>(change->lParam)), 800);
  // Restoring returns to the mode the tests start with, and the work area is checked as well.
  desktop::RestoreDisplayMode();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  RECT work;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.bottom, 728);
}

}  // namespace
}  // namespace win32
