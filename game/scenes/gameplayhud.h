// GamePlayHud: the strip of the scene screen that lists the items still to
// be found (struck through as they are found), shows the hint meters that
// fill in three parts, and carries the "earnahint" button that opens a
// minigame. The scene drives it: it fills and strikes names, sends parts to
// the meters, polls for a click on a full meter and switches the buttons.
// Every animation runs through the tweening manager and every sound through
// the audio manager.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "Framework/src/transformmanager.h"
#include "engine/graphics/drawspec.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/sprite.h"
#include "engine/graphics/textsprite.h"
#include "engine/platform/color.h"
#include "engine/platform/rect.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"
#include "engine/ui/window.h"

class Button;
class TLuaTable;
class TTexture;
class ToolTip;
using TTexturePtr = boost::shared_ptr<TTexture>;

// One line of the item list: a name that enters, leaves, pulses while it is
// hinted and is struck through when found.
class GamePlayHudItem {
 public:
  // Told when a pulse ends, so that the line pulses again while hinted.
  class CallBack : public TM_CallBack {
   public:
    CallBack(GamePlayHudItem* owner, int id) : mOwner(owner), mId(id) {}
    void OnComplete(TM_Transform* target) override;
    bool done = false;

   private:
    GamePlayHudItem* mOwner;
    int mId;
  };

  GamePlayHudItem();
  // Removes the line's tweens.
  ~GamePlayHudItem();
  GamePlayHudItem(const GamePlayHudItem&) = delete;
  GamePlayHudItem& operator=(const GamePlayHudItem&) = delete;

  // Reads the "itemtext" style and makes the text (and shadow) sprites.
  void Load(TLuaTable* itemText);
  TStr GetText() const;
  // Sets text and shadow, then places the line again at its position.
  void SetText(TStr text);
  // The column's x and the row's y; the text starts at x.
  void SetPosition(float x, float y);
  void Update();
  void Draw();
  void Strike(bool animate);
  // Empty text, not struck, normal colour, strike line at its left end.
  void Reset();
  void ShowHint();
  void ClearHint();
  // Both take the callback told when the move ends (or null).
  void Enter(TM_CallBack* callback);
  void Exit(TM_CallBack* callback);
  void Pulse();
  // The colours of a line that is not the latest find.
  void RestoreColours();
  // The width of the text's box at the current layout.
  int GetTextWidth() const;

  TM_Transform* GetTarget() { return &mTarget; }
  TM_Transform* GetStrikeTarget() { return &mStrikeTarget; }
  TM_Transform* GetPulseTarget() { return &mPulseTarget; }
  const TTextSpritePtr& GetSprite() const { return mText; }
  const TTextSpritePtr& GetShadow() const { return mShadow; }
  bool IsStruck() const { return mStruck; }
  bool IsHinted() const { return mHinted; }
  bool IsVisible() const { return mVisible; }
  float GetCurrentScale() const { return mTarget.scale; }
  TVec2 GetPosition() const { return mPosition; }
  // The strike line's ends relative to the text's centre.
  TVec2 GetStrikeLeft() const { return TVec2(mStrike[0].x, mStrike[0].y); }
  TVec2 GetStrikeRight() const { return TVec2(mStrike[1].x, mStrike[1].y); }
  // Where the drawn strike line ends now (it grows from left to right).
  float GetStrikeDrawnEnd() const { return mStrikeRight; }
  uint32_t GetStrikeColour() const { return mStrike[0].diffuse; }
  TColor GetColour() const;
  float GetAlpha() const;

 private:
  void DropDoneCallBacks();
  void SetColour(const TColor& colour);
  void SetStrikeColour(const TColor& colour);
  float StrikeExtent() const;

  TDrawSpec mStrikeSpec;
  TDrawSpec mPulseSpec;
  TM_Transform mTarget;
  std::vector<boost::shared_ptr<CallBack>> mCallBacks;
  TTextSpritePtr mText;
  TTextSpritePtr mShadow;
  TColor mColour;
  bool mStruck = false;
  bool mHinted = false;
  bool mPulseAgain = false;
  TVertex mStrike[2];
  float mStrikeRight = 0.0f;
  TM_Transform mStrikeTarget;
  TM_Transform mPulseTarget;
  TVec2 mPosition;
  int mStrikeWidth = 0;
  int mStrikeTime = 0;
  TColor mStrikeColour;
  float mStrikeAlpha = 0.0f;
  float mEnterDistance = 0.0f;
  int mEnterTime = 0;
  TColor mHintColour;
  TColor mSolvedColour;
  float mSolvedScale = 0.0f;
  int mHintFadeTime = 0;
  bool mVisible = false;
};

