#include "oslayer/win32/sync.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "oslayer/win32/clock.h"
#include "oslayer/win32/instancelock.h"
#include "oslayer/win32/thread.h"

namespace win32 {
namespace {

thread_local DWORD tLastError = ERROR_SUCCESS;

class MutexObject : public Waitable, public std::enable_shared_from_this<MutexObject> {
 public:
  void TakeInitial() {
    std::lock_guard<std::mutex> guard(mLock);
    TryPassLocked();
  }
  bool Release() {
    {
      std::lock_guard<std::mutex> guard(mLock);
      if (mCount == 0 || mOwner != GetCurrentThreadId()) return false;
      if (--mCount > 0) return true;
      mOwner = 0;
    }
    Signal();
    return true;
  }
  // Run on a thread's way out: a mutex it still owns is abandoned.
  void AbandonIfOwnedBy(DWORD thread) {
    {
      std::lock_guard<std::mutex> guard(mLock);
      if (mCount == 0 || mOwner != thread) return;
      mOwner = 0;
      mCount = 0;
      mAbandoned = true;
    }
    Signal();
  }

 protected:
  bool TryPassLocked() override;
  bool TakeAbandonedLocked() override {
    bool abandoned = mAbandoned;
    mAbandoned = false;
    return abandoned;
  }

 private:
  // Our thread ids are never reused, unlike the system's, so ownership
  // cannot pass to a new thread that happens to get a finished one's id.
  DWORD mOwner = 0;
  int mCount = 0;
  bool mAbandoned = false;
};

// The mutexes this thread has taken; at thread exit those it still owns
// are abandoned.
struct OwnedMutexes {
  std::vector<std::weak_ptr<MutexObject>> taken;
  ~OwnedMutexes() {
    DWORD me = GetCurrentThreadId();
    for (auto& weak : taken) {
      if (auto mutex = weak.lock()) mutex->AbandonIfOwnedBy(me);
    }
  }
  void Note(const std::shared_ptr<MutexObject>& mutex) {
    // Forget mutexes that are gone, so a long-lived thread's list stays short.
    std::erase_if(taken, [](const std::weak_ptr<MutexObject>& w) { return w.expired(); });
    for (auto& weak : taken) {
      if (weak.lock() == mutex) return;
    }
    taken.push_back(mutex);
  }
};

thread_local OwnedMutexes tOwnedMutexes;

bool MutexObject::TryPassLocked() {
  DWORD me = GetCurrentThreadId();
  if (mCount > 0 && mOwner != me) return false;
  if (mCount == 0) tOwnedMutexes.Note(shared_from_this());
  mOwner = me;
  ++mCount;
  return true;
}

class EventObject : public Waitable {
 public:
  EventObject(bool manualReset, bool signaled) : mManualReset(manualReset), mSignaled(signaled) {}
  void Set(bool on) {
    {
      std::lock_guard<std::mutex> guard(mLock);
      mSignaled = on;
    }
    if (on) Signal();
  }

 protected:
  bool TryPassLocked() override {
    if (!mSignaled) return false;
    if (!mManualReset) mSignaled = false;  // an auto-reset event lets one waiter through
    return true;
  }

 private:
  bool mManualReset;
  bool mSignaled;
};

// Names of live mutexes and events; an entry dies with its last handle.
struct NameTable {
  std::mutex lock;
  std::map<std::string, std::weak_ptr<Waitable>> objects;
};

NameTable& Names() {
  static NameTable* table = new NameTable;
  return *table;
}

HANDLE AddHandle(std::shared_ptr<HandleObject> object) {
  return HandleFromValue<HANDLE>(handles::Add(std::move(object)));
}

// The named object of type T, made by `make` when the name is new.
template <class T, class Make>
std::shared_ptr<T> FindOrMake(const char* name, bool* existed, Make make) {
  *existed = false;
  if (!name) return make();
  NameTable& names = Names();
  std::lock_guard<std::mutex> guard(names.lock);
  auto& slot = names.objects[name];
  if (auto live = slot.lock()) {
    auto typed = std::dynamic_pointer_cast<T>(live);
    *existed = true;
    return typed;  // null when the name belongs to another kind of object
  }
  auto fresh = make();
  slot = fresh;
  return fresh;
}

}  // namespace

DWORD GetLastError() { return tLastError; }

void SetLastError(DWORD error) { tLastError = error; }

DWORD Waitable::Wait(DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(mLock);
  bool passed = clock::WaitOn(lock, mChanged, timeoutMs, [this] { return TryPassLocked(); });
  if (!passed) return WAIT_TIMEOUT;
  return TakeAbandonedLocked() ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

HANDLE CreateMutexA(const void* /*attributes*/, BOOL initialOwner, const char* name) {
  bool existed = false;
  auto mutex = FindOrMake<MutexObject>(name, &existed, [] { return std::make_shared<MutexObject>(); });
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A mutex created owned claims its name across processes (the single-instance lock).
  if (initialOwner && !existed && name && !instancelock::Claim(name)) existed = true;
  // As on Windows, an existing mutex is opened without taking it.
  if (initialOwner && !existed) mutex->TakeInitial();
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return AddHandle(mutex);
}

HANDLE OpenMutexA(DWORD /*access*/, BOOL /*inheritHandle*/, const char* name) {
  if (!name) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  NameTable& names = Names();
  std::shared_ptr<MutexObject> mutex;
  {
    std::lock_guard<std::mutex> guard(names.lock);
    auto it = names.objects.find(name);
    if (it != names.objects.end()) mutex = std::dynamic_pointer_cast<MutexObject>(it->second.lock());
  }
  if (!mutex) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return AddHandle(mutex);
}

BOOL ReleaseMutex(HANDLE handle) {
  auto mutex = handles::GetAs<MutexObject>(handle);
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!mutex->Release()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateEventA(const void* /*attributes*/, BOOL manualReset, BOOL initialState, const char* name) {
  bool existed = false;
  auto event = FindOrMake<EventObject>(name, &existed, [&] {
    return std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE);
  });
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return AddHandle(event);
}

namespace {

BOOL SetEventState(HANDLE handle, bool on) {
  auto event = handles::GetAs<EventObject>(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  event->Set(on);
  return TRUE;
}

}  // namespace

BOOL SetEvent(HANDLE event) { return SetEventState(event, true); }

BOOL ResetEvent(HANDLE event) { return SetEventState(event, false); }

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs) {
  auto object = handles::GetAs<Waitable>(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return object->Wait(timeoutMs);
}

BOOL CloseHandle(HANDLE handle) {
  if (!handles::Remove(HandleValue(handle))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // namespace win32
