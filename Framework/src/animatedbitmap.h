// AnimatedBitmap: the game's general-purpose animated picture. A window that
// shows one picture through an animated sprite: an animated texture, or a
// list of image files stepped as frames. On top of the frame animation a
// description can ask for a straight move that repeats after random pauses,
// a spin or a swing, random or alternating opacity, a one-time fade, motion
// along a path file, and child pictures (AnimatedBitmaps themselves) shown
// together, at random or in turn. Moves, turns and fades run on the tweening
// manager through the bitmap's one tween target; everything else advances in
// Update with the frame clock's delta.
//
// Made as the window type "AnimatedBitmap" (PostInit reads the description
// through the window style) or configured from a script table with
// InitFromTable. The motions live in animatedbitmap_motions.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Framework/src/animatedbitmapstate.h"
#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/animatedsprite.h"
#include "engine/graphics/texture.h"
#include "engine/platform/color.h"
#include "engine/platform/random.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"
#include "engine/ui/window.h"
#include "engine/ui/windowmanager.h"

class AudioManager;
class TLuaTable;
class TM_Instruction;

class AnimatedBitmap : public TWindow {
  QX_CLASS(AnimatedBitmap, TWindow)

 public:
  // Frame orders of "animation".
  enum WrapMode { kPlayOnce = 1, kWrap = 2, kNoWrap = 3, kRandom = 4 };
  // How "children" are shown.
  enum ChildAction { kShowAll = 1, kRandomChild = 2, kInTurn = 3 };
  // What the end of the tween target's steps means.
  enum CompletionKind { kMoveDone = 1, kSwingOutDone = 2, kSwingBackDone = 3, kSpinDone = 4, kPathDone = 5 };
  // A frame time so small that the delta never shrinks while whole frame
  // times are taken from it would otherwise keep Update stepping for ever;
  // beyond this many steps in one update the rest of the delta is dropped.
  static constexpr int kMaxFrameStepsPerUpdate = 1000;

  // The creator registered under the window type "AnimatedBitmap".
  static TWindow* Create();

  // An empty picture; listens to the window manager's untargeted messages
  // so that it pauses while its screen is covered.
  AnimatedBitmap();
  ~AnimatedBitmap() override;

  // The description through the window style, as InitFromTable reads a
  // table, without "name", "tint" and "layer".
  void PostInit(TWindowStyle* style) override;
  void Draw() override;
  // The per-frame work; always true.
  bool Update() override;

  // Configures the bitmap from a description table.
  void InitFromTable(TLuaTable& table);
  // Sets the picture and its placement.
  void LoadImage(TStr image, int x, int y, int flags, float frameSpeed, TStr animation, bool crossfade, int xcenter,
                 int ycenter, bool overlayFade, TStr name, TColor tint, int layer);
  // The children and the picture under `parent`.
  void DrawLayers(const TDrawSpec& parent);

  // Freeze and thaw the sounds, the frames and the tweens.
  void Pause();
  void Resume();
  // Places the picture at (x, y); a configured move repeats relative to it.
  void SetOffset(int x, int y);

  // The motions' sub-tables; each starts what it asks for.
  void ReadMove(TLuaTable& table);
  void ReadRotate(TLuaTable& table);
  void ReadAlpha(TLuaTable& table);
  void ReadFade(TLuaTable& table);
  void ReadPath(TLuaTable& table);
  void ReadChildren(TLuaTable& table);

  // What screens and tests look at.
  const TAnimatedSpritePtr& GetSprite() const { return mSprite; }
  TDrawSpec& GetSpec() { return mSprite->GetSpec(); }
  TVec2 GetPosition() const;
  TM_Transform* GetTransform() { return &mTransform; }
  int GetFrame() const { return mPicture.currentFrame; }
  int GetFrameCount() const;
  const std::vector<TTexturePtr>& GetFrames() const { return mPicture.frames; }
  float GetFrameRemaining() const { return mPicture.frameRemaining; }
  bool IsAnimating() const { return mPicture.animating; }
  bool IsAnimatedTexture() const { return mPicture.animatedTexture; }
  bool HasFrames() const { return mPicture.hasFrames; }
  bool IsPaused() const { return mPaused; }
  bool IsCycleDone() const { return mPicture.cycleDone; }
  int GetWrapMode() const { return mPicture.wrapMode; }
  const std::vector<std::shared_ptr<AnimatedBitmap>>& GetChildren() const { return mChildren.list; }
  AnimatedBitmap* GetCurrentChild() const;
  TRandom& GetRandom() { return mRandom; }

 private:
  class AnimationComplete : public TM_CallBack {
   public:
    explicit AnimationComplete(AnimatedBitmap* owner) : mOwner(owner) {}
    void OnComplete(TM_Transform* target) override;
    int kind = 0;

   private:
    AnimatedBitmap* mOwner;
  };

  // Pauses the bitmap while another modal covers its own, resumes it when
  // its modal is on top again; never consumes.
  class MessageListener : public TMessageListener {
   public:
    explicit MessageListener(AnimatedBitmap* owner) : mOwner(owner) {}
    bool OnMessage(TMessage* message) override;

   private:
    AnimatedBitmap* mOwner;
  };

  // Frame stepping.
  void StepFrames(int32_t delta);
  void StepOnce();
  // The frame the next step would show, without changing anything.
  int PeekNextFrame() const;
  void ShowFrame(int frame);
  void DrawPicture(const TDrawSpec& parent);
  // Runs when the tween target's steps end.
  void OnAnimationComplete(int kind);
  // Per-frame timers of the motions and the children.
  void UpdateSoundTimers(uint32_t delta);
  void UpdateMove(int32_t delta);
  void UpdateRotation(int32_t delta);
  void UpdateAlpha(int32_t delta);
  void UpdatePath(int32_t delta);
  void UpdateChildren(int32_t delta);
  // One step on the tween target; `kind` 0 leaves the target without a
  // callback, otherwise the completion comes back with that kind.
  void AddTween(TM_Instruction* instruction, int kind);
  void SetCallback(int kind);
  TStr RegisterSound(TStr sound);
  // Calls the audio manager's `action` with each of the motions' sounds.
  void ForEachSound(void (AudioManager::*action)(TStr));
  void PlaySound(TStr key);
  // The sub-tables of a description, in the order they are applied.
  void ReadMotions(const BitmapLooks& looks);

  TM_Transform mTransform;
  TAnimatedSpritePtr mSprite;
  AnimationComplete mAnimationComplete;
  TRandom mRandom;
  MessageListener* mMessageListener;
  bool mListenerRegistered = false;
  bool mPaused = false;
  BitmapFrames mPicture;
  BitmapMove mMove;
  BitmapRotation mRotate;
  BitmapOpacity mOpacity;
  BitmapPath mPath;
  BitmapChildren mChildren;
};
