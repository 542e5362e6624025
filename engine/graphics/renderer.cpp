/*
 * TRenderer is one lazily created, process-wide object that registers the texture and mesh asset
 * loaders, owns a display handler and links that handler back to itself. Drawing nests in a fixed
 * order: BeginDraw or BeginRenderTarget opens a frame, Begin2d or Begin3d opens a mode inside it,
 * draws need a mode, and the Ends close them in reverse. The flags mInDraw, mInRenderTarget, mIn2d
 * and mIn3d track that nesting, and most other calls forward to the handler. The clip rectangles
 * are stacked here, while viewports are stacked by the handler.
 */
#include "engine/graphics/renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/graphics/display/dxtexturedata.h"
#include "engine/graphics/model.h"
#include "engine/graphics/text/textgraphic.h"
#include "engine/graphics/texture.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"

namespace {

// The single renderer: null before the first Instance call and again after Destroy.
TRenderer* gRenderer = nullptr;
// An optional factory for the debug overlay's text; when it is empty, MakeTextOverlay is used.
TOverlayTextMaker gOverlayTextMaker;

// A float's integer part as the low byte, for colours outside 0..1 too.
int TruncatedByte(float v) {
  // NaN and values outside int range give 0, because casting them would be undefined. Otherwise
  // the truncated part wraps: 1.5 x 255 = 382.5 gives 382 & 255 = 126, and -127.5 gives -127 & 255
  // = 129.
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  return static_cast<int>(v) & 255;
}

// alpha x 255 truncated, then clamped to 0..255.
int ClampedAlpha(float alpha) {
  float v = alpha * 255.0f;
  // NaN and anything at or below zero give 0; alpha 0.5 gives 127.5, which becomes 127; alpha 1.2
  // clamps to 255.
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : static_cast<int>(v);
}

}  // namespace

TRenderer* TRenderer::Instance() {
  // Created on the first call; every later call returns the same object until Destroy.
  if (!gRenderer) gRenderer = new TRenderer;
  return gRenderer;
}

TRenderer* TRenderer::Existing() { return gRenderer; }

void TRenderer::Destroy() {
  if (!gRenderer) return;
  // The handler's link back is cleared before the handler is destroyed, and mHandler is nulled so
  // the deleted renderer holds no pointer to the destroyed handler.
  TDxDisplayHandler::SetRendererLink(nullptr);
  TDxDisplayHandler::Destroy();
  gRenderer->mHandler = nullptr;
  delete gRenderer;
  gRenderer = nullptr;
}

void TRenderer::SetOverlayTextMaker(TOverlayTextMaker maker) { gOverlayTextMaker = std::move(maker); }

TRenderer::TRenderer() {
  RegisterTextureAssetLoaders();
  RegisterMeshAssetLoader();
  mHandler = TDxDisplayHandler::Create();
  TDxDisplayHandler::SetRendererLink(this);
}

TRenderer::~TRenderer() = default;

bool TRenderer::BeginDraw(bool prepareScreen) {
  mInDraw = mHandler->BeginDraw(prepareScreen);
  return mInDraw;
}

bool TRenderer::BeginRenderTarget(const TTexturePtr& target, int mode) {
  // Refuses a null target, a plain surface, and any nesting inside an open draw or render-target
  // block.
  if (!target || target->IsPlainSurface() || mInDraw || mInRenderTarget) return false;
  bool begun = mHandler->BeginRenderTarget(SurfaceOf(target.get()), target->GetWidth(), target->GetHeight(), mode);
  // The block keeps its texture alive until it ends.
  if (begun) mHandler->GetData()->block.mTargetTexture = target;
  // mInDraw is set as well, so a render-target block counts as a drawing block for Begin2d and
  // Begin3d.
  mInRenderTarget = begun;
  mInDraw = begun;
  return begun;
}

void TRenderer::EndRenderTarget() {
  mHandler->EndRenderTarget();
  mInRenderTarget = false;
  mInDraw = false;
}

// Whether a 2D or 3D block (`mode` names it) may begin now; says why not.
bool TRenderer::MayBegin(const char* mode) const {
  // 2D and 3D blocks never nest, not even a second Begin2d inside the first.
  if (mIn2d || mIn3d) {
    LogPrintf("%s called when already in %s state", mode, mIn2d ? "Begin2d" : "Begin3d");
    return false;
  }
  if (!IsDrawing()) {
    LogPrintf("ERROR: Calling %s outside of a BeginDraw or BeginRenderTarget block!", mode);
    return false;
  }
  return true;
}

bool TRenderer::Begin2d() {
  if (!MayBegin("Begin2d")) return false;
  mIn2d = mHandler->Begin2d();
  return mIn2d;
}

bool TRenderer::Begin3d() {
  if (!MayBegin("Begin3d")) return false;
  mIn3d = mHandler->Begin3d();
  return mIn3d;
}

