// MouseOverlay: a full-screen overlay window that runs the particle script
// "particles/mouse.lua" as a trail behind the mouse pointer. It hands the
// pointer position to the script as the vector "dMouse" and tells it how far
// the pointer moved ("gActive", "gDistance"). Its task advances the
// particles once per drawn frame, so that the trail moves with what is seen.
// The game shows it through a subclass that gives the particles their
// picture; it is never made by name.
#pragma once

#include <cstdint>
#include <memory>

#include "Framework/src/particlevector.h"
#include "engine/graphics/particles/2dparticlerenderer.h"
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/graphics/texture.h"
#include "engine/platform/animtask.h"
#include "engine/ui/window.h"

class MouseOverlay : public TWindow {
  QX_CLASS(MouseOverlay, TWindow)

 public:
  // Advances the overlay's particles in the draw pass of a frame that the
  // overlay has drawn. Owned by the platform's task list; an overlay that
  // goes first leaves it without one, and it then ends itself.
  class MouseOverlayTask : public TAnimTask {
   public:
    explicit MouseOverlayTask(MouseOverlay* owner);
    bool Animate() override;

    MouseOverlay* overlay;
    bool framePending = true;
  };

  // Frames longer than this do not advance the particles, so that a stall
  // does not come out as a burst.
  static constexpr int kMaxStepMs = 100;

  static TWindow* Create();

  // Covers the 800 x 600 screen; the last mouse position is the one the
  // settings recorded. Adds its task to the platform's task list.
  MouseOverlay();
  ~MouseOverlay() override;

  // The particles, inside a 2D block; then the task may step them again.
  void Draw() override;
  // Advances the particles by `elapsed` ms (skipped from kMaxStepMs on).
  virtual void StepParticles(int elapsed);
  // Binds "dMouse" and loads the particle script, the first time only.
  // Subclasses add their own set-up before calling it.
  virtual void LoadParticles();
  // Feeds a pointer position to the script; nothing when it did not move or
  // while frozen.
  void OnMouseMoved(int x, int y);

  void SetTexture(const TTexturePtr& texture);
  const TTexturePtr& GetTexture() const { return mParticleTexture; }
  const std::shared_ptr<TLuaParticleSystem>& GetParticleSystem() const { return mParticleSystem; }
  T2dParticleRenderer* GetRenderer() { return &mRenderer; }
  MouseOverlayTask* GetTask() const { return mTask; }
  const ParticleVector& GetMouseVector() const { return mMouseVector; }
  // The scene freezes the trail while its penalty cursor shows.
  void SetFrozen(bool frozen) { mFrozen = frozen; }
  bool IsFrozen() const { return mFrozen; }
  bool IsLoaded() const { return mLoaded; }
  int GetLastX() const { return mLastX; }
  int GetLastY() const { return mLastY; }

 protected:
  void SetLoaded(bool loaded) { mLoaded = loaded; }

 private:
  T2dParticleRenderer mRenderer;
  std::shared_ptr<TLuaParticleSystem> mParticleSystem;
  TTexturePtr mParticleTexture;
  MouseOverlayTask* mTask;
  bool mTaskAdded = false;
  int32_t mLastX = 0;
  int32_t mLastY = 0;
  ParticleVector mMouseVector;
  bool mFrozen = false;
  bool mLoaded = false;
};
