/*
 * Implements window classes, window creation and destruction, window data, geometry, z-order,
 * activation, painting state and the system menu on top of the shared user State. Functions take
 * state.lock while they read or change windows and release it before calling a window procedure
 * through CallProc. Procedures can therefore call back into these functions, so a window is looked
 * up again after such a call because it may be gone. Windows live in the handle table and are
 * listed front to back in state.topLevel or in their parent's children. Changes that affect what
 * is shown end with NotifyShownWindow, outside the lock.
 */
#include "oslayer/win32/window.h"

#include <algorithm>
#include <cstring>

#include "oslayer/win32/clock.h"
#include "oslayer/win32/codepage.h"
#include "oslayer/win32/cursor.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/gdi.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/userstate.h"

namespace win32 {

using namespace user;

namespace {

// Internal flag of WM_WINDOWPOSCHANGED: minimised or restored, so WM_SIZE is
// due even when the call said SWP_NOSIZE.
constexpr UINT kStateChanged = 0x8000;
// Screen position given to a minimised window, which puts its rect well off the desktop while
// restoreRect keeps its normal place.
constexpr int kMinimizedPos = -32000;

// Class names are keyed by ASCII-lowercased text, so "Edit" and "EDIT" name one class. Characters
// outside A-Z keep their case.
std::u16string Lower(std::u16string text) {
  for (auto& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

std::u16string Narrow16(const char* text) { return codepage::Utf8To16(text); }

std::u16string Wide(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

// Registration fails on an empty name, a null procedure, or a name already registered in any case.
// Each successful registration takes the next value of state.nextAtom.
ATOM Register(std::shared_ptr<WindowClass> cls) {
  if (cls->name.empty() || cls->proc == nullptr) return 0;
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  std::u16string key = Lower(cls->name);
  if (state.classes.count(key)) return 0;
  cls->atom = state.nextAtom++;
  state.classes[key] = cls;
  return cls->atom;
}

// The caller must hold state.lock. Returns null when no class has the name.
std::shared_ptr<WindowClass> FindClassLocked(const std::u16string& name) {
  auto& classes = GetState().classes;
  auto it = classes.find(Lower(name));
  return it == classes.end() ? nullptr : it->second;
}

HWND Create(DWORD exStyle, const std::u16string& className, const std::u16string& title, DWORD style, int x, int y,
            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param, bool unicode);

}  // namespace

namespace {

// The class a WNDCLASSA or WNDCLASSW describes.
template <class WndClass>
std::shared_ptr<WindowClass> ClassFrom(const WndClass& wc, std::u16string name, bool unicode) {
  auto cls = std::make_shared<WindowClass>();
  cls->name = std::move(name);
  cls->style = wc.style;
  cls->proc = wc.lpfnWndProc;
  // A negative extra-byte count is treated as zero, and the same holds for cbClsExtra below.
  cls->wndExtra = std::max(0, wc.cbWndExtra);
  cls->instance = wc.hInstance;
  cls->icon = wc.hIcon;
  cls->cursor = wc.hCursor;
  cls->background = wc.hbrBackground;
  cls->extra.assign(static_cast<size_t>(std::max(0, wc.cbClsExtra)), 0);
  cls->unicode = unicode;
  return cls;
}

}  // namespace

// The ANSI name is decoded as UTF-8 and the class is marked non-Unicode, which later decides the
// text form in CREATESTRUCTA.
ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr) return 0;
  return Register(ClassFrom(*wc, Narrow16(wc->lpszClassName), false));
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr) return 0;
  return Register(ClassFrom(*wc, Wide(wc->lpszClassName), true));
}

// Removes the class by name only; the instance argument is ignored. Windows already created keep
// their shared reference to the class.
BOOL UnregisterClassA(const char* className, HINSTANCE) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.classes.erase(Lower(Narrow16(className))) ? TRUE : FALSE;
}

// Named indices read class fields. Any other non-negative index reads sizeof(ULONG_PTR) bytes of
// class extra memory at that byte offset, and a read that would pass the end gives 0. Example on a
// 64-bit build with 16 extra bytes: index 8 reads bytes 8-15, and index 9 gives 0.
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto window = Find(hwnd);
  if (!window) return 0;
  WindowClass& cls = *window->cls;
  switch (index) {
    case GCLP_HCURSOR: return HandleValue(cls.cursor);
    case GCLP_HICON: return HandleValue(cls.icon);
    case GCLP_HBRBACKGROUND: return HandleValue(cls.background);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(cls.proc);
    case GCL_STYLE: return cls.style;
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(cls.wndExtra);
    case GCL_CBCLSEXTRA: return cls.extra.size();
    default: break;
  }
  if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG_PTR) <= cls.extra.size()) {
    ULONG_PTR value;
    std::memcpy(&value, cls.extra.data() + index, sizeof value);
    return value;
  }
  return 0;
}

