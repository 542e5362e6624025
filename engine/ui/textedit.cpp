/*
 * Keeps the typed bytes in mText with a byte-offset caret and rebuilds the shown markup after each
 * change through RefreshDisplay. RefreshDisplay escapes the text, masks it for passwords, and
 * inserts "<cursor>" during the later part of each blink cycle. Typing and keys pass through Type
 * and OnKeyDown, which ask the virtual acceptance hooks before an edit; backspace, Tab, Enter and
 * inserted characters then post kTextEditChanged. Fields under one modal share a list, the focus
 * ring, which they join lazily from Init, Draw, Activate and key presses and leave in the
 * destructor; Tab without a hook moves the focus along it. OnText and OnChar share
 * mNarrowRepeatDue so one keystroke is not typed twice.
 */
#include "engine/ui/textedit.h"

#include <algorithm>

#include "engine/graphics/text/fontmap.h"
#include "engine/graphics/text/textgraphic.h"
#include "engine/graphics/text/textmarkup.h"
#include "engine/platform/event.h"
#include "engine/platform/machineid.h"
#include "engine/platform/platform.h"
#include "engine/script/message.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

namespace {

// With these values the clock time modulo 800 hides the caret from 0 to 400 and shows it from 401
// to 799.
constexpr int kCaretPeriod = 800;
constexpr int kCaretHiddenUntil = 400;
// The interval of the animation started when a field first joins a ring.
constexpr int kBlinkInterval = 200;

void Redraw() {
  if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
}

// Bytes of the character at `offset`, within the text: a lead byte whose
// sequence the text cuts short counts as one byte.
int CharLengthAt(const TStr& text, int offset) {
  // At or past the end the length is 0, so the caret never steps beyond the text.
  if (offset >= text.Length()) return 0;
  int position = offset;
  // The formula means position ends on the character's last byte: a two-byte character at offset 3
  // leaves 4 and gives 2.
  Utf8Decode(text.CStr(), position);
  return position + 1 - offset;
}

// The first edit with a ring below `window`, children front to back, depth
// first; the joining edit itself is skipped.
TTextEdit* FindRingMember(TWindow* window, const TTextEdit* joining) {
  for (TWindow* child : window->GetChildren()) {
    TTextEdit* edit = KindCast<TTextEdit>(child);
    // Taking the first found member's ring gives every field of one modal the same ring.
    if (edit && edit != joining && edit->IsInFocusRing()) return edit;
    if (TTextEdit* found = FindRingMember(child, joining)) return found;
  }
  return nullptr;
}

// fontFound is set only when the font exists, so the caller can tell a font that lacks the glyph
// from having no font at all.
bool HasGlyph(TStr fontName, unsigned codePoint, bool* fontFound) {
  TVectorFont* font = GetFont(fontName);
  if (!font) return false;
  *fontFound = true;
  return font->FindGlyph(codePoint) >= 0;
}

}  // namespace

TTextEdit::TTextEdit() : TText(false) {
  // The caret clock starts at construction, so blink phases count from then.
  AddOwnFlags(kWindowTakesFocus);
  mCaretClock.Reset();
  mCaretClock.Start();
}

// Leaving removes this field from the shared list, so other members never hold it after it is
// gone.
TTextEdit::~TTextEdit() { LeaveFocusRing(); }

TWindow* TTextEdit::Create() { return new TTextEdit; }

bool TTextEdit::Activate() {
  JoinFocusRing();
  return true;
}

void TTextEdit::Init(TWindowStyle* style) {
  JoinFocusRing();
  bool password = style->GetBool("password", false);
  int length = style->GetInt("length", 10);
  TStr ignore = style->GetString("ignore", "");
  mUtf8 = style->GetBool("utf8", false);
  // The initial text is never translated.
  TWindowManager* manager = GetWindowManager();
  // SwapScriptFlag(false) returns the old value; it is put back after TText::Init, so only the
  // initial label skips translation.
  bool translate = manager ? manager->SwapScriptFlag(false) : false;
  // Set before Init, so the display refresh from Init's SetText already masks the label.
  if (password) SetPassword(true);
  TText::Init(style);
  if (manager) manager->SwapScriptFlag(translate);
  mMaxLength = length;
  mIgnore = ignore;
}

