/*
 * Builds and runs the world-map screen. PostInit reads the looks from the window style into
 * MapLooks, then builds the background layers (vehicles on paths, tiled drifting clouds, water,
 * foreground), one scene area per reached scene, and a progress bar of kEntryCount entries with a
 * moving hilight. Update drives a small state machine: the intro (bar entries grow), the optional
 * dialog, then interactive hovering, which slides the hilight, hides the old area and reveals the
 * new one. Tweens report their end through AnimationComplete callbacks that the map owns in
 * mCallbacks; OnComplete switches on the callback's id to change mMapState or set restart flags,
 * which Update acts on in the next frame. Script functions and focus messages pause and resume the
 * map.
 */
#include "game/shell/map.h"

#include <algorithm>
#include <string>

#include "Framework/src/animatedbitmap.h"
#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/button.h"
#include "Framework/src/characterdialogcontroller.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/audio/playlist.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/screenquad.h"
#include "Framework/src/settings.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/platform/log.h"
#include "engine/platform/random.h"
#include "engine/script/luatable.h"
#include "engine/script/message.h"
#include "engine/ui/stylekeys.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"
#include "game/scenes/playerdata.h"
#include "game/scenes/tutorial.h"

namespace {

// kEasing is the curve value for the screen's own tweens; kLinear is used for vehicle paths and
// cloud drift.
constexpr float kEasing = -0.5f;
constexpr float kLinear = 1.0f;
// The screen size is used only to count how many cloud tiles cover it.
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

using L = MapLooks;

// Each key table maps a lower-case style key to a MapLooks field, for ReadStyle to fill.
constexpr TStyleKey<L::SceneArea> kSceneAreaKeys[] = {
    StyleString("underlay", &L::SceneArea::underlay),
    StyleFloat("underlayx", &L::SceneArea::underlayX),
    StyleFloat("underlayy", &L::SceneArea::underlayY),
    StyleString("introsound", &L::SceneArea::introSound),
};
constexpr TStyleKey<L::Modifiers> kModifierKeys[] = {
    StyleInt("scenetimeanimate", &L::Modifiers::sceneTimeAnimate),
    StyleFloat("scenetimescale", &L::Modifiers::sceneTimeScale),
    StyleFloat("scenescalemax", &L::Modifiers::sceneScaleMax),
    StyleInt("progressbartimeslide", &L::Modifiers::progressBarTimeSlide),
    StyleInt("timeprogressbargrow", &L::Modifiers::timeProgressBarGrow),
    StyleInt("timeprogressbardelay", &L::Modifiers::timeProgressBarDelay),
    StyleFloat("scaleprogressbarhilight", &L::Modifiers::scaleProgressBarHilight),
    StyleInt("pathduration", &L::Modifiers::pathDuration),
};
constexpr TStyleKey<L::ProgressBar> kProgressBarKeys[] = {
    StyleString("progressbar", &L::ProgressBar::picture),
    StyleString("hilight", &L::ProgressBar::hilight),
    StyleDouble("hilightxoffset", &L::ProgressBar::hilightXOffset),
    StyleDouble("hilightyoffset", &L::ProgressBar::hilightYOffset),
    StyleInt("extrawidth", &L::ProgressBar::extraWidth),
    StyleInt("scenewidth", &L::ProgressBar::sceneWidth),
    StyleInt("xstart", &L::ProgressBar::xStart),
    StyleInt("ystart", &L::ProgressBar::yStart),
    StyleString("scene", &L::ProgressBar::scene),
    StyleString("sceneinactive", &L::ProgressBar::sceneInactive),
    StyleString("check", &L::ProgressBar::check),
    StyleFloat("checkx", &L::ProgressBar::checkX),
    StyleFloat("checky", &L::ProgressBar::checkY),
};
// The required tables first, in the order of their reports.
constexpr TStyleKey<L> kMapKeys[] = {
    StyleTable("scenes", &L::scenes, {"scenesTable", "map", 434, true}),
    StyleNested<&L::scene, kSceneAreaKeys>("scene", {"sceneTable", "map", 439, true}),
    StyleNested<&L::modifiers, kModifierKeys>("modifiers", {"modifierTable", "map", 444, true}),
    StyleTable("vehicletable", &L::vehicleTable, {"vehicleTable", "map", 449, true}),
    StyleTable("clouds", &L::clouds, {"cloudTable", "map", 454, true}),
    StyleTable("water", &L::water, {"waterTable", "map", 459, true}),
    StyleNested<&L::progressBar, kProgressBarKeys>("progressbar", {"progressBarTable", "map", 464, true}),
    StyleTable("playlist", &L::playlist, {"playlistTable", "map", 469, true}),
    StyleInt("playlistfadetime", &L::playlistFadeTime),
    StyleFloat("playlistfadevolume", &L::playlistFadeVolume),
    StyleString("playlisttrack", &L::playlistTrack),
    StyleString("foreground", &L::foreground),
    StyleString("vehicles", &L::vehicles),
    StyleTable("dialogs", &L::dialogs),
    StyleTable("dialoginfo", &L::dialogInfo),
};
// Read once per entry of "vehicletable"; the "vehicles" key holds how many vehicles share the
// group's path.
constexpr TStyleKey<L::Vehicles> kVehicleKeys[] = {
    StyleInt("vehicles", &L::Vehicles::count),
    StyleInt("minduration", &L::Vehicles::minDuration),
    StyleInt("maxduration", &L::Vehicles::maxDuration),
    StyleString("path", &L::Vehicles::path),
};
// Read once per entry of "clouds"; "speed" is the length in milliseconds of one drift across an
// image width.
constexpr TStyleKey<L::Cloud> kCloudKeys[] = {
    StyleString("image", &L::Cloud::image),
    StyleInt("speed", &L::Cloud::speed),
    StyleFloat("alpha", &L::Cloud::alpha),
};
// "x" and "y" are read into one vector, from a scene's own "scene%d" table.
constexpr TStyleKey<L::Place> kPlaceKeys[] = {
    StyleVec2("x", "y", &L::Place::at),
};

// The content's image formats take the entry's number where they say "%d";
// the format is never handed to printf, so other conversions stay text.
TStr WithIndex(TStr format, int index) {
  // Only the first "%d" is replaced: ("map/areas/%d", 3) gives "map/areas/3", and a format without
  // "%d" comes back unchanged.
  std::string text = format.CStr();
  const size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(index));
  return TStr(text.c_str());
}

