// The platform facade TPlatform, through which every part of the engine and
// the game reaches the managers, the task lists and the platform time.
// Only the record-level construction lives here; the shell builds the rest
// through its registered TPlatformShell (engine/platform/platformshell.h),
// and the operations on the window, the event pump and the display forward
// to it.
#pragma once

#include <boost/shared_ptr.hpp>
#include <functional>

#include "engine/platform/event.h"
#include "engine/platform/platformrecord.h"
#include "engine/platform/random.h"
#include "engine/platform/str.h"
#include "engine/platform/tasklist.h"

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
  // The main window: created once at start-up (false when a host window it
  // was to live in has gone).
  bool CreateMainWindow();
  // The next event of the pump: exactly one per call. Without a shell, a
  // quit.
  void GetEvent(TEvent* event);
  // Sets the display mode; the first call also makes the root screen.
  void SetDisplay(int width, int height, bool fullScreen);
  void SetWindowTitle(TStr text);
  bool IsFullScreen();
  bool SetFullScreen(bool on);
  // Opens a link (through the host's program when embedded); answers the
  // shell's result, above 32 on success.
  win32::HINSTANCE OpenUrl(const char* target);
  // UTF-8 text, empty when the clipboard holds none.
  TStr GetClipboardText();
  // True selects the engine-drawn cursor, false the system one.
  void ShowCustomCursor(bool on);
  // False while the last frame is still being presented.
  bool IsFrameDone();
  // The folders behind "user:", "common:" and "desktop:".
  void SetFolderRoots(TStr user, TStr common, TStr desktop);

  // A DirectX call ran out of video memory: the display, which registers
  // the hook, switches to its low-memory mode. Nothing without a hook.
  static void OutOfVideoMemory();
  static void SetOutOfVideoMemoryHook(std::function<void()> hook);
  // Sets the mouse cursor's image and hot spot (`direct`: the per-pixel alpha
  // image; an empty standard image means the built-in one). The shell, which
  // owns the window and the cursor's rules, registers the setter; without
  // one nothing happens.
  using CursorSetter = std::function<void(const boost::shared_ptr<TTexture>& image, int hotX, int hotY, bool direct)>;
  void SetCursor(const boost::shared_ptr<TTexture>& image, int hotX, int hotY, bool direct);
  static void SetCursorSetter(CursorSetter setter);

 private:
  TPlatformRecord* mRecord;
  TTaskList mRestoreTasks;
};

// Copies text to the clipboard (also a script function); false when the
// clipboard cannot be opened.
bool StringToClipboard(TStr text);
// The display is set up and working.
bool IsDisplayValid();
