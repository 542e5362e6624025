// The display handler's frame cycle: beginning and ending frames on the
// device, presenting them, and getting the display back after DirectDraw
// lost its surfaces. Nothing draws while the display is broken; every lost
// surface is either restored at once or leaves DirectX marked broken so the
// event pump restores it on its next turn.
#include "engine/graphics/display/dxcontext.h"
#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/display/platformlinks.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/dxerror.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/platform/windowmanagerlink.h"

using namespace dx;

namespace {

// Runs each frame as BeginDraw then EndDraw, which share the device, the buffers and the flags in
// mData->state. BeginDraw skips the frame on a missing or broken device, a lost buffer or a
// pending flip; otherwise it opens a scene and counts it, and EndDraw closes and presents it.
// Losses go either to Restore or to MarkBroken for the pump. Restore, kept from nesting by
// mInRestore, restores surfaces in place only after three working frames and otherwise rebuilds
// through SetDisplay. kFile labels this file's DirectX error reports.
constexpr const char* kFile = "dxdisplayhandler";

bool IsActive() {
  TPlatformRecord* rec = PlatformRecord();
  return rec && rec->active;
}

// A buffer the device does not have counts as lost.
bool IsLostBuffer(IDirectDrawSurface7* buffer) { return !buffer || FAILED(buffer->IsLost()); }

}  // namespace

// False means the frame was skipped and nothing may be drawn; true leaves a scene open that the
// caller must close with EndDraw.
bool TDxDisplayHandler::BeginDraw(bool prepareScreen) {
  TPlatformData* d = mData;
  TDXContext* context = d->device.mContext;
  if (!d->device.mDevice || d->state.mBroken) return false;
  IDirectDrawSurface7* front = context->GetFrontBuffer();
  IDirectDrawSurface7* back = context->GetBackBuffer();
  // A lost front buffer is marked broken only while the program is in the foreground; in the
  // background the frame is just skipped and the broken flag is left alone.
  if (IsLostBuffer(front)) {
    TPlatform* platform = TPlatform::GetInstance();
    if (platform && platform->IsForeground()) MarkBroken();
    return false;
  }
  if (IsLostBuffer(back)) return false;
  HRESULT hr = front->GetFlipStatus(DDGFS_ISFLIPDONE);
  if (hr == DDERR_WASSTILLDRAWING) return false;  // drawn on a later turn
  if (FAILED(hr)) ReportDxError(hr, kFile, 601);
  if (prepareScreen && FAILED(context->PrepareBackBuffer())) {
    MarkBroken();
    return false;
  }
  hr = d->device.mDevice->BeginScene();
  // Inside a restore, calling Restore again would only nest, so the loss is just marked. Otherwise
  // the surfaces are restored and BeginScene gets exactly one retry, whose failure is reported and
  // marked broken.
  if (hr == DDERR_SURFACELOST) {
    LogPrintf("TRenderer::BeginDraw: DDERR_SURFACELOST on BeginScene");
    if (d->state.mInRestore) {
      MarkBroken();
      return false;
    }
    Restore();
    if (d->state.mBroken || !d->device.mDevice) {
      d->state.mInScene = false;
      return false;
    }
    hr = d->device.mDevice->BeginScene();
    if (FAILED(hr)) {
      ReportDxError(hr, kFile, 602);
      MarkBroken();
      d->state.mInScene = false;
      return false;
    }
  } else if (FAILED(hr)) {
    ReportDxError(hr, kFile, 603);
    d->state.mInScene = false;
    return false;
  }
  // Counts successful scene begins since the last set-up or in-place restore; Restore rebuilds
  // instead of restoring while this is below three.
  ++d->state.mWorkingCount;
  // The viewport is widened to the whole target area for the depth clear and then set back to the
  // game's viewport.
  ApplyViewportRect(d->rects.mTargetArea);
  context->ClearDepth(D3DCLEAR_ZBUFFER);
  ApplyViewportRect(d->rects.mViewport);
  d->state.mInScene = true;
  return true;
}

bool TDxDisplayHandler::IsDeviceLost() {
  TPlatformData* d = mData;
  if (!d->device.mDevice || d->state.mBroken) return true;
  return IsLostBuffer(d->device.mContext->GetFrontBuffer()) || IsLostBuffer(d->device.mContext->GetBackBuffer());
}

void TDxDisplayHandler::EndDraw(bool present) {
  TPlatformData* d = mData;
  if (!d->state.mInScene) return;
  // Cleared before anything can fail, so a failing EndScene or present never leaves a scene
  // counted as open.
  d->state.mInScene = false;
  if (!d->device.mDevice) return;
  HRESULT hr = d->device.mDevice->EndScene();
  if (hr == D3DERR_SCENE_END_FAILED) {
    MarkBroken();
    return;
  }
  if (FAILED(hr)) ReportDxError(hr, kFile, 604);
  TWindowManagerLink* manager = GetWindowManagerLink();
  // No present while a movie plays or after a failed EndScene; hr then keeps EndScene's answer, so
  // a failed EndScene still reaches the restore below.
  if (present && SUCCEEDED(hr) && !(manager && manager->IsMoviePlaying())) hr = d->device.mContext->Present();
  if (hr == DDERR_SURFACELOST) {
    LogPrintf("TPlatform::EndDraw: DDERR_SURFACELOST on UpdateFrame or EndScene");
    Restore();
  } else if (FAILED(hr)) {
    ReportDxError(hr, kFile, 605);
    LogPrintf("TPlatform::EndDraw: Unexpected error (see above) on UpdateFrame or EndScene");
    Restore();
  }
}

