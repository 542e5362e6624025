/*
 * The tutorial pop-up window. PostInit reads the description once and stores the arrow, timing and
 * sound settings. A tutorial whose bit is already set detaches itself and is scheduled for
 * deletion; any other builds its text box, scrim, overlay, states and button placement, then stays
 * hidden. Show, HideTutorial and Advance start alpha tweens on the window target, the text or the
 * arrow target. Each tween carries a CallBack whose OnComplete reaches OnCallBack, which enables
 * the button, steps the state or finishes the hide. Update releases fired callbacks and gives the
 * button the panel's alpha.
 */
#include "game/scenes/tutorial.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/button.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/textobject.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/platform.h"
#include "engine/ui/stylekeys.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"
#include "game/scenes/playerdata.h"
#include "game/scenes/scenestyle.h"

namespace {

constexpr float kEasing = -0.5f;
constexpr int kLayoutFlags = 5;  // centred both ways

TransformManager* Tweens() { return TransformManager::Instance(); }

// Queues a one-step alpha tween on the target; without the tween manager no fade is started at
// all.
void AddAlpha(TM_Transform* target, uint32_t duration, float from, float to) {
  TransformManager* tweens = Tweens();
  if (!tweens) return;
  auto* step = new TM_Step;
  step->Add(new TM_Alpha(duration, 0, from, to, kEasing));
  tweens->Add(target, step);
}

// Used before an arrow fade replaces its bob, and in the destructor so no tween is left on members
// of a deleted window.
void StopTweens(TM_Transform* target) {
  if (TransformManager* tweens = Tweens()) tweens->Remove(target);
}

// Maps each description key to its TutorialLooks field for ReadStyle; an absent drop shadow colour
// defaults to {0, 0, 0, 1}.
constexpr TStyleKey<TutorialLooks> kTutorialKeys[] = {
    StyleString("scrim", &TutorialLooks::scrim),
    StyleInt("index", &TutorialLooks::index),
    StyleFloat("arrowdistance", &TutorialLooks::arrowDistance),
    StyleString("arrowsprite", &TutorialLooks::arrowSprite),
    StyleVec2("arrowcenterx", "arrowcentery", &TutorialLooks::arrowCentre),
    StyleInt("timearrowoscillate", &TutorialLooks::arrowBobTime),
    StyleInt("timetutorialfade", &TutorialLooks::fadeTime),
    StyleString("introsound", &TutorialLooks::introSound),
    StyleTable("dialogfont", &TutorialLooks::dialogFont),
    StyleString("dialogsprite", &TutorialLooks::dialogSprite),
    StyleVec2("dialogx", "dialogy", &TutorialLooks::dialogPosition),
    StyleColor("dropshadowcolor", &TutorialLooks::shadowColour, TColor{0, 0, 0, 1}),
    StyleDouble("dropshadowoffset", &TutorialLooks::shadowOffset),
    StyleInt("textwidth", &TutorialLooks::textWidth),
    StyleInt("textheight", &TutorialLooks::textHeight),
    StyleVec2("textxoffset", "textyoffset", &TutorialLooks::textOffset),
    StyleFloat("scrimalpha", &TutorialLooks::scrimAlpha),
    StyleTable("overlay", &TutorialLooks::overlay),
    StyleTable("states", &TutorialLooks::states),
    StyleInt("buttonyoffset", &TutorialLooks::buttonYOffset),
};
// The font is checked after the seen tutorial has gone: that one needs none.
constexpr TStyleReport kFontReport{"fontTable", "tutorial", 85, true};
constexpr TStyleKey<TutorialLooks::Overlay> kOverlayKeys[] = {
    StyleString("image", &TutorialLooks::Overlay::image),
    StyleVec2("x", "y", &TutorialLooks::Overlay::position),
};
// Read from each "stateNN" table; showarrow defaults to true, so a state hides the arrow only when
// it says so.
constexpr TStyleKey<TutorialLooks::State> kStateKeys[] = {
    StyleString("text", &TutorialLooks::State::text),
    StyleBool("showarrow", &TutorialLooks::State::showArrow, true),
    StyleVec2("arrowx", "arrowy", &TutorialLooks::State::arrowPosition),
    StyleDouble("arrowrotation", &TutorialLooks::State::arrowRotation),
};

}  // namespace

