// The engine's only user of DirectDraw and Direct3D: chooses window or full
// screen, builds the device through TDXContext, falls back between the two
// with explanatory boxes, and keeps the device-wide state (ready, broken,
// low-memory video) the rest of the graphics code consults.
#pragma once

#include <boost/shared_ptr.hpp>

#include "engine/graphics/display/platformdata.h"
#include "engine/graphics/display/rendererlink.h"
#include "engine/platform/color.h"
#include "engine/platform/matrix.h"
#include "engine/platform/rect.h"
#include "engine/platform/str.h"

class TTextureData;

class TDxDisplayHandler {
 public:
  // Blend kinds: the renderer's blend modes, also those of draw specs and
  // particle scripts.
  static constexpr int kBlendNormal = 0;
  static constexpr int kBlendOpaque = 1;  // blending off
  static constexpr int kBlendAdditive = 2;
  static constexpr int kBlendSubtractive = 3;
  static constexpr int kBlendMultiply = 4;
  // The render-target mode whose drawing writes alpha into the colours.
  static constexpr int kTargetAlphaPass = 4;
  // Texture filtering (other values change nothing), per-coordinate
  // addressing (others clamp), culling (others cull nothing) and shading
  // (others are flat).
  static constexpr int kFilterPoint = 0;
  static constexpr int kFilterLinear = 1;
  static constexpr int kAddressWrap = 1;
  static constexpr int kAddressMirror = 2;
  static constexpr int kAddressClamp = 3;
  static constexpr int kCullNone = 1;
  static constexpr int kCullClockwise = 2;
  static constexpr int kCullCounterClockwise = 3;
  static constexpr int kShadeFlat = 1;
  static constexpr int kShadeGouraud = 2;

  // Makes the one handler (D3DX up, record filled, memory note read).
  static TDxDisplayHandler* Create();
  // Tears the one handler down; Instance() answers null afterwards.
  static void Destroy();
  static TDxDisplayHandler* Instance();
  // How the program ends after a fatal display message; tests replace it.
  // The default is the run-time library's exit.
  static void SetExitFunction(void (*exitFunction)(int code));

  // The renderer front end above registers itself (null: none).
  static void SetRendererLink(TRendererLink* link);
  static TRendererLink* GetRendererLink();

  TPlatformData* GetData() const { return mData; }
  TDXContext* GetContext() const { return mData->device.mContext; }

  void Init();
  void SetDisplay(int width, int height, bool fullScreen, bool force, bool quiet, bool embedded);
  bool SetFullScreen(bool full);
  bool IsFullScreen() const { return mData->state.mFullScreen; }
  bool IsReady();
  bool IsDisplayUsable() const;
  void MarkBroken();
  void MarkBrokenThrottled();
  void OnOutOfVideoMemory();
  void RestoreAssets();
  void UpdateDesktopMode();
  void GetTargetInfo(int* width, int* height, bool* fullScreen) const;
  void FlipToGDISurface();
  // A new, empty texture store (textures reach it through the platform
  // record, which the handler's constructor hooks up).
  static TTextureData* CreateTextureData();

  // Frames and restore.
  bool BeginDraw(bool prepareScreen);
  void EndDraw(bool present);
  // Whether the device cannot draw until the pump has restored it: none, marked
  // broken, or its front or back buffer lost (another program, a mode change or
  // a focus loss took the screen). A draw refused then is waiting, not failing.
  bool IsDeviceLost();
  void Restore();
  void ResetWorkingCount() { mData->state.mWorkingCount = 0; }
  // Windowed presents wait for the vertical blank (the setting "vsync").
  void SetVSync(bool on);
  bool IsPresentDone();
  void WaitForFlip();

  // Render targets and fills. A block renders into the back buffer's
  // top-left corner at the texture's size and copies the result into the
  // texture's surface when it ends; `width` and `height` are the texture's
  // image size.
  bool BeginRenderTarget(dx::IDirectDrawSurface7* texture, int width, int height, int mode);
  void EndRenderTarget();
  // Fills a rectangle of the screen (target null: a quad while a frame is
  // open, else a colour fill clipped to the clip rectangle) or of a texture
  // surface of the given image size.
  void FillRect(const TRect& rect, const TColor& colour, dx::IDirectDrawSurface7* target = nullptr,
                int targetWidth = 0, int targetHeight = 0);
  bool SetRenderTarget(dx::IDirectDrawSurface7* from, dx::IDirectDrawSurface7* to);
  void MakeTextureOpaque(dx::IDirectDrawSurface7* texture);
  void CopyBackBufferToTexture(dx::IDirectDrawSurface7* texture, const TRect& r);
  void CopyBackBufferAlphaToTexture(dx::IDirectDrawSurface7* texture, int width, int height);

