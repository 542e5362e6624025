#include "Framework/src/audio/soundgroup.h"

#include <algorithm>

#include "Framework/src/audio/soundplayadata.h"

SoundGroup::SoundGroup(TStr fileName, bool streamed, float volume_, int volumeGroup_)
    : sound(TSound::Get(fileName, !streamed, volumeGroup_)), volume(std::clamp(volume_, 0.0f, 1.0f)),
      volumeGroup(volumeGroup_) {}

SoundGroup::~SoundGroup() { StopAll(); }

bool SoundGroup::Play(uint32_t now, SoundPlayData* play) {
  boost::shared_ptr<TSoundInstance> instance = sound ? sound->Play(play->IsLooping()) : nullptr;
  if (!instance) {
    // Nothing to hear: an empty or missing file (logged when it was loaded).
    delete play;
    return false;
  }
  play->Play(now, volume, instance);
  plays.push_back(play);
  // A group that only fade-outs paused (a screen's music that faded out
  // with its screen) is heard again, as a stopped one is; any other pause
  // (a paused screen, the game in the background) holds a new play too.
  const bool onlyFadedOut = std::all_of(plays.begin(), plays.end(), [](const SoundPlayData* p) {
    return p->GetState() != SoundPlayData::kPaused || p->IsPausedByFadeOut();
  });
  if (state == kStopped || (state == kPaused && onlyFadedOut)) {
    state = kPlaying;
  } else if (state == kPaused) {
    play->Pause(now);
    // Paused by the global pause: the global resume takes this play along.
    play->pausedByAll = std::any_of(plays.begin(), plays.end(), [](const SoundPlayData* p) { return p->pausedByAll; });
  }
  return true;
}

void SoundGroup::RecomputeState() {
  state = kStopped;
  for (const SoundPlayData* play : plays) {
    if (play->GetState() == SoundPlayData::kPlaying) {
      state = kPlaying;
      return;
    }
    if (play->GetState() == SoundPlayData::kPaused) state = kPaused;
  }
}

void SoundGroup::Update(uint32_t now) {
  if (state != kPlaying) return;
  mUpdating = true;
  const unsigned stops = mStopCount;
  bool removed = false;
  for (auto it = plays.begin(); it != plays.end();) {
    const bool keep = (*it)->Update(now);
    // A callback stopped the group: its plays are gone from the list.
    if (mStopCount != stops) break;
    if (keep) {
      ++it;
      continue;
    }
    delete *it;
    it = plays.erase(it);
    removed = true;
  }
  mUpdating = false;
  for (SoundPlayData* play : mStopped) delete play;
  mStopped.clear();
  if (!removed && !fading) return;
  RecomputeState();
  // A group left with no play is stopped, so that its next play is heard.
  if (fading && state != kPlaying) fading = false;
}

void SoundGroup::FadeOut(bool pauseAtEnd, uint32_t now, uint32_t ms) {
  if (state != kPlaying) return;
  for (SoundPlayData* play : plays) play->FadeOut(now, ms, pauseAtEnd);
  fading = true;
}

void SoundGroup::Pause(uint32_t now) {
  for (SoundPlayData* play : plays) play->pausedByAll = false;
  if (state != kPlaying) return;
  for (SoundPlayData* play : plays) play->Pause(now);
  state = kPaused;
}

void SoundGroup::Resume(uint32_t now) {
  if (state != kPaused) return;
  for (SoundPlayData* play : plays) {
    play->pausedByAll = false;
    play->Resume(now);
  }
  state = kPlaying;
}

void SoundGroup::PauseAll(uint32_t now) {
  if (state != kPlaying) return;
  for (SoundPlayData* play : plays) {
    if (play->GetState() != SoundPlayData::kPlaying) continue;
    play->Pause(now);
    play->pausedByAll = true;
  }
  state = kPaused;
}

void SoundGroup::ResumeAll(uint32_t now) {
  bool resumed = false;
  for (SoundPlayData* play : plays) {
    if (!play->pausedByAll) continue;
    play->pausedByAll = false;
    play->Resume(now);
    resumed = true;
  }
  if (resumed) RecomputeState();
}

void SoundGroup::StopAll() {
  for (SoundPlayData* play : plays) {
    if (mUpdating) {
      // One of them is inside its own update: silence them now, delete them
      // when the update has returned.
      play->Stop();
      mStopped.push_back(play);
    } else {
      delete play;
    }
  }
  plays.clear();
  ++mStopCount;
  state = kStopped;
  fading = false;
}

void SoundGroup::ForgetCallBack(TSoundCallBack* callback) {
  for (SoundPlayData* play : plays) {
    if (play->GetCallBack() == callback) play->ForgetCallBack();
  }
}
