// Threads in the shape of the Windows calls. A thread handle is waitable:
// it lets waiters through once the thread has returned.
#pragma once

#include "oslayer/win32/sync.h"
#include "oslayer/win32/types.h"

namespace win32 {

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// Starts `start(parameter)` on a new thread at once (creation flags are not
// supported; pass 0). The thread's id goes to *threadId when given.
HANDLE CreateThread(const void* attributes, size_t stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD creationFlags, DWORD* threadId);

// A small number unique to the calling thread for the life of the process.
DWORD GetCurrentThreadId();

// Priorities are recorded, not applied: Linux gives unprivileged programs no
// real-time scheduling, and nothing depends on it for correctness.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);

// STILL_ACTIVE while it runs, then the start routine's result.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

}  // namespace win32
