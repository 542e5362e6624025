/*
 * Keeps one SoundGroup per key, reference-counted by Register and Unregister, and starts plays
 * through StartPlay, which marks the manager playing and takes it off pause on the frame clock's
 * list. Pause, Stop, Unregister and the end of a global fade recompute the state and pause that
 * list again once nothing plays. Update walks the groups in key order, using order stamps and the
 * mUpdating / mUpdatingRemoved pair so that sound callbacks may register or unregister sounds
 * mid-walk, then runs the group volume ramps and drops the finished ones.
 */
#include "Framework/src/audio/audiomanager.h"

#include <algorithm>

#include "Framework/src/deltatime.h"
#include "Framework/src/audio/fadeeffect.h"
#include "Framework/src/audio/groupplaydata.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/settings.h"
#include "Framework/src/audio/soundgroup.h"
#include "Framework/src/audio/soundplayadata.h"
#include "engine/platform/platform.h"
#include "engine/platform/prefs/prefs.h"
#include "engine/sound/soundmanager.h"

namespace {

// A level the player set (0..1000) for the group's sounds, as a factor.
float PlayerLevel(int group) {
  // Only the effects and music groups have a player setting; any other group, or missing settings
  // or prefs, gives full level. A stored 500 gives 0.5.
  const char* key = group == AudioManager::kEffectsGroup ? "soundlevel"
                    : group == AudioManager::kMusicGroup ? "musiclevel"
                                                         : nullptr;
  TSettings* settings = TSettings::Instance();
  if (key == nullptr || settings == nullptr || settings->prefs == nullptr) return 1.0f;
  return static_cast<float>(settings->prefs->GetInt(key, 1000, -1) / 1000.0);
}

}  // namespace

AudioManager::AudioManager()
    : mSoundManager(TPlatform::GetInstance() ? TPlatform::GetInstance()->GetSoundManager() : nullptr) {}

AudioManager::~AudioManager() { Unregister(""); }

// For "sfx/door.ogg?group=1001" the slash is at 3 and ".ogg" at 8, so the key is "door". Without a
// slash, begin is 0; without ".ogg" after the last slash, the key runs to the end of the path, so
// "music/theme" gives "theme".
TStr AudioManager::KeyOf(TStr path) {
  const int slash = path.Find("/", TStr::kBackwards);
  const int begin = slash + 1;
  int end = path.Find(".ogg", TStr::kBackwards);
  if (end < begin) end = path.Length();
  return path.SubStr(begin, end - begin);
}

SoundGroup* AudioManager::Find(TStr key) const {
  auto it = mSounds.find(key);
  return it == mSounds.end() ? nullptr : it->second;
}

int AudioManager::GetParentGroup(int subgroup) const {
  auto it = mSubgroups.find(subgroup);
  return it == mSubgroups.end() ? -1 : it->second;
}

void AudioManager::SetListPaused(bool paused) {
  if (DeltaTime* clock = DeltaTime::Instance()) clock->SetPaused(this, paused);
}

// A playing group wins at once; otherwise any paused group makes the manager paused, and with none
// it is idle.
void AudioManager::RecomputeState() {
  mState = kIdle;
  for (const auto& entry : mSounds) {
    if (entry.second->state == SoundGroup::kPlaying) {
      mState = kPlaying;
      return;
    }
    if (entry.second->state == SoundGroup::kPaused) mState = kPaused;
  }
}

// A callback can unregister the group whose Update is running; deleting it then would free the
// object under that call, so it is only stopped and flagged, and Update deletes it after the call
// returns.
void AudioManager::Discard(SoundGroup* group) {
  if (group == mUpdating) {
    group->StopAll();
    mUpdatingRemoved = true;
  } else {
    delete group;
  }
}

TStr AudioManager::Register(TStr path, bool streamed, int subgroup) {
  const TStr key = KeyOf(path);
  // An empty key would name every sound to the operations that take one.
  if (key.IsEmpty()) return key;
  // A known key only gains a reference; the group and volume in this path are ignored.
  if (SoundGroup* known = Find(key)) {
    ++known->references;
    return key;
  }
  const int groupAt = path.Find("group=", TStr::kBackwards);
  const int group = groupAt >= 0 ? path.SubStr(groupAt + 6).ToInt() : kEffectsGroup;
  // A subgroup starts at its parent's player level, is recorded under that parent, and becomes the
  // group the SoundGroup plays in.
  if (subgroup != -1) {
    SetGroupVolume(subgroup, PlayerLevel(group));
    mSubgroups[subgroup] = group;
  }
  const int volumeAt = path.Find("volume=", TStr::kBackwards);
  const float volume = volumeAt >= 0 ? path.SubStr(volumeAt + 7).ToFloat() : 1.0f;
  const int query = path.Find("?group=");
  // The file name is the path up to "?group=".
  const TStr fileName = query >= 0 ? path.SubStr(0, query) : path;
  mSounds[key] = new SoundGroup(fileName, streamed, volume, subgroup != -1 ? subgroup : group);
  mChanged = true;
  return key;
}

