// Window geometry: rectangles and coordinates, SetWindowPos and the Z order,
// and ShowWindow with its minimising and restoring.
#include "oslayer/win32/window/window.h"

#include <algorithm>

#include "oslayer/win32/desktop.h"
#include "oslayer/win32/userstate.h"

namespace win32 {

using namespace user;

namespace {

// Internal flag of WM_WINDOWPOSCHANGED: minimised or restored, so WM_SIZE is
// due even when the call said SWP_NOSIZE.
constexpr UINT kStateChanged = 0x8000;
// Minimised windows are parked at this x and y, far off any screen; the minimise test only checks
// that the reported x is below -10000.
constexpr int kMinimizedPos = -32000;

}  // namespace

// The client origin is always 0,0, and only the size comes from the on-screen client rectangle. In
// the coordinate test, a 480x360 window with frame width f and caption height c gives right 480-2f
// and bottom 360-2f-c.
BOOL GetClientRect(HWND hwnd, RECT* rect) {
  LockedWindow window(hwnd);
  if (!window || rect == nullptr) return FALSE;
  RECT client = ClientRectOnScreenLocked(*window);
  *rect = RECT{0, 0, client.right - client.left, client.bottom - client.top};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  LockedWindow window(hwnd);
  if (!window || rect == nullptr) return FALSE;
  *rect = WindowRectOnScreenLocked(*window);
  return TRUE;
}

// Offsets the point by the client area's on-screen corner, which for a child already includes the
// parent's client origin. The test's child at 10,20 maps its point 5,6 to the parent's client
// origin plus 15,26.
BOOL ClientToScreen(HWND hwnd, POINT* point) {
  LockedWindow window(hwnd);
  if (!window || point == nullptr) return FALSE;
  RECT client = ClientRectOnScreenLocked(*window);
  point->x += client.left;
  point->y += client.top;
  return TRUE;
}

// The inverse of ClientToScreen for the same window: it subtracts the same on-screen client
// corner.
BOOL ScreenToClient(HWND hwnd, POINT* point) {
  LockedWindow window(hwnd);
  if (!window || point == nullptr) return FALSE;
  RECT client = ClientRectOnScreenLocked(*window);
  point->x -= client.left;
  point->y -= client.top;
  return TRUE;
}

// Grows the rectangle outward by the frame of the given styles: the side inset on left and right,
// and separate top and bottom insets whose sum covers the frame and the caption. A menu adds only
// to the top.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (rect == nullptr) return FALSE;
  const Insets insets = FrameInsets(style, exStyle);
  rect->left -= insets.x;
  rect->right += insets.x;
  rect->top -= insets.top;
  rect->bottom += insets.bottom;
  if (menu) rect->top -= GetSystemMetrics(SM_CYMENU);
  return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }
namespace {

// Moves the window within its sibling list, where index 0 is the top of the Z order and
// HWND_BOTTOM means the back. If the parent can't be found, the window stays where it was.
void MoveInZOrderLocked(State& state, Window* window, HWND insertAfter) {
  std::vector<HWND>* list = &state.topLevel;
  if (window->parent) {
    auto parent = Find(window->parent);
    if (!parent) return;
    list = &parent->children;
  }
  // Removing first keeps the handle from appearing twice after the insert below.
  std::erase(*list, window->hwnd);
  // The topmost bit changes before placement, so the search below puts the window on the correct
  // side of the topmost group.
  if (insertAfter == HWND_TOPMOST) window->exStyle |= WS_EX_TOPMOST;
  if (insertAfter == HWND_NOTOPMOST) window->exStyle &= ~WS_EX_TOPMOST;
  if (insertAfter == HWND_BOTTOM) {
    list->push_back(window->hwnd);
    return;
  }
  auto at = std::find(list->begin(), list->end(), insertAfter);
  // A special handle, or an insertAfter that isn't a sibling, puts the window at the front of its
  // group. A topmost window goes to index 0, and any other one goes just before the first
  // non-topmost sibling. For example, [T, A, B] with T topmost and W plain becomes [T, W, A, B].
  if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST || at == list->end()) {
    // Topmost windows stay in front of the others.
    auto first = list->begin();
    if (!(window->exStyle & WS_EX_TOPMOST)) {
      first = std::find_if(list->begin(), list->end(), [](HWND h) {
        auto other = Find(h);
        return !other || !(other->exStyle & WS_EX_TOPMOST);
      });
    }
    list->insert(first, window->hwnd);
    return;
  }
  // Otherwise the window goes directly behind insertAfter.
  list->insert(at + 1, window->hwnd);
}

