// CustomTextEdit: the field in which the player types a profile name. It is
// the engine's text edit with three additions: an initial text (a prompt)
// that goes at the first click or key, a typing sound picked at random for
// each inserted character, and another window (usually the "OK" button)
// that is shown and enabled only while the field holds text. The game
// registers it as "TextEdit", so every text edit a game script makes is one.
#pragma once

#include <memory>
#include <vector>

#include "engine/platform/random.h"
#include "engine/platform/str.h"
#include "engine/script/luatable.h"
#include "engine/ui/textedit.h"

// What a name field's description adds to a text edit's.
struct CustomTextEditLooks {
  bool clearInitial = false;  // the field opens with a prompt to clear
  TStr enableWindow;
  // The typing sounds, by position.
  std::unique_ptr<TLuaTable> sounds;
};

class CustomTextEdit : public TTextEdit {
  QX_CLASS(CustomTextEdit, TTextEdit)

 public:
  CustomTextEdit();
  // Gives back the typing sounds it registered.
  ~CustomTextEdit() override;
  static TWindow* Create();

  // Reads "clearinitial", "enablewindow" and "sounds", then the text
  // edit's own keys.
  void Init(TWindowStyle* style) override;
  // Takes the keyboard focus.
  bool OnMouseDown(const TPoint& point) override;
  // The first click only clears the prompt.
  bool OnMouseUp(const TPoint& point) override;
  bool AcceptChar(int kind, char c) override;
  // Clears the prompt before the length check of UTF-8 fields, so that the
  // first key is measured against the empty field it lands in.
  bool AcceptWideChar(int kind, unsigned codePoint) override;
  // The name goes to the script as the player typed it and is stored so;
  // whatever puts a name into markup escapes it there (the player list,
  // the script functions that hand names out).
  void SetText(TStr text) override { SetPlainText(text); }
  TStr GetText() override { return GetPlainText(); }

  bool IsInitialCleared() const { return mInitialCleared; }
  const std::vector<TStr>& GetKeySounds() const { return mKeySounds; }
  TStr GetEnableWindowName() const { return mLooks.enableWindow; }

 private:
  void ClearInitial();
  // Shows the enable window when the text, after the edit about to happen
  // (`delta` characters), is not empty; hides it otherwise.
  void UpdateEnableWindow(int delta);
  void PlayKeySound();

  TRandom mRandom;
  CustomTextEditLooks mLooks;
  bool mInitialCleared = true;
  std::vector<TStr> mKeySounds;
};
