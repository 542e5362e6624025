// TSelectPlayer: the profile chooser. A column of profile buttons
// ("button0", "button1", ...) shows the stored profiles' names from a top
// index on, a game slider ("slider") scrolls the list when there are more
// profiles than buttons, and "select" and "delete" show only while a
// profile exists. The screen's script selects, deletes and creates through
// the profile functions; this window keeps the list, the scroll position
// and the highlighted profile and offers them to the script.
#pragma once

#include <cstdint>

#include "Framework/src/gamewindow.h"
#include "engine/script/luabinding.h"

class Slider;

class TSelectPlayer : public GameWindow {
  QX_CLASS(TSelectPlayer, GameWindow)

 public:
  // Binds the six script functions; the destructor unbinds them.
  TSelectPlayer();
  ~TSelectPlayer() override;
  static TWindow* Create();

  // Reads "kMaxProfileButtons" from the script, selects the current
  // profile and fills the list.
  void PostInit(TWindowStyle* style) override;
  // The slider scrolls; a profile button selects.
  bool OnMessage(TMessage* message) override;

  // The script functions.
  void SetPlayerChoices();
  unsigned GetCurrentSelectedUser() { return mSelectedIndex; }
  // The selected profile's name as markup text (escaped), for the screen's
  // texts; empty when no profile is selected.
  TStr GetSelectedPlayerName();
  void MoveTopPlayerUp();
  void MoveTopPlayerDown();
  void SetSelectedPlayer();

  // Puts the slider where the top index is.
  void UpdateSlider();

  uint32_t GetMaxButtons() const { return mMaxButtons; }
  uint32_t GetTopIndex() const { return mTopIndex; }
  uint32_t GetSelectedIndex() const { return mSelectedIndex; }

 private:
  static int ProfileCount();
  // The slider's value per step of the top index.
  float Step(int count) const;
  // The number of the profile button of that name, or -1.
  int ProfileButtonNumber(TStr name) const;

  uint32_t mMaxButtons = 0;
  uint32_t mTopIndex = 0;
  uint32_t mSelectedIndex = 0;
  TLuaBindings mBindings;
};
