// The shop minigames over the scene: opening the selected one (the chooser
// in the first place of the list), watching it until it reports finished,
// and the scene's menu, which is off while a minigame is open.
#include <algorithm>

#include "Framework/src/button.h"
#include "Framework/src/audio/playlist.h"
#include "Framework/src/reporterror.h"
#include "game/scenes/gameplay.h"
#include "game/scenes/gameplayhud.h"
#include "game/scenes/minigame.h"

namespace {

Minigame* AsMinigameWindow(TWindow* window) {
  return window && window->IsKindOf(Minigame::ClassId()) ? static_cast<Minigame*>(window) : nullptr;
}

}  // namespace

bool GamePlay::HasItemsLeft() const {
  return std::any_of(mSearch.mItems.begin(), mSearch.mItems.end(),
                     [](const GamePlayItemPtr& item) { return item->active && !item->found; });
}

void GamePlay::MinigameSelect(int index) {
  if (index < 0 || static_cast<size_t>(index) >= mMinigames.mWindows.size()) {
    ReportError(TStr::Format("no minigame %d", index), "gameplay", 1900, false);
    return;
  }
  mMinigames.mSelected = index;
}

void GamePlay::ShowMinigame() {
  if (!mHud || mVisit.mProgress.sceneMode != kModePlaying) return;
  const bool fromTutorial = mSceneState == kTutorial && mTutorials.mCurrent == "tutorial_minigame";
  if (mSceneState != kPlay && !fromTutorial) return;
  // A won game fills a meter: with every meter full, or nothing left to
  // hint at, there is nothing to play for.
  if (!HasItemsLeft() || !mHud->FindMeterForMinigame()) return;
  const size_t index = static_cast<size_t>(std::max(0, mMinigames.mSelected));
  Minigame* game = index < mMinigames.mWindows.size() ? AsMinigameWindow(mMinigames.mWindows[index]) : nullptr;
  if (!game) {
    ReportError(TStr::Format("minigame %d is no minigame window", mMinigames.mSelected), "gameplay", 1920, false);
    return;
  }
  if (fromTutorial) {
    HideShownTutorial();
  } else {
    MarkTutorialSeen("tutorial_minigame");
  }
  PauseSceneTweens();
  mMinigames.mCurrent = index;
  mVisit.mProgress.sceneMode = kModeMinigame;
  game->Open();
  SetMenuEnabled(false);
  // The chooser fades the scene's music; the game it then opens does not
  // fade it again.
  if (index == 0 && mAudio.mPlaylist)
    mAudio.mPlaylist->FadeTo(1.0f, 0.0f, static_cast<uint32_t>(std::max(0, mLooks.musicFadeTime)));
}

void GamePlay::WatchMinigame() {
  Minigame* game = CurrentMinigame();
  if (game && !game->IsFinished()) return;
  // The chooser closed with a game selected: that game opens at once.
  if (game && mMinigames.mCurrent == 0 && mMinigames.mSelected != 0) {
    mVisit.mProgress.sceneMode = kModePlaying;
    ShowMinigame();
    mMinigames.mSelected = 0;
    if (mVisit.mProgress.sceneMode == kModeMinigame) return;
  }
  // A game ended (or the chooser closed with nothing chosen): back to the
  // scene. The selection goes too, so the next opening is the chooser's.
  SetMenuEnabled(true);
  mHud->EnableButtons(true);
  if (mAudio.mPlaylist) mAudio.mPlaylist->FadeTo(0.0f, 1.0f, static_cast<uint32_t>(std::max(0, mLooks.musicFadeTime)));
  mVisit.mProgress.sceneMode = kModePlaying;
  mMinigames.mCurrent = 0;
  mMinigames.mSelected = 0;
  ResumeSceneTweens();
  // The meter a won game filled is kept at once.
  SaveProgress();
}

void GamePlay::SetMenuEnabled(bool on) {
  if (!mHud || on == mHud->IsMenuEnabled()) return;
  mHud->SetMenuEnabled(on);
  if (Button* menu = mHud->GetMenuButton()) menu->SetEnabled(on);
  // The minigame button also needs a meter with room, which the HUD knows.
  mHud->UpdateMinigameButton(on && mHud->AreButtonsEnabled());
}
