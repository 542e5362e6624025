#include "game/shell/map.h"

#include <algorithm>
#include <string>

#include "Framework/src/animatedbitmap.h"
#include "Framework/src/audiomanager.h"
#include "Framework/src/button.h"
#include "Framework/src/characterdialogcontroller.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/playlist.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/settings.h"
#include "Framework/src/tminstruction.h"
#include "Framework/src/tmstep.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/dxdisplayhandler.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/platform/log.h"
#include "engine/platform/random.h"
#include "engine/script/luatable.h"
#include "engine/script/message.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"
#include "game/scenes/playerdata.h"
#include "game/scenes/tutorial.h"

namespace {

constexpr float kEasing = -0.5f;
constexpr float kLinear = 1.0f;
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

// A table found under the key, or null when the key holds no table.
std::unique_ptr<TLuaTable> TableOf(TLuaTable* handle) {
  std::unique_ptr<TLuaTable> table(handle);
  if (table && table->GetType() != LUA_TTABLE) table.reset();
  return table;
}

double Number(const TLuaTable* table, const char* key) { return table ? table->GetNumber(key, 0) : 0; }
int Int(const TLuaTable* table, const char* key) { return static_cast<int>(Number(table, key)); }
TStr String(const TLuaTable* table, const char* key) { return table ? table->GetString(key, "") : TStr(); }

// The content's image formats take the entry's number where they say "%d";
// the format is never handed to printf, so other conversions stay text.
TStr WithIndex(TStr format, int index) {
  std::string text = format.CStr();
  const size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(index));
  return TStr(text.c_str());
}

// Scales the target's picture to `scale` as the scale tweens keep it.
void SetScale(TM_Transform& target, float scale) {
  if (target.drawing == nullptr) return;
  if (target.scale != 0.0f) {
    target.drawing->matrix.Scale(scale / target.scale);
  } else {
    const TVec2 at = target.drawing->Position();
    target.drawing->matrix = TMat3();
    target.drawing->matrix.Scale(scale);
    target.drawing->SetPosition(at.x, at.y);
  }
  target.scale = scale;
}

void AddStep(TM_Transform* target, TM_Step* step) {
  if (TransformManager* tweens = TransformManager::Instance()) {
    tweens->Add(target, step);
  } else {
    delete step;
  }
}


void RemoveTween(TM_Transform* target) {
  if (TransformManager* tweens = TransformManager::Instance()) tweens->Remove(target);
}

TSpritePtr Picture(TStr name) { return TSprite::Create(0, name.IsEmpty() ? TTexturePtr() : TTexture::Get(name, 0)); }

// Calls `visit` with every table among the values of `list`, in traversal
// order.
template <class Visit>
void ForEachTable(const TLuaTable& list, Visit visit) {
  TLuaObjectWrapper* key = nullptr;
  while (TLuaObjectWrapper* value = list.Next(&key)) {
    std::unique_ptr<TLuaObjectWrapper> held(value);
    if (value->GetType() != LUA_TTABLE) continue;
    value->Push();
    TLuaTable entry(value->GetState());
    visit(entry);
  }
}

PlayerDataRecord* Record() {
  PlayerData* player = PlayerData::Instance();
  return player ? &player->record : nullptr;
}

}  // namespace

// The style's tables, held while PostInit builds from them.
struct Map::Tables {
  std::unique_ptr<TLuaTable> scenes;
  std::unique_ptr<TLuaTable> scene;
  std::unique_ptr<TLuaTable> modifiers;
  std::unique_ptr<TLuaTable> vehicles;
  std::unique_ptr<TLuaTable> clouds;
  std::unique_ptr<TLuaTable> water;
  std::unique_ptr<TLuaTable> progressBar;
  std::unique_ptr<TLuaTable> playlist;
};

// ---- Callbacks ------------------------------------------------------------

void Map::AnimationComplete::OnComplete(TM_Transform* target) {
  if (target && target->callback == this) target->callback = nullptr;
  mMap->OnComplete(mId, target);
  mFired = true;
}

Map::AnimationComplete* Map::NewCallback(int id) {
  mCallbacks.push_back(std::make_shared<AnimationComplete>(this, id));
  return mCallbacks.back().get();
}

