/*
 * Runs the engine's DirectSound output. Init starts the sound thread and brings up the device with
 * a 16-bit stereo primary buffer. Streams join the playing list, and the thread calls Update each
 * period so SweepStreams refills them and parks the finished ones. The main thread's
 * DispatchNotifications then releases the parked streams and passes pending end notifications on.
 * All lists, volumes and device pointers live in TSoundManagerState behind one mutex that
 * TSoundLock also reaches.
 */
#include "engine/sound/soundmanager.h"

#include <vector>

#include "engine/platform/dxerror.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/sound/sound.h"
#include "engine/sound/soundstream.h"
#include "oslayer/win32/sync.h"
#include "oslayer/win32/thread.h"

namespace {

// Passed to ReportDxError; the log shows it as "File soundmanager".
constexpr const char* kSourceFile = "soundmanager";

// Holds the manager's own lock for a scope (the manager need not be the
// platform's, as in tests).
class StateGuard {
 public:
  explicit StateGuard(TSoundManagerState* state) : mState(state) { mState->Lock(); }
  ~StateGuard() { mState->Unlock(); }
  StateGuard(const StateGuard&) = delete;
  StateGuard& operator=(const StateGuard&) = delete;

 private:
  TSoundManagerState* mState;
};

// Checks stop again after taking the lock, because the destructor sets it under that lock, so a
// thread that waited there leaves without one more Update. The wait ends after kThreadPeriodMs or
// at once when wake is set; wake is manual-reset, so every later wait returns at once too.
win32::DWORD SoundThreadProc(void* parameter) {
  auto* manager = static_cast<TSoundManager*>(parameter);
  TSoundManagerState* state = manager->GetState();
  while (!state->stop) {
    state->Lock();
    if (!state->stop) manager->Update(true);
    state->Unlock();
    win32::WaitForSingleObject(state->wake, TSoundManager::kThreadPeriodMs);
  }
  return 0;
}

}  // namespace

TSoundManager* GetSoundManager() {
  TPlatform* platform = TPlatform::GetInstance();
  return platform ? platform->GetSoundManager() : nullptr;
}

TSoundLock::TSoundLock() {
  TSoundManager* manager = GetSoundManager();
  mState = manager ? manager->GetState() : nullptr;
  if (mState) mState->Lock();
}

TSoundLock::~TSoundLock() {
  if (mState) mState->Unlock();
}

// The event starts unset and the mutex unowned; being named, the mutex is the same kernel object
// for every state in the process.
TSoundManagerState::TSoundManagerState()
    : wake(win32::CreateEventA(nullptr, win32::TRUE, win32::FALSE, nullptr)),
      mutex(win32::CreateMutexA(nullptr, win32::FALSE, TSoundManager::kMutexName)) {}

// Both lists are gathered in one local list and cleared under the lock; only after that are the
// primary buffer, then the device released and the handles closed.
TSoundManagerState::~TSoundManagerState() {
  {
    // Streams tell their sounds as they go; the lock must still exist then.
    std::list<boost::shared_ptr<TSoundStream>> doomed;
    Lock();
    doomed.swap(parked);
    doomed.splice(doomed.end(), playing);
    doomed.clear();
    Unlock();
  }
  if (primary) primary->Release();
  if (device) device->Release();
  if (thread) win32::CloseHandle(thread);
  win32::CloseHandle(wake);
  win32::CloseHandle(mutex);
}

void TSoundManagerState::Lock() {
  win32::WaitForSingleObject(mutex, win32::INFINITE);
  ++lockDepth;
}

void TSoundManagerState::Unlock() {
  --lockDepth;
  win32::ReleaseMutex(mutex);
}

TSoundManager::TSoundManager() : mState(new TSoundManagerState) {}

// Order matters: stop is set under the guard and StopThread joins the thread before the parked
// streams go, so no sweep runs meanwhile; the playing list is released by the state's destructor.
TSoundManager::~TSoundManager() {
  {
    StateGuard guard(mState);
    mState->stop = true;
  }
  StopThread();
  mShuttingDown = true;
  {
    std::list<boost::shared_ptr<TSoundStream>> parked;
    StateGuard guard(mState);
    parked.swap(mState->parked);
    parked.clear();
  }
  delete mState;
}

