#include "engine/platform/shell/enginemain.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/platform/assetmanager.h"
#include "engine/platform/gamestate/dllgamestate.h"
#include "engine/platform/fatalerror.h"
#include "engine/platform/folders.h"
#include "engine/platform/gamestate/gamestate.h"
#include "engine/platform/gamestate/hoststate.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/savingnotice.h"
#include "engine/platform/settings.h"
#include "engine/platform/shell/commandline.h"
#include "engine/platform/shell/displaylink.h"
#include "engine/platform/shell/engineshell.h"
#include "engine/platform/shell/eventpump.h"
#include "engine/platform/shell/hostprotocol.h"
#include "engine/platform/shell/mainwindow.h"
#include "engine/platform/stringtable.h"
#include "engine/platform/windowsystem.h"
#include "engine/sound/soundmanager.h"
#include "oslayer/win32/clock.h"
#include "oslayer/win32/crt.h"
#include "oslayer/win32/currentfolder.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/module.h"
#include "oslayer/win32/msgbox.h"
#include "oslayer/win32/sync.h"
#include "oslayer/win32/version.h"
#include "oslayer/win32/window/window.h"

using namespace win32;

namespace {

constexpr const char* kDefaultTitle = "Ostrafel Application";
constexpr const char* kStringFileInfo = "\\StringFileInfo\\040904b0\\";

TEngineShell gShell;
HWND gHarnessWindow = nullptr;

using TestHookFunction = HWND (*)(const char** commandLine);

void CopyPath(char (&field)[MAX_PATH], const char* text) { std::snprintf(field, sizeof field, "%s", text); }

void DropTrailingSeparator(char (&field)[MAX_PATH]) {
  size_t length = std::strlen(field);
  if (length > 0 && (field[length - 1] == '/' || field[length - 1] == '\\')) field[length - 1] = '\0';
}

// Step 11 of the record's set-up: the version block's numbers, product
// name (the title's default) and internal name (the build tag).
void ReadVersionBlock(TPlatformRecord* record) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(record->modulePath, &handle);
  if (size == 0) return;
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(record->modulePath, handle, size, block.data())) return;
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueA(block.data(), "\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    record->version = TStr::Format("%d.%d.%d.%d", static_cast<int>(fixed->dwFileVersionMS >> 16),
                                   static_cast<int>(fixed->dwFileVersionMS & 0xFFFF),
                                   static_cast<int>(fixed->dwFileVersionLS >> 16),
                                   static_cast<int>(fixed->dwFileVersionLS & 0xFFFF));
  }
  TStr product = TStr(kStringFileInfo) + "ProductName";
  if (VerQueryValueA(block.data(), product.CStr(), &value, &length)) {
    const char* name = static_cast<const char*>(value);
    while (*name && std::isspace(static_cast<unsigned char>(*name))) ++name;
    record->title = GetConfig("gamename", name);
  }
  TStr internal = TStr(kStringFileInfo) + "InternalName";
  if (VerQueryValueA(block.data(), internal.CStr(), &value, &length)) {
    record->buildTag = static_cast<const char*>(value);
  }
}

// Step 7: false when another instance holds the name; its window comes to
// the front. The player who started the game again hears why nothing new
// opens (the title is not read yet: the game's name stands for it).
bool ClaimSingleInstance(TPlatformRecord* record, const TStr& mutexName) {
  SetLastError(0);
  record->instanceMutex = CreateMutexA(nullptr, TRUE, mutexName.CStr());
  if (GetLastError() != ERROR_ALREADY_EXISTS) return true;
  const TStr name = GetConfig("gamename", kDefaultTitle);
  if (HWND other = FindWindowA(GetWindowClassName().CStr(), nullptr)) {
    SetForegroundWindow(other);
    ShowWindow(other, SW_SHOWNORMAL);
    std::fprintf(stderr, "%s is already running: its window is asked to come to the front.\n", name.CStr());
  } else {
    std::fprintf(stderr, "%s is already running.\n", name.CStr());
  }
  return false;
}

// Step 4 of the engine main: the host window given with "-wnd=".
bool AttachHostWindow(TPlatformRecord* record, const char* commandLine) {
  const char* at = std::strstr(commandLine, "-wnd=");
  if (!at) return true;
  unsigned value = 0;
  std::sscanf(at + 5, "%x", &value);
  record->hostWindow = HandleFromValue<HWND>(value);
  record->embedded = true;
  SetConfig("activex", "1");
  return value != 0 && IsWindow(record->hostWindow);
}

// Steps 17 and 18: plug-ins join the bus, then the start-up values.
void PublishStartup(TPlatformRecord* record, const char* commandLine) {
  LoadGameStatePlugins();
  TGameState* bus = TGameState::GetInstance();
  if (!bus) return;
  bus->SetState("cmdline", commandLine);
  bus->SetState("commondatadir", record->commonDataFolder);
  bus->SetState("userdatadir", record->userDataFolder);
}

