// The display handler's device state: the defaults of every set-up, depth,
// lights, material and transforms.
#include <cstdint>

#include "engine/graphics/display/dxcontext.h"
#include "engine/graphics/display/dxdisplayhandler.h"
#include "engine/platform/dxerror.h"
#include "engine/platform/log.h"
#include "oslayer/directx/d3dx.h"

using namespace dx;

namespace {

constexpr const char* kFile = "dxdisplayhandler";

// Copies element by element with m.At(row, col) into out.m[row][col], so the D3D matrix keeps
// TMat4's row/column indexing unchanged, with no transpose.
D3DMATRIX ToD3d(const TMat4& m) {
  D3DMATRIX out{};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) out.m[row][col] = m.At(row, col);
  return out;
}

// Sets one render state and, on failure, passes the HRESULT, kFile and the caller's number to
// ReportDxError. The error is not returned, so a failing call never stops the caller's sequence of
// states.
void State(IDirect3DDevice7* device, D3DRENDERSTATETYPE state, DWORD value, int line) {
  HRESULT hr = device->SetRenderState(state, value);
  if (FAILED(hr)) ReportDxError(hr, kFile, line);
}

// Always targets texture stage 0; no other stage is configured in this handler.
void Stage(IDirect3DDevice7* device, D3DTEXTURESTAGESTATETYPE state, DWORD value, int line) {
  HRESULT hr = device->SetTextureStageState(0, state, value);
  if (FAILED(hr)) ReportDxError(hr, kFile, line);
}

}  // namespace

// Without a device there is nothing to configure; the same defaults must be applied again once a
// device exists.
void TDxDisplayHandler::ApplyDefaultState() {
  IDirect3DDevice7* dev = mData->device.mDevice;
  if (!dev) return;
  // Full white ambient, so ambient lighting uses the material's ambient colour at full strength.
  State(dev, D3DRENDERSTATE_AMBIENT, 0xFFFFFFFFu, 501);
  // Depth goes through SetZEnable/SetZWrite rather than State so the cached mZEnable/mZWrite flags
  // match the device.
  SetZEnable(true);
  SetZWrite(true);
  State(dev, D3DRENDERSTATE_COLORVERTEX, 1, 502);
  State(dev, D3DRENDERSTATE_LIGHTING, 1, 503);
  State(dev, D3DRENDERSTATE_NORMALIZENORMALS, 1, 504);
  // With all four sources set to D3DMCS_MATERIAL, lighting takes its colours from the material set
  // by SetMaterial, not from vertex colours.
  State(dev, D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL, 505);
  State(dev, D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL, 506);
  State(dev, D3DRENDERSTATE_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL, 507);
  State(dev, D3DRENDERSTATE_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL, 508);
  // Standard alpha blending: result = src * srcAlpha + dest * (1 - srcAlpha). This bypasses
  // SetBlendMode, so mBlendKind is not updated here.
  State(dev, D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA, 509);
  State(dev, D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA, 510);
  State(dev, D3DRENDERSTATE_ALPHABLENDENABLE, 1, 511);
  State(dev, D3DRENDERSTATE_WRAP0, 0, 512);
  // Stage 0 multiplies the texture by the incoming (diffuse) value for both colour and alpha;
  // SetTextureStages later rewrites these per blend kind.
  Stage(dev, D3DTSS_MAGFILTER, D3DTFG_LINEAR, 513);
  Stage(dev, D3DTSS_MINFILTER, D3DTFN_LINEAR, 514);
  Stage(dev, D3DTSS_MIPFILTER, D3DTFP_LINEAR, 515);
  Stage(dev, D3DTSS_COLORARG1, D3DTA_TEXTURE, 516);
  Stage(dev, D3DTSS_COLORARG2, D3DTA_CURRENT, 517);
  Stage(dev, D3DTSS_COLOROP, D3DTOP_MODULATE, 518);
  Stage(dev, D3DTSS_ALPHAARG1, D3DTA_TEXTURE, 519);
  Stage(dev, D3DTSS_ALPHAARG2, D3DTA_CURRENT, 520);
  Stage(dev, D3DTSS_ALPHAOP, D3DTOP_MODULATE, 521);
  // Alpha test with reference 1 and GREATEREQUAL discards fragments whose alpha is 0, so fully
  // transparent texels write neither colour nor depth.
  State(dev, D3DRENDERSTATE_ALPHATESTENABLE, 1, 522);
  State(dev, D3DRENDERSTATE_ALPHAREF, 1, 523);
  State(dev, D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL, 524);
  State(dev, D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD, 525);
}

