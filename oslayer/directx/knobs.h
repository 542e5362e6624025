// The machine as the display layer sees it, for tests: display modes, video
// memory, the device and adapter, injected failures and surface loss.
// Production never sets these; the defaults describe a capable machine.
#pragma once

#include <string>
#include <vector>

#include "oslayer/directx/ddraw.h"

namespace dx {

// Calls that can be made to fail.
enum class Call {
  kDirectDrawCreate,
  kSetCooperativeLevel,
  kSetDisplayMode,
  kCreateSurface,
  kCreateTexture,  // texture surfaces, including D3DXCreateTexture
  kCreateDevice,
  kLock,
  kBlt,  // Blt and BltFast
  kGetDC,
  kFlip,
  kBeginScene,
  kEndScene,
  kDrawPrimitive,  // both draw calls
  kSetViewport,
  kSetRenderTarget,
  kCount,
};

// After `skip` successful calls, the next `count` calls (all when count is
// negative) answer `result` and do nothing. Surface calls (Lock, Blt, GetDC,
// Flip) count only on the thread that made the DirectDraw object: the cursor
// thread's calls neither fail nor use the failures up (tests that want its
// calls to fail step the cursor by hand on the main thread).
struct Failure {
  HRESULT result = 0;
  int skip = 0;
  int count = 0;
};

struct DisplayMode {
  int width;
  int height;
  int bitsPerPixel;
  int refreshRate;
};

struct Knobs {
  // Modes DirectDraw lists and accepts; empty means a usual set at 16 and 32 bits.
  std::vector<DisplayMode> displayModes;
  DWORD videoMemoryTotal = 256u << 20;
  // The desktop itself (size, colour depth) is the windowing layer's knob
  // (win32::desktop::Configure). A 16-bit display is R5G6B5, or X1R5G5B5
  // with this set.
  bool desktop555 = false;
  int refreshRate = 60;
  // Adapters DirectDrawEnumerateExA lists: the default one plus this many.
  int secondaryAdapters = 0;

  // The device: a hardware one with transform and lighting unless changed.
  bool hardwareDevice = true;
  bool transformAndLighting = true;
  DWORD maxTextureWidth = 2048;
  DWORD maxTextureHeight = 2048;
  DWORD maxTextureAspectRatio = 2048;
  bool squareTexturesOnly = false;
  bool specularGouraud = true;
  bool separateTextureMemories = false;
  std::string driverName = "qxraster.drv";
  std::string adapterDescription = "Merlafund Software Rasterizer";
  DWORD vendorId = 0x1AF4;
  DWORD deviceId = 0x0010;
  DWORD subSysId = 0;
  DWORD revision = 1;
  // D3DXCreateTexture hands out 16-bit textures for 32-bit requests.
  bool texturesDowngradeTo16 = false;
  // Surfaces asking for DDSCAPS2_HINTANTIALIASING cannot be made
  // (DDERR_INVALIDCAPS).
  bool antialiasingUnsupported = false;

  Failure failures[static_cast<int>(Call::kCount)];
  // Answers of TestCooperativeLevel, one per call, before the usual answer.
  // Only calls on the thread that made the DirectDraw object move on to the
  // next answer; other threads (the cursor's) get the current one.
  std::vector<HRESULT> cooperativeSequence;
  // GetFlipStatus / GetBltStatus answer DDERR_WASSTILLDRAWING this many times
  // (counted on the same thread; other threads see the pending state).
  int flipsStillDrawing = 0;
  int bltsStillDrawing = 0;
  // The surfaces are lost when this many more presents (Flip, or a blit to
  // the primary) have been made; 0 = never.
  int loseAfterPresents = 0;
};

// The knobs in force; tests change them and call ResetKnobs in TearDown.
Knobs& GetKnobs();
void ResetKnobs();

// Marks every surface of every DirectDraw object lost (another program took
// the screen, the mode changed).
void LoseAllSurfaces();

// The application gained or lost the focus. In exclusive full-screen mode
// losing it loses the surfaces, and TestCooperativeLevel answers
// DDERR_NOEXCLUSIVEMODE until it comes back.
void SetApplicationActive(bool active);

}  // namespace dx