// Scales the target's picture to `scale` as the scale tweens keep it.
void SetScale(TM_Transform& target, float scale) {
  // target.scale records the scale the matrix already holds, so a change is applied as a ratio:
  // going from 0.5 to 1.0 scales the matrix by 2. A recorded scale of 0 would divide by zero, so
  // the matrix is rebuilt at `scale` and the position is kept. A target with no drawing is left as
  // it is, and its scale is not recorded.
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
  // Without a transform manager nothing takes the step, so it is freed here.
  if (TransformManager* tweens = TransformManager::Instance()) {
    tweens->Add(target, step);
  } else {
    delete step;
  }
}


void RemoveTween(TM_Transform* target) {
  if (TransformManager* tweens = TransformManager::Instance()) tweens->Remove(target);
}

// An empty name gives a sprite with no texture, and the picture's size counts as 0 wherever it is
// read.
TSpritePtr Picture(TStr name) { return TSprite::Create(0, name.IsEmpty() ? TTexturePtr() : TTexture::Get(name, 0)); }

// Calls `visit` with every table among the values of `list`, in traversal
// order.
template <class Visit>
void ForEachTable(const TLuaTable& list, Visit visit) {
  // Next advances `key` and hands back a new wrapper, which `held` frees after each turn. Values
  // that are not tables are skipped.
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
  // Null when there is no PlayerData instance; each caller checks for this.
  PlayerData* player = PlayerData::Instance();
  return player ? &player->record : nullptr;
}

}  // namespace

