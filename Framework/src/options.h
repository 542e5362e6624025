// Options: the settings screen. Two game sliders set the effects and music
// volumes while they are dragged, and a game button switches between full
// screen and a window, its label naming the mode it switches to. The
// screen's script stores the volumes ("SaveVolumes") and switches the
// display ("ToggleFullScreen", then "SetFullScreenToggleText").
#pragma once

#include "Framework/src/gamewindow.h"
#include "engine/script/luabinding.h"

class Button;
class Slider;

// What the options screen's description says, read by PostInit.
struct OptionsLooks {
  // String-table labels of the toggle's two texts.
  TStr fullScreenLabel;
  TStr windowLabel;
  TStr music;
};

class Options : public GameWindow {
  QX_CLASS(Options, GameWindow)

 public:
  // Setting the two sliders' values at the opening posts two slider
  // messages, which must change nothing.
  static constexpr int kOpeningSliderMessages = 2;

  // Binds "SaveVolumes" and "SetFullScreenToggleText"; the destructor
  // unbinds them.
  Options();
  ~Options() override;
  static TWindow* Create();

  void PostInit(TWindowStyle* style) override;
  bool OnMessage(TMessage* message) override;
  // After the display lost its textures: the label again.
  bool CreateTextures() override;

  // The script functions.
  void SaveVolumes();
  void SetFullScreenToggleText();

  TStr GetFullScreenText() const { return mFullScreenText; }
  TStr GetWindowText() const { return mWindowText; }
  int GetIgnoredSliderMessages() const { return mIgnoreSliderMessages; }
  Button* GetToggleButton() const { return mToggleButton; }

 private:
  // The named descendant when it is a game slider, else null.
  Slider* FindSlider(const char* name);

  OptionsLooks mLooks;
  TStr mFullScreenText;
  TStr mWindowText;
  int mIgnoreSliderMessages = kOpeningSliderMessages;
  Button* mToggleButton = nullptr;
  TLuaBindings mBindings;
};
