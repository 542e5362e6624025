/*
 * Implements the thread message queue over the shared State that state.lock guards: posting,
 * cross-thread sending, peeking and getting, turning key messages into characters, dispatching,
 * waiting and timers. Each thread owns a Queue found by QueueOf, and a look at it takes posted
 * messages first, then input, then a pending quit, then paint, then due timers. Peek and every
 * wait loop first serve a front request, pump the backend and run messages other threads sent, so
 * freshly delivered input is queued before the queue is examined. A cross-thread Send parks a
 * SentItem in the owner's queue and polls until the owner runs it. Timer and hover due times bound
 * each wait, so a waiting thread wakes when they fall due.
 */
#include "oslayer/win32/message.h"

#include <algorithm>

#include "oslayer/backend/backend.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/input.h"
#include "oslayer/win32/sync.h"
#include "oslayer/win32/userstate.h"

namespace win32 {

using namespace user;

namespace {

// A range of 0 to 0 means no filter; otherwise both ends are inclusive, so low 0x100 and high
// 0x108 accept both 0x100 and 0x108.
bool InRange(UINT message, UINT low, UINT high) {
  if (low == 0 && high == 0) return true;
  return message >= low && message <= high;
}

// HWND_THREAD_ONLY takes only messages posted without a window, and any other handle takes that
// window and its descendants, checked with the lock already held.
bool WindowMatchesLocked(HWND msgWindow, HWND filter) {
  if (filter == nullptr) return true;
  if (filter == HWND_THREAD_ONLY) return msgWindow == nullptr;
  return msgWindow == filter || IsDescendantLocked(filter, msgWindow);
}

// Handles messages other threads sent to windows of this thread.
void HandleSentMessages() {
  // Items are popped one at a time under the lock, but the window procedure runs with the lock
  // released, so it may post, send or peek itself without deadlocking on state.lock.
  State& state = GetState();
  for (;;) {
    std::shared_ptr<SentItem> item;
    {
      std::lock_guard<std::mutex> guard(state.lock);
      Queue& queue = QueueOf(state, std::this_thread::get_id());
      if (queue.sent.empty()) return;
      item = queue.sent.front();
      queue.sent.pop_front();
    }
    LRESULT result = CallProc(item->hwnd, item->message, item->wParam, item->lParam);
    {
      std::lock_guard<std::mutex> guard(state.lock);
      // The result and done flag are set under the lock so the sender polling in Send sees them
      // together.
      item->result = result;
      item->done = true;
    }
    state.wake.notify_all();
  }
}

// Posts WM_MOUSEHOVER when the pointer has rested long enough; lock held.
void CheckHoverLocked(State& state, uint64_t now) {
  Tracking& track = state.tracking;
  // Nothing to do without a pending hover request on a window.
  if (!track.hover || !track.hwnd) return;
  // With hoverStart 1000 and hoverTime 400, nothing is posted before 1400.
  if (now < track.hoverStart + track.hoverTime) return;
  auto window = Find(track.hwnd);
  // The tracked window has been destroyed, so the request is dropped rather than kept.
  if (!window) {
    track.hover = false;
    return;
  }
  RECT client = ClientRectOnScreenLocked(*window);
  // lParam holds the cursor position relative to the client area's top-left, each coordinate cut
  // to 16 bits by the WORD casts.
  MSG msg{track.hwnd,
          WM_MOUSEHOVER,
          MouseKeyFlagsLocked(state),
          MAKELPARAM(static_cast<WORD>(state.cursor.x - client.left), static_cast<WORD>(state.cursor.y - client.top)),
          static_cast<DWORD>(now),
          state.cursor,
          0};
  track.hover = false;  // one message per request
  PostInputLocked(state, msg);
}

// The earliest time a timer or hover comes due for this thread (0: none).
uint64_t NextDueLocked(State& state, std::thread::id thread) {
  // 0 stands for none, so the first candidate always replaces it. Only this thread's timers count,
  // and hover counts only when the tracked window belongs to this thread.
  uint64_t next = 0;
  for (const Timer& timer : state.timers) {
    if (timer.thread == thread && (next == 0 || timer.due < next)) next = timer.due;
  }
  const Tracking& track = state.tracking;
  if (track.hover && track.hwnd) {
    auto window = Find(track.hwnd);
    if (window && window->thread == thread) {
      uint64_t due = track.hoverStart + track.hoverTime;
      if (next == 0 || due < next) next = due;
    }
  }
  return next;
}

// Keeps the queue's own key state, using the layout input.h gives for GetKeyState: 0x80 while
// down, 0x01 toggled per press.
void UpdateSyncKeysLocked(Queue& queue, const MSG& msg) {
  auto set = [&](int vk, bool down) {
    uint8_t& key = queue.syncKeys[vk & 0xFF];
    // The toggle flips only on a transition from up to down, so autorepeat does not flip it: 0x00
    // goes to 0x81 on a press, stays 0x81 on a repeat, and becomes 0x01 on release.
    if (down && !(key & 0x80)) key ^= 0x01;
    key = static_cast<uint8_t>(down ? (key | 0x80) : (key & ~0x80));
  };
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
      int vk = static_cast<int>(msg.wParam);
      set(vk, down);
      bool extended = (msg.lParam & KF_EXTENDED_BIT) != 0;
      // Shift always updates the left Shift entry; for Control and Alt the extended bit chooses
      // the right-hand entry.
      if (vk == VK_SHIFT) set(VK_LSHIFT, down);
      if (vk == VK_CONTROL) set(extended ? VK_RCONTROL : VK_LCONTROL, down);
      if (vk == VK_MENU) set(extended ? VK_RMENU : VK_LMENU, down);
      break;
    }
    case WM_LBUTTONDOWN: set(VK_LBUTTON, true); break;
    case WM_LBUTTONUP: set(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: set(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: set(VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN: set(VK_MBUTTON, true); break;
    case WM_MBUTTONUP: set(VK_MBUTTON, false); break;
    default: break;
  }
}

// The first match in queue order wins; without remove it stays in place, so the next look returns
// the same message.
bool TakeFromLocked(std::deque<MSG>& list, MSG* out, HWND filter, UINT low, UINT high, bool remove) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (!InRange(it->message, low, high) || !WindowMatchesLocked(it->hwnd, filter)) continue;
    *out = *it;
    if (remove) list.erase(it);
    return true;
  }
  return false;
}

// One look at the queue in Windows order; lock held.
bool RetrieveLocked(State& state, MSG* msg, HWND filter, UINT low, UINT high, UINT flags) {
  const auto thread = std::this_thread::get_id();
  const bool remove = (flags & PM_REMOVE) != 0;
  const uint64_t now = clock::NowMs();
  Queue& queue = QueueOf(state, thread);
  // The hover check runs first so that a hover coming due now is already in the input list when
  // that list is searched.
  CheckHoverLocked(state, now);
  if (TakeFromLocked(queue.posted, msg, filter, low, high, remove)) return true;
  if (TakeFromLocked(queue.input, msg, filter, low, high, remove)) {
    // The key state changes only when an input message is removed, so peeking without removal
    // leaves it alone.
    if (remove) UpdateSyncKeysLocked(queue, *msg);
    return true;
  }
  // A quit comes out only when no posted or input message matches.
  if (queue.quit) {
    // WM_QUIT passes every filter.
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, static_cast<DWORD>(now), state.cursor, 0};
    if (remove) queue.quit = false;
    return true;
  }
  if (InRange(WM_PAINT, low, high)) {
    // A breadth-first walk: each window's children are appended while iterating by index (insert
    // would invalidate iterators), so top-level windows come before their children, level by
    // level.
    std::vector<HWND> order = state.topLevel;
    for (size_t i = 0; i < order.size(); ++i) {
      auto window = Find(order[i]);
      if (!window) continue;
      order.insert(order.end(), window->children.begin(), window->children.end());
      // Children of hidden windows and of other threads' windows are still walked.
      if (window->thread != thread || !window->invalid || !(window->style & WS_VISIBLE)) continue;
      if (!WindowMatchesLocked(order[i], filter)) continue;
      *msg = MSG{order[i], WM_PAINT, 0, 0, static_cast<DWORD>(now), state.cursor, 0};
      return true;  // stays until the window is validated
    }
  }
  if (InRange(WM_TIMER, low, high)) {
    for (Timer& timer : state.timers) {
      if (timer.thread != thread || timer.due > now || !WindowMatchesLocked(timer.hwnd, filter)) continue;
      *msg = MSG{timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc), static_cast<DWORD>(now),
                 state.cursor, 0};
      // Removing reschedules from now, not from the old due time: with elapse 50 and due 1000, a
      // look at 1030 makes the next due 1080. A peek without removal leaves the timer due.
      if (remove) timer.due = now + timer.elapse;
      return true;
    }
  }
  return false;
}