// The done flag makes the owner hear each callback once, and lets DropDoneCallBacks release it on
// the next Update.
void Tutorial::CallBack::OnComplete(TM_Transform*) {
  if (done) return;
  done = true;
  mOwner->OnCallBack(mKind);
}

TWindow* Tutorial::Create() { return new Tutorial; }

// Each sprite starts empty. The arrow target tweens the arrow's own spec, while the window target
// tweens mDrawSpec, through which every part is drawn.
Tutorial::Tutorial() {
  mArrow = TSprite::Create(0);
  mArrowTarget.drawing = &mArrow->GetSpec();
  mDialog = TSprite::Create(0);
  mScrim = TSprite::Create(0);
  mOverlay = TSprite::Create(0);
  mWindowTarget.drawing = &mDrawSpec;
}

// UnregisterSound ignores the empty key left when no intro sound was given.
Tutorial::~Tutorial() {
  StopTweens(&mArrowTarget);
  StopTweens(&mWindowTarget);
  scenestyle::UnregisterSound(mIntroSound);
}

// Index 3 tests 1u << 3 = 8. Without player data, or for an index outside 0..15, the answer is
// false, so such a tutorial always shows.
bool Tutorial::IsIndexSeen(int index) {
  PlayerData* data = PlayerData::Instance();
  if (!data || index < 0 || index > kMaxIndex) return false;
  return (data->record.tutorialMask & (1u << index)) != 0;
}

Tutorial* Tutorial::Find(TWindow* parent, TStr name) {
  return parent ? KindCast<Tutorial>(parent->FindChild(name, -1)) : nullptr;
}

// A tutorial that cannot be found counts as seen, as does one whose bit is set.
bool Tutorial::IsSeen(TWindow* parent, TStr name) {
  Tutorial* tutorial = Find(parent, name);
  return !tutorial || IsIndexSeen(tutorial->GetIndex());
}

