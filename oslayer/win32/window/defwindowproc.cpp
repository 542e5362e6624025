// What a window does with the messages its procedure leaves alone.
#include <cstring>

#include "oslayer/win32/cursor.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/userstate.h"
#include "oslayer/win32/window/window.h"

namespace win32 {

using namespace user;

namespace {

// Sorts a screen point into nowhere, client, frame, system menu, caption button or caption. The
// frame width is the gap between the outer and client left edges. For example, an outer left of
// 100 and a client left of 104 give a frame of 4, so x = 102 lies on the left edge.
LRESULT HitTest(HWND hwnd, LPARAM lParam) {
  LockedWindow window(hwnd);
  if (!window) return HTNOWHERE;
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  RECT outer = WindowRectOnScreenLocked(*window);
  RECT client = ClientRectOnScreenLocked(*window);
  auto inside = [&](const RECT& r) {
    return point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
  };
  if (!inside(outer)) return HTNOWHERE;
  if (inside(client)) return HTCLIENT;
  const bool sizing = (window->style & WS_THICKFRAME) != 0;
  const int frame = client.left - outer.left;
  const bool left = point.x < outer.left + frame;
  const bool right = point.x >= outer.right - frame;
  const bool top = point.y < outer.top + frame;
  const bool bottom = point.y >= outer.bottom - frame;
  // Without WS_THICKFRAME any edge is plain border; with it, top and bottom win over left and
  // right, so corners become the diagonal codes.
  if (left || right || top || bottom) {
    if (!sizing) return HTBORDER;
    if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    return left ? HTLEFT : HTRIGHT;
  }
  // The caption: the system menu at its left, the buttons at its right.
  const int button = client.top - outer.top - frame;
  // The button width is the caption height less the frame: client top 24, outer top 0 and frame 4
  // give 20. Buttons run leftward from client.right: close in the last 20 pixels, maximize in the
  // 20 before it, minimize in the 20 before that. The tests go rightmost first, so an earlier
  // match wins.
  if ((window->style & WS_SYSMENU) && point.x < client.left + button) return HTSYSMENU;
  if ((window->style & WS_SYSMENU) && point.x >= client.right - button) return HTCLOSE;
  if ((window->style & WS_MAXIMIZEBOX) && point.x >= client.right - 2 * button) return HTMAXBUTTON;
  if ((window->style & WS_MINIMIZEBOX) && point.x >= client.right - 3 * button) return HTMINBUTTON;
  return HTCAPTION;
}

// The parent answers first, and any non-zero reply ends the work. Otherwise the low word of lParam
// holds the hit code. It is widened through int16_t so negative codes stay negative. Client hits
// use the class cursor, or leave the cursor alone if the class has none; every other hit gets the
// arrow.
LRESULT SetCursorDefault(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  HWND parent = GetParent(hwnd);
  if (parent && SendMessageW(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
  const LRESULT hit = static_cast<int16_t>(LOWORD(static_cast<DWORD_PTR>(lParam)));
  if (hit == HTCLIENT) {
    HCURSOR cursor = HandleFromValue<HCURSOR>(GetClassLongPtrA(hwnd, GCLP_HCURSOR));
    if (cursor) SetCursor(cursor);
    return FALSE;
  }
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  return FALSE;
}

// Turns a finished position change into WM_MOVE and WM_SIZE. The move point is the client origin
// in the parent's client coordinates, or in screen coordinates for a top-level window. Each
// coordinate is cut to 16 bits, so a negative value wraps inside its word.
void SizeAndMove(HWND hwnd, const WINDOWPOS* pos) {
  if (pos == nullptr) return;
  RECT client;
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  if (HWND parent = GetParent(hwnd)) ScreenToClient(parent, &origin);
  if (!(pos->flags & SWP_NOMOVE)) {
    SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
  }
  if (!(pos->flags & SWP_NOSIZE)) {
    WPARAM kind = IsIconic(hwnd) ? SIZE_MINIMIZED : SIZE_RESTORED;
    // The client rectangle's right and bottom are sent as the width and height.
    SendMessageW(hwnd, WM_SIZE, kind,
                 MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  }
}

LRESULT DefaultProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // TRUE lets creation go on; Create destroys the window when this answer is zero.
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // Begins and ends painting with nothing drawn between.
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      return 0;
    }
    // Reports the background as erased without drawing anything.
    case WM_ERASEBKGND: return 1;
    case WM_NCHITTEST: return HitTest(hwnd, lParam);
    case WM_SETCURSOR: return SetCursorDefault(hwnd, wParam, lParam);
    case WM_MOUSEACTIVATE: {
      HWND parent = GetParent(hwnd);
      if (parent) {
        // A parent's non-zero answer decides for its child; with no parent, or a zero answer, the
        // window activates.
        LRESULT answer = SendMessageW(parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (answer) return answer;
      }
      return MA_ACTIVATE;
    }
    case WM_ACTIVATE:
      // Acts only on activation, and only when the high word is zero. Focus moves to the window
      // unless it is already the window or a window whose top-level ancestor is this one.
      if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0) {
        HWND focus = GetFocus();
        if (focus != hwnd && GetAncestorTopLevel(focus) != hwnd) SetFocus(hwnd);
      }
      return 0;
    case WM_NCACTIVATE: return TRUE;
    case WM_WINDOWPOSCHANGED: SizeAndMove(hwnd, reinterpret_cast<const WINDOWPOS*>(lParam)); return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the whole top-level window. SC_CLOSE goes through WM_SYSCOMMAND to WM_CLOSE
      // and then to DestroyWindow when default handling is left in place.
      if (wParam == static_cast<WPARAM>(VK_F4) && (lParam & KF_ALTDOWN_BIT)) {
        SendMessageW(GetAncestorTopLevel(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off before matching.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageW(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
      }
      return 0;
    case WM_GETTEXTLENGTH: {
      WCHAR buffer[1024];
      // The length is the count copied into a 1024-character buffer, so a longer title reports
      // only what fits.
      return GetWindowTextW(hwnd, buffer, 1024);
    }
    default: return 0;
  }
}

}  // namespace

// The A and W entry points share one routine and convert no characters.
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefaultProc(hwnd, message, wParam, lParam);
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefaultProc(hwnd, message, wParam, lParam);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null procedure yields 0 without a call.
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

}  // namespace win32
