// Minigame: the common base of the shop minigames, windows that live hidden
// inside the scene screen. This holds what the scene screen calls on them:
// pausing and resuming with the scene, and rendering the window into its
// snapshot texture when the display's textures are made again. The games,
// their opening and closing and their rewards build on it.
#pragma once

#include <cstdint>
#include <vector>

#include "Framework/src/transformmanager.h"
#include "engine/graphics/sprite.h"
#include "engine/platform/str.h"
#include "engine/ui/window.h"

class Minigame : public TWindow {
  QX_CLASS(Minigame, TWindow)

 public:
  // The core sounds, in their order.
  enum CoreSound { kEnter = 0, kExit, kIncorrect, kFail, kSuccess, kHint, kHintPop, kCoreSoundCount };

  Minigame();
  ~Minigame() override;

  // Holds the scrim and snapshot tweens and the music and the sounds of
  // opening, closing and the result; Resume undoes it.
  virtual void Pause();
  virtual void Resume();
  // Renders the shown window into the snapshot texture; true when done or
  // when the window is hidden, false to be asked again.
  virtual bool RenderSnapshot();

  bool IsPaused() const { return mPaused != 0; }
  bool IsRenderingSnapshot() const { return mRenderingSnapshot != 0; }
  const TSpritePtr& GetSnapshot() const { return mSnapshot; }
  // Shows or hides every window of the control list.
  void EnableControls(bool on);

 protected:
  TSpritePtr mScrim;
  TM_Transform mScrimTarget;
  TSpritePtr mSnapshot;
  TM_Transform mSnapshotTarget;
  // Windows shown and hidden together (the game's controls and "close").
  std::vector<TWindow*> mControls;
  TStr mMusic;
  TStr mCoreSounds[kCoreSoundCount];
  uint8_t mPaused = 0;
  uint8_t mRenderingSnapshot = 0;
  uint8_t mTutorialShowing = 0;
};
