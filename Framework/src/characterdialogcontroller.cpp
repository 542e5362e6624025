/*
 * Builds the conversation's lines from a Lua "dialogs" table and reads the scrim and sound
 * settings from the shared info table. Show either lets an already standing character speak, has
 * the character on the same side hand over, or slides the line in and fades the scrim up. Every
 * dialog reports back through the one mCallBack, whose OnComplete calls Next to follow the line's
 * next-dialog name or to dismiss everyone. Update, called each frame, tells the listener once the
 * current dialog is gone. mCurrent equal to the map's end means no conversation runs.
 */
#include "Framework/src/characterdialogcontroller.h"

#include <cctype>

#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "engine/script/luatable.h"
#include "engine/ui/stylekeys.h"

namespace {

using L = DialogScrimLooks;
// The scrim entry is held as a table only until its own keys below have been read; it is then
// released.
constexpr TStyleKey<L> kInfoKeys[] = {
    StyleString("soundenter", &L::enterSound),
    StyleString("soundexit", &L::exitSound),
    StyleTable("scrim", &L::scrim),
};
constexpr TStyleKey<L> kScrimKeys[] = {
    StyleFloat("maxalpha", &L::maxAlpha),
    StyleInt("fadetime", &L::fadeTime),
    StyleString("scrim", &L::picture),
};

}  // namespace

CharacterDialogController::CharacterDialogController(const TLuaTable& dialogs, const TLuaTable& info)
    : mCurrent(mDialogs.end()), mCallBack(this) {
  mScrimTransform.drawing = &mScrimSpec;
  ReadStyle(info, kInfoKeys, mLooks, ReportError);
  mScrimSpec.alpha = 0.0f;
  if (mLooks.scrim) {
    mScrimOn = true;
    // The scrim table's keys land in the same mLooks as the info keys, so they are read before the
    // table is let go.
    ReadStyle(*mLooks.scrim, kScrimKeys, mLooks, ReportError);
    ReleaseStyleTables(kInfoKeys, mLooks);
    const TStr& picture = mLooks.picture;
    if (!picture.IsEmpty()) {
      // Its top-left corner at the screen's.
      mScrimTexture = TTexture::Get(picture, 0);
      mScrimSpec.AnchorTopLeft();
    }
  }

  TLuaObjectWrapper* key = nullptr;
  // Next hands out a new value wrapper for each entry and advances key; the wrapper is deleted at
  // the end of each pass.
  while (TLuaObjectWrapper* value = dialogs.Next(&key)) {
    const TStr name = key->ToString();
    // Entries that are not tables, the "info" entry and trigger names such as "dialog_3" are
    // skipped, so only real lines enter the map.
    if (value->GetType() == LUA_TTABLE && !(name == "info") && !IsTriggerName(name)) {
      value->Push();
      TLuaTable entry(value->GetState());
      mDialogs[name] = std::make_shared<CharacterDialog>(entry, info);
    }
    delete value;
  }
  // No line is current until Show picks one.
  mCurrent = mDialogs.end();

  // Without an AudioManager both sound names stay empty, and the destructor then unregisters
  // nothing.
  if (AudioManager* audio = AudioManager::Instance()) {
    mSoundEnter = audio->Register(mLooks.enterSound, false);
    mSoundExit = audio->Register(mLooks.exitSound, false);
  }
}

CharacterDialogController::~CharacterDialogController() {
  if (AudioManager* audio = AudioManager::Instance()) {
    if (!mSoundEnter.IsEmpty()) audio->Unregister(mSoundEnter);
    if (!mSoundExit.IsEmpty()) audio->Unregister(mSoundExit);
  }
  // Takes the scrim tween off the transform manager before mScrimTransform is destroyed.
  RemoveTransforms(&mScrimTransform);
  mScrimTexture.reset();
  mDialogs.clear();
}

bool CharacterDialogController::IsTriggerName(TStr key) {
  static const char kPrefix[] = "dialog_";
  const char* text = key.CStr();
  // A key shorter than the prefix fails at its terminator, so "dialog" gives false. For
  // "dialog_-1" the prefix matches, the '-' is skipped and "1" is all digits, so it gives true;
  // "dialog_" and "dialog_1b" give false.
  for (const char* p = kPrefix; *p; ++p, ++text) {
    if (*text != *p) return false;
  }
  if (*text == '-') ++text;
  if (*text == '\0') return false;
  for (; *text; ++text) {
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  }
  return true;
}

CharacterDialog* CharacterDialogController::Find(TStr name) const {
  auto it = mDialogs.find(name);
  return it == mDialogs.end() ? nullptr : it->second.get();
}

