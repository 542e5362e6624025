/*
 * Drives the game's display through one process-wide handler that owns a TPlatformData record
 * (device pointers, rectangles, state flags, hints) and a TDXContext. SetDisplay takes the
 * context's mouse mutex and blocks re-entry. SetDisplayLocked then decides between window and full
 * screen, releases assets, clears the device pointers, and recreates the context, retrying once
 * without antialiasing. On success, FinishSetDisplay copies the context's objects into the record,
 * sets the default render state, restores assets and marks the display ready. On failure,
 * FailSetDisplay either marks the display broken, switches to the other mode through a nested
 * SetDisplay, or ends the program through the replaceable exit function. A broken mark carries a
 * timestamp, which damps repeated marks and delays hosted retries.
 */
#include "engine/graphics/display/dxdisplayhandler.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/graphics/cursorthread.h"
#include "engine/graphics/display/dxcontext.h"
#include "engine/graphics/display/dxtexturedata.h"
#include "engine/graphics/texture.h"
#include "engine/graphics/display/platformlinks.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/dxerror.h"
#include "engine/platform/files/file.h"
#include "engine/platform/gamestate/hoststate.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/platform/windowmanagerlink.h"
#include "engine/platform/xmlnode.h"
#include "oslayer/directx/d3dx.h"
#include "oslayer/win32/desktop.h"
#include "oslayer/win32/message.h"
#include "oslayer/win32/msgbox.h"
#include "oslayer/win32/sync.h"
#include "oslayer/win32/window/window.h"

using namespace dx;

namespace {

// Read by Init and rewritten by OnOutOfVideoMemory, so low-memory mode persists into later runs.
constexpr const char* kMemoryNote = "common:display.xml";

// Set only by Create and cleared by Destroy; the out-of-video-memory hook goes through it, so a
// report that arrives while no handler exists is dropped.
TDxDisplayHandler* gInstance = nullptr;
// Every fatal path calls this and then returns on its own, so a replacement that does not end the
// process lets the handler unwind normally.
void (*gExit)(int) = std::exit;

void Box(HWND owner, const char* text, win32::UINT icon) { win32::MessageBoxA(owner, text, "Error", icon); }

const char* const kOutOfMemoryText =
    "You cannot run this application at your current screen resolution or bit depth (out of memory). Change your "
    "display settings and run again.";

}  // namespace

TPlatformData::~TPlatformData() {
  delete device.mContext;  // the context first, then the textures it drew into
  device.mContext = nullptr;
  block.mTargetTexture.reset();
}

// Creates the handler on first use; later calls return the same object until Destroy.
TDxDisplayHandler* TDxDisplayHandler::Create() {
  if (!gInstance) gInstance = new TDxDisplayHandler;
  return gInstance;
}

// The global is cleared under the cursor turn lock, so the cursor thread and the hook see null
// from then on. The delete happens after the lock is released.
void TDxDisplayHandler::Destroy() {
  TDxDisplayHandler* handler;
  {
    // A cursor-thread turn in progress finishes with the handler first.
    std::lock_guard<std::mutex> turn(CursorTurnLock());
    handler = gInstance;
    gInstance = nullptr;
  }
  delete handler;
}

TDxDisplayHandler* TDxDisplayHandler::Instance() { return gInstance; }

// Passing null restores std::exit.
void TDxDisplayHandler::SetExitFunction(void (*exitFunction)(int)) { gExit = exitFunction ? exitFunction : std::exit; }

// D3DX is initialised before Init creates the context. gInstance is assigned only after this
// constructor returns, so an out-of-memory report during construction is ignored.
TDxDisplayHandler::TDxDisplayHandler() : mData(new TPlatformData) {
  D3DXInitialize();
  Init();
  TPlatform::SetOutOfVideoMemoryHook([] {
    if (gInstance) gInstance->OnOutOfVideoMemory();
  });
  TPlatformRecord::SetTextureDataMaker(CreateTextureData);
}

// The hooks are unset first, so nothing calls back into the handler while its data is being
// deleted; D3DX is shut down last.
TDxDisplayHandler::~TDxDisplayHandler() {
  TPlatformRecord::SetTextureDataMaker(nullptr);
  TPlatform::SetOutOfVideoMemoryHook(nullptr);
  delete mData;
  D3DXUninitialize();
}