// Narrow retrieval hands out WM_CHAR as one ISO 8859-1 byte.
bool NarrowChar(MSG* msg) {
  // Other messages pass unchanged; when NarrowCharUnit answers false, Peek does not hand the
  // message out.
  if (msg->message != WM_CHAR && msg->message != WM_SYSCHAR) return true;
  return NarrowCharUnit(&msg->wParam);
}

BOOL Peek(MSG* msg, HWND filter, UINT low, UINT high, UINT flags, bool wide) {
  if (msg == nullptr) return FALSE;
  // Sent messages are run here and never come out as a MSG.
  ServeFrontRequest();
  backend::GetBackend().PumpEvents();
  HandleSentMessages();
  State& state = GetState();
  for (;;) {
    std::lock_guard<std::mutex> guard(state.lock);
    // The loop repeats only when a character could not be narrowed.
    if (!RetrieveLocked(state, msg, filter, low, high, flags)) return FALSE;
    if (wide || NarrowChar(msg)) return TRUE;
    // With PM_REMOVE the first retrieval already removed it; without it the unit must be removed
    // explicitly, or every pass would find it again.
    if (!(flags & PM_REMOVE)) {
      // Drop the half-pair so the next look finds what follows.
      RetrieveLocked(state, msg, filter, low, high, PM_REMOVE);
    }
  }
}