// Returns the previous value. Indices not listed fall through to the extra bytes; a negative or
// out-of-range index changes nothing and returns 0.
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto window = Find(hwnd);
  if (!window) return 0;
  WindowClass& cls = *window->cls;
  ULONG_PTR old = 0;
  switch (index) {
    case GCLP_HCURSOR:
      old = HandleValue(cls.cursor);
      // The handle is rebuilt from the raw value. The class is shared by all of its windows, so
      // each of them sees the change.
      cls.cursor = HandleFromValue<HCURSOR>(static_cast<uintptr_t>(value));
      return old;
    case GCLP_HICON:
      old = HandleValue(cls.icon);
      cls.icon = HandleFromValue<HICON>(static_cast<uintptr_t>(value));
      return old;
    case GCLP_HBRBACKGROUND:
      old = HandleValue(cls.background);
      cls.background = HandleFromValue<HBRUSH>(static_cast<uintptr_t>(value));
      return old;
    case GCL_STYLE:
      old = cls.style;
      cls.style = static_cast<UINT>(value);
      return old;
    default: break;
  }
  if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= cls.extra.size()) {
    std::memcpy(&old, cls.extra.data() + index, sizeof old);
    std::memcpy(cls.extra.data() + index, &value, sizeof value);
  }
  return old;
}

// Truncates the pointer-sized value to 32 bits.
DWORD GetClassLongA(HWND hwnd, int index) { return static_cast<DWORD>(GetClassLongPtrA(hwnd, index)); }

DWORD SetClassLongA(HWND hwnd, int index, LONG value) {
  // Handles are small numbers, so a handle passed in 32 bits is whole.
  LONG_PTR wide = (index == GCL_HCURSOR || index == GCL_HICON || index == GCLP_HBRBACKGROUND)
                      ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                      : value;
  return static_cast<DWORD>(SetClassLongPtrA(hwnd, index, wide));
}

// ---------------------------------------------------------------------------
// Creation and destruction.

namespace {

// Works in two phases. Under the lock it resolves the class, checks the parent, fills the Window
// and links it at the front of the handle table and z-order. Without the lock it sends WM_NCCREATE
// and WM_CREATE. The window starts hidden, and WS_VISIBLE is applied afterwards through ShowWindow
// so that showing sends its usual messages.
HWND Create(DWORD exStyle, const std::u16string& className, const std::u16string& title, DWORD style, int x, int y,
            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param, bool unicode) {
  State& state = GetState();
  auto window = std::make_shared<Window>();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    window->cls = FindClassLocked(className);
    if (!window->cls) return nullptr;
    // A child needs a live parent. A non-child given a parent handle also needs that parent to be
    // live, but it stays top-level.
    if ((style & WS_CHILD) && !Find(parent)) return nullptr;
    if (parent != nullptr && !Find(parent)) return nullptr;
    // CW_USEDEFAULT in x places the window at 0,0 whatever y says.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
      // The default size is three quarters of the desktop: a 1920x1080 desktop gives 1440x810.
      width = state.desktop.width * 3 / 4;
      height = state.desktop.height * 3 / 4;
    }
    window->proc = window->cls->proc;
    // The window's character set always ends up equal to its class's. It decides whether
    // procedures receive UTF-16 or UTF-8 text.
    window->unicode = unicode && window->cls->unicode ? true : window->cls->unicode;
    window->style = style & ~WS_VISIBLE;
    window->exStyle = exStyle;
    window->parent = (style & WS_CHILD) ? parent : nullptr;
    window->rect = RECT{x, y, x + width, y + height};
    window->restoreRect = window->rect;
    window->title = title;
    window->extra.assign(static_cast<size_t>(window->cls->wndExtra), 0);
    // For a child, the menu argument carries its control id, stored as the raw handle value.
    window->id = (style & WS_CHILD) ? static_cast<LONG_PTR>(HandleValue(menu)) : 0;
    window->instance = instance;
    window->thread = std::this_thread::get_id();
    // Every other field is set before the handle is issued, so the window is complete when it
    // becomes findable.
    window->hwnd = HandleFromValue<HWND>(handles::Add(window));
    if (window->parent) {
      Find(window->parent)->children.insert(Find(window->parent)->children.begin(), window->hwnd);
    } else {
      state.topLevel.insert(state.topLevel.begin(), window->hwnd);
      // The first top-level window becomes the shown window unless one was chosen explicitly.
      if (!state.shown && !state.shownExplicit) state.shown = window->hwnd;
    }
  }
  HWND hwnd = window->hwnd;
  std::string narrowClass = codepage::Utf16To8(className);
  std::string narrowTitle = codepage::Utf16To8(title);
  // One CREATESTRUCTA serves both character sets. For Unicode windows the name fields point at
  // UTF-16 data cast to char pointers. The narrow copies are locals so that they outlive both
  // messages.
  CREATESTRUCTA create{param,
                       instance,
                       menu,
                       parent,
                       height,
                       width,
                       y,
                       x,
                       static_cast<LONG>(style),
                       window->unicode ? reinterpret_cast<const char*>(window->title.c_str()) : narrowTitle.c_str(),
                       window->unicode ? reinterpret_cast<const char*>(className.c_str()) : narrowClass.c_str(),
                       exStyle};
  LPARAM lp = reinterpret_cast<LPARAM>(&create);
  // WM_CREATE is sent only when WM_NCCREATE returned nonzero. Either failure destroys the
  // half-made window and yields null.
  if (!CallProc(hwnd, WM_NCCREATE, 0, lp) || CallProc(hwnd, WM_CREATE, 0, lp) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  // Called even when the window stays hidden, because it may have just become the shown window.
  NotifyShownWindow();
  return hwnd;
}

