/*
 * Runs Windows-style threads on detached std::threads, each tied to a ThreadObject in the handle
 * table that becomes signalled once its start routine returns. Ids come from one counter shared by
 * CreateThread and GetCurrentThreadId. A new thread's id is stored in its thread-local slot before
 * the routine runs, so the id handed out and the one the thread sees agree. Priority and exit code
 * are read through the handle and fail with ERROR_INVALID_HANDLE once it no longer names a thread.
 */
#include "oslayer/win32/thread.h"

#include <atomic>
#include <memory>
#include <thread>

namespace win32 {
namespace {

// Starts at 1, so 0 in tThreadId can mean no id assigned yet.
std::atomic<DWORD> gNextThreadId{1};
thread_local DWORD tThreadId = 0;

class ThreadObject : public Waitable {
 public:
  explicit ThreadObject(DWORD id) : mId(id) {}

  // The code and flag are set under the lock before Signal, so a woken waiter that asks ExitCode
  // already sees the result.
  void Finish(DWORD exitCode) {
    {
      std::lock_guard<std::mutex> guard(mLock);
      mExitCode = exitCode;
      mFinished = true;
    }
    Signal();
  }
  DWORD ExitCode() {
    std::lock_guard<std::mutex> guard(mLock);
    return mFinished ? mExitCode : STILL_ACTIVE;
  }
  DWORD Id() const { return mId; }
  std::atomic<int> priority{THREAD_PRIORITY_NORMAL};

 protected:
  // mFinished is never reset, so the handle stays signalled after the thread ends.
  bool TryPassLocked() override { return mFinished; }

 private:
  DWORD mId;
  DWORD mExitCode = STILL_ACTIVE;
  bool mFinished = false;
};

}  // namespace

DWORD GetCurrentThreadId() {
  // Threads not started by CreateThread, such as the main thread, get an id on their first call.
  if (tThreadId == 0) tThreadId = gNextThreadId++;
  return tThreadId;
}

HANDLE CreateThread(const void* /*attributes*/, size_t /*stackSize*/, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD /*creationFlags*/, DWORD* threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The id is drawn before the thread starts, so *threadId is filled before CreateThread returns.
  auto object = std::make_shared<ThreadObject>(gNextThreadId++);
  if (threadId) *threadId = object->Id();
  HANDLE handle = HandleFromValue<HANDLE>(handles::Add(object));
  // The running thread keeps its object alive past CloseHandle.
  std::thread([object, start, parameter] {
    // Set before start runs, so GetCurrentThreadId inside the routine gives this same id.
    tThreadId = object->Id();
    DWORD result = start(parameter);
    object->Finish(result);
  }).detach();
  return handle;
}

namespace {

std::shared_ptr<ThreadObject> GetThread(HANDLE handle) {
  auto object = handles::GetAs<ThreadObject>(handle);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

}  // namespace

BOOL SetThreadPriority(HANDLE thread, int priority) {
  auto object = GetThread(thread);
  if (!object) return FALSE;
  object->priority = priority;
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  auto object = GetThread(thread);
  // Gives back the recorded value; nothing is applied to the real thread.
  return object ? object->priority.load() : THREAD_PRIORITY_ERROR_RETURN;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  auto object = GetThread(thread);
  if (!object || !exitCode) return FALSE;
  *exitCode = object->ExitCode();
  return TRUE;
}

}  // namespace win32