// The flag is recorded even without a device; the device itself only changes when one exists at
// the time of the call.
void TDxDisplayHandler::SetZEnable(bool on) {
  mData->render.mZEnable = on;
  if (mData->device.mDevice) State(mData->device.mDevice, D3DRENDERSTATE_ZENABLE, on ? D3DZB_TRUE : D3DZB_FALSE, 530);
}

void TDxDisplayHandler::SetZWrite(bool on) {
  mData->render.mZWrite = on;
  if (mData->device.mDevice) State(mData->device.mDevice, D3DRENDERSTATE_ZWRITEENABLE, on ? 1 : 0, 531);
}

// Not cached: the colour is packed through TColor32 to ARGB, and with no device the call is lost.
void TDxDisplayHandler::SetAmbientLight(const TColor& colour) {
  if (mData->device.mDevice) State(mData->device.mDevice, D3DRENDERSTATE_AMBIENT, TColor32(colour).argb, 532);
}

void TDxDisplayHandler::SetMaterial(const D3DMATERIAL7& material) {
  if (!mData->device.mDevice) return;
  // D3D7's SetMaterial takes a non-const pointer, so a local copy is passed instead of the
  // caller's const reference.
  D3DMATERIAL7 copy = material;
  HRESULT hr = mData->device.mDevice->SetMaterial(&copy);
  if (FAILED(hr)) ReportDxError(hr, kFile, 533);
}

void TDxDisplayHandler::SetWorldMatrix(const TMat4& matrix) {
  if (!mData->device.mDevice) return;
  D3DMATRIX m = ToD3d(matrix);
  HRESULT hr = mData->device.mDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &m);
  if (FAILED(hr)) ReportDxError(hr, kFile, 534);
}

void TDxDisplayHandler::SetViewMatrix(const TMat4& matrix) {
  if (!mData->device.mDevice) return;
  D3DMATRIX m = ToD3d(matrix);
  HRESULT hr = mData->device.mDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &m);
  if (FAILED(hr)) ReportDxError(hr, kFile, 535);
}

// The matrix is cached and marked dirty before the device check, so it is kept even when no device
// exists yet.
void TDxDisplayHandler::SetProjectionMatrix(const TMat4& matrix) {
  mData->render.mProjection = matrix;
  mData->render.mProjectionDirty = true;
  if (!mData->device.mDevice) return;
  D3DMATRIX m = ToD3d(matrix);
  HRESULT hr = mData->device.mDevice->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &m);
  if (FAILED(hr)) ReportDxError(hr, kFile, 536);
}

namespace {

// Shared by every handler instance in the program; null until SetRendererLink is called, and not
// owned or released here.
TRendererLink* gRendererLink = nullptr;

}  // namespace

void TDxDisplayHandler::SetRendererLink(TRendererLink* link) { gRendererLink = link; }

TRendererLink* TDxDisplayHandler::GetRendererLink() { return gRendererLink; }

// True only when a render target (texture or surface) is set and its mode is kTargetAlphaPass;
// SetBlendMode and SetTextureStages pick different settings in that case.
bool TDxDisplayHandler::IsAlphaPass() const {
  return (mData->block.mTargetTexture || mData->block.mTargetSurface) && mData->block.mTargetMode == kTargetAlphaPass;
}

// Sets up flat 2D drawing: no specular, no clipping, clamped addressing, no depth test or write,
// no culling, identity world and view. Always returns true.
bool TDxDisplayHandler::Begin2d() {
  IDirect3DDevice7* dev = mData->device.mDevice;
  if (dev) {
    State(dev, D3DRENDERSTATE_SPECULARENABLE, 0, 540);
    State(dev, D3DRENDERSTATE_CLIPPING, 0, 541);
  }
  SetTextureAddressing(kAddressClamp, kAddressClamp);
  SetBlendMode(kBlendNormal);
  SetTextureFilter(kFilterLinear);
  SetZEnable(false);
  SetZWrite(false);
  SetCullMode(kCullNone);
  TMat4 identity;
  SetWorldMatrix(identity);
  SetViewMatrix(identity);
  // The projection is not built here; marking it dirty makes PrepareVertexFormat build the 2D
  // projection before the next untransformed draw while the renderer link reports 2D.
  mData->render.mProjectionDirty = true;
  return true;
}

