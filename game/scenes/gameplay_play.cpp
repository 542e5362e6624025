// The running scene: states, clicks and misses, finds, the end of the
// level, pausing, messages, drawing and the saved visit.
#include <algorithm>

#include "Framework/src/animatedbitmap.h"
#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/characterdialogcontroller.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/audio/fadeeffect.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/mouseoverlay.h"
#include "Framework/src/particlevector.h"
#include "Framework/src/audio/playlist.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/settings.h"
#include "Framework/src/audio/soundplayadata.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/text/textsprite.h"
#include "engine/platform/platform.h"
#include "engine/platform/prefs/prefs.h"
#include "engine/platform/stringtable.h"
#include "engine/script/script.h"
#include "engine/ui/button.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/stylekeys.h"
#include "engine/ui/windowmanager.h"
#include "game/scenes/gameplay.h"
#include "game/scenes/gameplayhud.h"
#include "game/scenes/gameplaysummary.h"
#include "game/scenes/minigame.h"
#include "game/scenes/playerdata.h"
#include "game/scenes/scenestyle.h"

namespace {

// Easing value passed to every tween this file builds, except the item-text paths, which pass
// 1.0f.
constexpr float kEasing = -0.5f;

// What the style "itemtext" gives a floating text.
struct ItemTextLooks {
  TStyleFont font;
  TStyleFont shadowFont;  // "dsfont"
  // Width and height handed to TTextSprite::Create for both the text and its shadow sprite.
  uint32_t w = 0;
  uint32_t h = 0;
  int flags = 0;
  // Labels looked up through scenestyle::LookUp: quickFind is shown for a quick find, and currency
  // is put in front of the item's price otherwise.
  TStr quickFind;  // string-table labels
  TStr currency;
  // Used as both the x and the y offset of the shadow sprite from the text.
  float shadowSpace = 0.0f;  // "dsspace"
  // Clamped to at least 1 in ItemText's constructor, so 0 or a negative count still gives one
  // sway.
  int waveCount = 0;
};
// ReadStyle fills an ItemTextLooks from the style table through these keys; each font entry
// carries the same report arguments that the constructor passes to ReportError when the style is
// missing.
constexpr TStyleKey<ItemTextLooks> kItemTextKeys[] = {
    StyleNested<&ItemTextLooks::font, kStyleFontKeys>("font", {"fontTable", "gameplay", 133, true}),
    StyleNested<&ItemTextLooks::shadowFont, kStyleFontKeys>("dsfont", {"fontTableDS", "gameplay", 141, true}),
    StyleUnsigned("w", &ItemTextLooks::w),
    StyleUnsigned("h", &ItemTextLooks::h),
    StyleInt("flags", &ItemTextLooks::flags),
    StyleString("quickfind", &ItemTextLooks::quickFind),
    StyleString("currency", &ItemTextLooks::currency),
    StyleFloat("dsspace", &ItemTextLooks::shadowSpace),
    StyleInt("wavecount", &ItemTextLooks::waveCount),
};

// A missing parent, a missing child or a child that is not a TButton does nothing. The focus-loss
// and pause-key handlers use this to open the menu through the button's own command, as a real
// click would.
void PressButton(TWindow* parent, const char* name) {
  TWindow* window = parent ? parent->FindChild(name, -1) : nullptr;
  if (window && window->IsKindOf(TButton::ClassId())) static_cast<TButton*>(window)->DoCommand();
}

// An empty entry (a name the scene did not find) is no minigame.
Minigame* AsMinigame(TWindow* window) {
  // A window of any other kind also gives null.
  return window && window->IsKindOf(Minigame::ClassId()) ? static_cast<Minigame*>(window) : nullptr;
}

}  // namespace

// --- Callbacks ---------------------------------------------------------------

void GamePlay::AnimationComplete::OnComplete(TM_Transform* target) {
  // The callback is cleared before the owner runs, because OnAnimationComplete may put a new
  // callback on the same target (kItemSpun does). Clearing it afterwards would wipe that new one,
  // and the check on `this` keeps a newer callback set elsewhere.
  if (target && target->callback == this) target->callback = nullptr;
  mDone = 1;
  mOwner->OnAnimationComplete(mKind, target);
}

// Each click sound that ends strikes one name, in the order the finds were queued.
void GamePlay::ItemSoundComplete::SoundComplete(boost::shared_ptr<TSoundInstance>, boost::shared_ptr<TSound>) {
  mOwner->StrikeNextFoundName();
}

// mCallbacks owns the callback and the tween target holds only the raw pointer. Update frees the
// callback once it reports done.
GamePlay::AnimationComplete* GamePlay::NewAnimationComplete(int kind) {
  mCallbacks.push_back(AnimationCompletePtr(new AnimationComplete(this, kind)));
  return mCallbacks.back().get();
}

