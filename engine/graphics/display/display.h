// The DirectDraw object and the two surfaces the player sees: a full-screen
// flip chain in an exclusive mode, or a windowed primary with an off-screen
// back buffer and a clipper. Presents frames and makes off-screen surfaces.
#pragma once

#include "engine/graphics/display/surface.h"
#include "oslayer/directx/ddraw.h"

class CDisplay {
 public:
  // Low half of the creation flag word; the high half of a full-screen
  // request carries the number of the adapter to try (0: the default one).
  static constexpr int kFlagEmbedded = 2;  // leave the window's style and size alone
  static constexpr int kFlagAntialias = 4;  // ask for antialiased surfaces

  CDisplay() = default;
  virtual ~CDisplay();
  CDisplay(const CDisplay&) = delete;
  CDisplay& operator=(const CDisplay&) = delete;

  dx::HRESULT CreateFullScreenDisplay(dx::HWND window, int width, int height, int depth, int flags);
  dx::HRESULT CreateWindowedDisplay(dx::HWND window, dx::HWND clipWindow, int width, int height,
                                    bool forceVideoMemory, int flags);
  dx::HRESULT Present();
  void UpdateBounds();
  dx::POINT GetWindowOrigin();
  virtual void ReleaseObjects();
  // A new off-screen surface (default caps DDSCAPS_OFFSCREENPLAIN); on
  // failure *out stays null.
  dx::HRESULT CreateSurface(CSurface** out, int width, int height, const dx::DDPIXELFORMAT* format = nullptr,
                            const dx::DDSCAPS2* caps = nullptr);

  dx::IDirectDraw7* GetDirectDraw() const { return mDirectDraw; }
  dx::IDirectDrawSurface7* GetFrontBuffer() const { return mFrontBuffer; }
  dx::IDirectDrawSurface7* GetBackBuffer() const { return mBackBuffer; }
  dx::HWND GetWindow() const { return mWindow; }
  const dx::RECT& GetBounds() const { return mWindowBounds; }
  bool IsWindowed() const { return mWindowed; }

 private:
  // One full-screen attempt on adapter n; kNoAdapter when the enumeration
  // has no adapter at that position.
  dx::HRESULT TryFullScreen(dx::HWND window, int width, int height, int depth, int flags, int adapter);
  int ChooseDepth(int width, int height, int depth);
  void FitWindow(dx::HWND window, int width, int height);

  dx::IDirectDraw7* mDirectDraw = nullptr;
  dx::IDirectDrawSurface7* mFrontBuffer = nullptr;
  dx::IDirectDrawSurface7* mBackBuffer = nullptr;
  dx::HWND mWindow = nullptr;
  dx::RECT mWindowBounds{};
  bool mWindowed = false;
  bool mEverSucceeded = false;
};
