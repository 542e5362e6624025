#include "engine/sound/soundmanager.h"

#include "engine/platform/platform.h"
#include "oslayer/win32/sync.h"

TSoundManager::Lock::Lock(win32::HANDLE mutex) : mMutex(mutex) {
  win32::WaitForSingleObject(mMutex, win32::INFINITE);
}

TSoundManager::Lock::~Lock() { win32::ReleaseMutex(mMutex); }

TSoundManager::TSoundManager() : mMutex(win32::CreateMutexA(nullptr, win32::FALSE, kMutexName)) {}

TSoundManager::~TSoundManager() { win32::CloseHandle(mMutex); }

bool TSoundManager::Init() {
  if (mInitialized) return true;
  mInitialized = true;
  return true;
}

void TSoundManager::SetActive(bool active) {
  Lock lock(mMutex);
  mActive = active;
}

bool TSoundManager::IsActive() const { return mActive; }

float TSoundManager::GetGroupVolume(int group) {
  Lock lock(mMutex);
  auto it = mGroupFactors.find(group);
  if (group == -1 || it == mGroupFactors.end()) return mVolume;
  return mVolume * it->second;
}

void TSoundManager::SetVolume(float volume) {
  Lock lock(mMutex);
  mVolume = volume;
}

void TSoundManager::SetGroupFactor(int group, float factor) {
  Lock lock(mMutex);
  mGroupFactors[group] = factor;
}

void TSoundManager::DispatchNotifications() { Lock lock(mMutex); }

// The facade's accessor lives with the sound layer, so that the platform
// base does not depend on it.
bool TPlatform::CreateSoundManager() {
  TPlatformRecord* record = GetRecord();
  if (!record->soundManager) record->soundManager = new TSoundManager;
  return record->soundManager->Init();
}
