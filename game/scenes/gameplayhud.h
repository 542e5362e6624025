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

#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/drawspec.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/sprite.h"
#include "engine/graphics/text/textsprite.h"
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

  // What the "itemtext" table gives every line.
  struct Looks {
    TColor colour;  // "color"
    int strikeWidth = 0;
    int strikeTime = 0;  // ms
    TColor strikeColour;
    float strikeAlpha = 0.0f;
    float enterDistance = 0.0f;
    int enterTime = 0;  // ms
    TColor hintColour;
    TColor solvedColour;
    float solvedScale = 0.0f;
    int hintFadeTime = 0;           // ms
    float dropShadowOffset = 0.0f;  // 0: no shadow
    int lineHeight = 0;
    TStr font;
    int flags = 0;
    int width = 0;
    int height = 0;
    TColor dropShadowColour;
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
  TM_Transform* GetStrikeTarget() { return &mStrike.mTarget; }
  TM_Transform* GetPulseTarget() { return &mPulse.mTarget; }
  const TTextSpritePtr& GetSprite() const { return mText; }
  const TTextSpritePtr& GetShadow() const { return mShadow; }
  bool IsStruck() const { return mStruck; }
  bool IsHinted() const { return mHinted; }
  bool IsVisible() const { return mVisible; }
  float GetCurrentScale() const { return mTarget.scale; }
  TVec2 GetPosition() const { return mPosition; }
  // The strike line's ends relative to the text's centre.
  TVec2 GetStrikeLeft() const { return TVec2(mStrike.mEnds[0].x, mStrike.mEnds[0].y); }
  TVec2 GetStrikeRight() const { return TVec2(mStrike.mEnds[1].x, mStrike.mEnds[1].y); }
  // Where the drawn strike line ends now (it grows from left to right).
  float GetStrikeDrawnEnd() const { return mStrike.mDrawnEnd; }
  uint32_t GetStrikeColour() const { return mStrike.mEnds[0].diffuse; }
  TColor GetColour() const;
  float GetAlpha() const;

 private:
  void DropDoneCallBacks();
  void SetColour(const TColor& colour);
  void SetStrikeColour(const TColor& colour);
  float StrikeExtent() const;

  // The strike-through: its two ends relative to the text's centre, and
  // the moving right end the strike's tween carries.
  struct StrikeLine {
    TVertex mEnds[2];
    float mDrawnEnd = 0.0f;  // where the drawn line ends now
    TDrawSpec mSpec;
    TM_Transform mTarget;  // its translation x is the moving end
  };
  // The hint's pulse: its target's alpha drives the hint colour.
  struct Pulsing {
    TDrawSpec mSpec;
    TM_Transform mTarget;
    bool mAgain = false;  // pulse again at the next update
  };

  Looks mLooks;
  TM_Transform mTarget;
  std::vector<boost::shared_ptr<CallBack>> mCallBacks;
  TTextSpritePtr mText;
  TTextSpritePtr mShadow;
  bool mStruck = false;
  bool mHinted = false;
  StrikeLine mStrike;
  Pulsing mPulse;
  TVec2 mPosition;
  bool mVisible = false;
};

// One hint meter: fills in three parts, is clickable when full, and fades
// to its disabled picture while the HUD's buttons are off.
class GamePlayHudHint {
 public:
  static constexpr int kFullParts = 3;

  // What the "hintinfo" table gives every meter.
  struct Looks {
    int crossFadeTime = 0;  // ms
    int fillTime = 0;       // "partfilltime", ms
    int emptyTime = 0;      // "partemptytime", ms
    int bottomY = 0;        // the fill picture's row of the empty level
    int topY = 0;           // and of the full level
    int width = 0;          // the hit rectangle's size
    int height = 0;
    TStr baseImage;
    TStr highlightImage;
    TStr specularImage;
    TStr fillImage;  // "hintimage"
    TStr disabledImage;
  };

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
  // The meter's pictures, loaded from the names its looks give.
  struct Pictures {
    TTexturePtr mBase;
    TTexturePtr mFill;
    TTexturePtr mDisabled;
    TTexturePtr mSpecular;
    TTexturePtr mHighlight;
  };

  Looks mLooks;
  Pictures mPictures;
  TDrawSpec mBaseSpec;
  TDrawSpec mFillSpec;
  TDrawSpec mDisabledSpec;
  TDrawSpec mLevelSpec;
  TM_Transform mDisabledTarget;
  TM_Transform mFillTarget;
  TRect mHitRect;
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
  void SetEnterPosition(int position) { mList.mEnterPosition = position; }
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
  void SetMenuEnabled(bool on) { mButtons.mMenuEnabled = on; }
  bool IsMenuEnabled() const { return mButtons.mMenuEnabled; }

