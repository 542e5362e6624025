#include "Framework/src/deltatime.h"

#include <algorithm>

#include "Framework/src/audiomanager.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/transformmanager.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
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
  // Next step (window system): walk the children of the top modal window
  // (TWindowManager::GetTopModal) with each parent's Update before its
  // children's; skipped without a modal window.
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
    // Next step (window system): post TMessage {kFocusLostMessage, "", no
    // window} through TWindowManager::PostMessage, so screens open their
    // pause menu.
    return true;
  }
  if (mFocusLost) {
    if (TransformManager* tweens = TransformManager::Instance()) tweens->Resume(nullptr);
    if (AudioManager* audio = AudioManager::Instance()) audio->Resume("");
    mFocusLost = false;
    // Next step (window system): post TMessage {kFocusRegainedMessage, "",
    // no window}.
  }
  return false;
}

void DeltaTime::RefreshAndInvalidate() {
  TPlatform* platform = TPlatform::GetInstance();
  TWindowManager* windows = platform ? platform->GetWindowManager() : nullptr;
  if (mRefresh) {
    mRefresh = false;
    // Next step (window system): walk the root window's children, calling
    // GameWindow::CreateTextures on each game window; one that answers false
    // sets mRefresh again, and the screen is then not invalidated here.
  }
  if (!mRefresh && windows) windows->Invalidate();
}

bool DeltaTime::TextureRefreshListener::DoTask() {
  if (DeltaTime* clock = DeltaTime::Instance()) clock->mRefresh = true;
  return true;
}
