// The display handler's viewport, clip rectangle and projections. All
// rectangles are in game units; an embedded game scales them to device
// pixels when they are applied.
#include <algorithm>
#include <cmath>

#include "engine/graphics/dxdisplayhandler.h"
#include "engine/platform/dxerror.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "oslayer/directx/d3dx.h"

using namespace dx;

namespace {

// The source name that ApplyViewport passes to ReportDxError, so failures here are logged under
// it.
constexpr const char* kFile = "dxdisplayhandler";

// The intersection of three rectangles, taken two at a time.
TRect Overlap(const TRect& a, const TRect& b, const TRect& c) {
  TRect ab, r;
  ab.Intersect(a, b);
  r.Intersect(ab, c);
  return r;
}

}  // namespace

// Clamps r to the target area, scales it to device pixels when the platform gives a scale, and
// sets the device viewport. For example, in a 640x480 area, r = (-10, 20, 700, 500) gives x 0, y
// 20, right 640, bottom 480, and a size of 640x460.
HRESULT TDxDisplayHandler::ApplyViewportRect(const TRect& r) {
  if (!mData->mDevice) return win32::E_POINTER;
  int areaWidth = mData->mTargetArea.Width(), areaHeight = mData->mTargetArea.Height();
  int x = std::max(r.left, 0), y = std::max(r.top, 0);
  // Right and bottom are never left of the origin, so an inverted rectangle gets zero size rather
  // than a negative one.
  int right = std::max(r.right, x), bottom = std::max(r.bottom, y);
  if (x >= areaWidth) x = areaWidth - 1;
  if (y >= areaHeight) y = areaHeight - 1;
  right = std::min(right, areaWidth);
  bottom = std::min(bottom, areaHeight);
  int width = std::max(right - x, 0), height = std::max(bottom - y, 0);
  float scale = 1.0f;
  TPlatform* platform = TPlatform::GetInstance();
  // The conversion to device pixels happens only when the record reports a scale; otherwise game
  // units go to the device unchanged.
  if (platform && platform->GetRecord()->GetViewportScale(&scale)) {
    // Rounds to nearest by adding 0.5 before truncating: at scale 1.5, 3 becomes 5.
    auto scaled = [scale](int v) { return static_cast<int>(static_cast<float>(v) * scale + 0.5f); };
    x = scaled(x);
    y = scaled(y);
    width = scaled(width);
    height = scaled(height);
    if (scale != 0) {
      // Rounding can push the scaled right or bottom edge past the scaled area. When the edge,
      // mapped back to game units, lies beyond the area, the size is recomputed from the rounded
      // area edge.
      if (static_cast<float>(areaWidth) < static_cast<float>(x + width) / scale) width = scaled(areaWidth) - x;
      if (static_cast<float>(areaHeight) < static_cast<float>(y + height) / scale) height = scaled(areaHeight) - y;
    }
  }
  // A viewport past the surface's last row or column keeps its origin there
  // with no size; negative values never reach the device.
  D3DVIEWPORT7 vp{static_cast<DWORD>(std::max(x, 0)), static_cast<DWORD>(std::max(y, 0)),
                  static_cast<DWORD>(std::max(width, 0)), static_cast<DWORD>(std::max(height, 0)), 0.0f, 1.0f};
  // The device result goes back to the caller; ApplyViewport is the one that reports a failure.
  return mData->mDevice->SetViewport(&vp);
}

// Stores the rectangle and applies it intersected with the clip rectangle. On failure it logs the
// values and puts the stored rectangle back. The projection is marked dirty either way.
void TDxDisplayHandler::SetViewport(int left, int top, int right, int bottom) {
  if (!mData->mDevice) return;
  mData->mProjectionDirty = true;
  TRect previous = mData->mViewport;
  mData->mViewport = TRect(left, top, right, bottom);
  if (!ApplyViewport()) {
    LogPrintf("Bad viewport: %d, %d, %d, %d", left, top, right, bottom);
    mData->mViewport = previous;
  }
  mData->mProjectionDirty = true;
}

// A null pointer skips that output.
void TDxDisplayHandler::GetViewport(int* left, int* top, int* right, int* bottom) const {
  const TRect& v = mData->mViewport;
  if (left) *left = v.left;
  if (top) *top = v.top;
  if (right) *right = v.right;
  if (bottom) *bottom = v.bottom;
}

