// Shared state of the windowing layer (windows, classes, queues, timers,
// input state, the desktop). Internal to oslayer/win32: one lock guards it
// all, and no window procedure is ever called with the lock held.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "oslayer/backend/backend.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/handles.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/window/window.h"

namespace win32::user {

struct WindowClass {
  std::u16string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  bool unicode = false;
  std::vector<uint8_t> extra;
  ATOM atom = 0;
};

struct MenuItem {
  UINT id = 0;
  UINT state = 0;
};

class Menu : public HandleObject {
 public:
  std::vector<MenuItem> items;
};

class Window : public HandleObject {
 public:
  HWND hwnd = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  bool unicode = false;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;
  std::vector<HWND> children;  // front of the Z order first
  RECT rect{};                 // screen (top-level) or parent-client coordinates
  RECT restoreRect{};          // the rectangle before minimising
  std::u16string title;
  std::vector<uint8_t> extra;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  std::thread::id thread;
  bool destroying = false;
  bool invalid = false;
  bool erase = false;
  RECT update{};
  HMENU systemMenu = nullptr;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  uint64_t due = 0;
  std::thread::id thread;
};

// A SendMessage from another thread, waiting for the owner to handle it.
struct SentItem {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool done = false;
  LRESULT result = 0;
};

struct Queue {
  std::deque<MSG> posted;
  std::deque<MSG> input;
  std::deque<std::shared_ptr<SentItem>> sent;
  bool quit = false;
  int quitCode = 0;
  // Characters that key messages type, by MSG::lPrivate.
  std::unordered_map<DWORD, std::u16string> typed;
  DWORD nextTyped = 1;
  uint8_t syncKeys[256] = {};  // bit 7 down, bit 0 toggled
};

// TrackMouseEvent's request for one window.
struct Tracking {
  HWND hwnd = nullptr;
  bool hover = false;
  bool leave = false;
  DWORD hoverTime = 400;
  uint64_t hoverStart = 0;
  POINT anchor{};
};

struct State {
  std::mutex lock;
  std::condition_variable wake;  // any queue, timer or paint change
  std::map<std::u16string, std::shared_ptr<WindowClass>> classes;  // by lower-case name
  ATOM nextAtom = 0xC000;
  std::vector<HWND> topLevel;  // Z order, front first
  std::map<std::thread::id, Queue> queues;
  std::vector<Timer> timers;
  UINT_PTR nextTimerId = 0x7F00;
  HWND capture = nullptr;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND foreground = nullptr;
  HWND lastActive = nullptr;  // re-activated when the program gets the foreground back
  HWND shown = nullptr;
  bool shownExplicit = false;
  bool foregroundLocked = false;
  POINT cursor{0, 0};
  bool pointerOutside = false;  // left the shown window (SDL leave)
  uint8_t asyncKeys[256] = {};
  bool altUsed = false;
  Tracking tracking;
  desktop::Settings desktop;
  int modeWidth = 1024;
  int modeHeight = 768;
  int modeBits = 32;
  bool modeChanged = false;
  HCURSOR currentCursor = nullptr;
};

State& GetState();
Queue& QueueOf(State& state, std::thread::id thread);  // lock held

// The window object behind a handle (null when not a live window).
std::shared_ptr<Window> Find(HWND hwnd);

// A live window with the state lock held while this lives: the one preamble
// of the calls that look at or change a window. False when the handle names
// no window. Never call a window procedure while one is held.
class LockedWindow {
 public:
  explicit LockedWindow(HWND hwnd) : mState(user::GetState()), mGuard(mState.lock), mWindow(Find(hwnd)) {}
  LockedWindow(const LockedWindow&) = delete;
  LockedWindow& operator=(const LockedWindow&) = delete;

  explicit operator bool() const { return mWindow != nullptr; }
  Window* operator->() const { return mWindow.get(); }
  Window& operator*() const { return *mWindow; }
  // The rest of the shared state, under the same lock.
  State& GetState() const { return mState; }

 private:
  State& mState;
  std::lock_guard<std::mutex> mGuard;
  std::shared_ptr<Window> mWindow;
};

// Calls the window procedure (no lock held); converts WM_CHAR for narrow
// procedures.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Posts into the input part of the window's queue; lock held. Mouse moves
// for the same window replace one still waiting, as on Windows.
void PostInputLocked(State& state, const MSG& msg);
void PostLocked(State& state, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The frame on each side and the caption that a style puts around the
// client area (what AdjustWindowRectEx adds); safe with the lock held.
struct Insets {
  int x = 0;
  int top = 0;
  int bottom = 0;
};
Insets FrameInsets(DWORD style, DWORD exStyle);

// Geometry helpers; lock held.
RECT ClientRectOnScreenLocked(const Window& window);
RECT WindowRectOnScreenLocked(const Window& window);
HWND TopLevelOfLocked(HWND hwnd);
bool IsDescendantLocked(HWND ancestor, HWND hwnd);
HWND WindowFromPointLocked(POINT screen);

// Activation (no lock held): makes `top` the active and foreground window,
// sending WM_ACTIVATEAPP, WM_ACTIVATE and focus changes. While the
// foreground is locked a program in the background only remembers the
// window, unless the user acts (a click, or `byUser`).
void Activate(HWND top, WORD how, bool byUser = false);
void DeactivateProgram();

// Tells the backend about the shown window (no lock held).
void NotifyShownWindow();

// Another instance's top-level window of `className` (instancelock.h): a
// handle that stands for it, never a window of ours; null when none runs.
HWND FindOtherInstanceWindow(const char* className);
bool IsOtherInstanceWindow(HWND hwnd);
// Asks that instance to bring its window to the front (restored).
BOOL AskOtherInstanceToFront();
// Passes a request that reached this process to the backend, whose
// desktop brings the shown window to the front (main thread, no lock held).
void ServeFrontRequest();

// The key and button flags (MK_*) from the async key state; lock held.
WPARAM MouseKeyFlagsLocked(const State& state);

// System metrics that do not depend on the screen (frames, caption); safe
// with the lock held.
int FixedMetric(int index);

// A WM_CHAR unit for a narrow window: ISO 8859-1 passes, anything above is
// '?'. False for a low surrogate, whose pair's '?' went with the high half.
bool NarrowCharUnit(WPARAM* unit);

}  // namespace win32::user
