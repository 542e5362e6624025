/*
 * Sets up windowed DirectDraw and a Direct3D 7 HAL device, then draws a fixed test scene into an
 * off-screen back buffer and blits it to the window. Create must succeed before Draw or Present:
 * it makes the DirectDraw object, a primary surface with a window clipper, a kWidth x kHeight back
 * buffer the device renders into, three generated 32-bit ARGB textures, and the render state
 * shared by every pass. Draw wraps one BeginScene/EndScene pair and switches blending, filtering
 * and addressing between passes. Present copies the whole back buffer to the given screen
 * rectangle. The destructor releases the interfaces in the reverse order of their creation.
 */
#include "tools/dxdemo/demoscene.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace dxdemo {

using namespace dx;

namespace {

// Cells of 8x8 texels alternate: (0..7, 0..7) gives kCheckA and (8, 0) gives kCheckB, so the 64x64
// texture holds 8x8 cells.
uint32_t CheckerTexel(int x, int y) { return ((x / 8 + y / 8) & 1) ? kCheckB : kCheckA; }
uint32_t WhiteTexel(int, int) { return 0xFFFFFFFF; }

// A soft round sprite: white, alpha falling off towards the edge.
uint32_t SpriteTexel(int x, int y) {
  // The distance is measured from 31.5, the point between the middle texels of a 64-texel row, and
  // divided by the radius 32.
  double d = std::hypot(x - 31.5, y - 31.5) / 32.0;
  // Alpha falls as 1 - d²: it is about 254 at texel (31,31), about 7 at (0,31), and 0 from d = 1
  // outwards, which includes the corners.
  uint32_t a = d >= 1 ? 0 : static_cast<uint32_t>(255 * (1 - d * d));
  // The colour stays white so that modulating by the quad's tint yields the tint's colour.
  return (a << 24) | 0x00FFFFFF;
}

// The caller learns of a failure only through false; the message names the step and shows the
// HRESULT in hex, and callers chain these checks with ||.
bool Check(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return true;
  std::fprintf(stderr, "dxdemo: %s failed (0x%x)\n", what, static_cast<unsigned>(hr));
  return false;
}

}  // namespace

// Null pointers are skipped, so after a Create that stopped early only the interfaces that were
// actually made get released.
DemoScene::~DemoScene() {
  for (IUnknown* p : std::initializer_list<IUnknown*>{mSprite, mWhite, mChecker, mDevice, mDirect3D, mBack, mPrimary,
                                                      mDirectDraw})
    if (p) p->Release();
}

// The masks match the 0xAARRGGBB values the texel functions return, so each value is stored as it
// is.
IDirectDrawSurface7* DemoScene::MakeTexture(int width, int height, uint32_t (*texel)(int x, int y)) {
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.dwWidth = width;
  d.dwHeight = height;
  d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  d.ddpfPixelFormat.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
  d.ddpfPixelFormat.dwRGBBitCount = 32;
  d.ddpfPixelFormat.dwRBitMask = 0xFF0000;
  d.ddpfPixelFormat.dwGBitMask = 0xFF00;
  d.ddpfPixelFormat.dwBBitMask = 0xFF;
  d.ddpfPixelFormat.dwRGBAlphaBitMask = 0xFF000000;
  IDirectDrawSurface7* s = nullptr;
  if (!Check(mDirectDraw->CreateSurface(&d, &s, nullptr), "texture creation")) return nullptr;
  DDSURFACEDESC2 lock{};
  lock.dwSize = sizeof(lock);
  // On a failed lock the surface is released here, because the caller only ever sees null.
  if (!Check(s->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), "texture lock")) {
    s->Release();
    return nullptr;
  }
  for (int y = 0; y < height; ++y) {
    // Rows are lPitch bytes apart, which can exceed width * 4.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lock.lpSurface) + y * lock.lPitch);
    for (int x = 0; x < width; ++x) row[x] = texel(x, y);
  }
  // The texture is unlocked before Create hands it to the device.
  s->Unlock(nullptr);
  return s;
}

bool DemoScene::Create(HWND window) {
  if (!Check(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&mDirectDraw), IID_IDirectDraw7, nullptr),
             "DirectDrawCreateEx") ||
      !Check(mDirectDraw->SetCooperativeLevel(window, DDSCL_NORMAL), "SetCooperativeLevel"))
    return false;
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  d.dwFlags = DDSD_CAPS;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  if (!Check(mDirectDraw->CreateSurface(&d, &mPrimary, nullptr), "primary surface")) return false;
  IDirectDrawClipper* clipper = nullptr;
  // A clipper that cannot be made does not fail Create; the scene goes on without one.
  if (Check(mDirectDraw->CreateClipper(0, &clipper, nullptr), "clipper")) {
    clipper->SetHWnd(0, window);
    mPrimary->SetClipper(clipper);
    clipper->Release();
  }
  // `d` is reused with a size added; DDSCAPS_3DDEVICE lets the device below render into this
  // surface.
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = kWidth;
  d.dwHeight = kHeight;
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
  if (!Check(mDirectDraw->CreateSurface(&d, &mBack, nullptr), "back buffer")) return false;
  if (!Check(mDirectDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&mDirect3D)), "Direct3D") ||
      !Check(mDirect3D->CreateDevice(IID_IDirect3DHALDevice, mBack, &mDevice), "CreateDevice"))
    return false;
  mChecker = MakeTexture(64, 64, CheckerTexel);
  mWhite = MakeTexture(8, 8, WhiteTexel);
  mSprite = MakeTexture(64, 64, SpriteTexel);
  // Textures made before a failure stay in their members for the destructor to release.
  if (!mChecker || !mWhite || !mSprite) return false;
  // The engine's 2D state: no lighting or culling, stage 0 texture x diffuse,
  // alpha test dropping alpha 0.
  mDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
  mDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  mDevice->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
  mDevice->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
  mDevice->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  // Modulation multiplies texel by vertex colour: a white texel under tint 0xFFFF4040 gives the
  // tint itself, and a sprite texel's alpha is scaled by the tint's alpha.
  mDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  mDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  mDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  mDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  mDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  mDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  return true;
}

