// Map: the world-map screen between scenes. A progress bar of twenty
// entries stands for the game's scene areas; above the land picture the
// area of the scene about to be played is revealed; vehicles travel along
// paths, cloud layers drift, water animates and a playlist plays. On a
// profile's first visit a character dialog introduces the map. The script
// function "MapButtonPress" leaves for the current scene; after the game is
// complete a click on any entry chooses the scene to replay.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Framework/src/gamewindow.h"
#include "Framework/src/tween/transformmanager.h"
#include "engine/graphics/animatedsprite.h"
#include "engine/graphics/drawspec.h"
#include "engine/graphics/sprite.h"
#include "engine/platform/rect.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"
#include "engine/script/luabinding.h"
#include "engine/script/luatable.h"

class AnimatedBitmap;
class CharacterDialogController;
class Playlist;
class Tutorial;

// What the map's description says, read by PostInit. The tables are held
// while PostInit builds from them.
struct MapLooks {
  // "scene": what every scene area has.
  struct SceneArea {
    TStr underlay;
    float underlayX = 0.0f;
    float underlayY = 0.0f;
    TStr introSound;
  };
  // "modifiers": the timings and sizes of the areas and the bar.
  struct Modifiers {
    int sceneTimeAnimate = 0;
    float sceneTimeScale = 0.0f;
    float sceneScaleMax = 0.0f;
    int progressBarTimeSlide = 0;
    int timeProgressBarGrow = 0;
    int timeProgressBarDelay = 0;
    float scaleProgressBarHilight = 0.0f;
    int pathDuration = 0;
  };
  // "progressbar": the bar, its hilight and its entries.
  struct ProgressBar {
    TStr picture;
    TStr hilight;
    double hilightXOffset = 0;
    double hilightYOffset = 0;
    int extraWidth = 0;
    int sceneWidth = 0;
    int xStart = 0;
    int yStart = 0;
    TStr scene;  // "%d" takes the entry's number
    TStr sceneInactive;
    TStr check;
    float checkX = 0.0f;
    float checkY = 0.0f;
  };
  // An entry of "vehicletable": a group of vehicles on one path.
  struct Vehicles {
    int count = 0;
    int minDuration = 0;
    int maxDuration = 0;
    TStr path;
  };
  // An entry of "clouds": one drifting layer.
  struct Cloud {
    TStr image;
    int speed = 0;
    float alpha = 0.0f;
  };
  // "scene1" to "scene20" of "scenes": where each area stands.
  struct Place {
    TVec2 at;
  };

  void ReleaseTables();

  std::unique_ptr<TLuaTable> scenes;
  SceneArea scene;
  Modifiers modifiers;
  std::unique_ptr<TLuaTable> vehicleTable;
  std::unique_ptr<TLuaTable> clouds;
  std::unique_ptr<TLuaTable> water;
  ProgressBar progressBar;
  std::unique_ptr<TLuaTable> playlist;
  int playlistFadeTime = 0;
  float playlistFadeVolume = 0.0f;
  TStr playlistTrack;
  TStr foreground;
  TStr vehicles;  // the vehicles' animation
  // The guide's welcome on a first visit; both or no dialog.
  std::unique_ptr<TLuaTable> dialogs;
  std::unique_ptr<TLuaTable> dialogInfo;
};

class Map : public GameWindow {
  QX_CLASS(Map, GameWindow)

 public:
  enum MapState { kInteractive = 0, kDialog = 1, kRevealing = 2, kSliding = 3, kIntro = 4 };
  // What a finished tween means to the map.
  enum CallbackId {
    kAreaRevealed = 0,
    kAreaHidden = 1,
    kVehicleEnded = 2,
    kCloudEnded = 3,
    kHilightArrived = 4,
    kDialogFinished = 5,
    kIntroFinished = 6,
  };
  static constexpr int kEntryCount = 20;
  static constexpr float kHiddenScale = 0.01f;
  static constexpr const char* kPlayScript = "SwapToModal( 'scripts/gameplay.lua' );";
  // The frame clock's focus messages.
  static constexpr int kFocusLost = 1001;
  static constexpr int kFocusBack = 1002;

  class Scene;
  class ProgressBarScene;
  class Vehicle;
  class Cloud;

  // The map's completion callback: routes by id, then marks itself fired.
  class AnimationComplete : public TM_CallBack {
   public:
    AnimationComplete(Map* map, int id) : mMap(map), mId(id) {}
    void OnComplete(TM_Transform* target) override;
    bool IsFired() const { return mFired; }
    int GetId() const { return mId; }
    // Its tween was removed: it will never be told, so it may go.
    void Cancel() { mFired = true; }

   private:
    Map* mMap;
    int mId;
    bool mFired = false;
  };

  // Scene area i: the underlay and the area picture under its own spec.
  class Scene : public TM_Transform {
   public:
    Scene(Map* map, const MapLooks::SceneArea& common, TVec2 at, int index);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    void Show();
    void Hide();
    void ShowAtOnce();
    void Draw();

    int index;
    bool shown = false;
    TDrawSpec spec;
    TSpritePtr underlay;
    TSpritePtr area;
    TM_Transform areaTransform;
    TStr introSound;

   private:
    Map* mMap;
  };

