// Playlist: music tracks played one after another in a loop, each
// cross-fading into the next. The tracks are registered with the audio
// manager under the playlist's own subgroup, so the whole list can be faded
// as one volume group. A single track loops on its own.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/platform/str.h"
#include "engine/sound/soundcallback.h"

class TLuaTable;

// What a playlist's description says.
struct PlaylistLooks {
  // Milliseconds.
  int fadeOutTime = 0;
  int crossFadeTime = 0;
  int subgroup = 0;  // the audio manager's group of the tracks
};

class Playlist {
 public:
  // Called by the audio manager a cross-fade time before a track's end:
  // starts the next track.
  class CallBack : public TSoundCallBack {
   public:
    explicit CallBack(Playlist* owner) : mOwner(owner) {}
    void SoundComplete(boost::shared_ptr<TSoundInstance> instance, boost::shared_ptr<TSound> next) override;

   private:
    Playlist* mOwner;
  };

  // "timefadeout", "timecrossfade" and "subgroup" of the description (0
  // when missing, and without a table).
  explicit Playlist(const TLuaTable* description);
  // Unregisters the tracks.
  ~Playlist();
  Playlist(const Playlist&) = delete;
  Playlist& operator=(const Playlist&) = delete;

  // Registers a track (streamed, in the subgroup); ignored while playing and
  // for a path that names no sound.
  void AddTrack(TStr path);
  // From the first track; a playlist without tracks plays nothing.
  void Play();
  void Next();
  void Pause();
  // Resumes a playing list; one that was faded out stays silent.
  void Resume();
  // Fades the current track to silence, where it pauses.
  void FadeOut();
  // Ramps the subgroup's volume from `from` to `to` over `ms`, starting the
  // list when it is not playing.
  void FadeTo(float from, float to, uint32_t ms);

  bool IsPlaying() const { return mPlaying; }
  bool IsFadedOut() const { return mFadedOut; }
  int GetFadeOutTime() const { return mLooks.fadeOutTime; }
  int GetCrossFadeTime() const { return mLooks.crossFadeTime; }
  int GetSubgroup() const { return mLooks.subgroup; }
  const std::vector<TStr>& GetTracks() const { return mTracks; }
  // The current track's key, empty without tracks.
  TStr GetCurrentTrack() const;

 private:
  void PlayCurrent();
  // The callback goes: plays that would still call it forget it first.
  void DropCallBack();

  bool mPlaying = false;
  bool mFadedOut = false;
  PlaylistLooks mLooks;
  CallBack* mCallBack = nullptr;  // owned; while playing two or more tracks
  std::vector<TStr> mTracks;
  size_t mCurrent = 0;
};
