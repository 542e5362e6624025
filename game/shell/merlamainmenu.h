// MerlaMainMenu: the game's title screen. A scenery of animated pictures,
// five characters that step into place one after another with a sound
// each, a welcome text with the current player's name and a profile text
// that opens the player selection when clicked, and the buttons "play",
// "options" and "exit", which wait in their fourth image until the last
// character has arrived. The menu takes its pictures out of the window tree
// and draws and updates them itself.
#pragma once

#include <cstdint>
#include <vector>

#include "Framework/src/gamewindow.h"
#include "Framework/src/textobject.h"
#include "Framework/src/tween/transformmanager.h"
#include "engine/platform/color.h"
#include "engine/platform/rect.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"
#include "engine/script/luabinding.h"

class AnimatedBitmap;
class Button;

// What the main menu's description says, read by PostInit.
struct MerlaMainMenuLooks {
  // Where a text stands, in the first character's frame; the profile
  // text's words are a string-table label.
  struct Place {
    TVec2 at;
    TStr label;
  };
  // The "text" table: the area that opens the player list, and the font,
  // colours and turn of the two texts and their shadows.
  struct Text {
    Place name;
    Place profile;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    TColor fontColor{0, 0, 0, 0};
    TColor hoverFontColor{0, 0, 0, 0};
    TColor shadowColor{0, 0, 0, 0};
    TStr fontName;
    int lineHeight = 0;
    int flags = 0;
    double rotation = 0;  // degrees
    float shadowOffset = 0;
  };
  Text text;
  int32_t characterInitialDelay = 0;
  int32_t characterDelay = 0;
  int32_t characterMoveTime = 0;
  int32_t characterSoundDelay = 0;
  float characterYOffset = 0.0f;
  TStr characterSound;
};

class MerlaMainMenu : public GameWindow {
  QX_CLASS(MerlaMainMenu, GameWindow)

 public:
  // The script the profile text runs when clicked.
  static constexpr const char* kSelectPlayerScript = "DoModal( 'scripts/selectplayer.lua' );";
  // The button image shown while the intro runs.
  static constexpr int kWaitingImage = 3;

  // The creator registered under the window type "MerlaMainMenu".
  static TWindow* Create();

  // Binds "SetWelcomeName".
  MerlaMainMenu();
  // Unbinds it, unregisters the character sound and deletes the pictures.
  ~MerlaMainMenu() override;

  void PostInit(TWindowStyle* style) override;
  void Draw() override;
  bool Update() override;
  bool OnMouseDown(const TPoint& point) override;
  // Covered by another modal: the characters freeze; the music plays on.
  void Pause() override;
  // Uncovered: the characters go on, and the profile count is read again.
  void Resume() override;

  // The script function: the "welcome" text with the current profile's
  // name, shown as plain text.
  void SetWelcomeName();

  bool IsIntroDone() const { return mIntroDone; }
  bool AreAllStarted() const { return mAllStarted; }
  bool IsHovering() const { return mHovering; }
  bool IsPaused() const { return mPaused; }
  bool HasProfiles() const { return mHasProfiles; }
  const TRect& GetProfileRect() const { return mProfileRect; }
  const std::vector<AnimatedBitmap*>& GetCharacters() const { return mCharacters; }
  const std::vector<AnimatedBitmap*>& GetScenery() const { return mScenery; }
  const std::vector<Button*>& GetButtons() const { return mButtons; }
  const TextObjectPtr& GetWelcomeLabel() const { return mWelcomeLabel; }
  const TextObjectPtr& GetProfileLabel() const { return mProfileLabel; }
  const TextObjectPtr& GetWelcomeShadow() const { return mWelcomeShadow; }
  const TextObjectPtr& GetProfileShadow() const { return mProfileShadow; }
  const std::vector<int32_t>& GetSoundCountdowns() const { return mSoundCountdowns; }
  TStr GetCharacterSound() const { return mCharacterSound; }

 private:
  // Told when the last character has arrived.
  class TransformComplete : public TM_CallBack {
   public:
    TransformComplete(MerlaMainMenu* menu, int id) : mMenu(menu), mId(id) {}
    void OnComplete(TM_Transform* target) override;

   private:
    MerlaMainMenu* mMenu;
    int mId;
  };

  // The buttons show their fourth image and ignore the mouse.
  void PutButtonsWaiting();
  void ReleaseButtons();
  void StartNextCharacter(int32_t delta);
  void PlayDueSounds(int32_t delta);
  void UpdateHover();
  // Builds one label of the "text" table's font in `colour`.
  TextObjectPtr MakeLabel(const TColor& colour) const;
  // The two texts and their shadows, placed and turned.
  void BuildLabels();

  TransformComplete mTransformComplete;
  AnimatedBitmap* mFirstCharacter = nullptr;
  TRect mProfileRect;
  TextObjectPtr mWelcomeLabel;
  TextObjectPtr mProfileLabel;
  TextObjectPtr mWelcomeShadow;
  TextObjectPtr mProfileShadow;
  bool mIntroDone = false;
  bool mAllStarted = false;
  bool mHovering = false;
  bool mPaused = false;
  bool mHasProfiles = false;
  // The buttons show their waiting look; set again while the intro runs.
  bool mButtonsWaiting = false;
  std::vector<Button*> mButtons;
  // The pictures are out of the window tree and owned here.
  std::vector<AnimatedBitmap*> mCharacters;
  std::vector<AnimatedBitmap*> mScenery;
  size_t mNextCharacter = 0;
  std::vector<int32_t> mSoundCountdowns;
  int32_t mCountdown = 0;
  MerlaMainMenuLooks mLooks;
  // The registered key of the looks' "charactersound", or empty.
  TStr mCharacterSound;
  TLuaBindings mBindings;
};