  // --- What the scene and the tests read ---------------------------------------
  int GetState() const { return mState; }
  const std::vector<boost::shared_ptr<GamePlayHudItem>>& GetItems() const { return mList.mItems; }
  const std::vector<boost::shared_ptr<GamePlayHudHint>>& GetMeters() const { return mMeters; }
  // The index of a meter in the list, -1 for none.
  int IndexOf(const GamePlayHudHint* meter) const;
  Button* GetMenuButton() const { return mButtons.mMenu; }
  Button* GetMinigameButton() const { return mButtons.mMinigame; }
  bool AreButtonsEnabled() const { return mButtons.mEnabled; }
  bool IsMinigameButtonEnabled() const { return mEarnAHint.mEnabled; }
  bool IsMinigameButtonHovered() const { return mEarnAHint.mHovered; }
  float GetMinigameDisabledAlpha() const { return mEarnAHint.mFade.drawing ? mEarnAHint.mFade.drawing->alpha : 0.0f; }
  int GetColumns() const { return mLooks.columns; }
  const TRect& GetBounds() const { return mList.mBounds; }
  ToolTip* GetToolTip() const { return mToolTips.mToolTip.get(); }
  TStr GetMeterToolTip() const { return mToolTips.mMeter; }
  TStr GetMinigameToolTip() const { return mToolTips.mMinigame; }
  TStr GetMetersFullToolTip() const { return mToolTips.mMetersFull; }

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

 public:
  // What the HUD's description gives, besides its tables.
  struct Looks {
    int meterCount = 0;  // "max" of "hints"
    int meterX = 0;      // "startx": the first meter's centre
    int meterY = 0;      // "starty"
    int meterStep = 0;   // "width": between the meters' centres
    TStr meterSound;     // "soundhilight"
    int columns = 0;     // "cols" of "items"
    int lineCount = 0;   // "itemcount"
    int boundsX = 0;     // "bounds" of "items"
    int boundsY = 0;
    int boundsW = 0;
    int boundsH = 0;
    TStr meterToolTip;  // string-table labels
    TStr minigameToolTip;
    TStr metersFullToolTip;
    float buttonOffsetX = 0.0f;
    float buttonOffsetY = 0.0f;
    TStr buttonDisabled;  // the minigame button's pictures
    TStr buttonHighlight;
    TStr buttonBase;
    int animateDelay = 0;  // ms between entering or leaving groups
    TStr soundEnter;
    TStr soundExit;
    TStr soundComplete;
    int buttonFadeTime = 0;  // ms
  };

 private:
  // The item list: its lines, where the next entering or leaving group
  // starts, and the area it is laid out in.
  struct ItemList {
    std::vector<boost::shared_ptr<GamePlayHudItem>> mItems;
    int mTimer = 0;  // ms since the last group
    int mEnterPosition = 0;
    TRect mBounds;  // in HUD coordinates
  };
  // The child buttons (when they are the game's) and what switches them.
  struct Buttons {
    Button* mMenu = nullptr;
    Button* mMinigame = nullptr;  // "earnahint"
    bool mEnabled = true;
    bool mMenuEnabled = true;  // gates the tooltips and the meter hover
  };
  // The minigame button's pictures and state.
  struct EarnAHint {
    TSpritePtr mDisabled = TSprite::Create(0);
    TSpritePtr mHighlight = TSprite::Create(0);
    TSpritePtr mBase = TSprite::Create(0);
    TM_Transform mFade;  // the disabled picture's alpha
    TDrawSpec mSpec;     // drawn from the button's corner
    bool mHovered = false;
    bool mEnabled = true;
    bool mMetersFull = false;
  };
  struct ToolTips {
    boost::shared_ptr<ToolTip> mToolTip;
    TStr mMeter;
    TStr mMinigame;
    // Over the minigame button while every meter is full: why it is off.
    TStr mMetersFull;
  };
  // The registered keys of the HUD's sounds.
  struct Sounds {
    TStr mHighlight;
    TStr mEnter;
    TStr mExit;
    TStr mComplete;
  };

  int mState = kIdle;
  Looks mLooks;
  ItemList mList;
  std::vector<boost::shared_ptr<GamePlayHudHint>> mMeters;
  int mHintRequest = -1;  // index of the clicked meter, -1 for none
  Buttons mButtons;
  std::vector<boost::shared_ptr<CallBack>> mCallBacks;
  ToolTips mToolTips;
  EarnAHint mEarnAHint;
  Sounds mSounds;
};