// mInitialized is set only after CreateDevice succeeds, so each retry restarts the clock, keeps
// the thread and tries the device again.
bool TSoundManager::Init() {
  if (mInitialized) return true;
  {
    StateGuard guard(mState);
    mClock.Reset();
    mClock.Start();
  }
  // A retry after a failure keeps the thread it already has.
  StartThread();
  if (!CreateDevice()) return false;
  mInitialized = true;
  return true;
}

void TSoundManager::StartThread() {
  if (!mThreadEnabled || mState->thread) return;
  mState->thread = win32::CreateThread(nullptr, 0, SoundThreadProc, this, 0, &mState->threadId);
}

void TSoundManager::StopThread() {
  if (!mState->thread) return;
  win32::SetEvent(mState->wake);
  win32::WaitForSingleObject(mState->thread, win32::INFINITE);
  win32::DWORD code = win32::STILL_ACTIVE;
  while (win32::GetExitCodeThread(mState->thread, &code) && code == win32::STILL_ACTIVE) win32::Sleep(1);
}

bool TSoundManager::IsThreadRunning() const {
  win32::DWORD code = 0;
  return mState->thread && win32::GetExitCodeThread(mState->thread, &code) && code == win32::STILL_ACTIVE;
}

// Each failing step reports this file's tag with a site number that shows up in the log, then
// undoes what it made, leaving device and primary null. A null GUID opens the default device.
bool TSoundManager::CreateDevice() {
  using namespace dsound;
  StateGuard guard(mState);
  HRESULT result = DirectSoundCreate(nullptr, &mState->device, nullptr);
  if (result < 0) {
    ReportDxError(result, kSourceFile, 163);
    mState->device = nullptr;
    return false;
  }
  DSCAPS caps{};
  caps.dwSize = sizeof(caps);
  mState->device->GetCaps(&caps);
  TPlatform* platform = TPlatform::GetInstance();
  const win32::HWND window = platform ? platform->GetRecord()->mainWindow : nullptr;
  result = mState->device->SetCooperativeLevel(window, DSSCL_PRIORITY);
  if (result < 0) {
    ReportDxError(result, kSourceFile, 178);
    ReleaseDevice();
    return false;
  }
  DSBUFFERDESC desc{};
  desc.dwSize = kDsBufferDescSize32;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  result = mState->device->CreateSoundBuffer(&desc, &mState->primary, nullptr);
  if (result < 0) {
    ReportDxError(result, kSourceFile, 183);
    mState->primary = nullptr;
    ReleaseDevice();
    return false;
  }
  // PCM, 2 channels, 44100 Hz, 176400 bytes per second (44100 x 4), 4-byte frames (2 channels x 2
  // bytes), 16 bits.
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  mState->primary->SetFormat(&format);  // a device that keeps its own format still plays
  return true;
}

// A failed start leaves nothing half made, so that a later Init starts clean.
void TSoundManager::ReleaseDevice() {
  if (mState->primary) mState->primary->Release();
  if (mState->device) mState->device->Release();
  mState->primary = nullptr;
  mState->device = nullptr;
}

void TSoundManager::SetActive(bool active) {
  StateGuard guard(mState);
  mActive = active;
  for (const auto& stream : mState->playing) stream->SetSuspended(!active);
  if (active) ApplyVolumes();
}

// With a global volume of 0.8 and group 1001 at 0.5 this answers 0.4; a group never set, such as
// 7, answers 0.8.
float TSoundManager::GetGroupVolume(int group) {
  StateGuard guard(mState);
  auto it = mState->groupVolumes.find(group);
  if (it == mState->groupVolumes.end()) return mState->globalVolume;
  return mState->globalVolume * it->second;
}

void TSoundManager::SetVolume(float volume) {
  StateGuard guard(mState);
  mState->globalVolume = volume;
  ApplyVolumes();
}

void TSoundManager::SetGroupVolume(int group, float volume) {
  StateGuard guard(mState);
  mState->groupVolumes[group] = volume;
  ApplyVolumes();
}