void TDxDisplayHandler::SetVSync(bool on) {
  if (mData->device.mContext) mData->device.mContext->mVSync = on;
}

// Full screen asks the back buffer for its flip status, windowed for its blit status; any answer
// but still-drawing, errors included, counts as done.
bool TDxDisplayHandler::IsPresentDone() {
  TDXContext* context = mData->device.mContext;
  if (!context || !context->GetBackBuffer()) return false;
  IDirectDrawSurface7* back = context->GetBackBuffer();
  HRESULT hr = mData->state.mFullScreen ? back->GetFlipStatus(DDGFS_ISFLIPDONE) : back->GetBltStatus(DDGBS_ISBLTDONE);
  return hr != DDERR_WASSTILLDRAWING;
}

void TDxDisplayHandler::WaitForFlip() {
  IDirectDrawSurface7* front = mData->device.mContext ? mData->device.mContext->GetFrontBuffer() : nullptr;
  if (!front) return;
  while (front->GetFlipStatus(DDGFS_ISFLIPDONE) == DDERR_WASSTILLDRAWING) TPlatform::Sleep(1);
}

// Answers true when the display must be rebuilt; false when Restore returns
// and the pump tries again later.
bool TDxDisplayHandler::WaitForCooperation(HRESULT hr) {
  // Up to five passes, each sleeping 100 ms. An inactive program or another exclusive owner ends
  // the wait with false, and a lost exclusive mode is retried with SetCooperativeLevel; for
  // example, five failed retries take 500 ms and return false.
  if (hr == DDERR_WRONGMODE) return true;  // the display mode changed
  for (int pass = 0; pass < 5; ++pass) {
    if (!IsActive()) return false;
    TPlatform::Sleep(100);
    if (hr == DDERR_EXCLUSIVEMODEALREADYSET) return false;  // another program owns the screen
    if (hr == DDERR_NOEXCLUSIVEMODE) {
      TPlatformRecord* rec = PlatformRecord();
      hr = mData->device.mDirectDraw->SetCooperativeLevel(rec ? rec->mainWindow : nullptr,
                                                   DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    }
    if (hr == DDERR_WRONGMODE) return true;
    if (pass == 4 || FAILED(hr)) continue;
    if (hr != DD_OK) ReportDxError(hr, kFile, 606);
    LogPrintf("Restore: Test Cooperative level failed. Calling SetDisplay");
    return true;
  }
  return false;
}

void TDxDisplayHandler::Restore() {
  TPlatformData* d = mData;
  // A nested call marks broken and leaves mInRestore set for the outer call to clear.
  if (d->state.mInRestore) {
    MarkBroken();
    TPlatform::Sleep(50);
    return;
  }
  d->state.mInRestore = true;
  int width = d->rects.mTargetArea.Width(), height = d->rects.mTargetArea.Height();
  bool full = d->state.mFullScreen;
  TPlatformRecord* rec = PlatformRecord();
  if (rec && rec->hiddenFromFullScreen) {
    TPlatform::Sleep(100);
    d->state.mInRestore = false;
    return;
  }
  // Assets are released before every path below, whether the surfaces are restored in place or the
  // display is rebuilt.
  if (TAssetManager* assets = PlatformAssetManager()) assets->ReleaseAll();
  if (!d->device.mDirectDraw || d->state.mReconfigure) {
    LogPrintf("TPlatformData::Restore: mDirectDraw NULL. Calling SetDisplay()");
    SetDisplay(width, height, full, true, true, false);
    d->state.mInRestore = false;
    return;
  }
  HRESULT first = d->device.mDirectDraw->TestCooperativeLevel();
  if (FAILED(first)) {
    if (WaitForCooperation(first)) SetDisplay(width, height, full, true, false, false);
    d->state.mInRestore = false;
    return;
  }
  // With fewer than three working frames (for example one frame after a set-up), an active program
  // rebuilds the display and an inactive one stays broken for the pump.
  if (d->state.mWorkingCount < 3) {
    if (!IsActive()) {
      MarkBroken();
    } else {
      LogPrintf("TPlatformData::Restore: Working count too small (%d). Calling SetDisplay()",
                static_cast<int>(d->state.mWorkingCount));
      SetDisplay(width, height, full, true, false, false);
    }
    d->state.mInRestore = false;
    return;
  }
  d->state.mWorkingCount = 0;
  d->state.mBroken = false;
  SetConfig("dxbroken", "0");
  HRESULT hr = d->device.mDirectDraw->RestoreAllSurfaces();
  if (SUCCEEDED(hr)) {
    RestoreAssets();
    if (TWindowManagerLink* manager = GetWindowManagerLink()) manager->Invalidate();
  } else {
    if (hr == DDERR_WRONGMODE) {
      LogPrintf("Restore: RestoreAllSurfaces resulted in DDERR_WRONGMODE. Calling SetDisplay.");
    } else {
      LogPrintf("RestoreAllSurfaces failed!\n");
      ReportDxError(hr, kFile, 607);
    }
    SetDisplay(width, height, full, true, false, false);
  }
  d->state.mInRestore = false;
}
