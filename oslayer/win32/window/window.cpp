// Windows themselves: classes, creation and destruction, the window tree and
// its order. Window data, geometry, activation, painting and the system menu
// live in window_*.cpp beside this file.
#include "oslayer/win32/window/window.h"

#include <algorithm>
#include <cstring>

#include "oslayer/win32/clock.h"
#include "oslayer/win32/codepage.h"
#include "oslayer/win32/cursor.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/gdi.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/instancelock.h"
#include "oslayer/win32/userstate.h"

namespace win32 {

using namespace user;

namespace {

// Folds only ASCII A–Z, so class names match case-insensitively for those letters alone.
std::u16string Lower(std::u16string text) {
  for (auto& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

// Narrow strings are read as UTF-8.
std::u16string Narrow16(const char* text) { return codepage::Utf8To16(text); }

// A null pointer gives an empty string.
std::u16string Wide(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

// Fails with 0 for an empty name, a null procedure, or a name already registered under any case.
// Atoms come from a counter that only rises, and it is read and bumped under the state lock.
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

// The caller must hold the state lock. The name is folded the same way Register folded its key.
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
  // Negative extra sizes from the caller become zero.
  cls->wndExtra = std::max(0, wc.cbWndExtra);
  cls->instance = wc.hInstance;
  cls->icon = wc.hIcon;
  cls->cursor = wc.hCursor;
  cls->background = wc.hbrBackground;
  // Class extra bytes start zeroed.
  cls->extra.assign(static_cast<size_t>(std::max(0, wc.cbClsExtra)), 0);
  cls->unicode = unicode;
  return cls;
}

}  // namespace

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr) return 0;
  return Register(ClassFrom(*wc, Narrow16(wc->lpszClassName), false));
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr) return 0;
  return Register(ClassFrom(*wc, Wide(wc->lpszClassName), true));
}

// The instance argument is ignored; the name alone, case-folded, picks the class.
BOOL UnregisterClassA(const char* className, HINSTANCE) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.classes.erase(Lower(Narrow16(className))) ? TRUE : FALSE;
}

// Named indices are answered from the class fields. Any other non-negative index is a byte offset
// into the class extra bytes, and the whole value must fit. With 16 extra bytes and an 8-byte
// ULONG_PTR, index 8 reads bytes 8–15, while index 9 returns 0. memcpy reads at any alignment.
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
  LockedWindow window(hwnd);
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