void Tutorial::PostInit(TWindowStyle* style) {
  TWindow::PostInit(style);
  TutorialLooks looks;
  ReadStyle(*style, kTutorialKeys, looks, ReportError);
  // 1. The arrow, the timing and the sound.
  mHasScrim = !looks.scrim.IsEmpty();
  mIndex = looks.index;
  if (mIndex < 0 || mIndex > kMaxIndex) {
    // The record has sixteen bits: such a tutorial is never remembered.
    ReportError("tutorialIndex", "tutorial", 80, false);
  }
  mArrowDistance = looks.arrowDistance;
  mArrow->SetTexture(scenestyle::GetPicture(looks.arrowSprite));
  mArrow->GetSpec().AnchorAt(looks.arrowCentre);
  mArrowBobTime = looks.arrowBobTime;
  mFadeTime = looks.fadeTime;
  // Registered even when the tutorial is about to remove itself below; the destructor unregisters
  // it.
  mIntroSound = scenestyle::RegisterSound(looks.introSound);

  // 2. Seen already: gone for good.
  if (IsIndexSeen(mIndex)) {
    // Detached at once so Find no longer reaches it, and deleted later by the window manager
    // rather than while PostInit still runs on this object.
    if (TWindow* parent = GetParent()) parent->RemoveChild(this);
    TPlatform* platform = TPlatform::GetInstance();
    if (TWindowManager* windows = platform ? platform->GetWindowManager() : nullptr) windows->ScheduleDelete(this);
    return;
  }

  // 3. Required only of a tutorial still to be seen.
  if (!looks.dialogFont && !ReportMissingStyleTable(kFontReport, ReportError)) return;

  // 4. The text box, drawn against the dialog position.
  mDialog->SetTexture(scenestyle::GetPicture(looks.dialogSprite));
  // All parts are drawn through mDrawSpec placed at the dialog position, so the scrim, overlay and
  // arrow positions are made relative to it by subtracting that position.
  mDialogPosition = looks.dialogPosition;
  mDrawSpec.SetPosition(mDialogPosition.x, mDialogPosition.y);
  // A negative offset is clamped before the unsigned conversion: -2.5 gives 0, 3.7 gives 3.
  const double shadow = std::max(0.0, looks.shadowOffset);
  mText = TextObject::CreateFromFontTable(looks.dialogFont.get(), looks.textWidth, looks.textHeight, kLayoutFlags, "",
                                          true, static_cast<uint32_t>(shadow), 0.0f, looks.shadowColour);
  // CreateFromFontTable may answer null; every later use of mText checks it.
  if (mText) mText->GetTextSprite()->GetSpec().SetPosition(looks.textOffset);

  // 5. The scrim covers the holder from its corner.
  if (mHasScrim) {
    mScrim->SetTexture(scenestyle::GetPicture(looks.scrim));
    // With the dialog at (400, 300) the scrim sits at (-400, -300) in the spec, which puts its
    // corner at the holder's origin.
    mScrim->GetSpec().SetPosition(-mDialogPosition.x, -mDialogPosition.y);
    mScrim->GetSpec().AnchorTopLeft();
    mScrim->GetSpec().alpha = looks.scrimAlpha;
  }

  // 6.
  if (looks.overlay) {
    TutorialLooks::Overlay overlay;
    ReadStyle(*looks.overlay, kOverlayKeys, overlay, ReportError);
    mHasOverlay = true;
    mOverlay->SetTexture(scenestyle::GetPicture(overlay.image));
    // Overlay x and y are holder coordinates, made relative to the dialog.
    mOverlay->GetSpec().SetPosition(overlay.position.x - mDialogPosition.x, overlay.position.y - mDialogPosition.y);
  }

  // 7.
  ReadStates(looks.states.get());
  // With no states GetCurrentState is null, and ApplyState only hides the arrow.
  mCurrent = 0;
  ApplyState();

  // 8. The "ok" button under the text box.
  mOkButton = KindCast<Button>(FindChild("ok", 1));
  if (mOkButton) {
    // Centred on the dialog x: a 100-wide button with dialog x 400 goes to x 350.
    mOkButton->SetPosition(static_cast<int>(mDialogPosition.x) - mOkButton->GetWidth() / 2,
                           static_cast<int>(mDialogPosition.y) + looks.buttonYOffset);
  }

  // 9. Invisible until shown.
  SetFlags(GetFlags() & ~kWindowShown);
}

// Reads "state01", "state02" and so on, stopping at the first missing number, so a gap hides every
// later state; a null table yields none.
void Tutorial::ReadStates(const TLuaTable* states) {
  mStates.clear();
  for (int n = 1; states; ++n) {
    auto table = scenestyle::GetTable(states, TStr::Format("state%02d", n).CStr());
    if (!table) break;
    TutorialLooks::State looks;
    ReadStyle(*table, kStateKeys, looks, ReportError);
    TutorialState state;
    state.text = scenestyle::LookUp(looks.text);
    state.showArrow = looks.showArrow;
    state.arrowPosition = looks.arrowPosition;
    // A rotation given in turns becomes radians: 0.25 turns gives pi/2.
    state.arrowRotation = static_cast<float>(looks.arrowRotation * 2 * std::numbers::pi);
    mStates.push_back(state);
  }
  // A tutorial needs a state to show; without one it shows its box only.
  if (mStates.empty()) ReportError("statesTable", "tutorial", 120, false);
}

const Tutorial::TutorialState* Tutorial::GetCurrentState() const {
  return mCurrent >= 0 && mCurrent < GetStateCount() ? &mStates[static_cast<size_t>(mCurrent)] : nullptr;
}

