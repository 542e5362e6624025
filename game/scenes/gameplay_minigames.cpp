// The shop minigames over the scene: opening the selected one (the chooser
// in the first place of the list), watching it until it reports finished,
// and the scene's menu, which is off while a minigame is open.
#include <algorithm>

#include "Framework/src/button.h"
#include "Framework/src/playlist.h"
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
  return std::any_of(mItems.begin(), mItems.end(), [](const GamePlayItemPtr& item) { return item->active && !item->found; });
}

void GamePlay::MinigameSelect(int index) {
  if (index < 0 || static_cast<size_t>(index) >= mMinigames.size()) {
    ReportError(TStr::Format("no minigame %d", index), "gameplay", 1900, false);
    return;
  }
  mSelectedMinigame = index;
}

void GamePlay::ShowMinigame() {
  if (!mHud || mProgress.sceneMode != kModePlaying) return;
  const bool fromTutorial = mSceneState == kTutorial && mCurrentTutorial == "tutorial_minigame";
  if (mSceneState != kPlay && !fromTutorial) return;
  // A won game fills a meter: with every meter full, or nothing left to
  // hint at, there is nothing to play for.
  if (!HasItemsLeft() || !mHud->FindMeterForMinigame()) return;
  const size_t index = static_cast<size_t>(std::max(0, mSelectedMinigame));
  Minigame* game = index < mMinigames.size() ? AsMinigameWindow(mMinigames[index]) : nullptr;
  if (!game) {
    ReportError(TStr::Format("minigame %d is no minigame window", mSelectedMinigame), "gameplay", 1920, false);
    return;
  }
  if (fromTutorial) {
    HideShownTutorial();
  } else {
    MarkTutorialSeen("tutorial_minigame");
  }
  PauseSceneTweens();
  mCurrentMinigame = index;
  mProgress.sceneMode = kModeMinigame;
  game->Open();
  SetMenuEnabled(false);
  // The chooser fades the scene's music; the game it then opens does not
  // fade it again.
  if (index == 0 && mPlaylist) mPlaylist->FadeTo(1.0f, 0.0f, static_cast<uint32_t>(std::max(0, mMusicFadeTime)));
}

void GamePlay::WatchMinigame() {
  Minigame* game = CurrentMinigame();
  if (game && !game->IsFinished()) return;
  // The chooser closed with a game selected: that game opens at once.
  if (game && mCurrentMinigame == 0 && mSelectedMinigame != 0) {
    mProgress.sceneMode = kModePlaying;
    ShowMinigame();
    mSelectedMinigame = 0;
    if (mProgress.sceneMode == kModeMinigame) return;
  }
  // A game ended (or the chooser closed with nothing chosen): back to the
  // scene. The selection goes too, so the next opening is the chooser's.
  SetMenuEnabled(true);
  mHud->EnableButtons(true);
  if (mPlaylist) mPlaylist->FadeTo(0.0f, 1.0f, static_cast<uint32_t>(std::max(0, mMusicFadeTime)));
  mProgress.sceneMode = kModePlaying;
  mCurrentMinigame = 0;
  mSelectedMinigame = 0;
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
