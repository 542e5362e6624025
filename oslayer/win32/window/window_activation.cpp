// Activation: the active and foreground windows, and the messages a program
// gets as it gains or loses the front.
#include "oslayer/win32/window/window.h"

#include <algorithm>
#include <iterator>

#include "oslayer/win32/userstate.h"

namespace win32 {

using namespace user;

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

BOOL SetForegroundWindow(HWND hwnd) {
  if (IsOtherInstanceWindow(hwnd)) return AskOtherInstanceToFront();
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

void Activate(HWND top, WORD how, bool byUser) {
  State& state = GetState();
  HWND old;
  bool programGains;
  std::vector<HWND> tops;
  BOOL minimized;
  {
    LockedWindow window(top);
    if (!window) return;
    old = state.active;
    programGains = state.foreground == nullptr;
    if (programGains && state.foregroundLocked && !byUser && how != WA_CLICKACTIVE) {
      // A program in the background may not take the foreground.
      state.lastActive = top;
      return;
    }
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

}  // namespace win32