void AudioManager::Unregister(TStr key) {
  // The empty key drops every sound whatever its references, along with the group ramps and the
  // subgroup map.
  if (key.IsEmpty()) {
    for (auto& entry : mSounds) Discard(entry.second);
    mSounds.clear();
    for (GroupPlayData* fade : mGroupFades) delete fade;
    mGroupFades.clear();
    mSubgroups.clear();
    mState = kIdle;
    SetListPaused(true);
    mChanged = true;
    return;
  }
  auto it = mSounds.find(key);
  // An unknown key is ignored; only the last reference removes the group.
  if (it == mSounds.end() || --it->second->references > 0) return;
  SoundGroup* group = it->second;
  mSounds.erase(it);
  Discard(group);
  mChanged = true;
  RecomputeState();
  if (mState != kPlaying) SetListPaused(true);
}

SoundPlayData* AudioManager::OrDefault(SoundPlayData* play) { return play ? play : new SoundPlayData(false, nullptr, 0); }

// A failed play leaves the state and the clock list as they were.
bool AudioManager::StartPlay(SoundGroup* group, SoundPlayData* play) {
  if (!group->Play(DeltaTime::FrameNow(), play)) return false;
  if (mState != kPlaying) {
    mState = kPlaying;
    SetListPaused(false);
  }
  return true;
}

bool AudioManager::Play(TStr key, SoundPlayData* play) {
  SoundGroup* group = Find(key);
  if (group == nullptr) {
    // An empty key fails without a report; the play data is deleted because it is never handed on.
    if (!key.IsEmpty()) ReportError(key, "audiomanager", 142, false);
    delete play;
    return false;
  }
  return StartPlay(group, OrDefault(play));
}

bool AudioManager::PlayWithFade(TStr key, SoundPlayData* play, FadeEffect* fade) {
  if (fade == nullptr) {
    ReportError("NULL param", "audiomanager", 439, false);
    delete play;
    return false;
  }
  SoundGroup* group = Find(key);
  if (group == nullptr) {
    if (!key.IsEmpty()) ReportError(key, "audiomanager", 451, false);
    delete fade;
    delete play;
    return false;
  }
  play = OrDefault(play);
  if (!play->AddFade(fade)) {
    delete play;
    return false;
  }
  return StartPlay(group, play);
}

bool AudioManager::PlayWithFades(TStr key, SoundPlayData* play, FadeEffect* first, FadeEffect* second) {
  // The key is only looked up when both fades are given; a missing fade is reported as a null
  // parameter instead of as an unknown key.
  SoundGroup* group = first && second ? Find(key) : nullptr;
  if (group == nullptr) {
    if (!first || !second) {
      ReportError("NULL param", "audiomanager", 498, false);
    } else if (!key.IsEmpty()) {
      ReportError(key, "audiomanager", 516, false);
    }
    delete first;
    delete second;
    delete play;
    return false;
  }
  play = OrDefault(play);
  // When the first fade is refused, the second was never handed on, so it is deleted here.
  if (!play->AddFade(first)) {
    delete second;
    delete play;
    return false;
  }
  if (!play->AddFade(second)) {
    delete play;
    return false;
  }
  return StartPlay(group, play);
}

void AudioManager::FadeOut(TStr key, uint32_t ms, bool pauseAtEnd) {
  const uint32_t now = DeltaTime::FrameNow();
  // A keyed fade leaves the manager's state alone; only the global fade sets up the end-of-fade
  // check in Update.
  if (!key.IsEmpty()) {
    if (SoundGroup* group = Find(key)) group->FadeOut(pauseAtEnd, now, ms);
    return;
  }
  for (auto& entry : mSounds) entry.second->FadeOut(pauseAtEnd, now, ms);
  RecomputeState();
  // Update watches for the end of the fades.
  if (mState == kPlaying) mFading = true;
}

void AudioManager::Pause(TStr key) {
  const uint32_t now = DeltaTime::FrameNow();
  if (!key.IsEmpty()) {
    if (SoundGroup* group = Find(key)) group->Pause(now);
  } else {
    for (auto& entry : mSounds) entry.second->PauseAll(now);
  }
  RecomputeState();
  if (mState != kPlaying) SetListPaused(true);
}

void AudioManager::Resume(TStr key) {
  const uint32_t now = DeltaTime::FrameNow();
  if (!key.IsEmpty()) {
    if (SoundGroup* group = Find(key)) group->Resume(now);
  } else {
    for (auto& entry : mSounds) entry.second->ResumeAll(now);
  }
  RecomputeState();
  if (mState == kPlaying) SetListPaused(false);
}