// Collects the window and its descendants, parents before children.
void CollectTreeLocked(HWND hwnd, std::vector<HWND>* out) {
  // The caller holds state.lock. A handle that is no longer found is skipped together with its
  // subtree.
  auto window = Find(hwnd);
  if (!window) return;
  out->push_back(hwnd);
  for (HWND child : window->children) CollectTreeLocked(child, out);
}

}  // namespace

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  if (className == nullptr) return nullptr;
  return Create(exStyle, Narrow16(className), Narrow16(windowName), style, x, y, width, height, parent, menu,
                instance, param, false);
}

HWND CreateWindowExW(DWORD exStyle, const WCHAR* className, const WCHAR* windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  if (className == nullptr) return nullptr;
  return Create(exStyle, Wide(className), Wide(windowName), style, x, y, width, height, parent, menu, instance,
                param, true);
}

// Marks the whole subtree as destroying first, so a nested DestroyWindow from a procedure returns
// TRUE at once and IsWindow reports false during teardown. Capture and activation are dropped
// before any WM_DESTROY. WM_DESTROY goes to parents first and WM_NCDESTROY to children first. Only
// then are the windows unlinked, their timers and queued messages purged and their handles freed.
BOOL DestroyWindow(HWND hwnd) {
  State& state = GetState();
  std::vector<HWND> tree;
  bool wasActive = false;
  HWND lostCapture = nullptr;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    auto window = Find(hwnd);
    // An unknown handle fails, and a window already being destroyed succeeds without doing
    // anything.
    if (!window || window->destroying) return window ? TRUE : FALSE;
    CollectTreeLocked(hwnd, &tree);
    for (HWND h : tree) Find(h)->destroying = true;
    // If the active window is in the tree, activation is cleared. DestroyWindow itself activates
    // no other window in its place.
    wasActive = state.active != nullptr && std::find(tree.begin(), tree.end(), state.active) != tree.end();
    if (state.capture && std::find(tree.begin(), tree.end(), state.capture) != tree.end()) {
      lostCapture = state.capture;
      state.capture = nullptr;
    }
  }
  if (lostCapture) {
    CallProc(lostCapture, WM_CAPTURECHANGED, 0, 0);
    backend::GetBackend().SetMouseCapture(false);
  }
  if (wasActive) {
    std::lock_guard<std::mutex> guard(state.lock);
    state.active = nullptr;
    state.lastActive = nullptr;
    if (state.foreground && std::find(tree.begin(), tree.end(), state.foreground) != tree.end()) {
      state.foreground = nullptr;
    }
  }
  for (HWND h : tree) CallProc(h, WM_DESTROY, 0, 0);
  // Walks the collected order in reverse, so each child gets WM_NCDESTROY before its parent.
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) CallProc(*it, WM_NCDESTROY, 0, 0);
  bool shownGone = false;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    auto window = Find(hwnd);
    // Only the root is unlinked from its parent; its descendants go with it because their handles
    // are removed below.
    if (window && window->parent) {
      auto parent = Find(window->parent);
      if (parent) std::erase(parent->children, hwnd);
    }
    // Erasing a child here has no effect, because children are never listed in topLevel.
    std::erase(state.topLevel, hwnd);
    for (HWND h : tree) {
      if (state.focus == h) state.focus = nullptr;
      if (state.tracking.hwnd == h) state.tracking = Tracking{};
      if (state.shown == h) {
        state.shown = nullptr;
        shownGone = true;
      }
      if (state.lastActive == h) state.lastActive = nullptr;
      // Timers, posted messages and input messages for each destroyed window are purged from every
      // thread's queue, so none arrive after destruction.
      std::erase_if(state.timers, [h](const Timer& t) { return t.hwnd == h; });
      for (auto& [thread, queue] : state.queues) {
        std::erase_if(queue.posted, [h](const MSG& m) { return m.hwnd == h; });
        std::erase_if(queue.input, [h](const MSG& m) { return m.hwnd == h; });
      }
      auto doomed = Find(h);
      // The window's system menu handle is freed together with the window.
      if (doomed && doomed->systemMenu) handles::Remove(HandleValue(doomed->systemMenu));
      handles::Remove(HandleValue(h));
    }
  }
  if (shownGone) NotifyShownWindow();
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto window = Find(hwnd);
  return window && !window->destroying ? TRUE : FALSE;
}

// A window is visible only when it and every ancestor carry WS_VISIBLE. An ancestor that cannot be
// found makes it invisible.
BOOL IsWindowVisible(HWND hwnd) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto window = Find(hwnd);
  while (window) {
    if (!(window->style & WS_VISIBLE)) return FALSE;
    if (!window->parent) return TRUE;
    window = Find(window->parent);
  }
  return FALSE;
}

BOOL IsIconic(HWND hwnd) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto window = Find(hwnd);
  return window && (window->style & WS_MINIMIZE) ? TRUE : FALSE;
}

HWND GetParent(HWND hwnd) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto window = Find(hwnd);
  return window ? window->parent : nullptr;
}

