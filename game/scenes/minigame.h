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
#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/particles/2dparticlerenderer.h"
#include "engine/graphics/animatedsprite.h"
#include "engine/graphics/sprite.h"
#include "engine/graphics/text/textsprite.h"
#include "engine/platform/random.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"
#include "engine/script/luabinding.h"
#include "engine/ui/window.h"
#include "game/scenes/minigamelooks.h"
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
  bool IsRenderingSnapshot() const { return mTransition.rendering != 0; }
  const TSpritePtr& GetSnapshot() const { return mTransition.snapshot; }
  int GetState() const { return mState; }
  int GetStrikeCount() const { return mStrikes.count; }
  int GetMaxStrikes() const { return mStrikes.max; }
  bool IsWon() const { return mOutcome.won != 0; }
  bool IsTutorialShowing() const { return mTutorialShowing != 0; }
  bool IsHintVisible() const { return mHint.visible != 0; }
  const TSpritePtr& GetHintPicture() const { return mHint.picture; }
  float GetScrimAlpha() const { return mScrim.sprite->GetSpec().alpha; }
  const std::vector<TSpritePtr>& GetLargeStrikes() const { return mStrikes.large; }
  const std::vector<TSpritePtr>& GetSmallStrikes() const { return mStrikes.small; }
  const std::vector<TWindow*>& GetControls() const { return mControls; }
  const std::vector<int32_t>& GetItemPrices() const { return mCatalogue.prices; }
  const std::vector<TStr>& GetItemNames() const { return mCatalogue.names; }
  int32_t GetLowBand() const { return mCatalogue.low; }
  int32_t GetMediumBand() const { return mCatalogue.medium; }
  GamePlayHudHint* GetTargetMeter() const { return mTargetMeter; }
  TStr GetCoreSound(CoreSound sound) const { return mSounds.core[sound]; }
  TStr GetMusic() const { return mSounds.music; }
  ToolTip* GetToolTip() const { return mToolTip.get(); }
  const TAnimatedSpritePtr& GetItemPicture() const { return mCatalogue.itemPicture; }
  const TTextSpritePtr& GetStatusText() const { return mStatus.text; }
  // The board picture, drawn with its top-left corner at the window's "x", "y".
  const TSpritePtr& GetBoard() const { return mBoard.back; }

  // A text sprite of a description's box and font; not placed.
  static TTextSpritePtr CreateText(const MinigameStatusLooks& box);

 protected:
  // A game extends it for its own callback ids and passes the others on.
  virtual void OnTransformComplete(int id);
  // A callback of that id, kept until it has fired (and with the game).
  TM_CallBack* NewCallBack(int id);
  // The sound of that key, when set.
  void PlayCore(CoreSound sound);
  void DrawContent();
  // Clears the shown flag and lets the snapshot go.
  void HideAndRelease();
  Tutorial* FindTutorial() const;
  TVec2 SnapshotCentre() const;
  void StartFlightSecondHalf();
  void StartOpening();
  void StartClosing();
  // The status text of the shop games, placed at its box's position; the
  // status tweens move its spec.
  void MakeStatusText(const MinigameStatusLooks& status);
  // Fades the status text from one alpha to another; `callback` (may be
  // null) is told when it is done.
  void FadeStatus(float from, float to, uint32_t ms, TM_CallBack* callback);
  // The shop games' success sequence: the "success" sound, the status text
  // fades out (state 7), comes back with the hint text (state 8), and then
  // the hint reward starts (state 9). Fades take mShop.statusFadeTime.
  void StartSuccessSequence();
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
  void ShowItem(int index) { mCatalogue.itemPicture->SetFrame(index); }
  // The roll's next picture: the frame after the one shown, after the last
  // the first.
  void ShowNextItem();
  // While the mouse is over the item picture the tooltip names the item,
  // else it is hidden.
  void ItemToolTip(const TStr& name);

  // --- The state, by role ---------------------------------------------------------

  // The scrim behind the window, faded in on opening and out on closing.
  struct Scrim {
    TSpritePtr sprite;
    TM_Transform target;
  };
  // The window picture ("back") and its optional overlay.
  struct Board {
    TSpritePtr back;
    TSpritePtr overlay;
  };
  // The opening and closing transitions: the window rendered into the
  // snapshot, which turns and slides in and out.
  struct Transition {
    TSpritePtr snapshot;
    TM_Transform target;
    uint8_t rendering = 0;
  };
  // The wrong answers: a row of large strikes shown for a while after each,
  // and a row of small ones drawn with the window.
  struct Strikes {
    // Places one sprite per possible strike in each row.
    void Build(const MinigameLooks& looks);
    // Every strike off.
    void Reset();
    // The strikes of the count's place on.
    void Light();
    int32_t count = 0;
    int32_t max = 0;
    int32_t timer = 0;
    TTexturePtr largeOn, largeOff, smallOn, smallOff;
    TSpritePtr smallHolder;
    TSpritePtr largeHolder;
    std::vector<TSpritePtr> small;
    std::vector<TSpritePtr> large;
  };
  // The reward: the hint picture with its rings, and its flight into the
  // HUD's hint meter once the window closes.
  struct HintReward {
    // "ringcount" rings of the "ring" picture, each scaled down to nothing.
    void BuildRings(const MinigameLooks::Hint& looks);
    // The rings back to their start, before an opening.
    void ResetRings();
    uint8_t visible = 0;
    TSpritePtr picture;
    TM_Transform target;
    std::vector<TSpritePtr> rings;
    std::vector<std::unique_ptr<TM_Transform>> ringTargets;
    TStr text;
    int32_t postWaitTimer = 0;
    // The flight's path, kept for its second half.
    TVec2 flightApex, flightEnd;
  };
  // The particle trail of the hint picture: two systems, the first drawn
  // with the cursor's currency symbol, both following the locus.
  struct Trail {
    void Load(const TStr& script);
    // Runs the text in every particle script.
    void Run(const char* text);
    T2dParticleRenderer renderer;
    std::vector<boost::shared_ptr<TLuaParticleSystem>> systems;
    ParticleVector locus;
  };
  // The items the games play with, in catalogue order.
  struct Catalogue {
    // Runs the two catalogue scripts; false after the report of one that
    // fails. Then reads the style's "largeitems" into `looks`.
    bool Load(const TWindowStyle& style, MinigameLooks* looks);
    TAnimatedSpritePtr itemPicture;
    TAnimatedSpritePtr itemHighlight;
    std::vector<int32_t> prices;
    std::vector<TStr> names;
    int32_t low = 0, medium = 0;
  };
  // How the round ended: the result given to Finish and to Close, and the
  // wait after a failure.
  struct Outcome {
    uint8_t won = 0;
    uint8_t closeArgument = 0;
    int32_t failTimer = 0;
  };
  // The registered music and core sounds.
  struct Sounds {
    // The seven core sounds, preloaded; the music, streamed, when set.
    void RegisterCore(const MinigameLooks::CoreSounds& paths);
    void RegisterMusic(const TStr& path);
    void Unregister();
    TStr music;
    TStr core[kCoreSoundCount];
  };
  // The status line of the shop games: set up by the game, drawn by the base.
  struct Status {
    TTextSpritePtr text;
    TM_Transform target;
  };
  // The shop games' strike blink, result flash and hint delay, and the fades
  // of their success sequence.
  struct ShopTimes {
    // The result flash's ticks and their delay (the strike blink's too), the
    // status fades and the wait before closing; times below 0 count as 0.
    void Set(int flashTicks, int flashDelayMs, int statusFadeMs, int hintDelayMs);
    void Reset() {
      flashTimer = 0;
      flash.Reset();
      hintTimer = 0;
    }
    int32_t statusFadeTime = 0;
    int32_t flashAmount = 0;
    uint32_t flashDelay = 0;
    uint32_t flashTimer = 0;
    minigamerules::ResultFlash flash;
    uint32_t hintDelay = 0;
    uint32_t hintTimer = 0;
  };

  MinigameLooks mLooks;
  Scrim mScrim;
  Board mBoard;
  Transition mTransition;
  Status mStatus;
  ShopTimes mShop;
  Strikes mStrikes;
  HintReward mHint;
  Trail mTrail;
  Catalogue mCatalogue;
  Sounds mSounds;
  int32_t mState = kFinished;
  uint8_t mPaused = 0;
  std::vector<std::shared_ptr<TransformComplete>> mCallbacks;
  // Windows shown and hidden together (the game's controls and "close").
  std::vector<TWindow*> mControls;
  TRandom mRandom;
  Outcome mOutcome;
  // The HUD and the meter the hint picture flies into, found when the game
  // opens (no meter when every one is full).
  GamePlayHud* mHud = nullptr;
  GamePlayHudHint* mTargetMeter = nullptr;
  uint8_t mTutorialShowing = 0;
  std::unique_ptr<ToolTip> mToolTip;
  // "CloseMinigame", bound to the minigame that opened last.
  TLuaBindings mBindings;
};
