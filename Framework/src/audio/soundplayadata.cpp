/*
 * One play of a sound, driven by its group. Play binds an engine instance, measures the sound in
 * milliseconds, turns the callback time into a time from the start once, fits the queued fades and
 * sets the starting volume. Update runs each frame: it fires the callback once, restarts a loop,
 * then runs either the fade-out or the current queued fade. It returns false when the play is
 * finished and should be deleted. Pause and Resume shift the start time so that time spent paused
 * does not count.
 */
#include "Framework/src/audio/soundplayadata.h"

#include <algorithm>
#include <cmath>

#include "Framework/src/reporterror.h"
#include "engine/platform/platform.h"
#include "engine/sound/sound.h"
#include "engine/sound/soundcallback.h"
#include "engine/sound/soundinstance.h"
#include "engine/sound/soundmanager.h"

// With no platform there is no sound manager, and GroupVolume falls back to this play's own
// volume.
SoundPlayData::SoundPlayData(bool loop, TSoundCallBack* callback, uint32_t callbackTime)
    : mSoundManager(TPlatform::GetInstance() ? TPlatform::GetInstance()->GetSoundManager() : nullptr),
      mCallBack(callback), mCallBackTime(callbackTime), mLoop(loop) {}

SoundPlayData::~SoundPlayData() {
  Stop();
  for (FadeEffect* fade : mFades) delete fade;
  delete mFadeOut;
}

void SoundPlayData::Stop() {
  if (mState == kStopped) return;
  mState = kStopped;
  if (mInstance) mInstance->Stop();
}

bool SoundPlayData::AddFade(FadeEffect* fade) {
  if (fade == nullptr) {
    ReportError("NULL param", "soundplayadata", 56, false);
    return false;
  }
  // Fades are fitted to the sound's length in Play, so they can only be queued while stopped.
  if (mState != kStopped) {
    ReportError("status is not stopped", "soundplayadata", 62, false);
    delete fade;
    return false;
  }
  mFades.push_back(fade);
  return true;
}

float SoundPlayData::GroupVolume() const {
  if (mSoundManager == nullptr || !mInstance) return mVolume;
  return mSoundManager->GetGroupVolume(mInstance->GetGroup()) * mVolume;
}

void SoundPlayData::SetVolume(float volume) {
  mApplied = volume;
  if (mInstance) mInstance->SetVolume(volume);
}

void SoundPlayData::FitFades() {
  // Fades that Initialize rejects for this length are deleted and dropped. The rest run in order
  // from index 0.
  std::erase_if(mFades, [this](FadeEffect* fade) {
    if (fade->Initialize(mLength)) return false;
    delete fade;
    return true;
  });
  mCurrentFade = mFades.empty() ? -1 : 0;
}

void SoundPlayData::Play(uint32_t now, float volume, const boost::shared_ptr<TSoundInstance>& instance) {
  mState = kPlaying;
  mPausedByFadeOut = false;
  mInstance = instance;
  TSoundPtr sound = instance ? instance->GetSound() : TSoundPtr();
  // Seconds are rounded to milliseconds, so 2.5 s gives 2500. With no sound the length is 0, and a
  // play that does not loop ends on its first Update.
  mLength = sound ? static_cast<uint32_t>(std::lround(sound->GetLength() * 1000.0f)) : 0;
  mVolume = volume;
  mStartTime = now;
  if (mCallBack && mCallBackTimePending) {
    // Milliseconds before the end become milliseconds from the start: a length of 3000 with 500
    // gives 2500. A time longer than the sound clamps to 0. The pending flag keeps a loop's
    // restart from converting the time again.
    mCallBackTime = mLength - std::min(mLength, mCallBackTime);
    mCallBackTimePending = false;
  }
  delete mFadeOut;
  mFadeOut = nullptr;
  float applied = GroupVolume();
  if (!mFades.empty()) {
    FitFades();
    // A first fade that begins within one frame sets the start volume to its start value, so no
    // frame is heard at full volume first.
    if (mCurrentFade == 0 && mFades[0]->start <= kFrameMs) applied *= mFades[0]->from;
  }
  SetVolume(applied);
}

bool SoundPlayData::Update(uint32_t now) {
  if (mState != kPlaying) return true;
  const uint32_t t = now - mStartTime;
  if (mCallBack && t >= mCallBackTime) {
    TSoundCallBack* callback = mCallBack;
    mCallBack = nullptr;  // it fires once
    callback->SoundComplete(mInstance, mInstance ? mInstance->GetSound() : TSoundPtr());
    // The callback may have stopped or paused this very play.
    if (mState != kPlaying) return true;
  }
  // The engine stream loops by itself; the play is re-timed and its fades
  // run again. A fade-out fitted to end with this pass ends the loop instead,
  // or the sound would come back at full volume.
  if (t >= mLength) {
    if (!mLoop) return false;
    if (mFadeOut == nullptr) {
      // Re-Play re-times the play and refits its fades. The callback is not armed again, because
      // it was cleared when it fired.
      Play(now, mVolume, mInstance);
      return true;
    }
  }
  if (mFadeOut) {
    if (t < mFadeOut->end) {
      SetVolume(mFadeOut->ValueAt(t) * GroupVolume());
      return true;
    }
    const float to = mFadeOut->to;
    SetVolume(GroupVolume() * to);
    delete mFadeOut;
    mFadeOut = nullptr;
    if (to != 0.0f) return true;
    // Silence without pauseAtEnd finishes the play; returning false makes the group delete it.
    if (!mPauseAtFadeEnd) return false;
    Pause(now);
    mPausedByFadeOut = true;
    return true;
  }
  // Before the current fade's start the volume is left as it is.
  if (mCurrentFade == -1 || t < mFades[static_cast<size_t>(mCurrentFade)]->start) return true;
  const FadeEffect* fade = mFades[static_cast<size_t>(mCurrentFade)];
  if (t < fade->end) {
    SetVolume(fade->ValueAt(t) * GroupVolume());
  } else {
    SetVolume(GroupVolume() * fade->to);
    // Once a fade has ended, its end level is held and the next fade becomes current; after the
    // last one, -1.
    mCurrentFade = mCurrentFade + 1 < static_cast<int>(mFades.size()) ? mCurrentFade + 1 : -1;
  }
  return true;
}

void SoundPlayData::FadeOut(uint32_t now, uint32_t ms, bool pauseAtEnd) {
  if (mState != kPlaying) return;
  delete mFadeOut;
  // The ramp starts at the play's current time. If Initialize rejects it for this length, there is
  // no fade-out.
  mFadeOut = new FadeEffect(ms, now - mStartTime, 1.0f, 0.0f);
  mPauseAtFadeEnd = pauseAtEnd;
  if (!mFadeOut->Initialize(mLength)) {
    delete mFadeOut;
    mFadeOut = nullptr;
  }
}

void SoundPlayData::Pause(uint32_t now) {
  if (mState != kPlaying) return;
  if (mInstance) mInstance->Pause(true);
  mPauseTime = now;
  mState = kPaused;
}

void SoundPlayData::Resume(uint32_t now) {
  if (mState != kPaused) return;
  if (mInstance) mInstance->Pause(false);
  mState = kPlaying;
  mPausedByFadeOut = false;
  // Paused at 1000 and resumed at 1600, the start moves 600 later.
  mStartTime += now - mPauseTime;
}