// Refuses an unknown window, a window as its own parent, and any cycle. The window keeps its
// screen position: its rect is converted into the new parent's client coordinates, or into screen
// coordinates when it becomes top-level. Example: screen left 300 under a parent whose client
// starts at 100 gives rect left 200. The window goes to the front of its new sibling list, and its
// style is not changed.
HWND SetParent(HWND hwnd, HWND newParent) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto window = Find(hwnd);
  if (!window || (newParent && !Find(newParent)) || newParent == hwnd) return nullptr;
  if (newParent && IsDescendantLocked(hwnd, newParent)) return nullptr;
  HWND old = window->parent;
  RECT screen = WindowRectOnScreenLocked(*window);
  if (old) {
    if (auto parent = Find(old)) std::erase(parent->children, hwnd);
  } else {
    std::erase(state.topLevel, hwnd);
  }
  window->parent = newParent;
  if (newParent) {
    auto parent = Find(newParent);
    parent->children.insert(parent->children.begin(), hwnd);
    RECT client = ClientRectOnScreenLocked(*parent);
    window->rect = RECT{screen.left - client.left, screen.top - client.top, screen.right - client.left,
                        screen.bottom - client.top};
  } else {
    state.topLevel.insert(state.topLevel.begin(), hwnd);
    window->rect = screen;
  }
  // Windows answers the desktop window for a former top-level window.
  return old ? old : GetDesktopWindow();
}

HWND GetAncestorTopLevel(HWND hwnd) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  return TopLevelOfLocked(hwnd);
}

// Searches top-level windows front to back. The class matches in any case and the title matches
// exactly; a null argument matches anything.
HWND FindWindowA(const char* className, const char* windowName) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  std::u16string cls = className ? Lower(Narrow16(className)) : std::u16string();
  std::u16string title = windowName ? Narrow16(windowName) : std::u16string();
  for (HWND hwnd : state.topLevel) {
    auto window = Find(hwnd);
    if (!window || window->destroying) continue;
    if (className && Lower(window->cls->name) != cls) continue;
    if (windowName && window->title != title) continue;
    return hwnd;
  }
  return nullptr;
}

HWND GetDesktopWindow() {
  // A handle that is never a live window of ours: the desktop itself. The
  // handle table hands out multiples of four, so this value is never taken.
  return HandleFromValue<HWND>(0x10012);
}

// ---------------------------------------------------------------------------
// Window data.

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  // Named indices read Window fields. Other non-negative indices read pointer-sized values from
  // the extra bytes, and anything past the end gives 0.
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto window = Find(hwnd);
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

// The procedure, id, user data and extra bytes are replaced without further effects. Only a
// GWL_STYLE write leaves the lock and ends in NotifyShownWindow. Indices not handled here fall
// through to the extra bytes.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  bool styleChanged = false;
  LONG_PTR old = 0;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    auto window = Find(hwnd);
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
  if (styleChanged) NotifyShownWindow();
  return old;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) { return GetWindowLongPtrA(hwnd, index); }
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) { return SetWindowLongPtrA(hwnd, index, value); }

// Non-negative indices read 4 bytes, unlike GetWindowLongPtrA, which reads pointer-sized values.
// On a 64-bit build with 4 extra bytes, index 0 works here but gives 0 there.
LONG GetWindowLongA(HWND hwnd, int index) {
  if (index >= 0) {
    // A 32-bit read of the extra bytes.
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    auto window = Find(hwnd);
    if (!window || static_cast<size_t>(index) + sizeof(LONG) > window->extra.size()) return 0;
    LONG value;
    std::memcpy(&value, window->extra.data() + index, sizeof value);
    return value;
  }
  return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  if (index >= 0) {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    auto window = Find(hwnd);
    if (!window || static_cast<size_t>(index) + sizeof(LONG) > window->extra.size()) return 0;
    LONG old;
    std::memcpy(&old, window->extra.data() + index, sizeof old);
    std::memcpy(window->extra.data() + index, &value, sizeof value);
    return old;
  }
  // Style values are zero-extended so that a set high bit such as WS_POPUP does not turn into a
  // negative value when widened.
  LONG_PTR wide = (index == GWL_STYLE || index == GWL_EXSTYLE) ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                                                               : static_cast<LONG_PTR>(value);
  return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, wide));
}

LONG GetWindowLongW(HWND hwnd, int index) { return GetWindowLongA(hwnd, index); }
LONG SetWindowLongW(HWND hwnd, int index, LONG value) { return SetWindowLongA(hwnd, index, value); }

// Replaces the whole title and pushes the change through NotifyShownWindow.
BOOL SetWindowTextW(HWND hwnd, const WCHAR* text) {
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    auto window = Find(hwnd);
    if (!window) return FALSE;
    window->title = Wide(text);
  }
  NotifyShownWindow();
  return TRUE;
}

BOOL SetWindowTextA(HWND hwnd, const char* text) {
  // Narrow text is decoded as UTF-8.
  std::u16string wide = Narrow16(text);
  return SetWindowTextW(hwnd, wide.c_str());
}

// Copies at most size-1 units and always terminates the buffer; an unknown window yields an empty
// string and 0. Example: title "Hello" with size 4 gives "Hel" and returns 3.
int GetWindowTextW(HWND hwnd, WCHAR* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  std::u16string title;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (auto window = Find(hwnd)) title = window->title;
  }
  int count = std::min(static_cast<int>(title.size()), size - 1);
  std::copy_n(title.begin(), count, buffer);
  buffer[count] = 0;
  return count;
}

// Counts bytes of the UTF-8 form, so a cut can fall inside a multi-byte character.
int GetWindowTextA(HWND hwnd, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  std::string title;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (auto window = Find(hwnd)) title = codepage::Utf16To8(window->title);
  }
  int count = std::min(static_cast<int>(title.size()), size - 1);
  std::memcpy(buffer, title.data(), static_cast<size_t>(count));
  buffer[count] = 0;
  return count;
}

