// Minigame: the common base of the shop minigames and of their menu,
// windows that live hidden inside the scene screen. The scene opens one and
// polls it until it has finished. The base gives them what they share: the
// scrim, the window picture, the opening and closing transitions (the window
// is rendered into a snapshot texture that turns and slides), the strikes,
// the core sounds and music, the tooltip, the tutorial child, the item
// catalogue, "CloseMinigame", a random generator of its own, and the reward:
// a hint picture that flies into the HUD's hint meter when a game is won.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "Framework/src/particlevector.h"
#include "Framework/src/transformmanager.h"
#include "engine/graphics/2dparticlerenderer.h"
#include "engine/graphics/animatedsprite.h"
#include "engine/graphics/sprite.h"
#include "engine/graphics/textsprite.h"
#include "engine/platform/random.h"
#include "engine/platform/str.h"
#include "engine/script/luabinding.h"
#include "engine/ui/window.h"
#include "game/scenes/minigamerules.h"

class GamePlayHud;
class GamePlayHudHint;
class TLuaParticleSystem;
class TLuaTable;
class TM_Instruction;
class ToolTip;
class Tutorial;

class Minigame : public TWindow {
  QX_CLASS(Minigame, TWindow)

 public:
  // The core sounds, in their order.
  enum CoreSound { kEnter = 0, kExit, kIncorrect, kFail, kSuccess, kHint, kHintPop, kCoreSoundCount };
  // The base's states; the games add their own phases (6, 7, 8, 13-15).
  enum State {
    kOpening = 0,
    kClosing = 1,
    kPlaying = 2,
    kFinished = 3,
    kStrikeShown = 4,
    kHintArrived = 5,
    // The shop games' result flash and success sequence.
    kResultFlash = 6,
    kSuccessFading = 7,
    kHintTextFading = 8,
    kRewardShown = 9,
    kFailing = 10,
    kAwaitOpenSnapshot = 11,
    kAwaitCloseSnapshot = 12,
  };

  // Told when a snapshot or hint tween ends.
  class TransformComplete : public TM_CallBack {
   public:
    // The games number their own from kFirstGameId on.
    enum Id { kOpened = 0, kClosed = 1, kFirstHalf = 3, kArrived = 4, kStatusFaded = 5, kHintTextShown = 6,
              kFirstGameId = 10 };
    TransformComplete(Minigame* owner, int id) : mOwner(owner), mId(id) {}
    void OnComplete(TM_Transform* target) override;
    bool IsDone() const { return mDone; }

   private:
    Minigame* mOwner;
    int mId;
    bool mDone = false;
  };

  Minigame();
  ~Minigame() override;

  // Reads the common keys; a game reads its own and fills the control list
  // first.
  void PostInit(TWindowStyle* style) override;
  void Draw() override;
  void PostDraw() override;
  bool Update() override;

  virtual void Open();
  virtual void Close(bool success);
  // Holds the scrim and snapshot tweens and the music and the sounds of
  // opening, closing and the result; Resume undoes it.
  virtual void Pause();
  virtual void Resume();
  // Renders the shown window into the snapshot texture; true when done or
  // when the window is hidden, false to be asked again.
  virtual bool RenderSnapshot();
  virtual void OnOpened();
  virtual void OnStrikeShown();
  virtual void Finish(bool success);
  virtual void EnableButtons(bool on);
  virtual void PlaySuccess();

  // A wrong answer: true when it was the last one allowed.
  bool AddStrike();
  // Closes with failure after the fail delay.
  void PlayFailure();
  void StartHintReward();
  // Shows or hides every window of the control list.
  void EnableControls(bool on);
  void ShowTutorial();
  void HideTutorial(bool markSeen);
  int GetTutorialStep() const;
  void NextTutorialStep();
  // Polled by the scene while the minigame is open.
  bool IsFinished();