// An empty queue is a no-op, so a sound ending after its name was already struck does nothing.
void GamePlay::StrikeNextFoundName() {
  if (mSearch.mFoundNames.empty()) return;
  if (mHud) mHud->StrikeItem(mSearch.mFoundNames.front(), true);
  mSearch.mFoundNames.pop_front();
}

void GamePlay::StrikeFoundName(const TStr& name) {
  // Its own entry, not the front: an earlier find's sound may still play.
  auto it = std::find(mSearch.mFoundNames.begin(), mSearch.mFoundNames.end(), name);
  if (it == mSearch.mFoundNames.end()) return;
  // Only the first matching entry is removed.
  mSearch.mFoundNames.erase(it);
  if (mHud) mHud->StrikeItem(name, true);
}

void GamePlay::OnAnimationComplete(int kind, TM_Transform* target) {
  switch (kind) {
    case kItemFadedOut: {
      // The fade-out is the item's last step: it is now found and the next Update runs CheckStep,
      // which decides whether the level is complete.
      auto* item = static_cast<GamePlayItem*>(target);
      item->found = 1;
      item->collecting = 0;
      mSceneState = kPlay;
      mCheckPending = 1;
      break;
    }
    case kItemSpun: {
      auto* item = static_cast<GamePlayItem*>(target);
      item->spinning = 0;
      // Spinning ended with the alpha tweened to 0, so the frame and alpha are reset before the
      // item fades and shrinks a second time over itemFadeOutTime.
      item->sprite->SetFrame(GamePlayItem::kHighlightFrame);
      item->sprite->GetSpec().alpha = 1.0f;
      item->callback = NewAnimationComplete(kItemFadedOut);
      // A negative configured time is clamped to 0 rather than wrapping to a huge unsigned
      // duration.
      const uint32_t time = static_cast<uint32_t>(std::max(0, mLooks.itemFadeOutTime));
      AddTweenStep(item, {new TM_Alpha(time, 0, 1.0f, 0.0f, kEasing), new TM_Scale(time, 0, kTweenCurrent, 0.0f, kEasing)});
      break;
    }
    case kItemTextDone:
      static_cast<ItemText*>(target)->done = 1;
      break;
    case kDialogEnded:
      // The check that follows may start the next dialog or end the level. Music returns to
      // fadeVolume, and the scene tweens paused for the dialog resume.
      mSceneState = kPlay;
      mCheckPending = 1;
      if (mAudio.mPlaylist)
        mAudio.mPlaylist->FadeTo(mLooks.fadeVolume, 1.0f, static_cast<uint32_t>(std::max(0, mLooks.fadeTime)));
      ResumeSceneTweens();
      break;
    case kHintImageArrived:
      OnHintImageArrived();
      break;
    case kTutorialHidden:
      OnTutorialHidden();
      break;
    case kHintPartFirstLeg:
      OnHintPartFirstLeg(static_cast<HintPartInfo*>(target));
      break;
    case kHintPartArrived:
      OnHintPartArrived(static_cast<HintPartInfo*>(target));
      break;
    case kPenaltyEnded:
      // A state change made during the penalty is kept; the cursor is restored in every case.
      if (mSceneState == kPenalty) mSceneState = kPlay;
      EndPenaltyCursor();
      break;
    default:
      break;
  }
}

// --- Update ------------------------------------------------------------------

