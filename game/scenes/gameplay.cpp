#include "game/scenes/gameplay.h"

#include <algorithm>
#include <ctime>

#include "Framework/src/animatedbitmap.h"
#include "Framework/src/audiomanager.h"
#include "Framework/src/characterdialogcontroller.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/fadeeffect.h"
#include "Framework/src/gamecontrol.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/mouseoverlay.h"
#include "Framework/src/particlerandom.h"
#include "Framework/src/particlevector.h"
#include "Framework/src/playlist.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/settings.h"
#include "Framework/src/soundplayadata.h"
#include "Framework/src/tminstruction.h"
#include "Framework/src/tmstep.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/luaparticlesystem.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/platform/platform.h"
#include "engine/script/luautil.h"
#include "engine/script/script.h"
#include "oslayer/win32/crt.h"
#include "engine/ui/button.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"
#include "game/scenes/gameplayhud.h"
#include "game/scenes/gameplaysummary.h"
#include "game/scenes/playerdata.h"

namespace {

constexpr const char* kSource = "gameplay";

// A fatal load error: reported, and PostInit stops.
bool Fail(const char* message, int line) {
  ReportError(message, kSource, line, true);
  return false;
}

int Int(double value) { return static_cast<int>(value); }

// A table's handle, released with the scope.
using Table = std::unique_ptr<TLuaTable>;

}  // namespace

TWindow* GamePlay::Create() { return new GamePlay; }

GamePlay::Effects::Effects()
    : mHintPosition(std::make_unique<ParticleVector>()),
      mHintSize(std::make_unique<ParticleVector>()),
      mFoundRotation(std::make_unique<ParticleVector>()),
      mFoundLocus(std::make_unique<ParticleVector>()),
      mFoundCircleRadius(std::make_unique<ParticleVector>()),
      mHintImageLocus(std::make_unique<ParticleVector>()),
      mHintImageScale(std::make_unique<ParticleVector>()) {
  mHintPosition->width = 2;
  mHintSize->width = 1;
  mFoundRotation->width = 1;
  mFoundLocus->width = 2;
  mFoundCircleRadius->width = 1;
  mHintImageLocus->width = 2;
  mHintImageScale->width = 1;
}

GamePlay::Effects::~Effects() = default;

GamePlay::GamePlay() {
  std::fill(std::begin(mVisit.mProgress.itemStates), std::end(mVisit.mProgress.itemStates), '0');
  mPenalty.mPointerTransform.drawing = &mPenalty.mPointerCursor->GetSpec();
  mHints.mImageTarget.drawing = &mHints.mImageSprite->GetSpec();

  AddOwnFlags(kWindowTakesFocus);
  if (TWindowManager* manager = GetWindowManager()) manager->SetFocus(this);
  // The calendar as the program keeps it: under the virtual clock it
  // follows virtual time, so a replayed run deals the same visits.
  mRandom.Seed(static_cast<uint32_t>(win32::_time64(nullptr)));

  mBindings.SetState(GetGameScriptState());
  if (mBindings.GetState()) {
    mBindings.BindMember("LevelComplete", this, &GamePlay::LevelComplete);
    mBindings.BindMember("PauseGame", this, &GamePlay::PauseGame);
    mBindings.BindMember("FadeMusicOut", this, &GamePlay::FadeMusicOut);
    mBindings.BindMember("ResumeGame", this, &GamePlay::ResumeGame);
    mBindings.BindMember("MinigameSelect", this, &GamePlay::MinigameSelect);
    mBindings.BindMember("ShowMinigame", this, &GamePlay::ShowMinigame);
  }
}