void TTextEdit::Draw() {
  JoinFocusRing();
  TText::Draw();
}

bool TTextEdit::Update() {
  RefreshDisplay();
  return true;
}

// SetText("a\<b") stores the plain "a<b".
void TTextEdit::SetText(TStr text) { SetPlainText(UnescapeMarkup(text)); }

void TTextEdit::SetPlainText(TStr text) {
  mText = text;
  // The caret goes to the end, counted in bytes.
  mCaret = static_cast<unsigned>(mText.Length());
  RefreshDisplay();
}

TStr TTextEdit::GetText() { return EscapeMarkup(mText); }

void TTextEdit::SetPassword(bool on) {
  mPassword = on;
  RefreshDisplay();
}

void TTextEdit::RefreshDisplay() {
  TStr shown = mText;
  if (mPassword) {
    shown = TStr();
    // One star per byte, so a two-byte character shows as two stars.
    for (int i = 0; i < mText.Length(); ++i) shown.AppendChar('*');
  }
  TStr display = EscapeMarkup(shown);
  TWindowManager* manager = GetWindowManager();
  if (manager && manager->GetFocus() == this) {
    int t = mCaretClock.GetTime() % kCaretPeriod;
    // Redraw is requested only when the caret turns on or off, not on every tick.
    if (t <= kCaretHiddenUntil) {
      if (mCaretShown) {
        mCaretShown = false;
        Redraw();
      }
    } else {
      if (!mCaretShown) {
        mCaretShown = true;
        Redraw();
      }
      int caret = std::min(static_cast<int>(mCaret), shown.Length());
      // Escaping each side on its own leaves "<cursor>" as the only live tag and keeps the caret
      // out of an escape pair.
      display = EscapeMarkup(shown.SubStr(0, caret)) + "<cursor>" + EscapeMarkup(shown.SubStr(caret));
    }
  }
  // SetDisplayText ignores unchanged markup, so ticks with no change cost nothing.
  SetDisplayText(display);
}

void TTextEdit::PostChanged() {
  if (TWindowManager* manager = GetWindowManager()) {
    manager->PostMessage(new TMessage(kTextEditChanged, GetName(), nullptr));
  }
}

int TTextEdit::CharLengthAtCaret() const { return CharLengthAt(mText, static_cast<int>(mCaret)); }

bool TTextEdit::AcceptChar(int kind, char c) {
  switch (kind) {
    case kEditMove:
    case kEditPaste:
      return true;
    case kEditInsert:
      // The 8-bit rule keeps one byte in reserve, so at most length - 1
      // bytes can be typed; kept as the game's fields expect it.
      if (mUtf8 || mText.Length() + 1 < mMaxLength) return true;
      // The hook gets a refusal notice; its answer is unused.
      AcceptChar(kEditRefused, c);
      return false;
    default:
      return false;
  }
}

bool TTextEdit::AcceptWideChar(int kind, unsigned codePoint) {
  if (kind == kEditInsert) {
    // In UTF-8 mode the limit counts characters; in 8-bit mode AcceptChar checks bytes instead.
    bool fits = !mUtf8 || Utf8CharCount(mText.CStr()) < mMaxLength;
    bool drawable = true;
    if (fits && GetTextGraphic()) {
      bool fontFound = false;
      // Drawable if the field's font or the fallback has the glyph, or if neither font exists at
      // all.
      drawable = HasGlyph(GetTextGraphic()->GetFont(), codePoint, &fontFound) ||
                 HasGlyph(kFallbackFontName, codePoint, &fontFound) || !fontFound;
    }
    if (!fits || !drawable) {
      // The refusal goes to the wide hook for non-ASCII and to the narrow hook otherwise.
      if (codePoint >= 128) {
        AcceptWideChar(kEditRefused, codePoint);
      } else {
        AcceptChar(kEditRefused, static_cast<char>(codePoint));
      }
      return false;
    }
  }
  // A non-ASCII code point reaches AcceptChar as a space, so the narrow rules still decide.
  return AcceptChar(kind, codePoint < 128 ? static_cast<char>(codePoint) : ' ');
}

