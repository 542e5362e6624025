/*
 * Builds, rebuilds and tears down the one display handler's DirectDraw/Direct3D display through a
 * TDXContext, chooses between a window and full screen, and reacts when a set-up fails or video
 * memory runs out. SetDisplay takes the context's mouse mutex and blocks re-entry;
 * SetDisplayLocked then checks the platform record (host window, activity, desktop colours,
 * low-memory state) before it releases assets and the old context and creates a new one. The
 * result goes to FailSetDisplay, which marks the display broken, falls back to the other mode or
 * ends the program, or to FinishSetDisplay, which copies the device pointers, sets default state
 * and restores assets. The broken flag and its time, mirrored in the "dxbroken" setting, pace
 * retries. An out-of-video-memory report writes a note file that ReadMemoryNote reads on a later
 * Init, so later displays use 16-bit depth in full screen.
 */
#include "engine/graphics/dxdisplayhandler.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/graphics/dxcontext.h"
#include "engine/graphics/platformlinks.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/dxerror.h"
#include "engine/platform/file.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/platform/xmlnode.h"
#include "engine/ui/windowmanager.h"
#include "oslayer/directx/d3dx.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/msgbox.h"
#include "oslayer/win32/sync.h"
#include "oslayer/win32/window.h"

using namespace dx;

namespace {

constexpr const char* kFile = "dxdisplayhandler";
// The note file that OnOutOfVideoMemory writes and ReadMemoryNote reads back.
constexpr const char* kMemoryNote = "common:display.xml";

TDxDisplayHandler* gInstance = nullptr;
// Every exit goes through this pointer so SetExitFunction can replace it; callers still return
// after calling it, so a replacement that comes back does not run on into a lost display.
void (*gExit)(int) = std::exit;

void Box(HWND owner, const char* text, win32::UINT icon) { win32::MessageBoxA(owner, text, "Error", icon); }

const char* const kOutOfMemoryText =
    "You cannot run this application at your current screen resolution or bit depth (out of memory). Change your "
    "display settings and run again.";

}  // namespace

TPlatformData::~TPlatformData() {
  delete mContext;  // the context first, then the textures it drew into
  mContext = nullptr;
  mTargetTexture.reset();
}

// Made on first call only; later calls return the same handler until Destroy deletes it and clears
// the pointer.
TDxDisplayHandler* TDxDisplayHandler::Create() {
  if (!gInstance) gInstance = new TDxDisplayHandler;
  return gInstance;
}

void TDxDisplayHandler::Destroy() {
  delete gInstance;
  gInstance = nullptr;
}

TDxDisplayHandler* TDxDisplayHandler::Instance() { return gInstance; }

// A null argument puts std::exit back.
void TDxDisplayHandler::SetExitFunction(void (*exitFunction)(int)) { gExit = exitFunction ? exitFunction : std::exit; }

// The hook lambda captures nothing, so it reaches the handler through gInstance and does nothing
// while no handler is registered.
TDxDisplayHandler::TDxDisplayHandler() : mData(new TPlatformData) {
  D3DXInitialize();
  Init();
  TPlatform::SetOutOfVideoMemoryHook([] {
    if (gInstance) gInstance->OnOutOfVideoMemory();
  });
}

TDxDisplayHandler::~TDxDisplayHandler() {
  // The hook is removed before the data is deleted, so a late out-of-memory report cannot reach
  // freed data.
  TPlatform::SetOutOfVideoMemoryHook(nullptr);
  delete mData;
  D3DXUninitialize();
}

// Init can run again on a live handler: any earlier context is deleted before a fresh one is made.
void TDxDisplayHandler::Init() {
  // The record starts with its declared initial values; only the owned
  // parts are made here.
  delete mData->mContext;
  mData->mContext = new TDXContext;
  mData->mViewportStack.clear();
  if (!IsHostControlled()) ReadMemoryNote();
}

// The note is outside data: only a Settings element with a number counts.
void TDxDisplayHandler::ReadMemoryNote() {
  TXmlNode root;
  root.ParseFile(kMemoryNote);
  TXmlNode* settings = root.FindChild("Settings");
  if (!settings) return;
  // Any non-zero number turns low-memory mode on; zero turns it off.
  mData->mLowMemoryVideo = settings->GetAttribute("LowMemoryVideo").ToInt() != 0;
  LogPrintf("Low memory video card setting enabled!");
}

