/*
 * Tests the Direct3D 7 device and the D3DX helpers on a windowed display that DeviceTest::Build
 * sets up. Each test sets render and texture-stage states and draws inside BeginScene/EndScene. It
 * then reads pixels of the back buffer, the depth buffer or a texture with PixelAt to check
 * rasterization, clipping, viewports, depth clears and format conversion. Device limits and
 * injected failures come from GetKnobs(), and a test changes them before the call they should
 * affect. TearDown releases the device, the Direct3D object and the back buffer in that order,
 * skipping any a test never made.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "oslayer/directx/d3dx.h"
#include "oslayer/directx/dxtest_testutil.h"

namespace dx {
namespace {

using testing::PixelAt;
using testing::PutPixel;

// A windowed display as the engine builds one: back buffer with a depth
// buffer, the Direct3D object and a hardware device.
class DeviceTest : public testing::DxTest {
 protected:
  // Makes the back buffer and a 16-bit depth buffer of the same size and attaches the depth buffer
  // to it. It then gets the Direct3D object through QueryInterface and creates a TnL HAL device on
  // the back buffer. The default size is 32 by 32; tests that check every pixel pass smaller
  // sizes. The back buffer names no pixel format, so it takes the current display's format.
  void Build(int width = 32, int height = 32) {
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    DDSURFACEDESC2 d = testing::Describe(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, width, height);
    back = Make(d);
    ASSERT_NE(back, nullptr);
    DDSURFACEDESC2 z = testing::Describe(DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY, width, height);
    // The depth description must carry a 16-bit z format, because CreateSurface turns down any
    // other z format with DDERR_INVALIDPIXELFORMAT.
    z.dwFlags |= DDSD_PIXELFORMAT;
    z.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    z.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
    z.ddpfPixelFormat.dwZBufferBitDepth = 16;
    z.ddpfPixelFormat.dwZBitMask = 0xFFFF;
    IDirectDrawSurface7* depth = Make(z);
    ASSERT_EQ(back->AddAttachedSurface(depth), DD_OK);
    depth->Release();
    ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d)), DD_OK);
    // If this fails, device stays null, which TearDown allows for.
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DTnLHalDevice, back, &device), DD_OK);
  }
  // Releases in reverse order of creation; each pointer is checked because Build may stop partway
  // or never run.
  void TearDown() override {
    if (device) device->Release();
    if (d3d) d3d->Release();
    if (back) back->Release();
    DxTest::TearDown();
  }
  // Draws a screen-space rectangle from pre-transformed vertices (rhw 1) as a two-triangle fan,
  // with depth 0.5 and texture coordinates spanning 0 to 1. It must be called inside a scene, or
  // DrawPrimitive returns D3DERR_SCENE_NOT_IN_SCENE.
  void Quad2d(float x0, float y0, float x1, float y1, DWORD colour) {
    D3DTLVERTEX v[4] = {{x0, y0, 0.5f, 1, colour, 0, 0, 0},
                        {x1, y0, 0.5f, 1, colour, 0, 1, 0},
                        {x1, y1, 0.5f, 1, colour, 0, 1, 1},
                        {x0, y1, 0.5f, 1, colour, 0, 0, 1}};
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, v, 4, 0), D3D_OK);
  }

  IDirectDrawSurface7* back = nullptr;
  IDirect3D7* d3d = nullptr;
  IDirect3DDevice7* device = nullptr;
};

// EnumDevices callback: context is the vector to fill, each device's name and a copy of its
// description are appended, and D3DENUMRET_OK asks for the next device.
HRESULT CollectDevice(char*, char* name, D3DDEVICEDESC7* desc, void* context) {
  auto* out = static_cast<std::vector<std::pair<std::string, D3DDEVICEDESC7>>*>(context);
  out->push_back({name, *desc});
  return D3DENUMRET_OK;
}

TEST_F(DeviceTest, EnumeratesDevicesFromKnobs) {
  Build();
  std::vector<std::pair<std::string, D3DDEVICEDESC7>> devices;
  d3d->EnumDevices(CollectDevice, &devices);
  // With the default knobs three devices are listed, and the TnL HAL device comes last.
  ASSERT_EQ(devices.size(), 3u);
  const D3DDEVICEDESC7& tnl = devices[2].second;
  EXPECT_TRUE(tnl.deviceGUID == IID_IDirect3DTnLHalDevice);
  EXPECT_TRUE(tnl.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION);
  EXPECT_TRUE(tnl.dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  EXPECT_TRUE(tnl.dpcTriCaps.dwShadeCaps & D3DPSHADECAPS_COLORGOURAUDRGB);
  EXPECT_EQ(tnl.dwMaxTextureWidth, 2048u);
  EXPECT_FALSE(devices[0].second.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION);

  // Turning the hardware device off leaves a single device, and the HAL device can no longer be
  // created; the texture width knob reaches the descriptions too.
  GetKnobs().hardwareDevice = false;
  GetKnobs().maxTextureWidth = 512;
  devices.clear();
  d3d->EnumDevices(CollectDevice, &devices);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].second.dwMaxTextureWidth, 512u);
  IDirect3DDevice7* other = nullptr;
  EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, back, &other), DDERR_INVALIDPARAMS);
}

TEST_F(DeviceTest, CreateDeviceFailsAsTheKnobSays) {
  Build();
  // As set here, the failure hits only the next CreateDevice, which returns the injected error and
  // leaves the output null; the call after it succeeds.
  GetKnobs().failures[static_cast<int>(Call::kCreateDevice)] = {D3DERR_SURFACENOTINVIDMEM, 0, 1};
  IDirect3DDevice7* other = nullptr;
  EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DTnLHalDevice, back, &other), D3DERR_SURFACENOTINVIDMEM);
  EXPECT_EQ(other, nullptr);
  ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DTnLHalDevice, back, &other), D3D_OK);
  other->Release();
}

TEST_F(DeviceTest, DrawsNeedAnOpenSceneAndALostTargetRefusesTheScene) {
  Build();
  D3DTLVERTEX v[3] = {};
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 0), D3DERR_SCENE_NOT_IN_SCENE);
  EXPECT_EQ(device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_IN_SCENE);
  // The injected draw failure affects one call; the scene stays open, so the next draw succeeds.
  GetKnobs().failures[static_cast<int>(Call::kDrawPrimitive)] = {DDERR_OUTOFVIDEOMEMORY, 0, 1};
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 0), DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 0), D3D_OK);
  GetKnobs().failures[static_cast<int>(Call::kEndScene)] = {D3DERR_SCENE_END_FAILED, 0, 1};
  EXPECT_EQ(device->EndScene(), D3DERR_SCENE_END_FAILED);
  // Once the surfaces are lost, both BeginScene and Clear report DDERR_SURFACELOST.
  LoseAllSurfaces();
  EXPECT_EQ(device->BeginScene(), DDERR_SURFACELOST);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0), DDERR_SURFACELOST);
}

TEST_F(DeviceTest, QuadOnA16BitDisplayCoversItsPixelsInRgb565) {
  // Switching the desktop to 16 bits before Build gives the back buffer, which names no pixel
  // format, the 16-bit display format.
  win32::desktop::Settings desktop;
  desktop.bitsPerPixel = 16;
  win32::desktop::Configure(desktop);
  Build(8, 8);
  DDSURFACEDESC2 desc{};
  back->GetSurfaceDesc(&desc);
  ASSERT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 16u);  // the back buffer really is 16-bit
  // With no culling, and the first stage passing the diffuse colour straight through, the quad
  // shows its own colour whatever its winding.
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
  // The corners 1.5 to 4.5 by 1.5 to 3.5 cover pixel centres x 2 to 4 and y 2 to 3. Pure red
  // becomes 31 << 11 = 0xF800 in RGB565, and pixels at x 5 or y 4 keep the black clear.
  Quad2d(1.5f, 1.5f, 4.5f, 3.5f, 0xFFFF0000);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  EXPECT_EQ(PixelAt(back, 2, 2), 0xF800u);
  EXPECT_EQ(PixelAt(back, 4, 3), 0xF800u);
  EXPECT_EQ(PixelAt(back, 5, 3), 0u);
  EXPECT_EQ(PixelAt(back, 4, 4), 0u);
}

TEST_F(DeviceTest, OrthoProjectionWithHalfPixelOffsetMapsTexelsExactly) {
  Build(8, 8);
  IDirectDrawSurface7* tex = Plain(4, 4, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, DDSCAPS_TEXTURE);
  // Each texel holds red 60x and blue 60y, so a read-back pixel names the texel that was sampled;
  // for example, texel (2, 1) reads 0x78003C without alpha.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) PutPixel(tex, x, y, 0xFF000000u | (x * 60) << 16 | (y * 60));
  device->SetTexture(0, tex);
  device->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
  // Clipping is off because these vertices have z = 0, which lies in front of this projection's
  // near plane at 0.1: z' = (0 - 0.1) / 999.9 is negative.
  device->SetRenderState(D3DRENDERSTATE_CLIPPING, 0);
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
  // The 2D projection: a vertex at (x, y) lands on pixel centre (x - o, y - o).
  const float o = -0.5f;
  D3DXMATRIX ortho;
  // With left 0.5 and right 8.5, vertex x 0.5 maps to screen x 0, so every vertex lands half a
  // pixel left of and above its own coordinates. The quad's x 2 to 6 thus becomes screen 1.5 to
  // 5.5 and covers pixel centres 2 to 5. Pixel 2's centre then falls at u = (2 - 1.5) / 4 = 0.125,
  // the middle of texel 0.
  D3DXMatrixOrthoOffCenter(&ortho, -o, 8 - o, 8 - o, -o, 0.1f, 1000.0f);
  device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &ortho);
  // Point and linear filtering must give the same picture, since every sample lands on a texel
  // centre.
  for (DWORD filter : {static_cast<DWORD>(D3DTFG_POINT), static_cast<DWORD>(D3DTFG_LINEAR)}) {
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    D3DLVERTEX v[4] = {{2, 1, 0, 0, 0xFFFFFFFF, 0, 0, 0},
                       {6, 1, 0, 0, 0xFFFFFFFF, 0, 1, 0},
                       {6, 5, 0, 0, 0xFFFFFFFF, 0, 1, 1},
                       {2, 5, 0, 0, 0xFFFFFFFF, 0, 0, 1}};
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, v, 4, 0), D3D_OK);
    device->EndScene();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        bool inside = x >= 2 && x < 6 && y >= 1 && y < 5;
        // Inside the quad, pixel (x, y) shows texel (x - 2, y - 1); alpha is masked off before
        // comparing.
        uint32_t want = inside ? ((x - 2) * 60) << 16 | ((y - 1) * 60) : 0;
        EXPECT_EQ(PixelAt(back, x, y) & 0xFFFFFF, want) << "filter " << filter << " at " << x << "," << y;
      }
  }
  tex->Release();
}

TEST_F(DeviceTest, VerticesOnTheNearPlaneAreKeptWithClippingOn) {
  Build(8, 8);
  device->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
  // With clipping on, the quad at z = 0, which is z' = 0 exactly when zn is 0, must still be
  // drawn.
  device->SetRenderState(D3DRENDERSTATE_CLIPPING, 1);
  D3DXMATRIX ortho;
  D3DXMatrixOrthoOffCenter(&ortho, 0.5f, 8.5f, 8.5f, 0.5f, 0.0f, 1.0f);  // z = 0 lies on the near plane
  device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &ortho);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  D3DLVERTEX v[4] = {{1, 1, 0, 0, 0xFFFFFFFF, 0, 0, 0},
                     {5, 1, 0, 0, 0xFFFFFFFF, 0, 1, 0},
                     {5, 5, 0, 0, 0xFFFFFFFF, 0, 1, 1},
                     {1, 5, 0, 0, 0xFFFFFFFF, 0, 0, 1}};
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, v, 4, 0), D3D_OK);
  // In front of the near plane, by contrast, nothing is drawn.
  D3DLVERTEX behind[4] = {{6, 6, -0.5f, 0, 0xFFFF0000, 0, 0, 0},
                          {7, 6, -0.5f, 0, 0xFFFF0000, 0, 1, 0},
                          {7, 7, -0.5f, 0, 0xFFFF0000, 0, 1, 1},
                          {6, 7, -0.5f, 0, 0xFFFF0000, 0, 0, 1}};
  // Here z = -0.5 gives z' = -0.5, outside the near plane, so the whole red quad is clipped away
  // and pixel (6, 6) keeps the clear.
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, behind, 4, 0), D3D_OK);
  device->EndScene();
  // Corners 1..5 land on 0.5..4.5: pixels 1 to 4.
  EXPECT_EQ(PixelAt(back, 0, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(PixelAt(back, 1, 1) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(PixelAt(back, 4, 4) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(PixelAt(back, 5, 5) & 0xFFFFFF, 0u);
  EXPECT_EQ(PixelAt(back, 6, 6) & 0xFFFFFF, 0u);
}

TEST_F(DeviceTest, PerspectiveTriangleIsClippedAtTheNearPlane) {
  Build(16, 16);
  device->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
  // Perspective with near 1, far 100, 90 degrees: x' = x, y' = y, w = z.
  D3DMATRIX p{};
  p._11 = 1;
  p._22 = 1;
  // In the row-vector convention this gives z' = 100(z - 1) / 99 and w = z, so z' is 0 at z = 1
  // and equals w at z = 100.
  p._33 = 100.0f / 99.0f;
  p._34 = 1;
  p._43 = -100.0f / 99.0f;
  device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &p);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  // One corner lies behind the eye; the rest of the triangle still draws.
  D3DLVERTEX v[3] = {{-1, -1, 2, 0, 0xFFFFFFFF, 0, 0, 0},
                     {1, -1, 2, 0, 0xFFFFFFFF, 0, 0, 0},
                     {0, 1, -5, 0, 0xFFFFFFFF, 0, 0, 0}};
  // The two z = 2 corners land on screen row (1 + 1/2) * 8 = 12. Each edge toward the z = -5
  // corner meets z = 1 a seventh of the way along, at y = -5/7. That point lands on row (1 + 5/7)
  // * 8 ≈ 13.7, so row 13's centre at column 8 lies inside.
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v, 3, 0), D3D_OK);
  device->EndScene();
  int lit = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) lit += (PixelAt(back, x, y) & 0xFFFFFF) != 0;
  // Some pixels are lit, but not the whole target: the clipped triangle neither vanishes nor
  // spreads over the screen.
  EXPECT_GT(lit, 0);
  EXPECT_LT(lit, 16 * 16);
  // The far edge lies on row 12, the near-plane cut near row 13.7.
  EXPECT_NE(PixelAt(back, 8, 13) & 0xFFFFFF, 0u);
  EXPECT_EQ(PixelAt(back, 8, 11) & 0xFFFFFF, 0u);
  EXPECT_EQ(PixelAt(back, 8, 14) & 0xFFFFFF, 0u);
}

TEST_F(DeviceTest, ViewportLimitsDrawsAndClears) {
  Build(8, 8);
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  // A viewport 8 wide starting at x 4 reaches past the 8-pixel target, so it is refused.
  D3DVIEWPORT7 bad{4, 4, 8, 8, 0, 1};
  EXPECT_EQ(device->SetViewport(&bad), DDERR_INVALIDPARAMS);
  // This 3 by 3 viewport covers pixels 2 to 4 in each direction.
  D3DVIEWPORT7 vp{2, 2, 3, 3, 0, 1};
  ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
  // The injected failure refuses one SetViewport call; the pixels below show the earlier viewport
  // still in force.
  GetKnobs().failures[static_cast<int>(Call::kSetViewport)] = {DDERR_INVALIDPARAMS, 0, 1};
  EXPECT_EQ(device->SetViewport(&vp), DDERR_INVALIDPARAMS);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  // The clear fills only the viewport: pixel (4, 4) turns blue while (1, 1) and (5, 5) stay 0.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1, 0);
  // The quad reaches far outside the target, but only pixel centres up to x 3 inside the viewport
  // turn green, so column 4 keeps the blue clear.
  Quad2d(-10, -10, 3.5f, 100, 0xFF00FF00);
  device->EndScene();
  EXPECT_EQ(PixelAt(back, 1, 1) & 0xFFFFFF, 0u);
  EXPECT_EQ(PixelAt(back, 2, 2) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(PixelAt(back, 3, 4) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(PixelAt(back, 4, 4) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(PixelAt(back, 5, 5) & 0xFFFFFF, 0u);
  // A new render target resets the viewport to its whole area.
  IDirectDrawSurface7* other = Plain(4, 4);
  ASSERT_EQ(device->SetRenderTarget(other, 0), D3D_OK);
  D3DVIEWPORT7 now{};
  device->GetViewport(&now);
  EXPECT_EQ(now.dwWidth, 4u);
  IDirectDrawSurface7* current = nullptr;
  // The test releases the reference it gets here.
  device->GetRenderTarget(&current);
  EXPECT_EQ(current, other);
  current->Release();
  device->SetRenderTarget(back, 0);
  other->Release();
}

TEST_F(DeviceTest, IndexedTrianglesWithSixteenBitIndicesCoverTheTarget) {
  Build(4, 2);
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  // These corners are the outer edges of the 4 by 2 target, so triangles 0-1-2 and 1-3-2 together
  // cover every pixel centre, and their shared diagonal must leave no gap.
  D3DTLVERTEX v[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                      {3.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                      {-0.5f, 1.5f, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                      {3.5f, 1.5f, 0, 1, 0xFFFFFFFF, 0, 0, 0}};
  WORD indices[6] = {0, 1, 2, 1, 3, 2};
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
  ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 4, indices, 6, 0), D3D_OK);
  device->EndScene();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(back, x, y) & 0xFFFFFF, 0xFFFFFFu);
}

// A depth clear of the whole buffer is only noted; the depth test, a lock
// and later clears all find it there.
TEST_F(DeviceTest, DepthClearIsThereForTheDepthTestAndForALock) {
  Build(8, 4);
  IDirectDrawSurface7* depth = nullptr;
  DDSCAPS2 caps{DDSCAPS_ZBUFFER, 0, 0, 0};
  // This is the depth buffer Build attached, found by its caps; the test releases it at the end.
  ASSERT_EQ(back->GetAttachedSurface(&caps, &depth), DD_OK);
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
  // With depth writes off, the quads below test against the cleared values without changing them.
  device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  // Zeros over a clear the memory never held.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.75f, 0), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0), D3D_OK);
  // A lock sees 0, not the 0.75 of the earlier clear.
  EXPECT_EQ(PixelAt(depth, 5, 2), 0u);
  // Behind the quads' 0.5, then in front of them.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.75f, 0), D3D_OK);
  Quad2d(-0.5f, -0.5f, 7.5f, 3.5f, 0xFFFF0000);
  EXPECT_EQ(PixelAt(back, 1, 1) & 0xFFFFFF, 0xFF0000u);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.25f, 0), D3D_OK);
  Quad2d(-0.5f, -0.5f, 7.5f, 3.5f, 0xFF00FF00);
  EXPECT_EQ(PixelAt(back, 6, 2) & 0xFFFFFF, 0xFF0000u);
  // A clear of 0.25 reads back from the 16-bit buffer as 0.25 * 65535 = 16383.75, rounded to
  // 16384. The green quad at 0.5 failed against it, so red stayed.
  EXPECT_EQ(PixelAt(depth, 7, 3), 16384u);
  // Drawing without the depth test leaves the clear as it is.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
  device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
  Quad2d(-0.5f, -0.5f, 7.5f, 3.5f, 0xFF0000FF);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  EXPECT_EQ(PixelAt(back, 1, 1) & 0xFFFFFF, 0x0000FFu);
  // A clear of 1.0 reads back as 0xFFFF, untouched by the blue quad even though depth writes are
  // on, because the depth test is off.
  EXPECT_EQ(PixelAt(depth, 5, 2), 0xFFFFu);
  depth->Release();
}

HRESULT PickAlphaFormat(DDPIXELFORMAT* pf, void* context) {
  // The display code's rule: first 16-bit RGB alpha format, replaced by a
  // later one with more alpha bits and at least 3 blue bits.
  auto* best = static_cast<DDPIXELFORMAT*>(context);
  // Only 16-bit RGB formats with alpha bits are considered, and every format is answered with
  // D3DENUMRET_OK so the enumeration runs to its end.
  if (!(pf->dwFlags & DDPF_ALPHAPIXELS) || !(pf->dwFlags & DDPF_RGB) || pf->dwRGBBitCount != 16) return D3DENUMRET_OK;
  // best starts zeroed, so a dwSize of 0 means nothing has been picked yet. Bit counts are
  // popcounts of the masks, so A4R4G4B4 (4 alpha, 4 blue) would replace A1R5G5B5 (1 alpha, 5
  // blue), but not the other way round.
  if (best->dwSize == 0 || (__builtin_popcount(pf->dwRGBAlphaBitMask) > __builtin_popcount(best->dwRGBAlphaBitMask) &&
                            __builtin_popcount(pf->dwBBitMask) >= 3))
    *best = *pf;
  return D3DENUMRET_OK;
}

TEST_F(DeviceTest, TextureFormatsOfferFourBitAlpha) {
  Build();
  DDPIXELFORMAT best{};
  device->EnumTextureFormats(PickAlphaFormat, &best);
  EXPECT_EQ(best.dwRGBAlphaBitMask, 0xF000u);
  EXPECT_EQ(best.dwRBitMask, 0x0F00u);
}

TEST_F(DeviceTest, D3dxTexturesFollowTheDevice) {
  // With square-only textures, the 512 by 256 request comes back as 512 by 512, because w, h and
  // format are written back.
  GetKnobs().squareTexturesOnly = true;
  Build();
  DWORD flags = D3DX_TEXTURE_NOMIPMAP, w = 512, h = 256, levels = 0;
  D3DX_SURFACEFORMAT format = D3DX_SF_R5G6B5;
  IDirectDrawSurface7* tex = nullptr;
  ASSERT_EQ(D3DXCreateTexture(device, &flags, &w, &h, &format, nullptr, &tex, &levels), DD_OK);
  EXPECT_EQ(w, 512u);
  EXPECT_EQ(h, 512u);
  EXPECT_EQ(format, D3DX_SF_R5G6B5);
  // (blue 255, green 128, red 0, alpha 255) becomes 0x041F in R5G6B5.
  std::vector<uint32_t> pixels(512 * 512, 0xFF0080FF);
  ASSERT_EQ(D3DXLoadTextureFromMemory(device, tex, 0, pixels.data(), nullptr, D3DX_SF_A8R8G8B8, D3DX_DEFAULT, nullptr,
                                      D3DX_FT_POINT),
            DD_OK);
  EXPECT_EQ(PixelAt(tex, 7, 9), 0x041Fu);
  tex->Release();

  // With the downgrade knob, a 32-bit request with alpha comes back in a 16-bit format that keeps
  // alpha.
  GetKnobs().texturesDowngradeTo16 = true;
  format = D3DX_SF_A8R8G8B8;
  w = h = 64;
  ASSERT_EQ(D3DXCreateTexture(device, &flags, &w, &h, &format, nullptr, &tex, &levels), DD_OK);
  EXPECT_EQ(format, D3DX_SF_A4R4G4B4);
  tex->Release();
  // The failure injected for texture creation reaches the caller of D3DXCreateTexture unchanged.
  GetKnobs().failures[static_cast<int>(Call::kCreateTexture)] = {DDERR_OUTOFVIDEOMEMORY, 0, -1};
  EXPECT_EQ(D3DXCreateTexture(device, &flags, &w, &h, &format, nullptr, &tex, &levels), DDERR_OUTOFVIDEOMEMORY);
}

// Uploads between pixel formats, from a source with padded rows into part
// of a texture: what each texel holds, and that texels outside the part and
// bytes past a source row stay out of it.
TEST_F(DeviceTest, D3dxUploadsConvertEachPixelIntoThePartAskedFor) {
  // Each case names the source and texture formats and the texel each of the two source pixels
  // must become.
  struct Case {
    D3DX_SURFACEFORMAT source, texture;
    uint32_t expected[2];  // of the source pixels 0x80123456 and 0x00ABCDEF (raw 32-bit)
  };
  // A4R4G4B4 keeps the top four bits of each channel, so 0x80123456 gives 8, 1, 3, 5 = 0x8135.
  // R5G6B5 truncates: red 0x12 >> 3 = 2, green 0x34 >> 2 = 13 and blue 0x56 >> 3 = 10 give 0x1000
  // | 0x1A0 | 0xA = 0x11AA. Into X8R8G8B8, an A8R8G8B8 source's top byte is copied as it is.
  const Case cases[] = {
      {D3DX_SF_A8R8G8B8, D3DX_SF_A8R8G8B8, {0x80123456u, 0x00ABCDEFu}},
      // A source without alpha reads as opaque, whatever its top byte holds.
      {D3DX_SF_X8R8G8B8, D3DX_SF_A8R8G8B8, {0xFF123456u, 0xFFABCDEFu}},
      {D3DX_SF_X8R8G8B8, D3DX_SF_X8R8G8B8, {0xFF123456u, 0xFFABCDEFu}},
      {D3DX_SF_A8R8G8B8, D3DX_SF_X8R8G8B8, {0x80123456u, 0x00ABCDEFu}},
      {D3DX_SF_A8R8G8B8, D3DX_SF_A4R4G4B4, {0x8135u, 0x0ACEu}},
      {D3DX_SF_X8R8G8B8, D3DX_SF_R5G6B5, {0x11AAu, 0xAE7Du}},
  };
  Build();
  // The source is 5 by 3 pixels in rows 7 pixels apart, so two padding pixels follow each row.
  constexpr int kWidth = 5, kHeight = 3, kPitchPixels = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "formats " << c.source << " -> " << c.texture);
    DWORD flags = D3DX_TEXTURE_NOMIPMAP, w = 16, h = 16, levels = 0;
    D3DX_SURFACEFORMAT format = c.texture;
    IDirectDrawSurface7* tex = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device, &flags, &w, &h, &format, nullptr, &tex, &levels), DD_OK);
    ASSERT_EQ(format, c.texture);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    // Every texel is first filled with 0x5A bytes, row by row within the lock's pitch, so texels
    // the upload misses can be recognised afterwards.
    ASSERT_EQ(tex->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    for (DWORD y = 0; y < desc.dwHeight; ++y)
      std::memset(static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch, 0x5A,
                  desc.dwWidth * (desc.ddpfPixelFormat.dwRGBBitCount / 8));
    tex->Unlock(nullptr);
    // A checkerboard of the two pixels; the padding past each row holds a
    // third value that must not arrive anywhere.
    std::vector<uint32_t> pixels(kPitchPixels * kHeight, 0x7E7E7E7Eu);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) pixels[y * kPitchPixels + x] = (x + y) % 2 ? 0x00ABCDEFu : 0x80123456u;
    // The upload lands at columns 2 to 6 and rows 4 to 6 of the 16 by 16 texture.
    RECT part{2, 4, 2 + kWidth, 4 + kHeight};
    // The source pitch is given in bytes: 7 pixels of 4 bytes each.
    ASSERT_EQ(D3DXLoadTextureFromMemory(device, tex, 0, pixels.data(), nullptr, c.source, kPitchPixels * 4, &part,
                                        D3DX_FT_POINT),
              DD_OK);
    const uint32_t untouched = desc.ddpfPixelFormat.dwRGBBitCount == 32 ? 0x5A5A5A5Au : 0x5A5Au;
    // The checked 10 by 10 corner holds the part with untouched texels on every side of it.
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        const bool inside = x >= part.left && x < part.right && y >= part.top && y < part.bottom;
        // The part's checkerboard starts with the first pixel at its top-left, matching how pixels
        // was filled.
        const uint32_t want = inside ? c.expected[(x - part.left + y - part.top) % 2] : untouched;
        ASSERT_EQ(PixelAt(tex, x, y), want) << "at " << x << "," << y;
      }
    }
    tex->Release();
  }
}

TEST_F(DeviceTest, D3dxMipmapsAreBuiltAndSampledWhenShrunk) {
  Build(8, 8);
  // Leaving out D3DX_TEXTURE_NOMIPMAP and passing levels = D3DX_DEFAULT asks for a full chain, and
  // levels comes back with the count.
  DWORD flags = 0, w = 16, h = 16, levels = D3DX_DEFAULT;
  D3DX_SURFACEFORMAT format = D3DX_SF_A8R8G8B8;
  IDirectDrawSurface7* tex = nullptr;
  ASSERT_EQ(D3DXCreateTexture(device, &flags, &w, &h, &format, nullptr, &tex, &levels), DD_OK);
  EXPECT_EQ(levels, 5u);  // 16, 8, 4, 2, 1
  DDSURFACEDESC2 desc{};
  tex->GetSurfaceDesc(&desc);
  EXPECT_EQ(desc.dwMipMapCount, 5u);
  // Stripes of black and white columns average to grey one level down.
  std::vector<uint32_t> pixels(16 * 16);
  // The row width of 16 is even, so i % 2 alternates by column. Averaging each black and white
  // pair gives (0 + 255) / 2 = 127.5, which reads back as 0x80.
  for (int i = 0; i < 256; ++i) pixels[i] = (i % 2) ? 0xFFFFFFFF : 0xFF000000;
  // Level D3DX_DEFAULT with the linear filter loads the image and fills the smaller levels from
  // it.
  ASSERT_EQ(D3DXLoadTextureFromMemory(device, tex, D3DX_DEFAULT, pixels.data(), nullptr, D3DX_SF_A8R8G8B8,
                                      D3DX_DEFAULT, nullptr, D3DX_FT_LINEAR),
            DD_OK);
  device->SetTexture(0, tex);
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
  device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  Quad2d(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);  // 16 texels on 8 pixels
  device->EndScene();
  // Two texels per pixel select the 8 by 8 level, which is grey everywhere.
  EXPECT_EQ(PixelAt(back, 3, 3) & 0xFFFFFF, 0x808080u);
  // Without mipmapping the same quad samples the stripes themselves.
  device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  Quad2d(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);
  device->EndScene();
  uint32_t p = PixelAt(back, 3, 3) & 0xFFFFFF;
  // Sampling level 0 at half resolution yields one of the stripes; which one depends on where the
  // sample falls.
  EXPECT_TRUE(p == 0 || p == 0xFFFFFF) << std::hex << p;
  device->SetTexture(0, nullptr);
  tex->Release();
  // Without the request a texture has one level.
  flags = D3DX_TEXTURE_NOMIPMAP;
  // w and h still hold 16 from the first call.
  ASSERT_EQ(D3DXCreateTexture(device, &flags, &w, &h, &format, nullptr, &tex, &levels), DD_OK);
  EXPECT_EQ(levels, 1u);
  tex->Release();
}

TEST(D3dx, OrthoOffCenterMatchesTheDocumentedMatrix) {
  D3DXMATRIX m;
  // The function returns its output pointer. With l 0.5, r 800.5, b 600.5 and t 0.5: _11 = 2 / (r
  // - l), _22 = 2 / (t - b), _41 = (l + r) / (l - r), _42 = (t + b) / (b - t), _33 = 1 / (zf - zn)
  // and _43 = zn / (zn - zf).
  ASSERT_EQ(D3DXMatrixOrthoOffCenter(&m, 0.5f, 800.5f, 600.5f, 0.5f, 0.1f, 1000.0f), &m);
  EXPECT_FLOAT_EQ(m._11, 2.0f / 800.0f);
  EXPECT_FLOAT_EQ(m._22, -2.0f / 600.0f);
  EXPECT_FLOAT_EQ(m._33, 1.0f / 999.9f);
  EXPECT_FLOAT_EQ(m._41, -801.0f / 800.0f);
  EXPECT_FLOAT_EQ(m._42, 601.0f / 600.0f);
  EXPECT_FLOAT_EQ(m._43, -0.1f / 999.9f);
  EXPECT_FLOAT_EQ(m._44, 1.0f);
  EXPECT_EQ(m._12, 0.0f);
}

// The text rasterizer's start-up calibration of line ends, drawn through the
// device: for each of 128 offset sets, one-pixel test lines on rows 1 and 2.
// A set succeeds when exactly its two pixels light. With pixel centres on
// integers, a horizontal line lights the centres in [start, end) on the row
// floor(y + 0.5), so the sets that succeed are start offset -0.75 to -0.25,
// end offset -0.75 to 0 and y offset 0 or 0.25.
TEST_F(DeviceTest, LineEndCalibrationFindsTheSetsThatLightOnePixel) {
  Build(512, 4);
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  // The bits of k choose the set: bits 0 to 2 give the end offset (-1 to 0.75), bits 3 and 4 the
  // start offset (-1 to -0.25), and bits 5 and 6 the y offset (0 to 0.75), making 8 * 4 * 4 = 128
  // sets.
  auto offsets = [](int k, float* start, float* end, float* y) {
    *start = ((k >> 3) & 3) * 0.25f - 1;
    *end = (k & 7) * 0.25f - 1;
    *y = (k >> 5) * 0.25f;
  };
  std::vector<D3DTLVERTEX> lines;
  for (int k = 0; k < 128; ++k) {
    float start, end, y;
    offsets(k, &start, &end, &y);
    for (int row = 1; row <= 2; ++row) {
      // Sets sit 4 pixels apart. The longest line runs from cell - 1 to cell + 1.75, so no set's
      // pixels reach a neighbour's cell, and 128 cells need the 512-pixel width.
      float cell = static_cast<float>(row + 4 * k);  // pixel 1 + 4k on row 1, 2 + 4k on row 2
      lines.push_back({cell + start, row + y, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0});
      lines.push_back({cell + 1 + end, row + y, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0});
    }
  }
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  ASSERT_EQ(device->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, lines.data(), static_cast<DWORD>(lines.size()), 0),
            D3D_OK);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  for (int k = 0; k < 128; ++k) {
    int x = 1 + 4 * k;
    auto lit = [&](int px, int py) { return (PixelAt(back, px, py) & 0xFFFFFF) != 0; };
    // Success means row 1 lights exactly pixel x and row 2 exactly x + 1, with nothing spilling
    // sideways or onto the rows above and below.
    bool success = lit(x, 1) && lit(x + 1, 2) && !lit(x - 1, 1) && !lit(x + 1, 1) && !lit(x, 0) && !lit(x, 2) &&
                   !lit(x + 2, 2) && !lit(x + 1, 3);
    float start, end, y;
    offsets(k, &start, &end, &y);
    // For example, k = 18 gives start -0.5, end -0.5 and y 0, so the row-1 line runs from x - 0.5
    // to x + 0.5 and lights only x. A start of -1 also lights x - 1, an end of 0.25 reaches x + 1,
    // and a y of 0.5 moves the line to the next row.
    bool expected = start > -1 && end > -1 && end <= 0 && y < 0.5f;
    EXPECT_EQ(success, expected) << "k " << k << " offsets " << start << ", " << end << ", " << y;
  }
}

}  // namespace
}  // namespace dx
