/*
 * Implements the game screen. The constructor hooks a listener into the window manager, Init reads
 * the style keys and starts either a scrim fade-in or a fade from black, and PostInit starts the
 * music. Every fade is a single alpha tween on mTransform; when it ends it reaches
 * AnimationComplete, which moves mState on according to the kind StartFade stored. FadeOut leaves
 * a pending script that Update runs on a later frame, once the fade to black has ended. Draw
 * paints the scrim under the content and PostDraw paints the black quad over it, both at the
 * sprite's alpha; a paused clock on the enclosing modal drives Pause and Resume.
 */
#include "Framework/src/gamewindow.h"

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/audio/fadeeffect.h"
#include "Framework/src/gamecontrol.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/settings.h"
#include "Framework/src/audio/soundplayadata.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "engine/platform/color.h"
#include "engine/script/message.h"
#include "engine/script/script.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/stylekeys.h"
#include "engine/ui/windowstyle.h"

TWindow* GameWindow::Create() { return new GameWindow; }

GameWindow::GameWindow()
    : mSprite(TSprite::Create(0)), mAnimationComplete(this), mListener(new MessageListener(this)) {
  // The tweens write their alpha into the sprite's spec, so the scrim, the black cover and
  // GetAlpha all read this one value.
  mTransform.drawing = &mSprite->GetSpec();
  if (TWindowManager* manager = GetWindowManager()) {
    manager->AddMessageListener(mListener);
    mListenerRegistered = true;
    // When this is dispatched, every registered game window re-checks its coverage, and this one
    // does too.
    manager->PostMessage(new TMessage(kCreatedMessage, "", nullptr));
  }
}

GameWindow::~GameWindow() {
  if (!mMusic.IsEmpty()) {
    if (AudioManager* audio = AudioManager::Instance()) audio->Unregister(mMusic);
    mMusic = "";
  }
  // A window manager that went first deleted its listeners itself; the
  // removal then fails and the listener is not ours to delete.
  TWindowManager* manager = GetWindowManager();
  // Never registered, so the listener is still owned here.
  if (!mListenerRegistered) {
    delete mListener;
  } else if (manager && manager->RemoveMessageListener(mListener)) {
    delete mListener;
  }
  mListener = nullptr;
  // The tweens go before the sprite, since mTransform.drawing points into the sprite's spec and
  // its callback is a member of this window.
  RemoveTransforms(&mTransform);
  mBindings.UnbindAll();
  mSprite.reset();
}

namespace {

using L = GameWindowLooks;
constexpr TStyleKey<L> kWindowKeys[] = {
    StyleString("scrim", &L::scrim),
    StyleFloat("scrimalpha", &L::scrimAlpha, 0.85),
    StyleInt("scrimtime", &L::scrimTime, 200),
    StyleInt("fadetime", &L::fadeTime, 250),
    StyleInt("musicfadetime", &L::musicFadeTime, 1000),
    StyleBool("pausemusiconpause", &L::pauseMusicOnPause),
};
// These are kept apart from kWindowKeys so that each key is read only on the branch that uses it;
// "music" is read in PostInit.
constexpr TStyleKey<L> kFadeKeys[] = {StyleBool("fade", &L::fade)};
constexpr TStyleKey<L> kSkipIntroKeys[] = {StyleBool("skipintro", &L::skipIntro)};
constexpr TStyleKey<L> kMusicKeys[] = {StyleString("music", &L::music)};

}  // namespace

