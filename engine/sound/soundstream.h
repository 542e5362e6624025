// TSoundStream: one playing sound: a DirectSound secondary buffer of about
// two seconds refilled half by half from a spooler, with an optional queued
// spooler that takes over seamlessly when the current data ends. Without a
// sound device a stream has no buffer and ends by its own clock.
#pragma once

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>

#include "engine/platform/clock.h"
#include "engine/sound/streamspooler.h"
#include "oslayer/dsound/dsound.h"

class TSoundData;
class TSoundInstance;
class TSoundManager;
class TSoundStream;

// Told when a stream has finished with it.
class TStreamNotify {
 public:
  virtual ~TStreamNotify() = default;
  virtual void OnStreamDone(TSoundStream* stream) = 0;
};

class TSoundStream : public boost::enable_shared_from_this<TSoundStream> {
 public:
  // Create registers the stream with the manager's playing list.
  static boost::shared_ptr<TSoundStream> Create(TSoundManager* manager, TStreamSpoolerPtr spooler, bool loop,
                                                int group, const boost::shared_ptr<TSoundData>& data);
  // Tells its sounds (pending, current, queued) and frees the buffer.
  virtual ~TSoundStream();
  TSoundStream(const TSoundStream&) = delete;
  TSoundStream& operator=(const TSoundStream&) = delete;

  // Makes the DirectSound buffer and fills its first half; false without a
  // sound device or on a DirectSound failure (the stream then plays
  // silently by its clock).
  bool CreateBuffer(int rate, int channels, int bits, float seconds);
  // Starts playing; `once` marks a sound that fits in the buffer. While the
  // application is inactive the stream starts suspended instead.
  void Start(bool once);
  // The instance's volume (0..1): remembered relative to the group's volume,
  // so that group and global changes keep it.
  void SetVolume(float volume);
  // Sets the device volume alone (0..1).
  void SetLevel(float volume);
  float GetVolumeFactor() const { return mVolumeFactor; }
  // Paused by the game.
  void SetPaused(bool pause);
  // Paused while the application is inactive; a game pause survives it.
  void SetSuspended(bool suspend);
  // Queues a follow-up sound; false when nothing remains to play it in.
  bool QueueNext(const boost::shared_ptr<TSoundData>& data, TStreamSpoolerPtr spooler);
  // Stops once and hands the stream to the manager: parked (released on the
  // main thread) or removed at once.
  void Stop(bool park);
  // The refill step; false when the stream has finished.
  bool Update(bool fillAll);

  void SetInstance(const boost::shared_ptr<TSoundInstance>& instance) { mInstance = instance; }
  boost::shared_ptr<TSoundInstance> GetInstance() const { return mInstance.lock(); }
  boost::shared_ptr<TSoundData> GetSoundData() const { return mSoundData.lock(); }
  bool HasPendingNotification() const { return !mPending.expired(); }
  // Takes the pending notification's target (empty when none).
  boost::shared_ptr<TSoundData> TakePendingNotification();

  TSoundManager* GetManager() const { return mManager; }
  dsound::IDirectSoundBuffer* GetBuffer() const { return mBuffer; }
  int GetGroup() const { return mGroup; }
  bool IsLooping() const { return mLoop; }
  bool IsPaused() const { return mPaused; }
  bool IsSuspended() const { return mSuspended; }
  bool IsStopped() const { return mStopped; }
  bool HasBuffer() const { return mHasBuffer; }
  bool IsPlayOnce() const { return mPlayOnce; }
  uint32_t GetBufferBytes() const { return mBufferBytes; }
  float GetBufferSeconds() const { return mBufferSeconds; }

 private:
  TSoundStream(TSoundManager* manager, TStreamSpoolerPtr spooler, bool loop, int group,
               const boost::shared_ptr<TSoundData>& data);
  void AdvanceToQueued();
  void PlayOnAfterRestore();
  bool UpdateBuffer(bool fillAll);
  bool UpdateSilent();
  bool FillHalf(uint32_t offset, uint32_t half);
  void ReleaseDevice();

  TSoundManager* mManager;
  TStreamSpoolerPtr mSpooler;
  TStreamSpoolerPtr mQueuedSpooler;
  boost::weak_ptr<TSoundData> mSoundData;
  boost::weak_ptr<TSoundData> mQueuedSoundData;
  boost::weak_ptr<TSoundData> mPending;
  // The device record.
  dsound::IDirectSoundBuffer* mBuffer = nullptr;
  dsound::IDirectSoundNotify* mNotify = nullptr;
  win32::HANDLE mEvents[3] = {};
  dsound::DSBPOSITIONNOTIFY mPositions[3] = {};
  boost::weak_ptr<TSoundInstance> mInstance;
  bool mDataEnded = true;
  bool mPlayOnce = false;
  uint32_t mBufferBytes = 0;
  float mBufferSeconds = 0.0f;
  int64_t mRemaining = 0;
  int mGroup;
  bool mLoop;
  bool mPaused = false;
  bool mSuspended = false;
  bool mStopped = false;
  bool mFinished = false;
  bool mHasBuffer = false;
  bool mStarted = false;
  float mVolumeFactor = 1.0f;
  TClock mClock;
  uint8_t mLastHalf = 0;
};
