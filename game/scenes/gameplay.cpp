/*
 * Runs a hidden-object scene window from loading to teardown. The constructor binds six members
 * for the game script. PostInit reads the style into mLooks, requires the HUD and builds the hint,
 * hint-image and found particle effects. LoadScene then runs the scene and item-info scripts and
 * loads dialogs, audio, background and foreground bitmaps, scene particles, items and minigames
 * from their tables. Only once the items exist does LoadProgress restore a saved visit or
 * SetUpNewVisit deal a fresh one; both sort the items first, and saved item states are matched to
 * items by sorted position. Teardown unbinds, saves progress, unregisters sounds and drops items
 * and particle systems before the game state's GC threshold is set to 0.
 */
#include "game/scenes/gameplay.h"

#include <algorithm>
#include <ctime>

#include "Framework/src/animatedbitmap.h"
#include "Framework/src/audio/audiomanager.h"
#include "Framework/src/characterdialogcontroller.h"
#include "Framework/src/deltatime.h"
#include "Framework/src/audio/fadeeffect.h"
#include "Framework/src/gamecontrol.h"
#include "Framework/src/gamescript.h"
#include "Framework/src/mouseoverlay.h"
#include "Framework/src/particlerandom.h"
#include "Framework/src/particlevector.h"
#include "Framework/src/audio/playlist.h"
#include "Framework/src/reporterror.h"
#include "Framework/src/settings.h"
#include "Framework/src/audio/soundplayadata.h"
#include "Framework/src/tween/tminstruction.h"
#include "Framework/src/tween/tmstep.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/platform/platform.h"
#include "engine/script/luautil.h"
#include "engine/script/script.h"
#include "engine/ui/button.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/stylekeys.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"
#include "game/scenes/gameplayhud.h"
#include "game/scenes/gameplaysummary.h"
#include "game/scenes/playerdata.h"
#include "oslayer/win32/crt.h"

// The tables the scene is loaded from: the description's and the scene
// script's, fetched in the order their reports go.
struct GamePlay::SceneTables {
  // The style gives animation and audio through kLookTables, and tracks, minigames and dialogInfo
  // through kSceneLookTables; background, items and catalogue come from the two scripts' globals.
  // The struct lives only inside LoadScene, so every handle is released when loading returns.
  std::unique_ptr<TLuaTable> animation;
  std::unique_ptr<TLuaTable> audio;
  std::unique_ptr<TLuaTable> background;
  std::unique_ptr<TLuaTable> items;
  std::unique_ptr<TLuaTable> tracks;
  std::unique_ptr<TLuaTable> minigames;
  std::unique_ptr<TLuaTable> dialogInfo;
  std::unique_ptr<TLuaTable> catalogue;
  std::unique_ptr<TLuaTable> itemClick;  // in "audio"
  std::unique_ptr<TLuaTable> music;      // in "audiotracks"
  std::unique_ptr<TLuaTable> playlist;
  std::unique_ptr<TLuaTable> ambient;
};

