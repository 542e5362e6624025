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
    // Without a period the due time never moves: catching up would spin.
  } while (result && mCatchUp && mPeriod > 0 &&
           static_cast<unsigned>(mNextDue) < static_cast<unsigned>(now));
  return result;
}