// Returns the previous value. Indices outside the switch go to the extra-byte path, where a
// negative or out-of-range index changes nothing and returns 0.
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  LockedWindow window(hwnd);
  if (!window) return 0;
  WindowClass& cls = *window->cls;
  ULONG_PTR old = 0;
  switch (index) {
    case GCLP_HCURSOR:
      old = HandleValue(cls.cursor);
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

DWORD GetClassLongA(HWND hwnd, int index) { return static_cast<DWORD>(GetClassLongPtrA(hwnd, index)); }

// For handle indices the 32-bit value is widened as unsigned. Otherwise 0x80000004 would become
// 0xFFFFFFFF80000004 instead of 0x80000004. Other indices keep their sign.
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

// The first block runs under the state lock and fills in the window, gives it a handle and links
// it into the tree. Procedure calls come only after the lock is released.
HWND Create(DWORD exStyle, const std::u16string& className, const std::u16string& title, DWORD style, int x, int y,
            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param, bool unicode) {
  State& state = GetState();
  auto window = std::make_shared<Window>();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    window->cls = FindClassLocked(className);
    if (!window->cls) return nullptr;
    if ((style & WS_CHILD) && !Find(parent)) return nullptr;
    if (parent != nullptr && !Find(parent)) return nullptr;
    // CW_USEDEFAULT in x puts the window at 0,0, whatever y was.
    if (x == CW_USEDEFAULT) x = y = 0;
    // The default size is three quarters of the desktop: 1920×1080 gives 1440×810.
    if (width == CW_USEDEFAULT) {
      width = state.desktop.width * 3 / 4;
      height = state.desktop.height * 3 / 4;
    }
    window->proc = window->cls->proc;
    // Both branches end equal to the class's flag, so the class alone decides whether the window
    // is Unicode.
    window->unicode = unicode && window->cls->unicode ? true : window->cls->unicode;
    // WS_VISIBLE is held back so the window is shown only after WM_CREATE succeeds.
    window->style = style & ~WS_VISIBLE;
    window->exStyle = exStyle;
    window->parent = (style & WS_CHILD) ? parent : nullptr;
    window->rect = RECT{x, y, x + width, y + height};
    window->restoreRect = window->rect;
    window->title = title;
    window->extra.assign(static_cast<size_t>(window->cls->wndExtra), 0);
    // For a child window the menu argument is its control id.
    window->id = (style & WS_CHILD) ? static_cast<LONG_PTR>(HandleValue(menu)) : 0;
    window->instance = instance;
    window->thread = std::this_thread::get_id();
    window->hwnd = HandleFromValue<HWND>(handles::Add(window));
    if (window->parent) {
      // New windows go to the front of their sibling list, which GetTopWindow and GetWindow treat
      // as the top.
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
  // Unicode windows get UTF-16 pointers cast to char*; the others get UTF-8 copies that live until
  // the end of this call.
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
  // A zero from WM_NCCREATE or -1 from WM_CREATE undoes the whole creation.
  if (!CallProc(hwnd, WM_NCCREATE, 0, lp) || CallProc(hwnd, WM_CREATE, 0, lp) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // Showing happens here, after creation, because WS_VISIBLE was cleared above.
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  NotifyShownWindow();
  // Another start of the program finds its window by the class.
  if (!(style & WS_CHILD)) instancelock::PublishWindowClass(narrowClass);
  return hwnd;
}

// Collects the window and its descendants, parents before children.
void CollectTreeLocked(HWND hwnd, std::vector<HWND>* out) {
  // The caller must hold the state lock. The order is depth-first, each window before its
  // children.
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

// Works in phases. First, under the lock, it marks the subtree and takes what must be undone. Then
// come notifications without the lock, and finally unlinking and cleanup under the lock again.
BOOL DestroyWindow(HWND hwnd) {
  State& state = GetState();
  std::vector<HWND> tree;
  bool wasActive = false;
  HWND lostCapture = nullptr;
  {
    LockedWindow window(hwnd);
    // A window already being destroyed returns TRUE at once, so calls made from its own destroy
    // messages do not start again. An unknown handle gives FALSE.
    if (!window || window->destroying) return window ? TRUE : FALSE;
    CollectTreeLocked(hwnd, &tree);
    for (HWND h : tree) Find(h)->destroying = true;
    // Activation is lost if the active window is anywhere in the subtree.
    wasActive = state.active != nullptr && std::find(tree.begin(), tree.end(), state.active) != tree.end();
    if (state.capture && std::find(tree.begin(), tree.end(), state.capture) != tree.end()) {
      lostCapture = state.capture;
      state.capture = nullptr;
    }
  }
  if (lostCapture) {
    // The capture owner is told after the lock is released, and the backend capture is dropped.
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
  // WM_DESTROY reaches parents before children; WM_NCDESTROY then runs in reverse, children first.
  for (HWND h : tree) CallProc(h, WM_DESTROY, 0, 0);
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) CallProc(*it, WM_NCDESTROY, 0, 0);
  bool shownGone = false;
  {
    LockedWindow window(hwnd);
    if (window && window->parent) {
      auto parent = Find(window->parent);
      // Only the root is removed from its parent's list; its descendants disappear with their
      // handles below.
      if (parent) std::erase(parent->children, hwnd);
    }
    std::erase(state.topLevel, hwnd);
    for (HWND h : tree) {
      if (state.focus == h) state.focus = nullptr;
      if (state.tracking.hwnd == h) state.tracking = Tracking{};
      if (state.shown == h) {
        state.shown = nullptr;
        shownGone = true;
      }
      if (state.lastActive == h) state.lastActive = nullptr;
      // Timers and queued messages aimed at any destroyed window are dropped from every thread's
      // queue.
      std::erase_if(state.timers, [h](const Timer& t) { return t.hwnd == h; });
      for (auto& [thread, queue] : state.queues) {
        std::erase_if(queue.posted, [h](const MSG& m) { return m.hwnd == h; });
        std::erase_if(queue.input, [h](const MSG& m) { return m.hwnd == h; });
      }
      auto doomed = Find(h);
      // The system menu handle is freed with its window.
      if (doomed && doomed->systemMenu) handles::Remove(HandleValue(doomed->systemMenu));
      handles::Remove(HandleValue(h));
    }
  }
  // The shown-window notice is sent after the lock is released.
  if (shownGone) NotifyShownWindow();
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  LockedWindow window(hwnd);
  // Windows whose destruction has begun already count as gone.
  return window && !window->destroying ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  // The window and each ancestor up to a top-level one must carry WS_VISIBLE. A parent handle that
  // no longer resolves makes the answer FALSE.
  for (auto window = Find(hwnd); window; window = Find(window->parent)) {
    if (!(window->style & WS_VISIBLE)) return FALSE;
    if (!window->parent) return TRUE;
  }
  return FALSE;
}

BOOL IsIconic(HWND hwnd) {
  LockedWindow window(hwnd);
  return window && (window->style & WS_MINIMIZE) ? TRUE : FALSE;
}

HWND GetParent(HWND hwnd) {
  LockedWindow window(hwnd);
  return window ? window->parent : nullptr;
}

// Refuses an unknown window or parent, the window itself as parent, and any of its descendants as
// parent, which would make a cycle. The window keeps its screen position. A screen left of 300
// under a parent whose client left is 100 becomes rect.left 200. The WS_CHILD style is left
// unchanged.
HWND SetParent(HWND hwnd, HWND newParent) {
  LockedWindow window(hwnd);
  State& state = window.GetState();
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

// A null class or title matches anything; the class is compared case-folded and the title exactly.
// Top-level windows are searched front to back, skipping those being destroyed.
HWND FindWindowA(const char* className, const char* windowName) {
  {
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
  }
  // None here: another instance of the program may have one (its title is
  // not announced).
  return windowName ? nullptr : FindOtherInstanceWindow(className);
}

HWND GetDesktopWindow() {
  // A handle that is never a live window of ours: the desktop itself. The
  // handle table hands out multiples of four, so this value is never taken.
  return HandleFromValue<HWND>(0x10012);
}



HWND GetTopWindow(HWND parent) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  // A null parent means the top-level list; the front entry counts as the top.
  if (parent == nullptr) return state.topLevel.empty() ? nullptr : state.topLevel.front();
  auto window = Find(parent);
  return window && !window->children.empty() ? window->children.front() : nullptr;
}

// Siblings come from the parent's children, or from the top-level list when the parent does not
// resolve. GW_OWNER always yields null. A handle missing from its list still answers FIRST and
// LAST, but gives null for NEXT and PREV.
HWND GetWindow(HWND hwnd, UINT command) {
  LockedWindow window(hwnd);
  State& state = window.GetState();
  if (!window) return nullptr;
  if (command == GW_CHILD) return window->children.empty() ? nullptr : window->children.front();
  if (command == GW_OWNER) return nullptr;
  const std::vector<HWND>* list = &state.topLevel;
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
// Reset for tests.

namespace user {

// The top-level list is copied first because DestroyWindow takes the lock and calls procedures.
// After that, all shared state and the desktop settings go back to their defaults.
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
