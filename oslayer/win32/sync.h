// Waitable kernel objects: named recursive mutexes, events, and the waits on
// them (and on threads). Timed waits run on the one clock, so under the
// virtual clock they honour virtual time. Named objects are shared within
// the process only.
#pragma once

#include <condition_variable>
#include <mutex>

#include "oslayer/win32/clock.h"  // INFINITE
#include "oslayer/win32/handles.h"
#include "oslayer/win32/types.h"

namespace win32 {

inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_NOT_OWNER = 288;

inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;

// The calling thread's last error.
DWORD GetLastError();
void SetLastError(DWORD error);

// Base of every object a wait can be made on. Subclasses say when a waiter
// may pass (and take what passing takes, e.g. mutex ownership).
class Waitable : public HandleObject {
 public:
  // WAIT_OBJECT_0, WAIT_ABANDONED or WAIT_TIMEOUT.
  DWORD Wait(DWORD timeoutMs);

 protected:
  // Called with mLock held: true lets the calling waiter through.
  virtual bool TryPassLocked() = 0;
  // Called with mLock held after a pass: whether the object was abandoned
  // by a thread that ended while owning it (the flag is then cleared).
  virtual bool TakeAbandonedLocked() { return false; }
  // Wakes waiters after a change; call with mLock released.
  void Signal() { mChanged.notify_all(); }

  std::mutex mLock;
  std::condition_variable mChanged;
};

// A mutex the creator may own at once; an existing name opens the same mutex
// (GetLastError then answers ERROR_ALREADY_EXISTS). Recursive: the owner may
// take it again and releases it as often. A thread that ends while owning it
// abandons it: the next wait takes it with WAIT_ABANDONED.
HANDLE CreateMutexA(const void* attributes, BOOL initialOwner, const char* name);
// An existing named mutex; null with ERROR_FILE_NOT_FOUND when there is none.
HANDLE OpenMutexA(DWORD access, BOOL inheritHandle, const char* name);
// FALSE (ERROR_NOT_OWNER) when the caller does not own it.
BOOL ReleaseMutex(HANDLE mutex);

HANDLE CreateEventA(const void* attributes, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// WAIT_OBJECT_0 when the object let the caller through within timeoutMs
// (INFINITE: no limit), WAIT_ABANDONED when that took an abandoned mutex,
// WAIT_TIMEOUT when not, WAIT_FAILED for a handle that is not waitable.
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);

// Drops the handle; the object lives on while other handles or a running
// thread hold it. FALSE (ERROR_INVALID_HANDLE) for a handle that is not live.
BOOL CloseHandle(HANDLE handle);

}  // namespace win32