  // Device state (render states, blending, lights, transforms).
  void ApplyDefaultState();
  void SetZEnable(bool on);
  void SetZWrite(bool on);
  void SetAmbientLight(const TColor& colour);
  void SetMaterial(const dx::D3DMATERIAL7& material);
  void SetWorldMatrix(const TMat4& matrix);
  void SetViewMatrix(const TMat4& matrix);
  void SetProjectionMatrix(const TMat4& matrix);
  bool Begin2d();
  void End2d();
  bool Begin3d();
  void SetBlendMode(int kind);
  void SetTextureStages(int kind);
  // Binds a texture surface to stage 0 (null: none) and re-derives the
  // stages for the current blend kind.
  void SetTextureSurface(dx::IDirectDrawSurface7* surface);
  void SetTextureFilter(int mode);
  void SetTextureAddressing(int u, int v);
  void SetCullMode(int mode);
  void SetShadeMode(int mode);
  void SetHint(TStr name, TStr value);
  TStr GetHint(TStr name) const;
  // Vertex kinds 1 and 2 are lit vertices, 3 pre-transformed ones, any other
  // plain vertices with normals; `vertices` holds `count` of them.
  void DrawVertices(int primitiveType, int kind, void* vertices, int count);
  void DrawIndexedVertices(int primitiveType, int kind, void* vertices, int count, uint16_t* indices,
                           int indexCount);
  dx::DWORD PrepareVertexFormat(int kind);
  // Finds, once per run, the sub-pixel offset at which this device maps
  // texels exactly onto pixels (-0.5 when none qualifies).
  void CalibratePixelOffset();
  // An open render-target block of the alpha-pass mode writes alpha into
  // the colours.
  bool IsAlphaPass() const;

  // The engine-drawn cursor (forwarded to the context). Positions are in
  // game units relative to the window; (-1, -1) means the mouse position.
  bool SetCursorImage(const boost::shared_ptr<TTexture>& image, int hotX, int hotY, bool direct);
  dx::POINT UpdateCursor(int x, int y);
  dx::POINT GetCursorPosition();
  void EraseCursor();
  void ResetCursor();
  void UpdateWindowBounds();
  void ShowCursor(bool show);
  void ApplySystemCursor();
  dx::POINT GetWindowOrigin();

  // Viewports, clipping and projections (in game units).
  void SetViewport(int left, int top, int right, int bottom);
  void GetViewport(int* left, int* top, int* right, int* bottom) const;
  void PushViewport(int left, int top, int right, int bottom);
  dx::HRESULT PopViewport();
  bool SetClipRect(const TRect& rect);
  bool ApplyViewport();
  void SetPerspective(float nearPlane, float farPlane, float fieldOfView, float aspect);
  // The 2D projection for the current viewport, clip and pixel offset.
  TMat4 Build2dProjection() const;

 private:
  TDxDisplayHandler();
  ~TDxDisplayHandler();
  TDxDisplayHandler(const TDxDisplayHandler&) = delete;
  TDxDisplayHandler& operator=(const TDxDisplayHandler&) = delete;

  void ReadMemoryNote();
  void SetDisplayLocked(int width, int height, bool fullScreen, bool force, bool quiet, bool embedded,
                        bool wasReady);
  bool PlaceInHost(bool fullScreen, bool* embedded);
  bool CheckWindowRequest(int width, int height, bool* fullScreen);
  void FailSetDisplay(int width, int height, bool fullScreen, bool quiet);
  void FinishSetDisplay(bool fullScreen, bool embedded);
  void EndFallback();
  // The viewport rule: r clamped to the surface area and scaled to device
  // pixels when embedded; false when the device refuses it.
  dx::HRESULT ApplyViewportRect(const TRect& r);
  void FillBlit(const TRect& rect, const TColor& colour, dx::IDirectDrawSurface7* target, int targetWidth,
                int targetHeight);
  void FillQuad(const TRect& rect, const TColor& colour);
  // Restore's cooperative-level loop from a failed first answer; true when
  // the display must be rebuilt, false when the pump tries again later.
  bool WaitForCooperation(dx::HRESULT first);

  TPlatformData* mData;
};
