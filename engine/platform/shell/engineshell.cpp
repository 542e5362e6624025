/*
 * Implements the shell that the platform facade calls into. Build wires the hooks, start-up
 * settings, random seed, window script and its bindings, settings file, folder roots, file map and
 * string tables, then logs the title and version. Teardown removes the managers, the renderer and
 * the hooks; TeardownRecord then drops the bus, the record's resources, the settings and the file
 * map. The other methods hand the facade's record to free functions. The sound-volume adapter, the
 * cursor setter and the window-script hook all find the facade through TPlatform::GetInstance, so
 * each of them does nothing when no facade exists.
 */
#include "engine/platform/shell/engineshell.h"

#include "engine/platform/assetmanager.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/gamestate/gamestate.h"
#include "engine/platform/gamestate/hoststate.h"
#include "engine/platform/log.h"
#include "engine/platform/machineid.h"
#include "engine/platform/platform.h"
#include "engine/platform/settingsfile.h"
#include "engine/platform/shell/displaylink.h"
#include "engine/platform/shell/eventpump.h"
#include "engine/platform/stringtable.h"
#include "engine/platform/windowsystem.h"
#include "engine/script/gamestatescript.h"
#include "engine/script/luabinding.h"
#include "engine/sound/oggdatasource.h"
#include "engine/sound/soundmanager.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/sync.h"
#include "oslayer/win32/window/window.h"

namespace {

// The bus's mute rule reaches the sound manager through this.
class TSoundVolume : public TGameStateVolume {
 public:
  // Each method looks the sound manager up again, so no volume call ever reaches a manager that is
  // gone: without a facade or manager there is no sound, the volume reads 0 and setting it does
  // nothing.
  bool HasSound() override { return Sound() != nullptr; }
  float GetVolume() override { return Sound() ? Sound()->GetGroupVolume(-1) : 0.0f; }
  void SetVolume(float volume) override {
    if (Sound()) Sound()->SetVolume(volume);
  }

 private:
  // Null both before the facade exists and after it is gone, and also while the facade has no
  // sound manager.
  static TSoundManager* Sound() {
    TPlatform* platform = TPlatform::GetInstance();
    return platform ? platform->GetSoundManager() : nullptr;
  }
};

TSoundVolume gSoundVolume;

// Installed as the game-state script hook. It answers the window manager's Lua state, or null when
// the window system, the facade or its manager is missing.
lua_State* WindowScriptState() {
  TWindowSystem* windows = GetWindowSystem();
  TPlatform* platform = TPlatform::GetInstance();
  if (!windows || !platform || !platform->GetWindowManager()) return nullptr;
  return windows->GetScriptState(platform->GetWindowManager());
}

// The facade's script functions; free functions, so they need no unbinding.
void BindScriptFunctions(lua_State* state) {
  // With no script state, nothing is bound.
  if (!state) return;
  LuaBindFunction(state, "GetTimer", &TPlatform::GetTimer);
  LuaBindFunction(state, "StringToClipboard", static_cast<bool (*)(TStr)>(&StringToClipboard));
  LuaBindFunction(state, "GetConfig", &GetConfig);
  LuaBindFunction(state, "IsEnabled", &IsEnabled);
}

// Four words from the run-time generator, seeded by the record's set-up.
void ReseedRandom(TPlatformRecord* record) { record->random.SeedFromRuntime(); }

}  // namespace

// The facade's construction, in the engine's order.
void TEngineShell::Build(TPlatform* platform) {
  TPlatformRecord* record = platform->GetRecord();
  // TeardownRecord removes this hook only if it is still the one installed, so a hook set later by
  // someone else stays.
  SetSettingChangeHook(&mSettingHook);
  // The setter asks for the current facade at each call, so after the facade goes, a call does
  // nothing; Teardown clears the setter.
  TPlatform::SetCursorSetter([](const boost::shared_ptr<TTexture>& image, int hotX, int hotY, bool direct) {
    if (TPlatform* current = TPlatform::GetInstance()) SetCursorImage(current->GetRecord(), image, hotX, hotY, direct);
  });
  TGameState::SetVolumeControl(&gSoundVolume);
  InstallGameStateScriptHook(&WindowScriptState);
  SetConfig("memorymax", "100000000");
  SetConfig("texturememorymax", "100000000");
  // A substring search, so "--stringtest" anywhere in the line turns the setting on.
  if (GetEngineCommandLine().Find("--stringtest") >= 0) SetConfig("stringtest", "1");
  // Copies utf8mode as it stands before LoadSettingsFile runs below.
  SetConfig("utf8modeinit", GetConfig("utf8mode"));
  ReseedRandom(record);
  TWindowSystem* windows = GetWindowSystem();
  if (windows && record->windowManager) {
    // This is the first window-system call of a run, and the script functions are bound to the
    // state it installs.
    windows->InstallWindowScript(record->windowManager);
    BindScriptFunctions(windows->GetScriptState(record->windowManager));
  }
  SetConfig("computerid", MakeMachineId());
  LoadSettingsFile();
  platform->SetFolderRoots(record->userDataFolder, record->commonDataFolder, record->desktopFolder);
  if (IsEnabled("firstpeek")) SetFirstPeek(true);
  BuildFileMap();
  // The flag is swapped only when the start-up string tables load and a window manager exists.
  if (record->stringTable && record->stringTable->LoadStartupTables() && windows && record->windowManager) {
    windows->SwapScriptFlag(record->windowManager, true);
  }
  PublishBuildTag(record);
  // The log is already open by now, so this line follows EngineMain's working-folder line.
  LogPrintf("%s, version %s.", record->title.CStr(), record->version.CStr());
  // Overwrites gamename with the record's title, which comes from the version block's product name
  // or the default title.
  SetConfig("gamename", record->title);
  SetConfig("version", record->version);
  RegisterOggDataSource();
}

