// Everything that exists per display set-up: the display (DirectDraw and the
// front and back buffers), Direct3D with the chosen device and its depth
// buffer, the desktop's mode, and the flags that tell the display handler
// which message and fallback apply when a set-up fails.
#pragma once

#include "engine/graphics/display.h"
#include "oslayer/directx/d3d.h"

class TDXContext {
 public:
  TDXContext();
  virtual ~TDXContext();
  TDXContext(const TDXContext&) = delete;
  TDXContext& operator=(const TDXContext&) = delete;

  // Builds a display; false leaves the flags below for the caller to read.
  bool Create(dx::HWND window, bool fullScreen, int width, int height, int depth, int flags);
  void Release();
  // Shows the back buffer (a blit in a window, a flip in full screen).
  dx::HRESULT Present();
  // Makes the back buffer ready for a frame of the screen: in full screen a
  // copy of what the front buffer shows, since only changes are redrawn.
  dx::HRESULT PrepareBackBuffer();
  // Device Clear of the whole target: colour 0, depth 1.0, stencil 0.
  void ClearDepth(dx::DWORD flags);

  void SetDesktopMode(int colours, int width, int height);
  void ReadDesktopMode();
  bool IsDesktopTooSmall(int clientWidth, int clientHeight) const;

  dx::IDirectDraw7* GetDirectDraw() const { return mDisplay.GetDirectDraw(); }
  dx::IDirectDrawSurface7* GetFrontBuffer() const { return mDisplay.GetFrontBuffer(); }
  dx::IDirectDrawSurface7* GetBackBuffer() const { return mDisplay.GetBackBuffer(); }
  const dx::DDSURFACEDESC2& GetDisplayModeDesc() const { return mDisplayMode; }
  dx::IDirect3D7* GetDirect3D() const { return mDirect3D; }
  dx::IDirect3DDevice7* GetDevice() const { return mDevice; }
  const dx::D3DDEVICEDESC7& GetDeviceDesc() const { return mDeviceDesc; }
  CDisplay& GetDisplay() { return mDisplay; }
  win32::HANDLE GetMouseMutex() const { return mMouseMutex; }

  dx::HWND mClipWindow = nullptr;
  bool mHardwareDevice = false;
  bool mFewColours = false;
  bool mNoWindowMemory = false;
  bool mForceVideoMemory = false;
  bool mTargets16Fail = false;
  int mDesktopColours = 0;
  int mDesktopWidth = 0;
  int mDesktopHeight = 0;
  bool mVSync = false;
  // The engine cursor's bookkeeping that a display rebuild resets.
  bool mCursorSetUp = false;
  bool mCursorOnBackBuffer = false;

 private:
  bool CreateLocked(dx::HWND window, bool fullScreen, int width, int height, int depth, int flags);
  bool ChooseDevice();
  bool CreateDepthBuffer(bool fullScreen, int width, int height);
  void LogDeviceIdentifier();

  CDisplay mDisplay;
  dx::IDirect3D7* mDirect3D = nullptr;
  dx::IDirect3DDevice7* mDevice = nullptr;
  dx::D3DDEVICEDESC7 mDeviceDesc{};
  dx::DDSURFACEDESC2 mDisplayMode{};
  dx::DDPIXELFORMAT mDepthFormat{};
  win32::HANDLE mMouseMutex = nullptr;
};
