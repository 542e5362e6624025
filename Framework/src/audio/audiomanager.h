// AudioManager: the game's sound layer. Sounds are registered by file path
// and known by a short key (the file's base name); each play of a key is a
// SoundPlayData with its own fades, loop and callback. Sounds belong to the
// volume groups 1000 (effects, the player's "soundlevel") and 1001 (music,
// "musiclevel"), or to a subgroup of one of them (a playlist) whose volume
// follows its parent and can be ramped on its own. The manager runs from
// the frame clock's update list while something plays or a group ramp runs.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Framework/src/singleton.h"
#include "engine/platform/str.h"

struct FadeEffect;
class GroupPlayData;
class SoundGroup;
class SoundPlayData;
class TSoundCallBack;
class TSoundManager;

class AudioManager : public Singleton<AudioManager> {
 public:
  enum State { kPlaying = 1, kPaused = 2, kIdle = 3 };
  static constexpr int kEffectsGroup = 1000;
  static constexpr int kMusicGroup = 1001;

  AudioManager();
  // Unregisters everything.
  ~AudioManager() override;

  // The key of the path (its base name without ".ogg"); a path registered
  // again gains a reference. "group=N" and "volume=V" in the path pick the
  // group and volume; a subgroup (-1: none) gets the level of its group.
  // An empty path registers nothing and answers an empty key.
  TStr Register(TStr path, bool streamed, int subgroup = -1);
  // Drops a reference; an empty key unregisters everything.
  void Unregister(TStr key);

  // Each takes the play data (null: a plain play) and the fades, and answers
  // whether the sound plays. A key that is not registered is reported; an
  // empty key, or a sound whose file did not load, plays nothing.
  bool Play(TStr key, SoundPlayData* play = nullptr);
  bool PlayWithFade(TStr key, SoundPlayData* play, FadeEffect* fade);
  bool PlayWithFades(TStr key, SoundPlayData* play, FadeEffect* first, FadeEffect* second);

  // An empty key means every sound. A global resume resumes only what the
  // global pause paused.
  void FadeOut(TStr key, uint32_t ms, bool pauseAtEnd);
  void Pause(TStr key);
  void Resume(TStr key);
  void StopNow(TStr key);
  // 1 playing, 2 paused, 3 stopped; 0 when not registered. A text with
  // ".ogg" is taken as a path.
  int GetState(TStr keyOrPath) const;

  // Sets the engine volume of the group and scales its subgroups along.
  void SetGroupVolume(int group, float volume);
  // A subgroup's parent's engine volume; 1 for any other group.
  float GetGroupLevel(int group) const;
  // Ramps a group's volume (takes the fade); false (reported) for none.
  bool FadeGroup(int group, FadeEffect* fade);

  // Plays that would call the callback forget it (its owner is going).
  void ForgetCallBack(TSoundCallBack* callback);

  void Update() override;

  int GetState() const { return mState; }
  bool IsRegistered(TStr key) const { return mSounds.count(key) != 0; }
  SoundGroup* Find(TStr key) const;
  // The parent of a subgroup, -1 for none.
  int GetParentGroup(int subgroup) const;
  int GetGroupFadeCount() const { return static_cast<int>(mGroupFades.size()); }

  // The key a path registers under.
  static TStr KeyOf(TStr path);

 private:
  // The play data, a plain one when none was given.
  static SoundPlayData* OrDefault(SoundPlayData* play);
  bool StartPlay(SoundGroup* group, SoundPlayData* play);
  void RecomputeState();
  void SetListPaused(bool paused);
  // Deletes the group, or, while it updates, once its update has returned.
  void Discard(SoundGroup* group);

  TSoundManager* mSoundManager;
  std::map<TStr, SoundGroup*> mSounds;  // owned
  std::map<int, int> mSubgroups;       // subgroup -> parent group
  std::map<int, float> mVolumes;       // the volumes last set per group
  std::vector<GroupPlayData*> mGroupFades;  // owned
  int mState = kIdle;
  bool mChanged = false;
  bool mFading = false;
  SoundGroup* mUpdating = nullptr;
  bool mUpdatingRemoved = false;
};
