// GamePlay: the hidden-object scene screen. It loads one scene (its script
// "scripts/scenes/%d.lua", the item catalogue, pictures, items, sounds and
// music), restores or starts a visit, and plays it: clicks are tested
// against the items' pixels, misses and fast clicking are penalised, found
// items spin away with a floating text and add their price, and the end of
// the visit is scored, handed to the summary and saved.
//
// Besides the search the scene gives help and interruptions: quick finds
// send hint parts to the HUD's meters and a full meter sends the hint image
// to an item; character dialogs fire at their trigger points; scene
// tutorials show once per player; and the shop minigames open over it.
//
// The in-scene save, SceneProgressRecord, is the profile's raw value
// "gamedata"; items are matched to its states by their position in the
// depth order.
#pragma once

#include <boost/shared_ptr.hpp>

#include <bit>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "Framework/src/gamewindow.h"
#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/particles/2dparticlerenderer.h"
#include "engine/graphics/animatedsprite.h"
#include "engine/graphics/sprite.h"
#include "engine/graphics/text/textsprite.h"
#include "engine/platform/random.h"
#include "engine/platform/str.h"
#include "engine/script/luabinding.h"
#include "engine/script/luatable.h"
#include "engine/sound/soundcallback.h"
#include "game/scenes/gameplayitem.h"

class AnimatedBitmap;
class CharacterDialogController;
class GamePlayHud;
class GamePlayHudHint;
class GamePlaySummary;
class Minigame;
class MouseOverlay;
class ParticleVector;
class Playlist;
class TLuaParticleSystem;
class TScript;
class TWindowStyle;

// The saved visit: 44 bytes, little-endian, one block.
struct SceneProgressRecord {
  static constexpr int kMaxItems = 24;
  uint32_t elapsedMs;  // play time of the visit
  uint32_t clicks;     // clicks tested against the items
  uint32_t misses;     // clicks that hit nothing (not during a tutorial)
  int32_t sceneMode;   // GamePlay::SceneMode
  // One per item in depth order: '0' found, '1' active, '2' active and
  // found, '3' neither, '4' taken out of the visit.
  char itemStates[kMaxItems];
  uint8_t dialogTriggerBits;  // bit j: dialog trigger j has fired
  uint8_t padding[3];
};
static_assert(sizeof(SceneProgressRecord) == 44, "the stored visit is 44 bytes");
static_assert(std::endian::native == std::endian::little, "the visit is stored as it lies in memory");

class GamePlay : public GameWindow {
  QX_CLASS(GamePlay, GameWindow)

 public:
  enum SceneState {
    kPlay = 0,
    kFinding = 1,      // a find is animating
    kDialog = 3,       // a character dialog is shown
    kHudEntering = 5,
    kLevelEnding = 6,  // the HUD's lines are leaving
    kBuilt = 7,
    kTutorial = 8,     // only the tutorial item is clickable
    kPenalty = 9,      // fast-click penalty
  };
  enum SceneMode { kModePlaying = 0, kModeMinigame = 1, kModeComplete = 2 };
  // What a finished tween means to the scene.
  enum AnimationKind {
    kItemFadedOut = 0,
    kItemSpun = 1,
    kItemTextDone = 2,
    kHintImageArrived = 3,
    kDialogEnded = 4,
    kTutorialHidden = 5,
    kHintPartFirstLeg = 6,
    kHintPartArrived = 7,
    kPenaltyEnded = 8,
  };
  static constexpr int kMaxDialogTriggers = 8;
  static constexpr int kPauseKey = 19;

  // The creator registered under the window type "GamePlay".
  static TWindow* Create();

  GamePlay();
  ~GamePlay() override;

  void PostInit(TWindowStyle* style) override;
  void Draw() override;
  void PostDraw() override;
  bool OnMessage(TMessage* message) override;
  bool Update() override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnKeyDown(char key, int modifiers) override;
  void OnClosing() override;
  bool CreateTextures() override;

  // The script functions.
  void LevelComplete();
  void PauseGame(bool pauseMusic);
  void ResumeGame();
  void FadeMusicOut();
  void MinigameSelect(int index);
  // Opens the selected minigame window (the chooser when nothing else is
  // selected) while the scene is playing.
  void ShowMinigame();

  void SaveProgress();
  // Tests the items at the point; true when one was hit (then pending).
  bool HandleClick(const TPoint& point);
  // The prices of the items found in this visit (not those taken out).
  int SpentCredit() const;
  void PauseSceneTweens();
  void ResumeSceneTweens();

