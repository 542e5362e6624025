// Interruptions of the search: character dialogs that fire when an item or
// a share of the items has been found, and the scene tutorials (intro,
// hint, minigame, quick find), each shown once per player.
#include <algorithm>

#include "Framework/src/characterdialogcontroller.h"
#include "Framework/src/audio/playlist.h"
#include "Framework/src/reporterror.h"
#include "game/scenes/gameplay.h"
#include "game/scenes/gameplayhud.h"
#include "game/scenes/tutorial.h"

// --- Dialog triggers -----------------------------------------------------------

bool GamePlay::IsDialogTriggerDue(const DialogInfo& trigger, const TStr& foundName, float foundFraction) const {
  if (trigger.used) return false;
  if (foundName.IsEmpty()) return trigger.percentage != -1.0f && trigger.percentage <= foundFraction;
  return foundName == trigger.itemprereq;
}

bool GamePlay::CheckDialogTriggers() {
  if (!mDialogs.mController) return false;
  if (std::any_of(mSearch.mItems.begin(), mSearch.mItems.end(),
                  [](const GamePlayItemPtr& item) { return item->collecting; })) {
    return false;
  }
  // The oldest find still waiting to be struck: finds close together fire
  // their dialogs one after the other.
  const TStr foundName = mSearch.mFoundNames.empty() ? TStr() : mSearch.mFoundNames.front();
  DialogInfo* fire = nullptr;
  for (const DialogInfoPtr& trigger : mDialogs.mTriggers) {
    if (trigger->used) continue;
    const bool due = foundName.IsEmpty() ? trigger->percentage <= 0.0f && trigger->percentage != -1.0f
                                         : foundName == trigger->itemprereq;
    if (due) {
      fire = trigger.get();
      break;
    }
  }
  if (!fire) {
    const auto found = std::count_if(mSearch.mItems.begin(), mSearch.mItems.end(),
                                     [](const GamePlayItemPtr& item) { return item->found && !item->removed; });
    // A visit asking for no items has nothing to share out.
    const float fraction =
        mLooks.itemCount > 0 ? static_cast<float>(found) / static_cast<float>(mLooks.itemCount) : 0.0f;
    for (const DialogInfoPtr& trigger : mDialogs.mTriggers) {
      if (IsDialogTriggerDue(*trigger, TStr(), fraction)) {
        fire = trigger.get();
        break;
      }
    }
  }
  if (!fire) return false;
  fire->used = 1;
  return StartDialog(fire->name);
}

bool GamePlay::StartDialog(TStr name) {
  if (!mDialogs.mController) return false;
  // The controller never reports the end of a line it does not have: the
  // scene would wait in the dialog state for good.
  if (!mDialogs.mController->Find(name)) {
    ReportError(TStr::Format("dialog not found: %s", name.CStr()), "gameplay", 1910, false);
    return false;
  }
  mDialogs.mController->Show(name, NewAnimationComplete(kDialogEnded));
  if (mAudio.mPlaylist)
    mAudio.mPlaylist->FadeTo(1.0f, mLooks.fadeVolume, static_cast<uint32_t>(std::max(0, mLooks.fadeTime)));
  mSceneState = kDialog;
  PauseSceneTweens();
  mHud->EnableButtons(false);
  return true;
}

// --- Scene tutorials -------------------------------------------------------------

bool GamePlay::ShowSceneTutorial(TStr name) {
  // A tutorial seen on an earlier visit removed itself when the scene was
  // built: no window is the answer then.
  Tutorial* tutorial = Tutorial::Find(this, name);
  if (!tutorial || Tutorial::IsIndexSeen(tutorial->GetIndex())) return false;
  tutorial->Show(NewAnimationComplete(kTutorialHidden));
  mSceneState = kTutorial;
  mTutorials.mCurrent = name;
  mHud->EnableButtons(false);
  return true;
}

void GamePlay::MarkTutorialSeen(TStr name) {
  if (Tutorial* tutorial = Tutorial::Find(this, name)) tutorial->MarkSeen();
}

void GamePlay::HideShownTutorial() {
  if (mTutorials.mCurrent.IsEmpty()) return;
  if (Tutorial* tutorial = Tutorial::Find(this, mTutorials.mCurrent)) tutorial->HideTutorial(true);
}

void GamePlay::OnTutorialHidden() {
  if (mSceneState == kTutorial) mSceneState = kPlay;
  // A find started by the click that hid the tutorial checks when it ends;
  // checking now would end its animation's state early.
  if (mSceneState != kFinding) mCheckPending = 1;
  const TStr hidden = mTutorials.mCurrent;
  mTutorials.mCurrent = TStr();
  if (hidden == "tutorial_quickfind") ResumeGame();
}

void GamePlay::UpdateIdleTutorials(uint32_t delta) {
  // Idle means playing with no hint out; the time is only counted, and a
  // tutorial only shown, then (a tutorial over a find or a dialog would
  // take over that state).
  if (mSceneState != kPlay || mHints.mTarget) {
    mTutorials.mHintIdleTime = 0;
    mTutorials.mMinigameIdleTime = 0;
  } else if (mTutorials.mHintIdleTime > static_cast<uint32_t>(mLooks.tutorialHintWait)) {
    ShowSceneTutorial("tutorial_hint");
    mHud->EnableButtons(true);
    mTutorials.mHintIdleTime = 0;
  } else if (mTutorials.mMinigameIdleTime > static_cast<uint32_t>(mLooks.tutorialMinigameWait)) {
    ShowSceneTutorial("tutorial_minigame");
    mHud->EnableButtons(true);
    mTutorials.mMinigameIdleTime = 0;
  } else {
    mTutorials.mHintIdleTime += delta;
    if (!mHud->HasFullMeter()) mTutorials.mMinigameIdleTime += delta;
  }
}