// A broken display stays not-ready until SetDisplayLocked clears the flag; a missing DirectDraw,
// primary or device pointer marks it broken here as well.
bool TDxDisplayHandler::IsReady() {
  if (mData->mBroken) return false;
  if (mData->mDirectDraw && mData->mPrimary && mData->mDevice) return true;
  MarkBroken();
  return false;
}

// Unlike IsReady this only reads the flags and never marks anything broken.
bool TDxDisplayHandler::IsDisplayUsable() const { return mData && mData->mReady && !mData->mBroken; }

// The time taken here is what MarkBrokenThrottled and SetDisplayLocked's one-second hosted wait
// measure against.
void TDxDisplayHandler::MarkBroken() {
  mData->mBrokenTime = static_cast<uint32_t>(TPlatform::GetTimer());
  mData->mBroken = true;
  SetConfig("dxbroken", "1");
}

void TDxDisplayHandler::MarkBrokenThrottled() {
  uint32_t now = static_cast<uint32_t>(TPlatform::GetTimer());
  // The unsigned subtraction keeps the gap right across a timer wrap. Broken at 1000 and called at
  // 1200, the gap is 200 and nothing changes; at 1300 the gap is 300 and the break time moves to
  // 1300.
  if (mData->mBroken && now - mData->mBrokenTime <= 250) return;
  MarkBroken();
}

void TDxDisplayHandler::OnOutOfVideoMemory() {
  // Runs once: skipped when low-memory mode is already on or no primary surface exists. The flags
  // are set before the file is written, so a failed open still leaves this run in low-memory mode
  // with the reconfigure box pending.
  if (mData->mLowMemoryVideo || !mData->mPrimary) return;
  LogPrintf("OutOfVideoMemory triggered!");
  mData->mLowMemoryVideo = true;
  MarkBroken();
  mData->mReconfigure = true;
  TXmlNode note("Settings");
  note.SetAttribute("LowMemoryVideo", "1");
  TStr text = note.ToString();
  TFile* file = FileOpen(kMemoryNote, kFileWriteText);
  if (!file) return;
  FileWrite(file, text.CStr(), text.Length());
  FileClose(file);
}

// Assets come back first, then the platform's restore tasks, then the window manager is
// invalidated for a full redraw.
void TDxDisplayHandler::RestoreAssets() {
  if (!IsReady()) {
    LogPrintf("RestoreAssets: DX broken");
    return;
  }
  if (TAssetManager* assets = PlatformAssetManager()) assets->RestoreAll();
  if (TPlatform* platform = TPlatform::GetInstance()) platform->GetRestoreTasks()->RunAll(0);
  if (TWindowManager* manager = PlatformWindowManager()) manager->Invalidate();
}

void TDxDisplayHandler::UpdateDesktopMode() { mData->mContext->ReadDesktopMode(); }

void TDxDisplayHandler::GetTargetInfo(int* width, int* height, bool* fullScreen) const {
  if (width) *width = mData->mTargetArea.Width();
  if (height) *height = mData->mTargetArea.Height();
  if (fullScreen) *fullScreen = mData->mFullScreen;
}

void TDxDisplayHandler::FlipToGDISurface() {
  if (mData->mDirectDraw) mData->mDirectDraw->FlipToGDISurface();
}

// Leaving full screen is refused for any desktop state that SetDisplayLocked would turn back into
// full screen anyway; the current target size is kept and the change is not forced.
bool TDxDisplayHandler::SetFullScreen(bool full) {
  TDXContext* context = mData->mContext;
  int width = mData->mTargetArea.Width(), height = mData->mTargetArea.Height();
  if (!full && (context->mDesktopColours != -1 || context->IsDesktopTooSmall(width, height) ||
                context->mNoWindowMemory || mData->mLowMemoryVideo))
    return false;
  SetDisplay(width, height, full, false, false, false);
  return true;
}

void TDxDisplayHandler::SetDisplay(int width, int height, bool fullScreen, bool force, bool quiet, bool embedded) {
  // mReady is cleared before the wait so other threads stop drawing while the display is rebuilt;
  // the no-change path in SetDisplayLocked puts the old value back.
  bool wasReady = mData->mReady;
  mData->mReady = false;
  win32::HANDLE mutex = mData->mContext->GetMouseMutex();
  // If the wait fails the rebuild still runs, only without releasing the mutex afterwards.
  bool locked = win32::WaitForSingleObject(mutex, win32::INFINITE) == win32::WAIT_OBJECT_0;
  // The nested call leaves mReady false and lets the outer call finish the display.
  if (mData->mInSetDisplay) {
    // A message box pumping messages asked for a new display.
    TPlatform::Sleep(50);
  } else {
    mData->mInSetDisplay = true;
    SetDisplayLocked(width, height, fullScreen, force, quiet, embedded, wasReady);
    mData->mInSetDisplay = false;
  }
  if (locked) win32::ReleaseMutex(mutex);
}