// True when something the wake mask names is waiting; lock held.
bool HasWakeLocked(State& state, DWORD mask) {
  const auto thread = std::this_thread::get_id();
  Queue& queue = QueueOf(state, thread);
  // Posted, quit and sent items answer either of the two flags.
  if ((mask & (QS_POSTMESSAGE | QS_SENDMESSAGE)) && (!queue.posted.empty() || queue.quit || !queue.sent.empty())) {
    return true;
  }
  if ((mask & (QS_KEY | QS_MOUSEMOVE | QS_MOUSEBUTTON)) && !queue.input.empty()) return true;
  if (mask & QS_TIMER) {
    uint64_t due = NextDueLocked(state, thread);
    // Covers hover as well as timers, since NextDueLocked includes both.
    if (due != 0 && due <= clock::NowMs()) return true;
  }
  if (mask & QS_PAINT) {
    for (HWND h : state.topLevel) {
      auto window = Find(h);
      if (window && window->thread == thread && window->invalid && (window->style & WS_VISIBLE)) return true;
    }
  }
  return false;
}

// Waits up to `milliseconds` for what `mask` names, pumping the backend
// while it waits; true when woken.
bool WaitForQueue(DWORD milliseconds, DWORD mask) {
  // Each pass pumps and checks, then sleeps for the least of the time left, the next due timer or
  // hover and the backend's idle slice. With 100 ms asked, 30 gone, a timer due in 20 and a slice
  // of 16, it sleeps 16 and looks again.
  State& state = GetState();
  backend::Backend& backend = backend::GetBackend();
  const uint64_t start = clock::NowMs();
  const bool infinite = milliseconds == INFINITE;
  for (;;) {
    ServeFrontRequest();
    backend.PumpEvents();
    HandleSentMessages();
    std::unique_lock<std::mutex> lock(state.lock);
    if (HasWakeLocked(state, mask)) return true;
    const uint64_t now = clock::NowMs();
    if (!infinite && now >= start + milliseconds) return false;
    uint64_t wait = infinite ? UINT64_MAX : start + milliseconds - now;
    if (mask & QS_TIMER) {
      uint64_t due = NextDueLocked(state, std::this_thread::get_id());
      // A due time already passed gives a wait of 0.
      if (due != 0) wait = std::min(wait, due > now ? due - now : 0);
    }
    const int slice = backend.IdleSliceMs();
    // A negative slice puts no bound on the wait.
    if (slice >= 0) wait = std::min<uint64_t>(wait, static_cast<uint64_t>(slice));
    // Waits that do not fit in a DWORD, or reach INFINITE, become INFINITE.
    const DWORD timeout = wait >= INFINITE ? INFINITE : static_cast<DWORD>(wait);
    clock::WaitOn(lock, state.wake, timeout, [&] { return HasWakeLocked(state, mask); });
  }
}

BOOL Get(MSG* msg, HWND filter, UINT low, UINT high, bool wide) {
  // -1 is the error answer for a null msg; FALSE comes only for WM_QUIT.
  if (msg == nullptr) return -1;
  for (;;) {
    if (Peek(msg, filter, low, high, PM_REMOVE, wide)) return msg->message == WM_QUIT ? FALSE : TRUE;
    WaitForQueue(INFINITE, QS_ALLINPUT);
  }
}