void Map::OnComplete(int id, TM_Transform* target) {
  switch (id) {
    case kAreaRevealed:
      mMapState = kInteractive;
      break;
    case kAreaHidden: {
      Scene* scene = static_cast<Scene*>(target);
      scene->spec.alpha = 0.0f;
      scene->shown = false;
      break;
    }
    case kVehicleEnded:
      static_cast<Vehicle*>(target)->restart = true;
      break;
    case kCloudEnded:
      static_cast<Cloud*>(target)->restart = true;
      break;
    case kHilightArrived:
      OnHilightArrived();
      break;
    case kDialogFinished:
      OnDialogFinished();
      break;
    case kIntroFinished:
      OnIntroFinished();
      break;
    default:
      break;
  }
}

void Map::OnHilightArrived() {
  mMapState = kInteractive;
  if (!mHilightEntry) return;
  const size_t index = static_cast<size_t>(mHilightEntry->index) - 1;
  if (index < mScenes.size()) mCurrentArea = mScenes[index].get();
}

void Map::OnDialogFinished() {
  mMapState = kInteractive;
  if (PlayerDataRecord* record = Record()) record->mapDialogShown = 1;
  if (mPlaylist) mPlaylist->FadeTo(mPlaylistFadeVolume, 1.0f, static_cast<uint32_t>(std::max(mPlaylistFadeTime, 0)));
}

void Map::OnIntroFinished() {
  mMapState = mDialog ? kDialog : kInteractive;
  if (mCompletedGame && mTutorial) mTutorial->Show(nullptr);
}

// ---- Scene areas ----------------------------------------------------------

Map::Scene::Scene(Map* map, const TLuaTable* common, const TLuaTable* own, int i) : index(i), mMap(map) {
  area = Picture(WithIndex("map/areas/%d", i));
  underlay = Picture(String(common, "underlay"));
  underlay->GetSpec().SetPosition(static_cast<float>(Number(common, "underlayx")),
                                  static_cast<float>(Number(common, "underlayy")));
  spec.SetPosition(static_cast<float>(Number(own, "x")), static_cast<float>(Number(own, "y")));
  spec.alpha = 0.0f;
  drawing = &spec;
  areaTransform.drawing = &area->GetSpec();
  const TStr sound = String(common, "introsound");
  if (!sound.IsEmpty()) {
    if (AudioManager* audio = AudioManager::Instance()) introSound = audio->Register(sound, false);
  }
}

Map::Scene::~Scene() {
  if (!introSound.IsEmpty()) {
    if (AudioManager* audio = AudioManager::Instance()) audio->Unregister(introSound);
  }
  RemoveTransforms(this);
  RemoveTransforms(&areaTransform);
}

void Map::Scene::Show() {
  callback = mMap->NewCallback(kAreaRevealed);
  shown = true;
  const int animate = std::max(mMap->mSceneTimeAnimate, 0);
  const int grow = std::clamp(static_cast<int>(static_cast<float>(animate) * mMap->mSceneTimeScale), 0, animate);
  TM_Step* step = new TM_Step;
  step->Add(new TM_Alpha(static_cast<uint32_t>(animate), 0, kTweenCurrent, 1.0f, kEasing));
  step->Add(new TM_Scale(static_cast<uint32_t>(grow), 0, kHiddenScale, mMap->mSceneScaleMax, kEasing));
  step->Add(new TM_Scale(static_cast<uint32_t>(animate - grow), static_cast<uint32_t>(grow), mMap->mSceneScaleMax,
                         1.0f, kEasing));
  AddStep(this, step);
  if (!introSound.IsEmpty()) {
    if (AudioManager* audio = AudioManager::Instance()) audio->Play(introSound);
  }
}

void Map::Scene::Hide() {
  callback = mMap->NewCallback(kAreaHidden);
  const uint32_t slide = static_cast<uint32_t>(std::max(mMap->mProgressBarTimeSlide, 0));
  TM_Step* step = new TM_Step;
  step->Add(new TM_Scale(slide, 0, kTweenCurrent, kHiddenScale, kEasing));
  step->Add(new TM_Alpha(slide, 0, kTweenCurrent, 0.0f, kEasing));
  AddStep(this, step);
}

void Map::Scene::ShowAtOnce() {
  shown = true;
  spec.alpha = 1.0f;
  SetScale(*this, 1.0f);
}

void Map::Scene::Draw() {
  underlay->Draw(spec);
  area->Draw(spec);
}

// ---- Progress-bar entries -------------------------------------------------