// Puts the main window into its host (or out of it for full screen); false
// when the host is gone and the program ends.
bool TDxDisplayHandler::PlaceInHost(bool fullScreen, bool* embedded) {
  TPlatformRecord* rec = PlatformRecord();
  TDXContext* context = mData->mContext;
  // Only a real embedded run with a host window is moved: full screen detaches the window as a
  // topmost popup, a window becomes a visible child filling the host's client area. Embedded with
  // no host clears the clip window; any other run leaves it as it was.
  if (rec->embedded && !rec->axTest && rec->hostWindow) {
    if (!win32::IsWindow(rec->hostWindow)) {
      LogPrintf("Error: mExternalWindowParent is lost, exiting!");
      gExit(-1);
      return false;
    }
    HWND main = rec->mainWindow;
    if (fullScreen) {
      win32::SetParent(main, nullptr);
    } else {
      win32::SetParent(main, rec->hostWindow);
      *embedded = true;
      win32::SetWindowLongA(main, win32::GWL_EXSTYLE, 0);
      win32::SetWindowLongA(main, win32::GWL_STYLE, static_cast<LONG>(win32::WS_CHILD | win32::WS_VISIBLE));
      RECT host{};
      win32::GetClientRect(rec->hostWindow, &host);
      win32::MoveWindow(main, 0, 0, host.right - host.left, host.bottom - host.top, win32::TRUE);
    }
    context->mClipWindow = main;
    win32::SetWindowLongA(main, win32::GWL_EXSTYLE, fullScreen ? static_cast<LONG>(win32::WS_EX_TOPMOST) : 0);
    win32::SetWindowLongA(main, win32::GWL_STYLE,
                          static_cast<LONG>(fullScreen ? win32::WS_POPUP : win32::WS_CHILD | win32::WS_VISIBLE));
  } else if (rec->embedded && !rec->hostWindow) {
    context->mClipWindow = nullptr;
  }
  return true;
}

// Turns a window request that cannot be had into full screen; false when
// the program ends instead.
bool TDxDisplayHandler::CheckWindowRequest(int width, int height, bool* fullScreen) {
  TPlatformRecord* rec = PlatformRecord();
  TDXContext* context = mData->mContext;
  if (!IsHostControlled()) {
    // The requested size is scaled by the record's viewport scale before the desktop check; 800
    // wide at scale 1.5 is tested as 1200.
    int scaledWidth = static_cast<int>(static_cast<float>(width) * rec->viewportScaleX);
    int scaledHeight = static_cast<int>(static_cast<float>(height) * rec->viewportScaleX);
    if (context->IsDesktopTooSmall(scaledWidth, scaledHeight)) {
      // A hosted run cannot switch to full screen, so it warns and ends; otherwise the request
      // becomes full screen.
      if (rec->hostWindow) {
        Box(rec->mainWindow,
            "You cannot run this application at your current screen resolution. Change your display settings and "
            "run again.",
            win32::MB_ICONWARNING);
        gExit(-1);
        return false;
      }
      LogPrintf("SetDisplay Forcing Fullscreen (SMALL)");
      *fullScreen = true;
    }
  }
  // This memory check applies even when the host controls the run.
  if (!*fullScreen && context->mNoWindowMemory) {
    if (rec->hostWindow) {
      Box(rec->mainWindow, kOutOfMemoryText, win32::MB_ICONWARNING);
      gExit(-1);
      return false;
    }
    LogPrintf("SetDisplay Forcing Fullscreen (MEMORY)");
    *fullScreen = true;
  }
  return true;
}