  // What tests and the scene's companions read.
  int GetSceneState() const { return mSceneState; }
  bool IsPaused() const { return mPaused != 0; }
  bool IsCheckPending() const { return mCheckPending != 0; }
  const SceneProgressRecord& GetProgress() const { return mVisit.mProgress; }
  const std::vector<GamePlayItemPtr>& GetItems() const { return mSearch.mItems; }
  const std::vector<boost::shared_ptr<AnimatedBitmap>>& GetForegrounds() const { return mScenery.mForegrounds; }
  GamePlayHud* GetHud() const { return mHud; }
  GamePlaySummary* GetSummary() const { return mSummary; }
  size_t GetItemTextCount() const { return mSearch.mItemTexts.size(); }
  size_t GetRecentMissCount() const { return mPenalty.mRecentMisses.size(); }
  TStr GetCurrentTutorial() const { return mTutorials.mCurrent; }
  bool IsHintShown() const { return mHints.mShown != 0; }
  const GamePlayItem* GetHintTarget() const { return mHints.mTarget; }
  int GetSelectedMinigame() const { return mMinigames.mSelected; }
  TWindow* GetCurrentMinigameWindow() const {
    return mMinigames.mCurrent < mMinigames.mWindows.size() ? mMinigames.mWindows[mMinigames.mCurrent] : nullptr;
  }
  uint32_t GetHintIdleTime() const { return mTutorials.mHintIdleTime; }
  uint32_t GetMinigameIdleTime() const { return mTutorials.mMinigameIdleTime; }
  const TAnimatedSpritePtr& GetHintImageSprite() const { return mHints.mImageSprite; }

  // One finished tween of the scene, routed back by its kind.
  class AnimationComplete : public TM_CallBack {
   public:
    AnimationComplete(GamePlay* owner, int kind) : mOwner(owner), mKind(kind) {}
    void OnComplete(TM_Transform* target) override;
    int GetKind() const { return mKind; }
    bool IsDone() const { return mDone != 0; }

   private:
    GamePlay* mOwner;
    int mKind;
    uint8_t mDone = 0;
  };
  using AnimationCompletePtr = boost::shared_ptr<AnimationComplete>;

  // Strikes the oldest found name when the sound of its find ends.
  class ItemSoundComplete : public TSoundCallBack {
   public:
    explicit ItemSoundComplete(GamePlay* owner) : mOwner(owner) {}
    void SoundComplete(boost::shared_ptr<TSoundInstance> instance, boost::shared_ptr<TSound> next) override;

   private:
    GamePlay* mOwner;
  };

  // The floating text of one find: the price (or the quick-find text) with
  // its shadow, swaying along the found-item paths as it fades.
  class ItemText : public TM_Transform {
   public:
    ItemText(TLuaTable* style, GamePlay* screen, GamePlayItem* item, bool quick);
    ~ItemText();
    void Draw();
    TStr GetText() const { return mText; }
    bool IsDone() const { return done != 0; }
    TSpritePtr textSprite;
    TSpritePtr shadowSprite;
    uint8_t done = 0;

   private:
    TStr mText;
  };
  using ItemTextPtr = boost::shared_ptr<ItemText>;
  const ItemText* GetItemText(size_t index) const {
    return index < mSearch.mItemTexts.size() ? mSearch.mItemTexts[index].get() : nullptr;
  }

  // One conditional character dialog of the scene.
  struct DialogInfo {
    uint8_t used = 0;
    float percentage = -1.0f;
    TStr itemprereq;
    TStr name;
  };
  using DialogInfoPtr = boost::shared_ptr<DialogInfo>;
  const std::vector<DialogInfoPtr>& GetDialogTriggers() const { return mDialogs.mTriggers; }

  // One hint part: a spark that flies from a quick find to a HUD meter in
  // two legs, fills a part of it on arrival and lets its particles fade.
  class HintPartInfo : public TM_Transform {
   public:
    // The first system draws through `renderer` (the scene's), the second
    // through its own.
    HintPartInfo(TStr script, GamePlayHudHint* meter, T2dParticleRenderer* renderer);
    ~HintPartInfo();
    HintPartInfo(const HintPartInfo&) = delete;
    HintPartInfo& operator=(const HintPartInfo&) = delete;
    void Update(uint32_t delta);
    void Draw();
    void StartParticles();
    void StopParticles();
    TVec2 GetPosition() const;
    GamePlayHudHint* GetMeter() const { return mMeter; }
    bool IsStopped() const { return mStopped != 0; }
    bool IsFinished() const { return mFinished != 0; }
    const std::vector<boost::shared_ptr<TLuaParticleSystem>>& GetSystems() const { return mSystems; }

