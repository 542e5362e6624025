/*
 * Opens the demo's captioned window, sized so that its client area is kWidth x kHeight, and pumps
 * its messages. Escape destroys the window; WM_DESTROY sets the file-level gClosed flag and posts
 * WM_QUIT, and PumpDemoWindow returns false on either one, so a loop over it ends once the window
 * is gone. ClientRectOnScreen gives the screen rectangle that the present blits to.
 */
#include "tools/dxdemo/demowindow.h"

#include "oslayer/win32/input.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/window/window.h"
#include "tools/dxdemo/demoscene.h"

namespace dxdemo {
namespace {

// Once set it is never cleared.
bool gClosed = false;

win32::LRESULT DemoProc(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam) {
  if (message == win32::WM_KEYDOWN && wParam == win32::VK_ESCAPE) {
    win32::DestroyWindow(hwnd);
    return 0;
  }
  if (message == win32::WM_DESTROY) {
    gClosed = true;
    win32::PostQuitMessage(0);
    return 0;
  }
  return win32::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

win32::HWND CreateDemoWindow() {
  win32::WNDCLASSW wc{};
  wc.lpfnWndProc = DemoProc;
  wc.lpszClassName = u"DxDemoWindow";
  if (!win32::RegisterClassW(&wc)) return nullptr;
  const win32::DWORD style = win32::WS_CAPTION | win32::WS_SYSMENU;
  win32::RECT r{0, 0, kWidth, kHeight};
  // The rectangle grows by the caption and borders, so the client area stays 640x480.
  win32::AdjustWindowRectEx(&r, style, win32::FALSE, 0);
  win32::HWND hwnd = win32::CreateWindowExW(0, u"DxDemoWindow", u"dxdemo", style, 40, 40, r.right - r.left,
                                            r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
  if (hwnd) win32::ShowWindow(hwnd, win32::SW_SHOWNORMAL);
  return hwnd;
}

bool PumpDemoWindow(int waitMs) {
  win32::MSG msg;
  // With no handles given, this only sleeps until input arrives or waitMs runs out.
  if (waitMs > 0) win32::MsgWaitForMultipleObjects(0, nullptr, win32::FALSE, waitMs, win32::QS_ALLINPUT);
  while (win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_REMOVE)) {
    if (msg.message == win32::WM_QUIT) return false;
    win32::TranslateMessage(&msg);
    win32::DispatchMessageW(&msg);
  }
  return !gClosed;
}

win32::RECT ClientRectOnScreen(win32::HWND window) {
  win32::RECT client{0, 0, kWidth, kHeight};
  win32::GetClientRect(window, &client);
  win32::POINT origin{0, 0};
  win32::ClientToScreen(window, &origin);
  // GetClientRect puts left and top at 0, so right and bottom are the client's width and height.
  return win32::RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

}  // namespace dxdemo
