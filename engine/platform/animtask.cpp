#include "engine/platform/animtask.h"

#include "engine/platform/clock.h"
#include "engine/platform/platform.h"

TAnimTask::TAnimTask(TClock* clock) : mClock(clock) { mNextDue = Now(); }

int TAnimTask::Now() const { return mClock ? mClock->GetTime() : TPlatform::GetTimer(); }

bool TAnimTask::Ready(int pass) {
  if (pass == 1) return mRunInDrawPass;
  return mNextDue != -1 && Now() - mNextDue >= 0;
}

void TAnimTask::Schedule(int delay, bool repeat, bool fromNow, bool catchUp) {
  mFromNow = fromNow;
  mCatchUp = catchUp;
  int base = (fromNow || mNextDue == -1) ? Now() : mNextDue;
  mNextDue = base + delay;
  mPeriod = repeat ? delay : 0;
}

int TAnimTask::TimePastDue() const { return mNextDue == -1 ? -1 : Now() - mNextDue; }

void TAnimTask::Stop() {
  mNextDue = -1;
  mRunInDrawPass = false;
}

void TAnimTask::SetClock(TClock* clock) {
  bool scheduled = mNextDue != -1;
  int late = TimePastDue();
  mClock = clock;
  // The task stays as early or late on the new clock as it was on the old.
  if (scheduled) mNextDue = Now() - late;
}

bool TAnimTask::DoTask() {
  int now = Now();
  if (now - mNextDue > kCatchUpLimit) mNextDue = Now();
  bool result;
  do {
    mNextDue = mFromNow ? now + mPeriod : mNextDue + mPeriod;
    result = Animate();
  } while (result && mCatchUp && StillLate(now));
  return result;
}

bool TAnimTask::StillLate(int now) const {
  // Without a period the due time never moves: catching up would spin.
  if (mPeriod <= 0) return false;
  // A task that stopped itself is not late.
  if (mNextDue == -1) return false;
  // The difference, not an unsigned comparison of the times themselves: on a
  // clock that is still below zero a due time past zero must end the loop
  // rather than look late until it wraps.
  return static_cast<int>(static_cast<unsigned>(mNextDue) - static_cast<unsigned>(now)) < 0;
}
