// SoundGroup: the audio manager's record of one registered sound: the sound
// itself, its volume and volume group, how many registrations hold it, and
// its plays. A sound whose file did not load stays registered but plays
// nothing.
#pragma once

#include <cstdint>
#include <list>

#include "engine/platform/str.h"
#include "engine/sound/sound.h"

class SoundPlayData;
class TSoundCallBack;

class SoundGroup {
 public:
  enum State { kPlaying = 1, kPaused = 2, kStopped = 3 };

  // The sound in `volumeGroup`, preloaded unless streamed; `volume` is
  // clamped to 0..1.
  SoundGroup(TStr fileName, bool streamed, float volume, int volumeGroup);
  // Stops and deletes every play.
  ~SoundGroup();
  SoundGroup(const SoundGroup&) = delete;
  SoundGroup& operator=(const SoundGroup&) = delete;

  // Takes the play and starts it; a play into a paused group is paused at
  // once. False (the play deleted) when the sound did not load.
  bool Play(uint32_t now, SoundPlayData* play);
  void Update(uint32_t now);
  void FadeOut(bool pauseAtEnd, uint32_t now, uint32_t ms);
  void Pause(uint32_t now);
  void Resume(uint32_t now);
  // The audio manager's global pause: pauses the playing plays and marks
  // them; the global resume resumes only the marked ones.
  void PauseAll(uint32_t now);
  void ResumeAll(uint32_t now);
  void StopAll();
  // Plays that would call the callback forget it.
  void ForgetCallBack(TSoundCallBack* callback);

  bool HasSound() const { return static_cast<bool>(sound); }
  int GetPlayCount() const { return static_cast<int>(plays.size()); }

  int order = -1;  // position in the running update pass; -1 = new since
  int references = 1;
  TSoundPtr sound;
  std::list<SoundPlayData*> plays;  // owned; a callback may append while they update
  int state = kStopped;
  float volume;
  bool fading = false;
  int volumeGroup;

 private:
  // 1 when a play plays, else 2 when one is paused, else 3.
  void RecomputeState();

  // Set while Update runs: plays stopped meanwhile are deleted when it ends.
  bool mUpdating = false;
  std::list<SoundPlayData*> mStopped;
  unsigned mStopCount = 0;
};
