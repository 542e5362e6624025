// The one clock behind timeGetTime, GetTickCount, Sleep and every timed wait.
// Production runs on the steady clock. Tests switch to a virtual clock that
// only the driving (main) thread moves: its Sleep and idle waits advance time,
// and tests advance it by hand; Sleep on any other thread blocks until virtual
// time reaches its deadline.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "oslayer/win32/types.h"

namespace win32 {

inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr MMRESULT TIMERR_NOERROR = 0;
inline constexpr MMRESULT TIMERR_NOCANDO = 97;

DWORD timeGetTime();
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);

namespace clock {

// Switches to virtual time starting at startMs; the calling thread becomes the
// driving thread.
void UseVirtual(uint64_t startMs = 0);
// Back to the steady clock (the default).
void UseReal();
bool IsVirtual();

// Milliseconds on the current clock (the 32-bit Windows calls wrap this).
uint64_t NowMs();

// Where the calendar stands when time turns virtual: 2026-01-01 00:00:00 UTC.
inline constexpr int64_t kVirtualCalendarStart = 1767225600;

// Calendar time in seconds since 1970-01-01 UTC. The system's under the real
// clock; under the virtual clock kVirtualCalendarStart plus the virtual time
// passed since UseVirtual, so that whatever a run seeds from the date comes
// out the same in every run.
int64_t CalendarSeconds();

// Virtual clock only: moves time forward and wakes sleepers and waits whose
// deadline has come. Ignored under the real clock.
void Advance(uint64_t milliseconds);

// The thread whose sleeps and idle waits move virtual time.
void SetDrivingThread();
bool IsDrivingThread();

// Called after every advance of virtual time with the new time, on the thread
// that advanced it (the headless backend renders audio from here).
using AdvanceListener = std::function<void(uint64_t nowMs)>;
int AddAdvanceListener(AdvanceListener listener);
void RemoveAdvanceListener(int id);

// Waits with `lock` held until ready() or until timeoutMs (INFINITE: never)
// pass on the current clock; whoever makes ready() true notifies `cv`.
// Under the virtual clock a driving thread that would time out moves time to
// the deadline instead of blocking. True when ready() held.
bool WaitOn(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, DWORD timeoutMs,
            const std::function<bool()>& ready);

}  // namespace clock
}  // namespace win32