// Only resets the texture through the link and the world/view matrices; depth, culling and
// clipping stay in their 2D state until Begin3d restores them.
void TDxDisplayHandler::End2d() {
  if (gRendererLink) gRendererLink->ClearTexture();
  TMat4 identity;
  SetWorldMatrix(identity);
  SetViewMatrix(identity);
}

// Turns specular on unless mNoSpecular is set, restores clipping, depth, wrapped addressing and
// counter-clockwise culling. The projection is left as it is. Always returns true.
bool TDxDisplayHandler::Begin3d() {
  IDirect3DDevice7* dev = mData->device.mDevice;
  if (dev) {
    State(dev, D3DRENDERSTATE_SPECULARENABLE, mData->device.mNoSpecular ? 0 : 1, 542);
    State(dev, D3DRENDERSTATE_CLIPPING, 1, 543);
  }
  SetZEnable(true);
  SetZWrite(true);
  SetBlendMode(kBlendNormal);
  SetTextureFilter(kFilterLinear);
  SetTextureAddressing(kAddressWrap, kAddressWrap);
  SetCullMode(kCullCounterClockwise);
  return true;
}

void TDxDisplayHandler::SetBlendMode(int kind) {
  IDirect3DDevice7* dev = mData->device.mDevice;
  // Stored before the device check so SetTextureSurface can reapply stages for the current kind
  // via mBlendKind.
  mData->render.mBlendKind = kind;
  if (!dev) return;
  bool alphaPass = IsAlphaPass();
  auto factors = [dev](DWORD src, DWORD dest) {
    State(dev, D3DRENDERSTATE_SRCBLEND, src, 550);
    State(dev, D3DRENDERSTATE_DESTBLEND, dest, 551);
  };
  switch (kind) {
    case kBlendNormal:
      // Example outside the alpha pass: src 1.0 with alpha 0.25 over dest 0.4 gives 0.25 + 0.4 *
      // 0.75 = 0.55. In the alpha pass dest is kept whole and the source is added.
      factors(D3DBLEND_SRCALPHA, alphaPass ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
      break;
    case kBlendOpaque:
      // Opaque leaves the blend factors as they were; only ALPHABLENDENABLE is turned off below.
      break;
    case kBlendAdditive:
      factors(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
      break;
    case kBlendSubtractive:
      // Outside the alpha pass, dest * (1 - srcColour) darkens the target: a source colour of 0.25
      // keeps 75% of dest.
      if (!alphaPass)
        factors(D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR);
      else if (mData->hints.mNewSubtractive)
        factors(D3DBLEND_ONE, D3DBLEND_ONE);
      else
        factors(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
      break;
    case kBlendMultiply:
      // Multiply: result = dest * srcColour, since the source term is zero.
      factors(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
      break;
    default:
      // Unknown kinds change neither blend factors nor ALPHABLENDENABLE, only the texture stages.
      SetTextureStages(kind);
      return;
  }
  State(dev, D3DRENDERSTATE_ALPHABLENDENABLE, kind == kBlendOpaque ? 0 : 1, 552);
  SetTextureStages(kind);
}

void TDxDisplayHandler::SetTextureStages(int kind) {
  IDirect3DDevice7* dev = mData->device.mDevice;
  if (!dev) return;
  // Opaque white texture factor, so any argument reading D3DTA_TFACTOR supplies alpha 1.0.
  State(dev, D3DRENDERSTATE_TEXTUREFACTOR, TColor32(255, 255, 255, 255).argb, 560);
  bool newBlend = mData->hints.mNewRenderBlend;
  bool newSubtractive = kind == kBlendSubtractive && mData->hints.mNewSubtractive;
  if (!IsAlphaPass()) {
    Stage(dev, D3DTSS_COLORARG1, D3DTA_TEXTURE, 561);
    // COLORARG2 is only written with the new_render_blend hint; otherwise it keeps its earlier
    // value, which ApplyDefaultState sets to D3DTA_CURRENT.
    if (newBlend) Stage(dev, D3DTSS_COLORARG2, D3DTA_CURRENT, 562);
    Stage(dev, D3DTSS_COLOROP, D3DTOP_MODULATE, 563);
    // Opaque and the new subtractive mode force output alpha to 1.0 from the texture factor; other
    // kinds use texture alpha times incoming alpha.
    if (kind == kBlendOpaque || newSubtractive) {
      Stage(dev, D3DTSS_ALPHAARG1, D3DTA_TFACTOR, 564);
      Stage(dev, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, 565);
    } else {
      Stage(dev, D3DTSS_ALPHAARG1, D3DTA_TEXTURE, 566);
      Stage(dev, D3DTSS_ALPHAOP, D3DTOP_MODULATE, 567);
    }
    return;
  }
  // The alpha pass: every fragment's alpha goes into the colour channels.
  if (newSubtractive) {
    Stage(dev, D3DTSS_COLORARG1, D3DTA_TFACTOR, 570);
  } else if (mData->render.mTextureBound) {
    Stage(dev, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, 571);
    if (newBlend) {
      Stage(dev, D3DTSS_COLORARG2, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE, 572);
      Stage(dev, D3DTSS_COLOROP, D3DTOP_MODULATE, 573);
    }
  } else {
    Stage(dev, D3DTSS_COLORARG1, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE, 574);
    if (newBlend) Stage(dev, D3DTSS_COLOROP, D3DTOP_SELECTARG1, 575);
  }
  if (!newBlend) Stage(dev, D3DTSS_COLOROP, D3DTOP_SELECTARG1, 576);
  // Output alpha is always 1.0 in the alpha pass, so the SRCALPHA factors set by SetBlendMode act
  // as 1: normal blending then adds the replicated alpha to the target.
  Stage(dev, D3DTSS_ALPHAARG1, D3DTA_TFACTOR, 577);
  Stage(dev, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, 578);
}

void TDxDisplayHandler::SetTextureSurface(IDirectDrawSurface7* surface) {
  // Returns early unless IsReady(), leaving mTextureBound and the stages untouched.
  if (!IsReady()) return;
  HRESULT hr = mData->device.mDevice->SetTexture(0, surface);
  if (FAILED(hr)) ReportDxError(hr, kFile, 580);
  // Recorded even if SetTexture failed; the stages are reapplied because the alpha-pass colour
  // argument depends on whether a texture is bound. Passing null unbinds.
  mData->render.mTextureBound = surface != nullptr;
  SetTextureStages(mData->render.mBlendKind);
}

void TDxDisplayHandler::SetTextureFilter(int mode) {
  IDirect3DDevice7* dev = mData->device.mDevice;
  if (!dev) return;
  // Only kFilterPoint and kFilterLinear change anything; any other mode leaves the filters as they
  // were.
  if (mode == kFilterPoint) {
    Stage(dev, D3DTSS_MINFILTER, D3DTFN_POINT, 581);
    Stage(dev, D3DTSS_MAGFILTER, D3DTFG_POINT, 582);
    Stage(dev, D3DTSS_MIPFILTER, D3DTFP_POINT, 583);
  } else if (mode == kFilterLinear) {
    Stage(dev, D3DTSS_MINFILTER, D3DTFN_LINEAR, 584);
    Stage(dev, D3DTSS_MAGFILTER, D3DTFG_LINEAR, 585);
    Stage(dev, D3DTSS_MIPFILTER, D3DTFP_LINEAR, 586);
  }
}

void TDxDisplayHandler::SetTextureAddressing(int u, int v) {
  IDirect3DDevice7* dev = mData->device.mDevice;
  if (!dev) return;
  // Any value other than kAddressWrap or kAddressMirror maps to clamp.
  auto mode = [](int m) -> DWORD {
    return m == kAddressWrap ? D3DTADDRESS_WRAP : m == kAddressMirror ? D3DTADDRESS_MIRROR : D3DTADDRESS_CLAMP;
  };
  Stage(dev, D3DTSS_ADDRESSU, mode(u), 587);
  Stage(dev, D3DTSS_ADDRESSV, mode(v), 588);
}

void TDxDisplayHandler::SetCullMode(int mode) {
  if (!mData->device.mDevice) return;
  // Any mode other than clockwise or counter-clockwise turns culling off.
  DWORD cull = mode == kCullClockwise ? D3DCULL_CW : mode == kCullCounterClockwise ? D3DCULL_CCW : D3DCULL_NONE;
  State(mData->device.mDevice, D3DRENDERSTATE_CULLMODE, cull, 589);
}

void TDxDisplayHandler::SetShadeMode(int mode) {
  if (!mData->device.mDevice) return;
  // Any mode other than kShadeGouraud selects flat shading.
  State(mData->device.mDevice, D3DRENDERSTATE_SHADEMODE, mode == kShadeGouraud ? D3DSHADE_GOURAUD : D3DSHADE_FLAT, 590);
}

void TDxDisplayHandler::SetHint(TStr name, TStr value) {
  // A value counts as on only when ToInt() is above zero, so "0" and negative numbers turn a hint
  // off.
  bool on = value.ToInt() > 0;
  if (name == TStr("antialias")) {
    mData->hints.mAntialias = on;
    // Only antialias reaches the device immediately; the other hints are stored and read the next
    // time SetBlendMode or SetTextureStages runs. Unknown names are ignored.
    if (mData->device.mDevice)
      State(mData->device.mDevice, D3DRENDERSTATE_ANTIALIAS, on ? D3DANTIALIAS_SORTINDEPENDENT : D3DANTIALIAS_NONE,
            591);
  } else if (name == TStr("hint_antialias")) {
    mData->hints.mHintAntialias = on;
  } else if (name == TStr("new_subtractive")) {
    mData->hints.mNewSubtractive = on;
  } else if (name == TStr("new_render_blend")) {
    mData->hints.mNewRenderBlend = on;
  }
}

// Flags come back as "1" or "0"; an unknown name returns an empty TStr.
TStr TDxDisplayHandler::GetHint(TStr name) const {
  auto flag = [](bool on) { return TStr(on ? "1" : "0"); };
  if (name == TStr("antialias")) return flag(mData->hints.mAntialias);
  if (name == TStr("hint_antialias")) return flag(mData->hints.mHintAntialias);
  if (name == TStr("new_subtractive")) return flag(mData->hints.mNewSubtractive);
  // Derived rather than stored: on when the low-memory video flag is set or the display depth is
  // 15 or 16 bits.
  if (name == TStr("16bitmode"))
    return flag(mData->state.mLowMemoryVideo || mData->device.mDisplayDepth == 16 || mData->device.mDisplayDepth == 15);
  return TStr();
}

DWORD TDxDisplayHandler::PrepareVertexFormat(int kind) {
  // Kinds 1 to 3 carry their own colours, so lighting is turned off for them; every other kind is
  // lit and uses D3DFVF_VERTEX.
  bool lit = kind >= 1 && kind <= 3;
  if (mData->device.mDevice) State(mData->device.mDevice, D3DRENDERSTATE_LIGHTING, lit ? 0 : 1, 592);
  DWORD format = kind == 1 || kind == 2 ? D3DFVF_LVERTEX : kind == 3 ? D3DFVF_TLVERTEX : D3DFVF_VERTEX;
  // Kind 3 (TLVERTEX) is already transformed and skips the projection; other kinds get a fresh 2D
  // projection when the link reports 2D and the projection is dirty.
  if (kind != 3 && gRendererLink && gRendererLink->IsIn2d() && mData->render.mProjectionDirty) {
    mData->render.mProjectionDirty = false;
    SetProjectionMatrix(Build2dProjection());
  }
  return format;
}

void TDxDisplayHandler::DrawVertices(int primitiveType, int kind, void* vertices, int count) {
  if (mData->state.mBroken || !mData->device.mDevice) return;
  DWORD format = PrepareVertexFormat(kind);
  HRESULT hr = mData->device.mDevice->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(primitiveType), format, vertices,
                                             static_cast<DWORD>(count), 0);
  // Running out of video memory is logged and handed to OnOutOfVideoMemory without marking the
  // handler broken; any other failure is reported and MarkBroken stops later draws at the check
  // above.
  if (hr == DDERR_OUTOFVIDEOMEMORY) {
    LogPrintf("DrawVertices out of video memory");
    OnOutOfVideoMemory();
  } else if (FAILED(hr)) {
    ReportDxError(hr, kFile, 593);
    MarkBroken();
  }
}

void TDxDisplayHandler::DrawIndexedVertices(int primitiveType, int kind, void* vertices, int count,
                                            uint16_t* indices, int indexCount) {
  if (mData->state.mBroken || !mData->device.mDevice) return;
  DWORD format = PrepareVertexFormat(kind);
  HRESULT hr = mData->device.mDevice->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(primitiveType), format,
                                                           vertices, static_cast<DWORD>(count), indices,
                                                           static_cast<DWORD>(indexCount), 0);
  // Failures are only reported; the handler is not marked broken here.
  if (FAILED(hr)) ReportDxError(hr, kFile, 594);
}

namespace {

// A texture surface made by D3DX (A8R8G8B8 asked, no mipmaps), or null.
IDirectDrawSurface7* CalibrationTexture(IDirect3DDevice7* device, DWORD width, DWORD height) {
  DWORD flags = D3DX_TEXTURE_NOMIPMAP;
  D3DX_SURFACEFORMAT format = D3DX_SF_A8R8G8B8;
  IDirectDrawSurface7* texture = nullptr;
  DWORD levels = 1;
  // D3DXCreateTexture may adjust flags, size, format and level count through these pointers; the
  // adjusted values are not passed back to the caller.
  if (FAILED(D3DXCreateTexture(device, &flags, &width, &height, &format, nullptr, &texture, &levels))) return nullptr;
  return texture;
}

// Reads or writes one pixel's colour bits of a locked 16- or 32-bit surface.
uint32_t* Pixel32(const DDSURFACEDESC2& d, int x, int y) {
  // Row start is y * lPitch bytes, then x 4-byte pixels: with a pitch of 64, pixel (15, 15) is at
  // byte 960 + 60.
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch) + x;
}
uint16_t* Pixel16(const DDSURFACEDESC2& d, int x, int y) {
  return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch) + x;
}
bool IsBlack(const DDSURFACEDESC2& d, int x, int y) {
  const DDPIXELFORMAT& f = d.ddpfPixelFormat;
  // Anything other than 32 bits per pixel is read as 16 bits.
  uint32_t v = f.dwRGBBitCount == 32 ? *Pixel32(d, x, y) : *Pixel16(d, x, y);
  // Only the red, green and blue masks are tested, so alpha does not matter.
  return (v & (f.dwRBitMask | f.dwGBitMask | f.dwBBitMask)) == 0;
}
void MakeBlack(const DDSURFACEDESC2& d, int x, int y) {
  const DDPIXELFORMAT& f = d.ddpfPixelFormat;
  // Clears only the colour bits, leaving alpha as it was.
  DWORD colour = f.dwRBitMask | f.dwGBitMask | f.dwBBitMask;
  if (f.dwRGBBitCount == 32)
    *Pixel32(d, x, y) &= ~colour;
  else
    *Pixel16(d, x, y) = static_cast<uint16_t>(*Pixel16(d, x, y) & ~colour);
}

// The calibration's positions: 16 apart in rows 16 high.
bool NextPosition(int* x, int* y) {
  *x += 16;
  // x runs 0, 16, ... 784 (50 columns); after 784 the next step wraps to x = 0 on the next row.
  if (*x > 784) {
    *x = 0;
    *y += 16;
  }
  // Rows run up to y = 496, 32 rows in all. The drawing and reading loops both walk this same
  // sequence, so the nth copy is found at the nth position.
  return *y <= 496;
}

}  // namespace

