// windemo: opens a window through the SDL backend and prints every message
// its window procedure receives. Escape closes it. "--seconds N" closes it
// by itself after N seconds. With no display to show the window on it says
// why and exits with status 1: a window nobody sees tells nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "oslayer/backend/backend.h"
#include "oslayer/backend/default/defaultbackend.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/cursor.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/window/window.h"
#include "tools/common/toolcli.h"

using namespace win32;

namespace {

const tools::ToolSpec kSpec{
    "windemo",
    {"[--seconds N]"},
    "Opens a window through the SDL backend and prints every message its window procedure receives.",
    {{"--seconds", "N", "close the window by itself after N seconds (default: when Escape is pressed)"}},
    {"It needs a display: DISPLAY or WAYLAND_DISPLAY naming one that can be opened; without one it exits with status 1."}};

// Client area size: gFrame holds one 32-bit pixel per client pixel, row by row, and the window is
// sized so its client area matches.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::vector<uint32_t> gFrame(kWidth* kHeight);
// The cursor mark starts at the centre, (320, 240), until the first WM_MOUSEMOVE moves it.
POINT gMouse{kWidth / 2, kHeight / 2};

// Returns nullptr for any message not listed, and DemoProc prints only the named ones.
const char* NameOf(UINT message) {
  switch (message) {
    case WM_CREATE: return "WM_CREATE";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_MOVE: return "WM_MOVE";
    case WM_SIZE: return "WM_SIZE";
    case WM_ACTIVATE: return "WM_ACTIVATE";
    case WM_SETFOCUS: return "WM_SETFOCUS";
    case WM_KILLFOCUS: return "WM_KILLFOCUS";
    case WM_PAINT: return "WM_PAINT";
    case WM_CLOSE: return "WM_CLOSE";
    case WM_ERASEBKGND: return "WM_ERASEBKGND";
    case WM_SHOWWINDOW: return "WM_SHOWWINDOW";
    case WM_ACTIVATEAPP: return "WM_ACTIVATEAPP";
    case WM_SETCURSOR: return "WM_SETCURSOR";
    case WM_MOUSEACTIVATE: return "WM_MOUSEACTIVATE";
    case WM_WINDOWPOSCHANGING: return "WM_WINDOWPOSCHANGING";
    case WM_WINDOWPOSCHANGED: return "WM_WINDOWPOSCHANGED";
    case WM_NCCREATE: return "WM_NCCREATE";
    case WM_NCDESTROY: return "WM_NCDESTROY";
    case WM_NCHITTEST: return "WM_NCHITTEST";
    case WM_NCACTIVATE: return "WM_NCACTIVATE";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_CHAR: return "WM_CHAR";
    case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP: return "WM_SYSKEYUP";
    case WM_SYSCHAR: return "WM_SYSCHAR";
    case WM_SYSCOMMAND: return "WM_SYSCOMMAND";
    case WM_TIMER: return "WM_TIMER";
    case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    case WM_RBUTTONDOWN: return "WM_RBUTTONDOWN";
    case WM_RBUTTONUP: return "WM_RBUTTONUP";
    case WM_MBUTTONDOWN: return "WM_MBUTTONDOWN";
    case WM_MBUTTONUP: return "WM_MBUTTONUP";
    case WM_MOUSEWHEEL: return "WM_MOUSEWHEEL";
    case WM_XBUTTONDOWN: return "WM_XBUTTONDOWN";
    case WM_XBUTTONUP: return "WM_XBUTTONUP";
    case WM_CAPTURECHANGED: return "WM_CAPTURECHANGED";
    case WM_MOUSEHOVER: return "WM_MOUSEHOVER";
    case WM_MOUSELEAVE: return "WM_MOUSELEAVE";
    case WM_DISPLAYCHANGE: return "WM_DISPLAYCHANGE";
    default: return nullptr;
  }
}

// Red grows with x and green with y; blue stays at 0x40. For example, x = 320 gives 320*255/640 =
// 127, a red of 0x7F. Pixels within 7 of the mouse on both axes (a 15×15 square) are white.
void Draw() {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool near = std::abs(x - gMouse.x) < 8 && std::abs(y - gMouse.y) < 8;
      gFrame[y * kWidth + x] = near ? 0xFFFFFFu : (static_cast<uint32_t>(x * 255 / kWidth) << 16) |
                                                      (static_cast<uint32_t>(y * 255 / kHeight) << 8) | 0x40;
    }
  }
  // Rows are kWidth*4 bytes apart. X8R8G8B8 matches the 0xRRGGBB packing above, with the top byte
  // unused.
  backend::FrameView view{reinterpret_cast<const uint8_t*>(gFrame.data()), kWidth, kHeight, kWidth * 4,
                          backend::PixelLayout::kX8R8G8B8};
  backend::GetBackend().PresentFrame(view);
}