GamePlay::~GamePlay() {
  mBindings.UnbindAll();
  SaveProgress();
  if (AudioManager* audio = AudioManager::Instance()) {
    for (const TStr& key : mAudio.mItemClickSounds) audio->Unregister(key);
    for (const TStr& key : {mAudio.mClickMiss, mAudio.mHint, mAudio.mQuickFind, mAudio.mSummary}) {
      if (!key.IsEmpty()) audio->Unregister(key);
    }
    audio->ForgetCallBack(&mAudio.mItemSoundListener);
  }
  if (mSceneState == kPenalty) EndPenaltyCursor();
  RemoveTransforms(&mPenalty.mPointerTransform);
  RemoveTransforms(&mHints.mImageTarget);
  mHints.mParts.clear();
  // The floating texts and the items go before the scripts their tables
  // came from.
  mSearch.mItemTexts.clear();
  mSearch.mItems.clear();
  mSearch.mItemTextStyle.reset();
  mDialogs.mController.reset();
  mScenery.mBackgrounds.clear();
  mScenery.mForegrounds.clear();
  mEffects.mHintSystems.clear();
  mEffects.mHintImageSystems.clear();
  mEffects.mFoundSystems.clear();
  mEffects.mSceneSystems.clear();
  if (lua_State* state = GetGameScriptState()) lua_setgcthreshold(state, 0);
}

// --- Loading ---------------------------------------------------------------

void GamePlay::PostInit(TWindowStyle* style) {
  GameWindow::PostInit(style);
  if (PlayerDataRecord* record = PlayerData::CurrentRecord()) record->gameState = PlayerData::kSceneInProgress;
  mEffects.mHintMinSize = style->GetInt("particlehintminsize", 0);
  mEffects.mHintExtraSize = style->GetInt("particlehintextrasize", 0);

  TWindow* hud = FindChild("hud", -1);
  mHud = hud && hud->IsKindOf(GamePlayHud::ClassId()) ? static_cast<GamePlayHud*>(hud) : nullptr;
  if (!mHud) {
    Fail("HUD", 376);
    return;
  }
  TWindow* summary = FindChild("summary", -1);
  mSummary = summary && summary->IsKindOf(GamePlaySummary::ClassId()) ? static_cast<GamePlaySummary*>(summary) : nullptr;

  mEffects.mHintScaleStart = static_cast<float>(style->GetNumber("hintcurrentscalestart", 0));
  mEffects.mHintScaleIncrease = static_cast<float>(style->GetNumber("hintcurrentscaleinc", 0));
  mEffects.mFoundRotateSpeed = static_cast<float>(style->GetNumber("particleitemfoundrotatespeed", 0));
  mEffects.mHintRadiusModifier = static_cast<float>(style->GetNumber("hintradiusmodifier", 0));
  mEffects.mHintScale = mEffects.mHintScaleStart;
  mEffects.mHintImageScale->value = TVec4(mEffects.mHintScaleStart, 0, 0, 0);
  BuildEffect(&mEffects.mHintSystems, style->GetString("particlehint", ""),
              {{"dPosition", mEffects.mHintPosition.get()}, {"dSize", mEffects.mHintSize.get()}});
  BuildEffect(&mEffects.mHintImageSystems, style->GetString("hintimageparticles", ""),
              {{"dScale", mEffects.mHintImageScale.get()}, {"dLocus", mEffects.mHintImageLocus.get()}});
  BuildEffect(&mEffects.mFoundSystems, style->GetString("particleitemfound", ""),
              {{"dRotation", mEffects.mFoundRotation.get()},
               {"dLocus", mEffects.mFoundLocus.get()},
               {"dCircleRadius", mEffects.mFoundCircleRadius.get()}});
  if (MouseOverlay* mouse = MouseTrail()) mEffects.mParticleRenderer.SetTexture(mouse->GetTexture());

  mEffects.mFoundMaxRotation = static_cast<float>(style->GetNumber("particleitemfoundmaxrotation", 0));
  if (TLuaTable* itemText = style->GetTable("itemtext")) mSearch.mItemTextStyle.reset(itemText);
  const TStr hintImage = style->GetString("hintimage", "");
  if (!hintImage.IsEmpty()) mHints.mImageSprite->SetTexture(TAnimatedTexture::Get(hintImage));
  mHints.mImageSprite->SetFrame(std::max(0, mHints.mImageSprite->GetFrameCount() - 1));
  mEffects.mHintPartParticles = style->GetString("hintpartparticles", "");
  mTutorials.mHintWait = static_cast<uint32_t>(style->GetInt("tutorialhintwait", 0));
  mTutorials.mMinigameWait = static_cast<uint32_t>(style->GetInt("tutorialminigamewait", 0));
  mSearch.mQuickFindTime = static_cast<uint32_t>(style->GetInt("quickfindtime", 0));
  mPenalty.mPointerCursor->SetTexture(TTexture::Get("cursor/pointer", 0));
  mPenalty.mPointerCursor->GetSpec().AnchorTopLeft();
  mSearch.mItemCount = style->GetInt("itemcount", 0);
  mSearch.mTutorialItemName = style->GetString("tutorialitemname", "");

  if (!LoadScene(style)) return;
  if (!LoadProgress()) SetUpNewVisit();
  mVisit.mLoaded = 1;
  if (mAudio.mPlaylist) mAudio.mPlaylist->Play();
  mHud->EnableButtons(false);
}