bool TTextEdit::AcceptText(int kind, TStr text) {
  int position = 0;
  // Decodes within the text: a lone lead byte is its own value.
  unsigned codePoint = Utf8Decode(text.CStr(), position);
  return AcceptWideChar(kind, codePoint);
}

bool TTextEdit::OnChar(char c) {
  // The window offers a one-byte wide character that OnText left unhandled
  // once more as a narrow one; the field has answered it already.
  if (mNarrowRepeatDue) {
    mNarrowRepeatDue = false;
    if (c == mNarrowRepeatByte) return false;
  }
  char bytes[2] = {c, 0};
  return Type(TStr(bytes));
}

bool TTextEdit::OnText(TStr s) {
  bool handled = Type(s);
  // Example: an unhandled "a" arms the flag with 'a', so the next OnChar('a') is dropped; handled
  // or multi-byte text does not arm it.
  mNarrowRepeatDue = !handled && s.Length() <= 1;
  mNarrowRepeatByte = s.CharAt(0);
  return handled;
}

bool TTextEdit::Type(TStr s) {
  unsigned char first = static_cast<unsigned char>(s.CharAt(0));
  if (first == kKeyBackspace) {
    // Backspace at the start only sends a refusal notice.
    if (mCaret == 0) {
      AcceptText(kEditRefused, s);
      return false;
    }
    // Backward deletes are asked as moves.
    if (!AcceptChar(kEditMove, static_cast<char>(first))) return false;
    DeleteBack();
    PostChanged();
    return true;
  }
  if (first == kKeyTab) {
    // A hook that accepts Tab keeps it; otherwise the focus goes to the next ring member.
    if (AcceptText(kEditTab, s)) {
      PostChanged();
      return true;
    }
    if (mRing) {
      auto it = std::find(mRing->begin(), mRing->end(), this);
      if (it != mRing->end()) {
        ++it;
        // Past the last member the focus wraps to the first.
        TTextEdit* next = it == mRing->end() ? mRing->front() : *it;
        if (TWindowManager* manager = GetWindowManager()) manager->SetFocus(next);
      }
    }
    return false;
  }
  if (first == kKeyEnter) {
    if (!AcceptText(kEditEnter, s)) return false;
    PostChanged();
    return true;
  }
  // Any other control character is left unhandled.
  if (first < 32) return false;
  // Non-ASCII lead bytes are taken only in password or UTF-8 mode.
  if (first >= 128 && !mPassword && !mUtf8) return false;
  // A character listed in mIgnore is dropped, but a change is still posted.
  if (!mIgnore.IsEmpty() && mIgnore.Find(s) >= 0) {
    PostChanged();
    return false;
  }
  if (!AcceptText(kEditInsert, s)) return false;
  TStr head = mText.SubStr(0, static_cast<int>(mCaret));
  mText = head + s + mText.SubStr(static_cast<int>(mCaret));
  // The caret steps over the first character as far as s really holds it:
  // a lone lead byte typed on a narrow keyboard is one byte, not the
  // sequence it announces.
  mCaret += static_cast<unsigned>(CharLengthAt(s, 0));
  RefreshDisplay();
  PostChanged();
  return true;
}

void TTextEdit::DeleteBack() {
  if (mCaret == 0) return;
  // The previous character's length is clamped to the caret, so the erase never starts before byte
  // 0.
  int n = Utf8PrevCharLength(static_cast<int>(mCaret), mText.CStr());
  n = std::min(n, static_cast<int>(mCaret));
  mText.Erase(static_cast<int>(mCaret) - n, n);
  mCaret -= static_cast<unsigned>(n);
  RefreshDisplay();
}