// True when a live timer of that window and id calls `proc`.
bool IsTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc) {
  // Takes the lock itself, so Dispatch must call it without the lock held.
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  return std::any_of(state.timers.begin(), state.timers.end(),
                     [&](const Timer& t) { return t.hwnd == hwnd && t.id == id && t.proc == proc; });
}

LRESULT Dispatch(const MSG* msg) {
  if (msg == nullptr) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // Only a callback some timer was set with is called, as Windows checks:
    // a posted WM_TIMER must not make this thread jump to any address.
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    if (!IsTimerProc(msg->hwnd, msg->wParam, proc)) return 0;
    // The callback gets the current clock in milliseconds cut to a DWORD.
    proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(clock::NowMs()));
    return 0;
  }
  // Thread messages without a window or timer callback go nowhere and answer 0.
  if (msg->hwnd == nullptr) return 0;
  return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  State& state = GetState();
  std::shared_ptr<SentItem> item;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    auto window = Find(hwnd);
    if (!window) return 0;
    if (window->thread != std::this_thread::get_id()) {
      // Another thread's window: its owner handles it at its next look.
      item = std::make_shared<SentItem>();
      *item = SentItem{hwnd, message, wParam, lParam, false, 0};
      QueueOf(state, window->thread).sent.push_back(item);
      state.wake.notify_all();
    }
  }
  // The caller's own window: the procedure runs directly, without queueing.
  if (!item) return CallProc(hwnd, message, wParam, lParam);
  for (;;) {
    HandleSentMessages();  // two threads sending to each other must not stall
    std::unique_lock<std::mutex> lock(state.lock);
    if (item->done) return item->result;
    // The target window was destroyed before its owner ran the item, so 0 is answered.
    if (!Find(hwnd)) return 0;
    // Wakes on notify or after 1 ms, so sent items of its own get served even without a notify.
    state.wake.wait_for(lock, std::chrono::milliseconds(1));
  }
}

}  // namespace

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  // A null hwnd is accepted without lookup; PostLocked decides where it goes.
  if (hwnd != nullptr && !Find(hwnd)) return FALSE;
  PostLocked(state, hwnd, message, wParam, lParam);
  return TRUE;
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageA(hwnd, message, wParam, lParam);
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return Send(hwnd, message, wParam, lParam);
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return Send(hwnd, message, wParam, lParam);
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT low, UINT high, UINT flags) {
  return Peek(msg, hwnd, low, high, flags, false);
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT low, UINT high, UINT flags) {
  return Peek(msg, hwnd, low, high, flags, true);
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT low, UINT high) { return Get(msg, hwnd, low, high, false); }

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT low, UINT high) { return Get(msg, hwnd, low, high, true); }

BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr) return FALSE;
  // Every key message answers non-zero, whether it types anything or not.
  if (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP) return TRUE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto window = Find(msg->hwnd);
  if (!window) return TRUE;
  Queue& queue = QueueOf(state, window->thread);
  std::u16string chars;
  // lPrivate keys the characters the backend attached to this key press in queue.typed; a non-zero
  // key missing from typed leaves chars empty, so nothing is typed.
  auto it = queue.typed.find(msg->lPrivate);
  if (msg->lPrivate != 0 && it != queue.typed.end()) {
    chars = it->second;
  } else if (msg->lPrivate == 0) {
    // A key message made by hand: the US layout and the key state decide.
    auto down = [&](int vk) { return (queue.syncKeys[vk] & 0x80) != 0; };
    bool caps = (queue.syncKeys[VK_CAPITAL] & 0x01) != 0;
    int vk = static_cast<int>(msg->wParam);
    bool shift = down(VK_SHIFT);
    // Caps Lock inverts Shift for letters only: with caps on and Shift down, 'A' types lower case.
    if (vk >= 'A' && vk <= 'Z' && caps) shift = !shift;
    chars = input::LayoutChars(vk, shift, down(VK_CONTROL));
  }
  if (chars.empty()) return TRUE;
  const UINT charMessage = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  for (char16_t unit : chars) {
    // Character messages copy the key-down lParam with the up bit cleared and go to the posted
    // list, so they come out before any input still queued.
    MSG out{msg->hwnd, charMessage, unit, msg->lParam & ~KF_UP_BIT, msg->time, msg->pt, 0};
    queue.posted.push_back(out);
  }
  state.wake.notify_all();
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) { return Dispatch(msg); }