bool GamePlay::Update() {
  // Nothing ages while paused: misses, elapsed time and the quick-find timer all stand still.
  if (mPaused) return GameWindow::Update();
  // A negative frame delta counts as 0, and so does a missing DeltaTime.
  const uint32_t delta = DeltaTime::Instance() ? static_cast<uint32_t>(std::max(0, DeltaTime::Instance()->GetDelta())) : 0;
  // Misses age each frame and drop out once they reach fastClickTime. With a fastClickTime of
  // 1000, a miss aged 980 and a delta of 30 reaches 1010 and is removed. Only misses inside that
  // window count toward the penalty.
  for (uint32_t& age : mPenalty.mRecentMisses) age += delta;
  std::erase_if(mPenalty.mRecentMisses,
                [&](uint32_t age) { return age >= static_cast<uint32_t>(std::max(0, mLooks.fastClickTime)); });
  if (!mSceneTweensPaused) {
    for (const auto& bitmap : mScenery.mBackgrounds) bitmap->Update();
    for (const auto& bitmap : mScenery.mForegrounds) bitmap->Update();
  }
  // Backgrounds above still animate when the scene is not shown; the state machine below needs
  // both the shown state and the HUD.
  if (GetState() != kShown || !mHud) return GameWindow::Update();
  std::erase_if(mCallbacks, [](const AnimationCompletePtr& callback) { return callback->IsDone(); });
  std::erase_if(mSearch.mItemTexts, [](const ItemTextPtr& text) { return text->IsDone(); });
  if (!mSceneTweensPaused) UpdateParticles(delta);
  if (mDialogs.mController) mDialogs.mController->Update();

  // The scene states run in order: kBuilt starts the HUD's entry with its buttons disabled, and
  // kHudEntering or kLevelEnding wait for the HUD to go idle. For kLevelEnding, LevelEnd then runs
  // once.
  if (mSceneState == kBuilt) {
    mHud->SetEnterPosition(0);
    mHud->StartEnter();
    mSceneState = kHudEntering;
    mHud->EnableButtons(false);
  } else if (mSceneState == kHudEntering || mSceneState == kLevelEnding) {
    if (mHud->GetState() == GamePlayHud::kIdle) {
      if (mSceneState == kLevelEnding) LevelEnd();
      mSceneState = kPlay;
    }
  } else if (mVisit.mProgress.sceneMode == kModePlaying) {
    PollHintRequest();
    // Elapsed time also counts during dialogs and tutorials; the quick-find timer does not.
    mVisit.mProgress.elapsedMs += delta;
    if (mSceneState != kDialog && mSceneState != kTutorial)
      mSearch.mQuickFindLeft -= std::min(mSearch.mQuickFindLeft, delta);
    // With no check pending, only the idle tutorials advance. Otherwise a pending find takes
    // priority over the general check.
    if (!mCheckPending) {
      UpdateIdleTutorials(delta);
    } else if (mSearch.mPendingFind) {
      FindStep();
    } else {
      CheckStep();
    }
  } else if (mVisit.mProgress.sceneMode == kModeMinigame) {
    WatchMinigame();
  }
  mHud->TakeHintRequest(true);
  return GameWindow::Update();
}

// --- Clicks ------------------------------------------------------------------

bool GamePlay::OnMouseDown(const TPoint& point) {
  // Clicks are ignored while a find is starting, while the scene is hidden or paused, and outside
  // the playing mode.
  if (mSceneState == kFinding || GetState() != kShown || mPaused || mVisit.mProgress.sceneMode != kModePlaying)
    return false;
  // A click is taken only while no check is pending, so a second click cannot replace mPendingFind
  // before FindStep consumes it.
  if ((mSceneState == kPlay || mSceneState == kTutorial) && !mCheckPending) return HandleClick(point);
  if (mSceneState == kDialog && mDialogs.mController) {
    mDialogs.mController->Skip();
    return true;
  }
  return false;
}

bool GamePlay::HandleClick(const TPoint& point) {
  // Every click counts, hits and tutorial clicks included, which keeps misses no greater than
  // clicks in LevelEnd's accuracy.
  ++mVisit.mProgress.clicks;
  for (const GamePlayItemPtr& item : mSearch.mItems) {
    // During a tutorial only the tutorial's named item can be clicked.
    if (mSceneState == kTutorial && item->name != mLooks.tutorialItemName) continue;
    if (!item->active || item->found || !item->HitTest(point.x, point.y)) continue;
    // The tutorial is hidden before the foreground test, so even a hit that turns out to be
    // blocked hides it.
    if (mSceneState == kTutorial) HideShownTutorial();
    // An item behind a fully opaque part of the foreground cannot be seen.
    const bool blocked =
        std::any_of(mScenery.mForegrounds.begin(), mScenery.mForegrounds.end(), [&](const auto& bitmap) {
          return bitmap->GetSprite() && bitmap->GetSprite()->HitTest(point.x, point.y, TDrawSpec(), 255);
        });
    // A blocked hit does not end the search: a later item in the list under the same point may
    // still be taken.
    if (blocked) continue;
    // The find itself starts in the next Update through FindStep.
    mSearch.mPendingFind = item.get();
    mCheckPending = 1;
    return true;
  }
  // The miss sound also plays during a tutorial, but tutorial misses are neither counted nor aged.
  if (!mAudio.mClickMiss.IsEmpty() && AudioManager::Instance()) AudioManager::Instance()->Play(mAudio.mClickMiss);
  if (mSceneState == kTutorial) return false;
  ++mVisit.mProgress.misses;
  mPenalty.mRecentMisses.push_back(0);
  // With a fastClickAmount of 3, the third miss still inside the fastClickTime window starts the
  // penalty. An amount of 0 or less disables it.
  if (mLooks.fastClickAmount > 0 && mPenalty.mRecentMisses.size() >= static_cast<size_t>(mLooks.fastClickAmount))
    StartFastClickPenalty();
  return false;
}

