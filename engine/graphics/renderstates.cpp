// The display handler's device state: the defaults of every set-up, depth,
// lights, material and transforms.
#include "engine/graphics/dxdisplayhandler.h"
#include "engine/graphics/dxerror.h"

using namespace dx;

namespace {

// Passed with a per-call code to ReportDxError, so each failing device call can be told apart.
constexpr const char* kFile = "dxdisplayhandler";

// Copied element by element through At(row, col) with no transposition, so TMat4's layout must
// match the device's row order.
D3DMATRIX ToD3d(const TMat4& m) {
  D3DMATRIX out{};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) out.m[row][col] = m.At(row, col);
  return out;
}

// A failure is reported and not returned, so a sequence of calls always runs to the end.
void State(IDirect3DDevice7* device, D3DRENDERSTATETYPE state, DWORD value, int line) {
  HRESULT hr = device->SetRenderState(state, value);
  if (FAILED(hr)) ReportDxError(hr, kFile, line);
}

// Only texture stage 0 is ever set.
void Stage(IDirect3DDevice7* device, D3DTEXTURESTAGESTATETYPE state, DWORD value, int line) {
  HRESULT hr = device->SetTextureStageState(0, state, value);
  if (FAILED(hr)) ReportDxError(hr, kFile, line);
}

}  // namespace

// Without a device nothing is set. Depth goes through SetZEnable and SetZWrite so their cached
// flags match the device. The stage modulates texture by current colour and alpha. The alpha test
// with reference 1 and GREATEREQUAL drops pixels of alpha 0, so fully transparent texels are not
// drawn.
void TDxDisplayHandler::ApplyDefaultState() {
  IDirect3DDevice7* dev = mData->mDevice;
  if (!dev) return;
  State(dev, D3DRENDERSTATE_AMBIENT, 0xFFFFFFFFu, 501);
  SetZEnable(true);
  SetZWrite(true);
  State(dev, D3DRENDERSTATE_COLORVERTEX, 1, 502);
  State(dev, D3DRENDERSTATE_LIGHTING, 1, 503);
  State(dev, D3DRENDERSTATE_NORMALIZENORMALS, 1, 504);
  State(dev, D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL, 505);
  State(dev, D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL, 506);
  State(dev, D3DRENDERSTATE_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL, 507);
  State(dev, D3DRENDERSTATE_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL, 508);
  State(dev, D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA, 509);
  State(dev, D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA, 510);
  State(dev, D3DRENDERSTATE_ALPHABLENDENABLE, 1, 511);
  State(dev, D3DRENDERSTATE_WRAP0, 0, 512);
  Stage(dev, D3DTSS_MAGFILTER, D3DTFG_LINEAR, 513);
  Stage(dev, D3DTSS_MINFILTER, D3DTFN_LINEAR, 514);
  Stage(dev, D3DTSS_MIPFILTER, D3DTFP_LINEAR, 515);
  Stage(dev, D3DTSS_COLORARG1, D3DTA_TEXTURE, 516);
  Stage(dev, D3DTSS_COLORARG2, D3DTA_CURRENT, 517);
  Stage(dev, D3DTSS_COLOROP, D3DTOP_MODULATE, 518);
  Stage(dev, D3DTSS_ALPHAARG1, D3DTA_TEXTURE, 519);
  Stage(dev, D3DTSS_ALPHAARG2, D3DTA_CURRENT, 520);
  Stage(dev, D3DTSS_ALPHAOP, D3DTOP_MODULATE, 521);
  State(dev, D3DRENDERSTATE_ALPHATESTENABLE, 1, 522);
  State(dev, D3DRENDERSTATE_ALPHAREF, 1, 523);
  State(dev, D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL, 524);
  State(dev, D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD, 525);
}

void TDxDisplayHandler::SetZEnable(bool on) {
  // The flag is cached even without a device.
  mData->mZEnable = on;
  if (mData->mDevice) State(mData->mDevice, D3DRENDERSTATE_ZENABLE, on ? D3DZB_TRUE : D3DZB_FALSE, 530);
}

void TDxDisplayHandler::SetZWrite(bool on) {
  mData->mZWrite = on;
  if (mData->mDevice) State(mData->mDevice, D3DRENDERSTATE_ZWRITEENABLE, on ? 1 : 0, 531);
}

// Nothing is cached here, so without a device the colour is lost.
void TDxDisplayHandler::SetAmbientLight(const TColor& colour) {
  if (mData->mDevice) State(mData->mDevice, D3DRENDERSTATE_AMBIENT, TColor32(colour).argb, 532);
}

void TDxDisplayHandler::SetMaterial(const D3DMATERIAL7& material) {
  if (!mData->mDevice) return;
  // Copied because the device call takes a non-const pointer.
  D3DMATERIAL7 copy = material;
  HRESULT hr = mData->mDevice->SetMaterial(&copy);
  if (FAILED(hr)) ReportDxError(hr, kFile, 533);
}

void TDxDisplayHandler::SetWorldMatrix(const TMat4& matrix) {
  if (!mData->mDevice) return;
  D3DMATRIX m = ToD3d(matrix);
  HRESULT hr = mData->mDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &m);
  if (FAILED(hr)) ReportDxError(hr, kFile, 534);
}

void TDxDisplayHandler::SetViewMatrix(const TMat4& matrix) {
  if (!mData->mDevice) return;
  D3DMATRIX m = ToD3d(matrix);
  HRESULT hr = mData->mDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &m);
  if (FAILED(hr)) ReportDxError(hr, kFile, 535);
}

void TDxDisplayHandler::SetProjectionMatrix(const TMat4& matrix) {
  // The matrix is stored and marked dirty before the device check, so it is kept even when no
  // device exists.
  mData->mProjection = matrix;
  mData->mProjectionDirty = true;
  if (!mData->mDevice) return;
  D3DMATRIX m = ToD3d(matrix);
  HRESULT hr = mData->mDevice->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &m);
  if (FAILED(hr)) ReportDxError(hr, kFile, 536);
}