namespace {

// The source name that every report from this file carries.
constexpr const char* kSource = "gameplay";

// A fatal load error: reported, and PostInit stops.
bool Fail(const char* message, int line) {
  // Returns false so that a loader can end with return Fail(...), which passes the failure up to
  // PostInit.
  ReportError(message, kSource, line, true);
  return false;
}

// A table's handle, released with the scope.
using Table = std::unique_ptr<TLuaTable>;

using Looks = GamePlay::Looks;
// Read from the style's "animation" subtable into Looks, through the StyleInTable entry in
// kGamePlayKeys.
constexpr TStyleKey<Looks> kAnimationKeys[] = {
    StyleInt("itemspintime", &Looks::itemSpinTime),
    StyleInt("itemfadeouttime", &Looks::itemFadeOutTime),
    StyleInt("timeitemtext", &Looks::timeItemText),
    StyleInt("timehinttoitem", &Looks::timeHintToItem),
    StyleFloat("disthinttoitem", &Looks::distHintToItem),
    StyleFloat("partpathroundingx", &Looks::partPathRoundingX),
    StyleFloat("partpathroundingy", &Looks::partPathRoundingY),
    StyleRound("timehintpartpath", &Looks::timeHintPartPath),
    StyleInt("hintpartpathvert", &Looks::hintPartPathVert),
    StyleInt("fastclickduration", &Looks::fastClickDuration),
};
// Read from the "audio" subtable the same way; LoadAudio registers the four sound names with the
// audio manager.
constexpr TStyleKey<Looks> kAudioKeys[] = {
    StyleString("clickmiss", &Looks::clickMiss),
    StyleString("hint", &Looks::hint),
    StyleString("quickfind", &Looks::quickFind),
    StyleString("summary", &Looks::summary),
    StyleInt("musicfadetime", &Looks::musicFadeTime),
    StyleInt("fadetime", &Looks::fadeTime),
    StyleFloat("fadevolume", &Looks::fadeVolume),
};
// The tables are required: their reports come where the scene is loaded.
constexpr TStyleKey<Looks> kGamePlayKeys[] = {
    StyleInt("particlehintminsize", &Looks::hintMinSize),
    StyleInt("particlehintextrasize", &Looks::hintExtraSize),
    StyleFloat("hintcurrentscalestart", &Looks::hintScaleStart),
    StyleFloat("hintcurrentscaleinc", &Looks::hintScaleIncrease),
    StyleFloat("particleitemfoundrotatespeed", &Looks::foundRotateSpeed),
    StyleFloat("hintradiusmodifier", &Looks::hintRadiusModifier),
    StyleString("particlehint", &Looks::hintParticles),
    StyleString("hintimageparticles", &Looks::hintImageParticles),
    StyleString("particleitemfound", &Looks::foundParticles),
    StyleFloat("particleitemfoundmaxrotation", &Looks::foundMaxRotation),
    StyleHandle("itemtext", &Looks::itemText),
    StyleString("hintimage", &Looks::hintImage),
    StyleString("hintpartparticles", &Looks::hintPartParticles),
    StyleInt("tutorialhintwait", &Looks::tutorialHintWait),
    StyleInt("tutorialminigamewait", &Looks::tutorialMinigameWait),
    StyleInt("quickfindtime", &Looks::quickFindTime),
    StyleInt("itemcount", &Looks::itemCount),
    StyleString("tutorialitemname", &Looks::tutorialItemName),
    StyleInTable<kAnimationKeys>("animation"),
    StyleInTable<kAudioKeys>("audio"),
    StyleInt("fastclickamount", &Looks::fastClickAmount),
    StyleInt("fastclicktime", &Looks::fastClickTime),
    StyleString("fastclickpath", &Looks::fastClickPath),
    StyleString("overlay", &Looks::overlay),
};

using SceneTables = GamePlay::SceneTables;
// Read from the style before the scene script's globals are fetched; each entry carries the
// details its missing-table report uses.
constexpr TStyleKey<SceneTables> kLookTables[] = {
    StyleHandle("animation", &SceneTables::animation, {"animation", kSource, 475, true}),
    StyleHandle("audio", &SceneTables::audio, {"audio", kSource, 480, true}),
};
// Read after the background and items globals, so a missing track, minigame or dialog-info table
// is reported after those two.
constexpr TStyleKey<SceneTables> kSceneLookTables[] = {
    StyleHandle("audiotracks", &SceneTables::tracks, {"audiotracks", kSource, 495, true}),
    StyleHandle("minigames", &SceneTables::minigames, {"miniGameTable", kSource, 500, true}),
    StyleHandle("dialoginfo", &SceneTables::dialogInfo, {"dialogInfoTable", kSource, 505, true}),
};
// LoadAudio looks this up inside the "audio" table, then walks it.
constexpr TStyleKey<SceneTables> kAudioTables[] = {
    StyleTable("itemclick", &SceneTables::itemClick, {"itemClickTable", kSource, 536, true}),
};
// These entries carry no report details, and LoadAudio ignores the result of this read, so any of
// the three may stay empty; LoadAudio checks music and ambient before using them.
constexpr TStyleKey<SceneTables> kTrackTables[] = {
    StyleTable("music", &SceneTables::music),
    StyleTable("playlist", &SceneTables::playlist),
    StyleTable("ambient", &SceneTables::ambient),
};

}  // namespace