// A screen quad of pre-transformed vertices; corners sit half a pixel up and
// left so that texels land on pixel centres. `angle` turns it about its centre.
void DemoScene::Quad(float x, float y, float w, float h, uint32_t tint, float u1, float v1, float angle) {
  // With x = 0 and w = 640 the centre is 319.5, so the corners fall at -0.5 and 639.5.
  float cx = x + w / 2 - 0.5f, cy = y + h / 2 - 0.5f, c = std::cos(angle), s = std::sin(angle);
  // u1 and v1 are the texture coordinates at the right and bottom edges; values above 1 repeat the
  // texture when addressing wraps.
  const float corners[4][4] = {{-w / 2, -h / 2, 0, 0}, {w / 2, -h / 2, u1, 0}, {w / 2, h / 2, u1, v1}, {-w / 2, h / 2, 0, v1}};
  D3DTLVERTEX v[4];
  for (int i = 0; i < 4; ++i) {
    float px = corners[i][0], py = corners[i][1];
    // The vertices are pre-transformed (z 0.5, rhw 1), so no matrices are involved.
    v[i] = D3DTLVERTEX{cx + px * c - py * s, cy + px * s + py * c, 0.5f, 1.0f, tint, 0, corners[i][2], corners[i][3]};
  }
  // A four-vertex fan draws the quad as two triangles.
  mDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, v, 4, 0);
}

// The factors are set even when blending is off, so the state after each call is fully known.
void DemoScene::SetBlend(bool on, D3DBLEND source, D3DBLEND dest) {
  mDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, on ? 1 : 0);
  mDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, source);
  mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, dest);
}

bool DemoScene::Draw(int frame) {
  if (!Check(mDevice->BeginScene(), "BeginScene")) return false;
  mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // Background: the checker repeated over the screen, opaque, point sampled.
  SetBlend(false, D3DBLEND_ONE, D3DBLEND_ZERO);
  mDevice->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
  mDevice->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
  mDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
  mDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
  mDevice->SetTexture(0, mChecker);
  // u1 = 640/64 = 10 and v1 = 480/64 = 7.5, so one texel covers one pixel.
  Quad(0, 0, kWidth, kHeight, 0xFFFFFFFF, kWidth / 64.0f, kHeight / 64.0f);
  // Tinted quads and the opaque panel and black field.
  mDevice->SetTexture(0, mWhite);
  // The opaque panel and black field must be drawn before the blended quads that read them.
  for (int i = 0; i < 3; ++i) Quad(kTintX[i], kTintY, kTintSize, kTintSize, kTints[i]);
  Quad(kPanelX, kPanelY, kPanelSize, kPanelSize, kPanel);
  Quad(kBlackX, kBlackY, kBlackSize, kBlackSize, 0xFF000000);
  // Half-transparent glass over the panel, additive glow on black.
  SetBlend(true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  // With alpha 0x80 the result is about halfway: the panel's red 0x80 becomes about 0xC0.
  Quad(kGlassX, kGlassY, kGlassSize, kGlassSize, kGlassTint);
  SetBlend(true, D3DBLEND_SRCALPHA, D3DBLEND_ONE);
  // The destination keeps its full value and the source is added onto it: blue 0xFF times 0x40/255
  // gives about 0x40 over black.
  Quad(kGlowX, kGlowY, kGlowSize, kGlowSize, kGlowTint);
  // Soft sprites turning with the frame, bilinear filtered.
  SetBlend(true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  mDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  mDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  // Clamping keeps bilinear filtering from pulling texels from the opposite edge into the sprite's
  // rim.
  mDevice->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  mDevice->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  mDevice->SetTexture(0, mSprite);
  for (int i = 0; i < 6; ++i) {
    // 0.05 radians per frame, with each sprite offset by i radians.
    float angle = 0.05f * frame + i;
    // Alpha 0xC0 replaces the tint's own alpha; the three tints repeat across the six sprites.
    uint32_t tint = 0xC0000000u | (kTints[i % 3] & 0xFFFFFF);
    // Centres run at x = 220, 280, ..., 520, and y swings up to 40 pixels about 240.
    Quad(220 + 60 * i, 240 + 40 * std::sin(angle), 96, 96, tint, 1, 1, angle);
  }
  // Lines, untextured.
  mDevice->SetTexture(0, nullptr);
  SetBlend(false, D3DBLEND_ONE, D3DBLEND_ZERO);
  D3DTLVERTEX lines[8];
  for (int i = 0; i < 4; ++i) {
    float y = static_cast<float>(kLineY + 6 * i);
    lines[2 * i] = D3DTLVERTEX{40.0f, y, 0.5f, 1, kLineColour, 0, 0, 0};
    lines[2 * i + 1] = D3DTLVERTEX{600.0f, y + 3.0f * i, 0.5f, 1, kLineColour, 0, 0, 0};
  }
  mDevice->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, lines, 8, 0);
  return Check(mDevice->EndScene(), "EndScene");
}

bool DemoScene::Present(const win32::RECT& client) {
  RECT dest = client;
  // A null source rectangle copies the whole back buffer; DDBLT_WAIT waits while the blitter is
  // busy instead of failing.
  return Check(mPrimary->Blt(&dest, mBack, nullptr, DDBLT_WAIT, nullptr), "present");
}

}  // namespace dxdemo
