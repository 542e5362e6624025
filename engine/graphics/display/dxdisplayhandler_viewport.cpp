// The display handler's viewport, clip rectangle and projections. All
// rectangles are in game units; an embedded game scales them to device
// pixels when they are applied.
#include <algorithm>
#include <cmath>

#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/platform/dxerror.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "oslayer/directx/d3dx.h"

using namespace dx;

namespace {

constexpr const char* kFile = "dxdisplayhandler";

// The area that lies in the viewport, the target and the clip at once; both projections below are
// sized by it.
TRect Overlap(const TRect& a, const TRect& b, const TRect& c) {
  TRect ab, r;
  ab.Intersect(a, b);
  r.Intersect(ab, c);
  return r;
}

}  // namespace

// Clamps a game-unit rectangle into the target area. The origin is kept at 0 or more and at most
// one short of the far edge, and the far edges lie between the origin and the area size, so an
// inverted rectangle gets zero size. Example on 800x600: {900,700,1000,800} becomes origin
// (799,599) with size 1x1. Returns E_POINTER with no device, else the device's result.
HRESULT TDxDisplayHandler::ApplyViewportRect(const TRect& r) {
  if (!mData->device.mDevice) return win32::E_POINTER;
  int areaWidth = mData->rects.mTargetArea.Width(), areaHeight = mData->rects.mTargetArea.Height();
  int x = std::max(r.left, 0), y = std::max(r.top, 0);
  int right = std::max(r.right, x), bottom = std::max(r.bottom, y);
  if (x >= areaWidth) x = areaWidth - 1;
  if (y >= areaHeight) y = areaHeight - 1;
  right = std::min(right, areaWidth);
  bottom = std::min(bottom, areaHeight);
  int width = std::max(right - x, 0), height = std::max(bottom - y, 0);
  float scale = 1.0f;
  TPlatform* platform = TPlatform::GetInstance();
  if (platform && platform->GetRecord()->GetViewportScale(&scale)) {
    auto scaled = [scale](int v) { return static_cast<int>(static_cast<float>(v) * scale + 0.5f); };
    x = scaled(x);
    y = scaled(y);
    width = scaled(width);
    height = scaled(height);
    // A far edge that lies past the area, measured back in game units, is cut to the scaled edge.
    // Example at scale 0.75 with {2,2,800,600}: x=2 and width trunc(598.5+0.5)=599; 601/0.75≈801.3
    // > 800, so width becomes trunc(600.5)-2 = 598.
    if (scale != 0) {
      if (static_cast<float>(areaWidth) < static_cast<float>(x + width) / scale) width = scaled(areaWidth) - x;
      if (static_cast<float>(areaHeight) < static_cast<float>(y + height) / scale) height = scaled(areaHeight) - y;
    }
  }
  // A viewport past the surface's last row or column keeps its origin there
  // with no size; negative values never reach the device.
  D3DVIEWPORT7 vp{static_cast<DWORD>(std::max(x, 0)), static_cast<DWORD>(std::max(y, 0)),
                  static_cast<DWORD>(std::max(width, 0)), static_cast<DWORD>(std::max(height, 0)), 0.0f, 1.0f};
  return mData->device.mDevice->SetViewport(&vp);
}

// Stores the rectangle unclamped and applies it cut by the clip. If the device refuses, the
// previous rectangle is stored again and the device keeps what it had. With no device nothing is
// stored.
void TDxDisplayHandler::SetViewport(int left, int top, int right, int bottom) {
  if (!mData->device.mDevice) return;
  mData->render.mProjectionDirty = true;
  TRect previous = mData->rects.mViewport;
  mData->rects.mViewport = TRect(left, top, right, bottom);
  if (!ApplyViewport()) {
    LogPrintf("Bad viewport: %d, %d, %d, %d", left, top, right, bottom);
    mData->rects.mViewport = previous;
  }
  mData->render.mProjectionDirty = true;
}

// Gives the stored rectangle as it was set, not the clamped or scaled one the device holds.
void TDxDisplayHandler::GetViewport(int* left, int* top, int* right, int* bottom) const {
  const TRect& v = mData->rects.mViewport;
  if (left) *left = v.left;
  if (top) *top = v.top;
  if (right) *right = v.right;
  if (bottom) *bottom = v.bottom;
}