// Resets what a run leaves in globals, so that one process can run the
// engine more than once (tests do).
void ResetRunState() {
  LogInit(nullptr);
  ResetCannotSaveNotice();
  ClearFatalError();
  ResetHostProtocol();
  ResetEventPump();
  ResetMainWindowState();
}

// Ends a run that stopped before the facade existed.
int EndWithoutFacade(TPlatformRecord* record, int exitCode) {
  CursorThreadStop(record);
  if (record->windowManager) {
    if (TWindowSystem* windows = GetWindowSystem()) windows->DeleteWindowManager(record->windowManager);
    record->windowManager = nullptr;
  }
  TearDownRecord(record);
  TGameState::DeleteHandlers();
  delete record;
  SetPlatformShell(nullptr);
  ResetRunState();
  return exitCode;
}

// A run that a fatal content error ended says so, or the player would see
// the game vanish as if it had ended well: one line on the terminal, then,
// while the window still shows, the same text in a box (headless, or where
// no box can open, nothing waits). False when the run had no such error.
bool TellFatalError(const TPlatformRecord* record) {
  const TStr error = GetFatalError();
  if (error.IsEmpty()) return false;
  const TStr log = GetLogPath();
  TStr text = TStr::Format("%s had to stop: %s.", record->title.CStr(), error.CStr());
  if (!log.IsEmpty()) text += TStr::Format(" The log is %s", log.CStr());
  std::fprintf(stderr, "%s\n", text.CStr());
  MessageBoxA(record->mainWindow, text.CStr(), record->title.CStr(), MB_OK | MB_ICONERROR);
  return true;
}

}  // namespace