void CharacterDialogController::FadeScrim(float to) {
  TransformManager* tweens = TransformManager::Instance();
  if (!tweens) return;
  TM_Step* step = new TM_Step;
  // The fade starts from the current alpha, so a fade begun mid-way goes on from where the scrim
  // stands, over fadeTime milliseconds.
  step->Add(new TM_Alpha(static_cast<uint32_t>(mLooks.fadeTime), 0, mScrimSpec.alpha, to, kEasing));
  tweens->Add(&mScrimTransform, step);
}

void CharacterDialogController::Show(TStr name, TM_CallBack* listener) {
  CharacterDialog* visibleLeft = nullptr;
  CharacterDialog* visibleRight = nullptr;
  // If several dialogs stand on one side, the last one in key order is kept.
  for (const auto& [key, dialog] : mDialogs) {
    if (!dialog->IsVisible()) continue;
    (dialog->IsLeft() ? visibleLeft : visibleRight) = dialog.get();
  }
  // The listener is replaced before the lookup, so an unknown name still takes the listener and
  // keeps the current line.
  mListener = listener;
  auto found = mDialogs.find(name);
  if (found == mDialogs.end()) return;
  mCurrent = found;
  CharacterDialog* dialog = found->second.get();

  // Already standing there: it walked in early.
  if (dialog->IsVisible()) {
    dialog->Speak(&mCallBack);
    return;
  }
  // Its side is taken: the character there hands over.
  if (CharacterDialog* sameSide = dialog->IsLeft() ? visibleLeft : visibleRight) {
    sameSide->HandOver(dialog, &mCallBack);
    return;
  }
  dialog->Show(&mCallBack);
  if (AudioManager* audio = AudioManager::Instance()) audio->Play(mSoundEnter);
  // The speaker of the following line walks in on the other side when it
  // is free.
  if (CharacterDialog* next = Find(dialog->GetNextDialog())) {
    // In the test conversation, a1 (Merla) slides in and b1 (the owner) walks in at once on the
    // free other side.
    const bool sideFree = next->IsLeft() ? visibleLeft == nullptr : visibleRight == nullptr;
    if (next->IsLeft() != dialog->IsLeft() && sideFree && !next->IsVisible()) next->Enter();
  }
  if (mScrimOn) FadeScrim(mLooks.maxAlpha);
}

void CharacterDialogController::Next() {
  // The conversation ends when nothing is current or the current line names no successor.
  if (!IsRunning() || mCurrent->second->GetNextDialog().IsEmpty()) {
    DismissAll();
    if (AudioManager* audio = AudioManager::Instance()) audio->Play(mSoundExit);
    return;
  }
  // mListener is passed again so it survives the step to the next line.
  Show(mCurrent->second->GetNextDialog(), mListener);
}

void CharacterDialogController::DismissAll() {
  for (const auto& entry : mDialogs) entry.second->Leave();
  if (mScrimOn) FadeScrim(0.0f);
}

void CharacterDialogController::Update() {
  if (!IsRunning()) return;
  // Each dialog drops its fired callbacks on every frame, whether or not the current line has
  // finished.
  for (const auto& entry : mDialogs) entry.second->PurgeCallBacks();
  CharacterDialog* dialog = mCurrent->second.get();
  if (!dialog->IsGone()) return;
  // Cleared first: the listener may start the next conversation at once.
  TM_CallBack* listener = mListener;
  mCurrent = mDialogs.end();
  mListener = nullptr;
  if (listener) listener->OnComplete(dialog);
}

void CharacterDialogController::DrawScrim() {
  if (!mScrimOn || mScrimSpec.alpha <= 0.0f) return;
  End2dScope block;
  if (!Begin2dUnlessOpen(block)) return;
  if (mScrimTexture) {
    mScrimTexture->Draw(mScrimSpec);
  } else {
    // Without a picture, the quad covers the whole screen at the scrim's alpha.
    mScrimQuad.Draw(mScrimSpec.alpha);
  }
}

void CharacterDialogController::Draw() {
  End2dScope block;
  if (!Begin2dUnlessOpen(block)) return;
  for (const auto& entry : mDialogs) entry.second->Draw();
}

void CharacterDialogController::Skip() {
  for (const auto& entry : mDialogs) entry.second->Skip();
}

void CharacterDialogController::Pause() {
  for (const auto& entry : mDialogs) entry.second->Pause();
}

void CharacterDialogController::Resume() {
  for (const auto& entry : mDialogs) entry.second->Resume();
}

// Every shown line's bubble reports here, which moves the conversation on.
void CharacterDialogController::CallBack::OnComplete(TM_Transform*) { mOwner->Next(); }