MouseOverlay* GamePlay::MouseTrail() {
  TSettings* settings = TSettings::Instance();
  if (!settings) return nullptr;
  auto found = settings->namedWindows.find("mouse");
  TWindow* window = found != settings->namedWindows.end() ? found->second : nullptr;
  return window && window->IsKindOf(MouseOverlay::ClassId()) ? static_cast<MouseOverlay*>(window) : nullptr;
}

void GamePlay::BuildEffect(ParticleSystems* systems, TStr script,
                           std::initializer_list<std::pair<const char*, ParticleVector*>> vectors) {
  for (int i = 0; i < 2; ++i) {
    // The first system of an effect draws through the screen's renderer.
    auto system = boost::shared_ptr<TLuaParticleSystem>(new TLuaParticleSystem(i == 0 ? &mEffects.mParticleRenderer : nullptr));
    system->RegisterFactory("fRandom", &ParticleRandom::Create);
    for (const auto& [name, vector] : vectors) system->BindFunction(name, vector);
    system->Load(script);
    if (i == 1 && system->GetScript()) system->GetScript()->DoLuaString("gEmitSpeed = gEmitSpeedNormal;");
    systems->push_back(system);
  }
}

bool GamePlay::LoadScene(TWindowStyle* style) {
  const int scene = (PlayerData::CurrentRecord() ? PlayerData::CurrentRecord()->currentScene : 0) + 1;
  const TStr sceneFile = TStr::Format("scripts/scenes/%d.lua", scene);
  mSources.mSceneScript = std::make_unique<TScript>();
  if (!mSources.mSceneScript->RunScript(sceneFile)) return Fail(sceneFile.CStr(), 467);
  mSources.mCatalogueScript = std::make_unique<TScript>();
  if (!mSources.mCatalogueScript->RunScript("scripts/scenes/iteminfo.lua")) return Fail("iteminfo.lua", 470);

  Table animation(style->GetTable("animation"));
  if (!animation) return Fail("animation", 475);
  Table audio(style->GetTable("audio"));
  if (!audio) return Fail("audio", 480);
  Table background(mSources.mSceneScript->GetGlobalTable("background"));
  if (!background) return Fail("backgrounds", 485);
  Table items(mSources.mSceneScript->GetGlobalTable("items"));
  if (!items) return Fail("items", 490);
  Table tracks(style->GetTable("audiotracks"));
  if (!tracks) return Fail("audiotracks", 495);
  Table minigames(style->GetTable("minigames"));
  if (!minigames) return Fail("miniGameTable", 500);
  Table dialogInfo(style->GetTable("dialoginfo"));
  if (!dialogInfo) return Fail("dialogInfoTable", 505);
  Table catalogue(mSources.mCatalogueScript->GetGlobalTable("info"));
  if (!catalogue) return Fail("itemInfoTable", 510);

  if (!PlayerData::IsGameComplete()) {
    if (Table dialogs{mSources.mSceneScript->GetGlobalTable("dialogs")}) LoadDialogs(*dialogs, *dialogInfo);
  }
  if (!LoadAudio(audio.get(), tracks.get(), scene)) return false;
  LoadTimings(style, animation.get(), audio.get());
  const TStr overlay = style->GetString("overlay", "");
  if (!overlay.IsEmpty()) mScenery.mOverlay->SetTexture(TTexture::Get(overlay, 0));
  mScenery.mOverlay->GetSpec().AnchorTopLeft();
  if (!LoadBitmaps(*background, "backgroundOrder", 614, 624, &mScenery.mBackgrounds)) return false;
  if (Table foreground{mSources.mSceneScript->GetGlobalTable("foreground")}) {
    if (!LoadBitmaps(*foreground, "foregroundOrder", 640, 649, &mScenery.mForegrounds)) return false;
  }
  if (Table particles{mSources.mSceneScript->GetGlobalTable("particles")}) LoadSceneParticles(*particles);
  if (!LoadItems(*items, *catalogue)) return false;
  LoadMinigames(*minigames);
  return true;
}