void GamePlay::StartFastClickPenalty() {
  // The misses are cleared so the next miss does not trigger the penalty again at once.
  mPenalty.mRecentMisses.clear();
  mSceneState = kPenalty;
  StartPenaltyCursor();
  // The pointer transform runs along fastClickPath for fastClickDuration, and its end returns the
  // scene from kPenalty through kPenaltyEnded.
  mPenalty.mPointerTransform.callback = NewAnimationComplete(kPenaltyEnded);
  AddTweenStep(&mPenalty.mPointerTransform,
               {new TM_MovePath(mLooks.fastClickPath, TVec2(0, 0), false, 0.0f,
                                static_cast<uint32_t>(std::max(0, mLooks.fastClickDuration)), 0, kEasing)});
}

void GamePlay::StartPenaltyCursor() {
  // The trail is frozen and the custom cursor hidden; PostDraw draws the penalty cursor at the
  // mouse position instead.
  if (MouseOverlay* mouse = MouseTrail()) mouse->SetFrozen(true);
  if (TPlatform* platform = TPlatform::GetInstance()) platform->ShowCustomCursor(false);
}

void GamePlay::EndPenaltyCursor() {
  // Undoes StartPenaltyCursor. PauseGame calls this, and ResumeGame calls the start again if the
  // scene is still in a penalty.
  if (MouseOverlay* mouse = MouseTrail()) mouse->SetFrozen(false);
  if (TPlatform* platform = TPlatform::GetInstance()) platform->ShowCustomCursor(true);
}

// --- Finds -------------------------------------------------------------------

void GamePlay::FindStep() {
  // HandleClick sets this just before setting mCheckPending, so the pointer is non-null here.
  GamePlayItem* item = mSearch.mPendingFind;
  // A find is quick only while the quick-find timer has time left and the HUD has a meter that can
  // take a part.
  const bool quick = mSearch.mQuickFindLeft > 0 && mHud->FindMeterForPart() != nullptr;
  // The quick-find lesson holds the find (and the scene) until it is read.
  if (quick && ShowSceneTutorial("tutorial_quickfind")) {
    // Music keeps playing. mCheckPending is cleared, but mPendingFind stays set.
    PauseGame(false);
    mCheckPending = 0;
    return;
  }
  // The name is queued before any sound plays, so the sound's end or StrikeFoundName finds it in
  // the queue.
  mSearch.mFoundNames.push_back(item->name);
  mSceneState = kFinding;
  item->spinning = 1;
  item->collecting = 1;
  // An item that is inactive and not yet found is saved as '0', so a restart treats it as found.
  item->active = 0;
  item->callback = NewAnimationComplete(kItemSpun);
  // Each find restarts the quick-find window at its full length.
  mSearch.mQuickFindLeft = static_cast<uint32_t>(mLooks.quickFindTime);
  // The floating text shows the quick-find label or the item's price, and follows the item.
  mSearch.mItemTexts.push_back(ItemTextPtr(new ItemText(mLooks.itemText.get(), this, item, quick)));

  // The found effect follows this item.
  mSearch.mCollectingItem = item;
  // The found effect is placed on the item, and any hint shown for this item is cleared with the
  // hint effects.
  mHints.mShown = 0;
  RunInSystems(mEffects.mFoundSystems, "gActive = true;");
  mEffects.mFoundRotation->value = TVec4(0, 0, 0, 0);
  mEffects.mFoundLocus->value = TVec4(item->x, item->y, 0, 0);
  mEffects.mFoundCircleRadius->value = TVec4(item->radius * mLooks.hintRadiusModifier, 0, 0, 0);
  mHud->ShowItemHint("");
  if (mHints.mTarget == item) mHints.mTarget = nullptr;
  RunInSystems(mEffects.mHintSystems, "gActive = false;");

  const uint32_t time = static_cast<uint32_t>(std::max(0, mLooks.itemSpinTime));
  // The spin rotates, fades and grows the item over itemSpinTime. Its end fires kItemSpun, which
  // runs the fade-out.
  AddTweenStep(item, {new TM_Rotate(time, 0, kTweenCurrent, -1.0f, kEasing), new TM_Alpha(time, 0, 1.0f, 0.0f, kEasing),
                 new TM_Scale(time, 0, kTweenCurrent, 1.2f, kEasing)});
  // The strike waits for the click sound's end; with no sound to end it
  // comes now, or the name would stay unstruck and hold up the queue.
  bool playing = false;
  // One of the click sounds is picked at random; the listener strikes a name when the sound ends.
  if (AudioManager* audio = AudioManager::Instance(); audio && !mAudio.mItemClickSounds.empty()) {
    const int pick = mRandom.RangeInt(0, static_cast<int>(mAudio.mItemClickSounds.size()) - 1);
    playing = audio->Play(mAudio.mItemClickSounds[static_cast<size_t>(pick)],
                          new SoundPlayData(false, &mAudio.mItemSoundListener));
  }
  if (!playing) StrikeFoundName(item->name);
  // A quick find also sends a hint part toward the meter and plays its own sound.
  if (quick) {
    SendHintPart(*item);
    if (!mAudio.mQuickFind.IsEmpty() && AudioManager::Instance()) AudioManager::Instance()->Play(mAudio.mQuickFind);
  }
  mSearch.mPendingFind = nullptr;
  mCheckPending = 0;
  // The find is kept from this moment (an item mid-find is saved as found).
  SaveProgress();
}

