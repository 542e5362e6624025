// TTextEdit: a one-line text field. It keeps its own text and caret, shows
// the caret as the markup tag "<cursor>" blinking while it has the keyboard
// focus, masks a password, limits the length, refuses characters its font
// cannot draw, pastes the clipboard over the whole text, and passes the focus
// on to the next field of its modal window on Tab. Each accepted edit posts
// kTextEditChanged. The game's subclass overrides the two acceptance hooks.
//
// What the player types is text, never markup: the field shows it escaped,
// and GetText hands it on escaped, so a typed "<a id='quit'>" is neither a
// live link here nor on the screens that show the name later. SetText takes
// the same escaped form, so GetText and SetText round-trip.
#pragma once

#include <list>
#include <memory>

#include "engine/platform/clock.h"
#include "engine/ui/text.h"

class TTextEdit : public TText {
  QX_CLASS(TTextEdit, TText)

 public:
  // What an acceptance hook is asked about.
  enum EditKind {
    kEditInsert = 0,
    kEditMove = 1,  // caret moves and backward deletes
    kEditEnter = 2,
    kEditTab = 3,
    kEditPaste = 4,
    kEditRefused = 5,  // a notice only
  };

  TTextEdit();
  ~TTextEdit() override;
  static TWindow* Create();

  bool Activate() override;
  void Init(TWindowStyle* style) override;
  void Draw() override;
  // Blinks the caret.
  bool Update() override;
  bool OnChar(char c) override;
  bool OnText(TStr utf8) override;
  bool OnKeyDown(char key, int modifiers) override;
  // Markup-escaped text in, as GetText gives it out; the caret goes to the end.
  void SetText(TStr text) override;
  TStr GetText() override;

  virtual bool AcceptChar(int kind, char c);
  virtual bool AcceptWideChar(int kind, unsigned codePoint);

  // The hooks asked with the text's first character.
  bool AcceptText(int kind, TStr text);
  void RefreshDisplay();
  void DeleteBack();
  void JoinFocusRing();
  void LeaveFocusRing();
  void SetPassword(bool on);
  void SetUtf8(bool on) { mUtf8 = on; }
  bool IsUtf8() const { return mUtf8; }
  void SetIgnore(TStr characters) { mIgnore = characters; }

  // The bytes as typed, unescaped.
  TStr GetPlainText() const { return mText; }
  void SetPlainText(TStr text);
  int GetCaret() const { return static_cast<int>(mCaret); }
  int GetMaxLength() const { return mMaxLength; }
  bool IsInFocusRing() const { return mRing != nullptr; }

 private:
  using Ring = std::list<TTextEdit*>;

  // One typed character as UTF-8: what OnText and OnChar both do.
  bool Type(TStr s);
  void PostChanged();
  // Bytes of the character at the caret, never past the end of the text.
  int CharLengthAtCaret() const;
  // Replaces the whole text with the clipboard's; false when there is
  // nothing it can take.
  bool Paste();

  int mMaxLength = 10;
  std::shared_ptr<Ring> mRing;
  TStr mText;
  unsigned mCaret = 0;
  bool mUtf8 = false;
  bool mPassword = false;
  bool mCaretShown = false;
  TStr mIgnore;
  TClock mCaretClock;
  // Set when OnText left a one-byte character unhandled: the window's
  // narrow repeat of it (OnChar with that byte) is then ignored once.
  bool mNarrowRepeatDue = false;
  char mNarrowRepeatByte = 0;
};