// ---------------------------------------------------------------------------
// Geometry.

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  // Gives only the client size; the origin is always 0,0.
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto window = Find(hwnd);
  if (!window || rect == nullptr) return FALSE;
  RECT client = ClientRectOnScreenLocked(*window);
  *rect = RECT{0, 0, client.right - client.left, client.bottom - client.top};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto window = Find(hwnd);
  if (!window || rect == nullptr) return FALSE;
  *rect = WindowRectOnScreenLocked(*window);
  return TRUE;
}

// Adds the client origin on screen, and ScreenToClient subtracts it.
BOOL ClientToScreen(HWND hwnd, POINT* point) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto window = Find(hwnd);
  if (!window || point == nullptr) return FALSE;
  RECT client = ClientRectOnScreenLocked(*window);
  point->x += client.left;
  point->y += client.top;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto window = Find(hwnd);
  if (!window || point == nullptr) return FALSE;
  RECT client = ClientRectOnScreenLocked(*window);
  point->x -= client.left;
  point->y -= client.top;
  return TRUE;
}

// Grows a client rect into a window rect by the frame insets from FrameInsets, plus a menu bar
// height when menu is set. Example: insets of x=8, top=31 and bottom=8 would turn 0,0,640,480 into
// -8,-31,648,488.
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

// Reorders the window among its siblings, front first. HWND_TOPMOST and HWND_NOTOPMOST also set or
// clear WS_EX_TOPMOST. HWND_BOTTOM appends the window, and a named sibling puts it right after
// that sibling. Anything else, including an unknown sibling, puts it at the front of its band:
// before all windows if it is topmost, otherwise before the first non-topmost window.
void MoveInZOrderLocked(State& state, const std::shared_ptr<Window>& window, HWND insertAfter) {
  std::vector<HWND>* list = &state.topLevel;
  if (window->parent) {
    auto parent = Find(window->parent);
    // A window whose parent can no longer be found is left where it is.
    if (!parent) return;
    list = &parent->children;
  }
  std::erase(*list, window->hwnd);
  if (insertAfter == HWND_TOPMOST) window->exStyle |= WS_EX_TOPMOST;
  if (insertAfter == HWND_NOTOPMOST) window->exStyle &= ~WS_EX_TOPMOST;
  if (insertAfter == HWND_BOTTOM) {
    list->push_back(window->hwnd);
    return;
  }
  auto at = std::find(list->begin(), list->end(), insertAfter);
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
  list->insert(at + 1, window->hwnd);
}

// SetWindowPos with the messages; `extraFlags` may carry kStateChanged.
BOOL PositionWindow(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  // Sends WM_WINDOWPOSCHANGING before applying anything, so the procedure can edit pos. The lock
  // is dropped around that call and the window is looked up again afterwards. SWP_NOSIZE and
  // SWP_NOMOVE are then recomputed from what actually changed before WM_WINDOWPOSCHANGED.
  // kStateChanged forces a size report after a minimise or restore.
  WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    auto window = Find(hwnd);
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
  if (!(flags & SWP_NOSENDCHANGING)) CallProc(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  bool activate = false;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    auto window = Find(hwnd);
    if (!window) return FALSE;
    RECT before = window->rect;
    // Negative sizes are clamped to zero.
    window->rect = RECT{pos.x, pos.y, pos.x + std::max(0, pos.cx), pos.y + std::max(0, pos.cy)};
    bool resized = (before.right - before.left) != (window->rect.right - window->rect.left) ||
                   (before.bottom - before.top) != (window->rect.bottom - window->rect.top);
    // Example: moving 10,10,110,60 to 20,10 with the same size sets SWP_NOSIZE but not SWP_NOMOVE.
    if (!resized && !(flags & kStateChanged)) pos.flags |= SWP_NOSIZE;
    if (before.left == window->rect.left && before.top == window->rect.top) pos.flags |= SWP_NOMOVE;
    if (!(flags & SWP_NOZORDER)) MoveInZOrderLocked(state, window, insertAfter);
    if (flags & SWP_SHOWWINDOW) window->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) window->style &= ~WS_VISIBLE;
    if (resized || (flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED))) {
      window->invalid = true;
      window->erase = true;
      // A resize, a show or a frame change invalidates the whole client area. The large rect is
      // clipped to the client size when it is read, and notify_all on wake wakes any threads
      // waiting on it.
      window->update = RECT{0, 0, 1 << 15, 1 << 15};
      state.wake.notify_all();
    }
    // A window is activated only when it is top-level, visible, not minimised and not already
    // active, and only without SWP_NOACTIVATE.
    activate = !window->parent && !(flags & SWP_NOACTIVATE) && (window->style & WS_VISIBLE) &&
               !(window->style & WS_MINIMIZE) && state.active != hwnd;
  }
  if (activate) Activate(hwnd, WA_ACTIVE);
  CallProc(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  NotifyShownWindow();
  return TRUE;
}

}  // namespace

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  // Callers cannot pass the internal flag; only ShowWindow sets it, through PositionWindow.
  flags &= ~kStateChanged;
  // Applies only when both a move and a size are requested. The rect is then stored as the restore
  // place, and no messages are sent.
  if (IsIconic(hwnd) && !(flags & (SWP_NOMOVE | SWP_NOSIZE))) {
    // A minimised window keeps the new place for its restore.
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    auto window = Find(hwnd);
    if (!window) return FALSE;
    window->restoreRect = RECT{x, y, x + cx, y + cy};
    return TRUE;
  }
  return PositionWindow(hwnd, insertAfter, x, y, cx, cy, flags);
}