   private:
    TDrawSpec mSpec;
    std::unique_ptr<ParticleVector> mLocus;  // "dLocus"
    std::vector<boost::shared_ptr<TLuaParticleSystem>> mSystems;
    GamePlayHudHint* mMeter;
    uint32_t mSinceStopped = 0;
    uint8_t mStopped = 0;
    uint8_t mFinished = 0;
  };
  using HintPartInfoPtr = boost::shared_ptr<HintPartInfo>;
  const std::vector<HintPartInfoPtr>& GetHintParts() const { return mHints.mParts; }

  // Sends the hint image from the meter (just emptied by the HUD) to the
  // first item still to find.
  void ShowHint(GamePlayHudHint* meter);
  // Fires at most one dialog trigger; true when a dialog started.
  bool CheckDialogTriggers();
  bool IsDialogTriggerDue(const DialogInfo& trigger, const TStr& foundName, float foundFraction) const;
  // Shows one character dialog; false (logged) when the scene has no
  // dialog of that name, which would never report its end.
  bool StartDialog(TStr name);
  // Shows the scene tutorial of that name unless the player has seen it.
  bool ShowSceneTutorial(TStr name);
  // Records a scene tutorial as seen without showing it.
  void MarkTutorialSeen(TStr name);
  // Hides the current scene tutorial, marking it seen.
  void HideShownTutorial();
  // The scene's menu on the HUD: its "menu" and "earnahint" buttons.
  void SetMenuEnabled(bool on);

  // The scene's particle effects, for what reads them.
  using ParticleSystems = std::vector<boost::shared_ptr<TLuaParticleSystem>>;
  const ParticleSystems& GetHintSystems() const { return mEffects.mHintSystems; }
  const ParticleSystems& GetHintImageSystems() const { return mEffects.mHintImageSystems; }
  const ParticleSystems& GetFoundSystems() const { return mEffects.mFoundSystems; }
  const ParticleVector& GetHintPositionVector() const { return *mEffects.mHintPosition; }
  const ParticleVector& GetHintSizeVector() const { return *mEffects.mHintSize; }
  const ParticleVector& GetFoundRotationVector() const { return *mEffects.mFoundRotation; }
  const ParticleVector& GetFoundLocusVector() const { return *mEffects.mFoundLocus; }
  const ParticleVector& GetHintImageScaleVector() const { return *mEffects.mHintImageScale; }

  // What the window description gives: the style's keys and those of its
  // "animation" and "audio" tables. Numbers are truncated where an integer
  // is kept.
  struct Looks {
    int hintMinSize = 0;             // "particlehintminsize"
    int hintExtraSize = 0;           // "particlehintextrasize"
    float hintScaleStart = 0.0f;     // "hintcurrentscalestart"
    float hintScaleIncrease = 0.0f;  // "hintcurrentscaleinc", per second
    float foundRotateSpeed = 0.0f;   // "particleitemfoundrotatespeed", per second
    float hintRadiusModifier = 0.0f;
    TStr hintParticles;                   // particle scripts: "particlehint"
    TStr hintImageParticles;              // "hintimageparticles"
    TStr foundParticles;                  // "particleitemfound"
    float foundMaxRotation = 0.0f;        // "particleitemfoundmaxrotation"
    std::unique_ptr<TLuaTable> itemText;  // the floating texts' style
    TStr hintImage;
    TStr hintPartParticles;
    int tutorialHintWait = 0;      // ms
    int tutorialMinigameWait = 0;  // ms
    int quickFindTime = 0;         // ms
    int itemCount = 0;             // items a visit asks for
    TStr tutorialItemName;
    int fastClickAmount = 0;
    int fastClickTime = 0;  // ms
    TStr fastClickPath;
    TStr overlay;
    // "animation" (ms, pixels, fractions)
    int itemSpinTime = 0;
    int itemFadeOutTime = 0;
    int timeItemText = 0;
    int timeHintToItem = 0;
    float distHintToItem = 0.0f;
    float partPathRoundingX = 0.0f;
    float partPathRoundingY = 0.0f;
    int timeHintPartPath = 0;  // rounded
    int hintPartPathVert = 0;
    int fastClickDuration = 0;
    // "audio": sound paths, and how the music ducks and fades
    TStr clickMiss;
    TStr hint;
    TStr quickFind;
    TStr summary;
    int musicFadeTime = 0;  // ms
    int fadeTime = 0;       // ms
    float fadeVolume = 0.0f;
  };
  // The tables a scene is loaded from (gameplay.cpp).
  struct SceneTables;