void TSoundManager::ApplyVolume(TSoundStream* stream) {
  const float v = GetGroupVolume(stream->GetGroup()) * stream->GetVolumeFactor();
  // A step aside first, so that the device sees a change even when the
  // value is the one it had.
  stream->SetLevel(v < 0.5f ? v + 0.05f : v - 0.05f);
  stream->SetLevel(v);
}

void TSoundManager::ApplyVolumes() {
  StateGuard guard(mState);
  for (const auto& stream : mState->playing) ApplyVolume(stream.get());
}

void TSoundManager::AddStream(const boost::shared_ptr<TSoundStream>& stream) {
  StateGuard guard(mState);
  mState->playing.push_back(stream);
}

namespace {

void EraseFirst(std::list<boost::shared_ptr<TSoundStream>>& list, const boost::shared_ptr<TSoundStream>& stream) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it == stream) {
      list.erase(it);
      return;
    }
  }
}

}  // namespace

// keep is declared before the guard, so it dies after the guard unlocks: when it holds the last
// reference, the stream's destructor runs with both lists already updated.
void TSoundManager::RemoveStream(const boost::shared_ptr<TSoundStream>& stream) {
  boost::shared_ptr<TSoundStream> keep = stream;  // dies after the lists are consistent
  StateGuard guard(mState);
  EraseFirst(mState->playing, stream);
  EraseFirst(mState->parked, stream);
}

void TSoundManager::ParkStream(const boost::shared_ptr<TSoundStream>& stream) {
  StateGuard guard(mState);
  for (auto it = mState->playing.begin(); it != mState->playing.end(); ++it) {
    if (*it == stream) {
      mState->parked.splice(mState->parked.end(), mState->playing, it);
      return;
    }
  }
}

void TSoundManager::Update(bool park) {
  StateGuard guard(mState);
  SweepStreams(park);
}

// Nothing happens until more than kRefillIntervalMs has passed; with 50 ms wakes, the first wake
// after 500 ms sweeps. A stream whose Update answers false is parked on the sound thread, so its
// last release happens on the main thread, or otherwise removed. The local copy keeps it alive,
// and the scan restarts from the front since the list changed.
void TSoundManager::SweepStreams(bool park) {
  if (mClock.GetTime() <= kRefillIntervalMs) return;
  mClock.Reset();
  mClock.Start();
  auto it = mState->playing.begin();
  while (it != mState->playing.end()) {
    boost::shared_ptr<TSoundStream> stream = *it;
    if (stream->Update(false)) {
      ++it;
      continue;
    }
    if (park) ParkStream(stream);
    else RemoveStream(stream);
    mClock.Reset();
    mClock.Start();
    it = mState->playing.begin();
  }
}

// Swapping the parked list into a local drops the manager's references here, on the main thread.
// The vector copy keeps each playing stream alive and iterable while callbacks add or remove
// streams.
void TSoundManager::DispatchNotifications() {
  StateGuard guard(mState);
  // Callbacks may play or stop sounds, which changes both lists: work on
  // copies taken first.
  {
    std::list<boost::shared_ptr<TSoundStream>> parked;
    parked.swap(mState->parked);
    parked.clear();
  }
  std::vector<boost::shared_ptr<TSoundStream>> playing(mState->playing.begin(), mState->playing.end());
  for (const auto& stream : playing) {
    if (boost::shared_ptr<TSoundData> target = stream->TakePendingNotification()) target->OnStreamDone(stream.get());
  }
}

int TSoundManager::GetPlayingCount() {
  StateGuard guard(mState);
  return static_cast<int>(mState->playing.size());
}

int TSoundManager::GetParkedCount() {
  StateGuard guard(mState);
  return static_cast<int>(mState->parked.size());
}

namespace {

// An existing manager is kept and initialised again, which after a success answers true at once,
// so repeated calls keep one manager.
bool MakeAndInitSoundManager(TSoundManager** manager) {
  if (!*manager) *manager = new TSoundManager;
  return (*manager)->Init();
}

}  // namespace

void RegisterSoundManagerFactory() { TPlatform::SetSoundManagerFactory(MakeAndInitSoundManager); }