// One hint meter: fills in three parts, is clickable when full, and fades
// to its disabled picture while the HUD's buttons are off.
class GamePlayHudHint {
 public:
  static constexpr int kFullParts = 3;

  GamePlayHudHint();
  ~GamePlayHudHint();
  GamePlayHudHint(const GamePlayHudHint&) = delete;
  GamePlayHudHint& operator=(const GamePlayHudHint&) = delete;

  // Reads the "hintinfo" style; the meter is centred on (x, y).
  void Load(TLuaTable* hintInfo, int x, int y);
  void Draw();
  // Crops the fill picture at the animated level.
  void Update();
  void AddPart();
  void SetParts(int count, bool animate);
  void Enable();
  void Disable();

  // The fill level of `parts` parts: the row of the fill picture's top.
  int LevelOf(int parts) const;
  float GetLevel() const;
  int GetShownParts() const { return mPartsShown; }
  int GetCommittedParts() const { return mPartsCommitted; }
  // The scene counts a part on its way here at once.
  void CommitPart() {
    ++mPartsCommitted;
    mEmptying = false;
  }
  bool IsFull() const { return mPartsShown >= kFullParts; }
  bool IsEmptying() const { return mEmptying; }
  bool IsEnabled() const { return mEnabled; }
  bool IsHovered() const { return mHovered; }
  void SetHovered(bool hovered) { mHovered = hovered; }
  const TRect& GetHitRect() const { return mHitRect; }
  // The meter's centre in HUD coordinates.
  TVec2 GetPosition() const { return mBaseSpec.Position(); }
  const TDrawSpec& GetFillSpec() const { return mFillSpec; }
  float GetDisabledAlpha() const { return mDisabledSpec.alpha; }
  TM_Transform* GetFillTarget() { return &mFillTarget; }
  TM_Transform* GetDisabledTarget() { return &mDisabledTarget; }

 private:
  uint8_t mPartsShown = 0;
  uint8_t mPartsCommitted = 0;
  bool mEmptying = false;
  bool mHovered = false;
  bool mEnabled = true;
  TTexturePtr mBase;
  TTexturePtr mFill;
  TTexturePtr mDisabled;
  TTexturePtr mSpecular;
  TTexturePtr mHighlight;
  TDrawSpec mBaseSpec;
  TDrawSpec mFillSpec;
  TDrawSpec mDisabledSpec;
  TDrawSpec mLevelSpec;
  TM_Transform mDisabledTarget;
  TM_Transform mFillTarget;
  TRect mHitRect;
  int mCrossFadeTime = 0;
  int mFillTime = 0;
  int mEmptyTime = 0;
  int mBottomY = 0;
  int mTopY = 0;
};

class GamePlayHud : public TWindow {
  QX_CLASS(GamePlayHud, TWindow)

 public:
  enum State { kIdle = 0, kEntering = 1, kLeaving = 2 };

  // Told when the last entering line or the first leaving line has moved.
  class CallBack : public TM_CallBack {
   public:
    CallBack(GamePlayHud* owner, int id) : mOwner(owner), mId(id) {}
    void OnComplete(TM_Transform* target) override;
    bool done = false;

   private:
    GamePlayHud* mOwner;
    int mId;
  };

  // The creator registered under the window type "GamePlayHud".
  static TWindow* Create();

  GamePlayHud();
  // Unregisters the sounds and removes every tween of the lines and meters.
  ~GamePlayHud() override;

  void PostInit(TWindowStyle* style) override;
  void Draw() override;
  void PostDraw() override;
  bool Update() override;
  bool OnMouseDown(const TPoint& point) override;