Map::ProgressBarScene::ProgressBarScene(Map* map, const TLuaTable* bar, int i, bool isMarked, bool isActive)
    : index(i), marked(isMarked), active(isActive) {
  (void)map;
  const int extra = Int(bar, "extrawidth");
  const int width = Int(bar, "scenewidth");
  const int xStart = Int(bar, "xstart");
  const int yStart = Int(bar, "ystart");
  sprite = Picture(WithIndex(String(bar, active ? "scene" : "sceneinactive"), i));
  const TTexturePtr image = sprite->GetTexture();
  const int imageWidth = image ? image->GetWidth() : 0;
  const int imageHeight = image ? image->GetHeight() : 0;
  sprite->GetSpec().SetPosition(static_cast<float>(xStart + (i - 1) * width) + static_cast<float>(extra) * 0.5f +
                                    static_cast<float>(imageWidth / 2),
                                static_cast<float>(yStart + imageHeight / 2));
  const int left = xStart + (i - 1) * width;
  rect = TRect(left, yStart, left + width, yStart + imageHeight);
  if (marked) {
    check = Picture(String(bar, "check"));
    check->GetSpec().AnchorTopLeft();
    check->GetSpec().SetPosition(static_cast<float>(Number(bar, "checkx")), static_cast<float>(Number(bar, "checky")));
    sprite->AddChild(check);
  }
  drawing = &sprite->GetSpec();
}

Map::ProgressBarScene::~ProgressBarScene() { RemoveTransforms(this); }

// ---- Vehicles and clouds --------------------------------------------------

Map::Vehicle::Vehicle(Map* map, const TAnimatedSpritePtr& look, int frame, TStr pathFile, int time, float phase)
    : sprite(TAnimatedSprite::Create(0)), path(pathFile), duration(time), mMap(map) {
  sprite->SetTexture(look->GetTexture());
  sprite->SetFrame(frame);
  drawing = &sprite->GetSpec();
  Start(phase);
}

Map::Vehicle::~Vehicle() { RemoveTransforms(this); }

void Map::Vehicle::Start(float phase) {
  callback = mMap->NewCallback(kVehicleEnded);
  AddTweenStep(this, new TM_MovePath(path, TVec2(kTweenCurrent, kTweenCurrent), true, phase,
                               static_cast<uint32_t>(std::max(duration, 0)), 0, kLinear));
}

Map::Cloud::Cloud(Map* map, const TTexturePtr& image, int time, float alpha)
    : sprite(TSprite::Create(0, image)), speed(time), imageWidth(image->GetWidth()), mMap(map) {
  const int width = image->GetWidth();
  const int height = image->GetHeight();
  sprite->GetSpec().AnchorTopLeft();
  sprite->GetSpec().alpha = alpha;
  // Copies one image width to the left and one height above as well, so
  // that the layer still covers the screen while it drifts right.
  for (int column = 0; column <= kScreenWidth / width; ++column) {
    for (int row = 0; row <= kScreenHeight / height; ++row) {
      if (column == 1 && row == 1) continue;
      TSpritePtr copy = TSprite::Create(0, image);
      copy->GetSpec().centre = sprite->GetSpec().centre;
      copy->GetSpec().flags = sprite->GetSpec().flags;
      copy->GetSpec().SetPosition(static_cast<float>((column - 1) * width), static_cast<float>((row - 1) * height));
      sprite->AddChild(copy);
    }
  }
  drawing = &sprite->GetSpec();
  Start();
}

Map::Cloud::~Cloud() { RemoveTransforms(this); }

void Map::Cloud::Start() {
  callback = mMap->NewCallback(kCloudEnded);
  AddTweenStep(this, new TM_Move(static_cast<uint32_t>(std::max(speed, 0)), 0, TVec2(0, 0),
                           TVec2(static_cast<float>(imageWidth), 0), kLinear));
}

// ---- The map --------------------------------------------------------------

TWindow* Map::Create() { return new Map; }

Map::Map() {
  if (PlayerDataRecord* record = Record()) mCompletedGame = record->gameComplete != 0;
  mBindings.SetState(GetGameScriptState());
  if (mBindings.GetState()) {
    mBindings.BindMember("MapButtonPress", this, &Map::MapButtonPress);
    mBindings.BindMember("PauseMap", this, &Map::PauseMap);
    mBindings.BindMember("ResumeMap", this, &Map::ResumeMap);
  }
  AddOwnFlags(kWindowTakesFocus);
  if (TWindowManager* manager = GetWindowManager()) manager->SetFocus(this);
}