// Moves and resizes without changing z-order or activation.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

// Returns whether the window was visible before the call. Hiding sends WM_SHOWWINDOW FALSE, clears
// visibility, and takes activation from the program when the window was active. Minimising saves
// the rect as restoreRect, sets WS_MINIMIZE, and moves the window to kMinimizedPos at the system's
// minimised size. Other commands show the window, restore it from minimised except for SW_SHOW and
// SW_SHOWNA, and activate top-level windows unless a no-activate command was given.
BOOL ShowWindow(HWND hwnd, int command) {
  auto window = Find(hwnd);
  if (!window) return FALSE;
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
      // Hiding a window that is already hidden sends nothing.
      if (!wasVisible) return FALSE;
      CallProc(hwnd, WM_SHOWWINDOW, FALSE, 0);
      PositionWindow(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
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
          window->restoreRect = window->rect;
          window->style |= WS_MINIMIZE;
        }
        PositionWindow(hwnd, nullptr, kMinimizedPos, kMinimizedPos, GetSystemMetrics(SM_CXMINIMIZED),
                       GetSystemMetrics(SM_CYMINIMIZED), SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOACTIVATE | kStateChanged);
      }
      HWND top = GetAncestorTopLevel(hwnd);
      // Minimising the foreground top-level window gives up the foreground, as if another program
      // had been activated.
      if (top == hwnd && GetForegroundWindow() == hwnd) DeactivateProgram();
      return wasVisible ? TRUE : FALSE;
    }
    default: break;
  }
  // The showing and restoring commands.
  if (!wasVisible) CallProc(hwnd, WM_SHOWWINDOW, TRUE, 0);
  const bool activate = command != SW_SHOWNOACTIVATE && command != SW_SHOWNA && !child;
  UINT flags = SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOACTIVATE;
  // The minimise bit is cleared before repositioning, so IsIconic already reads false inside the
  // procedure's WM_WINDOWPOSCHANGED.
  if (wasMinimized && command != SW_SHOW && command != SW_SHOWNA) {
    RECT restore;
    {
      State& state = GetState();
      std::lock_guard<std::mutex> guard(state.lock);
      window->style &= ~WS_MINIMIZE;
      restore = window->restoreRect;
    }
    PositionWindow(hwnd, nullptr, restore.left, restore.top, restore.right - restore.left,
                   restore.bottom - restore.top, flags | kStateChanged);
  } else if (!wasVisible) {
    // Showing a hidden window that is not being restored only sets WS_VISIBLE; its position and
    // size stay.
    PositionWindow(hwnd, nullptr, 0, 0, 0, 0, flags | SWP_NOMOVE | SWP_NOSIZE);
  }
  if (activate) Activate(hwnd, WA_ACTIVE);
  return wasVisible ? TRUE : FALSE;
}

// Sends WM_PAINT at once, outside the lock, but only to a visible window with pending
// invalidation. It does not clear the pending state; BeginPaint does that.
BOOL UpdateWindow(HWND hwnd) {
  bool due;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    auto window = Find(hwnd);
    if (!window) return FALSE;
    due = window->invalid && (window->style & WS_VISIBLE);
  }
  if (due) CallProc(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

HWND GetTopWindow(HWND parent) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  if (parent == nullptr) return state.topLevel.empty() ? nullptr : state.topLevel.front();
  auto window = Find(parent);
  return window && !window->children.empty() ? window->children.front() : nullptr;
}

// Siblings are kept front to back, so GW_HWNDNEXT moves one window further back. GW_OWNER always
// gives null.
HWND GetWindow(HWND hwnd, UINT command) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto window = Find(hwnd);
  if (!window) return nullptr;
  if (command == GW_CHILD) return window->children.empty() ? nullptr : window->children.front();
  if (command == GW_OWNER) return nullptr;
  const std::vector<HWND>* list = &state.topLevel;
  // Without a live parent, the top-level list is used.
  if (auto parent = Find(window->parent)) list = &parent->children;
  if (list->empty()) return nullptr;
  auto it = std::find(list->begin(), list->end(), hwnd);
  switch (command) {
    case GW_HWNDFIRST: return list->front();
    case GW_HWNDLAST: return list->back();
    case GW_HWNDNEXT: return it == list->end() || it + 1 == list->end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == list->end() || it == list->begin() ? nullptr : *(it - 1);
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Activation.

HWND GetForegroundWindow() {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.foreground;
}

HWND GetActiveWindow() {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.active;
}

// While the foreground is locked and the program holds none, the request is refused with FALSE.
// Otherwise the top-level window containing hwnd is activated.
BOOL SetForegroundWindow(HWND hwnd) {
  HWND top;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    top = TopLevelOfLocked(hwnd);
    if (!top) return FALSE;
    // Windows refuses a program in the background the foreground.
    if (state.foregroundLocked && state.foreground == nullptr) return FALSE;
  }
  Activate(top, WA_ACTIVE, false);
  return TRUE;
}

