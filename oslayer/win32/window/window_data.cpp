// Window data: the window longs (styles, procedure, user data, extra bytes)
// and the window text.
#include "oslayer/win32/window/window.h"

#include <algorithm>
#include <cstring>

#include "oslayer/win32/codepage.h"
#include "oslayer/win32/userstate.h"

namespace win32 {

using namespace user;

// Named indices read fields of the locked window. Any other index that is non-negative reads a
// pointer-width value from the extra bytes, but only if the whole value fits. A missing window, or
// an index that fits neither case, gives 0. Example with 16 extra bytes and an 8-byte LONG_PTR:
// index 8 reads bytes 8 to 15, while index 9 returns 0.
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  LockedWindow window(hwnd);
  if (!window) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(window->proc);
    case GWLP_HINSTANCE: return static_cast<LONG_PTR>(HandleValue(window->instance));
    case GWLP_HWNDPARENT: return static_cast<LONG_PTR>(HandleValue(window->parent));
    case GWLP_ID: return window->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(window->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(window->exStyle);
    case GWLP_USERDATA: return window->userData;
    default: break;
  }
  if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= window->extra.size()) {
    LONG_PTR value;
    std::memcpy(&value, window->extra.data() + index, sizeof value);
    return value;
  }
  return 0;
}

// Returns the previous value. GWLP_HINSTANCE and GWLP_HWNDPARENT have no case here, so they fall
// to the default. Their negative index fails the bounds check, so they change nothing and return
// 0.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  bool styleChanged = false;
  LONG_PTR old = 0;
  {
    LockedWindow window(hwnd);
    if (!window) return 0;
    switch (index) {
      case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(window->proc);
        window->proc = reinterpret_cast<WNDPROC>(value);
        return old;
      case GWLP_ID:
        old = window->id;
        window->id = value;
        return old;
      case GWL_STYLE:
        old = static_cast<LONG_PTR>(window->style);
        // Visibility and minimising change through ShowWindow only.
        window->style = (static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_MINIMIZE)) |
                        (window->style & (WS_VISIBLE | WS_MINIMIZE));
        styleChanged = true;
        break;
      case GWL_EXSTYLE:
        old = static_cast<LONG_PTR>(window->exStyle);
        window->exStyle = static_cast<DWORD>(value);
        break;
      case GWLP_USERDATA:
        old = window->userData;
        window->userData = value;
        return old;
      default:
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= window->extra.size()) {
          std::memcpy(&old, window->extra.data() + index, sizeof old);
          std::memcpy(window->extra.data() + index, &value, sizeof value);
        }
        return old;
    }
  }
  // This runs after the window lock's scope has closed, and only for GWL_STYLE; an GWL_EXSTYLE
  // change does not reach it.
  if (styleChanged) NotifyShownWindow();
  return old;
}

// The longs carry no text, so the wide forms share the narrow code.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) { return GetWindowLongPtrA(hwnd, index); }
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) { return SetWindowLongPtrA(hwnd, index, value); }

// A non-negative index reads only 4 bytes. So with 16 extra bytes, index 12 works here, though
// GetWindowLongPtrA returns 0 for it. Negative indices are truncated from the pointer-width
// result.
LONG GetWindowLongA(HWND hwnd, int index) {
  if (index >= 0) {
    // A 32-bit read of the extra bytes.
    LockedWindow window(hwnd);
    if (!window || static_cast<size_t>(index) + sizeof(LONG) > window->extra.size()) return 0;
    LONG value;
    std::memcpy(&value, window->extra.data() + index, sizeof value);
    return value;
  }
  return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  if (index >= 0) {
    LockedWindow window(hwnd);
    if (!window || static_cast<size_t>(index) + sizeof(LONG) > window->extra.size()) return 0;
    LONG old;
    std::memcpy(&old, window->extra.data() + index, sizeof old);
    std::memcpy(window->extra.data() + index, &value, sizeof value);
    return old;
  }
  // Styles are widened without sign extension. A style holding WS_POPUP (0x80000000) stays
  // 0x80000000 rather than becoming a negative LONG_PTR with its upper bits set.
  LONG_PTR wide = (index == GWL_STYLE || index == GWL_EXSTYLE) ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                                                               : static_cast<LONG_PTR>(value);
  return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, wide));
}

LONG GetWindowLongW(HWND hwnd, int index) { return GetWindowLongA(hwnd, index); }
LONG SetWindowLongW(HWND hwnd, int index, LONG value) { return SetWindowLongA(hwnd, index, value); }

BOOL SetWindowTextW(HWND hwnd, const WCHAR* text) {
  {
    LockedWindow window(hwnd);
    if (!window) return FALSE;
    // A null text stores an empty title.
    window->title = text ? std::u16string(text) : std::u16string();
  }
  NotifyShownWindow();
  return TRUE;
}

BOOL SetWindowTextA(HWND hwnd, const char* text) {
  // The title is kept as UTF-16, so narrow text is converted before storing.
  std::u16string wide = codepage::Utf8To16(text);
  return SetWindowTextW(hwnd, wide.c_str());
}

int GetWindowTextW(HWND hwnd, WCHAR* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  std::u16string title;
  {
    LockedWindow window(hwnd);
    if (window) title = window->title;
  }
  // Output is truncated to leave room for the terminator. Example: size 5 with title "Hello World"
  // copies "Hell" and returns 4. A missing window writes an empty string and returns 0.
  int count = std::min(static_cast<int>(title.size()), size - 1);
  std::copy_n(title.begin(), count, buffer);
  buffer[count] = 0;
  return count;
}

int GetWindowTextA(HWND hwnd, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  std::string title;
  {
    LockedWindow window(hwnd);
    if (window) title = codepage::Utf16To8(window->title);
  }
  // Here the count and the size are in UTF-8 bytes, not characters.
  int count = std::min(static_cast<int>(title.size()), size - 1);
  std::memcpy(buffer, title.data(), static_cast<size_t>(count));
  buffer[count] = 0;
  return count;
}

}  // namespace win32
