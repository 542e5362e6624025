/*
 * Reads time as an offset plus the platform time since the last SetTime, less the time spent
 * paused; while paused it returns the frozen reading.
 */
#include "engine/platform/clock.h"

#include "engine/platform/platform.h"

int TClock::GetTime() const {
  if (mPaused) return mFrozen;
  return mOffset + TPlatform::GetTimer() - mStart - mPausedTotal;
}

void TClock::SetTime(int t) {
  mStart = TPlatform::GetTimer();
  mOffset = t;
  mFrozen = t;
  mPausedTotal = 0;
}

int TClock::Start() {
  if (!mPaused) return 0;
  mPaused = false;
  if (!mStarted) {
    mStarted = true;
    SetTime(0);
    return 0;
  }
  // mPaused was cleared above, so GetTime gives the running reading. Its excess over mFrozen is
  // the pause length, and adding that to mPausedTotal brings the reading back to mFrozen.
  int span = GetTime() - mFrozen;
  mPausedTotal += span;
  return span;
}

bool TClock::Pause() {
  if (mPaused) return true;
  mFrozen = GetTime();
  mPaused = true;
  return false;
}

void TClock::Reset() {
  SetTime(0);
  mPaused = true;
}