// The caller owns the new window.
TWindow* GamePlay::Create() { return new GamePlay; }

GamePlay::Effects::Effects()
    : mHintPosition(std::make_unique<ParticleVector>()),
      mHintSize(std::make_unique<ParticleVector>()),
      mFoundRotation(std::make_unique<ParticleVector>()),
      mFoundLocus(std::make_unique<ParticleVector>()),
      mFoundCircleRadius(std::make_unique<ParticleVector>()),
      mHintImageLocus(std::make_unique<ParticleVector>()),
      mHintImageScale(std::make_unique<ParticleVector>()) {
  // Each width is the number of components the vector holds: 2 for positions and loci, 1 for size,
  // rotation, radius and scale. LoadSceneParticles sets its own vectors' widths the same way, from
  // the lengths of their lists.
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
  // Every item state starts as '0' before any scene is loaded.
  std::fill(std::begin(mVisit.mProgress.itemStates), std::end(mVisit.mProgress.itemStates), '0');
  // The tween targets draw into the sprites' own specs, so transforms run on them move the penalty
  // pointer and the hint image.
  mPenalty.mPointerTransform.drawing = &mPenalty.mPointerCursor->GetSpec();
  mHints.mImageTarget.drawing = &mHints.mImageSprite->GetSpec();

  AddOwnFlags(kWindowTakesFocus);
  if (TWindowManager* manager = GetWindowManager()) manager->SetFocus(this);
  // The calendar as the program keeps it: under the virtual clock it
  // follows virtual time, so a replayed run deals the same visits.
  mRandom.Seed(static_cast<uint32_t>(win32::_time64(nullptr)));

  // Names are bound only when a game script state exists. The destructor unbinds them first, so no
  // script can call into a window that is being torn down.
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
  // Progress is saved while the items, HUD and sounds below are still in place.
  SaveProgress();
  if (AudioManager* audio = AudioManager::Instance()) {
    for (const TStr& key : mAudio.mItemClickSounds) audio->Unregister(key);
    // A sound that was never registered holds an empty key (see the registered lambda in
    // LoadAudio) and is skipped here.
    for (const TStr& key : {mAudio.mClickMiss, mAudio.mHint, mAudio.mQuickFind, mAudio.mSummary}) {
      if (!key.IsEmpty()) audio->Unregister(key);
    }
    audio->ForgetCallBack(&mAudio.mItemSoundListener);
  }
  // A window destroyed during the penalty ends the pointer cursor that the penalty started.
  if (mSceneState == kPenalty) EndPenaltyCursor();
  RemoveTransforms(&mPenalty.mPointerTransform);
  RemoveTransforms(&mHints.mImageTarget);
  mHints.mParts.clear();
  // The floating texts and the items go before the scripts their tables
  // came from.
  mSearch.mItemTexts.clear();
  mSearch.mItems.clear();
  mLooks.itemText.reset();
  mDialogs.mController.reset();
  mScenery.mBackgrounds.clear();
  mScenery.mForegrounds.clear();
  mEffects.mHintSystems.clear();
  mEffects.mHintImageSystems.clear();
  mEffects.mFoundSystems.clear();
  mEffects.mSceneSystems.clear();
  // Runs only after every handle above has been dropped; a threshold of 0 lets the game state's
  // collector reclaim what those handles held.
  if (lua_State* state = GetGameScriptState()) lua_setgcthreshold(state, 0);
}

// --- Loading ---------------------------------------------------------------