// SetWindowPos with the messages; `extraFlags` may carry kStateChanged.
BOOL PositionWindow(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  // Built from the arguments and completed below, so WM_WINDOWPOSCHANGING always sees a full
  // position, even for SWP_NOMOVE or SWP_NOSIZE.
  WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
  {
    LockedWindow window(hwnd);
    if (!window) return FALSE;
    if (flags & SWP_NOMOVE) {
      pos.x = window->rect.left;
      pos.y = window->rect.top;
    }
    if (flags & SWP_NOSIZE) {
      pos.cx = window->rect.right - window->rect.left;
      pos.cy = window->rect.bottom - window->rect.top;
    }
  }
  // The procedure runs with no lock held, so it may call back in, as the test procedure does with
  // IsIconic. It may also rewrite pos, and the rewritten values are what gets applied below.
  if (!(flags & SWP_NOSENDCHANGING)) CallProc(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  bool activate = false;
  {
    // Looked up again, because the window may have been destroyed during the message.
    LockedWindow window(hwnd);
    State& state = window.GetState();
    if (!window) return FALSE;
    RECT before = window->rect;
    // A negative width or height becomes zero.
    window->rect = RECT{pos.x, pos.y, pos.x + std::max(0, pos.cx), pos.y + std::max(0, pos.cy)};
    bool resized = (before.right - before.left) != (window->rect.right - window->rect.left) ||
                   (before.bottom - before.top) != (window->rect.bottom - window->rect.top);
    // pos.flags tells WM_WINDOWPOSCHANGED what really changed. kStateChanged is read from the
    // caller's flags, so a minimise or restore reports a size even when the size stays the same.
    if (!resized && !(flags & kStateChanged)) pos.flags |= SWP_NOSIZE;
    if (before.left == window->rect.left && before.top == window->rect.top) pos.flags |= SWP_NOMOVE;
    if (!(flags & SWP_NOZORDER)) MoveInZOrderLocked(state, &*window, insertAfter);
    if (flags & SWP_SHOWWINDOW) window->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) window->style &= ~WS_VISIBLE;
    // The whole client area is marked for repainting. The 1<<15 square is cut down to the client
    // size by GetUpdateRect and BeginPaint, and the wake lets a waiting message loop notice.
    if (resized || (flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED))) {
      window->invalid = true;
      window->erase = true;
      window->update = RECT{0, 0, 1 << 15, 1 << 15};
      state.wake.notify_all();
    }
    // Only a visible, not minimised, top-level window that isn't already active is activated, and
    // this happens before WM_WINDOWPOSCHANGED goes out.
    activate = !window->parent && !(flags & SWP_NOACTIVATE) && (window->style & WS_VISIBLE) &&
               !(window->style & WS_MINIMIZE) && state.active != hwnd;
  }
  if (activate) Activate(hwnd, WA_ACTIVE);
  CallProc(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  NotifyShownWindow();
  return TRUE;
}

}  // namespace

