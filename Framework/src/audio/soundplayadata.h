// SoundPlayData: one play of a registered sound, with its volume ramps, its
// loop and a callback called a given time before the sound's end. Handed to
// the audio manager, which owns it.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

#include "Framework/src/audio/fadeeffect.h"

class TSoundCallBack;
class TSoundInstance;
class TSoundManager;

class SoundPlayData {
 public:
  enum State { kPlaying = 1, kPaused = 2, kStopped = 3 };
  // How close to the start a first fade must begin to set the start volume.
  static constexpr uint32_t kFrameMs = 16;

  // `callbackTime`: ms before the end of the sound at which the callback
  // (not owned) is called, once.
  explicit SoundPlayData(bool loop = false, TSoundCallBack* callback = nullptr, uint32_t callbackTime = 0);
  // Stops the instance unless stopped already.
  ~SoundPlayData();
  SoundPlayData(const SoundPlayData&) = delete;
  SoundPlayData& operator=(const SoundPlayData&) = delete;

  // Takes the fade; refused (reported, the fade deleted) when null or once
  // the play has started.
  bool AddFade(FadeEffect* fade);
  // Starts (or, for a loop, restarts) the play on the instance at `now`.
  void Play(uint32_t now, float volume, const boost::shared_ptr<TSoundInstance>& instance);
  // False when the play has finished and is to be deleted.
  bool Update(uint32_t now);
  // A ramp to silence over `ms` from now, ending by the sound's end; at
  // silence the play pauses (pauseAtEnd) or finishes.
  void FadeOut(uint32_t now, uint32_t ms, bool pauseAtEnd);
  void Pause(uint32_t now);
  // The span paused does not count toward the play's time.
  void Resume(uint32_t now);
  void Stop();

  int GetState() const { return mState; }
  // Paused by its own fade-out reaching silence, and by nothing else since.
  bool IsPausedByFadeOut() const { return mState == kPaused && mPausedByFadeOut; }
  bool IsLooping() const { return mLoop; }
  uint32_t GetLength() const { return mLength; }
  float GetApplied() const { return mApplied; }
  TSoundCallBack* GetCallBack() const { return mCallBack; }
  void ForgetCallBack() { mCallBack = nullptr; }
  const boost::shared_ptr<TSoundInstance>& GetInstance() const { return mInstance; }

  // Paused by the audio manager's global pause, which its global resume
  // undoes.
  bool pausedByAll = false;

 private:
  // The group volume of the instance times this play's volume.
  float GroupVolume() const;
  void SetVolume(float volume);
  void FitFades();

  TSoundManager* mSoundManager;
  boost::shared_ptr<TSoundInstance> mInstance;
  int mState = kStopped;
  uint32_t mLength = 0;
  float mVolume = 1.0f;
  float mApplied = 0.0f;
  std::vector<FadeEffect*> mFades;  // owned
  int mCurrentFade = -1;
  FadeEffect* mFadeOut = nullptr;  // owned
  bool mPauseAtFadeEnd = false;
  bool mPausedByFadeOut = false;
  TSoundCallBack* mCallBack;
  uint32_t mCallBackTime;
  bool mCallBackTimePending = true;
  uint32_t mStartTime = 0;
  uint32_t mPauseTime = 0;
  bool mLoop;
};