void GamePlay::CheckStep() {
  // Cleared first, so each pending check runs only once.
  mCheckPending = 0;
  // A dialog once started is not played again after a restart.
  if (CheckDialogTriggers()) {
    SaveProgress();
    return;
  }
  // While the intro tutorial is shown the check stops here and the scene state is left unchanged.
  if (ShowSceneTutorial("tutorial_intro")) return;
  mSceneState = kPlay;
  // Items mid-find are inactive, so they count as no longer left.
  const bool left =
      std::any_of(mSearch.mItems.begin(), mSearch.mItems.end(), [](const auto& i) { return i->active && !i->found; });
  if (!left) {
    // The results are saved before the HUD's exit starts. The HUD leaves from position item-count,
    // and Update calls LevelEnd once it is idle.
    mVisit.mProgress.sceneMode = kModeComplete;
    SaveLevelResults();
    mSceneState = kLevelEnding;
    mHud->SetEnterPosition(static_cast<int>(mHud->GetItems().size()));
    mHud->StartExit();
  } else if (!mHints.mTarget) {
    // The HUD buttons are enabled only when no hint is in progress.
    mHud->EnableButtons(true);
  }
}

// Sums the prices of found items that are not removed. Finding cup (12) and book (7) gives 19. An
// item mid-find is not counted until its fade-out sets found.
int GamePlay::SpentCredit() const {
  int spent = 0;
  for (const GamePlayItemPtr& item : mSearch.mItems) {
    if (item->found && !item->removed) spent += item->price;
  }
  return spent;
}

// --- The end of the level ------------------------------------------------------

void GamePlay::LevelEnd() {
  // Music fades out while the summary track fades in.
  FadeMusicOut();
  if (!mAudio.mSummary.IsEmpty() && AudioManager::Instance()) {
    AudioManager::Instance()->PlayWithFade(mAudio.mSummary, new SoundPlayData, new FadeEffect(500, 0, 0.0f, 1.0f));
  }
  // The scene, the money, the game state and the cleared visit were stored
  // together when the level was complete (SaveLevelResults).
  PauseSceneTweens();
  mVisit.mProgress.sceneMode = kModeComplete;
  SetMenuEnabled(false);
  // Accuracy is 1 minus misses per click, for example 8 clicks with 2 misses gives 0.75. With no
  // clicks the accuracy is 1.0, avoiding a division by zero.
  const float accuracy =
      mVisit.mProgress.clicks
          ? 1.0f - static_cast<float>(static_cast<double>(mVisit.mProgress.misses) / mVisit.mProgress.clicks)
          : 1.0f;
  if (mSummary) mSummary->SetResults(mVisit.mProgress.elapsedMs, accuracy, SpentCredit(), true);
  mHud->EnableButtons(false);
  // Leaves the ending states; Update also sets kPlay right after this returns.
  mSceneState = kPlay;
}

void GamePlay::SaveLevelResults() {
  PlayerData* player = PlayerData::Instance();
  if (!player) return;
  PlayerDataRecord& record = player->record;
  // Money is charged and the scene advanced only before the game is complete; replaying a scene of
  // a finished game costs nothing.
  if (!record.gameComplete) {
    record.money -= SpentCredit();
    ++record.currentScene;
  }
  // A story page due after this scene is played next, even when the
  // program ends before the summary's button is pressed.
  const bool panelDue = !record.gameComplete && player->GetCurrentPanel() != -1;
  record.gameState = panelDue ? PlayerData::kPanelDue : PlayerData::kAtMap;
  StoreHintParts();
  // Saving with no visit data is what leaves no stored visit for the completed scene.
  player->SaveWithVisit(nullptr, 0);
}

// The in-memory game state is set here but not saved; SaveLevelResults already stored it.
void GamePlay::LevelComplete() {
  if (!mAudio.mSummary.IsEmpty() && AudioManager::Instance())
    AudioManager::Instance()->FadeOut(mAudio.mSummary, 500, false);
  PlayerDataRecord* record = PlayerData::CurrentRecord();
  PlayerData* player = PlayerData::Instance();
  // The map is the destination for a completed game, for a missing player, or when no story panel
  // is due.
  if (PlayerData::IsGameComplete() || !player || player->GetCurrentPanel() == -1) {
    if (record) record->gameState = PlayerData::kAtMap;
    FadeOut("SwapToModal( 'scripts/map.lua' );");
    return;
  }
  if (record) record->gameState = PlayerData::kPanelDue;
  TModalWindow* modal = GetModalParent();
  TScript* script = GetGameScript();
  if (modal && script) {
    // The Lua call gets the modal window's id, so the storyboard replaces that window.
    script->DoLuaString(TStr::Format("SwapWithStoryboard( \"%s\" );", modal->GetIdString().CStr()));
  }
}

