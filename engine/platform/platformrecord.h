// The platform record: the Win32 state of the running engine (window,
// folders, activation, the managers it owns, the per-frame tasks), owned by
// the facade.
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
class TTextureData;
class TWindowManager;

struct TPlatformRecord {
  TPlatformRecord();
  TPlatformRecord(const TPlatformRecord&) = delete;
  TPlatformRecord& operator=(const TPlatformRecord&) = delete;

  int showCommand = 0;
  bool embedded = false;  // a child of a host window ("-wnd=" or "--axtest")
  bool axTest = false;
  // Host client width / display width when embedded. The cursor thread
  // reads it while a setting or a resize on the main thread changes it.
  std::atomic<float> viewportScaleX{1.0f};
  std::atomic<float> viewportScaleY{1.0f};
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
  TWindowManager* windowManager = nullptr;  // lower layers ask it through its link (windowmanagerlink.h)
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

  // A new, empty device texture store for a texture. The display layer,
  // above this one, registers the maker while it exists; without it there
  // is no store (null).
  TTextureData* CreateTextureData() const;
  static void SetTextureDataMaker(std::function<TTextureData*()> maker);

  // Writes the host scale; answers whether the game is embedded.
  bool GetViewportScale(float* out) const {
    if (out) *out = viewportScaleX;
    return embedded;
  }
};
