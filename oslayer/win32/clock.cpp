/*
 * A single process-wide State switches between the steady clock and a virtual clock. Virtual time
 * moves only through Advance, which bumps virtualNow under the mutex, wakes waiters on `advanced`,
 * then calls the listeners. Sleep and WaitOn take one of three paths. Under real time they make
 * plain waits. A driving thread advances time itself. Other threads poll every kVirtualPoll of
 * real time until virtual time reaches their deadline. UseVirtual makes its caller the driving
 * thread.
 */
#include "oslayer/win32/clock.h"

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace win32 {
namespace clock {
namespace {

struct State {
  // The atomics let NowMs and IsVirtual read without the mutex; Advance still changes virtualNow
  // under it so listener snapshots and sleepers see a consistent order.
  std::atomic<bool> isVirtual{false};
  std::atomic<uint64_t> virtualNow{0};
  std::atomic<uint64_t> virtualStart{0};  // virtualNow when UseVirtual was called
  std::mutex lock;  // guards the driving thread, listeners and sleeper wake-ups
  std::condition_variable advanced;
  std::thread::id drivingThread;
  std::map<int, AdvanceListener> listeners;
  int nextListenerId = 1;
};

State& GetState() {
  static State* state = new State;  // used by threads that may outlive statics
  return *state;
}

// Set during static initialisation; real NowMs counts from here.
const auto kRealEpoch = std::chrono::steady_clock::now();

// Under the virtual clock, a non-driving thread polls at this real interval;
// waking on every advance alone would miss notifications sent to other cvs.
constexpr auto kVirtualPoll = std::chrono::milliseconds(1);

}  // namespace

// The notify makes sleepers from a previous virtual run re-check their deadlines against the new
// time.
void UseVirtual(uint64_t startMs) {
  State& state = GetState();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.virtualNow = startMs;
    state.virtualStart = startMs;
    state.drivingThread = std::this_thread::get_id();
    state.isVirtual = true;
  }
  state.advanced.notify_all();
}

void UseReal() {
  State& state = GetState();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.isVirtual = false;
  }
  state.advanced.notify_all();
}

bool IsVirtual() { return GetState().isVirtual; }

// For example, 250 ms after kRealEpoch this answers 1250.
uint64_t NowMs() {
  State& state = GetState();
  if (state.isVirtual) return state.virtualNow;
  auto elapsed = std::chrono::steady_clock::now() - kRealEpoch;
  // Start well above zero so that "time since" arithmetic never sees 0.
  return 1000 + std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

int64_t CalendarSeconds() {
  State& state = GetState();
  if (state.isVirtual) {
    // Whole seconds truncated: after UseVirtual(5000), a virtualNow of 7999 gives
    // kVirtualCalendarStart + 2.
    return kVirtualCalendarStart + static_cast<int64_t>((state.virtualNow - state.virtualStart) / 1000);
  }
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void Advance(uint64_t milliseconds) {
  State& state = GetState();
  if (!state.isVirtual || milliseconds == 0) return;
  // The listeners are copied under the mutex and called after it is released, so a listener may
  // call back into the clock without deadlocking. A listener removed while this runs may still get
  // this one call.
  std::vector<AdvanceListener> listeners;
  uint64_t now;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    now = state.virtualNow += milliseconds;
    for (auto& [id, listener] : state.listeners) listeners.push_back(listener);
  }
  state.advanced.notify_all();
  for (auto& listener : listeners) listener(now);
}

void SetDrivingThread() {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.drivingThread = std::this_thread::get_id();
}

bool IsDrivingThread() {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.drivingThread == std::this_thread::get_id();
}

int AddAdvanceListener(AdvanceListener listener) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  int id = state.nextListenerId++;
  state.listeners.emplace(id, std::move(listener));
  return id;
}

void RemoveAdvanceListener(int id) {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.listeners.erase(id);
}

bool WaitOn(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, DWORD timeoutMs,
            const std::function<bool()>& ready) {
  if (ready()) return true;
  if (!IsVirtual()) {
    if (timeoutMs == INFINITE) {
      cv.wait(lock, ready);
      return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
  }
  // Under the virtual clock the deadline is counted in virtual milliseconds; for an infinite wait
  // it is never read.
  const bool infinite = timeoutMs == INFINITE;
  const uint64_t deadline = NowMs() + (infinite ? 0 : timeoutMs);
  if (IsDrivingThread()) {
    // Give other threads one real moment to signal, then let time pass.
    if (cv.wait_for(lock, kVirtualPoll, ready)) return true;
    if (!infinite) {
      // The caller's lock is released while time moves, because listeners run inside Advance and
      // other threads may need that lock to make ready() true. With NowMs at 5000 and a 100 ms
      // timeout, time goes to 5100 and ready() decides the result.
      lock.unlock();
      uint64_t now = NowMs();
      if (now < deadline) Advance(deadline - now);
      lock.lock();
      return ready();
    }
    while (!ready()) cv.wait_for(lock, kVirtualPoll);
    return true;
  }
  // A non-driving thread cannot move time, so it wakes every kVirtualPoll to re-check both ready()
  // and the virtual deadline.
  while (!ready()) {
    if (!infinite && NowMs() >= deadline) return false;
    cv.wait_for(lock, kVirtualPoll);
  }
  return true;
}

}  // namespace clock

// Truncated to 32 bits, so the value wraps every 2^32 ms.
DWORD timeGetTime() { return static_cast<DWORD>(clock::NowMs()); }

DWORD GetTickCount() { return static_cast<DWORD>(clock::NowMs()); }

void Sleep(DWORD milliseconds) {
  if (!clock::IsVirtual()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return;
  }
  // The driving thread returns at once with time moved forward; Sleep(0) there changes nothing,
  // because Advance ignores zero.
  if (clock::IsDrivingThread()) {
    clock::Advance(milliseconds);
    return;
  }
  clock::State& state = clock::GetState();
  const uint64_t deadline = clock::NowMs() + milliseconds;
  std::unique_lock<std::mutex> lock(state.lock);
  // The loop also ends if the clock turns real, since UseReal notifies `advanced`.
  while (state.isVirtual && state.virtualNow < deadline) {
    state.advanced.wait_for(lock, clock::kVirtualPoll);
  }
}

// Only a zero period is refused; nothing else changes.
MMRESULT timeBeginPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }

MMRESULT timeEndPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }

}  // namespace win32
