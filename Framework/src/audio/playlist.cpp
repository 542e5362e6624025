/*
 * Plays registered tracks in a loop with cross-fades. Each play gets a rise at its start and an
 * unscheduled fall at its end, both as long as the cross-fade. With two or more tracks, a shared
 * CallBack that fires that long before the end calls Next, which starts the following track; a
 * single track loops instead. The playlist owns the callback, makes the manager forget it before
 * deleting it, and unregisters its tracks when destroyed.
 */
#include "Framework/src/audio/playlist.h"

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/audio/fadeeffect.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/audio/soundplayadata.h"
#include "engine/script/luatable.h"
#include "engine/ui/stylekeys.h"

namespace {

constexpr TStyleKey<PlaylistLooks> kPlaylistKeys[] = {
    StyleInt("timefadeout", &PlaylistLooks::fadeOutTime),
    StyleInt("timecrossfade", &PlaylistLooks::crossFadeTime),
    StyleInt("subgroup", &PlaylistLooks::subgroup),
};

}  // namespace

// Both arguments are ignored, and mOwner is used without a check. The playlist deletes this
// callback in DropCallBack, which its destructor also calls.
void Playlist::CallBack::SoundComplete(boost::shared_ptr<TSoundInstance>, boost::shared_ptr<TSound>) {
  mOwner->Next();
}

Playlist::Playlist(const TLuaTable* description) {
  if (description == nullptr) return;
  ReadStyle(*description, kPlaylistKeys, mLooks, ReportError);
}

Playlist::~Playlist() {
  DropCallBack();
  if (AudioManager* audio = AudioManager::Instance()) {
    for (const TStr& track : mTracks) audio->Unregister(track);
  }
}

void Playlist::DropCallBack() {
  if (mCallBack == nullptr) return;
  // The manager forgets the callback before it is deleted, so that a play of a track still
  // registered by another owner no longer calls it.
  if (AudioManager* audio = AudioManager::Instance()) audio->ForgetCallBack(mCallBack);
  delete mCallBack;
  mCallBack = nullptr;
}

TStr Playlist::GetCurrentTrack() const { return mCurrent < mTracks.size() ? mTracks[mCurrent] : TStr(); }

void Playlist::AddTrack(TStr path) {
  AudioManager* audio = AudioManager::Instance();
  if (mPlaying || audio == nullptr) return;
  // The key is empty for a path that names no sound. mCurrent resets to 0, so the list starts from
  // its first track.
  const TStr key = audio->Register(path, true, mLooks.subgroup);
  if (key.IsEmpty()) return;
  mTracks.push_back(key);
  mCurrent = 0;
}

void Playlist::Play() {
  AudioManager* audio = AudioManager::Instance();
  // A track played before (perhaps parked at the end of a fade-out) stops
  // first: a new play into its paused group would stay silent, and the old
  // play would call back into a callback about to go.
  if ((mPlaying || mFadedOut) && audio && !GetCurrentTrack().IsEmpty()) audio->StopNow(GetCurrentTrack());
  mPlaying = true;
  mCurrent = 0;
  DropCallBack();
  // A single track loops by itself, so it gets no callback.
  if (mTracks.size() >= 2) mCallBack = new CallBack(this);
  PlayCurrent();
}

void Playlist::Next() {
  if (mTracks.empty()) return;
  // Wraps round: with three tracks, index 2 goes to 0.
  mCurrent = (mCurrent + 1) % mTracks.size();
  PlayCurrent();
}

void Playlist::PlayCurrent() {
  AudioManager* audio = AudioManager::Instance();
  if (audio == nullptr || mTracks.empty()) return;
  const uint32_t crossFade = static_cast<uint32_t>(mLooks.crossFadeTime);
  // The play loops only when there is one track. The callback time equals the cross-fade, so with
  // a 5 s track and a 2 s cross-fade the next track starts at 3 s.
  SoundPlayData* play = new SoundPlayData(mTracks.size() == 1, mCallBack, crossFade);
  // The fade-out sits at the end of the track and the callback fires as it
  // begins, so the next track rises while this one falls.
  audio->PlayWithFades(mTracks[mCurrent], play, new FadeEffect(crossFade, 0, 0.0f, 1.0f),
                       new FadeEffect(crossFade, FadeEffect::kUnscheduled, 1.0f, 0.0f));
}

void Playlist::Pause() {
  AudioManager* audio = AudioManager::Instance();
  if (audio && !GetCurrentTrack().IsEmpty()) audio->Pause(GetCurrentTrack());
}

void Playlist::Resume() {
  AudioManager* audio = AudioManager::Instance();
  if (audio == nullptr || GetCurrentTrack().IsEmpty()) return;
  // A list that was faded out is paused again rather than resumed, so it stays silent.
  if (mPlaying) {
    audio->Resume(GetCurrentTrack());
  } else {
    audio->Pause(GetCurrentTrack());
  }
}

void Playlist::FadeOut() {
  if (!mPlaying) return;
  if (AudioManager* audio = AudioManager::Instance()) {
    if (!GetCurrentTrack().IsEmpty())
      audio->FadeOut(GetCurrentTrack(), static_cast<uint32_t>(mLooks.fadeOutTime), true);
  }
  mPlaying = false;
  // Lets the next Play stop the parked track first.
  mFadedOut = true;
}

void Playlist::FadeTo(float from, float to, uint32_t ms) {
  if (AudioManager* audio = AudioManager::Instance())
    audio->FadeGroup(mLooks.subgroup, new FadeEffect(ms, 0, from, to));
  // The group fade is queued before the list starts, so the tracks begin under the new ramp.
  if (!mPlaying) Play();
}