Map::~Map() {
  mBindings.UnbindAll();
  mDialog.reset();
  mPlaylist.reset();
  mEntries.clear();
  RemoveTransforms(&mHilightTween);
  mClouds.clear();
  mVehicles.clear();
  mHilight.reset();
  mProgressBar.reset();
  mForeground.reset();
  mVehicleSprite.reset();
  mWater.reset();
  mCallbacks.clear();
  mCurrentArea = nullptr;
  mScenes.clear();
}

bool Map::ReadTables(TWindowStyle* style) {
  mTables = std::make_unique<Tables>();
  const struct {
    const char* key;
    std::unique_ptr<TLuaTable> Tables::*field;
    const char* report;
    int line;
  } required[] = {
      {"scenes", &Tables::scenes, "scenesTable", 434},
      {"scene", &Tables::scene, "sceneTable", 439},
      {"modifiers", &Tables::modifiers, "modifierTable", 444},
      {"vehicletable", &Tables::vehicles, "vehicleTable", 449},
      {"clouds", &Tables::clouds, "cloudTable", 454},
      {"water", &Tables::water, "waterTable", 459},
      {"progressbar", &Tables::progressBar, "progressBarTable", 464},
      {"playlist", &Tables::playlist, "playlistTable", 469},
  };
  for (const auto& table : required) {
    (*mTables).*table.field = TableOf(style->GetTable(table.key));
    if (!((*mTables).*table.field)) {
      ReportError(table.report, "map", table.line, true);
      mTables.reset();
      return false;
    }
  }
  return true;
}

void Map::BuildPlaylist(TWindowStyle* style) {
  mPlaylistFadeTime = style->GetInt("playlistfadetime", 0);
  mPlaylistFadeVolume = static_cast<float>(style->GetNumber("playlistfadevolume", 0));
  mPlaylist = std::make_shared<Playlist>(mTables->playlist.get());
  const TStr track = style->GetString("playlisttrack", "");
  if (!track.IsEmpty()) mPlaylist->AddTrack(track);
  mPlaylist->FadeTo(0.0f, 1.0f, static_cast<uint32_t>(std::max(mPlaylistFadeTime, 0)));
}

void Map::BuildVehicles(TWindowStyle* style) {
  mVehicleSprite = TAnimatedSprite::Create(0);
  const TStr look = style->GetString("vehicles", "");
  if (!look.IsEmpty()) mVehicleSprite->SetTexture(TAnimatedTexture::Get(look));
  const int frames = std::max(mVehicleSprite->GetFrameCount(), 1);
  // The default seed: every visit shows the same traffic.
  TRandom random;
  ForEachTable(*mTables->vehicles, [&](const TLuaTable& entry) {
    const int count = Int(&entry, "vehicles");
    const int shortest = Int(&entry, "minduration");
    const int longest = Int(&entry, "maxduration");
    const TStr path = String(&entry, "path");
    for (int k = 0; k < count; ++k) {
      const int frame = random.RangeInt(0, frames - 1);
      const int duration = random.RangeInt(shortest, longest) + mPathDuration;
      const float phase = static_cast<float>(k) / static_cast<float>(count);
      mVehicles.push_back(std::make_shared<Vehicle>(this, mVehicleSprite, frame, path, duration, phase));
    }
  });
}

void Map::BuildClouds() {
  ForEachTable(*mTables->clouds, [&](const TLuaTable& entry) {
    const TStr name = String(&entry, "image");
    const TTexturePtr image = name.IsEmpty() ? TTexturePtr() : TTexture::Get(name, 0);
    // The tiling divides by the picture's size.
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0) {
      LogPrintf("ERROR: Map cloud image '%s' did not load; the cloud is left out", name.CStr());
      return;
    }
    mClouds.push_back(std::make_shared<Cloud>(this, image, Int(&entry, "speed"),
                                              static_cast<float>(Number(&entry, "alpha"))));
  });
}

void Map::BuildAreas(int count) {
  for (int i = 1; i <= count; ++i) {
    // A missing "scene%d" places its area at (0, 0).
    std::unique_ptr<TLuaTable> own = TableOf(mTables->scenes->GetTable(WithIndex("scene%d", i).CStr()));
    mScenes.push_back(std::make_shared<Scene>(this, mTables->scene.get(), own.get(), i));
  }
  mCurrentArea = mScenes.back().get();
}