// Safe to call again: any earlier context is deleted and replaced, and the viewport stack is
// emptied. A host-controlled game never reads the memory note.
void TDxDisplayHandler::Init() {
  // The record starts with its declared initial values; only the owned
  // parts are made here.
  delete mData->device.mContext;
  mData->device.mContext = new TDXContext;
  mData->rects.mViewportStack.clear();
  if (!IsHostControlled()) ReadMemoryNote();
}

// The note is outside data: only a Settings element with a number counts.
void TDxDisplayHandler::ReadMemoryNote() {
  TXmlNode root;
  root.ParseFile(kMemoryNote);
  TXmlNode* settings = root.FindChild("Settings");
  if (!settings) return;
  mData->state.mLowMemoryVideo = settings->GetAttribute("LowMemoryVideo").ToInt() != 0;
  LogPrintf("Low memory video card setting enabled!");
}

// Besides answering, this marks the display broken (and sets dxbroken) when DirectDraw, the
// primary surface or the device is missing, so even a query can change state.
bool TDxDisplayHandler::IsReady() {
  if (mData->state.mBroken) return false;
  if (mData->device.mDirectDraw && mData->device.mPrimary && mData->device.mDevice) return true;
  MarkBroken();
  return false;
}

// Has no side effects, unlike IsReady, and also requires mReady, which SetDisplay clears while a
// change is under way.
bool TDxDisplayHandler::IsDisplayUsable() const { return mData && mData->state.mReady && !mData->state.mBroken; }

// The timestamp feeds MarkBrokenThrottled and the one-second hosted wait in SetDisplayLocked.
// mMarkedBroken is never cleared here, unlike mBroken, which SetDisplayLocked resets.
void TDxDisplayHandler::MarkBroken() {
  mData->state.mMarkedBroken = true;
  mData->state.mBrokenTime = static_cast<uint32_t>(TPlatform::GetTimer());
  mData->state.mBroken = true;
  SetConfig("dxbroken", "1");
}

void TDxDisplayHandler::MarkBrokenThrottled() {
  // Damped whether or not the display is still marked broken, so that a
  // texture failing on every restore pass cannot break it on every pass.
  uint32_t now = static_cast<uint32_t>(TPlatform::GetTimer());
  // For example, marked at 1000 ms: a call at 1200 (200 <= 250) does nothing, while one at 1300
  // marks again. Unsigned subtraction keeps the gap correct when the timer wraps.
  if (mData->state.mMarkedBroken && now - mData->state.mBrokenTime <= 250) return;
  MarkBroken();
}

// Acts only on the first report while a primary surface exists. It sets mReconfigure, so the next
// SetDisplayLocked shows the reconfiguring box, asks for 16 bits and forces full screen. If the
// note cannot be opened, the flag still holds for this run.
void TDxDisplayHandler::OnOutOfVideoMemory() {
  if (mData->state.mLowMemoryVideo || !mData->device.mPrimary) return;
  LogPrintf("OutOfVideoMemory triggered!");
  mData->state.mLowMemoryVideo = true;
  MarkBroken();
  mData->state.mReconfigure = true;
  TXmlNode note("Settings");
  note.SetAttribute("LowMemoryVideo", "1");
  TStr text = note.ToString();
  TFile* file = FileOpen(kMemoryNote, kFileWriteText);
  if (!file) return;
  FileWrite(file, text.CStr(), text.Length());
  FileClose(file);
}

// Does nothing when IsReady fails, which may itself mark the display broken. Otherwise it restores
// assets, then runs the platform's restore tasks, then invalidates the window manager.
void TDxDisplayHandler::RestoreAssets() {
  if (!IsReady()) {
    LogPrintf("RestoreAssets: DX broken");
    return;
  }
  if (TAssetManager* assets = PlatformAssetManager()) assets->RestoreAll();
  if (TPlatform* platform = TPlatform::GetInstance()) platform->GetRestoreTasks()->RunAll(0);
  if (TWindowManagerLink* manager = GetWindowManagerLink()) manager->Invalidate();
}

void TDxDisplayHandler::UpdateDesktopMode() { mData->device.mContext->ReadDesktopMode(); }

// Any null out-pointer is skipped.
void TDxDisplayHandler::GetTargetInfo(int* width, int* height, bool* fullScreen) const {
  if (width) *width = mData->rects.mTargetArea.Width();
  if (height) *height = mData->rects.mTargetArea.Height();
  if (fullScreen) *fullScreen = mData->state.mFullScreen;
}

TTextureData* TDxDisplayHandler::CreateTextureData() { return new TDxTextureData; }

