// TSoundManager: the engine's sound manager, created and owned by the
// platform record. It owns the DirectSound device and every playing stream,
// runs the sound thread that refills the streams' buffers, delivers
// end-of-sound notifications on the main thread and applies the global and
// group volumes. One recursive named mutex guards all of it; the other sound
// classes take it through TSoundLock.
#pragma once

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <list>
#include <map>

#include "engine/platform/clock.h"
#include "oslayer/dsound/dsound.h"
#include "oslayer/win32/types.h"

class TSoundStream;
class TSoundManager;

// What the manager keeps behind its interface.
class TSoundManagerState {
 public:
  TSoundManagerState();
  ~TSoundManagerState();
  TSoundManagerState(const TSoundManagerState&) = delete;
  TSoundManagerState& operator=(const TSoundManagerState&) = delete;

  // Waits for the mutex without a time-out; recursive on one thread.
  void Lock();
  void Unlock();

  dsound::IDirectSound* device = nullptr;
  dsound::IDirectSoundBuffer* primary = nullptr;
  std::list<boost::shared_ptr<TSoundStream>> playing;  // in the order they were added
  float globalVolume = 1.0f;
  std::map<int, float> groupVolumes;
  win32::DWORD threadId = 0;
  win32::HANDLE thread = nullptr;
  std::atomic<bool> stop{false};
  win32::HANDLE wake = nullptr;  // set with stop, so the thread need not sleep out its period
  std::list<boost::shared_ptr<TSoundStream>> parked;  // finished, released on the main thread
  int lockDepth = 0;
  win32::HANDLE mutex = nullptr;
};

class TSoundManager {
 public:
  // The recursive named lock shared by the main and sound threads.
  static constexpr const char* kMutexName = "TSoundManagerMutex";
  // The sound thread wakes this often and refills after this long.
  static constexpr int kThreadPeriodMs = 50;
  static constexpr int kRefillIntervalMs = 500;

  // Sound stays off until Init.
  TSoundManager();
  // Stops the sound thread, then releases every stream without calling
  // completion callbacks.
  virtual ~TSoundManager();
  TSoundManager(const TSoundManager&) = delete;
  TSoundManager& operator=(const TSoundManager&) = delete;

  // Starts the sound thread (once, even when an earlier Init failed) and
  // brings up DirectSound; later calls after a success answer true at once.
  bool Init();
  bool IsInitialized() const { return mInitialized; }
  bool IsShuttingDown() const { return mShuttingDown; }
  // Whether Init starts the sound thread (on by default). Tests turn it off
  // and call Update themselves.
  void SetThreadEnabled(bool enabled) { mThreadEnabled = enabled; }
  bool IsThreadRunning() const;

  // False suspends every playing stream, true resumes them and re-applies
  // the volumes.
  void SetActive(bool active);
  bool IsActive() const { return mActive; }

  // The global volume times the group's factor; a group without a factor
  // (-1 is used by none) gets the global volume.
  float GetGroupVolume(int group);
  void SetVolume(float volume);
  void SetGroupVolume(int group, float volume);
  // Sets one stream's device volume to its group's volume times the
  // stream's own factor.
  void ApplyVolume(TSoundStream* stream);
  void ApplyVolumes();

  void AddStream(const boost::shared_ptr<TSoundStream>& stream);
  // Takes the stream off both lists; the caller's pointer may be the last.
  void RemoveStream(const boost::shared_ptr<TSoundStream>& stream);
  // Moves a playing stream to the parked list.
  void ParkStream(const boost::shared_ptr<TSoundStream>& stream);

  // The sound thread's step: refills the streams when the refill interval
  // has passed, parking (or removing) the finished ones.
  void Update(bool park);
  // Main-thread step once per idle cycle: releases parked streams (their
  // sounds are told now) and delivers pending notifications.
  void DispatchNotifications();

  TSoundManagerState* GetState() const { return mState; }
  dsound::IDirectSound* GetDevice() const { return mState->device; }
  // Streams in the playing and parked lists (for tests and diagnostics).
  int GetPlayingCount();
  int GetParkedCount();

 private:
  void SweepStreams(bool park);
  bool CreateDevice();
  void ReleaseDevice();
  void StartThread();
  void StopThread();

  TSoundManagerState* mState;
  TClock mClock;
  bool mInitialized = false;
  bool mShuttingDown = false;
  bool mActive = true;
  bool mThreadEnabled = true;
};

// Holds the platform's sound lock for a scope; does nothing without a
// platform, a sound manager or its state.
class TSoundLock {
 public:
  TSoundLock();
  ~TSoundLock();
  TSoundLock(const TSoundLock&) = delete;
  TSoundLock& operator=(const TSoundLock&) = delete;

 private:
  TSoundManagerState* mState;
};

// The platform's sound manager, or null.
TSoundManager* GetSoundManager();

// Lets TPlatform::CreateSoundManager make this layer's manager; the shell
// calls it at start-up, before the facade is asked for sound.
void RegisterSoundManagerFactory();