void Map::BuildBar(int count) {
  const TLuaTable* bar = mTables->progressBar.get();
  mProgressBar = Picture(String(bar, "progressbar"));
  mProgressBar->GetSpec().AnchorTopLeft();
  mHilight = Picture(String(bar, "hilight"));
  if (const TTexturePtr image = mHilight->GetTexture()) {
    mHilight->GetSpec().AnchorAt(TVec2(static_cast<float>(image->GetWidth() / 2) + Number(bar, "hilightxoffset"),
                                       static_cast<float>(image->GetHeight() / 2) + Number(bar, "hilightyoffset")));
  }
  mHilightTween.drawing = &mHilight->GetSpec();
  mHilightTween.scale = 1.0f;
  for (int i = 1; i <= kEntryCount; ++i) {
    const bool active = mCompletedGame || i <= count;
    const bool marked = mCompletedGame || i < count;
    auto entry = std::make_shared<ProgressBarScene>(this, bar, i, marked, active);
    SetScale(*entry, kHiddenScale);
    mProgressBar->AddChild(entry->sprite);
    mEntries.push_back(entry);
  }
}

void Map::ChooseStart(int count) {
  const PlayerDataRecord* record = Record();
  if (mCompletedGame) {
    PlayerData* player = PlayerData::Instance();
    TSettings* settings = TSettings::Instance();
    const bool saved = player && settings && settings->HasPlayerData(player->GetGameDataKey());
    const int current = record ? record->currentScene : 0;
    const int start = saved ? current + 1 : 1;
    mNextEntry = mHilightEntry = mEntries[static_cast<size_t>(start) - 1].get();
    mCurrentArea = mScenes[static_cast<size_t>(start) - 1].get();
    mCurrentArea->ShowAtOnce();
  } else if (count > 1) {
    mNextEntry = mEntries[static_cast<size_t>(count) - 1].get();
    mHilightEntry = mEntries[static_cast<size_t>(count) - 2].get();
    mCurrentArea = mScenes[static_cast<size_t>(count) - 2].get();
    mCurrentArea->ShowAtOnce();
  } else {
    mNextEntry = mHilightEntry = mEntries[0].get();
  }
}

void Map::PostInit(TWindowStyle* style) {
  GameWindow::PostInit(style);
  PlayerDataRecord* record = Record();
  if (record) record->gameState = PlayerData::kAtMap;
  if (!ReadTables(style)) return;
  mTutorial = KindCast<Tutorial>(FindChild("tutorial", -1));
  BuildPlaylist(style);

  // The record is outside data: a scene past the bar's last entry is taken
  // as the last one (20, after the last scene, is the usual case).
  if (record && record->currentScene >= kEntryCount) record->currentScene = kEntryCount - 1;
  const int count = mCompletedGame ? kEntryCount : (record ? record->currentScene : 0) + 1;

  const TLuaTable* modifiers = mTables->modifiers.get();
  mSceneTimeAnimate = Int(modifiers, "scenetimeanimate");
  mSceneTimeScale = static_cast<float>(Number(modifiers, "scenetimescale"));
  mSceneScaleMax = static_cast<float>(Number(modifiers, "scenescalemax"));
  mProgressBarTimeSlide = Int(modifiers, "progressbartimeslide");
  mTimeProgressBarGrow = Int(modifiers, "timeprogressbargrow");
  mTimeProgressBarDelay = Int(modifiers, "timeprogressbardelay");
  mScaleProgressBarHilight = static_cast<float>(Number(modifiers, "scaleprogressbarhilight"));
  mPathDuration = Int(modifiers, "pathduration");
  mForeground = Picture(style->GetString("foreground", ""));
  mForeground->GetSpec().AnchorTopLeft();

  BuildVehicles(style);
  BuildClouds();
  mWater = std::make_shared<AnimatedBitmap>();
  mWater->InitFromTable(*mTables->water);
  BuildAreas(count);
  BuildBar(count);
  mIntroStarted = false;
  ChooseStart(count);
  mProgressBar->AddChild(mHilight);
  const TVec2 at = mHilightEntry->sprite->GetSpec().Position();
  mHilight->GetSpec().SetPosition(at.x, at.y);

  if (record && record->mapDialogShown == 0) {
    // Without both tables there is no dialog to show, and nothing to wait for.
    std::unique_ptr<TLuaTable> dialogs = TableOf(style->GetTable("dialogs"));
    std::unique_ptr<TLuaTable> info = TableOf(style->GetTable("dialoginfo"));
    if (dialogs && info) mDialog = std::make_shared<CharacterDialogController>(*dialogs, *info);
    record->mapDialogShown = 1;
  }
  // At the map the story page (or scene) before it is behind the player:
  // keep that now, so no end of the program brings it back.
  if (PlayerData* player = PlayerData::Instance()) player->SaveProfile();
  mTables.reset();
  if (DeltaTime* clock = DeltaTime::Instance()) clock->RestartFrame();
}

