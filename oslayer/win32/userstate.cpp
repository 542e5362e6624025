/*
 * Holds the windowing layer's shared state and the helpers the rest of the layer builds on. These
 * look up windows by handle, call window procedures outside the state lock, post into per-thread
 * queues, and work out screen rectangles from nested parent offsets and frame insets. Hit testing
 * walks top-level windows front to back, then children down to the deepest one under the point.
 * Functions ending in Locked expect the caller to hold State::lock. CallProc and NotifyShownWindow
 * take the lock themselves and release it before calling out.
 */
#include "oslayer/win32/userstate.h"

#include <algorithm>

#include "oslayer/win32/clock.h"
#include "oslayer/win32/codepage.h"
#include "oslayer/win32/input.h"

namespace win32::user {

State& GetState() {
  // Never deleted, so threads still running after static destruction do not touch a destroyed
  // object.
  static State* state = new State;  // used by threads that may outlive statics
  return *state;
}

// operator[] creates an empty queue the first time a thread is named.
Queue& QueueOf(State& state, std::thread::id thread) { return state.queues[thread]; }

std::shared_ptr<Window> Find(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  return handles::GetAs<Window>(hwnd);
}

LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  bool unicode = true;
  {
    LockedWindow window(hwnd);
    if (!window) return 0;
    proc = window->proc;
    unicode = window->unicode;
  }
  if (proc == nullptr) return 0;
  // For a narrow window, a low surrogate is dropped (the result is 0) and units above 0xFF become
  // '?'.
  if (!unicode && (message == WM_CHAR || message == WM_SYSCHAR) && !NarrowCharUnit(&wParam)) return 0;
  return proc(hwnd, message, wParam, lParam);
}

void PostInputLocked(State& state, const MSG& msg) {
  auto window = Find(msg.hwnd);
  if (!window) return;
  Queue& queue = QueueOf(state, window->thread);
  // Coalescing looks only at the newest input message. For example, move, click, move keeps both
  // moves.
  if (msg.message == WM_MOUSEMOVE && !queue.input.empty()) {
    MSG& last = queue.input.back();
    if (last.message == WM_MOUSEMOVE && last.hwnd == msg.hwnd) {
      last = msg;
      state.wake.notify_all();
      return;
    }
  }
  queue.input.push_back(msg);
  state.wake.notify_all();
}

void PostLocked(State& state, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::thread::id thread = std::this_thread::get_id();
  if (hwnd != nullptr) {
    auto window = Find(hwnd);
    if (!window) return;
    thread = window->thread;
  }
  MSG msg{hwnd, message, wParam, lParam, static_cast<DWORD>(clock::NowMs()), state.cursor, 0};
  QueueOf(state, thread).posted.push_back(msg);
  state.wake.notify_all();
}

Insets FrameInsets(DWORD style, DWORD exStyle) {
  Insets insets;
  int frame = 0;
  if (style & WS_THICKFRAME) {
    frame = FixedMetric(SM_CXFRAME);
  } else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME)) {
    frame = FixedMetric(SM_CXFIXEDFRAME);
  } else if (style & WS_BORDER) {
    frame = FixedMetric(SM_CXBORDER);
  }
  if (exStyle & WS_EX_CLIENTEDGE) frame += FixedMetric(SM_CXEDGE);
  insets.x = frame;
  insets.bottom = frame;
  // The caption is added only when all WS_CAPTION bits are set. For example, a thick frame with a
  // client edge gives x = SM_CXFRAME + SM_CXEDGE, and top gets SM_CYCAPTION on top of that.
  insets.top = frame + ((style & WS_CAPTION) == WS_CAPTION ? FixedMetric(SM_CYCAPTION) : 0);
  return insets;
}

RECT WindowRectOnScreenLocked(const Window& window) {
  RECT rect = window.rect;
  auto parent = Find(window.parent);
  // A child's rect is in its parent's client coordinates. The recursion through
  // ClientRectOnScreenLocked adds every ancestor's offset. For example, a parent client at
  // (100,50) and a child left of 10 give a screen left of 110.
  if (parent) {
    RECT client = ClientRectOnScreenLocked(*parent);
    rect.left += client.left;
    rect.right += client.left;
    rect.top += client.top;
    rect.bottom += client.top;
  }
  return rect;
}