  bool IsPaused() const { return mPaused != 0; }
  bool IsRenderingSnapshot() const { return mRenderingSnapshot != 0; }
  const TSpritePtr& GetSnapshot() const { return mSnapshot; }
  int GetState() const { return mState; }
  int GetStrikeCount() const { return mStrikeCount; }
  int GetMaxStrikes() const { return mMaxStrikes; }
  bool IsWon() const { return mWon != 0; }
  bool IsTutorialShowing() const { return mTutorialShowing != 0; }
  bool IsHintVisible() const { return mHintVisible != 0; }
  const TSpritePtr& GetHintPicture() const { return mHintPicture; }
  float GetScrimAlpha() const { return mScrim->GetSpec().alpha; }
  const std::vector<TSpritePtr>& GetLargeStrikes() const { return mLargeStrikes; }
  const std::vector<TSpritePtr>& GetSmallStrikes() const { return mSmallStrikes; }
  const std::vector<TWindow*>& GetControls() const { return mControls; }
  const std::vector<int32_t>& GetItemPrices() const { return mItemPrices; }
  const std::vector<TStr>& GetItemNames() const { return mItemNames; }
  int32_t GetLowBand() const { return mLow; }
  int32_t GetMediumBand() const { return mMedium; }
  GamePlayHudHint* GetTargetMeter() const { return mTargetMeter; }
  TStr GetCoreSound(CoreSound sound) const { return mCoreSounds[sound]; }
  TStr GetMusic() const { return mMusic; }
  ToolTip* GetToolTip() const { return mToolTip.get(); }
  const TAnimatedSpritePtr& GetItemPicture() const { return mItemPicture; }
  const TTextSpritePtr& GetStatusText() const { return mStatusText; }
  // The board picture, drawn with its top-left corner at the window's "x", "y".
  const TSpritePtr& GetBoard() const { return mBack; }

  // A text sprite of a description's box ("w", "h", "flags") and font table
  // ([1] name, [2] line spacing, [3] colour); not placed.
  static TTextSpritePtr CreateText(const TLuaTable& box, const TLuaTable& font);

 protected:
  // A game extends it for its own callback ids and passes the others on.
  virtual void OnTransformComplete(int id);
  // A callback of that id, kept until it has fired (and with the game).
  TM_CallBack* NewCallBack(int id);
  // The sound of that key, when set.
  void PlayCore(CoreSound sound);
  void DrawContent();
  void RunInParticleScripts(const char* text);
  // Clears the shown flag and lets the snapshot go.
  void HideAndRelease();
  Tutorial* FindTutorial() const;
  TVec2 SnapshotCentre() const;
  void StartFlightSecondHalf();
  void StartOpening();
  void StartClosing();
  // The status text of the shop games: a box of "w" x "h" with alignment
  // "flags" at "x", "y" of the status table, in the font table's [1] font,
  // [2] line spacing and [3] colour; the status tweens move its spec.
  void MakeStatusText(const TLuaTable& status, const TLuaTable& font);
  // Fades the status text from one alpha to another; `callback` (may be
  // null) is told when it is done.
  void FadeStatus(float from, float to, uint32_t ms, TM_CallBack* callback);
  // The shop games' success sequence: the "success" sound, the status text
  // fades out (state 7), comes back with the hint text (state 8), and then
  // the hint reward starts (state 9). Fades take mStatusFadeTime.
  void StartSuccessSequence();
  // Reads the shop games' times from their "animation" table: the result
  // flash's "<prefix>flashamount" and "<prefix>flashdelay" (the strike
  // blink's delay too), "timestatusfade" and "hintdelay".
  void ReadShopTimes(const TLuaTable& animation, const char* prefix);
  // Per frame in the shop games' own states: the status text blinks while a
  // strike is shown (4); the result flash ticks (6), lighting the status
  // text on odd ticks and, on the last, going on to PlaySuccess or
  // PlayFailure; the reward waits out the hint delay, then the game closes
  // (9). Answers the flash's tick for the game to light its own pieces.
  minigamerules::ResultFlash::Tick StepShopStates(uint32_t dt);
  // Whether the game's own pieces are drawn now: while the snapshot is
  // rendered, and in every state that shows the window itself.
  bool ShowsGameContent() const;
  // The sound of that key, when set.
  void PlaySound(const TStr& key) const;
  // The item picture shows catalogue item (frame) `index`.
  void ShowItem(int index) { mItemPicture->SetFrame(index); }
  // The roll's next picture: the frame after the one shown, after the last
  // the first.
  void ShowNextItem();
  // While the mouse is over the item picture the tooltip names the item,
  // else it is hidden.
  void ItemToolTip(const TStr& name);