// ---- Per frame ------------------------------------------------------------

bool Map::Update() {
  if (GetState() != kShown || mPaused) return GameWindow::Update();
  if (!mIntroStarted) StartIntro();
  std::erase_if(mCallbacks, [](const std::shared_ptr<AnimationComplete>& callback) { return callback->IsFired(); });
  if (mWater) mWater->Update();
  for (const auto& vehicle : mVehicles) {
    if (!vehicle->restart) continue;
    vehicle->restart = false;
    vehicle->Start(0.0f);
  }
  for (const auto& cloud : mClouds) {
    if (!cloud->restart) continue;
    cloud->restart = false;
    cloud->Start();
  }
  switch (mMapState) {
    case kIntro:
      break;
    case kDialog:
      UpdateDialog();
      break;
    default:
      UpdateHover();
      break;
  }
  return GameWindow::Update();
}

void Map::StartIntro() {
  for (size_t k = 0; k < mEntries.size(); ++k) {
    ProgressBarScene* entry = mEntries[k].get();
    const int time = std::max(mTimeProgressBarGrow + static_cast<int>(k) * mTimeProgressBarDelay, 0);
    if (k + 1 == mEntries.size()) entry->callback = NewCallback(kIntroFinished);
    AddTweenStep(entry, new TM_Scale(static_cast<uint32_t>(time), 0, kTweenCurrent, 1.0f, kEasing));
  }
  mIntroStarted = true;
  mMapState = kIntro;
}

void Map::UpdateDialog() {
  if (!mDialogStarted) {
    mDialogStarted = true;
    // Content without an opening line: nothing will ever report its end.
    if (!mDialog || !mDialog->Find("intro")) {
      mMapState = kInteractive;
      if (PlayerDataRecord* record = Record()) record->mapDialogShown = 1;
      return;
    }
    mDialog->Show("intro", NewCallback(kDialogFinished));
    if (mPlaylist) mPlaylist->FadeTo(1.0f, mPlaylistFadeVolume, static_cast<uint32_t>(std::max(mPlaylistFadeTime, 0)));
  }
  if (mDialog) mDialog->Update();
}

void Map::UpdateHover() {
  const TSettings* settings = TSettings::Instance();
  TPoint point{settings ? settings->mouseX : 0, settings ? settings->mouseY : 0};
  ScreenToLocal(point);
  ProgressBarScene* target = nullptr;
  for (const auto& entry : mEntries) {
    if (entry->active && entry->Contains(point.x, point.y)) {
      target = entry.get();
      break;
    }
  }
  if (!target && !mCompletedGame) target = mNextEntry;
  if (target && target != mHilightEntry) SlideTo(target);
  if (mCurrentArea && !mCurrentArea->shown && mMapState == kInteractive) {
    mCurrentArea->Show();
    mMapState = kRevealing;
    Pulse();
  }
}

void Map::StopTween(TM_Transform* target) {
  RemoveTween(target);
  for (const auto& callback : mCallbacks) {
    if (target->callback == callback.get()) callback->Cancel();
  }
  target->callback = nullptr;
}

void Map::SlideTo(ProgressBarScene* target) {
  if (mMapState != kSliding && mCurrentArea) {
    StopTween(mCurrentArea);
    mCurrentArea->Hide();
  }
  StopTween(&mHilightTween);
  SetScale(mHilightTween, 1.0f);
  if (mHilightEntry) {
    StopTween(mHilightEntry);
    SetScale(*mHilightEntry, 1.0f);
  }
  mHilightTween.callback = NewCallback(kHilightArrived);
  AddTweenStep(&mHilightTween,
               new TM_Move(static_cast<uint32_t>(std::max(mProgressBarTimeSlide, 0)), 0,
                           TVec2(kTweenCurrent, kTweenCurrent), target->sprite->GetSpec().Position(), kEasing));
  mMapState = kSliding;
  mHilightEntry = target;
}

