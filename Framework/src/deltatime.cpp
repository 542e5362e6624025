#include "Framework/src/deltatime.h"

#include <algorithm>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/gamewindow.h"
#include "Framework/src/tween/transformmanager.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/script/message.h"
#include "engine/ui/windowmanager.h"

DeltaTime::DeltaTime() {
  mNow = mLast = static_cast<uint32_t>(Now());
  // An ActiveX host owns the focus question: the game then never pauses.
  mActiveX = GetConfig("activex", "").ToInt() > 0;
  mAppActive = mActiveX;
  Stop();
  Schedule(kTickMs, true, true, false);
  mBindings.SetState(GetGameScriptState());
  if (mBindings.GetState()) mBindings.BindMember("GetFocus", this, &DeltaTime::GetFocus);
  if (TPlatform* platform = TPlatform::GetInstance()) platform->AddRestoreTask(&mRefreshListener);
}

DeltaTime::~DeltaTime() {
  if (TPlatform* platform = TPlatform::GetInstance()) platform->RemoveRestoreTask(&mRefreshListener);
}

void DeltaTime::AddToUpdateList(SingletonBase* object, bool paused) { mUpdateList.push_back({paused, object}); }

void DeltaTime::SetPaused(SingletonBase* object, bool paused) {
  auto it = std::find_if(mUpdateList.begin(), mUpdateList.end(), [object](const Entry& e) { return e.object == object; });
  if (it != mUpdateList.end()) it->paused = paused;
}

bool DeltaTime::IsPaused(const SingletonBase* object) const {
  auto it = std::find_if(mUpdateList.begin(), mUpdateList.end(), [object](const Entry& e) { return e.object == object; });
  return it == mUpdateList.end() || it->paused;
}

void DeltaTime::RestartFrame() {
  mNow = static_cast<uint32_t>(Now());
  mDelta = 0;
}

uint32_t DeltaTime::FrameNow() {
  DeltaTime* clock = Instance();
  return clock ? clock->mNow : 0;
}

bool DeltaTime::Animate() {
  // The clock moves on every tick, also while the focus is away, so the
  // first tick after its return has an ordinary delta.
  const uint32_t t = static_cast<uint32_t>(Now());
  mDelta = static_cast<int32_t>(t - mLast);
  mNow = t;
  mLast = t;
  if (!mActiveX && WatchFocus()) return true;
  RefreshAndInvalidate();
  // Every window below the top modal, each parent before its children; the
  // top modal itself is left to its own task.
  TWindowManager* windows = GetWindowManager();
  if (TWindow* top = windows ? windows->GetTopModal() : nullptr) {
    WindowUpdate walker;
    top->ForEachChild(&walker, false);
  }
  // A manager may pause or unpause entries not yet visited in this pass.
  for (size_t i = 0; i < mUpdateList.size(); ++i) {
    if (!mUpdateList[i].paused) mUpdateList[i].object->Update();
  }
  return true;
}

bool DeltaTime::WatchFocus() {
  TPlatform* platform = TPlatform::GetInstance();
  mAppActive = platform && platform->IsForeground();
  if (!mAppActive) {
    if (mFocusLost) return true;
    if (TransformManager* tweens = TransformManager::Instance()) tweens->Pause(nullptr);
    if (AudioManager* audio = AudioManager::Instance()) audio->Pause("");
    mFocusLost = true;
    // Screens open their pause menu on it.
    Post(kFocusLostMessage);
    return true;
  }
  if (mFocusLost) {
    if (TransformManager* tweens = TransformManager::Instance()) tweens->Resume(nullptr);
    if (AudioManager* audio = AudioManager::Instance()) audio->Resume("");
    mFocusLost = false;
    Post(kFocusRegainedMessage);
  }
  return false;
}

void DeltaTime::RefreshAndInvalidate() {
  TPlatform* platform = TPlatform::GetInstance();
  TWindowManager* windows = platform ? platform->GetWindowManager() : nullptr;
  if (mRefresh) {
    mRefresh = false;
    // A game window that cannot rebuild yet asks again: the flag is set
    // once more and the screen is not marked for drawing on this tick.
    TWindow* root = windows ? windows->GetRootWindow() : nullptr;
    if (root) {
      CreateTexturesWalker walker(this);
      root->ForEachChild(&walker, false);
    }
  }
  if (!mRefresh && windows) windows->Invalidate();
}

void DeltaTime::Post(int type) {
  if (TWindowManager* windows = GetWindowManager()) windows->PostMessage(new TMessage(type, "", nullptr));
}

bool DeltaTime::WindowUpdate::Visit(TWindow* window) {
  window->Update();
  window->ForEachChild(this, false);
  return true;
}

bool DeltaTime::CreateTexturesWalker::Visit(TWindow* window) {
  GameWindow* game = KindCast<GameWindow>(window);
  if (game && !game->CreateTextures()) mClock->mRefresh = true;
  window->ForEachChild(this, false);
  return true;
}

bool DeltaTime::TextureRefreshListener::DoTask() {
  if (DeltaTime* clock = DeltaTime::Instance()) clock->mRefresh = true;
  return true;
}