  // Entry i (1..20) of the progress bar.
  class ProgressBarScene : public TM_Transform {
   public:
    ProgressBarScene(const MapLooks::ProgressBar& bar, int index, bool marked, bool active);
    ~ProgressBarScene();
    ProgressBarScene(const ProgressBarScene&) = delete;
    ProgressBarScene& operator=(const ProgressBarScene&) = delete;
    // The point in progress-bar coordinates.
    bool Contains(int x, int y) const { return rect.Contains(x, y); }

    int index;
    bool marked;
    bool active;
    TSpritePtr sprite;
    TSpritePtr check;
    TRect rect;
  };

  // One vehicle on its path.
  class Vehicle : public TM_Transform {
   public:
    Vehicle(Map* map, const TAnimatedSpritePtr& look, int frame, TStr path, int duration, float phase);
    ~Vehicle();
    Vehicle(const Vehicle&) = delete;
    Vehicle& operator=(const Vehicle&) = delete;
    void Start(float phase);

    TAnimatedSpritePtr sprite;
    TStr path;
    int duration;
    bool restart = false;

   private:
    Map* mMap;
  };

  // One drifting cloud layer, tiled over the screen by child copies.
  class Cloud : public TM_Transform {
   public:
    Cloud(Map* map, const TTexturePtr& image, int speed, float alpha);
    ~Cloud();
    Cloud(const Cloud&) = delete;
    Cloud& operator=(const Cloud&) = delete;
    void Start();

    TSpritePtr sprite;
    int speed;
    int imageWidth;
    bool restart = false;

   private:
    Map* mMap;
  };

  // The creator registered under the window type "Map".
  static TWindow* Create();

  // Binds the script functions and takes the keyboard focus.
  Map();
  // Unbinds them and ends every tween the map started.
  ~Map() override;

  void PostInit(TWindowStyle* style) override;
  void Draw() override;
  bool OnMessage(TMessage* message) override;
  bool Update() override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnKeyDown(char key, int modifiers) override;

  // The script functions.
  void MapButtonPress();
  void PauseMap();
  void ResumeMap();

  // What tests look at.
  int GetMapState() const { return mMapState; }
  bool IsPaused() const { return mPaused; }
  bool IsCompletedGame() const { return mCompletedGame; }
  bool IsIntroStarted() const { return mIntroStarted; }
  bool IsDialogStarted() const { return mDialogStarted; }
  int GetSceneCount() const { return static_cast<int>(mScenes.size()); }
  Scene* GetScene(int index) const { return mScenes.at(static_cast<size_t>(index) - 1).get(); }
  Scene* GetCurrentArea() const { return mCurrentArea; }
  const std::vector<std::shared_ptr<ProgressBarScene>>& GetEntries() const { return mEntries; }
  ProgressBarScene* GetNextEntry() const { return mNextEntry; }
  ProgressBarScene* GetHilightEntry() const { return mHilightEntry; }
  const TSpritePtr& GetHilight() const { return mHilight; }
  const TSpritePtr& GetProgressBar() const { return mProgressBar; }
  const std::vector<std::shared_ptr<Vehicle>>& GetVehicles() const { return mVehicles; }
  const std::vector<std::shared_ptr<Cloud>>& GetClouds() const { return mClouds; }
  CharacterDialogController* GetDialog() const { return mDialog.get(); }
  Playlist* GetPlaylist() const { return mPlaylist.get(); }
  AnimatedBitmap* GetWater() const { return mWater.get(); }
  Tutorial* GetTutorial() const { return mTutorial; }
  int GetCallbackCount() const { return static_cast<int>(mCallbacks.size()); }

 private:
  // Makes a callback of that id and keeps it until it has fired.
  AnimationComplete* NewCallback(int id);
  void OnComplete(int id, TM_Transform* target);
  void OnHilightArrived();
  void OnDialogFinished();
  void OnIntroFinished();
  // PostInit's parts.
  void BuildPlaylist();
  void BuildVehicles();
  void BuildClouds();
  void BuildAreas(int count);
  void BuildBar(int count);
  void ChooseStart(int count);
  // Update's parts.
  void StartIntro();
  void UpdateDialog();
  void UpdateHover();
  void SlideTo(ProgressBarScene* target);
  // Removes the target's tween and lets go of its callback.
  void StopTween(TM_Transform* target);
  void Pulse();
  void ForEachTarget(void (TransformManager::*action)(TM_Transform*));

  bool mPaused = false;
  bool mCompletedGame = false;
  int mMapState = kInteractive;
  std::vector<std::shared_ptr<Scene>> mScenes;
  Scene* mCurrentArea = nullptr;
  std::vector<std::shared_ptr<AnimationComplete>> mCallbacks;
  TAnimatedSpritePtr mVehicleSprite;
  TSpritePtr mForeground;
  std::shared_ptr<AnimatedBitmap> mWater;
  std::vector<std::shared_ptr<Vehicle>> mVehicles;
  std::vector<std::shared_ptr<Cloud>> mClouds;
  TSpritePtr mProgressBar;
  TSpritePtr mHilight;
  TM_Transform mHilightTween;
  std::vector<std::shared_ptr<ProgressBarScene>> mEntries;
  ProgressBarScene* mNextEntry = nullptr;
  ProgressBarScene* mHilightEntry = nullptr;
  bool mIntroStarted = false;
  bool mDialogStarted = false;
  std::shared_ptr<CharacterDialogController> mDialog;
  std::shared_ptr<Playlist> mPlaylist;
  Tutorial* mTutorial = nullptr;
  MapLooks mLooks;

  TLuaBindings mBindings;
};