void TDxDisplayHandler::FlipToGDISurface() {
  if (mData->device.mDirectDraw) mData->device.mDirectDraw->FlipToGDISurface();
}

// Keeps the current target size. A window is refused for a non -1 desktop colour count, a desktop
// too small, a context out of window memory, or low-memory mode. force is false, so a request for
// the current mode is put off.
bool TDxDisplayHandler::SetFullScreen(bool full) {
  TDXContext* context = mData->device.mContext;
  int width = mData->rects.mTargetArea.Width(), height = mData->rects.mTargetArea.Height();
  if (!full && (context->mDesktopColours != -1 || context->IsDesktopTooSmall(width, height) ||
                context->mNoWindowMemory || mData->state.mLowMemoryVideo))
    return false;
  SetDisplay(width, height, full, false, false, false);
  return true;
}

// mReady is cleared first, so the cursor thread does not draw during the change. A Win32 mutex can
// be re-taken by the thread that holds it, so nested SetDisplay calls made from FailSetDisplay do
// not block; each releases only what it acquired.
void TDxDisplayHandler::SetDisplay(int width, int height, bool fullScreen, bool force, bool quiet, bool embedded) {
  bool wasReady = mData->state.mReady;
  mData->state.mReady = false;
  win32::HANDLE mutex = mData->device.mContext->GetMouseMutex();
  bool locked = win32::WaitForSingleObject(mutex, win32::INFINITE) == win32::WAIT_OBJECT_0;
  if (mData->state.mInSetDisplay) {
    // A message box pumping messages asked for a new display.
    TPlatform::Sleep(50);
  } else {
    mData->state.mInSetDisplay = true;
    SetDisplayLocked(width, height, fullScreen, force, quiet, embedded, wasReady);
    mData->state.mInSetDisplay = false;
  }
  if (locked) win32::ReleaseMutex(mutex);
}