void GamePlay::PostInit(TWindowStyle* style) {
  GameWindow::PostInit(style);
  // The record is marked as in progress before any loading, so a fatal load failure below leaves
  // it marked that way.
  if (PlayerDataRecord* record = PlayerData::CurrentRecord()) record->gameState = PlayerData::kSceneInProgress;
  ReadStyle(*style, kGamePlayKeys, mLooks, ReportError);

  TWindow* hud = FindChild("hud", -1);
  // The HUD is required and must be a GamePlayHud; without it loading stops here, because later
  // steps call it.
  mHud = hud && hud->IsKindOf(GamePlayHud::ClassId()) ? static_cast<GamePlayHud*>(hud) : nullptr;
  if (!mHud) {
    Fail("HUD", 376);
    return;
  }
  TWindow* summary = FindChild("summary", -1);
  // The summary is optional: a missing child, or a child of any other kind, leaves it null.
  mSummary = summary && summary->IsKindOf(GamePlaySummary::ClassId()) ? static_cast<GamePlaySummary*>(summary) : nullptr;

  // Both hint scales start from hintcurrentscalestart; the image scale vector carries it in its
  // first component.
  mEffects.mHintScale = mLooks.hintScaleStart;
  mEffects.mHintImageScale->value = TVec4(mLooks.hintScaleStart, 0, 0, 0);
  BuildEffect(&mEffects.mHintSystems, mLooks.hintParticles,
              {{"dPosition", mEffects.mHintPosition.get()}, {"dSize", mEffects.mHintSize.get()}});
  BuildEffect(&mEffects.mHintImageSystems, mLooks.hintImageParticles,
              {{"dScale", mEffects.mHintImageScale.get()}, {"dLocus", mEffects.mHintImageLocus.get()}});
  BuildEffect(&mEffects.mFoundSystems, mLooks.foundParticles,
              {{"dRotation", mEffects.mFoundRotation.get()},
               {"dLocus", mEffects.mFoundLocus.get()},
               {"dCircleRadius", mEffects.mFoundCircleRadius.get()}});
  // The particle renderer takes its texture from the "mouse" overlay when one exists.
  if (MouseOverlay* mouse = MouseTrail()) mEffects.mParticleRenderer.SetTexture(mouse->GetTexture());

  if (!mLooks.hintImage.IsEmpty()) mHints.mImageSprite->SetTexture(TAnimatedTexture::Get(mLooks.hintImage));
  // The image shows its last frame; with zero frames, the max keeps the frame at 0 instead of -1.
  mHints.mImageSprite->SetFrame(std::max(0, mHints.mImageSprite->GetFrameCount() - 1));
  mPenalty.mPointerCursor->SetTexture(TTexture::Get("cursor/pointer", 0));
  mPenalty.mPointerCursor->GetSpec().AnchorTopLeft();

  // LoadScene has already reported the failure; nothing after it runs, so no visit is dealt.
  if (!LoadScene(style)) return;
  // A saved visit of the right size is restored; otherwise a fresh one is dealt. Both need the
  // items that LoadScene has just loaded.
  if (!LoadProgress()) SetUpNewVisit();
  mVisit.mLoaded = 1;
  if (mAudio.mPlaylist) mAudio.mPlaylist->Play();
  mHud->EnableButtons(false);
}

// Null when settings are missing, when no window is named "mouse", or when that window is not a
// MouseOverlay.
MouseOverlay* GamePlay::MouseTrail() {
  TSettings* settings = TSettings::Instance();
  if (!settings) return nullptr;
  auto found = settings->namedWindows.find("mouse");
  TWindow* window = found != settings->namedWindows.end() ? found->second : nullptr;
  return window && window->IsKindOf(MouseOverlay::ClassId()) ? static_cast<MouseOverlay*>(window) : nullptr;
}

void GamePlay::BuildEffect(ParticleSystems* systems, TStr script,
                           std::initializer_list<std::pair<const char*, ParticleVector*>> vectors) {
  // Each effect gets two systems with the same vectors and factory bound before Load. The first
  // draws through mParticleRenderer. The second has no renderer and, once loaded, runs with
  // gEmitSpeed set to gEmitSpeedNormal.
  for (int i = 0; i < 2; ++i) {
    // The first system of an effect draws through the screen's renderer.
    auto system =
        boost::shared_ptr<TLuaParticleSystem>(new TLuaParticleSystem(i == 0 ? &mEffects.mParticleRenderer : nullptr));
    system->RegisterFactory("fRandom", &ParticleRandom::Create);
    for (const auto& [name, vector] : vectors) system->BindFunction(name, vector);
    system->Load(script);
    if (i == 1 && system->GetScript()) system->GetScript()->DoLuaString("gEmitSpeed = gEmitSpeedNormal;");
    systems->push_back(system);
  }
}