void GamePlay::LoadDialogs(TLuaTable& dialogs, TLuaTable& info) {
  mDialogs.mController.reset(new CharacterDialogController(dialogs, info));
  for (int j = 0; j < kMaxDialogTriggers; ++j) {
    Table entry(dialogs.GetTable(TStr::Format("dialog_%d", j).CStr()));
    if (!entry) continue;
    DialogInfoPtr trigger(new DialogInfo);
    trigger->percentage = static_cast<float>(entry->GetNumber("percentage", -1));
    trigger->itemprereq = entry->GetString("itemprereq", "");
    trigger->name = entry->GetString("name", "");
    mDialogs.mTriggers.push_back(trigger);
  }
}

bool GamePlay::LoadAudio(TLuaTable* audio, TLuaTable* tracks, int scene) {
  AudioManager* manager = AudioManager::Instance();
  Table clicks(audio->GetTable("itemclick"));
  if (!clicks) return Fail("itemClickTable", 536);
  TLuaObjectWrapper* key = nullptr;
  while (TLuaObjectWrapper* value = clicks->Next(&key)) {
    const TStr path = value->GetType() == LUA_TSTRING ? value->ToString() : TStr();
    delete value;
    if (!path.IsEmpty() && manager) mAudio.mItemClickSounds.push_back(manager->Register(path, false));
  }
  auto registered = [&](const char* name, bool streamed) {
    const TStr path = audio->GetString(name, "");
    return path.IsEmpty() || !manager ? TStr() : manager->Register(path, streamed);
  };
  mAudio.mClickMiss = registered("clickmiss", false);
  mAudio.mHint = registered("hint", false);
  mAudio.mQuickFind = registered("quickfind", false);
  mAudio.mSummary = registered("summary", true);

  // The music in a random order, the scene's ambient track before each.
  std::vector<TStr> music;
  if (Table list{tracks->GetTable("music")}) {
    for (int i = 1; i <= list->GetCount(); ++i) music.push_back(list->GetString(static_cast<double>(i), ""));
  }
  for (size_t i = music.size(); i > 1; --i) std::swap(music[i - 1], music[static_cast<size_t>(win32::rand()) % i]);
  Table playlist(tracks->GetTable("playlist"));
  mAudio.mPlaylist.reset(new Playlist(playlist.get()));
  TStr ambient;
  if (Table list{tracks->GetTable("ambient")}) ambient = list->GetString(static_cast<double>(scene), "");
  for (const TStr& track : music) {
    mAudio.mPlaylist->AddTrack(ambient);
    mAudio.mPlaylist->AddTrack(track);
  }
  mAudio.mMusicFadeTime = Int(audio->GetNumber("musicfadetime", 0));
  return true;
}