  // --- What the scene calls --------------------------------------------------
  void ResetItems();
  // The string-table text of the name goes into the first empty line; the
  // list is laid out once the last line has its name.
  void FillItemSlots(TStr itemName);
  // The scene has given every name it lists: lays the list out when its
  // last line got none.
  void ItemSlotsFilled();
  void StrikeItem(TStr itemName, bool playSound);
  // The scene puts the position at the first line (enter) or past the last
  // (exit) and calls once; the HUD repeats it every "itemanimatedelay" ms.
  // Each answers false when no line is left.
  bool StartEnter();
  bool StartExit();
  void SetEnterPosition(int position) { mEnterPosition = position; }
  // With cancel: forgets a pending request. Otherwise hands out the meter
  // the player clicked (emptied, its record entry cleared) once, or null.
  GamePlayHudHint* TakeHintRequest(bool cancel);
  void EnableButtons(bool on);
  // Hints the line of the name; an empty name clears every hint.
  void ShowItemHint(TStr itemName);
  GamePlayHudHint* FindMeterForPart();
  GamePlayHudHint* FindMeterForMinigame();
  // Fills a meter of this HUD at once (a minigame was won).
  void FillMeter(GamePlayHudHint* meter);
  bool HasFullMeter() const;
  void UpdateMinigameButton(bool allowed);
  void Pause();
  void Resume();
  void SetMenuEnabled(bool on) { mMenuEnabled = on; }
  bool IsMenuEnabled() const { return mMenuEnabled; }

  // --- What the scene and the tests read ---------------------------------------
  int GetState() const { return mState; }
  const std::vector<boost::shared_ptr<GamePlayHudItem>>& GetItems() const { return mItems; }
  const std::vector<boost::shared_ptr<GamePlayHudHint>>& GetMeters() const { return mMeters; }
  // The index of a meter in the list, -1 for none.
  int IndexOf(const GamePlayHudHint* meter) const;
  Button* GetMenuButton() const { return mMenuButton; }
  Button* GetMinigameButton() const { return mMinigameButton; }
  bool AreButtonsEnabled() const { return mButtonsEnabled; }
  bool IsMinigameButtonEnabled() const { return mMinigameEnabled; }
  bool IsMinigameButtonHovered() const { return mMinigameHovered; }
  float GetMinigameDisabledAlpha() const { return mMinigameFade.drawing ? mMinigameFade.drawing->alpha : 0.0f; }
  int GetColumns() const { return mColumns; }
  const TRect& GetBounds() const { return mBounds; }
  ToolTip* GetToolTip() const { return mToolTip.get(); }
  TStr GetMeterToolTip() const { return mMeterToolTip; }
  TStr GetMinigameToolTip() const { return mMinigameToolTip; }
  TStr GetMetersFullToolTip() const { return mMetersFullToolTip; }

 private:
  void Layout();
  void SetPaused(bool paused);
  // The mouse in HUD coordinates, as the game loop last saw it.
  TPoint MousePoint() const;
  void UpdateHover(const TPoint& mouse);
  void UpdateToolTip(const TPoint& mouse);
  void DropDoneCallBacks();
  void OnCallBack(int id);
  // The record's hint-part entries this HUD can hold a meter for.
  static int RecordMeterLimit();

  int mState = kIdle;
  std::vector<boost::shared_ptr<GamePlayHudItem>> mItems;
  std::vector<boost::shared_ptr<GamePlayHudHint>> mMeters;
  Button* mMenuButton = nullptr;
  Button* mMinigameButton = nullptr;
  bool mButtonsEnabled = true;
  bool mMenuEnabled = true;
  int mHintRequest = -1;  // index of the clicked meter, -1 for none
  std::vector<boost::shared_ptr<CallBack>> mCallBacks;
  boost::shared_ptr<ToolTip> mToolTip;
  TStr mMeterToolTip;
  TSpritePtr mMinigameDisabled;
  TSpritePtr mMinigameHighlight;
  TSpritePtr mMinigameBase;
  TM_Transform mMinigameFade;
  TDrawSpec mMinigameSpec;
  bool mMinigameHovered = false;
  bool mMinigameEnabled = true;
  bool mMetersFull = false;
  TStr mMinigameToolTip;
  // Over the minigame button while every meter is full: why it is off.
  TStr mMetersFullToolTip;
  TStr mSoundHighlight;
  TStr mSoundEnter;
  TStr mSoundExit;
  TStr mSoundComplete;
  int mAnimateDelay = 0;
  int mColumns = 0;
  int mTimer = 0;
  int mButtonFadeTime = 0;
  int mEnterPosition = 0;
  TRect mBounds;
};