bool GamePlay::LoadScene(TWindowStyle* style) {
  // The scene number is one past currentScene: scene 0 loads "scripts/scenes/1.lua", and with no
  // player record, scene 1 is loaded.
  const int scene = (PlayerData::CurrentRecord() ? PlayerData::CurrentRecord()->currentScene : 0) + 1;
  const TStr sceneFile = TStr::Format("scripts/scenes/%d.lua", scene);
  mSources.mSceneScript = std::make_unique<TScript>();
  if (!mSources.mSceneScript->RunScript(sceneFile)) return Fail(sceneFile.CStr(), 467);
  mSources.mCatalogueScript = std::make_unique<TScript>();
  if (!mSources.mCatalogueScript->RunScript("scripts/scenes/iteminfo.lua")) return Fail("iteminfo.lua", 470);

  SceneTables tables;
  // Tables are fetched in the order of SceneTables' fields, so reports of missing tables come in
  // that order; each required table that is missing ends loading.
  if (!ReadStyle(*style, kLookTables, tables, ReportError)) return false;
  tables.background.reset(mSources.mSceneScript->GetGlobalTable("background"));
  if (!tables.background) return Fail("backgrounds", 485);
  tables.items.reset(mSources.mSceneScript->GetGlobalTable("items"));
  if (!tables.items) return Fail("items", 490);
  if (!ReadStyle(*style, kSceneLookTables, tables, ReportError)) return false;
  tables.catalogue.reset(mSources.mCatalogueScript->GetGlobalTable("info"));
  if (!tables.catalogue) return Fail("itemInfoTable", 510);

  if (!PlayerData::IsGameComplete()) {
    // Dialog triggers load only while the game is not complete; dialogInfo was filled from
    // kSceneLookTables above.
    if (Table dialogs{mSources.mSceneScript->GetGlobalTable("dialogs")}) LoadDialogs(*dialogs, *tables.dialogInfo);
  }
  if (!LoadAudio(tables, scene)) return false;
  if (!mLooks.overlay.IsEmpty()) mScenery.mOverlay->SetTexture(TTexture::Get(mLooks.overlay, 0));
  mScenery.mOverlay->GetSpec().AnchorTopLeft();
  TLuaTable& background = *tables.background;
  // The background needs a complete order list; a foreground is optional, but once present it must
  // be complete too.
  if (!LoadBitmaps(background, "backgroundOrder", 614, 624, &mScenery.mBackgrounds)) return false;
  if (Table foreground{mSources.mSceneScript->GetGlobalTable("foreground")}) {
    if (!LoadBitmaps(*foreground, "foregroundOrder", 640, 649, &mScenery.mForegrounds)) return false;
  }
  if (Table particles{mSources.mSceneScript->GetGlobalTable("particles")}) LoadSceneParticles(*particles);
  // Items load after the scenery, and minigames come last, since minigames only look up child
  // windows.
  if (!LoadItems(*tables.items, *tables.catalogue)) return false;
  LoadMinigames(*tables.minigames);
  return true;
}

void GamePlay::LoadDialogs(TLuaTable& dialogs, TLuaTable& info) {
  // The controller gets both tables; triggers are read from dialog_0 up to
  // dialog_(kMaxDialogTriggers - 1).
  mDialogs.mController.reset(new CharacterDialogController(dialogs, info));
  for (int j = 0; j < kMaxDialogTriggers; ++j) {
    Table entry(dialogs.GetTable(TStr::Format("dialog_%d", j).CStr()));
    // A missing entry is skipped, so mTriggers has no gaps. With only dialog_0 and dialog_2
    // present, dialog_2 sits at position 1, and LoadProgress restores its used flag from bit 1 of
    // dialogTriggerBits.
    if (!entry) continue;
    DialogInfoPtr trigger(new DialogInfo);
    // A trigger without a percentage gets -1.
    trigger->percentage = static_cast<float>(entry->GetNumber("percentage", -1));
    trigger->itemprereq = entry->GetString("itemprereq", "");
    trigger->name = entry->GetString("name", "");
    mDialogs.mTriggers.push_back(trigger);
  }
}

