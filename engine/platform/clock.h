// TClock: a pausable millisecond clock over the platform time. It starts
// paused; the first Start begins counting from 0.
#pragma once

class TClock {
 public:
  TClock() = default;
  virtual ~TClock() = default;

  int GetTime() const;
  void SetTime(int t);
  // 0 when it was running or on the first start; otherwise the span it
  // stayed paused, which the clock then skips.
  int Start();
  // True when it was already paused.
  bool Pause();
  void Reset();
  bool IsPaused() const { return mPaused; }

 private:
  bool mPaused = true;
  bool mStarted = false;
  int mStart = 0;
  int mOffset = 0;
  int mFrozen = 0;
  int mPausedTotal = 0;
};