// The checks run in a fixed order before anything is torn down: mode override, hidden state, low
// memory, activity, host placement, fatal flag, hosted retry wait, paletted desktop, no-change
// shortcut, window request. Any early return leaves the old display and its pointers in place.
void TDxDisplayHandler::SetDisplayLocked(int width, int height, bool fullScreen, bool force, bool quiet,
                                         bool embedded, bool wasReady) {
  TPlatformData* d = mData;
  TDXContext* context = d->mContext;
  // Windowed and quiet, though later checks can still force full screen.
  if (IsQuarbMode()) {
    fullScreen = false;
    quiet = true;
  }
  TPlatformRecord* rec = PlatformRecord();
  if (!rec) return;
  if (rec->hiddenFromFullScreen) {
    TPlatform::Sleep(100);
    return;
  }
  // Low-memory mode needs full screen; when the host controls the run that cannot be had, so it
  // ends.
  if (d->mLowMemoryVideo) {
    if (IsHostControlled()) {
      Box(rec->mainWindow,
          "You cannot run this application at your current screen resolution or bit depth (out of memory). Change "
          "your display settings and run again. Closing other applications might also help.",
          win32::MB_ICONWARNING);
      gExit(-1);
      return;
    }
    LogPrintf("SetDisplay Forcing Fullscreen (MEMORY)");
    fullScreen = true;
  }
  // Active means the record is active and, while an activation is pending, the application is
  // active too. Only a forced call builds a display while inactive.
  bool active = rec->active && (!rec->appActivePending || rec->appActive);
  if (!active && !force) return;
  if (!PlaceInHost(fullScreen, &embedded)) return;
  // mFatal is set by FailSetDisplay after an unrecoverable failure; the next attempt ends the
  // program.
  if (d->mFatal) {
    gExit(-1);
    return;
  }
  // A hosted game waits a second after a break before it tries again; one
  // that never broke (break time still 0) is not held back at start.
  if (rec->hostWindow && d->mBroken && static_cast<uint32_t>(TPlatform::GetTimer()) - d->mBrokenTime < 1000) return;
  d->mWorkingCount = 0;
  // Any desktop colour value other than -1 is treated as a paletted desktop, which cannot hold a
  // window.
  if (!fullScreen && context->mDesktopColours != -1) {
    if (rec->hostWindow) {
      Box(rec->mainWindow,
          "You cannot run this application when your video mode is 8 bits or less. Change your display settings "
          "and run again.",
          win32::MB_ICONWARNING);
      gExit(-1);
      return;
    }
    LogPrintf("SetDisplay Forcing Fullscreen (PALLETTED)");
    fullScreen = true;
  }
  // Same mode and size without force changes nothing.
  if (fullScreen == d->mFullScreen && width == d->mTargetArea.Width() && height == d->mTargetArea.Height() && !force) {
    // Nothing changes, so the display keeps its readiness (the cursor thread
    // draws only into a ready display).
    d->mReady = wasReady;
    return;
  }
  if (!fullScreen && !CheckWindowRequest(width, height, &fullScreen)) return;

  // Assets are released before the context goes away; FinishSetDisplay brings them back through
  // RestoreAssets.
  if (TAssetManager* assets = PlatformAssetManager()) assets->ReleaseAll();
  rec->displayResetPending = true;
  if (!rec->hostWindow) {
    HWND main = rec->mainWindow;
    win32::SetWindowLongA(main, win32::GWL_EXSTYLE,
                          static_cast<LONG>(win32::WS_EX_APPWINDOW | (fullScreen ? win32::WS_EX_TOPMOST : 0)));
    win32::SetWindowLongA(main, win32::GWL_STYLE,
                          static_cast<LONG>(fullScreen ? win32::WS_POPUP
                                                       : win32::WS_CAPTION | win32::WS_SYSMENU | win32::WS_THICKFRAME |
                                                             win32::WS_MINIMIZEBOX));
  }
  // All rectangles reset to the full target from 0,0. The cached pointers are cleared before the
  // context is released, so IsReady fails until FinishSetDisplay copies the new ones.
  d->mFullScreen = fullScreen;
  d->mViewport = TRect(0, 0, width, height);
  d->mTargetArea = d->mTargetRect = d->mClipRect = d->mViewport;
  d->mDirectDraw = nullptr;
  d->mPrimary = nullptr;
  d->mDevice = nullptr;
  d->mRenderTarget = d->mScreenTarget = nullptr;
  // The broken state is cleared so FinishSetDisplay's IsReady check can succeed; a failure marks
  // it again.
  d->mBroken = false;
  SetConfig("dxbroken", "0");
  context->Release();
  // Shown once after an out-of-video-memory report, before the 16-bit rebuild.
  if (d->mReconfigure) {
    win32::MessageBoxA(rec->mainWindow,
                       "Your video card doesn't have enough memory in the current mode. Changing to another mode. This "
                       "setting will be saved so you won't see this box again. This will take less than a minute. "
                       "Press OK to continue.",
                       "Reconfiguring", win32::MB_ICONWARNING);
    d->mReconfigure = false;
  }
  int depth = d->mLowMemoryVideo ? 16 : 32;
  // Bit 1 is always set; the embedded and antialias flags are added from the placement and the
  // hint.
  int flags = 1 | (embedded ? CDisplay::kFlagEmbedded : 0) | (d->mHintAntialias ? CDisplay::kFlagAntialias : 0);
  bool made = context->Create(rec->mainWindow, fullScreen, width, height, depth, flags);
  // At most one retry: it runs without antialiasing and turns both antialias flags off for good.
  while (!made && (flags & CDisplay::kFlagAntialias)) {
    d->mAntialias = d->mHintAntialias = false;
    flags &= ~CDisplay::kFlagAntialias;
    made = context->Create(rec->mainWindow, fullScreen, width, height, depth, flags);
  }
  if (!made) {
    FailSetDisplay(width, height, fullScreen, quiet);
    return;
  }
  FinishSetDisplay(fullScreen, embedded);
}