bool GamePlay::LoadAudio(SceneTables& tables, int scene) {
  AudioManager* manager = AudioManager::Instance();
  // The audio table must hold itemclick; without it loading stops.
  if (!ReadStyle(*tables.audio, kAudioTables, tables, ReportError)) return false;
  TLuaObjectWrapper* key = nullptr;
  // Next hands over each value as a new wrapper, deleted once read. Values that are not strings
  // are skipped, and with no audio manager every value is skipped.
  while (TLuaObjectWrapper* value = tables.itemClick->Next(&key)) {
    const TStr path = value->GetType() == LUA_TSTRING ? value->ToString() : TStr();
    delete value;
    if (!path.IsEmpty() && manager) mAudio.mItemClickSounds.push_back(manager->Register(path, false));
  }
  // An empty name, or no manager, gives an empty key, which the destructor skips when
  // unregistering.
  auto registered = [&](const TStr& path, bool streamed) {
    return path.IsEmpty() || !manager ? TStr() : manager->Register(path, streamed);
  };
  mAudio.mClickMiss = registered(mLooks.clickMiss, false);
  mAudio.mHint = registered(mLooks.hint, false);
  mAudio.mQuickFind = registered(mLooks.quickFind, false);
  // Only the summary sound is registered as streamed.
  mAudio.mSummary = registered(mLooks.summary, true);

  // The music in a random order, the scene's ambient track before each.
  ReadStyle(*tables.tracks, kTrackTables, tables, ReportError);
  std::vector<TStr> music;
  if (const Table& list = tables.music) {
    for (int i = 1; i <= list->GetCount(); ++i) music.push_back(list->GetString(static_cast<double>(i), ""));
  }
  // A Fisher–Yates shuffle from the back, using win32::rand rather than mRandom. For three tracks,
  // i = 3 swaps the last track with slot rand() % 3, then i = 2 swaps slot 1 with slot rand() % 2.
  for (size_t i = music.size(); i > 1; --i) std::swap(music[i - 1], music[static_cast<size_t>(win32::rand()) % i]);
  mAudio.mPlaylist.reset(new Playlist(tables.playlist.get()));
  TStr ambient;
  // The ambient track is the entry at the scene number, so scene 2 uses ambient[2]; a missing
  // table or entry gives an empty name.
  if (const Table& list = tables.ambient) ambient = list->GetString(static_cast<double>(scene), "");
  for (const TStr& track : music) {
    // Music {a, b} shuffled to b, a gives the order ambient, b, ambient, a; with no music, the
    // playlist gets no tracks.
    mAudio.mPlaylist->AddTrack(ambient);
    mAudio.mPlaylist->AddTrack(track);
  }
  return true;
}

// orderError and orderLine report a missing "order" list; elementLine reports any name in it that
// is empty or has no table in layer.
bool GamePlay::LoadBitmaps(TLuaTable& layer, const char* orderError, int orderLine, int elementLine,
                           std::vector<boost::shared_ptr<AnimatedBitmap>>* bitmaps) {
  Table order(layer.GetTable("order"));
  if (!order) return Fail(orderError, orderLine);
  // Bitmaps are appended in the order the list gives them.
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
  // Values that are not tables are popped and skipped; each table becomes its own system, which
  // has no renderer.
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
      // Every named entry of data becomes a vector bound under its name. A list {1, 2} gives the
      // value (1, 2, 0, 0) with width 2; a longer list keeps its first four numbers; a non-table
      // gives zeros with width 0.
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
        // The systems hold only the raw pointer; mSceneVectors keeps each vector alive for as long
        // as the effects last.
        mEffects.mSceneVectors.push_back(vector);
      }
    }
    // Load comes after every binding; a table with no script passes an empty name.
    system->Load(entry->GetString("script", ""));
    mEffects.mSceneSystems.push_back(system);
  }
}