void GamePlay::LoadTimings(TWindowStyle* style, TLuaTable* animation, TLuaTable* audio) {
  mTimings.mItemSpinTime = Int(animation->GetNumber("itemspintime", 0));
  mTimings.mItemFadeOutTime = Int(animation->GetNumber("itemfadeouttime", 0));
  mTimings.mTimeItemText = Int(animation->GetNumber("timeitemtext", 0));
  mTimings.mTimeHintToItem = Int(animation->GetNumber("timehinttoitem", 0));
  mTimings.mDistHintToItem = static_cast<float>(animation->GetNumber("disthinttoitem", 0));
  mTimings.mPartPathRoundingX = static_cast<float>(animation->GetNumber("partpathroundingx", 0));
  mTimings.mPartPathRoundingY = static_cast<float>(animation->GetNumber("partpathroundingy", 0));
  mTimings.mTimeHintPartPath = static_cast<int32_t>(std::lround(animation->GetNumber("timehintpartpath", 0)));
  mTimings.mHintPartPathVert = Int(animation->GetNumber("hintpartpathvert", 0));
  mAudio.mFadeVolume = static_cast<float>(audio->GetNumber("fadevolume", 0));
  mAudio.mFadeTime = Int(audio->GetNumber("fadetime", 0));
  mPenalty.mAmount = style->GetInt("fastclickamount", 0);
  mPenalty.mTime = style->GetInt("fastclicktime", 0);
  mPenalty.mPath = style->GetString("fastclickpath", "");
  mPenalty.mDuration = Int(animation->GetNumber("fastclickduration", 0));
}

bool GamePlay::LoadBitmaps(TLuaTable& layer, const char* orderError, int orderLine, int elementLine,
                           std::vector<boost::shared_ptr<AnimatedBitmap>>* bitmaps) {
  Table order(layer.GetTable("order"));
  if (!order) return Fail(orderError, orderLine);
  for (int i = 1; i <= order->GetCount(); ++i) {
    const TStr name = order->GetString(static_cast<double>(i), "");
    Table element(name.IsEmpty() ? nullptr : layer.GetTable(name.CStr()));
    if (!element) return Fail("element", elementLine);
    boost::shared_ptr<AnimatedBitmap> bitmap(new AnimatedBitmap);
    bitmap->InitFromTable(*element);
    bitmaps->push_back(bitmap);
  }
  return true;
}

void GamePlay::LoadSceneParticles(TLuaTable& particles) {
  TLuaObjectWrapper* key = nullptr;
  while (TLuaObjectWrapper* value = particles.Next(&key)) {
    value->Push();
    delete value;
    Table entry(lua_istable(particles.GetState(), -1) ? new TLuaTable(particles.GetState()) : nullptr);
    if (!entry) {
      lua_pop(particles.GetState(), 1);
      continue;
    }
    auto system = boost::shared_ptr<TLuaParticleSystem>(new TLuaParticleSystem);
    system->RegisterFactory("fRandom", &ParticleRandom::Create);
    if (Table data{entry->GetTable("data")}) {
      TLuaObjectWrapper* name = nullptr;
      while (TLuaObjectWrapper* numbers = data->Next(&name)) {
        numbers->Push();
        delete numbers;
        Table list(lua_istable(data->GetState(), -1) ? new TLuaTable(data->GetState()) : nullptr);
        if (!list) lua_pop(data->GetState(), 1);
        auto vector = boost::shared_ptr<ParticleVector>(new ParticleVector);
        const int count = list ? std::clamp(list->GetCount(), 0, 4) : 0;
        float components[4] = {0, 0, 0, 0};
        for (int k = 0; k < count; ++k) components[k] = static_cast<float>(list->GetNumber(static_cast<double>(k + 1), 0));
        vector->value = TVec4(components[0], components[1], components[2], components[3]);
        vector->width = static_cast<uint8_t>(count);
        system->BindFunction(name->ToString(), vector.get());
        mEffects.mSceneVectors.push_back(vector);
      }
    }
    system->Load(entry->GetString("script", ""));
    mEffects.mSceneSystems.push_back(system);
  }
}