RECT ClientRectOnScreenLocked(const Window& window) {
  RECT rect = WindowRectOnScreenLocked(window);
  // A minimised window has an empty client area at its corner.
  if (window.style & WS_MINIMIZE) return RECT{rect.left, rect.top, rect.left, rect.top};
  Insets insets = FrameInsets(window.style, window.exStyle);
  rect.left += insets.x;
  rect.right -= insets.x;
  rect.top += insets.top;
  rect.bottom -= insets.bottom;
  // Clamped, so a window smaller than its frame gives a zero, not negative, client size.
  if (rect.right < rect.left) rect.right = rect.left;
  if (rect.bottom < rect.top) rect.bottom = rect.top;
  return rect;
}

HWND TopLevelOfLocked(HWND hwnd) {
  auto window = Find(hwnd);
  while (window && window->parent != nullptr) {
    auto parent = Find(window->parent);
    if (!parent) break;
    hwnd = window->parent;
    window = parent;
  }
  // Null when hwnd is not a live window. A parent that no longer resolves ends the climb at the
  // last live one.
  return window ? hwnd : nullptr;
}

bool IsDescendantLocked(HWND ancestor, HWND hwnd) {
  auto window = Find(hwnd);
  while (window) {
    if (window->parent == ancestor) return true;
    // Find(nullptr) returns null, so the walk ends above a top-level window.
    window = Find(window->parent);
  }
  return false;
}

namespace {

bool Contains(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// The deepest visible child of `hwnd` under the point (or `hwnd` itself).
HWND DeepestChildLocked(HWND hwnd, POINT screen) {
  auto window = Find(hwnd);
  if (!window) return nullptr;
  // A point on the frame, outside the client area, picks the window itself rather than a child.
  if (!Contains(ClientRectOnScreenLocked(*window), screen)) return hwnd;
  // Children are kept front first, so the frontmost visible child under the point wins.
  for (HWND childHandle : window->children) {
    auto child = Find(childHandle);
    if (!child || !(child->style & WS_VISIBLE)) continue;
    if (Contains(WindowRectOnScreenLocked(*child), screen)) return DeepestChildLocked(childHandle, screen);
  }
  return hwnd;
}

}  // namespace

HWND WindowFromPointLocked(POINT screen) {
  for (HWND top : GetState().topLevel) {
    auto window = Find(top);
    if (!window || !(window->style & WS_VISIBLE) || (window->style & WS_MINIMIZE)) continue;
    if (Contains(WindowRectOnScreenLocked(*window), screen)) return DeepestChildLocked(top, screen);
  }
  return nullptr;
}

WPARAM MouseKeyFlagsLocked(const State& state) {
  WPARAM flags = 0;
  auto down = [&](int vk) { return (state.asyncKeys[vk] & 0x80) != 0; };
  if (down(VK_LBUTTON)) flags |= MK_LBUTTON;
  if (down(VK_RBUTTON)) flags |= MK_RBUTTON;
  if (down(VK_SHIFT)) flags |= MK_SHIFT;
  if (down(VK_CONTROL)) flags |= MK_CONTROL;
  if (down(VK_MBUTTON)) flags |= MK_MBUTTON;
  if (down(VK_XBUTTON1)) flags |= MK_XBUTTON1;
  if (down(VK_XBUTTON2)) flags |= MK_XBUTTON2;
  return flags;
}

void NotifyShownWindow() {
  backend::WindowInfo info;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    auto window = Find(state.shown);
    if (window) {
      RECT client = ClientRectOnScreenLocked(*window);
      info.exists = true;
      info.visible = (window->style & WS_VISIBLE) != 0;
      info.minimized = (window->style & WS_MINIMIZE) != 0;
      // restoreRect is a whole-window rectangle, so the frame insets are taken off below to get
      // its client area.
      if (info.minimized) client = window->restoreRect;  // keep the size to come back to
      info.screenX = client.left;
      info.screenY = client.top;
      info.clientWidth = client.right - client.left;
      info.clientHeight = client.bottom - client.top;
      if (info.minimized) {
        Insets insets = FrameInsets(window->style, window->exStyle);
        info.screenX += insets.x;
        info.screenY += insets.top;
        info.clientWidth -= 2 * insets.x;
        info.clientHeight -= insets.top + insets.bottom;
      }
      info.title = codepage::Utf16To8(window->title);
    }
  }
  // Called after the lock is released, following the rule that nothing outside the layer is called
  // with it held.
  backend::GetBackend().OnWindowChanged(info);
}

bool NarrowCharUnit(WPARAM* unit) {
  // Units 0 to 0xFF pass unchanged. A high surrogate, like any other unit such as 0x0100, becomes
  // '?', and the low half that follows returns false.
  if (*unit <= 0xFF) return true;
  if (*unit >= 0xDC00 && *unit <= 0xDFFF) return false;
  *unit = '?';
  return true;
}

}  // namespace win32::user