LRESULT DemoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (const char* name = NameOf(message)) {
    std::printf("%-22s wParam=0x%llx lParam=0x%llx\n", name, static_cast<unsigned long long>(wParam),
                static_cast<unsigned long long>(static_cast<uint64_t>(lParam)));
    std::fflush(stdout);
  }
  switch (message) {
    case WM_KEYDOWN:
      // Destroying the window leads to WM_DESTROY, whose PostQuitMessage ends the loop in main.
      if (wParam == static_cast<WPARAM>(VK_ESCAPE)) DestroyWindow(hwnd);
      return 0;
    case WM_MOUSEMOVE: {
      gMouse = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Asks for WM_MOUSELEAVE and WM_MOUSEHOVER, which NameOf prints. The request is renewed on
      // every move.
      TRACKMOUSEEVENT track{sizeof track, TME_LEAVE | TME_HOVER, hwnd, HOVER_DEFAULT};
      TrackMouseEvent(&track);
      return 0;
    }
    // While the left button is held, mouse messages keep coming to this window even outside it,
    // until the button is released.
    case WM_LBUTTONDOWN: SetCapture(hwnd); return 0;
    case WM_LBUTTONUP: ReleaseCapture(); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  tools::ToolArgs args;
  int status = 0;
  if (!tools::ParseCommandLine(kSpec, argc, argv, &args, &status)) return status;
  if (!args.Positionals().empty()) return tools::UsageError(kSpec, "unexpected argument %s", args.Positionals()[0].c_str());
  int seconds = 0;
  // ParseCount takes 1 as its minimum. Without --seconds the value stays 0, so no timer is set.
  if (args.Has("--seconds") && !tools::ParseCount(args.Value("--seconds"), 1, &seconds))
    return tools::UsageError(kSpec, "--seconds needs a whole number of seconds from 1 up");
  const backend::InstallResult shown = backend::InstallDefault();
  // The backend is removed again before failing, so nothing is left installed. The message keeps
  // the "; nothing shown" ending that the test looks for.
  if (!shown.OnDisplay()) {
    backend::SetBackend(nullptr);
    return tools::Fail(kSpec, "%s; nothing shown (it needs a display that can be opened)", shown.Describe().c_str());
  }

  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = DemoProc;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = u"WinDemo";
  RegisterClassW(&wc);
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT rect{0, 0, kWidth, kHeight};
  // Grows the rectangle by the caption and border for this style. The outer width and height then
  // give a 640×480 client area.
  AdjustWindowRectEx(&rect, style, FALSE, 0);
  HWND window = CreateWindowExW(0, u"WinDemo", u"windemo: Escape closes", style, 40, 40, rect.right - rect.left,
                                rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(window, SW_SHOWNORMAL);
  // Timer id 1, in milliseconds: --seconds 3 gives 3000.
  if (seconds > 0) SetTimer(window, 1, static_cast<UINT>(seconds) * 1000, nullptr);

  MSG msg;
  for (;;) {
    // PeekMessageW does not block, so all pending messages are handled before each redraw.
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) break;
      // The timer ends the demo by the same path as Escape, via WM_DESTROY and then WM_QUIT.
      if (msg.message == WM_TIMER && msg.hwnd == window) DestroyWindow(window);
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      continue;
    }
    Draw();
    // Waits at most 15 ms, or less if input arrives, between redraws.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 15, QS_ALLINPUT);
  }
  backend::SetBackend(nullptr);
  // WM_QUIT carries the code given to PostQuitMessage, 0 here.
  return static_cast<int>(msg.wParam);
}