// Returns the previously active window. While the foreground is locked and the program is in the
// background, the request only records lastActive.
HWND SetActiveWindow(HWND hwnd) {
  HWND previous;
  HWND top;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    previous = state.active;
    top = TopLevelOfLocked(hwnd);
    if (!top) return nullptr;
    if (state.foregroundLocked && state.foreground == nullptr) {
      state.lastActive = top;  // becomes active when the program comes to the front
      return previous;
    }
  }
  Activate(top, WA_ACTIVE);
  return previous;
}

namespace user {

// Moves activation to the top-level window top. When the program has no foreground window, it
// first copies the asynchronous key state into the window's thread queue and sends WM_ACTIVATEAPP
// TRUE to each top-level window. The old active window then gets WM_NCACTIVATE and an inactive
// WM_ACTIVATE. The new window becomes active, foreground and lastActive, moves to the front of its
// band, and then gets both messages with the minimised flag in the high word.
void Activate(HWND top, WORD how, bool byUser) {
  State& state = GetState();
  HWND old;
  bool programGains;
  std::vector<HWND> tops;
  BOOL minimized;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    auto window = Find(top);
    if (!window) return;
    old = state.active;
    programGains = state.foreground == nullptr;
    // A locked background program can still take the foreground through a click or a user action.
    if (programGains && state.foregroundLocked && !byUser && how != WA_CLICKACTIVE) {
      // A program in the background may not take the foreground.
      state.lastActive = top;
      return;
    }
    // Activating the window that is already active in the foreground sends nothing.
    if (!programGains && old == top) return;
    tops = state.topLevel;
    minimized = (window->style & WS_MINIMIZE) ? TRUE : FALSE;
    if (programGains) {
      // Keys pressed or released while another program had the keyboard
      // sent no messages here: the key state catches up on coming back.
      Queue& queue = QueueOf(state, window->thread);
      std::copy(std::begin(state.asyncKeys), std::end(state.asyncKeys), std::begin(queue.syncKeys));
    }
  }
  if (programGains) {
    for (HWND h : tops) CallProc(h, WM_ACTIVATEAPP, TRUE, 0);
  }
  if (old && old != top) {
    CallProc(old, WM_NCACTIVATE, FALSE, 0);
    CallProc(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(top));
  }
  {
    std::lock_guard<std::mutex> guard(state.lock);
    // A procedure called above may have destroyed the window.
    if (!Find(top)) return;
    state.active = state.foreground = state.lastActive = top;
    std::erase(state.topLevel, top);
    auto window = Find(top);
    auto first = state.topLevel.begin();
    if (!(window->exStyle & WS_EX_TOPMOST)) {
      first = std::find_if(state.topLevel.begin(), state.topLevel.end(), [](HWND h) {
        auto other = Find(h);
        return !other || !(other->exStyle & WS_EX_TOPMOST);
      });
    }
    state.topLevel.insert(first, top);
  }
  CallProc(top, WM_NCACTIVATE, TRUE, 0);
  CallProc(top, WM_ACTIVATE, MAKEWPARAM(how, static_cast<WORD>(minimized)), reinterpret_cast<LPARAM>(old));
}

// Acts as if another program took the foreground. Under the lock it clears active, foreground,
// focus and capture, keeping the active window in lastActive. It then sends capture loss,
// deactivation, WM_ACTIVATEAPP FALSE and WM_KILLFOCUS. It does nothing when the program has
// neither a foreground window nor an active one.
void DeactivateProgram() {
  State& state = GetState();
  HWND old;
  HWND focus;
  HWND capture;
  std::vector<HWND> tops;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.foreground == nullptr && state.active == nullptr) return;
    old = state.active;
    focus = state.focus;
    capture = state.capture;
    tops = state.topLevel;
    state.lastActive = old;
    state.active = state.foreground = nullptr;
    state.focus = nullptr;
    state.capture = nullptr;
  }
  // The program that takes the foreground takes the mouse too.
  if (capture) {
    CallProc(capture, WM_CAPTURECHANGED, 0, 0);
    backend::GetBackend().SetMouseCapture(false);
  }
  if (old) {
    CallProc(old, WM_NCACTIVATE, FALSE, 0);
    CallProc(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  }
  for (HWND h : tops) CallProc(h, WM_ACTIVATEAPP, FALSE, 0);
  if (focus) CallProc(focus, WM_KILLFOCUS, 0, 0);
}

}  // namespace user

// ---------------------------------------------------------------------------
// Painting.

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  // A null hwnd invalidates every top-level window, and a null rect means the whole client area. A
  // new area is merged with a pending one as their bounding box: pending 0,0,10,10 plus
  // 20,20,30,30 becomes 0,0,30,30. Erase requests build up until BeginPaint clears them.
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
    if (window->invalid) {
      window->update.left = std::min(window->update.left, area.left);
      window->update.top = std::min(window->update.top, area.top);
      window->update.right = std::max(window->update.right, area.right);
      window->update.bottom = std::max(window->update.bottom, area.bottom);
    } else {
      window->update = area;
    }
    window->invalid = true;
    window->erase = window->erase || erase;
    any = true;
  }
  state.wake.notify_all();
  // Returns FALSE only when a single named window is unknown.
  return any || hwnd == nullptr ? TRUE : FALSE;
}

// Clears the whole pending update whatever rect is passed.
BOOL ValidateRect(HWND hwnd, const RECT*) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto window = Find(hwnd);
  if (!window) return FALSE;
  window->invalid = false;
  window->erase = false;
  return TRUE;
}