// Failures are handled in order: too few colours ends the program; hosted runs are marked broken;
// a full screen that worked before is marked broken and left to retry; a first failure while
// inactive or behind another window is marked broken; a window that cannot be had switches to full
// screen; then one fallback to the other mode, and a second failure ends the run.
void TDxDisplayHandler::FailSetDisplay(int width, int height, bool fullScreen, bool quiet) {
  TPlatformData* d = mData;
  TDXContext* context = d->mContext;
  TPlatformRecord* rec = PlatformRecord();
  HWND main = rec->mainWindow;
  if (context->mFewColours) {
    if (!quiet)
      Box(main,
          "DirectX requires that you have your screen set to 256 color mode or higher for any DirectX application to "
          "run. Please go to your control panel and select 256 color mode or install new video drivers to run this "
          "game. Exiting.",
          win32::MB_OK);
    d->mFatal = true;
    gExit(-1);
    return;
  }
  if (rec->hostWindow) {
    MarkBroken();
    return;
  }
  if (d->mWasFullScreen && fullScreen) {
    MarkBroken();
    TPlatform::Sleep(150);
    return;
  }
  bool active = rec->active && (!rec->appActivePending || rec->appActive);
  bool foreground = win32::GetForegroundWindow() == main;
  // With a fallback already under way the inactive check is skipped, so the fallback's own failure
  // reaches the final error.
  if (!d->mFallback && (!active || !foreground)) {
    LogPrintf("SetDisplay marking DirectX Broken: %s, %s", active ? "ACTIVE" : "INACTIVE",
              foreground ? "FOREGROUND" : "BACKGROUND");
    MarkBroken();
    return;
  }
  const char* reason = nullptr;
  if (!fullScreen) {
    if (context->mDesktopColours != -1)
      reason = "Cannot run in 256 color mode or lower in a window. Switching to full screen.";
    else if (context->IsDesktopTooSmall(width, height))
      reason = "Cannot run in a window when your desktop is set to 800x600 or lower resolution. Switching to full "
               "screen.";
    else if (context->mNoWindowMemory)
      reason = "Cannot run in a window: Insufficient video memory. Switching to full screen.";
  }
  if (reason) {
    if (!quiet) Box(main, reason, win32::MB_OK);
    d->mFallback = true;
    // Cleared so the nested SetDisplay is not taken for re-entry; the mouse mutex is a Win32
    // mutex, which the owning thread can take again.
    d->mInSetDisplay = false;
    SetDisplay(width, height, true, true, false, false);
    return;
  }
  // A failure while falling back posts quit and sets mFatal, so any later SetDisplayLocked call
  // exits.
  if (d->mFallback) {
    LogPrintf("ERROR FALLBACK FAILED");
    Box(main,
        "Failed to initialize window. Please try running the game again. If that doesn't help, try changing the "
        "screen resolution and color depth. If that fails, then your video card does not support this game.",
        win32::MB_ICONERROR);
    TPlatform::PostQuit(0);
    d->mFatal = true;
    return;
  }
  d->mFallback = true;
  d->mInSetDisplay = false;
  // The message comes after the window attempt but before the full-screen one.
  if (fullScreen) {
    SetDisplay(width, height, false, true, false, false);
    if (!quiet) Box(main, "Failed to initialize full screen mode. Your video card is not supported. Trying to run in a window.", win32::MB_OK);
  } else {
    if (!quiet) Box(main, "Failed to initialize windowed mode. Trying full screen.", win32::MB_OK);
    SetDisplay(width, height, true, true, false, false);
  }
}