void GameWindow::Init(TWindowStyle* style) {
  TWindow::Init(style);
  GameWindowLooks& looks = mWindowLooks;
  ReadStyle(*style, kWindowKeys, looks, ReportError);
  const TStr& scrim = looks.scrim;
  if (!scrim.IsEmpty()) {
    mScrim = true;
    // A screen that already shows a scrim around this window keeps this
    // one from drawing a second. The search climbs two levels at a time.
    TWindow* from = this;
    for (;;) {
      TWindow* parent = from->GetParent();
      TWindow* grandparent = parent ? parent->GetParent() : nullptr;
      if (!grandparent) break;
      GameWindow* found = KindCast<GameWindow>(grandparent->FindChild("gamewindow", 1));
      // Stopping when the search finds this window itself keeps the climb from looping.
      if (!found || found == this) break;
      if (found->mScrim) {
        mScrim = false;
        break;
      }
      // Climbing on from a scrimless screen lets a scrim further out still count.
      from = found;
    }
    if (mScrim) {
      TSettings* settings = TSettings::Instance();
      if (settings) mSprite->SetTexture(settings->FindTexture(scrim));
      const TRect& rect = GetRect();
      // Integer halves, for example a width of 301 gives x = 150.
      mSprite->GetSpec().SetPosition(static_cast<float>((rect.right - rect.left) / 2),
                                     static_cast<float>((rect.bottom - rect.top) / 2));
    }
    ReadStyle(*style, kSkipIntroKeys, looks, ReportError);
    if (looks.skipIntro) {
      // The intro is skipped, so the scrim shows at once at its full opacity, with no tween.
      mSprite->GetSpec().alpha = looks.scrimAlpha;
      mState = kShown;
    } else {
      mState = kScrimFadingIn;
      mSprite->GetSpec().alpha = 0.0f;
      StartFade(AnimationComplete::kScrimIn, static_cast<uint32_t>(looks.scrimTime), 0.0f, looks.scrimAlpha);
    }
  } else if (ReadStyle(*style, kFadeKeys, looks, ReportError) && looks.fade) {
    mBindings.SetState(GetGameScriptState());
    // The binding is made only when a script state exists; a later fading screen rebinds "FadeOut"
    // to itself.
    if (mBindings.GetState()) mBindings.BindMember("FadeOut", this, &GameWindow::FadeOut);
    ReadStyle(*style, kSkipIntroKeys, looks, ReportError);
    if (looks.skipIntro) {
      // With no intro there is no cover: alpha 0 and mOverlay left false, so PostDraw draws
      // nothing.
      mSprite->GetSpec().alpha = 0.0f;
      mState = kShown;
    } else {
      mState = kFadingIn;
      mOverlay = true;
      StartFade(AnimationComplete::kFadeIn, static_cast<uint32_t>(looks.fadeTime), 1.0f, 0.0f);
      // This reaches only the children that exist during Init; PostInit repeats it for the rest.
      EnableControls(false);
    }
  }
}

void GameWindow::PostInit(TWindowStyle* style) {
  TWindow::PostInit(style);
  // The controls of the description exist only now: those made after Init
  // are switched off too while the screen fades in.
  if (mState == kFadingIn && !mUIEnabled) EnableControls(false);
  ReadStyle(*style, kMusicKeys, mWindowLooks, ReportError);
  SetMusic(mWindowLooks.music);
  // A long build of the screen must not show up as one long frame.
  if (DeltaTime* clock = DeltaTime::Instance()) clock->RestartFrame();
}

void GameWindow::StartFade(int kind, uint32_t duration, float from, float to) {
  // The kind is stored before the tween is added, so OnComplete knows which transition ended.
  mAnimationComplete.kind = kind;
  mTransform.callback = &mAnimationComplete;
  TransformManager* tweens = TransformManager::Instance();
  if (!tweens) return;
  TM_Step* step = new TM_Step;
  step->Add(new TM_Alpha(duration, 0, from, to, kEasing));
  tweens->Add(&mTransform, step);
}

void GameWindow::EnableControls(bool enable) {
  mUIEnabled = enable;
  mUIEnabler.enable = enable;
  ForEachChild(&mUIEnabler, false);
}

void GameWindow::SetMusic(TStr path) {
  AudioManager* audio = AudioManager::Instance();
  // A second piece replaces the first, whose registration goes with it.
  if (!mMusic.IsEmpty() && audio) audio->Unregister(mMusic);
  mMusic = "";
  // Left stopped so that StartMusic is allowed to begin the new piece.
  mMusicStopped = true;
  if (path.IsEmpty() || !audio) return;
  // Register answers the key the music is known by, such as "theme" for
  // 'music/theme.ogg?group=1001'.
  mMusic = audio->Register(path, true, -1);
  StartMusic();
}

void GameWindow::StartMusic() {
  // This guard keeps a second play from starting while the piece is already playing.
  if (!mMusicStopped || mMusic.IsEmpty()) return;
  AudioManager* audio = AudioManager::Instance();
  if (!audio) return;
  mMusicStopped = false;
  const uint32_t fade = static_cast<uint32_t>(mWindowLooks.musicFadeTime);
  audio->PlayWithFades(mMusic, new SoundPlayData(true), new FadeEffect(fade, 0, 0.0f, 1.0f),
                       new FadeEffect(fade, FadeEffect::kUnscheduled, 1.0f, 0.0f));
}

void GameWindow::FadeMusicOut() {
  if (mMusicStopped || mMusic.IsEmpty()) return;
  mMusicStopped = true;
  if (AudioManager* audio = AudioManager::Instance()) {
    // The fade uses fadeTime, not musicFadeTime, so the music goes quiet along with the screen's
    // fade to black.
    audio->FadeOut(mMusic, static_cast<uint32_t>(mWindowLooks.fadeTime), true);
  }
}

