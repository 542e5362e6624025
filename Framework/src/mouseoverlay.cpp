/*
 * Turns pointer movement into a Lua particle trail drawn over an 800 x 600 window. The constructor
 * registers a task with the platform, and each Draw marks a frame as pending. On its next run in a
 * draw pass, the task feeds the position recorded in the settings to OnMouseMoved and steps the
 * particles by the clock's delta, once per drawn frame. The script loads on the first real
 * movement. The destructor either deletes a task that was never registered or cuts it loose so
 * that it ends itself.
 */
#include "Framework/src/mouseoverlay.h"

#include <cmath>
#include <cstdio>

#include "Framework/src/deltatime.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/settings.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/platform.h"
#include "engine/script/script.h"

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

}  // namespace

TWindow* MouseOverlay::Create() { return new MouseOverlay; }

MouseOverlay::MouseOverlay() : mTask(new MouseOverlayTask(this)) {
  // Starting from the recorded position means a first update at an unchanged pointer feeds nothing
  // to the script.
  if (const TSettings* settings = TSettings::Instance()) {
    mLastX = settings->mouseX;
    mLastY = settings->mouseY;
  }
  mMouseVector.width = 2;
  SetPosition(0, 0);
  SetSize(kScreenWidth, kScreenHeight);
  // Built on the renderer declared before it, so it goes first.
  mParticleSystem = std::make_shared<TLuaParticleSystem>(&mRenderer);
  if (TPlatform* platform = TPlatform::GetInstance()) {
    platform->AddTask(mTask);
    mTaskAdded = true;
  }
}

MouseOverlay::~MouseOverlay() {
  // The task belongs to the platform's list: it is told to end itself there.
  // A list that went first deleted it already.
  TPlatform* platform = TPlatform::GetInstance();
  // A task the platform never took has no other owner.
  if (!mTaskAdded) {
    delete mTask;
  } else if (platform && platform->GetTaskList()->Contains(mTask)) {
    // A null overlay makes Animate return false, so the list drops the task on its next run.
    mTask->overlay = nullptr;
  }
  mTask = nullptr;
  mMouseVector.name = TStr();
  mParticleTexture.reset();
  mParticleSystem.reset();
}

void MouseOverlay::SetTexture(const TTexturePtr& texture) {
  mParticleTexture = texture;
  mRenderer.SetTexture(texture);
}

void MouseOverlay::LoadParticles() {
  if (mLoaded) return;
  // The flag is set before loading, so a script that fails to load is not retried on every move.
  mLoaded = true;
  mParticleSystem->BindFunction("dMouse", &mMouseVector);
  mParticleSystem->Load("particles/mouse.lua");
}

void MouseOverlay::OnMouseMoved(int x, int y) {
  if ((x == mLastX && y == mLastY) || mFrozen) return;
  LoadParticles();
  mMouseVector.value = TVec4(static_cast<float>(x), static_cast<float>(y), 0, 0);
  TScript* script = mParticleSystem->GetScript();
  if (script) script->DoLuaString("gActive = true;");
  // How far the pointer moved, as the difference of its distances from the
  // window's origin.
  const double distance =
      std::fabs(std::hypot(static_cast<double>(x), static_cast<double>(y)) -
                std::hypot(static_cast<double>(mLastX), static_cast<double>(mLastY)));
  if (script) {
    char text[64];
    // %f writes six decimals; moving from (300, 400) to (400, 300) gives "gDistance = 0.000000",
    // since both points lie 500 from the origin.
    std::snprintf(text, sizeof(text), "gDistance = %f", distance);
    script->DoLuaString(text);
  }
  mLastX = x;
  mLastY = y;
}

void MouseOverlay::StepParticles(int elapsed) {
  // A 150 ms frame feeds the pointer but is not stepped, while a 99 ms frame is.
  if (elapsed < kMaxStepMs) mParticleSystem->Update(elapsed);
}

void MouseOverlay::Draw() {
  {
    End2dScope block;
    // The braces end the 2D scope before the task is released.
    if (Begin2dUnlessOpen(block)) mParticleSystem->Draw(TVec3(0, 0, 0));
  }
  // This lets the task step exactly once more; a hidden overlay is not drawn, so its steps stop
  // after one.
  if (mTask) mTask->framePending = true;
}

// The task must run in the draw pass so that stepping follows the frames actually drawn.
MouseOverlay::MouseOverlayTask::MouseOverlayTask(MouseOverlay* owner) : overlay(owner) { SetRunInDrawPass(true); }

bool MouseOverlay::MouseOverlayTask::Animate() {
  if (!overlay) return false;  // its overlay is gone
  const DeltaTime* clock = DeltaTime::Instance();
  // Returning true keeps the task listed while it waits for a drawn, focused frame.
  if (!framePending || !clock || !clock->GetFocus()) return true;
  if (const TSettings* settings = TSettings::Instance()) overlay->OnMouseMoved(settings->mouseX, settings->mouseY);
  overlay->StepParticles(clock->GetDelta());
  framePending = false;
  return true;
}
