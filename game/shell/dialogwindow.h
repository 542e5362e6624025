// DialogWindow: the game's modal dialog that hands a text back to the
// script that opened it. It shows a centred dialog picture with the
// children its description makes, may add an animated hologram, and comes
// and goes with a perspective effect: the whole dialog, captured into a
// texture, is drawn as a quad whose top and bottom edges travel between
// start and end corners in three dimensions.
//
// The answer: a child's script calls "WindowReturn" with a text; the dialog
// plays its closing effect and then, in the window script, calls
// ModalReturn with that text and CloseWindow, so the opening script gets
// the text as the modal's return value.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/sprite.h"
#include "engine/platform/str.h"
#include "engine/platform/task.h"
#include "engine/script/luabinding.h"
#include "engine/ui/window.h"
#include "engine/ui/windowmanager.h"

// What a dialog's description says, read by PostInit.
struct DialogWindowLooks {
  // A corner of the quad in three dimensions.
  struct Corner {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
  };
  TStr image;
  // The quad's upper and lower edges come from the start corners to the
  // end corners, and go back.
  Corner startUL;
  Corner endUL;
  Corner startLL;
  Corner endLL;
  int transitionTime = 0;
  TStr soundIn;
  TStr soundOut;
  // The animated picture, and its place from the picture's top-left corner.
  TStr hologram;
  double hologramX = 0;
  double hologramY = 0;
  double hologramWidth = 0;
  double hologramHeight = 0;
  float hologramFrameSpeed = 0;
  bool skipIntro = false;
};

class DialogWindow : public TWindow {
  QX_CLASS(DialogWindow, TWindow)

 public:
  enum State { kOpening = 0, kShown = 1, kClosing = 2, kWaiting = 3 };
  static constexpr float kEasing = -0.5f;

  using Corner = DialogWindowLooks::Corner;

  // Binds "WindowReturn" to this dialog and listens for closed modals and
  // display restores.
  DialogWindow();
  ~DialogWindow() override;
  static TWindow* Create();

  void PostInit(TWindowStyle* style) override;
  void Draw() override;
  bool Update() override;

  // The script function: keeps the answer and starts the closing effect.
  void WindowReturn(TStr value);

  int GetState() const { return mState; }
  TStr GetReturnValue() const { return mReturnValue; }
  bool IsSnapshotNeeded() const { return mSnapshotNeeded; }
  const TTexturePtr& GetSnapshot() const { return mSnapshot; }
  const TSpritePtr& GetPicture() const { return mPicture; }
  const TVertex* GetQuad() const { return mQuad; }
  int GetCallbackCount() const { return static_cast<int>(mCallbacks.size()); }

 private:
  // Told when an edge's tween ends: id 0 the opening, id 1 the closing.
  class AnimationComplete : public TM_CallBack {
   public:
    AnimationComplete(DialogWindow* dialog, int id) : mDialog(dialog), mId(id) {}
    void OnComplete(TM_Transform* target) override;
    bool IsFired() const { return mFired; }

   private:
    DialogWindow* mDialog;
    int mId;
    bool mFired = false;
  };

  // A dialog opened from this one took "WindowReturn"; when it has closed
  // and this dialog's modal is on top again, the function comes back here.
  class ExitMessage : public TMessageListener {
   public:
    explicit ExitMessage(DialogWindow* dialog) : mDialog(dialog) {}
    bool OnMessage(TMessage* message) override;

   private:
    DialogWindow* mDialog;
  };

  // After the display re-created its textures the capture is made again.
  class TextureRefreshListener : public TTask {
   public:
    explicit TextureRefreshListener(DialogWindow* dialog) : mDialog(dialog) {}
    bool DoTask() override;

   private:
    DialogWindow* mDialog;
  };

  void BindWindowReturn();
  void AddHologram();
  void AnimateIn();
  void AnimateOut();
  void ReturnToScript();
  bool RenderSnapshot();
  // Tweens one edge from (z, y) of `from` to those of `to`.
  void MoveEdge(TM_Transform* edge, const Corner& from, const Corner& to);
  // The callback of a new effect, kept until it has fired.
  void WatchUpperEdge(int id);
  // Remembers which children are shown and hides them all.
  void HideChildren();
  void RestoreChildren();
  void RebuildQuad();
  void DrawPicture();
  void DrawQuad();

  bool mSnapshotNeeded = false;
  TStr mReturnValue;
  ExitMessage* mExitListener;
  bool mExitListenerRegistered = false;
  TSpritePtr mPicture;
  int mState = kWaiting;
  TStr mSoundIn;
  TStr mSoundOut;
  std::vector<std::shared_ptr<AnimationComplete>> mCallbacks;
  std::vector<bool> mChildShown;
  bool mCaptureMode = false;
  TVertex mQuad[4];
  static constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};
  TTexturePtr mSnapshot;
  DialogWindowLooks mLooks;
  TDrawSpec mUpperSpec;
  TDrawSpec mLowerSpec;
  TM_Transform mUpperEdge;
  TM_Transform mLowerEdge;
  TextureRefreshListener mRefreshListener;
  TLuaBindings mBindings;
};
