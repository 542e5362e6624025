// The display handler's record, grouped by what the fields are: the device
// and what it can do, the rectangles that decide where drawing lands, the
// flags of the display's state machine (ready, broken, fatal, low-memory
// video), the render hints, the device state last set, and the open
// render-target block.
#pragma once

#include <boost/shared_ptr.hpp>
#include <atomic>
#include <cstdint>
#include <list>

#include "engine/platform/matrix.h"
#include "engine/platform/rect.h"
#include "oslayer/directx/d3d.h"

class TDXContext;
class TTexture;

// The current device, rebuilt by every display set-up.
struct TDisplayDevice {
  dx::IDirectDraw7* mDirectDraw = nullptr;
  dx::IDirectDrawSurface7* mPrimary = nullptr;
  dx::IDirect3DDevice7* mDevice = nullptr;
  TDXContext* mContext = nullptr;  // owned
  dx::IDirectDrawSurface7* mRenderTarget = nullptr;
  dx::IDirectDrawSurface7* mScreenTarget = nullptr;  // the back buffer, kept while rendering into textures
  // What the device and the display mode offer, read at set-up.
  int mDisplayDepth = 0;
  bool mSeparateTextureMemories = false;
  bool mNoSpecular = false;
  bool mSquareTexturesOnly = false;
};

// Where drawing lands, in viewport units.
struct TDisplayRects {
  std::list<TRect> mViewportStack;  // most recent first
  TRect mViewport;
  TRect mTargetArea;  // the current render surface, (0,0,w,h)
  TRect mClipRect;
  TRect mTargetRect;  // the viewport in force when a render-target block began
};

// The display's state machine.
struct TDisplayState {
  bool mFullScreen = false;
  // Read by the cursor thread, which does not take the display's lock.
  std::atomic<bool> mReady{false};
  std::atomic<bool> mBroken{false};
  bool mReconfigure = false;  // video memory ran out: the next set-up says so
  bool mFallback = false;
  bool mFatal = false;
  uint32_t mWorkingCount = 0;  // frames begun since the last set-up or restore
  uint32_t mBrokenTime = 0;
  bool mMarkedBroken = false;  // mBrokenTime holds a mark
  bool mEverReady = false;     // a set-up has completed once
  bool mWasFullScreen = false;
  bool mLowMemoryVideo = false;
  bool mInSetDisplay = false;
  bool mInRestore = false;
  bool mInScene = false;
};

// The render hints set by name.
struct TDisplayHints {
  bool mAntialias = false;
  bool mHintAntialias = false;
  bool mNewSubtractive = false;
  bool mNewRenderBlend = false;
};

// The device state last set: blending, depth, texture and projection.
struct TDisplayRenderState {
  int mBlendKind = -1;
  bool mZWrite = false;
  bool mZEnable = false;
  // Whether a texture is bound to stage 0 (the stage set-up depends on it).
  bool mTextureBound = false;
  bool mProjectionDirty = true;
  TMat4 mProjection;
  float mNearPlane = 0.1f;
  float mFarPlane = 1000.0f;
  bool mCalibrated = false;
  float mPixelOffset = -0.5f;
};

// The open render-target block: its mode, and its texture or the texture's
// surface and size.
struct TDisplayTargetBlock {
  int mTargetMode = 0;
  boost::shared_ptr<TTexture> mTargetTexture;
  dx::IDirectDrawSurface7* mTargetSurface = nullptr;
  int mTargetWidth = 0;
  int mTargetHeight = 0;
};

struct TPlatformData {
  TPlatformData() = default;
  ~TPlatformData();
  TPlatformData(const TPlatformData&) = delete;
  TPlatformData& operator=(const TPlatformData&) = delete;

  TDisplayDevice device;
  TDisplayRects rects;
  TDisplayState state;
  TDisplayHints hints;
  TDisplayRenderState render;
  TDisplayTargetBlock block;
};