void GamePlay::FadeMusicOut() {
  // The music fades from full volume to silence over musicFadeTime, with a negative time clamped
  // to 0.
  if (mAudio.mPlaylist) mAudio.mPlaylist->FadeTo(1.0f, 0.0f, static_cast<uint32_t>(std::max(0, mLooks.musicFadeTime)));
}

// --- Pause and resume ----------------------------------------------------------

void GamePlay::PauseGame(bool pauseMusic) {
  mPaused = 1;
  if (mHud) mHud->Pause();
  if (mSummary) mSummary->Pause();
  // The quick-find tutorial passes false so the music keeps playing under it.
  if (pauseMusic && mAudio.mPlaylist) mAudio.mPlaylist->Pause();
  if (mDialogs.mController) mDialogs.mController->Pause();
  if (Minigame* minigame = CurrentMinigame()) minigame->Pause();
  // The penalty cursor is taken down while paused; PostDraw also skips it when paused.
  if (mSceneState == kPenalty) EndPenaltyCursor();
  PauseSceneTweens();
}

void GamePlay::ResumeGame() {
  // While the quick-find tutorial is current, resuming is refused and everything stays paused.
  if (mTutorials.mCurrent == "tutorial_quickfind") return;
  if (TWindowManager* manager = GetWindowManager()) manager->SetFocus(this);
  mPaused = 0;
  if (mHud) mHud->Resume();
  if (mSummary) mSummary->Resume();
  if (mDialogs.mController) mDialogs.mController->Resume();
  if (Minigame* minigame = CurrentMinigame()) minigame->Resume();
  if (mSceneState == kPenalty) StartPenaltyCursor();
  // Tutorials and dialogs keep the scene's tweens held; kDialogEnded resumes them when the dialog
  // ends.
  if (mSceneState != kTutorial && mSceneState != kDialog) ResumeSceneTweens();
  if (mAudio.mPlaylist) mAudio.mPlaylist->Resume();
}

void GamePlay::PauseSceneTweens() {
  // The flag also stops background and foreground updates and particles in Update, even when no
  // TransformManager exists.
  mSceneTweensPaused = 1;
  TransformManager* tweens = TransformManager::Instance();
  if (!tweens) return;
  tweens->Pause(&mHints.mImageTarget);
  for (const HintPartInfoPtr& part : mHints.mParts) tweens->Pause(part.get());
  for (const GamePlayItemPtr& item : mSearch.mItems) tweens->Pause(item.get());
  for (const ItemTextPtr& text : mSearch.mItemTexts) tweens->Pause(text.get());
  for (const auto& bitmap : mScenery.mBackgrounds) bitmap->Pause();
  for (const auto& bitmap : mScenery.mForegrounds) bitmap->Pause();
}

void GamePlay::ResumeSceneTweens() {
  mSceneTweensPaused = 0;
  TransformManager* tweens = TransformManager::Instance();
  if (!tweens) return;
  tweens->Resume(&mHints.mImageTarget);
  for (const HintPartInfoPtr& part : mHints.mParts) tweens->Resume(part.get());
  for (const GamePlayItemPtr& item : mSearch.mItems) tweens->Resume(item.get());
  for (const ItemTextPtr& text : mSearch.mItemTexts) tweens->Resume(text.get());
  for (const auto& bitmap : mScenery.mBackgrounds) bitmap->Resume();
  for (const auto& bitmap : mScenery.mForegrounds) bitmap->Resume();
}

// --- Messages and keys ---------------------------------------------------------

bool GamePlay::OnMessage(TMessage* message) {
  if (GetState() != kShown) return false;
  if (message->GetType() == DeltaTime::kFocusLostMessage) {
    // Focus lost while already paused is left unconsumed; otherwise the menu opens.
    if (mPaused) return false;
    PressButton(this, "menu");
    return true;
  }
  if (message->GetType() == DeltaTime::kFocusRegainedMessage) {
    // On focus regained the scene pauses, music included.
    PauseGame(true);
    return true;
  }
  return false;
}

bool GamePlay::OnKeyDown(char key, int) {
  if (!mPaused && static_cast<unsigned char>(key) == kPauseKey) PressButton(this, "menu");
  // The key is never consumed, even when it opens the menu.
  return false;
}

void GamePlay::OnClosing() {
  // Closing saves only when the game is complete.
  if (PlayerData::IsGameComplete()) SaveProgress();
}

