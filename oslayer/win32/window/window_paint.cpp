// Painting: the update region, WM_PAINT and BeginPaint/EndPaint.
#include "oslayer/win32/window/window.h"

#include <algorithm>

#include "oslayer/win32/gdi.h"
#include "oslayer/win32/userstate.h"

namespace win32 {

using namespace user;

// WM_PAINT goes straight to the procedure, outside the lock, and only when the window is visible
// and has something invalid. TRUE comes back either way.
BOOL UpdateWindow(HWND hwnd) {
  bool due;
  {
    LockedWindow window(hwnd);
    if (!window) return FALSE;
    due = window->invalid && (window->style & WS_VISIBLE);
  }
  if (due) CallProc(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

// With a null window, every top-level window is invalidated, taken from a copy of the list. A null
// rect means the whole client area.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  std::vector<HWND> targets;
  if (hwnd == nullptr) {
    targets = state.topLevel;
  } else {
    targets.push_back(hwnd);
  }
  bool any = false;
  for (HWND h : targets) {
    auto window = Find(h);
    if (!window) continue;
    RECT client = ClientRectOnScreenLocked(*window);
    RECT area = rect ? *rect : RECT{0, 0, client.right - client.left, client.bottom - client.top};
    // A second invalidation grows the update rectangle to the box around both. For example,
    // {0,0,10,10} and then {5,5,20,8} gives {0,0,20,10}.
    if (window->invalid) {
      window->update.left = std::min(window->update.left, area.left);
      window->update.top = std::min(window->update.top, area.top);
      window->update.right = std::max(window->update.right, area.right);
      window->update.bottom = std::max(window->update.bottom, area.bottom);
    } else {
      window->update = area;
    }
    window->invalid = true;
    // A request to erase stays set until the window is painted or validated.
    window->erase = window->erase || erase;
    any = true;
  }
  state.wake.notify_all();
  // TRUE when some window was found, and always TRUE for a null window, even when there are no
  // windows.
  return any || hwnd == nullptr ? TRUE : FALSE;
}

// The rectangle is ignored; the whole window becomes valid.
BOOL ValidateRect(HWND hwnd, const RECT*) {
  LockedWindow window(hwnd);
  if (!window) return FALSE;
  window->invalid = false;
  window->erase = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  LockedWindow window(hwnd);
  if (!window || !window->invalid) {
    if (rect) *rect = RECT{0, 0, 0, 0};
    return FALSE;
  }
  if (rect) {
    RECT client = ClientRectOnScreenLocked(*window);
    *rect = window->update;
    // Only the right and bottom edges are cut down to the client size.
    rect->right = std::min<LONG>(rect->right, client.right - client.left);
    rect->bottom = std::min<LONG>(rect->bottom, client.bottom - client.top);
  }
  return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  if (paint == nullptr || !IsWindow(hwnd)) return nullptr;
  *paint = PAINTSTRUCT{};
  bool erase;
  {
    LockedWindow window(hwnd);
    if (!window) return nullptr;
    RECT client = ClientRectOnScreenLocked(*window);
    paint->rcPaint = window->invalid ? window->update : RECT{0, 0, 0, 0};
    paint->rcPaint.right = std::min<LONG>(paint->rcPaint.right, client.right - client.left);
    paint->rcPaint.bottom = std::min<LONG>(paint->rcPaint.bottom, client.bottom - client.top);
    erase = window->erase;
    // Cleared before painting, so an invalidation made during the paint starts a new update.
    window->invalid = false;
    window->erase = false;
  }
  paint->hdc = GetDC(hwnd);
  // fErase is TRUE when WM_ERASEBKGND returned zero, telling the painter that the background still
  // needs erasing.
  if (erase) paint->fErase = CallProc(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) ? FALSE : TRUE;
  return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (paint == nullptr) return FALSE;
  if (paint->hdc) ReleaseDC(hwnd, paint->hdc);
  return TRUE;
}

}  // namespace win32