bool GamePlay::LoadItems(TLuaTable& items, TLuaTable& catalogue) {
  // Items are listed as a sequence; their order there is the tie-break of
  // the depth sort.
  const int count = items.GetCount();
  for (int i = 1; i <= count; ++i) {
    Table entry(items.GetTable(static_cast<double>(i)));
    if (!entry) ReportError(TStr::Format("items[%d] is not a table: skipped", i), kSource, 491, false);
    GamePlayItemPtr item = GamePlayItem::Load(entry.get(), &catalogue, mEffects.mHintMinSize, mEffects.mHintExtraSize);
    if (item) mSearch.mItems.push_back(item);
  }
  ReportUnlistedItems(items, count);
  // The visit record has one state per item: a larger scene cannot be saved.
  if (mSearch.mItems.size() > static_cast<size_t>(SceneProgressRecord::kMaxItems)) {
    ReportError(TStr::Format("too many items: %d", static_cast<int>(mSearch.mItems.size())), kSource, 492, true);
    mSearch.mItems.clear();
    return false;
  }
  return true;
}

// Only items[1..count] are read: an entry under any other key (a scene
// written as items[item.id] = {...}) would vanish without a word, and the
// scene would load with fewer items than its maker gave it.
void GamePlay::ReportUnlistedItems(TLuaTable& items, int count) {
  lua_State* state = items.GetState();
  TLuaObjectWrapper* key = nullptr;
  while (TLuaObjectWrapper* value = items.Next(&key)) {
    delete value;
    key->Push();
    const double n = lua_type(state, -1) == LUA_TNUMBER ? lua_tonumber(state, -1) : 0;
    const TStr name = LuaDescribe(state, -1);
    lua_pop(state, 1);
    if (n >= 1 && n <= count && n == static_cast<double>(static_cast<int>(n))) continue;
    ReportError(TStr::Format("items[%s] skipped: items are read as a list, items[1] to items[%d]", name.CStr(), count),
                kSource, 491, false);
  }
}

void GamePlay::LoadMinigames(TLuaTable& minigames) {
  for (int i = 1; i <= minigames.GetCount(); ++i) {
    const TStr name = minigames.GetString(static_cast<double>(i), "");
    TWindow* window = name.IsEmpty() ? nullptr : FindChild(name, -1);
    // The entry stays, empty, so the positions "MinigameSelect" counts keep
    // their meaning; every use checks it.
    if (!window) ReportError(TStr::Format("minigame window not found: %s", name.CStr()), kSource, 700, false);
    mMinigames.mWindows.push_back(window);
  }
  mMinigames.mCurrent = 0;
}

void GamePlay::SortItems() {
  std::stable_sort(mSearch.mItems.begin(), mSearch.mItems.end(),
                   [](const GamePlayItemPtr& a, const GamePlayItemPtr& b) { return a->depth < b->depth; });
}

