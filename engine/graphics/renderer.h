// TRenderer: the one object through which engine and game code draw. It owns
// the display handler and forwards device work to it, and adds what the
// engine needs above the device: a state machine that refuses drawing calls
// made in the wrong state (and says so in the log), a clip stack, the
// texture last selected, the frame rate and the debug overlay. A frame is
// BeginDraw, blocks of Begin2d ... End2d (or Begin3d ... End3d), EndDraw;
// drawing into a texture is BeginRenderTarget ... EndRenderTarget.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/graphics/drawspec.h"
#include "engine/graphics/display/rendererlink.h"
#include "engine/platform/color.h"
#include "engine/platform/matrix.h"
#include "engine/platform/rect.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"

class TDxDisplayHandler;
class TTexture;
using TTexturePtr = boost::shared_ptr<TTexture>;

// One vertex of kinds 1 to 3 (32 bytes): kinds 1 and 2 are untransformed
// (x, y, z and a reserved float), kind 3 is already in screen space (the
// fourth float is rhw). Colours are 0xAARRGGBB.
struct TVertex {
  float x = 0, y = 0, z = 0, w = 0;
  uint32_t diffuse = 0;
  uint32_t specular = 0;
  float u = 0, v = 0;
};
static_assert(sizeof(TVertex) == 32);

// A caller-owned vertex array with its kind and count, as every vertex draw
// receives it; the vertices are never copied or freed.
class TVertexSet {
 public:
  static TVertexSet InitKind1(void* vertices, int count) { return TVertexSet(1, vertices, count); }
  static TVertexSet InitKind2(void* vertices, int count) { return TVertexSet(2, vertices, count); }
  static TVertexSet InitKind3(void* vertices, int count) { return TVertexSet(3, vertices, count); }

  int Kind() const { return mKind; }
  void* Vertices() const { return mVertices; }
  int Count() const { return mCount; }

 private:
  TVertexSet(int kind, void* vertices, int count) : mKind(kind), mVertices(vertices), mCount(count) {}
  int mKind;
  void* mVertices;
  int mCount;
};

// The debug overlay's text: by default a text graphic of 512 x 512 in the
// built-in font at size 16, opaque red (MakeTextOverlay); tests may register
// a maker of their own.
class TOverlayText {
 public:
  virtual ~TOverlayText() = default;
  virtual void SetText(const TStr& markup) = 0;
  virtual void DrawInRect(const TRect& rect, float scale, int lineGap, float alpha) = 0;
};
using TOverlayTextMaker = std::function<std::unique_ptr<TOverlayText>()>;

class TRenderer : public TRendererLink {
 public:
  // The engine's own version, shown by the debug overlay.
  static constexpr int kEngineVersion[4] = {2, 4, 0, 13};

  // The singleton, made on first use together with the display handler.
  static TRenderer* Instance();
  // The singleton if it exists; never makes one.
  static TRenderer* Existing();
  static void Destroy();
  static void SetOverlayTextMaker(TOverlayTextMaker maker);

  TDxDisplayHandler* GetDisplayHandler() const { return mHandler; }

  bool IsDrawing() const override { return mInDraw || mInRenderTarget; }
  bool IsIn2d() const override { return mIn2d; }
  bool IsIn3d() const override { return mIn3d; }

  bool BeginDraw(bool prepareScreen);
  bool EndDraw(bool present);
  bool BeginRenderTarget(const TTexturePtr& target, int mode);
  void EndRenderTarget();
  bool Begin2d() override;
  void End2d() override;
  bool Begin3d() override;
  void End3d() override;

  void DrawVertices(int primitiveType, const TVertexSet& set);
  void DrawIndexedVertices(int primitiveType, const TVertexSet& set, const uint16_t* indices, int indexCount);
  // Without a target the rectangle is in viewport coordinates: it is moved by
  // the viewport's top-left and cut to the viewport.
  bool FillRect(const TRect& rect, const TColor& colour, const TTexturePtr& target = TTexturePtr());
  void SetTexture(const TTexturePtr& texture);
  TTexturePtr GetTexture() const { return mTexture; }
  void SetBlendMode(int kind);
  void SetCullMode(int mode);
  void SetTextureFilter(int mode);
  void SetWorldMatrix(const TMat4& matrix);
  void SetPerspective(float nearPlane, float farPlane, float fieldOfView, float aspect);

  void GetViewport(TRect& out) const;
  void PushViewport(const TRect& rect);
  void PopViewport();
  TRect GetClipRect() const;
  void PushClipRect(const TRect& rect);
  void SetClipRect(const TRect& rect);
  // Never pops the bottom rectangle.
  void PopClipRect();

  void SetHint(const TStr& name, const TStr& value);
  TStr GetHint(const TStr& name) const;
  bool NeedsSquareTextures() const;
  bool ToggleDebugInfo();
  float GetFps() const { return mFps; }

 private:
  TRenderer();
  ~TRenderer() override;
  TRenderer(const TRenderer&) = delete;
  TRenderer& operator=(const TRenderer&) = delete;

  bool MayBegin(const char* mode) const;
  void MeasureFrame();
  void DrawDebugOverlay();
  void ApplyClipRect(const TRect& rect);
  // What the display handler asks of the renderer (its link).
  void ClearTexture() override;
  void SaveTextureAndUnbind() override;
  void RestoreTexture() override;

  // The state record.
  int mFramePosition = 0;
  float mFps = 0.0f;
  uint32_t mFrameTimes[15] = {};
  bool mDebugOverlay = false;
  std::unique_ptr<TOverlayText> mOverlayText;
  TTexturePtr mTexture;
  TTexturePtr mSavedTexture;
  std::vector<TRect> mClipStack;
  bool mIn2d = false;
  bool mIn3d = false;
  bool mInDraw = false;
  bool mInRenderTarget = false;

  TDxDisplayHandler* mHandler = nullptr;
};

// Ends the 2D block a draw routine opened, on every way out: set it from the
// result of TRenderer::Begin2d.
struct End2dScope {
  bool open = false;
  ~End2dScope() { End(); }
  void End();
};

// Fills four kind-2 vertices of a quad: the corners (top-left, top-right,
// bottom-right, bottom-left; transformed in place by spec.matrix) moved by
// `offset`, texture coordinates from uv[0] (top-left) and uv[1]
// (bottom-right), the colour's bytes truncated and the alpha clamped.
void BuildQuadVertices(const TVec2& offset, TVertex out[4], TVec2 corners[4], const TVec2 uv[2],
                       const TDrawSpec& spec, float alpha, const TColor& colour);