bool GamePlay::LoadItems(TLuaTable& items, TLuaTable& catalogue) {
  // Items are listed as a sequence; their order there is the tie-break of
  // the depth sort.
  const int count = items.GetCount();
  // Only items[1] to items[count] are read. A non-table entry is reported but is not fatal, and an
  // item that Load rejects is left out.
  for (int i = 1; i <= count; ++i) {
    Table entry(items.GetTable(static_cast<double>(i)));
    if (!entry) ReportError(TStr::Format("items[%d] is not a table: skipped", i), kSource, 491, false);
    GamePlayItemPtr item = GamePlayItem::Load(entry.get(), &catalogue, mLooks.hintMinSize, mLooks.hintExtraSize);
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
  // With a count of 3, keys 1, 2 and 3 pass silently; keys 2.5 and 5 are each reported, and so is
  // "lamp", because a non-number key counts as 0.
  lua_State* state = items.GetState();
  TLuaObjectWrapper* key = nullptr;
  while (TLuaObjectWrapper* value = items.Next(&key)) {
    delete value;
    key->Push();
    const double n = lua_type(state, -1) == LUA_TNUMBER ? lua_tonumber(state, -1) : 0;
    const TStr name = LuaDescribe(state, -1);
    lua_pop(state, 1);
    // The key is pushed and popped for each entry, so the stack is back at its height before the
    // next call to Next.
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

// The sort is stable, so items of equal depth keep their list order. SetUpNewVisit and
// LoadProgress both sort before indexing, so saved state k belongs to the k-th item in this order.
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
    removable += !item->removed && !(firstScene && item->name == mLooks.tutorialItemName);
  }
  // With 20 items, an itemcount of 12 and 2 unseen items, 6 are drawn out, or fewer if fewer are
  // removable; a negative result draws none.
  int toRemove = std::min(total - mLooks.itemCount - unseen, removable);
  while (toRemove > 0) {
    // Random picks repeat until toRemove items are out. Picks that are already removed, or that
    // hit the tutorial item in the first scene, are passed over; since toRemove never exceeds
    // removable, the loop ends.
    GamePlayItem* item = mSearch.mItems[static_cast<size_t>(mRandom.RangeInt(0, total - 1))].get();
    if (item->removed || (firstScene && item->name == mLooks.tutorialItemName)) continue;
    // A drawn item is marked found as well as removed.
    item->removed = 1;
    item->found = 1;
    --toRemove;
  }
  // The items left become active and fill the HUD slots in depth order.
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
  // Returns whether the item was taken out, so SetUpNewVisit can add the result up as a count.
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
  // With no settings, no player data or no save under the game-data key, false makes PostInit deal
  // a new visit.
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
  // Once the size check has passed, the whole record is copied over mVisit.mProgress.
  settings->GetUserData(key, &mVisit.mProgress, sizeof(SceneProgressRecord));
  SortItems();
  for (size_t k = 0; k < mSearch.mItems.size(); ++k) {
    GamePlayItem* item = mSearch.mItems[k].get();
    item->sprite->SetFrame(GamePlayItem::kNormalFrame);
    // Every flag is cleared and the sprite reset before the saved character sets them. A character
    // outside '0' to '4' leaves the item neither active, found nor removed.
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
  // Bit j marks the trigger at position j of mTriggers as used.
  for (size_t j = 0; j < mDialogs.mTriggers.size(); ++j)
    mDialogs.mTriggers[j]->used = (mVisit.mProgress.dialogTriggerBits >> j) & 1;
  // Removed items get no slot; items already found are struck from the list.
  for (const GamePlayItemPtr& item : mSearch.mItems) {
    if (item->removed) continue;
    mHud->FillItemSlots(item->name);
    if (item->found) mHud->StrikeItem(item->name, false);
  }
  mHud->ItemSlotsFilled();
  // A visit saved in minigame mode resumes in playing mode.
  if (mVisit.mProgress.sceneMode == kModeMinigame) mVisit.mProgress.sceneMode = kModePlaying;
  return true;
}