void TRenderer::End2d() {
  if (!mIn2d) {
    LogPrintf("End2d called when not in Begin2d state");
    return;
  }
  // Even after the frame has ended, the handler's 2D state is still closed; the mistake is only
  // logged.
  if (!IsDrawing()) LogPrintf("ERROR: Calling End2d after EndDraw or EndRenderTarget!");
  mHandler->End2d();
  mIn2d = false;
}

void TRenderer::End3d() {
  if (!mIn3d) {
    LogPrintf("End3d called when not in Begin3d state");
    return;
  }
  if (!IsDrawing()) LogPrintf("Calling End3d after EndDraw or EndRenderTarget!");
  // Ending 3D only clears the flag; the handler is not called.
  mIn3d = false;
}

bool TRenderer::EndDraw(bool present) {
  // The overlay is drawn while mInDraw is still set and before the handler ends the frame, so its
  // Begin2d can succeed and it lands in this frame.
  MeasureFrame();
  if (mDebugOverlay) DrawDebugOverlay();
  mInDraw = false;
  mHandler->EndDraw(present);
  return true;
}

void TRenderer::MeasureFrame() {
  uint32_t now = static_cast<uint32_t>(TPlatform::GetTimer());
  // A ring of 15 timestamps; the rate is computed only when the position wraps to 0. If 250 ms
  // have elapsed, that gives 15000 / 250 = 60 FPS. Unsigned subtraction still gives the right
  // difference when the timer wraps.
  mFrameTimes[mFramePosition] = now;
  mFramePosition = (mFramePosition + 1) % 15;
  if (mFramePosition != 0) return;
  uint32_t elapsed = now - mFrameTimes[0];
  // Fifteen frames within one millisecond read as infinitely fast.
  mFps = elapsed ? 15000.0f / static_cast<float>(elapsed) : std::numeric_limits<float>::infinity();
}

void TRenderer::DrawDebugOverlay() {
  // The text object is made once; if the maker returns null, the box is still filled and creation
  // is retried next frame.
  if (!mOverlayText) mOverlayText = gOverlayTextMaker ? gOverlayTextMaker() : MakeTextOverlay();
  TStr text = TStr::Format(
      "Ostrafel Version %d.%d.%d.%d<br>%f FPS<tab pos='150'>Sprites: %d<br>Mem: %dkB<tab pos='150'>TexMem: "
      "%dkB<br>MaxMem: %dkB<tab pos='150'>MaxTexMem: %dkB<br>",
      kEngineVersion[0], kEngineVersion[1], kEngineVersion[2], kEngineVersion[3], static_cast<double>(mFps),
      GetConfig("current_sprite_count").ToInt(), GetMemoryUsed() / 1024,
      GetConfig("texture_ram_allocated").ToInt() / 1024, GetMaxMemoryUsed() / 1024,
      GetConfig("max_texture_ram_allocated").ToInt() / 1024);
  // Begin2d fails, with a log line, when a 2D or 3D block is already open. The overlay then draws
  // in that state, and End2d runs only if this call opened the block.
  bool opened = Begin2d();
  FillRect(TRect(0, 0, 300, 64), TColor{0, 0, 0, 0});
  if (mOverlayText) {
    mOverlayText->SetText(text);
    mOverlayText->DrawInRect(TRect(0, 0, 512, 512), 1.0f, 0, 1.0f);
  }
  if (opened) End2d();
}

void TRenderer::DrawVertices(int primitiveType, const TVertexSet& set) {
  if (!mIn2d && !mIn3d) {
    LogPrintf("DrawVertices called when not in Begin2d or Begin3d state");
    return;
  }
  mHandler->DrawVertices(primitiveType, set.Kind(), set.Vertices(), set.Count());
}

void TRenderer::DrawIndexedVertices(int primitiveType, const TVertexSet& set, const uint16_t* indices,
                                    int indexCount) {
  if (!mIn2d && !mIn3d) {
    LogPrintf("DrawIndexedVertices called when not in Begin2d or Begin3d state");
    return;
  }
  mHandler->DrawIndexedVertices(primitiveType, set.Kind(), set.Vertices(), set.Count(),
                                const_cast<uint16_t*>(indices), indexCount);
}

bool TRenderer::FillRect(const TRect& rect, const TColor& colour, const TTexturePtr& target) {
  if (target) {
    dx::IDirectDrawSurface7* surface = SurfaceOf(target.get());
    // A texture without a surface has nothing to fill (never the screen).
    if (!surface) return false;
    mHandler->FillRect(rect, colour, surface, target->GetWidth(), target->GetHeight());
    return true;
  }
  TRect viewport;
  GetViewport(viewport);
  // With viewport (100,50,400,300), rect (0,0,300,64) moves to (100,50,400,114), and the
  // intersection leaves it whole.
  TRect moved(rect.left + viewport.left, rect.top + viewport.top, rect.right + viewport.left,
              rect.bottom + viewport.top);
  TRect cut;
  cut.Intersect(moved, viewport);
  mHandler->FillRect(cut, colour);
  return true;
}