void AudioManager::StopNow(TStr key) {
  if (!key.IsEmpty()) {
    if (SoundGroup* group = Find(key)) group->StopAll();
  } else {
    for (auto& entry : mSounds) entry.second->StopAll();
  }
  RecomputeState();
  if (mState != kPlaying) SetListPaused(true);
}

int AudioManager::GetState(TStr keyOrPath) const {
  // "door.ogg" and "door" both find the key "door".
  const TStr key = keyOrPath.Find(".ogg") >= 0 ? KeyOf(keyOrPath) : keyOrPath;
  const SoundGroup* group = Find(key);
  return group ? group->state : 0;
}

void AudioManager::SetGroupVolume(int group, float volume) {
  mVolumes[group] = volume;
  if (mSoundManager == nullptr) return;
  // The subgroups follow their parent: scaled by new / old, or set afresh
  // from their own volumes when the parent was silent.
  const float old = mSoundManager->GetGroupVolume(group);
  // Example: parent going from 0.5 to 0.25 takes a subgroup at 0.4 to 0.2. When the parent was at
  // 0, the subgroup's last set volume times the new one is used; a subgroup never set reads 0
  // there. The old volume must be read before the parent is set at the end.
  for (const auto& [subgroup, parent] : mSubgroups) {
    if (parent != group) continue;
    if (old == 0.0f) {
      mSoundManager->SetGroupVolume(subgroup, mVolumes[subgroup] * volume);
    } else {
      mSoundManager->SetGroupVolume(subgroup, mSoundManager->GetGroupVolume(subgroup) * volume / old);
    }
  }
  mSoundManager->SetGroupVolume(group, volume);
}

float AudioManager::GetGroupLevel(int group) const {
  const int parent = GetParentGroup(group);
  if (parent == -1 || mSoundManager == nullptr) return 1.0f;
  return mSoundManager->GetGroupVolume(parent);
}

// One ramp per group: a second fade for the same group is added to the existing ramp and restarts
// it.
bool AudioManager::FadeGroup(int group, FadeEffect* fade) {
  if (fade == nullptr) {
    ReportError("NULL param", "audiomanager", 394, false);
    return false;
  }
  auto it = std::find_if(mGroupFades.begin(), mGroupFades.end(),
                         [group](const GroupPlayData* g) { return g->GetGroup() == group; });
  GroupPlayData* ramp = it != mGroupFades.end() ? *it : nullptr;
  if (ramp == nullptr) {
    ramp = new GroupPlayData;
    mGroupFades.push_back(ramp);
  }
  ramp->AddFade(fade);
  ramp->Start(group, DeltaTime::FrameNow());
  return true;
}

void AudioManager::ForgetCallBack(TSoundCallBack* callback) {
  for (auto& entry : mSounds) entry.second->ForgetCallBack(callback);
}

void AudioManager::Update() {
  // Nothing playing, or no sounds: the manager leaves the clock's update list until a play starts.
  if (mState != kPlaying || mSounds.empty()) {
    SetListPaused(true);
    return;
  }
  const uint32_t now = DeltaTime::FrameNow();
  // Stamps follow the map's key order, so after a callback changes the map, the first stamp not
  // below the current one is either the group just updated or the next one not yet visited.
  int order = 0;
  for (auto& entry : mSounds) entry.second->order = order++;
  mChanged = false;
  auto it = mSounds.begin();
  while (it != mSounds.end()) {
    SoundGroup* group = it->second;
    // Sounds registered by callbacks during this pass wait for the next.
    if (group->order == -1) break;
    const int current = group->order;
    mUpdating = group;
    mUpdatingRemoved = false;
    group->Update(now);
    const bool removed = mUpdatingRemoved;
    mUpdating = nullptr;
    mUpdatingRemoved = false;
    // The group unregistered itself during its own update; it is deleted only now that its Update
    // has returned.
    if (removed) delete group;
    if (mChanged) {
      // A callback registered or unregistered sounds: find our place again.
      it = std::find_if(mSounds.begin(), mSounds.end(), [current](const auto& e) { return e.second->order >= current; });
      if (it == mSounds.end()) break;
      mChanged = false;
      // The found group is the next unvisited one, so it is updated without advancing.
      if (it->second->order != current) continue;  // the updated one is gone
    }
    ++it;
  }
  // A ramp whose Update answers false has finished; it is deleted and removed.
  std::erase_if(mGroupFades, [now](GroupPlayData* ramp) {
    if (ramp->Update(now)) return false;
    delete ramp;
    return true;
  });
  // After a global fade-out, the list is paused once no group is still playing, which ends the
  // watch.
  if (!mFading) return;
  RecomputeState();
  if (mState != kPlaying) {
    mFading = false;
    SetListPaused(true);
  }
}