// The current viewport is saved even when SetViewport stores nothing, so each push needs its pop.
void TDxDisplayHandler::PushViewport(int left, int top, int right, int bottom) {
  mData->rects.mViewportStack.push_front(mData->rects.mViewport);
  SetViewport(left, top, right, bottom);
}

// Applies the restored viewport without the clip rectangle, unlike SetViewport; the next
// SetClipRect or SetViewport brings the clip back.
HRESULT TDxDisplayHandler::PopViewport() {
  // Callers pop only what they pushed; an empty stack leaves things alone.
  if (mData->rects.mViewportStack.empty()) return win32::E_FAIL;
  mData->rects.mViewport = mData->rects.mViewportStack.front();
  mData->rects.mViewportStack.pop_front();
  HRESULT hr = ApplyViewportRect(mData->rects.mViewport);
  mData->render.mProjectionDirty = true;
  return hr;
}

bool TDxDisplayHandler::SetClipRect(const TRect& rect) {
  mData->rects.mClipRect = rect;
  mData->render.mProjectionDirty = true;
  return ApplyViewport();
}

// The device gets the stored viewport cut by the clip, and the stored viewport itself is left
// unchanged. A refusal is reported and gives false.
bool TDxDisplayHandler::ApplyViewport() {
  if (!mData->device.mDevice) return false;
  TRect r;
  r.Intersect(mData->rects.mViewport, mData->rects.mClipRect);
  HRESULT hr = ApplyViewportRect(r);
  if (FAILED(hr)) {
    ReportDxError(hr, kFile, 401);
    return false;
  }
  return true;
}

// Works in game units relative to the viewport. The left and top edges sit at how far the clip
// cuts in (dx, dy), the size is Overlap's, and all of it is moved by the pixel offset. Top is
// below bottom in value, so y grows downwards. Example: viewport {100,50,300,250}, clip
// {110,70,800,600} and offset -0.5 give x 10.5..200.5 and y 20.5..200.5.
TMat4 TDxDisplayHandler::Build2dProjection() const {
  const TPlatformData* d = mData;
  float dx = static_cast<float>(std::max(d->rects.mClipRect.left - d->rects.mViewport.left, 0));
  float dy = static_cast<float>(std::max(d->rects.mClipRect.top - d->rects.mViewport.top, 0));
  TRect r = Overlap(d->rects.mViewport, d->rects.mTargetArea, d->rects.mClipRect);
  float w = static_cast<float>(r.Width()), h = static_cast<float>(r.Height());
  float o = d->render.mPixelOffset;
  D3DXMATRIX m;
  D3DXMatrixOrthoOffCenter(&m, dx - o, dx + w - o, dy + h - o, dy - o, d->render.mNearPlane, d->render.mFarPlane);
  TMat4 out;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) out.At(row, col) = m.m[row][col];
  return out;
}

// An aspect of 0 means overlap height over width. The field of view narrows by e = overlap height
// / viewport height, and the centre shifts by each side's cut over the viewport size. Example with
// 800x600 and clip {200,0,800,450}: e = 0.75, shift.x = 200/800 = 0.25, shift.y = (450-600)/600 =
// -0.25. Near and far are kept for Build2dProjection.
void TDxDisplayHandler::SetPerspective(float nearPlane, float farPlane, float fieldOfView, float aspect) {
  TPlatformData* d = mData;
  if (!d->device.mDevice) return;
  d->render.mNearPlane = nearPlane;
  d->render.mFarPlane = farPlane;
  TRect r = Overlap(d->rects.mViewport, d->rects.mTargetArea, d->rects.mClipRect);
  float vw = static_cast<float>(d->rects.mViewport.Width()), vh = static_cast<float>(d->rects.mViewport.Height());
  if (aspect == 0 && r.Width() != 0) aspect = static_cast<float>(r.Height()) / static_cast<float>(r.Width());
  if (vh != 0) {
    float e = static_cast<float>(r.Height()) / vh;
    if (e != 1) fieldOfView = 2 * std::atan(std::tan(fieldOfView / 2) * e);
  }
  TVec2 shift;
  if (vw != 0) shift.x = (r.right - d->rects.mViewport.right) / vw + (r.left - d->rects.mViewport.left) / vw;
  if (vh != 0) shift.y = (r.top - d->rects.mViewport.top) / vh + (r.bottom - d->rects.mViewport.bottom) / vh;
  d->render.mProjection.SetPerspective(nearPlane, farPlane, fieldOfView, aspect, shift);
  SetProjectionMatrix(d->render.mProjection);
}