 private:
  friend class AnimationComplete;
  friend class ItemSoundComplete;
  friend class ItemText;

  // Loading, in PostInit's order; each false ends PostInit after a report.
  void BuildEffect(ParticleSystems* systems, TStr script,
                   std::initializer_list<std::pair<const char*, ParticleVector*>> vectors);
  bool LoadScene(TWindowStyle* style);
  void LoadDialogs(TLuaTable& dialogs, TLuaTable& info);
  bool LoadAudio(SceneTables& tables, int scene);
  bool LoadBitmaps(TLuaTable& layer, const char* orderError, int orderLine, int elementLine,
                   std::vector<boost::shared_ptr<AnimatedBitmap>>* bitmaps);
  void LoadSceneParticles(TLuaTable& particles);
  bool LoadItems(TLuaTable& items, TLuaTable& catalogue);
  static void ReportUnlistedItems(TLuaTable& items, int count);
  static bool TakeOutUnseen(GamePlayItem& item);
  void LoadMinigames(TLuaTable& minigames);
  // Restores the saved visit; false when there is none to restore.
  bool LoadProgress();
  void SetUpNewVisit();
  // Sorts the items by depth, keeping the loaded order among equals.
  void SortItems();

  AnimationComplete* NewAnimationComplete(int kind);
  void OnAnimationComplete(int kind, TM_Transform* target);
  void FindStep();
  void CheckStep();
  void LevelEnd();
  void StartFastClickPenalty();
  void StartPenaltyCursor();
  void EndPenaltyCursor();
  void StrikeNextFoundName();
  void StrikeFoundName(const TStr& name);
  // Money, scene, game state and the cleared visit, stored as one write.
  void SaveLevelResults();
  // The HUD meters' committed parts into the player record.
  void StoreHintParts();
  static char SavedItemState(const GamePlayItem& item);

  // Runs a line such as "gActive = true;" in each system's script.
  static void RunInSystems(const ParticleSystems& systems, const char* text);
  // Hints and hint parts (gameplay_hints.cpp).
  void PollHintRequest();
  void OnHintImageArrived();
  void SendHintPart(const GamePlayItem& item);
  void OnHintPartFirstLeg(HintPartInfo* part);
  void OnHintPartArrived(HintPartInfo* part);
  // The per-frame particle work: hint parts, the hint circle and image,
  // the found effect.
  void UpdateParticles(uint32_t delta);
  // A meter's centre in the scene's coordinates.
  TVec2 MeterPosition(const GamePlayHudHint& meter) const;
  // Dialogs and scene tutorials (gameplay_triggers.cpp).
  void OnTutorialHidden();
  void UpdateIdleTutorials(uint32_t delta);
  // The minigame watch (gameplay_minigames.cpp).
  void WatchMinigame();
  bool HasItemsLeft() const;
  // The cursor trail the game main publishes as "mouse", when there is one.
  static MouseOverlay* MouseTrail();
  // The minigame window opened last (or the first), when there is one.
  Minigame* CurrentMinigame() const;

  // --- What the scene holds, by role ---------------------------------------
  // Each role is worked on mostly by one file: the scene's picture and the
  // search by gameplay.cpp and gameplay_play.cpp, the hints and the particle
  // effects by gameplay_hints.cpp, dialogs and tutorials by
  // gameplay_triggers.cpp, the minigames by gameplay_minigames.cpp.

  // The minigame windows (not owned), in the description's order; a name
  // not found leaves an empty entry.
  struct Minigames {
    std::vector<TWindow*> mWindows;
    size_t mCurrent = 0;    // the one opened last, or the first
    int32_t mSelected = 0;  // set by "MinigameSelect"
  };

  // The saved visit and whether there is one to save.
  struct Visit {
    SceneProgressRecord mProgress{};
    // Set once PostInit has built the whole scene: a screen whose loading
    // failed has no visit to save.
    uint8_t mLoaded = 0;
  };

