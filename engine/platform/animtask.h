// TAnimTask: a task with timing: a due time, a repeat period and catch-up,
// measured on the platform time or on a pausable TClock.
#pragma once

#include "engine/platform/task.h"

class TClock;

class TAnimTask : public TTask {
 public:
  // A new task is due at once.
  explicit TAnimTask(TClock* clock = nullptr);

  bool Ready(int pass) override;
  bool DoTask() override;
  // The work itself; false ends the task.
  virtual bool Animate() = 0;

  int Now() const;
  void Schedule(int delay, bool repeat, bool fromNow, bool catchUp);
  // -1 when not scheduled, else how late it is (negative before due).
  int TimePastDue() const;
  void Stop();
  void SetRunInDrawPass(bool on) { mRunInDrawPass = on; }
  void SetClock(TClock* clock);

  int GetNextDue() const { return mNextDue; }
  int GetPeriod() const { return mPeriod; }

 private:
  // Later than this, a task resynchronises instead of catching up.
  static constexpr int kCatchUpLimit = 1000;

  // Whether catching up goes on: the due time still lies before `now`.
  bool StillLate(int now) const;

  bool mRunInDrawPass = false;
  int mNextDue = -1;
  int mPeriod = 0;
  bool mFromNow = false;
  bool mCatchUp = false;
  TClock* mClock;  // not owned; null: the platform time
};
