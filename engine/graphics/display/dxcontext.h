// Everything that exists per display set-up: the display (DirectDraw and the
// front and back buffers), Direct3D with the chosen device and its depth
// buffer, the desktop's mode, and the flags that tell the display handler
// which message and fallback apply when a set-up fails.
#pragma once

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "engine/graphics/display/display.h"
#include "engine/platform/rect.h"
#include "oslayer/directx/d3d.h"
#include "oslayer/win32/types.h"

class TTexture;
class MouseTextureListener;

class TDXContext {
 public:
  TDXContext();
  virtual ~TDXContext();
  TDXContext(const TDXContext&) = delete;
  TDXContext& operator=(const TDXContext&) = delete;

  // Builds a display; false leaves the flags below for the caller to read.
  // A new display starts without a drawn cursor: the images are set again.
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

  // The engine-drawn cursor. Drawn into every presented frame and, between
  // frames, moved on the front buffer by the cursor thread: the background
  // saved under the old position is put back, the one under the new position
  // saved, and the cursor blended there. The cursor mutex guards all of it.
  bool SetMouseImage(const boost::shared_ptr<TTexture>& image, int hotX, int hotY, bool direct);
  // Draws the cursor at (x, y) in game units relative to the window, or at
  // the mouse position for (-1, -1); a frame draws into the back buffer,
  // anything else onto the front buffer. Answers the position used.
  dx::POINT DrawCursor(int x, int y, bool fromFrame);
  void EraseCursor();
  void EraseCursorFromBackBuffer();
  bool RestoreCursorBackground(const dx::RECT& bounds);
  void ResetCursorState();
  void ShowCursor(bool show);
  bool CreateCursorSurfaces();
  void ReleaseCursorSurfaces();
  // Sets the images again after a device rebuild.
  void RestoreMouseImage();
  void ReadMousePosition();
  bool ShouldDrawCursor(const dx::RECT& bounds, bool explicitPosition);
  // The mouse position read under the mutex.
  dx::POINT GetCursorPosition();
  // Re-reads the window bounds; when they moved the cursor counts as not drawn.
  void UpdateWindowBounds();
  // The Windows cursor shows the direct image (custom cursor setting on, an
  // icon made, a window); otherwise none.
  void ApplySystemCursor();
  bool IsWindowsCursorInUse() const;
  bool HasCursorImage() const { return mStandardImage || mDirectImage; }
  void DetachRestoreTask() { mRestoreTask = nullptr; }

  struct CursorPixel {
    uint16_t red, green, blue;  // pre-multiplied and prepared for the display's format
    uint8_t inverseAlpha;       // 255 - alpha
  };
  struct CursorRun {
    uint16_t x, y;
    std::vector<CursorPixel> pixels;
  };

  MouseTextureListener* mRestoreTask = nullptr;
  int mCursorSlot = 0;
  uint32_t mCursorTime = 0;
  bool mCursorOnBackBuffer = false;
  CSurface* mCursorSurfaces[3] = {};  // save 0, save 1, compose
  bool mCursorDrawn = false;
  bool mCursorNoMemory = false;
  std::atomic<bool> mCursorLost{false};
  bool mCursorRecreate = false;
  dx::POINT mMousePos{-1, -1};
  dx::POINT mLastCursorPos{-1, -1};
  dx::POINT mCursorOffset{0, 0};
  int mCursorWidth = 0;
  int mCursorHeight = 0;
  bool mCursorSeen = false;
  boost::shared_ptr<TTexture> mStandardImage;
  boost::shared_ptr<TTexture> mDirectImage;
  std::vector<CursorRun> mStandardRuns;
  std::vector<CursorRun> mDirectRuns;
  bool mDirectActive = false;
  std::atomic<bool> mCursorShown{true};
  std::atomic<win32::HCURSOR> mSystemCursor{nullptr};
  int mSystemHotX = 0;
  int mSystemHotY = 0;

 private:
  // Builds the runs of an image: colour-keyed (standard) or by its alpha
  // (direct); false when it cannot be locked.
  bool MakeRuns(const boost::shared_ptr<TTexture>& image, bool byAlpha, std::vector<CursorRun>* runs) const;
  bool CreateSystemCursor(const boost::shared_ptr<TTexture>& image, int hotX, int hotY);
  // Where the cursor at `pos` lands on a surface of these bounds and which
  // part of the cursor surfaces that is; false when it is clipped away.
  bool CursorRects(dx::POINT pos, const dx::RECT& bounds, dx::RECT* dest, dx::RECT* source) const;
  // The bounds of a frame: the root window's area, or the back buffer's.
  dx::RECT FrameBounds() const;
  bool IsPresentComplete();
  void BlendRuns();
  void ResetCursorStateLocked();
  // The Windows cursor icon and the restore task go with the context.
  void ReleaseCursor();
  bool LockMouse(win32::DWORD timeoutMs);
  void UnlockMouse();
  bool mInRestoreMouseImage = false;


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
