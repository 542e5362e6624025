// The display handler's record: the current device, the rectangles that
// decide where drawing lands, and the flags of the display's state machine
// (ready, broken, fatal, low-memory video).
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <list>

#include "engine/platform/matrix.h"
#include "engine/platform/rect.h"
#include "oslayer/directx/d3d.h"

class TDXContext;
class TTexture;

struct TPlatformData {
  TPlatformData() = default;
  ~TPlatformData();
  TPlatformData(const TPlatformData&) = delete;
  TPlatformData& operator=(const TPlatformData&) = delete;

  dx::IDirectDraw7* mDirectDraw = nullptr;
  dx::IDirectDrawSurface7* mPrimary = nullptr;
  dx::IDirect3DDevice7* mDevice = nullptr;
  TDXContext* mContext = nullptr;  // owned
  dx::IDirectDrawSurface7* mRenderTarget = nullptr;
  std::list<TRect> mViewportStack;  // most recent first
  TRect mViewport;
  TRect mTargetArea;
  TRect mClipRect;
  TRect mTargetRect;
  dx::IDirectDrawSurface7* mScreenTarget = nullptr;
  bool mFullScreen = false;
  int mBlendKind = -1;
  int mDisplayDepth = 0;
  bool mReady = false;
  bool mBroken = false;
  bool mReconfigure = false;
  bool mZWrite = false;
  bool mZEnable = false;
  int mTargetMode = 0;
  boost::shared_ptr<TTexture> mTargetTexture;
  bool mFallback = false;
  bool mFatal = false;
  bool mSeparateTextureMemories = false;
  bool mNoSpecular = false;
  bool mSquareTexturesOnly = false;
  uint32_t mWorkingCount = 0;
  uint32_t mBrokenTime = 0;
  bool mWasFullScreen = false;
  bool mLowMemoryVideo = false;
  bool mInSetDisplay = false;
  bool mInRestore = false;
  bool mInScene = false;
  bool mProjectionDirty = true;
  TMat4 mProjection;
  float mNearPlane = 0.1f;
  float mFarPlane = 1000.0f;
  bool mAntialias = false;
  bool mHintAntialias = false;
  bool mNewSubtractive = false;
  bool mNewRenderBlend = false;
  bool mCalibrated = false;
  float mPixelOffset = -0.5f;
  // Whether a texture is bound to stage 0 (the stage set-up depends on it).
  bool mTextureBound = false;
  // The surface and size of the open render-target block's texture.
  dx::IDirectDrawSurface7* mTargetSurface = nullptr;
  int mTargetWidth = 0;
  int mTargetHeight = 0;
};