void GamePlay::SetUpNewVisit() {
  mHud->ResetItems();
  mVisit.mProgress.elapsedMs = 0;
  mVisit.mProgress.clicks = 0;
  mVisit.mProgress.misses = 0;
  mVisit.mProgress.sceneMode = kModePlaying;
  mSceneState = kBuilt;
  mCheckPending = 1;
  std::fill(std::begin(mVisit.mProgress.itemStates), std::end(mVisit.mProgress.itemStates), '0');
  mVisit.mProgress.dialogTriggerBits = 0;
  SortItems();
  const int total = static_cast<int>(mSearch.mItems.size());
  const bool firstScene = PlayerData::CurrentRecord() && PlayerData::CurrentRecord()->currentScene == 0;
  // An item that cannot be seen is taken out first: it counts among those
  // that go, so the list keeps "itemcount" names where it can.
  int unseen = 0;
  for (const GamePlayItemPtr& item : mSearch.mItems) unseen += TakeOutUnseen(*item);
  // Only items that may go count toward what must go, so the draw ends.
  int removable = 0;
  for (const GamePlayItemPtr& item : mSearch.mItems) {
    removable += !item->removed && !(firstScene && item->name == mSearch.mTutorialItemName);
  }
  int toRemove = std::min(total - mSearch.mItemCount - unseen, removable);
  while (toRemove > 0) {
    GamePlayItem* item = mSearch.mItems[static_cast<size_t>(mRandom.RangeInt(0, total - 1))].get();
    if (item->removed || (firstScene && item->name == mSearch.mTutorialItemName)) continue;
    item->removed = 1;
    item->found = 1;
    --toRemove;
  }
  for (const GamePlayItemPtr& item : mSearch.mItems) {
    if (item->removed) continue;
    item->active = 1;
    mHud->FillItemSlots(item->name);
  }
  mHud->ItemSlotsFilled();
}

// An item whose picture could not be loaded would stay on the list and
// could never be found, so the visit could never end: it is taken out of the
// visit at its place (saved as '4'), and the list has one name fewer.
bool GamePlay::TakeOutUnseen(GamePlayItem& item) {
  if (item.HasPicture()) return false;
  item.removed = item.found = 1;
  item.active = 0;
  return true;
}

bool GamePlay::LoadProgress() {
  PlayerDataRecord* record = PlayerData::CurrentRecord();
  const auto& meters = mHud->GetMeters();
  // The record holds four meters; a HUD with more leaves the rest empty.
  for (size_t i = 0; i < meters.size() && i < static_cast<size_t>(PlayerData::kHintMeters); ++i) {
    if (!record) break;
    meters[i]->SetParts(record->hintParts[i], false);
    mHud->UpdateMinigameButton(true);
  }
  TSettings* settings = TSettings::Instance();
  if (!settings || !PlayerData::Instance()) return false;
  const TStr key = PlayerData::Instance()->GetGameDataKey();
  if (!settings->HasPlayerData(key)) return false;
  // A save of another size is not this record: the visit starts afresh
  // instead of restoring from whatever bytes happen to be there.
  if (settings->GetUserData(key, nullptr, 0) != static_cast<int>(sizeof(SceneProgressRecord))) {
    ReportError("gamedata size mismatch", kSource, 1300, false);
    return false;
  }
  mHud->ResetItems();
  mCheckPending = 1;
  settings->GetUserData(key, &mVisit.mProgress, sizeof(SceneProgressRecord));
  SortItems();
  for (size_t k = 0; k < mSearch.mItems.size(); ++k) {
    GamePlayItem* item = mSearch.mItems[k].get();
    item->sprite->SetFrame(GamePlayItem::kNormalFrame);
    item->collecting = item->found = item->spinning = item->removed = item->active = 0;
    switch (mVisit.mProgress.itemStates[k]) {
      case '0': item->found = 1; break;
      case '1': item->active = 1; break;
      case '2': item->active = item->found = 1; break;
      // Only a find still animating when the visit was saved leaves '3'.
      case '3': item->found = 1; break;
      case '4': item->removed = item->found = 1; break;
      default: break;
    }
    // A picture damaged since the visit was saved: the item cannot be found.
    TakeOutUnseen(*item);
  }
  for (size_t j = 0; j < mDialogs.mTriggers.size(); ++j) mDialogs.mTriggers[j]->used = (mVisit.mProgress.dialogTriggerBits >> j) & 1;
  for (const GamePlayItemPtr& item : mSearch.mItems) {
    if (item->removed) continue;
    mHud->FillItemSlots(item->name);
    if (item->found) mHud->StrikeItem(item->name, false);
  }
  mHud->ItemSlotsFilled();
  if (mVisit.mProgress.sceneMode == kModeMinigame) mVisit.mProgress.sceneMode = kModePlaying;
  return true;
}