bool TTextEdit::OnKeyDown(char key, int modifiers) {
  // A key starts a new character: no repeat of the last one is due.
  mNarrowRepeatDue = false;
  JoinFocusRing();
  // Going through signed char makes the key compare the same however char is signed.
  int code = static_cast<signed char>(key);
  unsigned end = static_cast<unsigned>(mText.Length());
  if (code == kKeyLeft) {
    if (mCaret == 0) {
      AcceptChar(kEditRefused, key);
      return true;
    }
    if (AcceptChar(kEditMove, key)) {
      // Left steps back one whole character, not one byte.
      mCaret -= static_cast<unsigned>(Utf8PrevCharLength(static_cast<int>(mCaret), mText.CStr()));
      RefreshDisplay();
    }
    return true;
  }
  if (code == kKeyRight) {
    if (mCaret >= end) {
      AcceptChar(kEditRefused, key);
      return true;
    }
    if (AcceptChar(kEditMove, key)) {
      mCaret += static_cast<unsigned>(CharLengthAtCaret());
      RefreshDisplay();
    }
    return true;
  }
  if (code == kKeyDelete) {
    if (mCaret >= end) {
      AcceptChar(kEditRefused, key);
      return true;
    }
    // Delete removes the whole character at the caret, and the caret stays where it is.
    mText.Erase(static_cast<int>(mCaret), CharLengthAtCaret());
    RefreshDisplay();
    return true;
  }
  // Keys above 'Z' are left unhandled here.
  if (code > 'Z') return false;
  // Control+V or Insert pastes, after the wide hook accepts kEditPaste with code point 0.
  bool pasteKey = (code == 'V' && (modifiers & kModifierControl)) || code == kKeyInsert;
  if (pasteKey && AcceptWideChar(kEditPaste, 0) && Paste()) return true;
  // Unmodified keys count as handled; keys with Control, Alt or the extended flag do not.
  return (modifiers & (kModifierControl | kModifierAlt | kModifierExtended)) == 0;
}

bool TTextEdit::Paste() {
  TPlatform* platform = TPlatform::GetInstance();
  TStr c = platform ? platform->GetClipboardText() : TStr();
  // Outside UTF-8 mode the clipboard text must pass IsPlainText.
  if (c.IsEmpty() || (!mUtf8 && !IsPlainText(c))) return false;
  // At most the maximum length in characters.
  int bytes = 0;
  // Example: with mMaxLength 3 and "héllo", it counts h, é (two bytes) and l, keeping 4 bytes,
  // "hél".
  for (int count = 0; count < mMaxLength && bytes < c.Length(); ++count) bytes += CharLengthAt(c, bytes);
  c = c.SubStr(0, bytes);
  // Stepping by character length removes multi-byte ignored characters whole.
  for (int i = 0; i < mIgnore.Length(); i += CharLengthAt(mIgnore, i)) {
    c.Replace(mIgnore.SubStr(i, CharLengthAt(mIgnore, i)), "", TStr::kReplaceAll);
  }
  TStr kept;
  for (int i = 0; i < c.Length(); ++i) {
    // Bytes below 32 are dropped; bytes of 128 and above are kept.
    if (static_cast<unsigned char>(c.CharAt(i)) >= 32) kept.AppendChar(c.CharAt(i));
  }
  // The text is cleared even when nothing is kept; the space insert only asks the hook, and its
  // answer is unused.
  SetPlainText("");
  if (!kept.IsEmpty()) {
    AcceptWideChar(kEditInsert, ' ');
    SetPlainText(kept);
  }
  return true;
}

void TTextEdit::JoinFocusRing() {
  // A field already in a ring stays where it is.
  if (mRing) return;
  TModalWindow* modal = GetModalParent();
  // Without a modal parent there is no ring; a later call tries again.
  if (!modal) return;
  StartAnimation(kBlinkInterval, true, true, false);
  if (TTextEdit* member = FindRingMember(modal, this)) {
    mRing = member->mRing;
  } else {
    mRing = std::make_shared<Ring>();
  }
  // Members are appended, so Tab order follows join order.
  mRing->push_back(this);
}

void TTextEdit::LeaveFocusRing() {
  if (mRing) {
    auto it = std::find(mRing->begin(), mRing->end(), this);
    if (it != mRing->end()) mRing->erase(it);
    // Dropping the share means the list is freed once its last member leaves.
    mRing.reset();
  }
  DetachAnimation();
}