LRESULT DispatchMessageW(const MSG* msg) { return Dispatch(msg); }

void PostQuitMessage(int exitCode) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  Queue& queue = QueueOf(state, std::this_thread::get_id());
  // Quit is a flag, not a message: a second call only replaces the code.
  queue.quit = true;
  queue.quitCode = exitCode;
  state.wake.notify_all();
}

namespace {

// Waits on objects and the queue together by looking at both every
// millisecond of the clock in use.
DWORD WaitForObjectsOrQueue(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask) {
  // Polls each handle with a zero timeout, lowest index first, then waits at most 1 ms on the
  // queue; the last pass waits 0 so the queue still gets one look.
  const uint64_t start = clock::NowMs();
  for (;;) {
    for (DWORD i = 0; i < count; ++i) {
      DWORD result = WaitForSingleObject(handles[i], 0);
      if (result == WAIT_FAILED) return WAIT_FAILED;
      if (result == WAIT_OBJECT_0) return WAIT_OBJECT_0 + i;
      if (result == WAIT_ABANDONED) return WAIT_ABANDONED + i;
    }
    const uint64_t now = clock::NowMs();
    const bool last = milliseconds != INFINITE && now >= start + milliseconds;
    // A queue wake answers one past the handles, as WAIT_OBJECT_0 plus count.
    if (WaitForQueue(last ? 0 : 1, wakeMask)) return WAIT_OBJECT_0 + count;
    if (last) return WAIT_TIMEOUT;
  }
}

}  // namespace

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
  // Waiting for all objects at once is not offered: taking them one by one
  // could own some and not the others.
  if (count > 0 && (handles == nullptr || waitAll)) return WAIT_FAILED;
  if (count > 0) return WaitForObjectsOrQueue(count, handles, milliseconds, wakeMask);
  // Only a finite wait with no wake bits sleeps here. With 50 ms and a slice of 16 it sleeps 16,
  // 16, 16 and 2; a slice of 0 or less sleeps all at once, and 0 ms runs one pass with a step of
  // 0.
  if ((wakeMask & QS_ALLINPUT) == 0 && milliseconds != INFINITE) {
    // Nothing may wake it: a sleep that keeps the backend pumped. Under the
    // virtual clock the driving thread's sleep moves time at once.
    backend::Backend& backend = backend::GetBackend();
    const int slice = backend.IdleSliceMs();
    DWORD left = milliseconds;
    do {
      ServeFrontRequest();
      backend.PumpEvents();
      HandleSentMessages();
      const DWORD step = slice > 0 ? std::min<DWORD>(left, static_cast<DWORD>(slice)) : left;
      Sleep(step);
      left -= step;
    } while (left > 0);
    return WAIT_TIMEOUT;
  }
  // No handles: a plain queue wait whose wake answers WAIT_OBJECT_0 plus 0.
  return WaitForQueue(milliseconds, wakeMask) ? WAIT_OBJECT_0 + count : WAIT_TIMEOUT;
}

// Waits without a limit and always answers TRUE.
BOOL WaitMessage() {
  WaitForQueue(INFINITE, QS_ALLINPUT);
  return TRUE;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  if (hwnd != nullptr && !Find(hwnd)) return 0;
  constexpr UINT kMinimum = 10;  // Windows raises shorter periods to 10 ms
  elapse = std::max(elapse, kMinimum);
  // A thread timer ignores the id it is given and always takes a fresh one.
  if (hwnd == nullptr) id = state.nextTimerId++;
  auto it = std::find_if(state.timers.begin(), state.timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  // A timer with the same window and id is replaced, so its due time restarts from now.
  Timer timer{hwnd, id, elapse, proc, clock::NowMs() + elapse, std::this_thread::get_id()};
  // A window timer fires on the thread that owns the window, not on the caller's.
  if (hwnd != nullptr) timer.thread = Find(hwnd)->thread;
  if (it != state.timers.end()) {
    *it = timer;
  } else {
    state.timers.push_back(timer);
  }
  state.wake.notify_all();
  // A window timer answers non-zero even for the id 0.
  return hwnd == nullptr ? id : (id == 0 ? 1 : id);
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  // Only an exact window and id pair matches; a thread timer is killed by the id SetTimer
  // returned.
  size_t removed = std::erase_if(state.timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  return removed ? TRUE : FALSE;
}

}  // namespace win32
