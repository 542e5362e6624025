// GroupPlayData: a running volume ramp of a volume group or subgroup (a
// playlist fading as one), relative to the level of the group's parent.
#pragma once

#include <cstdint>
#include <vector>

#include "Framework/src/audio/fadeeffect.h"

class GroupPlayData {
 public:
  enum State { kRunning = 1, kIdle = 3 };

  GroupPlayData() = default;
  ~GroupPlayData();
  GroupPlayData(const GroupPlayData&) = delete;
  GroupPlayData& operator=(const GroupPlayData&) = delete;

  // Takes the fade; false (reported) for none.
  bool AddFade(FadeEffect* fade);
  // Starts the ramp of `group` at `now`: fits each fade to its own length
  // and sets the group's starting volume.
  void Start(int group, uint32_t now);
  // False once no fade is left.
  bool Update(uint32_t now);

  int GetGroup() const { return mGroup; }
  int GetState() const { return mState; }
  float GetFactor() const { return mFactor; }

 private:
  int mState = kIdle;
  float mBase = 1.0f;
  float mFactor = 1.0f;
  std::vector<FadeEffect*> mFades;  // owned
  int mCurrentFade = -1;
  uint32_t mStartTime = 0;
  int mGroup = -1;
};