  // The scene's picture: the backgrounds, the foregrounds and the overlay
  // above them, in drawing order.
  struct Scenery {
    TSpritePtr mOverlay = TSprite::Create(0, TTexturePtr());
    std::vector<boost::shared_ptr<AnimatedBitmap>> mBackgrounds;
    std::vector<boost::shared_ptr<AnimatedBitmap>> mForegrounds;
  };

  // The hint: the hint image flying from a meter to its item, the item it
  // rings, and the hint parts flying to the meters.
  struct Hints {
    TAnimatedSpritePtr mImageSprite = TAnimatedSprite::Create(0);
    TM_Transform mImageTarget;  // moves and fades the hint image
    std::vector<HintPartInfoPtr> mParts;
    GamePlayItem* mTarget = nullptr;
    uint8_t mShown = 0;
  };

  // The idle tutorials' clocks (against the looks' waits) and the scene
  // tutorial shown now.
  struct Tutorials {
    uint32_t mHintIdleTime = 0;
    uint32_t mMinigameIdleTime = 0;
    TStr mCurrent;  // empty when none
  };

  // The fast-click penalty: the recent misses and the pointer cursor drawn
  // while it runs.
  struct Penalty {
    TSpritePtr mPointerCursor = TSprite::Create(0, TTexturePtr());
    TM_Transform mPointerTransform;
    std::vector<uint32_t> mRecentMisses;  // ages in ms
  };

  // The search: the items, the find in progress, the names still to strike
  // and the floating texts of the finds.
  struct Search {
    uint32_t mQuickFindLeft = 0;
    GamePlayItem* mPendingFind = nullptr;
    GamePlayItem* mCollectingItem = nullptr;
    std::deque<TStr> mFoundNames;
    std::vector<GamePlayItemPtr> mItems;  // by ascending depth
    std::vector<ItemTextPtr> mItemTexts;
  };

  // The particle effects: the values the scene writes every frame and its
  // particle scripts read, and the systems.
  struct Effects {
    Effects();
    ~Effects();
    std::unique_ptr<ParticleVector> mHintPosition;       // "dPosition"
    std::unique_ptr<ParticleVector> mHintSize;           // "dSize"
    std::unique_ptr<ParticleVector> mFoundRotation;      // "dRotation"
    std::unique_ptr<ParticleVector> mFoundLocus;         // "dLocus"
    std::unique_ptr<ParticleVector> mFoundCircleRadius;  // "dCircleRadius"
    std::unique_ptr<ParticleVector> mHintImageLocus;     // "dLocus"
    std::unique_ptr<ParticleVector> mHintImageScale;     // "dScale"
    ParticleSystems mHintSystems;
    ParticleSystems mHintImageSystems;
    ParticleSystems mFoundSystems;
    ParticleSystems mSceneSystems;
    std::vector<boost::shared_ptr<ParticleVector>> mSceneVectors;
    T2dParticleRenderer mParticleRenderer;
    float mHintScale = 0.0f;
  };

  // The scene's character dialogs and the triggers that start them.
  struct Dialogs {
    boost::shared_ptr<CharacterDialogController> mController;  // or null
    std::vector<DialogInfoPtr> mTriggers;
  };

  // The registered sounds and the music.
  struct Audio {
    explicit Audio(GamePlay* owner) : mItemSoundListener(owner) {}
    std::vector<TStr> mItemClickSounds;
    TStr mClickMiss;
    TStr mHint;
    TStr mQuickFind;
    TStr mSummary;
    boost::shared_ptr<Playlist> mPlaylist;
    ItemSoundComplete mItemSoundListener;
  };

  // The scripts the scene was read from, kept while the screen lives.
  struct Sources {
    std::unique_ptr<TScript> mSceneScript;
    std::unique_ptr<TScript> mCatalogueScript;
  };

  Looks mLooks;
  GamePlayHud* mHud = nullptr;
  GamePlaySummary* mSummary = nullptr;
  int32_t mSceneState = kBuilt;
  std::vector<AnimationCompletePtr> mCallbacks;
  TRandom mRandom;
  Minigames mMinigames;
  Visit mVisit;
  Scenery mScenery;
  Hints mHints;
  Tutorials mTutorials;
  Penalty mPenalty;
  Search mSearch;
  Effects mEffects;
  Dialogs mDialogs;
  Audio mAudio{this};
  Sources mSources;
  uint8_t mCheckPending = 0;
  uint8_t mPaused = 0;
  uint8_t mSceneTweensPaused = 0;
  TLuaBindings mBindings;
};