void MapLooks::ReleaseTables() {
  // The table handles are needed only while PostInit builds the map. They are released after a
  // failed style read and again at the end of PostInit.
  scenes.reset();
  vehicleTable.reset();
  clouds.reset();
  water.reset();
  playlist.reset();
  dialogs.reset();
  dialogInfo.reset();
}

// ---- Callbacks ------------------------------------------------------------

void Map::AnimationComplete::OnComplete(TM_Transform* target) {
  // The target's pointer is cleared only if it still names this callback, so a later StopTween
  // cannot cancel one that has already fired. mFired lets Update drop this callback from
  // mCallbacks.
  if (target && target->callback == this) target->callback = nullptr;
  mMap->OnComplete(mId, target);
  mFired = true;
}

Map::AnimationComplete* Map::NewCallback(int id) {
  // The map owns each callback; tween targets hold only the raw pointer. A callback lives until
  // Update erases it once it has fired, or until the map is destroyed.
  mCallbacks.push_back(std::make_shared<AnimationComplete>(this, id));
  return mCallbacks.back().get();
}

void Map::OnComplete(int id, TM_Transform* target) {
  // Each cast matches where the id is issued: kAreaHidden only by Scene::Hide, kVehicleEnded only
  // by Vehicle::Start, kCloudEnded only by Cloud::Start.
  switch (id) {
    case kAreaRevealed:
      mMapState = kInteractive;
      break;
    case kAreaHidden: {
      Scene* scene = static_cast<Scene*>(target);
      // Forcing the area invisible and not shown lets UpdateHover reveal it again when it becomes
      // current.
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
  // Entries count from 1, so entry 3 selects mScenes[2]. An index of 0 wraps to a huge size_t,
  // fails the bound check and leaves the current area as it was.
  const size_t index = static_cast<size_t>(mHilightEntry->index) - 1;
  if (index < mScenes.size()) mCurrentArea = mScenes[index].get();
}

void Map::OnDialogFinished() {
  // The map becomes interactive again and the music rises from the dialog's lowered volume back to
  // 1. A negative fade time counts as 0.
  mMapState = kInteractive;
  if (PlayerDataRecord* record = Record()) record->mapDialogShown = 1;
  if (mPlaylist) {
    mPlaylist->FadeTo(mLooks.playlistFadeVolume, 1.0f, static_cast<uint32_t>(std::max(mLooks.playlistFadeTime, 0)));
  }
}

void Map::OnIntroFinished() {
  // After the bar has grown, the dialog runs only if a controller was built in PostInit. Players
  // who have finished the game are shown the tutorial instead.
  mMapState = mDialog ? kDialog : kInteractive;
  if (mCompletedGame && mTutorial) mTutorial->Show(nullptr);
}

// ---- Scene areas ----------------------------------------------------------

Map::Scene::Scene(Map* map, const MapLooks::SceneArea& common, TVec2 at, int i) : index(i), mMap(map) {
  // The scene's own spec is the target of its show and hide tweens. Both of its pictures are drawn
  // relative to that spec, and it starts fully transparent. areaTransform separately drives the
  // area sprite's own spec.
  area = Picture(WithIndex("map/areas/%d", i));
  underlay = Picture(common.underlay);
  underlay->GetSpec().SetPosition(common.underlayX, common.underlayY);
  spec.SetPosition(at.x, at.y);
  spec.alpha = 0.0f;
  drawing = &spec;
  areaTransform.drawing = &area->GetSpec();
  if (!common.introSound.IsEmpty()) {
    if (AudioManager* audio = AudioManager::Instance()) introSound = audio->Register(common.introSound, false);
  }
}

Map::Scene::~Scene() {
  // The sound is unregistered, and both tween targets leave the manager before their memory goes.
  if (!introSound.IsEmpty()) {
    if (AudioManager* audio = AudioManager::Instance()) audio->Unregister(introSound);
  }
  RemoveTransforms(this);
  RemoveTransforms(&areaTransform);
}

void Map::Scene::Show() {
  // Example: sceneTimeAnimate 600 and sceneTimeScale 0.25 give grow 150. The alpha rises to 1 over
  // 600 ms, the scale goes from kHiddenScale to sceneScaleMax over the first 150 ms, and then from
  // the maximum back to 1 over 450 ms starting at 150 ms. The clamp keeps `animate - grow` from
  // going negative.
  callback = mMap->NewCallback(kAreaRevealed);
  shown = true;
  const int animate = std::max(mMap->mLooks.modifiers.sceneTimeAnimate, 0);
  const int grow =
      std::clamp(static_cast<int>(static_cast<float>(animate) * mMap->mLooks.modifiers.sceneTimeScale), 0, animate);
  TM_Step* step = new TM_Step;
  step->Add(new TM_Alpha(static_cast<uint32_t>(animate), 0, kTweenCurrent, 1.0f, kEasing));
  step->Add(new TM_Scale(static_cast<uint32_t>(grow), 0, kHiddenScale, mMap->mLooks.modifiers.sceneScaleMax, kEasing));
  step->Add(new TM_Scale(static_cast<uint32_t>(animate - grow), static_cast<uint32_t>(grow),
                         mMap->mLooks.modifiers.sceneScaleMax, 1.0f, kEasing));
  AddStep(this, step);
  if (!introSound.IsEmpty()) {
    if (AudioManager* audio = AudioManager::Instance()) audio->Play(introSound);
  }
}

void Map::Scene::Hide() {
  // Hiding takes progressBarTimeSlide, the same time the hilight takes to slide. The kAreaHidden
  // callback then marks the area hidden.
  callback = mMap->NewCallback(kAreaHidden);
  const uint32_t slide = static_cast<uint32_t>(std::max(mMap->mLooks.modifiers.progressBarTimeSlide, 0));
  TM_Step* step = new TM_Step;
  step->Add(new TM_Scale(slide, 0, kTweenCurrent, kHiddenScale, kEasing));
  step->Add(new TM_Alpha(slide, 0, kTweenCurrent, 0.0f, kEasing));
  AddStep(this, step);
}

void Map::Scene::ShowAtOnce() {
  // Shows the area immediately, with no tween, callback or intro sound.
  shown = true;
  spec.alpha = 1.0f;
  SetScale(*this, 1.0f);
}

void Map::Scene::Draw() {
  underlay->Draw(spec);
  area->Draw(spec);
}

// ---- Progress-bar entries -------------------------------------------------

Map::ProgressBarScene::ProgressBarScene(const MapLooks::ProgressBar& bar, int i, bool isMarked, bool isActive)
    : index(i), marked(isMarked), active(isActive) {
  // Example with xStart 100, sceneWidth 30, extraWidth 4, a 20 x 10 image and i = 3: the sprite's
  // centre is at x = 100 + 60 + 2 + 10 = 172 and y = yStart + 5. The hit rect runs from x 160 to
  // 190 and from yStart to yStart + 10, so its width follows sceneWidth, not the image. A missing
  // texture gives a size of 0.
  const int extra = bar.extraWidth;
  const int width = bar.sceneWidth;
  const int xStart = bar.xStart;
  const int yStart = bar.yStart;
  sprite = Picture(WithIndex(active ? bar.scene : bar.sceneInactive, i));
  const TTexturePtr image = sprite->GetTexture();
  const int imageWidth = image ? image->GetWidth() : 0;
  const int imageHeight = image ? image->GetHeight() : 0;
  sprite->GetSpec().SetPosition(static_cast<float>(xStart + (i - 1) * width) + static_cast<float>(extra) * 0.5f +
                                    static_cast<float>(imageWidth / 2),
                                static_cast<float>(yStart + imageHeight / 2));
  const int left = xStart + (i - 1) * width;
  rect = TRect(left, yStart, left + width, yStart + imageHeight);
  if (marked) {
    // The check mark is a child of the entry, so it scales and moves with it.
    check = Picture(bar.check);
    check->GetSpec().AnchorTopLeft();
    check->GetSpec().SetPosition(bar.checkX, bar.checkY);
    sprite->AddChild(check);
  }
  drawing = &sprite->GetSpec();
}

Map::ProgressBarScene::~ProgressBarScene() { RemoveTransforms(this); }

// ---- Vehicles and clouds --------------------------------------------------

Map::Vehicle::Vehicle(Map* map, const TAnimatedSpritePtr& look, int frame, TStr pathFile, int time, float phase)
    : sprite(TAnimatedSprite::Create(0)), path(pathFile), duration(time), mMap(map) {
  // Every vehicle shares the texture of the one look sprite and shows its own frame of it.
  sprite->SetTexture(look->GetTexture());
  sprite->SetFrame(frame);
  drawing = &sprite->GetSpec();
  Start(phase);
}

Map::Vehicle::~Vehicle() { RemoveTransforms(this); }

void Map::Vehicle::Start(float phase) {
  // `phase` is the starting fraction along the path. Restarts from OnComplete use 0, so only the
  // first run is staggered.
  callback = mMap->NewCallback(kVehicleEnded);
  AddTweenStep(this, new TM_MovePath(path, TVec2(kTweenCurrent, kTweenCurrent), true, phase,
                               static_cast<uint32_t>(std::max(duration, 0)), 0, kLinear));
}

Map::Cloud::Cloud(Map* map, const TTexturePtr& image, int time, float alpha)
    : sprite(TSprite::Create(0, image)), speed(time), imageWidth(image->GetWidth()), mMap(map) {
  // Example with a 256 x 256 image: columns and rows run from 0 to 3, and the tiles start at -256,
  // 0, 256 and 512. Tile (1, 1) falls at (0, 0), where the parent sprite already draws. The copies
  // take the parent's centre and flags so that they line up with it. A width or height of 0 would
  // divide by zero, and BuildClouds keeps such images out.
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
  // Each drift moves the layer from (0, 0) one image width to the right. A restart puts it back at
  // 0, and because the tiles repeat the image, the jump does not show.
  callback = mMap->NewCallback(kCloudEnded);
  AddTweenStep(this, new TM_Move(static_cast<uint32_t>(std::max(speed, 0)), 0, TVec2(0, 0),
                           TVec2(static_cast<float>(imageWidth), 0), kLinear));
}

// ---- The map --------------------------------------------------------------

TWindow* Map::Create() { return new Map; }

Map::Map() {
  // The script functions are bound only when a game script state exists.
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
  // Members are released in a set order. The script bindings go first, so no script call reaches a
  // map that is being taken apart. The tween targets leave the manager before mCallbacks frees the
  // callbacks they point at. mCurrentArea is cleared before the scenes it points into.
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

void Map::BuildPlaylist() {
  // The music fades in from 0 to 1 over playlistFadeTime; the extra track is optional.
  mPlaylist = std::make_shared<Playlist>(mLooks.playlist.get());
  if (!mLooks.playlistTrack.IsEmpty()) mPlaylist->AddTrack(mLooks.playlistTrack);
  mPlaylist->FadeTo(0.0f, 1.0f, static_cast<uint32_t>(std::max(mLooks.playlistFadeTime, 0)));
}

void Map::BuildVehicles() {
  mVehicleSprite = TAnimatedSprite::Create(0);
  if (!mLooks.vehicles.IsEmpty()) mVehicleSprite->SetTexture(TAnimatedTexture::Get(mLooks.vehicles));
  // At least one frame, so RangeInt(0, 0) still works without a vehicle texture.
  const int frames = std::max(mVehicleSprite->GetFrameCount(), 1);
  // The default seed: every visit shows the same traffic.
  TRandom random;
  ForEachTable(*mLooks.vehicleTable, [&](const TLuaTable& entry) {
    MapLooks::Vehicles group;
    ReadStyle(entry, kVehicleKeys, group, ReportError);
    for (int k = 0; k < group.count; ++k) {
      const int frame = random.RangeInt(0, frames - 1);
      const int duration = random.RangeInt(group.minDuration, group.maxDuration) + mLooks.modifiers.pathDuration;
      // The vehicles in a group are spread evenly along their path: a count of 4 gives phases 0,
      // 0.25, 0.5 and 0.75.
      const float phase = static_cast<float>(k) / static_cast<float>(group.count);
      mVehicles.push_back(std::make_shared<Vehicle>(this, mVehicleSprite, frame, group.path, duration, phase));
    }
  });
}

void Map::BuildClouds() {
  // A cloud whose image does not load is logged and left out; the other layers are still built.
  ForEachTable(*mLooks.clouds, [&](const TLuaTable& entry) {
    MapLooks::Cloud layer;
    ReadStyle(entry, kCloudKeys, layer, ReportError);
    const TTexturePtr image = layer.image.IsEmpty() ? TTexturePtr() : TTexture::Get(layer.image, 0);
    // The tiling divides by the picture's size.
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0) {
      LogPrintf("ERROR: Map cloud image '%s' did not load; the cloud is left out", layer.image.CStr());
      return;
    }
    mClouds.push_back(std::make_shared<Cloud>(this, image, layer.speed, layer.alpha));
  });
}

void Map::BuildAreas(int count) {
  // Areas are numbered from 1 to count. PostInit always passes at least 1, which back() below
  // relies on, and the last area built becomes the current one.
  for (int i = 1; i <= count; ++i) {
    // A missing "scene%d" places its area at (0, 0).
    MapLooks::Place place;
    const std::unique_ptr<TLuaTable> own(mLooks.scenes->GetTable(WithIndex("scene%d", i).CStr()));
    if (own) ReadStyle(*own, kPlaceKeys, place, ReportError);
    mScenes.push_back(std::make_shared<Scene>(this, mLooks.scene, place.at, i));
  }
  mCurrentArea = mScenes.back().get();
}

void Map::BuildBar(int count) {
  // The hilight is anchored at its image's centre plus the style's offsets. All kEntryCount
  // entries are built, and all start at kHiddenScale for StartIntro to grow. For example, count 3
  // makes entries 1 to 3 active and puts checks on 1 and 2. A finished game makes every entry
  // active and checked.
  const MapLooks::ProgressBar& bar = mLooks.progressBar;
  mProgressBar = Picture(bar.picture);
  mProgressBar->GetSpec().AnchorTopLeft();
  mHilight = Picture(bar.hilight);
  if (const TTexturePtr image = mHilight->GetTexture()) {
    mHilight->GetSpec().AnchorAt(TVec2(static_cast<float>(image->GetWidth() / 2) + bar.hilightXOffset,
                                       static_cast<float>(image->GetHeight() / 2) + bar.hilightYOffset));
  }
  mHilightTween.drawing = &mHilight->GetSpec();
  mHilightTween.scale = 1.0f;
  for (int i = 1; i <= kEntryCount; ++i) {
    const bool active = mCompletedGame || i <= count;
    const bool marked = mCompletedGame || i < count;
    auto entry = std::make_shared<ProgressBarScene>(bar, i, marked, active);
    SetScale(*entry, kHiddenScale);
    mProgressBar->AddChild(entry->sprite);
    mEntries.push_back(entry);
  }
}

void Map::ChooseStart(int count) {
  // For a finished game the start is the scene after the saved one, or entry 1 without a save.
  // PostInit caps currentScene at kEntryCount - 1, so the start stays in range. With count 5 and
  // an unfinished game, the hilight sits on entry 4, whose area is shown at once, and mNextEntry
  // is entry 5. UpdateHover then slides to entry 5, hides area 4 and reveals area 5 after the
  // slide. With count 1 the hilight starts on entry 1, and area 1 is revealed on the first
  // interactive frame.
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
  // The game state is set before the style is read, so it is set even when the map then fails to
  // build.
  GameWindow::PostInit(style);
  PlayerDataRecord* record = Record();
  if (record) record->gameState = PlayerData::kAtMap;
  // When a required table is missing, the map is left unbuilt and the handles are dropped.
  if (!ReadStyle(*style, kMapKeys, mLooks, ReportError)) {
    mLooks.ReleaseTables();
    return;
  }
  mTutorial = KindCast<Tutorial>(FindChild("tutorial", -1));
  BuildPlaylist();

  // The record is outside data: a scene past the bar's last entry is taken
  // as the last one (20, after the last scene, is the usual case).
  if (record && record->currentScene >= kEntryCount) record->currentScene = kEntryCount - 1;
  // Example: currentScene 4 gives count 5, so five areas are built and entries 1 to 5 are active.
  const int count = mCompletedGame ? kEntryCount : (record ? record->currentScene : 0) + 1;

  mForeground = Picture(mLooks.foreground);
  mForeground->GetSpec().AnchorTopLeft();
  BuildVehicles();
  BuildClouds();
  mWater = std::make_shared<AnimatedBitmap>();
  mWater->InitFromTable(*mLooks.water);
  BuildAreas(count);
  BuildBar(count);
  mIntroStarted = false;
  ChooseStart(count);
  // The hilight is added after the entries, so it is drawn above them, and it starts on the chosen
  // entry.
  mProgressBar->AddChild(mHilight);
  const TVec2 at = mHilightEntry->sprite->GetSpec().Position();
  mHilight->GetSpec().SetPosition(at.x, at.y);

  // The flag is set before the profile is saved below, so the dialog is offered on at most one
  // visit.
  if (record && record->mapDialogShown == 0) {
    // Without both tables there is no dialog to show, and nothing to wait for.
    if (mLooks.dialogs && mLooks.dialogInfo) {
      mDialog = std::make_shared<CharacterDialogController>(*mLooks.dialogs, *mLooks.dialogInfo);
    }
    record->mapDialogShown = 1;
  }
  // At the map the story page (or scene) before it is behind the player:
  // keep that now, so no end of the program brings it back.
  if (PlayerData* player = PlayerData::Instance()) player->SaveProfile();
  // Every builder above has already read the tables, so they can be released here.
  mLooks.ReleaseTables();
  if (DeltaTime* clock = DeltaTime::Instance()) clock->RestartFrame();
}

// ---- Per frame ------------------------------------------------------------

bool Map::Update() {
  // A map that is hidden or paused gets only the base update. The intro starts on the first frame
  // the map is shown.
  if (GetState() != kShown || mPaused) return GameWindow::Update();
  if (!mIntroStarted) StartIntro();
  // Callbacks that have fired are dropped here; their targets no longer point at them.
  std::erase_if(mCallbacks, [](const std::shared_ptr<AnimationComplete>& callback) { return callback->IsFired(); });
  if (mWater) mWater->Update();
  for (const auto& vehicle : mVehicles) {
    // Restart flags set by OnComplete are acted on here, in the map's own update.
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
  // Entry k grows over timeProgressBarGrow + k * timeProgressBarDelay ms. With 400 and 50, the
  // first entry takes 400 ms and the twentieth 1350 ms. Only the last entry's callback ends the
  // intro.
  for (size_t k = 0; k < mEntries.size(); ++k) {
    ProgressBarScene* entry = mEntries[k].get();
    const int time =
        std::max(mLooks.modifiers.timeProgressBarGrow + static_cast<int>(k) * mLooks.modifiers.timeProgressBarDelay, 0);
    if (k + 1 == mEntries.size()) entry->callback = NewCallback(kIntroFinished);
    AddTweenStep(entry, new TM_Scale(static_cast<uint32_t>(time), 0, kTweenCurrent, 1.0f, kEasing));
  }
  mIntroStarted = true;
  mMapState = kIntro;
}

void Map::UpdateDialog() {
  // The dialog is started only once. It is shown with a callback that ends it, and the music is
  // lowered to playlistFadeVolume while it plays.
  if (!mDialogStarted) {
    mDialogStarted = true;
    // Content without an opening line: nothing will ever report its end.
    if (!mDialog || !mDialog->Find("intro")) {
      mMapState = kInteractive;
      if (PlayerDataRecord* record = Record()) record->mapDialogShown = 1;
      return;
    }
    mDialog->Show("intro", NewCallback(kDialogFinished));
    if (mPlaylist) {
      mPlaylist->FadeTo(1.0f, mLooks.playlistFadeVolume, static_cast<uint32_t>(std::max(mLooks.playlistFadeTime, 0)));
    }
  }
  if (mDialog) mDialog->Update();
}

void Map::UpdateHover() {
  // The mouse position is read from the settings and turned into the map's own coordinates. The
  // first active entry under the mouse is the target. If there is none, an unfinished game falls
  // back to mNextEntry, and a finished game keeps the hilight where it is.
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
  // A current area that is not yet shown is revealed once the map is interactive, and the hilight
  // pulses while it appears.
  if (mCurrentArea && !mCurrentArea->shown && mMapState == kInteractive) {
    mCurrentArea->Show();
    mMapState = kRevealing;
    Pulse();
  }
}

void Map::StopTween(TM_Transform* target) {
  // The target's pending callback is cancelled as well, so a tween stopped partway never reaches
  // OnComplete.
  RemoveTween(target);
  for (const auto& callback : mCallbacks) {
    if (target->callback == callback.get()) callback->Cancel();
  }
  target->callback = nullptr;
}

void Map::SlideTo(ProgressBarScene* target) {
  // The old area is hidden only on the first slide. While the map is already sliding, the area is
  // hidden already. The hilight and the old entry are stopped and set back to scale 1 first, which
  // cuts off any pulse still running.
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
               new TM_Move(static_cast<uint32_t>(std::max(mLooks.modifiers.progressBarTimeSlide, 0)), 0,
                           TVec2(kTweenCurrent, kTweenCurrent), target->sprite->GetSpec().Position(), kEasing));
  mMapState = kSliding;
  mHilightEntry = target;
}

void Map::Pulse() {
  // Each target gets two scale steps, one up to scaleProgressBarHilight and one back to 1, each
  // taking half of sceneTimeAnimate (300 ms for 600). A null mHilightEntry is skipped.
  const uint32_t half = static_cast<uint32_t>(std::max(mLooks.modifiers.sceneTimeAnimate, 0) / 2);
  for (TM_Transform* target : {&mHilightTween, static_cast<TM_Transform*>(mHilightEntry)}) {
    if (!target) continue;
    AddTweenStep(target, new TM_Scale(half, 0, kTweenCurrent, mLooks.modifiers.scaleProgressBarHilight, kEasing));
    AddTweenStep(target, new TM_Scale(half, 0, kTweenCurrent, 1.0f, kEasing));
  }
}

void Map::Draw() {
  // Layers are drawn back to front: vehicles, water, foreground, clouds, bar, area, dialog. Clouds
  // are drawn with point filtering, and the filter is set back to linear after each cloud.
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
  // A click during the dialog skips it and goes no further. Entries can be chosen only once the
  // game is finished. currentScene is stored counting from 0, so entry 5 is stored as 4.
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

// Keys are not handled here.
bool Map::OnKeyDown(char, int) { return false; }

bool Map::OnMessage(TMessage* message) {
  // Losing focus while the map runs presses the screen's "menu" button. Focus that returns while
  // the map is paused keeps it paused, and the message counts as handled.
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
  // Only a shown map reacts. It pauses, fades its music and fades out to kPlayScript.
  if (GetState() != kShown) return;
  PauseMap();
  if (mPlaylist) mPlaylist->FadeOut();
  FadeOut(kPlayScript);
}

void Map::ForEachTarget(void (TransformManager::*action)(TM_Transform*)) {
  // Applies Pause or Resume to every scene, area, vehicle, cloud and entry target. Without a
  // transform manager nothing is done.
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
  // Pauses the dialog, the music and the tween targets. Update meanwhile runs only the base
  // update.
  mPaused = true;
  if (mDialog) mDialog->Pause();
  if (mPlaylist) mPlaylist->Pause();
  ForEachTarget(&TransformManager::Pause);
}

void Map::ResumeMap() {
  // Resumes everything PauseMap paused, in the same order.
  mPaused = false;
  if (mDialog) mDialog->Resume();
  if (mPlaylist) mPlaylist->Resume();
  ForEachTarget(&TransformManager::Resume);
}