void TRenderer::SetTexture(const TTexturePtr& texture) {
  // A plain-surface texture is never bound; the stage gets no texture instead.
  mTexture = texture && texture->IsPlainSurface() ? TTexturePtr() : texture;
  mHandler->SetTextureSurface(SurfaceOf(mTexture.get()));
}

void TRenderer::ClearTexture() { SetTexture(TTexturePtr()); }

void TRenderer::SaveTextureAndUnbind() {
  // Only one level is kept: a second save overwrites the first.
  mSavedTexture = mTexture;
  SetTexture(TTexturePtr());
}

void TRenderer::RestoreTexture() {
  SetTexture(mSavedTexture);
  mSavedTexture.reset();
}

void TRenderer::SetBlendMode(int kind) { mHandler->SetBlendMode(kind); }
void TRenderer::SetCullMode(int mode) { mHandler->SetCullMode(mode); }
void TRenderer::SetTextureFilter(int mode) { mHandler->SetTextureFilter(mode); }
void TRenderer::SetWorldMatrix(const TMat4& matrix) { mHandler->SetWorldMatrix(matrix); }
void TRenderer::SetPerspective(float nearPlane, float farPlane, float fieldOfView, float aspect) {
  mHandler->SetPerspective(nearPlane, farPlane, fieldOfView, aspect);
}

void TRenderer::GetViewport(TRect& out) const { mHandler->GetViewport(&out.left, &out.top, &out.right, &out.bottom); }

void TRenderer::PushViewport(const TRect& r) { mHandler->PushViewport(r.left, r.top, r.right, r.bottom); }

void TRenderer::PopViewport() { mHandler->PopViewport(); }

// An empty stack gives a default TRect.
TRect TRenderer::GetClipRect() const { return mClipStack.empty() ? TRect() : mClipStack.back(); }

void TRenderer::ApplyClipRect(const TRect& rect) { mHandler->SetClipRect(rect); }

void TRenderer::PushClipRect(const TRect& rect) {
  mClipStack.push_back(rect);
  ApplyClipRect(rect);
}

void TRenderer::SetClipRect(const TRect& rect) {
  // Replaces the top entry, or pushes the first one when the stack is empty.
  if (mClipStack.empty())
    mClipStack.push_back(rect);
  else
    mClipStack.back() = rect;
  ApplyClipRect(rect);
}

void TRenderer::PopClipRect() {
  // The bottom entry is never popped; after a pop, the new top is applied again.
  if (mClipStack.size() < 2) return;
  mClipStack.pop_back();
  ApplyClipRect(mClipStack.back());
}

void TRenderer::SetHint(const TStr& name, const TStr& value) { mHandler->SetHint(name, value); }

TStr TRenderer::GetHint(const TStr& name) const { return mHandler->GetHint(name); }

bool TRenderer::NeedsSquareTextures() const { return mHandler->GetData()->device.mSquareTexturesOnly; }

bool TRenderer::ToggleDebugInfo() {
  mDebugOverlay = !mDebugOverlay;
  return mDebugOverlay;
}

void End2dScope::End() {
  if (open) {
    // Ends only an open block, and only while a renderer exists; open is cleared either way, so
    // calling End again does nothing.
    if (TRenderer* renderer = TRenderer::Existing()) renderer->End2d();
  }
  open = false;
}

void BuildQuadVertices(const TVec2& offset, TVertex out[4], TVec2 corners[4], const TVec2 uv[2],
                       const TDrawSpec& spec, float alpha, const TColor& colour) {
  for (int i = 0; i < 4; ++i) out[i] = TVertex();
  int a = ClampedAlpha(alpha);
  uint32_t diffuse =
      TColor32(TruncatedByte(colour.r * 255.0f), TruncatedByte(colour.g * 255.0f), TruncatedByte(colour.b * 255.0f), a)
          .argb;
  // Specular is opaque black for every vertex.
  uint32_t specular = TColor32(0, 0, 0, 255).argb;
  for (int i = 0; i < 4; ++i) {
    // The caller's corners are transformed in place by spec.matrix before the offset is added.
    corners[i] = corners[i] * spec.matrix;
    TVertex& v = out[i];
    v.x = corners[i].x + offset.x;
    v.y = corners[i].y + offset.y;
    v.z = 0.1f;
    v.w = 0.5f;
    v.diffuse = diffuse;
    v.specular = specular;
  }
  // uv[0] is one texture corner and uv[1] the opposite one, so corners 0 to 3 get (u0,v0),
  // (u1,v0), (u1,v1), (u0,v1), in that order around the quad.
  out[0].u = uv[0].x, out[0].v = uv[0].y;
  out[1].u = uv[1].x, out[1].v = uv[0].y;
  out[2].u = uv[1].x, out[2].v = uv[1].y;
  out[3].u = uv[0].x, out[3].v = uv[1].y;
}