void TDxDisplayHandler::CalibratePixelOffset() {
  TPlatformData* d = mData;
  // Runs once: the flag is set before any work, so a failed texture creation or lock is not
  // retried; only a failed BeginRenderTarget clears it again.
  if (d->render.mCalibrated || !d->device.mDevice) return;
  d->render.mCalibrated = true;
  // 1. A small white texture with black corner texels.
  IDirectDrawSurface7* small = CalibrationTexture(d->device.mDevice, 16, 16);
  // Returning here skips the final clear of the target area.
  if (!small) return;
  IDirectDrawSurface7* big = nullptr;
  // Fills the 16x16 texture white; the lock below then blacks out texels (0, 0) and (15, 15),
  // keeping their alpha.
  FillRect(TRect(0, 0, 16, 16), TColor{1, 1, 1, 1}, small, 16, 16);
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof(desc);
  if (SUCCEEDED(small->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) {
    MakeBlack(desc, 0, 0);
    MakeBlack(desc, 15, 15);
    small->Unlock(nullptr);
    // 2. The pattern is drawn into a big texture through a render-target block.
    big = CalibrationTexture(d->device.mDevice, 1024, 512);
  }
  if (big) {
    // Only the left 512x512 is filled red; the ten copies lie in the first row, between x 0 and
    // 160.
    FillRect(TRect(0, 0, 512, 512), TColor{1, 0, 0, 1}, big, 1024, 512);
    if (!BeginRenderTarget(big, 1024, 512, 0)) {
      d->render.mCalibrated = false;  // tried again after the next set-up
      big->Release();
      small->Release();
      return;
    }
    // The block above is the handler's own, so the renderer is not drawing
    // and would refuse (and log) a mode change; it only joins when it is.
    TRendererLink* renderer = GetRendererLink();
    bool rendererIn2d = renderer && renderer->IsDrawing() && renderer->Begin2d();
    Begin2d();
    // Point filtering makes each pixel take exactly one texel, so a black corner pixel appears
    // only when the texel lines up with it.
    SetTextureFilter(kFilterPoint);
    SetTextureSurface(small);
    // 3. Ten copies, one per offset.
    int x = 0, y = 0;
    for (int i = 0; i < 10; ++i) {
      // Offsets run i * 0.1 - 0.5: -0.5 for i = 0, 0.0 for i = 5, 0.4 for i = 9. The projection is
      // rebuilt after each change of mPixelOffset.
      d->render.mPixelOffset = static_cast<float>(i) * 0.1f - 0.5f;
      SetProjectionMatrix(Build2dProjection());
      float l = static_cast<float>(x), t = static_cast<float>(y);
      // A 16x16 quad with texture coordinates 0 to 1, mapping the whole texture one texel per
      // pixel; white diffuse so the texture colour is unchanged.
      D3DLVERTEX v[4] = {{l, t, 0.1f, 0, 0xFFFFFFFF, 0xFF000000, 0, 0},
                         {l + 16, t, 0.1f, 0, 0xFFFFFFFF, 0xFF000000, 1, 0},
                         {l + 16, t + 16, 0.1f, 0, 0xFFFFFFFF, 0xFF000000, 1, 1},
                         {l, t + 16, 0.1f, 0, 0xFFFFFFFF, 0xFF000000, 0, 1}};
      // Kind 2 uses D3DFVF_LVERTEX with lighting off.
      DrawVertices(D3DPT_TRIANGLEFAN, 2, v, 4);
      if (!NextPosition(&x, &y)) break;
    }
    // 4. Back to the usual state; the block copies the drawing out.
    SetTextureSurface(nullptr);
    SetTextureFilter(kFilterLinear);
    End2d();
    // Ends the renderer's 2D block only if it was actually entered above.
    if (rendererIn2d) renderer->End2d();
    EndRenderTarget();
    // 5. The first offset at which both corner texels hit their pixels.
    float found = -0.5f;
    desc = DDSURFACEDESC2{};
    desc.dwSize = sizeof(desc);
    if (SUCCEEDED(big->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) {
      x = y = 0;
      for (int i = 0; i < 10; ++i) {
        // The first copy whose top-left and bottom-right pixels are both black wins, so the
        // smallest matching offset is kept.
        if (IsBlack(desc, x, y) && IsBlack(desc, x + 15, y + 15)) {
          found = static_cast<float>(i) * 0.1f - 0.5f;
          break;
        }
        if (!NextPosition(&x, &y)) break;
      }
      big->Unlock(nullptr);
    }
    d->render.mPixelOffset = found;
    big->Release();
  }
  small->Release();
  // 6. The screen area used for the pattern is cleared.
  TRect savedClip = d->rects.mClipRect;
  SetClipRect(d->rects.mTargetArea);
  FillRect(d->rects.mTargetArea, TColor{0, 0, 0, 1});
  SetClipRect(savedClip);
}