void TDxDisplayHandler::FinishSetDisplay(bool fullScreen, bool embedded) {
  TPlatformData* d = mData;
  TDXContext* context = d->mContext;
  TPlatformRecord* rec = PlatformRecord();
  // A success ends any fallback, so a later failure gets its own fallback again.
  d->mFallback = false;
  if (!embedded) {
    HWND main = rec->mainWindow;
    RECT r{};
    win32::GetWindowRect(main, &r);
    // A window left at 0,0 is centred on its nearest monitor when it fits. A 1024x768 window on a
    // 1920x1080 monitor at 0,0 moves to 448,156.
    if (!fullScreen && r.left == 0 && r.top == 0) {
      win32::MONITORINFO info{};
      info.cbSize = sizeof(info);
      if (win32::GetMonitorInfoA(win32::MonitorFromWindow(main, win32::MONITOR_DEFAULTTONEAREST), &info)) {
        int w = r.right - r.left, h = r.bottom - r.top;
        int mw = info.rcMonitor.right - info.rcMonitor.left, mh = info.rcMonitor.bottom - info.rcMonitor.top;
        if (w <= mw && h <= mh)
          win32::SetWindowPos(main, nullptr, info.rcMonitor.left + (mw - w) / 2, info.rcMonitor.top + (mh - h) / 2, 0,
                              0, win32::SWP_NOSIZE | win32::SWP_NOZORDER | win32::SWP_NOACTIVATE);
      }
    }
    win32::ShowWindow(main, win32::SW_SHOW);
    if (fullScreen) win32::SetActiveWindow(main);
  }
  // Copying these pointers is what lets IsReady succeed again.
  d->mDirectDraw = context->GetDirectDraw();
  d->mPrimary = context->GetFrontBuffer();
  d->mDevice = context->GetDevice();
  D3DDEVICEDESC7 caps{};
  d->mDevice->GetCaps(&caps);
  d->mSeparateTextureMemories = (caps.dwDevCaps & D3DDEVCAPS_SEPARATETEXTUREMEMORIES) != 0;
  d->mNoSpecular = !(caps.dpcTriCaps.dwShadeCaps & D3DPSHADECAPS_SPECULARGOURAUDRGB);
  // A maximum aspect ratio under 64 counts as square-only too, so a limit of 8 gives square
  // textures.
  d->mSquareTexturesOnly =
      (caps.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) || caps.dwMaxTextureAspectRatio < 64;
  IDirectDrawSurface7* target = nullptr;
  if (SUCCEEDED(d->mDevice->GetRenderTarget(&target)) && target) target->Release();  // the context holds it
  d->mRenderTarget = d->mScreenTarget = target;
  ApplyDefaultState();
  TAssetManager* assets = PlatformAssetManager();
  TWindowManager* manager = PlatformWindowManager();
  if (assets && assets->Count() > 0 && manager && !manager->mMovie) context->Present();
  // If the copied pointers are incomplete the display stays not-ready and the assets stay
  // released.
  if (!IsReady()) return;
  TMat4 identity;
  SetWorldMatrix(identity);
  SetViewMatrix(identity);
  // Field of view is pi/4.
  SetPerspective(0.1f, 1000.0f, 0.7853982f, 0.0f);
  SetAmbientLight(TColor{1, 1, 1, 1});
  D3DMATERIAL7 material{};
  material.diffuse = {1, 1, 1, 1};
  material.ambient = {0.5f, 0.5f, 0.5f, 1};
  material.specular = {1, 1, 1, 1};
  material.emissive = {0, 0, 0, 1};
  material.power = 1;
  SetMaterial(material);
  RestoreAssets();
  if (manager) manager->Invalidate();
  // Never cleared here; FailSetDisplay uses it to treat a later full-screen failure as passing.
  if (fullScreen) d->mWasFullScreen = true;
  DWORD frequency = 0;
  // frequency starts at 0, so the setting reads "0" if the call leaves it unset.
  d->mDirectDraw->GetMonitorFrequency(&frequency);
  char text[16];
  std::snprintf(text, sizeof(text), "%d", static_cast<int>(frequency));
  SetConfig("monitorfrequency", text);
  // The bit count of the display's pixel format; the "16bitmode" hint answers from it.
  d->mDisplayDepth = static_cast<int>(context->GetDisplayModeDesc().ddpfPixelFormat.dwRGBBitCount);
  // Ready only after every step above has run.
  d->mReady = true;
}