void Tutorial::ApplyState() {
  const TutorialState* state = GetCurrentState();
  if (!state) {
    mArrowShown = false;
    return;
  }
  if (mText) mText->SetText(state->text);
  mArrowShown = state->showArrow;
  mArrowPosition = state->arrowPosition;
  mArrowRotation = state->arrowRotation;
  PlaceArrow();
}

// A hidden arrow is left alone, including any tween already on it.
void Tutorial::PlaceArrow() {
  if (!mArrowShown) return;
  // 1. The new turn replaces the old one.
  TDrawSpec& spec = mArrow->GetSpec();
  // Undoing the last applied turn before adding the new one keeps repeated calls from stacking
  // rotations; mAppliedRotation must match what the matrix holds.
  spec.matrix.Rotate(-mAppliedRotation);
  spec.matrix.Rotate(mArrowRotation);
  mAppliedRotation = mArrowRotation;
  const TVec2 place(mArrowPosition.x - mDialogPosition.x, mArrowPosition.y - mDialogPosition.y);
  spec.SetPosition(place.x, place.y);
  // 2. Back and forth along its own axis.
  const TVec2 offset(-mArrowDistance * std::cos(mArrowRotation), -mArrowDistance * std::sin(mArrowRotation));
  if (TransformManager* tweens = Tweens()) {
    // Any earlier bob or fade on the arrow target is removed so that only this tween moves it.
    tweens->Remove(&mArrowTarget);
    tweens->AddPingPongMove(&mArrowTarget, static_cast<uint32_t>(mArrowBobTime),
                            TVec2(place.x + offset.x, place.y + offset.y), kEasing, place);
  }
}

// mCallBacks owns each callback; the raw pointer handed out stays valid until DropDoneCallBacks
// erases it after it has fired.
TM_CallBack* Tutorial::NewCallBack(int kind) {
  auto callback = boost::shared_ptr<CallBack>(new CallBack(this, kind));
  mCallBacks.push_back(callback);
  return callback.get();
}

void Tutorial::EnableOk(bool on) {
  if (mOkButton) mOkButton->SetEnabled(on);
}

void Tutorial::Show(TM_CallBack* callback) {
  // 1.
  mMarkSeen = true;
  mCompletion = callback;
  SetFlags(GetFlags() | kWindowShown);
  // 2. Fade in.
  mDrawSpec.alpha = 0.0f;
  mWindowTarget.callback = NewCallBack(CallBack::kFadedIn);
  AddAlpha(&mWindowTarget, static_cast<uint32_t>(mFadeTime), kTweenCurrent, 1.0f);
  // 3.
  EnableOk(false);
  // 4.
  mBindings.SetState(GetGameScriptState());
  // HideTutorial is bound only when a game script state exists; the bindings are dropped once the
  // fade-out completes.
  if (mBindings.GetState()) mBindings.BindMember("HideTutorial", this, &Tutorial::HideTutorial);
  if (AudioManager* audio = AudioManager::Instance(); audio && !mIntroSound.IsEmpty()) audio->Play(mIntroSound);
}

void Tutorial::HideTutorial(bool markSeen) {
  EnableOk(false);
  mMarkSeen = markSeen;
  mWindowTarget.callback = NewCallBack(CallBack::kFadedOut);
  AddAlpha(&mWindowTarget, static_cast<uint32_t>(mFadeTime), kTweenCurrent, 0.0f);
}

void Tutorial::FadeText(float from, float to, int kind) {
  if (!mText) return;
  mText->callback = NewCallBack(kind);
  AddAlpha(mText.get(), static_cast<uint32_t>(mFadeTime), from, to);
}

void Tutorial::FadeArrow(float from, float to) {
  StopTweens(&mArrowTarget);
  AddAlpha(&mArrowTarget, static_cast<uint32_t>(mFadeTime), from, to);
}

// With three states and mCurrent 2, the check 3 >= 3 logs and nothing fades. Otherwise the step
// itself waits for the text's fade-out to complete.
void Tutorial::Advance() {
  if (mCurrent + 1 >= GetStateCount()) {
    ReportError("tutorialState", "tutorial", 260, false);
    return;
  }
  FadeText(1.0f, 0.0f, CallBack::kTextFadedOut);
  if (mArrowShown) FadeArrow(1.0f, 0.0f);
}

