// The platform record (the Win32 state of the running engine) and the
// platform facade TPlatform, through which every part of the engine and the
// game reaches the managers, the task lists and the platform time.
//
// Only the record-level construction lives here. The shell, a higher layer,
// registers a TPlatformShell that builds the rest of the facade (settings,
// file roots, managers) during construction and tears it down first during
// destruction.
#pragma once

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <functional>

#include "engine/platform/random.h"
#include "engine/platform/str.h"
#include "engine/platform/tasklist.h"
#include "oslayer/win32/types.h"

class TAssetManager;
class TFontMap;
class TQxMiniVecDraw;
class TSoundManager;
class TStringTable;
class TTexture;
class TWindowManager;

struct TPlatformRecord {
  TPlatformRecord();
  TPlatformRecord(const TPlatformRecord&) = delete;
  TPlatformRecord& operator=(const TPlatformRecord&) = delete;

  int showCommand = 0;
  bool embedded = false;  // a child of a host window ("-wnd=" or "--axtest")
  bool axTest = false;
  float viewportScaleX = 1.0f;  // host client width / display width when embedded
  float viewportScaleY = 1.0f;
  bool customCursor = true;  // the engine draws its own mouse cursor
  boost::shared_ptr<TTexture> cursorImage;
  int cursorHotX = 0;
  int cursorHotY = 0;

  // Raised by the window procedure, consumed by the event pump.
  bool displayResetPending = false;
  bool active = true;
  bool activeTogglePending = false;
  bool closeRequested = false;
  bool appActive = true;
  bool appActivePending = false;
  bool hiddenFromFullScreen = false;
  bool redrawPending = false;

  // Folders end with "/"; the data folders start as the program folder.
  char assetsFolder[win32::MAX_PATH] = {};
  char programFolder[win32::MAX_PATH] = {};
  char modulePath[win32::MAX_PATH] = {};
  char userDataFolder[win32::MAX_PATH] = {};
  char commonDataFolder[win32::MAX_PATH] = {};
  char desktopFolder[win32::MAX_PATH] = {};
  char systemFolder[win32::MAX_PATH] = {};
  char startupFolder[win32::MAX_PATH] = {};

  int timeBase;  // timeGetTime when the record was made
  int timeOffset = 0;

  bool clickActivated = false;
  int clickActivationTime = 0;
  bool hoverTracking = false;
  bool mouseLeftPending = false;
  bool leaveTracking = false;

  TFontMap* fonts = nullptr;
  TQxMiniVecDraw* vectorDraw = nullptr;
  TWindowManager* windowManager = nullptr;
  TAssetManager* assetManager = nullptr;
  TSoundManager* soundManager = nullptr;  // null until CreateSoundManager
  TStringTable* stringTable = nullptr;

  int mouseLockMode = 0;  // nothing sets another value
  TRandom random;
  TTaskList tasks;  // the per-frame list, run in pass 0 every idle cycle

  win32::HINSTANCE instance = nullptr;
  win32::HWND mainWindow = nullptr;
  win32::HWND hostWindow = nullptr;

  win32::DWORD cursorThreadId = 0;
  win32::HANDLE cursorThread = nullptr;
  std::atomic<bool>* cursorThreadStop = nullptr;  // read by the cursor thread

  boost::shared_ptr<TTexture> systemCursorImage;
  TStr title;
  TStr version;
  TStr buildTag;
  bool unicodeMode = false;
  win32::HANDLE instanceMutex = nullptr;
  int screenWidth = 0;
  int screenHeight = 0;

  // Writes the host scale; answers whether the game is embedded.
  bool GetViewportScale(float* out) const {
    if (out) *out = viewportScaleX;
    return embedded;
  }
};

class TPlatform;

// The shell's part of the facade's construction and teardown.
class TPlatformShell {
 public:
  virtual ~TPlatformShell() = default;
  // Runs once the instance pointer is set.
  virtual void Build(TPlatform* platform) = 0;
  // Runs first in the destructor, with the record still there: tears down
  // the managers the record points at, in the engine's order.
  virtual void Teardown(TPlatform* platform) = 0;
};
// Registered by the shell at start-up, before the facade is made.
void SetPlatformShell(TPlatformShell* shell);

class TPlatform {
 public:
  // Sets the one instance, takes the record, then lets the shell build.
  explicit TPlatform(TPlatformRecord* record);
  // Lets the shell tear down, then deletes the restore tasks, the per-frame
  // tasks and the record, and clears the instance.
  ~TPlatform();
  TPlatform(const TPlatform&) = delete;
  TPlatform& operator=(const TPlatform&) = delete;

  // Null before construction and after teardown: code run by exit handlers
  // must cope.
  static TPlatform* GetInstance();

  TPlatformRecord* GetRecord() const { return mRecord; }
  TStr GetTitle() const { return mRecord->title; }
  TStr GetVersion() const { return mRecord->version; }

  // Platform time in ms since the record was made, less any time a host kept
  // the game paused. Without a facade, the raw system time.
  static int GetTimer();
  static void Sleep(int ms);
  // Posts the quit message that ends the game's event loop.
  static void PostQuit(int exitCode);
  // A fresh GUID's 16 bytes in their memory order.
  static void CreateGuid(unsigned char out[16]);

  TWindowManager* GetWindowManager() const { return mRecord->windowManager; }
  TAssetManager* GetAssetManager() const { return mRecord->assetManager; }
  TStringTable* GetStringTable() const { return mRecord->stringTable; }
  TSoundManager* GetSoundManager() const { return mRecord->soundManager; }
  // Creates the sound manager once and returns its Init result, through the
  // registered factory; false (no sound) while none is registered.
  bool CreateSoundManager();
  // Makes the manager into `*manager` when there is none yet, then starts it
  // and answers the start's result. The sound layer, above this one,
  // registers it at start-up (RegisterSoundManagerFactory).
  using SoundManagerFactory = bool (*)(TSoundManager** manager);
  static void SetSoundManagerFactory(SoundManagerFactory factory);

  TTaskList* GetTaskList() { return &mRecord->tasks; }
  void AddTask(TTask* task) { mRecord->tasks.Add(task); }
  bool RemoveTask(TTask* task) { return mRecord->tasks.Remove(task); }
  // Tasks run after the display's assets were restored.
  TTaskList* GetRestoreTasks() { return &mRestoreTasks; }
  void AddRestoreTask(TTask* task) { mRestoreTasks.Add(task); }
  bool RemoveRestoreTask(TTask* task) { return mRestoreTasks.Remove(task); }

  int GetMouseLockMode() const { return mRecord->mouseLockMode; }
  TRandom& GetRandom() { return mRecord->random; }

  // Whether the main window is in front (host-controlled: it or one of its
  // parents is the foreground window).
  bool IsForeground() const;
  // A DirectX call ran out of video memory: the display, which registers
  // the hook, switches to its low-memory mode. Nothing without a hook.
  static void OutOfVideoMemory();
  static void SetOutOfVideoMemoryHook(std::function<void()> hook);

 private:
  TPlatformRecord* mRecord;
  TTaskList mRestoreTasks;
};

// The time a host kept the game paused, in ms; the host protocol installs its
// source while it runs (none: 0).
// The engine's command line, stored by the engine main.
void SetEngineCommandLine(TStr line);
TStr GetEngineCommandLine();
// "-pq=" anywhere on the command line: a host program controls the window.
bool IsHostControlled();
// The Quarb portal mode, switched on by the host protocol.
void SetQuarbMode(bool on);
bool IsQuarbMode();

void SetHostPausedTimeSource(std::function<int()> source);
int HostPausedTime();