// Saves the current rectangle at the front, so PopViewport restores in last-in, first-out order.
void TDxDisplayHandler::PushViewport(int left, int top, int right, int bottom) {
  mData->mViewportStack.push_front(mData->mViewport);
  SetViewport(left, top, right, bottom);
}

HRESULT TDxDisplayHandler::PopViewport() {
  // Callers pop only what they pushed; an empty stack leaves things alone.
  if (mData->mViewportStack.empty()) return win32::E_FAIL;
  mData->mViewport = mData->mViewportStack.front();
  mData->mViewportStack.pop_front();
  // The restored rectangle is applied on its own, without intersecting it with the clip rectangle.
  HRESULT hr = ApplyViewportRect(mData->mViewport);
  mData->mProjectionDirty = true;
  return hr;
}

// The clip rectangle is kept even when applying it fails; the result only tells the caller.
bool TDxDisplayHandler::SetClipRect(const TRect& rect) {
  mData->mClipRect = rect;
  mData->mProjectionDirty = true;
  return ApplyViewport();
}

// The device viewport is the overlap of the viewport and the clip rectangle. A failing result is
// reported with this file's name and site number 401.
bool TDxDisplayHandler::ApplyViewport() {
  if (!mData->mDevice) return false;
  TRect r;
  r.Intersect(mData->mViewport, mData->mClipRect);
  HRESULT hr = ApplyViewportRect(r);
  if (FAILED(hr)) {
    ReportDxError(hr, kFile, 401);
    return false;
  }
  return true;
}

// Builds an orthographic projection over the visible overlap, with y growing downward because top
// and bottom are passed swapped. The dx and dy values offset it when the clip rectangle starts
// inside the viewport. For a viewport of (0,0,640,480) and a clip of (100,50,300,250), the edges
// are 100 to 300 and 50 to 250, each less the pixel offset.
TMat4 TDxDisplayHandler::Build2dProjection() const {
  const TPlatformData* d = mData;
  float dx = static_cast<float>(std::max(d->mClipRect.left - d->mViewport.left, 0));
  float dy = static_cast<float>(std::max(d->mClipRect.top - d->mViewport.top, 0));
  TRect r = Overlap(d->mViewport, d->mTargetArea, d->mClipRect);
  float w = static_cast<float>(r.Width()), h = static_cast<float>(r.Height());
  float o = d->mPixelOffset;
  D3DXMATRIX m;
  D3DXMatrixOrthoOffCenter(&m, dx - o, dx + w - o, dy + h - o, dy - o, d->mNearPlane, d->mFarPlane);
  TMat4 out;
  // Copies the D3DX matrix into the engine's type element by element.
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) out.At(row, col) = m.m[row][col];
  return out;
}

// Stores near and far, which Build2dProjection also uses. It then fits the field of view and the
// centre to the visible part of the viewport.
void TDxDisplayHandler::SetPerspective(float nearPlane, float farPlane, float fieldOfView, float aspect) {
  TPlatformData* d = mData;
  if (!d->mDevice) return;
  d->mNearPlane = nearPlane;
  d->mFarPlane = farPlane;
  TRect r = Overlap(d->mViewport, d->mTargetArea, d->mClipRect);
  float vw = static_cast<float>(d->mViewport.Width()), vh = static_cast<float>(d->mViewport.Height());
  // A zero aspect is taken from the overlap as height over width, so 640x480 gives 0.75.
  if (aspect == 0 && r.Width() != 0) aspect = static_cast<float>(r.Height()) / static_cast<float>(r.Width());
  if (vh != 0) {
    float e = static_cast<float>(r.Height()) / vh;
    // Narrows the view by the visible share of the height. Half of 480 visible, with a 90 degree
    // view, gives 2 atan(0.5), about 53.13 degrees.
    if (e != 1) fieldOfView = 2 * std::atan(std::tan(fieldOfView / 2) * e);
  }
  TVec2 shift;
  // Centre shift as the sum of edge differences over the viewport size. Viewport (0,0,640,480)
  // with overlap (0,0,320,480) gives x = (320-640)/640 = -0.5.
  if (vw != 0) shift.x = (r.right - d->mViewport.right) / vw + (r.left - d->mViewport.left) / vw;
  if (vh != 0) shift.y = (r.top - d->mViewport.top) / vh + (r.bottom - d->mViewport.bottom) / vh;
  d->mProjection.SetPerspective(nearPlane, farPlane, fieldOfView, aspect, shift);
  SetProjectionMatrix(d->mProjection);
}