  TSpritePtr mScrim;
  TM_Transform mScrimTarget;
  int32_t mScrimTime = 0;
  float mScrimAlpha = 0;
  TSpritePtr mBack;
  TSpritePtr mOverlay;
  TSpritePtr mSnapshot;
  int32_t mTransitionTime = 0;
  int32_t mOffsetX = 0;
  int32_t mOffsetY = 0;
  float mRotation = 0;
  TM_Transform mSnapshotTarget;
  // Set up by the concrete game; the base draws the text.
  TM_Transform mStatusTarget;
  TTextSpritePtr mStatusText;
  int32_t mStatusFadeTime = 0;
  // The shop games' strike blink, result flash and hint delay.
  int32_t mFlashAmount = 0;
  uint32_t mFlashDelay = 0;
  uint32_t mFlashTimer = 0;
  minigamerules::ResultFlash mFlash;
  uint32_t mHintDelay = 0;
  uint32_t mHintTimer = 0;
  int32_t mStrikeCount = 0;
  int32_t mMaxStrikes = 0;
  int32_t mStrikeLength = 0;
  int32_t mStrikeTimer = 0;
  TTexturePtr mStrikeLargeOn, mStrikeLargeOff, mStrikeSmallOn, mStrikeSmallOff;
  TSpritePtr mSmallHolder;
  TSpritePtr mLargeHolder;
  std::vector<TSpritePtr> mSmallStrikes;
  std::vector<TSpritePtr> mLargeStrikes;
  uint8_t mHintVisible = 0;
  TSpritePtr mHintPicture;
  std::vector<TSpritePtr> mRings;
  std::vector<std::unique_ptr<TM_Transform>> mRingTargets;
  TM_Transform mHintTarget;
  TStr mHintText;
  int32_t mGrowTime = 0, mShrinkTime = 0;
  float mMaxScale = 0;
  int32_t mPathTime = 0;
  float mPathRise = 0, mPathRoundingX = 0, mPathRoundingY = 0;
  int32_t mPostWait = 0, mPostWaitTimer = 0;
  T2dParticleRenderer mParticleRenderer;
  std::vector<boost::shared_ptr<TLuaParticleSystem>> mParticles;
  ParticleVector mLocus;
  float mRingSize = 0;
  int32_t mRingSpeed = 0, mRingDelay = 0, mHintOffsetX = 0;
  TAnimatedSpritePtr mItemPicture;
  TAnimatedSpritePtr mItemHighlight;
  std::vector<int32_t> mItemPrices;
  std::vector<TStr> mItemNames;
  int32_t mLow = 0, mMedium = 0;
  int32_t mState = kFinished;
  uint8_t mPaused = 0;
  uint8_t mRenderingSnapshot = 0;
  std::vector<std::shared_ptr<TransformComplete>> mCallbacks;
  // Windows shown and hidden together (the game's controls and "close").
  std::vector<TWindow*> mControls;
  TRandom mRandom;
  uint8_t mWon = 0;
  GamePlayHud* mHud = nullptr;
  GamePlayHudHint* mTargetMeter = nullptr;
  TStr mMusic;
  int32_t mMusicFade = 0;
  TStr mCoreSounds[kCoreSoundCount];
  uint8_t mTutorialShowing = 0;
  int32_t mFailDelay = 0, mFailTimer = 0;
  uint8_t mFadeOutMusicScrim = 0, mFadeInMusicScrim = 0;
  uint8_t mCloseArgument = 0;
  std::unique_ptr<ToolTip> mToolTip;
  // The flight's path, kept for its second half.
  TVec2 mFlightApex, mFlightEnd;
  // "CloseMinigame", bound to the minigame that opened last.
  TLuaBindings mBindings;
};