// The internal bit is cleared, so a caller can't pose as a minimise or restore.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  flags &= ~kStateChanged;
  // A minimised window given both a place and a size only records them: nothing is sent and the Z
  // order stays. For example, (10, 20, 300, 200) stores restoreRect {10, 20, 310, 220}. With
  // SWP_NOMOVE or SWP_NOSIZE set, the call moves the minimised window itself.
  if (IsIconic(hwnd) && !(flags & (SWP_NOMOVE | SWP_NOSIZE))) {
    // A minimised window keeps the new place for its restore.
    LockedWindow window(hwnd);
    if (!window) return FALSE;
    window->restoreRect = RECT{x, y, x + cx, y + cy};
    return TRUE;
  }
  return PositionWindow(hwnd, insertAfter, x, y, cx, cy, flags);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // A repaint of FALSE only adds SWP_NOREDRAW, which travels in the WINDOWPOS flags.
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND hwnd, int command) {
  // Another instance's window can only be asked to come to the front (and
  // so be restored); it answers that it was visible.
  if (IsOtherInstanceWindow(hwnd)) {
    // Hiding and minimising commands answer FALSE without asking the other instance.
    const bool showing = command != SW_HIDE && command != SW_MINIMIZE && command != SW_SHOWMINIMIZED &&
                         command != SW_SHOWMINNOACTIVE;
    return showing ? AskOtherInstanceToFront() : FALSE;
  }
  auto window = Find(hwnd);
  if (!window) return FALSE;
  // Read together under the lock; every branch below acts on this snapshot and returns the
  // visibility from before the call.
  bool wasVisible, wasMinimized, child;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    wasVisible = (window->style & WS_VISIBLE) != 0;
    wasMinimized = (window->style & WS_MINIMIZE) != 0;
    child = window->parent != nullptr;
  }
  switch (command) {
    case SW_HIDE:
      // Hiding an already hidden window sends nothing.
      if (!wasVisible) return FALSE;
      CallProc(hwnd, WM_SHOWWINDOW, FALSE, 0);
      PositionWindow(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      // Checked after the hide, so a program whose active window disappears is deactivated.
      if (GetActiveWindow() == hwnd) DeactivateProgram();
      return TRUE;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: {
      if (!wasVisible) CallProc(hwnd, WM_SHOWWINDOW, TRUE, 0);
      if (!wasMinimized) {
        {
          State& state = GetState();
          std::lock_guard<std::mutex> guard(state.lock);
          // The place is saved before WS_MINIMIZE is set. The style is set before PositionWindow,
          // so IsIconic answers true during its messages and its activation check skips the
          // window.
          window->restoreRect = window->rect;
          window->style |= WS_MINIMIZE;
        }
        // kStateChanged keeps SWP_NOSIZE out of WM_WINDOWPOSCHANGED even if the icon size matches
        // the old size. A window that is already minimised isn't moved again.
        PositionWindow(hwnd, nullptr, kMinimizedPos, kMinimizedPos, GetSystemMetrics(SM_CXMINIMIZED),
                       GetSystemMetrics(SM_CYMINIMIZED), SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOACTIVATE | kStateChanged);
      }
      HWND top = GetAncestorTopLevel(hwnd);
      // Only a top-level window that has the foreground deactivates the program.
      if (top == hwnd && GetForegroundWindow() == hwnd) DeactivateProgram();
      return wasVisible ? TRUE : FALSE;
    }
    default: break;
  }
  // The showing and restoring commands.
  if (!wasVisible) CallProc(hwnd, WM_SHOWWINDOW, TRUE, 0);
  // Children are never activated here. PositionWindow gets SWP_NOACTIVATE, and activation happens
  // once, at the end.
  const bool activate = command != SW_SHOWNOACTIVATE && command != SW_SHOWNA && !child;
  UINT flags = SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOACTIVATE;
  // SW_SHOW and SW_SHOWNA show a minimised window without restoring it; the other showing commands
  // restore it.
  if (wasMinimized && command != SW_SHOW && command != SW_SHOWNA) {
    RECT restore;
    {
      State& state = GetState();
      std::lock_guard<std::mutex> guard(state.lock);
      // WS_MINIMIZE is cleared first, so the messages of the move report a restored window, which
      // gives the SIZE_RESTORED the minimise test looks for.
      window->style &= ~WS_MINIMIZE;
      restore = window->restoreRect;
    }
    PositionWindow(hwnd, nullptr, restore.left, restore.top, restore.right - restore.left,
                   restore.bottom - restore.top, flags | kStateChanged);
  } else if (!wasVisible) {
    // A window that is already visible and not minimised isn't repositioned at all; only
    // activation may follow.
    PositionWindow(hwnd, nullptr, 0, 0, 0, 0, flags | SWP_NOMOVE | SWP_NOSIZE);
  }
  if (activate) Activate(hwnd, WA_ACTIVE);
  return wasVisible ? TRUE : FALSE;
}


BOOL BringWindowToTop(HWND hwnd) {
  // Leaves out SWP_NOACTIVATE, so this may also activate the window.
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

}  // namespace win32