void Map::Pulse() {
  const uint32_t half = static_cast<uint32_t>(std::max(mSceneTimeAnimate, 0) / 2);
  for (TM_Transform* target : {&mHilightTween, static_cast<TM_Transform*>(mHilightEntry)}) {
    if (!target) continue;
    AddTweenStep(target, new TM_Scale(half, 0, kTweenCurrent, mScaleProgressBarHilight, kEasing));
    AddTweenStep(target, new TM_Scale(half, 0, kTweenCurrent, 1.0f, kEasing));
  }
}

void Map::Draw() {
  End2dScope block;
  if (Begin2dUnlessOpen(block)) {
    TRenderer* renderer = TRenderer::Existing();
    const TDrawSpec origin;
    for (const auto& vehicle : mVehicles) vehicle->sprite->Draw(origin);
    if (mWater) mWater->DrawLayers(origin);
    if (mForeground) mForeground->Draw(origin);
    for (const auto& cloud : mClouds) {
      renderer->SetTextureFilter(TDxDisplayHandler::kFilterPoint);
      cloud->sprite->Draw(origin);
      renderer->SetTextureFilter(TDxDisplayHandler::kFilterLinear);
    }
    if (mProgressBar) {
      mProgressBar->Draw(origin);
      // The pulsing entry stands above its neighbours.
      if (mMapState == kRevealing && mHilightEntry) mHilightEntry->sprite->Draw(mProgressBar->GetSpec());
    }
    if (mCurrentArea) mCurrentArea->Draw();
    if (mDialog) {
      mDialog->DrawScrim();
      mDialog->Draw();
    }
  }
  GameWindow::Draw();
}

// ---- Input and messages ---------------------------------------------------

bool Map::OnMouseDown(const TPoint& point) {
  if (mMapState == kDialog) {
    if (mDialog) mDialog->Skip();
    return true;
  }
  if (!mCompletedGame) return false;
  for (const auto& entry : mEntries) {
    if (!entry->Contains(point.x, point.y)) continue;
    if (mTutorial) mTutorial->HideTutorial(true);
    PlayerData* player = PlayerData::Instance();
    if (player) {
      // Another scene than the saved one: its save would not fit.
      if (entry->index != player->record.currentScene + 1) player->ClearGameData();
      player->record.currentScene = static_cast<uint8_t>(entry->index - 1);
    }
    MapButtonPress();
    return true;
  }
  return false;
}

bool Map::OnKeyDown(char, int) { return false; }

bool Map::OnMessage(TMessage* message) {
  if (!message) return false;
  if (message->GetType() == kFocusLost && !mPaused) {
    // The pause menu opens through the screen's own "menu" button.
    if (Button* menu = KindCast<Button>(FindChild("menu", -1))) menu->DoCommand();
    return true;
  }
  if (message->GetType() == kFocusBack && mPaused) {
    PauseMap();
    return true;
  }
  return false;
}

// ---- Script functions -----------------------------------------------------

void Map::MapButtonPress() {
  if (GetState() != kShown) return;
  PauseMap();
  if (mPlaylist) mPlaylist->FadeOut();
  FadeOut(kPlayScript);
}

void Map::ForEachTarget(void (TransformManager::*action)(TM_Transform*)) {
  TransformManager* tweens = TransformManager::Instance();
  if (!tweens) return;
  for (const auto& scene : mScenes) {
    (tweens->*action)(scene.get());
    (tweens->*action)(&scene->areaTransform);
  }
  for (const auto& vehicle : mVehicles) (tweens->*action)(vehicle.get());
  for (const auto& cloud : mClouds) (tweens->*action)(cloud.get());
  for (const auto& entry : mEntries) (tweens->*action)(entry.get());
}

void Map::PauseMap() {
  mPaused = true;
  if (mDialog) mDialog->Pause();
  if (mPlaylist) mPlaylist->Pause();
  ForEachTarget(&TransformManager::Pause);
}

void Map::ResumeMap() {
  mPaused = false;
  if (mDialog) mDialog->Resume();
  if (mPlaylist) mPlaylist->Resume();
  ForEachTarget(&TransformManager::Resume);
}