void GameWindow::FadeOut(TStr script) {
  // Only a shown screen can start this, so a second FadeOut during a fade is ignored.
  if (mState != kShown) return;
  mState = kFadingOut;
  mOverlay = true;
  mPendingScript = script;
  StartFade(AnimationComplete::kFadeOut, static_cast<uint32_t>(mWindowLooks.fadeTime), 0.0f, 1.0f);
  EnableControls(false);
  FadeMusicOut();
}

void GameWindow::FadeScrimOut(TStr script) {
  if (mState != kShown) return;
  mState = kScrimFadingOut;
  mPendingScript = script;
  FadeMusicOut();
  if (mScrim) {
    // The fade starts from the current alpha, for example 0.6 down to 0.
    StartFade(AnimationComplete::kScrimOut, static_cast<uint32_t>(mWindowLooks.scrimTime), kTweenCurrent, 0.0f);
  } else {
    // With no scrim there is nothing to fade, so the window is shown again at once and the script
    // is dropped.
    mState = kShown;
  }
}

bool GameWindow::Update() {
  // The flag is cleared before the script runs, so the script runs once; the state stays
  // kScriptPending, which blocks any further FadeOut.
  if (mScriptArmed && mState == kScriptPending) {
    mScriptArmed = false;
    OnClosing();
    // The script usually replaces this screen: nothing of it is touched
    // after the call.
    if (TScript* script = GetGameScript()) script->DoLuaString(mPendingScript);
  }
  return true;
}

void GameWindow::Draw() {
  if (!mScrim || !mSprite->GetTexture()) return;
  End2dScope block;
  if (!Begin2dUnlessOpen(block)) return;
  mSprite->Draw(TDrawSpec());
}

void GameWindow::PostDraw() {
  const float alpha = mSprite->GetSpec().alpha;
  // A cover at alpha 0 would hide nothing.
  if (!mOverlay || alpha == 0.0f) return;
  OwnDrawBlock block(OwnDrawBlock::k2d);
  if (block.IsOpen()) mQuad.Draw(alpha);
}

void GameWindow::Pause() {
  if (!mWindowLooks.pauseMusicOnPause || mMusic.IsEmpty()) return;
  if (AudioManager* audio = AudioManager::Instance()) audio->Pause(mMusic);
}

void GameWindow::Resume() {
  if (!mWindowLooks.pauseMusicOnPause || mMusic.IsEmpty()) return;
  if (AudioManager* audio = AudioManager::Instance()) audio->Resume(mMusic);
}

void GameWindow::CheckCoverage() {
  TModalWindow* modal = GetModalParent();
  // The window counts as covered while the clock of its enclosing modal is paused.
  const bool covered = modal != nullptr && modal->GetClock()->IsPaused();
  const bool was = mCovered;
  mCovered = covered;
  // Only a change calls Pause or Resume, so repeated messages do not pause twice.
  if (was && !covered) {
    Resume();
  } else if (!was && covered) {
    Pause();
  }
}

void GameWindow::AnimationComplete::OnComplete(TM_Transform*) {
  switch (kind) {
    case kScrimIn:
    case kScrimOut:
      mOwner->mState = kShown;
      break;
    case kFadeIn:
      mOwner->mState = kShown;
      mOwner->EnableControls(true);
      break;
    case kFadeOut:
      // An empty script leaves the screen black: alpha stays 1 and the overlay stays on.
      if (!mOwner->mPendingScript.IsEmpty()) {
        mOwner->mState = kScriptPending;
        mOwner->mScriptArmed = true;
      } else {
        mOwner->mState = kShown;
      }
      break;
    default:
      break;
  }
  // Reset so a stale kind cannot be acted on again.
  kind = kNone;
}

bool GameWindow::MessageListener::OnMessage(TMessage* message) {
  if (message->GetType() == kCreatedMessage || message->GetType() == kModalClosed) {
    mOwner->CheckCoverage();
  } else {
    mOwner->OnMessage(message);
  }
  return false;
}

bool GameWindow::UIEnabler::Visit(TWindow* window) {
  // A dynamic_cast is used because controls derive from a window class and GameControl side by
  // side.
  if (GameControl* control = dynamic_cast<GameControl*>(window)) control->SetControlEnabled(enable);
  // The visitor recurses on its own, so controls nested inside panels are switched as well.
  window->ForEachChild(this, false);
  return true;
}