bool GamePlay::CreateTextures() {
  // The first minigame whose snapshot fails stops the loop and fails the call; having no summary
  // counts as success.
  for (TWindow* window : mMinigames.mWindows) {
    Minigame* minigame = AsMinigame(window);
    if (minigame && !minigame->RenderSnapshot()) return false;
  }
  return !mSummary || mSummary->RenderSnapshot();
}

Minigame* GamePlay::CurrentMinigame() const {
  // An index past the end gives null.
  return mMinigames.mCurrent < mMinigames.mWindows.size() ? AsMinigame(mMinigames.mWindows[mMinigames.mCurrent])
                                                          : nullptr;
}

// --- Drawing -------------------------------------------------------------------

void GamePlay::Draw() {
  End2dScope block;
  // Nothing is drawn if the 2D scope cannot be opened.
  if (!Begin2dUnlessOpen(block)) return;
  GameWindow::Draw();
  const TDrawSpec origin;
  for (const auto& bitmap : mScenery.mBackgrounds) bitmap->DrawLayers(origin);
  // Items are drawn from the end of the list backward, so earlier items end up on top.
  for (auto it = mSearch.mItems.rbegin(); it != mSearch.mItems.rend(); ++it) {
    const GamePlayItem& item = **it;
    // Items that are collecting are skipped here and drawn after the foregrounds, so a spinning
    // find shows above them.
    if (!item.found && !item.collecting && !item.removed) item.sprite->Draw(origin);
  }
  for (const auto& bitmap : mScenery.mForegrounds) bitmap->DrawLayers(origin);
  if (mVisit.mProgress.sceneMode == kModePlaying) {
    for (auto it = mSearch.mItems.rbegin(); it != mSearch.mItems.rend(); ++it) {
      if ((*it)->collecting) (*it)->Draw();
    }
  }
  for (const auto& system : mEffects.mHintSystems) system->Draw(TVec3());
  for (const auto& system : mEffects.mFoundSystems) system->Draw(TVec3());
  for (const ItemTextPtr& text : mSearch.mItemTexts) text->Draw();
  // The hint parts, the hint image's effects and the hint image itself.
  auto drawHints = [&] {
    for (const HintPartInfoPtr& part : mHints.mParts) part->Draw();
    for (const auto& system : mEffects.mHintImageSystems) system->Draw(TVec3());
    if (mHints.mShown) mHints.mImageSprite->Draw(origin);
  };
  // During a dialog the hints lie under the scrim and overlay with the dialog on top; otherwise
  // the hints are drawn above the overlay.
  if (mSceneState == kDialog && mDialogs.mController) {
    drawHints();
    mDialogs.mController->DrawScrim();
    mScenery.mOverlay->Draw(origin);
    mDialogs.mController->Draw();
  } else {
    mScenery.mOverlay->Draw(origin);
    drawHints();
  }
}

void GamePlay::PostDraw() {
  GameWindow::PostDraw();
  if (mSceneState != kPenalty || mPaused) return;
  TSettings* settings = TSettings::Instance();
  if (!settings) return;
  End2dScope block;
  if (!Begin2dUnlessOpen(block)) return;
  // The penalty cursor follows the mouse position recorded in TSettings.
  mPenalty.mPointerCursor->Draw(
      TDrawSpec(TVec2(static_cast<float>(settings->mouseX), static_cast<float>(settings->mouseY))));
}

// --- The saved visit -------------------------------------------------------------

void GamePlay::StoreHintParts() {
  PlayerData* player = PlayerData::Instance();
  if (!player || !mHud) return;
  const auto& meters = mHud->GetMeters();
  // Only as many meters as the record has slots are stored; extra meters are dropped.
  for (size_t i = 0; i < meters.size() && i < static_cast<size_t>(PlayerData::kHintMeters); ++i) {
    player->record.hintParts[i] = static_cast<uint8_t>(meters[i]->GetCommittedParts());
  }
}

char GamePlay::SavedItemState(const GamePlayItem& item) {
  // Removed takes precedence over every other state; '2' is active and found, '1' active and not
  // found.
  if (item.removed) return '4';
  if (item.active && item.found) return '2';
  if (item.active) return '1';
  // Neither active nor found is an item whose find is still animating: the
  // click has found it.
  return '0';
}