// The stored update can extend past the client area, so right and bottom are clipped to the client
// size.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto window = Find(hwnd);
  if (!window || !window->invalid) {
    if (rect) *rect = RECT{0, 0, 0, 0};
    return FALSE;
  }
  if (rect) {
    RECT client = ClientRectOnScreenLocked(*window);
    *rect = window->update;
    rect->right = std::min<LONG>(rect->right, client.right - client.left);
    rect->bottom = std::min<LONG>(rect->bottom, client.bottom - client.top);
  }
  return TRUE;
}

// Takes the pending update as rcPaint, clipped to the client, and clears the pending state before
// painting, so invalidations made while painting are kept for the next round. WM_ERASEBKGND is
// sent only when an erase was requested. fErase is TRUE when the procedure returned 0, which
// leaves the background still to be erased.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  if (paint == nullptr || !IsWindow(hwnd)) return nullptr;
  *paint = PAINTSTRUCT{};
  bool erase;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    auto window = Find(hwnd);
    if (!window) return nullptr;
    RECT client = ClientRectOnScreenLocked(*window);
    paint->rcPaint = window->invalid ? window->update : RECT{0, 0, 0, 0};
    paint->rcPaint.right = std::min<LONG>(paint->rcPaint.right, client.right - client.left);
    paint->rcPaint.bottom = std::min<LONG>(paint->rcPaint.bottom, client.bottom - client.top);
    erase = window->erase;
    window->invalid = false;
    window->erase = false;
  }
  paint->hdc = GetDC(hwnd);
  if (erase) paint->fErase = CallProc(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) ? FALSE : TRUE;
  return paint->hdc;
}

// Releases the DC obtained by BeginPaint; the window argument is passed on unchanged.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (paint == nullptr) return FALSE;
  if (paint->hdc) ReleaseDC(hwnd, paint->hdc);
  return TRUE;
}

// ---------------------------------------------------------------------------
// The system menu.

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  // Creates the menu on first use and registers it as a handle that DestroyWindow frees. With
  // revert set, it resets the items to the standard set with Restore greyed and returns null.
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto window = Find(hwnd);
  if (!window) return nullptr;
  if (window->systemMenu && !revert) return window->systemMenu;
  auto menu = handles::GetAs<Menu>(window->systemMenu);
  if (!menu) {
    menu = std::make_shared<Menu>();
    window->systemMenu = HandleFromValue<HMENU>(handles::Add(menu));
  }
  menu->items = {{SC_RESTORE, MFS_GRAYED}, {SC_MOVE, 0},     {SC_SIZE, 0},
                 {SC_MINIMIZE, 0},         {SC_MAXIMIZE, 0}, {SC_CLOSE, 0}};
  return revert ? nullptr : window->systemMenu;
}

namespace {

// With byPosition set, item is a zero-based index; otherwise the first item with a matching
// command id is found.
MenuItem* FindItem(Menu& menu, UINT item, BOOL byPosition) {
  if (byPosition) return item < menu.items.size() ? &menu.items[item] : nullptr;
  for (auto& entry : menu.items) {
    if (entry.id == item) return &entry;
  }
  return nullptr;
}

}  // namespace

// Only the state and id are handled; other fMask bits are ignored.
BOOL SetMenuItemInfoA(HMENU hmenu, UINT item, BOOL byPosition, const MENUITEMINFOA* info) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto menu = handles::GetAs<Menu>(hmenu);
  if (!menu || info == nullptr) return FALSE;
  MenuItem* entry = FindItem(*menu, item, byPosition);
  if (!entry) return FALSE;
  if (info->fMask & MIIM_STATE) entry->state = info->fState;
  if (info->fMask & MIIM_ID) entry->id = info->wID;
  return TRUE;
}

BOOL GetMenuItemInfoA(HMENU hmenu, UINT item, BOOL byPosition, MENUITEMINFOA* info) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto menu = handles::GetAs<Menu>(hmenu);
  if (!menu || info == nullptr) return FALSE;
  MenuItem* entry = FindItem(*menu, item, byPosition);
  if (!entry) return FALSE;
  if (info->fMask & MIIM_STATE) info->fState = entry->state;
  if (info->fMask & MIIM_ID) info->wID = entry->id;
  return TRUE;
}

// ---------------------------------------------------------------------------
// Reset for tests.

namespace user {

// Destroys each top-level window, and so its children, through DestroyWindow, so their procedures
// still receive destruction messages. It then clears classes, queues, timers and input state and
// restores the default desktop settings. state.nextAtom is left as it is.
void ResetAll() {
  std::vector<HWND> tops;
  {
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    tops = state.topLevel;
  }
  for (HWND h : tops) DestroyWindow(h);
  State& state = GetState();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.classes.clear();
    state.queues.clear();
    state.timers.clear();
    state.capture = state.focus = state.active = state.foreground = state.lastActive = state.shown = nullptr;
    state.shownExplicit = false;
    state.foregroundLocked = false;
    state.cursor = POINT{0, 0};
    state.pointerOutside = false;
    std::fill(std::begin(state.asyncKeys), std::end(state.asyncKeys), 0);
    state.altUsed = false;
    state.tracking = Tracking{};
    state.currentCursor = nullptr;
  }
  desktop::Configure(desktop::Settings{});
}

}  // namespace user
}  // namespace win32
