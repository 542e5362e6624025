// The display stand-in's demo: a window whose back buffer the Direct3D device
// fills with textured, tinted and blended quads and a few lines, presented
// to the primary surface as the engine presents a windowed frame.
#pragma once

#include <cstdint>

#include "oslayer/directx/d3d.h"

namespace dxdemo {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;

// Colours the scene uses (0xAARRGGBB), so that a test can work out pixels.
inline constexpr uint32_t kCheckA = 0xFF203060;
inline constexpr uint32_t kCheckB = 0xFF304878;
inline constexpr uint32_t kTints[3] = {0xFFFF4040, 0xFF40FF40, 0xFF4040FF};
inline constexpr uint32_t kPanel = 0xFF806040;       // opaque panel under the blended square
inline constexpr uint32_t kGlassTint = 0x80FFFFFF;   // half-transparent white square over it
inline constexpr uint32_t kGlowTint = 0x400000FF;    // added onto black
inline constexpr uint32_t kLineColour = 0xFFFFFF00;

// Where the parts are (pixel rectangles, right and bottom exclusive).
inline constexpr int kTintX[3] = {40, 140, 240};
inline constexpr int kTintY = 40;
inline constexpr int kTintSize = 80;
inline constexpr int kPanelX = 380, kPanelY = 40, kPanelSize = 120;
inline constexpr int kGlassX = 420, kGlassY = 80, kGlassSize = 120;
inline constexpr int kBlackX = 40, kBlackY = 200, kBlackSize = 100;
inline constexpr int kGlowX = 60, kGlowY = 220, kGlowSize = 60;
inline constexpr int kLineY = 420;

class DemoScene {
 public:
  DemoScene() = default;
  ~DemoScene();
  DemoScene(const DemoScene&) = delete;
  DemoScene& operator=(const DemoScene&) = delete;

  // Sets up DirectDraw for `window` (windowed), the back buffer and the
  // device; false with a message on stderr when something fails.
  bool Create(win32::HWND window);
  // Draws frame number `frame` (the sprites turn with it) into the back buffer.
  bool Draw(int frame);
  // Shows the back buffer in the window's client area at `client` (screen
  // coordinates), as a windowed present does.
  bool Present(const win32::RECT& client);

 private:
  dx::IDirectDrawSurface7* MakeTexture(int width, int height, uint32_t (*texel)(int x, int y));
  void Quad(float x, float y, float w, float h, uint32_t tint, float u1 = 1, float v1 = 1, float angle = 0);
  void SetBlend(bool on, dx::D3DBLEND source, dx::D3DBLEND dest);

  dx::IDirectDraw7* mDirectDraw = nullptr;
  dx::IDirectDrawSurface7* mPrimary = nullptr;
  dx::IDirectDrawSurface7* mBack = nullptr;
  dx::IDirect3D7* mDirect3D = nullptr;
  dx::IDirect3DDevice7* mDevice = nullptr;
  dx::IDirectDrawSurface7* mChecker = nullptr;
  dx::IDirectDrawSurface7* mWhite = nullptr;
  dx::IDirectDrawSurface7* mSprite = nullptr;
};

}  // namespace dxdemo