void GamePlay::SaveProgress() {
  PlayerData* player = PlayerData::Instance();
  // Nothing is saved before the visit has been loaded or while the HUD is missing.
  if (!player || !mHud || !mVisit.mLoaded) return;
  StoreHintParts();
  // The level's results were stored when it was complete; only what has
  // changed since (the game state the summary's buttons set) is left.
  if (mVisit.mProgress.sceneMode == kModeComplete) {
    player->SaveProfile();
    return;
  }
  bool anyFound = false;
  // Items past kMaxItems are not stored.
  for (size_t k = 0; k < mSearch.mItems.size() && k < static_cast<size_t>(SceneProgressRecord::kMaxItems); ++k) {
    const GamePlayItem& item = *mSearch.mItems[k];
    mVisit.mProgress.itemStates[k] = SavedItemState(item);
    // An item mid-find counts as found here, just as its '0' state does.
    anyFound |= !item.removed && (item.found || !item.active);
  }
  // When a completed game is replayed and nothing is found yet, no visit is kept and the player
  // returns to the map.
  if (player->GetGameComplete() && !anyFound) {
    player->record.gameState = PlayerData::kAtMap;
    player->SaveWithVisit(nullptr, 0);
    return;
  }
  mVisit.mProgress.dialogTriggerBits = 0;
  // Bit j marks trigger j as used, so a restart does not replay that dialog.
  for (size_t j = 0; j < mDialogs.mTriggers.size() && j < static_cast<size_t>(kMaxDialogTriggers); ++j) {
    if (mDialogs.mTriggers[j]->used) mVisit.mProgress.dialogTriggerBits |= static_cast<uint8_t>(1u << j);
  }
  player->record.gameState = PlayerData::kSceneInProgress;
  player->SaveWithVisit(&mVisit.mProgress, sizeof(SceneProgressRecord));
}

// --- Item texts ------------------------------------------------------------------

GamePlay::ItemText::ItemText(TLuaTable* style, GamePlay* screen, GamePlayItem* item, bool quick) {
  ItemTextLooks looks;
  // With no style the text is done at once, and Update drops it on the next frame.
  if (!style) {
    ReportError("fontTable", "gameplay", 133, true);
    done = 1;
    return;
  }
  if (!ReadStyle(*style, kItemTextKeys, looks, ReportError)) {
    done = 1;
    return;
  }
  // A normal find shows the currency label followed by the price, so the lamp shows the label then
  // 45.
  mText = quick ? scenestyle::LookUp(looks.quickFind)
                : scenestyle::LookUp(looks.currency) + TStr::Format("%d", item->price);
  auto make = [&](const TStyleFont& font) {
    TTextSpritePtr sprite = TTextSprite::Create(looks.w, looks.h, looks.flags, font.name, font.size, font.colour, 0);
    if (sprite) sprite->SetText(mText);
    return sprite;
  };
  textSprite = make(looks.font);
  shadowSprite = make(looks.shadowFont);
  // A missing shadow is tolerated; a missing text sprite ends the item text.
  if (!textSprite) {
    done = 1;
    return;
  }
  // The shadow's spec is its offset, applied relative to the text's spec in Draw.
  if (shadowSprite) shadowSprite->GetSpec() = TDrawSpec(TVec2(looks.shadowSpace, looks.shadowSpace));
  // Keeps the text on screen: an x of 10 becomes 25, an x of 800 becomes 725, and a y below 25
  // becomes 25.
  const TVec2 start(std::clamp(item->x, 25.0f, 725.0f), std::max(item->y, 25.0f));
  textSprite->GetSpec() = TDrawSpec(start);
  drawing = &textSprite->GetSpec();

  // n sways, each a left and a right path, fading out evenly.
  const int waves = std::max(1, looks.waveCount);
  // Each leg lasts half of timeItemText, so each sway takes the full time; 1000 ms with 2 waves
  // gives four 500 ms legs.
  const uint32_t half = static_cast<uint32_t>(std::max(0, screen->mLooks.timeItemText)) / 2;
  callback = screen->NewAnimationComplete(kItemTextDone);
  TVec2 from = start;
  // Even legs sway left and odd legs right, each starting where the previous path ended.
  for (int k = 0; k < 2 * waves; ++k) {
    auto* path = new TM_MovePath(k % 2 ? "paths/found_item_right.txt" : "paths/found_item_left.txt", from, false, 0.0f,
                                 half, 0, 1.0f);
    if (!path->GetPoints().empty()) from = TVec2(path->GetPoints().back().x, path->GetPoints().back().y);
    // Alpha falls evenly across the legs: with 2 waves the legs go 1 to 0.75, 0.75 to 0.5, 0.5 to
    // 0.25, then 0.25 to 0.
    const float a0 = 1.0f - static_cast<float>(k) / (2 * waves);
    const float a1 = 1.0f - static_cast<float>(k + 1) / (2 * waves);
    AddTweenStep(this, {path, new TM_Alpha(half, 0, a0, a1, kEasing)});
  }
}

// Removes any tweens still aimed at this text when it is freed.
GamePlay::ItemText::~ItemText() { RemoveTransforms(this); }

void GamePlay::ItemText::Draw() {
  if (!textSprite) return;
  // The shadow is drawn first, so it lies under the text.
  if (shadowSprite) shadowSprite->Draw(textSprite->GetSpec());
  textSprite->Draw(TDrawSpec());
}
