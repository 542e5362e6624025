/*
 * Extends the engine text edit with three things: a prompt that is wiped on the first click or
 * key, a random sound for each inserted character, and a named window under the modal parent that
 * is shown only while the field holds text. Init reads these keys into mLooks, registers the
 * sounds and keeps only their keys, which the destructor unregisters. Character input runs through
 * ClearInitial and the base edit, then the sound and the enable-window update.
 */
#include "game/shell/customtextedit.h"

#include "Framework/src/audio/audiomanager.h"
#include "engine/graphics/text/textmarkup.h"
#include "engine/platform/event.h"
#include "engine/script/luatable.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/stylekeys.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

namespace {

using L = CustomTextEditLooks;

// ReadStyle fills mLooks from these keys of the window description.
constexpr TStyleKey<L> kNameFieldKeys[] = {
    StyleBool("clearinitial", &L::clearInitial),
    StyleString("enablewindow", &L::enableWindow),
    StyleHandle("sounds", &L::sounds),
};

}  // namespace

CustomTextEdit::CustomTextEdit() = default;

CustomTextEdit::~CustomTextEdit() {
  if (AudioManager* audio = AudioManager::Instance()) {
    for (const TStr& key : mKeySounds) audio->Unregister(key);
  }
}

TWindow* CustomTextEdit::Create() { return new CustomTextEdit; }

void CustomTextEdit::Init(TWindowStyle* style) {
  ReadStyle(*style, kNameFieldKeys, mLooks, nullptr);
  // mInitialCleared starts true, so only a field with clearinitial ever wipes its text.
  if (mLooks.clearInitial) mInitialCleared = false;
  AudioManager* audio = AudioManager::Instance();
  if (mLooks.sounds && audio) {
    const int count = mLooks.sounds->GetCount();
    // Lua positions start at 1, and a sound whose registration returns an empty key is skipped.
    for (int i = 1; i <= count; ++i) {
      TStr key = audio->Register(mLooks.sounds->GetString(i, ""), false);
      if (!key.IsEmpty()) mKeySounds.push_back(key);
    }
  }
  // The table is not needed after reading; only the registered keys are kept.
  mLooks.sounds.reset();
  TTextEdit::Init(style);
}

bool CustomTextEdit::OnMouseDown(const TPoint& point) {
  if (TWindowManager* manager = GetWindowManager()) manager->SetFocus(this);
  return TText::OnMouseDown(point);
}

bool CustomTextEdit::OnMouseUp(const TPoint& point) {
  // With the prompt still up, the click only clears it and is consumed.
  if (!mInitialCleared) {
    ClearInitial();
    return true;
  }
  return TText::OnMouseUp(point);
}

bool CustomTextEdit::AcceptChar(int kind, char c) {
  // A hidden field takes no characters and keeps its prompt.
  if (!HasFlag(kWindowShown)) return false;
  ClearInitial();
  if (kind == kEditInsert) {
    if (!TTextEdit::AcceptChar(kind, c)) return false;
    PlayKeySound();
    UpdateEnableWindow(+1);
    return true;
  }
  if (!TTextEdit::AcceptChar(kind, c)) return false;
  // Of the non-insert edits, only a backspace move updates the enable window.
  if (kind == kEditMove && c == kKeyBackspace) UpdateEnableWindow(-1);
  return true;
}

bool CustomTextEdit::AcceptWideChar(int kind, unsigned codePoint) {
  // Wide characters clear the prompt but play no sound and leave the enable window alone.
  if (kind == kEditInsert && HasFlag(kWindowShown)) ClearInitial();
  return TTextEdit::AcceptWideChar(kind, codePoint);
}

void CustomTextEdit::ClearInitial() {
  if (mInitialCleared) return;
  mInitialCleared = true;
  SetText("");
}

void CustomTextEdit::UpdateEnableWindow(int delta) {
  if (mLooks.enableWindow.IsEmpty()) return;
  TModalWindow* modal = GetModalParent();
  // No modal parent, or no child with that name, means nothing changes.
  TWindow* target = modal ? modal->FindChild(mLooks.enableWindow, -1) : nullptr;
  if (!target) return;
  // Characters, not bytes: deleting the one wide character of a UTF-8
  // field empties it.
  const TStr text = GetPlainText();
  const int length = IsUtf8() ? Utf8CharCount(text.CStr()) : text.Length();
  // For example, length 1 with delta -1 gives 0 and hides the window, while length 0 with delta +1
  // shows it.
  const bool show = length + delta >= 1;
  // Only the shown flag is toggled; every other flag of the target is kept.
  const uint32_t flags = show ? target->GetFlags() | kWindowShown : target->GetFlags() & ~kWindowShown;
  target->SetFlags(flags);
  if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
}

void CustomTextEdit::PlayKeySound() {
  if (mKeySounds.empty()) return;
  // Picks an index from 0 to one less than the number of sounds.
  const int pick = mRandom.RangeInt(0, static_cast<int>(mKeySounds.size()) - 1);
  if (AudioManager* audio = AudioManager::Instance()) audio->Play(mKeySounds[pick]);
}