TStr InstanceName(const char* programPath) {
  TStr name;
  for (const char* p = programPath; *p; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') continue;
    name.AppendChar(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
  }
  return name;
}

void LoadTestHarness(const char** commandLine) {
  gHarnessWindow = nullptr;
  // Loaded at every start, so it follows the plug-in rules.
  const TStr path = ResolveHarnessPath(win32::GetProgramFolder(), "qxHarness.dll");
  if (path.IsEmpty()) return;
  HMODULE harness = LoadLibraryA(path.CStr());
  if (!harness) return;
  auto hook = reinterpret_cast<TestHookFunction>(GetProcAddress(harness, "TestHook"));
  // The library stays loaded: the command line it gave may live in it.
  if (hook) gHarnessWindow = hook(commandLine);
}

void QuitTestHarness() {
  if (gHarnessWindow) PostMessageA(gHarnessWindow, WM_QUIT, 0, 0);
  gHarnessWindow = nullptr;
}

TPlatformRecord* CreatePlatformRecord(HINSTANCE instance, HINSTANCE, const char* commandLine, int showCommand,
                                      bool allowMultiple) {
  win32::srand(TRandom::RuntimeSeed(timeGetTime()));
  auto* record = new TPlatformRecord;
  record->instance = instance;
  record->showCommand = showCommand;
  record->unicodeMode = IsEnabled("utf8mode");
  timeBeginPeriod(1);
  SetEngineCommandLine(commandLine);
  record->screenWidth = GetSystemMetrics(SM_CXSCREEN);
  record->screenHeight = GetSystemMetrics(SM_CYSCREEN);
  if (TWindowSystem* windows = GetWindowSystem()) record->windowManager = windows->CreateWindowManager();
  record->assetManager = new TAssetManager;
  record->stringTable = new TStringTable;

  GetSystemDirectoryA(record->systemFolder, MAX_PATH);
  GetModuleFileNameA(nullptr, record->modulePath, MAX_PATH);
  TStr folder = GetProgramFolder().c_str();
  CopyPath(record->programFolder, folder.CStr());
  char current[MAX_PATH] = {};
  if (GetCurrentDirectoryA(MAX_PATH, current) < MAX_PATH) GetShortPathNameA(current, record->startupFolder, MAX_PATH);
  SetCurrentDirectoryA(record->programFolder);

  char shortPath[MAX_PATH] = {};
  GetShortPathNameA(record->modulePath, shortPath, MAX_PATH);
  TStr instanceName = InstanceName(shortPath);
  SetWindowClassName(instanceName + "_WNDCLASS");
  if (!allowMultiple && !ClaimSingleInstance(record, instanceName + "_MUTEX")) {
    EndWithoutFacade(record, 0);
    return nullptr;
  }

  CopyPath(record->assetsFolder, (folder + "assets/").CStr());
  record->timeBase = static_cast<int>(timeGetTime());
  record->timeOffset = 0;
  CopyPath(record->userDataFolder, record->programFolder);
  CopyPath(record->commonDataFolder, record->programFolder);
  CopyPath(record->desktopFolder, record->programFolder);
  ReadVersionBlock(record);
  if (record->title.IsEmpty()) record->title = GetConfig("gamename", kDefaultTitle);
  CursorThreadStart(record);
  return record;
}

TStr SetDataFolders(TStr title, TPlatformRecord* record) {
  if (!record->embedded || IsHostControlled()) {
    char folder[MAX_PATH];
    if (GetAppDataFolder(false, title.CStr(), folder, MAX_PATH) == 0) CopyPath(record->userDataFolder, folder);
    if (GetAppDataFolder(true, title.CStr(), folder, MAX_PATH) == 0) {
      CopyPath(record->commonDataFolder, folder);
    } else {
      CopyPath(record->commonDataFolder, record->userDataFolder);
    }
    if (GetDesktopFolder(folder, MAX_PATH) == 0) {
      CopyPath(record->desktopFolder, folder);
    } else {
      CopyPath(record->desktopFolder, record->userDataFolder);
    }
  }
  DropTrailingSeparator(record->userDataFolder);
  DropTrailingSeparator(record->commonDataFolder);
  TStr workFolder;
  if (HasSwitch(GetEngineCommandLine().CStr(), "-wd=")) {
    workFolder = FolderAfterSwitch(GetEngineCommandLine().CStr(), "-wd=");
    SetCurrentDirectoryA(workFolder.CStr());
  }
  return workFolder;
}

// Saves that cannot be written would otherwise be lost without a word: the
// player hears of it once, on the terminal and in the log, and plays on.
void ReportUnusableDataFolder(const TPlatformRecord* record) {
  const char* folder = record->userDataFolder;
  char programFolder[MAX_PATH];
  CopyPath(programFolder, record->programFolder);
  DropTrailingSeparator(programFolder);
  // Without a data folder of its own the engine keeps the data in the program's.
  const bool fellBack = std::strcmp(programFolder, folder) == 0;
  if (win32::_access(folder, 2) != 0) {
    // The notice a failed save would give: the player hears it once a run.
    TellCannotSave(CannotSaveMessage(folder, nullptr));
    return;
  }
  if (!fellBack) return;
  TStr message =
      TStr::Format("No data folder could be made (is HOME or XDG_DATA_HOME usable?): saving in %s.", folder);
  std::fprintf(stderr, "%s\n", message.CStr());
  LogPrintf("%s", message.CStr());
}

int EngineMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showCommand,
               GameMainFunction gameMain, bool allowMultiple) {
  ResetRunState();
  SetPlatformShell(&gShell);
  RegisterSoundManagerFactory();
  if (!commandLine) commandLine = "";
  LoadTestHarness(&commandLine);
  bool hostWindowGiven = HasSwitch(commandLine, "-wnd=");
  bool cheat = HasSwitch(commandLine, "--cheat");
  if (hostWindowGiven || HasSwitch(commandLine, "--multiple")) allowMultiple = true;

  TPlatformRecord* record = CreatePlatformRecord(instance, previous, commandLine, showCommand, allowMultiple);
  if (!record) {
    QuitTestHarness();
    return 0;
  }
  if (!AttachHostWindow(record, commandLine)) return EndWithoutFacade(record, -1);
  if (HasSwitch(commandLine, "-pvx")) CreatePvxHandler();
  if (HasSwitch(commandLine, "-quarb")) CreateQuarbHandler();
  if (HasSwitch(commandLine, "--axtest")) {
    record->axTest = true;
    record->embedded = true;
  }
  TStr workFolder = SetDataFolders(record->title, record);
  if (!record->embedded || IsHostControlled()) {
    LogInit(record->userDataFolder);
    ReportUnusableDataFolder(record);
  }
  // Logged only now, so that the log holds it.
  if (!workFolder.IsEmpty()) LogPrintf("Switching current directory to: %s", workFolder.CStr());

  auto* platform = new TPlatform(record);
  if (!platform->CreateMainWindow()) {
    delete platform;
    SetPlatformShell(nullptr);
    ResetRunState();
    return -1;
  }
  if (record->axTest) {
    record->hostWindow = record->mainWindow;
    SetConfig("activex", "1");
  }
  platform->CreateSoundManager();
  RendererCreate();

  char shortFolder[MAX_PATH] = {};
  GetShortPathNameA(record->programFolder, shortFolder, MAX_PATH);
  SetConfig("installkey", shortFolder);
  SetConfig("startupdir", record->startupFolder);
  if (cheat) SetConfig("cheatcode", WordAfterSwitch(commandLine, "--cheat", 8));
  StoreCommandLineOptions(commandLine);
  if (IsHostControlled()) CreatePvxHandler();
  PublishStartup(record, commandLine);

  gameMain(platform, commandLine);
  const int exitCode = TellFatalError(record) ? 1 : 0;

  QuitTestHarness();
  delete platform;
  SetPlatformShell(nullptr);
  ResetRunState();
  return exitCode;
}
