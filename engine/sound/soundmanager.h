// TSoundManager: the engine's sound manager, created and owned by the
// platform record. So far it keeps the application's activity and the
// volumes under the sound lock; the device, the service thread and the
// streams join it with the sound layer.
#pragma once

#include <map>

#include "oslayer/win32/types.h"

class TSoundManager {
 public:
  // The recursive named lock shared by the main and sound threads.
  static constexpr const char* kMutexName = "TSoundManagerMutex";

  // Sound stays off until Init.
  TSoundManager();
  virtual ~TSoundManager();
  TSoundManager(const TSoundManager&) = delete;
  TSoundManager& operator=(const TSoundManager&) = delete;

  // Runs once; later calls answer true at once.
  bool Init();
  bool IsInitialized() const { return mInitialized; }

  // False suspends playing streams, true resumes them.
  void SetActive(bool active);
  bool IsActive() const;
  // The global volume times the group's factor; group -1 (used by no group):
  // the global volume.
  float GetGroupVolume(int group);
  void SetVolume(float volume);
  void SetGroupFactor(int group, float factor);
  // Main-thread step once per idle cycle: drops finished streams and
  // delivers pending completion notifications.
  void DispatchNotifications();

 private:
  // Holds the sound lock for a scope.
  class Lock {
   public:
    explicit Lock(win32::HANDLE mutex);
    ~Lock();

   private:
    win32::HANDLE mMutex;
  };

  win32::HANDLE mMutex;
  bool mInitialized = false;
  bool mActive = true;
  float mVolume = 1.0f;
  std::map<int, float> mGroupFactors;
};
