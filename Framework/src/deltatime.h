// DeltaTime: the game's frame clock. One task on the platform's per-frame
// list, ticking at most every 16 ms: it advances the game's millisecond
// clock, pauses the tweens and sounds while the application has lost the
// focus (resuming them when it returns), marks the screen for drawing and
// runs the per-frame Update of the managers in its update list. Every tween
// and audio fade is timed on its `now`.
#pragma once

#include <cstdint>
#include <vector>

#include "Framework/src/singleton.h"
#include "engine/platform/animtask.h"
#include "engine/script/luabinding.h"
#include "engine/ui/window.h"

class DeltaTime : public TAnimTask, public Singleton<DeltaTime> {
 public:
  static constexpr int kTickMs = 16;
  // Message types posted on the loss and the return of the focus.
  static constexpr int kFocusLostMessage = 1001;
  static constexpr int kFocusRegainedMessage = 1002;

  // Schedules the tick, binds "GetFocus" into the window script and listens
  // for display restores. The game main adds it to the per-frame tasks.
  DeltaTime();
  ~DeltaTime() override;

  // The tick; always true.
  bool Animate() override;

  // Appends {paused, object} to the update list; entries stay while the
  // clock lives.
  void AddToUpdateList(SingletonBase* object, bool paused);
  // The paused flag of the object's entry; nothing when it has none.
  void SetPaused(SingletonBase* object, bool paused);
  bool IsPaused(const SingletonBase* object) const;

  uint32_t GetNow() const { return mNow; }
  int32_t GetDelta() const { return mDelta; }
  // A new screen starts its animations from now: now = the platform time,
  // delta = 0 (the previous tick's time stays).
  void RestartFrame();

  // "GetFocus": false while the loss of the focus is being handled.
  bool GetFocus() const { return mActiveX || !mFocusLost; }
  bool IsRefreshPending() const { return mRefresh; }
  // Windows that draw themselves into textures ask for the texture pass of
  // the next tick.
  void RequestTextureRefresh() { mRefresh = true; }

  // The frame time of the clock, 0 without one.
  static uint32_t FrameNow();

 private:
  struct Entry {
    bool paused;
    SingletonBase* object;
  };

  // Calls Update on every window of the subtree, parents first.
  class WindowUpdate : public TWindowSpider {
   public:
    bool Visit(TWindow* window) override;
  };
  // Asks each game window of the subtree to rebuild its own textures.
  class CreateTexturesWalker : public TWindowSpider {
   public:
    explicit CreateTexturesWalker(DeltaTime* clock) : mClock(clock) {}
    bool Visit(TWindow* window) override;

   private:
    DeltaTime* mClock;
  };

  // Told by the platform after the display's textures were re-created.
  class TextureRefreshListener : public TTask {
   public:
    bool DoTask() override;
  };

  // Pauses the managers on the first tick without the foreground; answers
  // whether the tick stops here.
  bool WatchFocus();
  void RefreshAndInvalidate();
  // Posts a game message without a name or a target.
  static void Post(int type);

  std::vector<Entry> mUpdateList;
  uint32_t mNow = 0;
  int32_t mDelta = 0;
  uint32_t mLast = 0;
  TextureRefreshListener mRefreshListener;
  bool mRefresh = false;
  bool mFocusLost = false;
  bool mActiveX = false;
  bool mAppActive = false;
  TLuaBindings mBindings;
};