// The managers go while the facade still answers, in the engine's order.
void TEngineShell::Teardown(TPlatform* platform) {
  TPlatformRecord* record = platform->GetRecord();
  // The cursor thread reads the window manager and the display: it ends
  // before either goes.
  CursorThreadStop(record);
  // The pointer is set to null so that later teardown steps skip deleting the manager a second
  // time.
  if (record->windowManager) {
    if (TWindowSystem* windows = GetWindowSystem()) windows->DeleteWindowManager(record->windowManager);
    record->windowManager = nullptr;
  }
  record->tasks.DeleteAll();
  delete record->soundManager;
  record->soundManager = nullptr;
  // The rasterizer draws into device surfaces: it goes before the display.
  TextDestroyRasterizer();
  // Cursor textures release their device surfaces: before the display goes.
  record->cursorImage.reset();
  record->systemCursorImage.reset();
  // Goes after the rasterizer and the cursor images, because both hold device surfaces.
  RendererDestroy();
  // With the hooks and setter cleared, nothing reaches the facade's managers after this.
  InstallGameStateScriptHook(nullptr);
  TGameState::SetVolumeControl(nullptr);
  TPlatform::SetCursorSetter(nullptr);
}

void TEngineShell::TeardownRecord(TPlatform* platform) {
  TPlatformRecord* record = platform->GetRecord();
  // The bus goes before the record's resources; the handlers are then deleted separately.
  TGameState::DeleteInstance();
  TGameState::DeleteHandlers();  // those that joined a chain no bus was made for
  TearDownRecord(record);
  if (GetSettingChangeHook() == &mSettingHook) SetSettingChangeHook(nullptr);
  // Every setting goes, so the next run starts with none; the tests expect the settings to be
  // empty after a run.
  ClearSettings();
  ClearFileMap();
}

// Shared by TeardownRecord and by EngineMain's early exit. timeEndPeriod(1) pairs with the
// timeBeginPeriod(1) in CreatePlatformRecord.
void TearDownRecord(TPlatformRecord* record) {
  delete record->stringTable;
  record->stringTable = nullptr;
  delete record->assetManager;
  record->assetManager = nullptr;
  win32::timeEndPeriod(1);
  // The cursor thread ends before the images it may show go.
  CursorThreadStop(record);
  record->cursorImage.reset();
  record->systemCursorImage.reset();
  // Closing the mutex lets a later start claim the single instance.
  if (record->instanceMutex) {
    win32::CloseHandle(record->instanceMutex);
    record->instanceMutex = nullptr;
  }
  // In ActiveX test mode the host window is the engine's own window; the
  // host destroys it.
  if (record->mainWindow && record->mainWindow != record->hostWindow) {
    win32::SetWindowLongPtrA(record->mainWindow, 0, 0);
    win32::DestroyWindow(record->mainWindow);
  }
  // Set to null even when the window belongs to the host and is left alone.
  record->mainWindow = nullptr;
  TextFreeFonts();
}

// These methods hand the facade's record, or nothing, to the free functions of the same names.
bool TEngineShell::CreateMainWindow(TPlatform* platform) { return ::CreateMainWindow(platform); }

void TEngineShell::GetEvent(TPlatform* platform, TEvent* event) { GetNextEvent(platform->GetRecord(), event); }

// The root screen is made first, then the display mode is set and the clip is reset to the new
// size.
void TEngineShell::SetDisplay(TPlatform* platform, int width, int height, bool fullScreen) {
  TPlatformRecord* record = platform->GetRecord();
  TWindowSystem* windows = GetWindowSystem();
  if (windows && record->windowManager) windows->MakeRootScreen(record->windowManager, width, height);
  SetDisplayMode(record, width, height, fullScreen);
  RendererResetClip(width, height);
}

void TEngineShell::SetWindowTitle(TPlatform* platform, TStr text) { ::SetWindowTitle(platform->GetRecord(), text); }

bool TEngineShell::IsFullScreen(TPlatform* platform) { return ::IsFullScreen(platform->GetRecord()); }

bool TEngineShell::SetFullScreen(TPlatform* platform, bool on) { return ::SetFullScreen(platform->GetRecord(), on); }

win32::HINSTANCE TEngineShell::OpenUrl(TPlatform* platform, const char* target) {
  return ::OpenUrl(platform->GetRecord(), target);
}

TStr TEngineShell::GetClipboardText(TPlatform* platform) { return ::GetClipboardText(platform->GetRecord()); }

bool TEngineShell::StringToClipboard(TPlatform* platform, TStr text) {
  return ::StringToClipboard(platform->GetRecord(), text);
}

void TEngineShell::ShowCustomCursor(TPlatform* platform, bool on) { ::ShowCustomCursor(platform->GetRecord(), on); }

bool TEngineShell::IsFrameDone(TPlatform*) { return DisplayIsPresentDone(); }

bool TEngineShell::IsDisplayValid() { return DisplayIsReady(); }