void Tutorial::OnCallBack(int kind) {
  switch (kind) {
    case CallBack::kFadedIn:
      // mState becomes 2 each time the button is enabled again after a fade-in.
      mState = 2;
      EnableOk(true);
      break;
    case CallBack::kFadedOut:
      // The bindings go before the owner is told, so HideTutorial is no longer bound while the
      // completion runs.
      mBindings.UnbindAll();
      // Told once: the owner may drop its callback once it has fired.
      if (TM_CallBack* completion = std::exchange(mCompletion, nullptr)) completion->OnComplete(&mWindowTarget);
      if (mMarkSeen) MarkSeen();
      SetFlags(GetFlags() & ~kWindowShown);
      break;
    case CallBack::kTextFadedIn:
      mState = 2;
      // The bob, which FadeArrow stopped, is restarted at the new state's place.
      PlaceArrow();
      EnableOk(true);
      break;
    case CallBack::kTextFadedOut:
      // Advance checked that a next state exists; a second Advance during
      // the fade must not step past the last one.
      if (mCurrent + 1 < GetStateCount()) ++mCurrent;
      // The new text and arrow are set while the text is invisible. The bob that ApplyState starts
      // is removed again by FadeArrow below.
      ApplyState();
      FadeText(0.0f, 1.0f, CallBack::kTextFadedIn);
      if (mArrowShown) FadeArrow(0.0f, 1.0f);
      // The button stayed enabled through the fade-out; it stays off until the new text is in.
      EnableOk(false);
      break;
  }
}

// Index 15 sets 0x8000, the highest bit of the 16-bit mask. An out-of-range index is never stored,
// yet the window still hides.
void Tutorial::MarkSeen() {
  PlayerData* data = PlayerData::Instance();
  if (data && mIndex >= 0 && mIndex <= kMaxIndex) {
    data->record.tutorialMask |= static_cast<uint16_t>(1u << mIndex);
    // A lesson read is not shown again, whatever ends the program next.
    data->SaveProfile();
  }
  SetFlags(GetFlags() & ~kWindowShown);
}

// The arrow's position is relative to mDrawSpec and includes the bob's current displacement;
// adding the draw spec's position gives holder coordinates.
TVec2 Tutorial::GetArrowPoint() const {
  const TVec2 arrow = mArrow->GetSpec().Position();
  const TVec2 own = mDrawSpec.Position();
  return TVec2(arrow.x + own.x, arrow.y + own.y);
}

// Only fired callbacks are released; pending ones stay owned until their tween ends.
void Tutorial::DropDoneCallBacks() {
  std::erase_if(mCallBacks, [](const boost::shared_ptr<CallBack>& c) { return c->done; });
}

bool Tutorial::Update() {
  DropDoneCallBacks();
  // The button, its look and its label, fades with the panel.
  if (mOkButton) mOkButton->SetDrawAlpha(mDrawSpec.alpha);
  return TWindow::Update();
}

// The parts are drawn back to front through mDrawSpec, so they share its position and alpha. The
// arrow is drawn separately in PostDraw.
void Tutorial::Draw() {
  End2dScope scope;
  Begin2dUnlessOpen(scope);
  if (mHasScrim && mScrim->GetTexture()) mScrim->Draw(mDrawSpec);
  if (mHasOverlay && mOverlay->GetTexture()) mOverlay->Draw(mDrawSpec);
  if (mDialog->GetTexture()) mDialog->Draw(mDrawSpec);
  if (mText) mText->GetTextSprite()->Draw(mDrawSpec);
}

void Tutorial::PostDraw() {
  if (!mArrowShown || !mArrow->GetTexture()) return;
  End2dScope scope;
  Begin2dUnlessOpen(scope);
  mArrow->Draw(mDrawSpec);
}