// Puts the main window into its host (or out of it for full screen); false
// when the host is gone and the program ends.
bool TDxDisplayHandler::PlaceInHost(bool fullScreen, bool* embedded) {
  TPlatformRecord* rec = PlatformRecord();
  TDXContext* context = mData->device.mContext;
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
  TDXContext* context = mData->device.mContext;
  if (!IsHostControlled()) {
    int scaledWidth = static_cast<int>(static_cast<float>(width) * rec->viewportScaleX);
    int scaledHeight = static_cast<int>(static_cast<float>(height) * rec->viewportScaleX);
    if (context->IsDesktopTooSmall(scaledWidth, scaledHeight)) {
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

// Checks run in order: no record, hidden, low memory, inactive, host placement, fatal, hosted
// wait, palettised desktop, unchanged request, window feasibility. Only after all of them does it
// release assets and rebuild. A game counts as active only if rec->active is set and, when an
// activation is pending, appActive is set too.
void TDxDisplayHandler::SetDisplayLocked(int width, int height, bool fullScreen, bool force, bool quiet,
                                         bool embedded, bool wasReady) {
  TPlatformData* d = mData;
  TDXContext* context = d->device.mContext;
  if (IsQuarbMode()) {
    fullScreen = false;
    quiet = true;
  }
  // A request put off leaves the display there as it was, ready or not (the
  // cursor thread draws only into a ready display).
  auto putOff = [&] { d->state.mReady = wasReady; };
  TPlatformRecord* rec = PlatformRecord();
  if (!rec) return putOff();
  if (rec->hiddenFromFullScreen) {
    TPlatform::Sleep(100);
    return putOff();
  }
  if (d->state.mLowMemoryVideo) {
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
  bool active = rec->active && (!rec->appActivePending || rec->appActive);
  if (!active && !force) return putOff();
  if (!PlaceInHost(fullScreen, &embedded)) return;
  if (d->state.mFatal) {
    gExit(-1);
    return;
  }
  // A hosted game waits a second after a break before it tries again; one
  // that never broke (break time still 0) is not held back at start.
  if (rec->hostWindow && d->state.mBroken && static_cast<uint32_t>(TPlatform::GetTimer()) - d->state.mBrokenTime < 1000)
    return putOff();
  d->state.mWorkingCount = 0;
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
  if (fullScreen == d->state.mFullScreen && width == d->rects.mTargetArea.Width() &&
      height == d->rects.mTargetArea.Height() && !force) {
    // Nothing changes, so the display keeps its readiness.
    return putOff();
  }
  if (!fullScreen && !CheckWindowRequest(width, height, &fullScreen)) return;

  // Assets are released and the record's device pointers cleared before context->Release, so
  // nothing keeps using released DirectDraw objects. mBroken is cleared because a fresh attempt
  // starts here.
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
  d->state.mFullScreen = fullScreen;
  d->rects.mViewport = TRect(0, 0, width, height);
  d->rects.mTargetArea = d->rects.mTargetRect = d->rects.mClipRect = d->rects.mViewport;
  d->device.mDirectDraw = nullptr;
  d->device.mPrimary = nullptr;
  d->device.mDevice = nullptr;
  d->device.mRenderTarget = d->device.mScreenTarget = nullptr;
  d->state.mBroken = false;
  SetConfig("dxbroken", "0");
  context->Release();
  if (d->state.mReconfigure) {
    win32::MessageBoxA(rec->mainWindow,
                       "Your video card doesn't have enough memory in the current mode. Changing to another mode. This "
                       "setting will be saved so you won't see this box again. This will take less than a minute. "
                       "Press OK to continue.",
                       "Reconfiguring", win32::MB_ICONWARNING);
    d->state.mReconfigure = false;
  }
  // Low-memory mode asks for 16 bits instead of 32.
  int depth = d->state.mLowMemoryVideo ? 16 : 32;
  int flags = 1 | (embedded ? CDisplay::kFlagEmbedded : 0) | (d->hints.mHintAntialias ? CDisplay::kFlagAntialias : 0);
  bool made = context->Create(rec->mainWindow, fullScreen, width, height, depth, flags);
  // Runs at most once, because it clears the antialias flag. The hint is also cleared, so later
  // displays no longer ask for antialiasing.
  while (!made && (flags & CDisplay::kFlagAntialias)) {
    d->hints.mAntialias = d->hints.mHintAntialias = false;
    flags &= ~CDisplay::kFlagAntialias;
    made = context->Create(rec->mainWindow, fullScreen, width, height, depth, flags);
  }
  if (!made) {
    FailSetDisplay(width, height, fullScreen, quiet);
    return;
  }
  FinishSetDisplay(fullScreen, embedded);
}

// Checked in order: too few colours is fatal; a hosted game is only marked broken; a repeated
// full-screen failure after an earlier full-screen success marks broken and sleeps 150 ms; an
// inactive or background window outside a fallback marks broken; a known window obstacle switches
// to full screen; a failure during a fallback ends the game; anything else tries the other mode
// once.
void TDxDisplayHandler::FailSetDisplay(int width, int height, bool fullScreen, bool quiet) {
  TPlatformData* d = mData;
  TDXContext* context = d->device.mContext;
  TPlatformRecord* rec = PlatformRecord();
  HWND main = rec->mainWindow;
  if (context->mFewColours) {
    if (!quiet)
      Box(main,
          "DirectX requires that you have your screen set to 256 color mode or higher for any DirectX application to "
          "run. Please go to your control panel and select 256 color mode or install new video drivers to run this "
          "game. Exiting.",
          win32::MB_OK);
    d->state.mFatal = true;
    gExit(-1);
    return;
  }
  if (rec->hostWindow) {
    MarkBroken();
    return;
  }
  if (d->state.mWasFullScreen && fullScreen) {
    MarkBroken();
    TPlatform::Sleep(150);
    return;
  }
  bool active = rec->active && (!rec->appActivePending || rec->appActive);
  bool foreground = win32::GetForegroundWindow() == main;
  if (!d->state.mFallback && (!active || !foreground)) {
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
    d->state.mFallback = true;
    // Cleared so the nested SetDisplay is not taken as a re-entrant request and skipped; the
    // nested call is forced, so an unchanged size does not put it off.
    d->state.mInSetDisplay = false;
    SetDisplay(width, height, true, true, false, false);
    EndFallback();
    return;
  }
  if (d->state.mFallback) {
    LogPrintf("ERROR FALLBACK FAILED");
    Box(main,
        "Failed to initialize window. Please try running the game again. If that doesn't help, try changing the "
        "screen resolution and color depth. If that fails, then your video card does not support this game.",
        win32::MB_ICONERROR);
    TPlatform::PostQuit(0);
    d->state.mFatal = true;
    return;
  }
  d->state.mFallback = true;
  d->state.mInSetDisplay = false;
  if (fullScreen) {
    SetDisplay(width, height, false, true, false, false);
    if (!quiet)
      Box(main, "Failed to initialize full screen mode. Your video card is not supported. Trying to run in a window.",
          win32::MB_OK);
  } else {
    if (!quiet) Box(main, "Failed to initialize windowed mode. Trying full screen.", win32::MB_OK);
    SetDisplay(width, height, true, true, false, false);
  }
  EndFallback();
}

// A fallback is under way only during its own set-up: one that ended without
// a display (marked broken, the application went inactive) must not make a
// later, passing failure look like a failed fallback, which is fatal.
void TDxDisplayHandler::EndFallback() { mData->state.mFallback = false; }

// For example, an unembedded 816x639 window left at 0,0 on a 1920x1080 monitor moves to (1920 -
// 816) / 2 = 552 and (1080 - 639) / 2 = 220. A window larger than the monitor stays where it is.
void TDxDisplayHandler::FinishSetDisplay(bool fullScreen, bool embedded) {
  TPlatformData* d = mData;
  TDXContext* context = d->device.mContext;
  TPlatformRecord* rec = PlatformRecord();
  d->state.mFallback = false;
  if (!embedded) {
    HWND main = rec->mainWindow;
    RECT r{};
    win32::GetWindowRect(main, &r);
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
  d->device.mDirectDraw = context->GetDirectDraw();
  d->device.mPrimary = context->GetFrontBuffer();
  d->device.mDevice = context->GetDevice();
  D3DDEVICEDESC7 caps{};
  d->device.mDevice->GetCaps(&caps);
  d->device.mSeparateTextureMemories = (caps.dwDevCaps & D3DDEVCAPS_SEPARATETEXTUREMEMORIES) != 0;
  d->device.mNoSpecular = !(caps.dpcTriCaps.dwShadeCaps & D3DPSHADECAPS_SPECULARGOURAUDRGB);
  // Textures are treated as square-only when the device says so, or when its maximum aspect ratio
  // is below 64.
  d->device.mSquareTexturesOnly =
      (caps.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) || caps.dwMaxTextureAspectRatio < 64;
  IDirectDrawSurface7* target = nullptr;
  // The reference from GetRenderTarget is dropped at once, so both target fields are non-owning
  // copies of the context's surface, or null if the call failed.
  if (SUCCEEDED(d->device.mDevice->GetRenderTarget(&target)) && target) target->Release();  // the context holds it
  d->device.mRenderTarget = d->device.mScreenTarget = target;
  ApplyDefaultState();
  TDxTextureData::ForgetCachedFormat();  // chosen again for this device
  TAssetManager* assets = PlatformAssetManager();
  TWindowManagerLink* manager = GetWindowManagerLink();
  // Presents only when assets are loaded and no movie is playing.
  if (assets && assets->Count() > 0 && manager && !manager->IsMoviePlaying()) context->Present();
  // IsReady marks the display broken if any device object is missing; the default matrices, light
  // and material are then never set.
  if (!IsReady()) return;
  TMat4 identity;
  SetWorldMatrix(identity);
  SetViewMatrix(identity);
  SetPerspective(0.1f, 1000.0f, 0.7853982f, 0.0f);
  SetAmbientLight(TColor{1, 1, 1, 1});
  D3DMATERIAL7 material{};
  material.diffuse = {1, 1, 1, 1};
  material.ambient = {0.5f, 0.5f, 0.5f, 1};
  material.specular = {1, 1, 1, 1};
  material.emissive = {0, 0, 0, 1};
  material.power = 1;
  SetMaterial(material);
  if (!d->state.mEverReady && !context->HasCursorImage()) {
    // The first display shows the built-in cursor until the game sets one.
    if (TPlatform* platform = TPlatform::GetInstance()) platform->SetCursor(TTexturePtr(), 2, 2, false);
  }
  // Only the first successful display can install the built-in cursor; later ones leave the game's
  // cursor alone.
  d->state.mEverReady = true;
  RestoreAssets();
  if (manager) manager->Invalidate();
  if (fullScreen) d->state.mWasFullScreen = true;
  DWORD frequency = 0;
  d->device.mDirectDraw->GetMonitorFrequency(&frequency);
  char text[16];
  std::snprintf(text, sizeof(text), "%d", static_cast<int>(frequency));
  SetConfig("monitorfrequency", text);
  d->device.mDisplayDepth = static_cast<int>(context->GetDisplayModeDesc().ddpfPixelFormat.dwRGBBitCount);
  // Set last, so the cursor thread sees the display as ready only after every field above is
  // filled in.
  d->state.mReady = true;
}
