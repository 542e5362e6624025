// The reference frame (an 800x600 opaque background, 60 alpha-blended tinted
// 128x128 sprites, 1200 glyph-sized 8x12 quads from one texture) drawn by our
// Direct3D device, by pixman (the compositor under cairo and the X server),
// by SDL2's software renderer over an SDL surface, and the memcpy of one
// frame as the memory-bandwidth floor; and the sprites turned and bilinear
// filtered, by our device and by pixman. Prints the times and their ratios,
// ours at every kernel width the processor has (--vector_bits=128 or
// --vector_bits=512,256 times just those).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/ratioreporter.h"
#include "oslayer/directx/d3d.h"
#include "oslayer/directx/raster/rasterizer.h"

namespace {

using namespace dx;

// Each drawing of a frame stays one call, so that a profile
// (valgrind --tool=callgrind --toggle-collect='*::Frame*') counts its
// instructions per frame.
#define QX_FRAME __attribute__((noinline))

// Every target is 800 x 600 32-bit pixels, so one frame is 1,920,000 bytes, the amount
// BM_MemcpyFrame copies; sprite placement ranges are derived from these two sizes.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kSprites = 60;
constexpr int kSpriteSize = 128;
// The 1200 glyphs are laid out 96 to a row, so they fill 12.5 rows (13 rows, the last half full);
// the widest reaches x = 8 + 95 * 8 + 8 = 776 and the lowest row starts at y = 20 + 12 * 14 = 188,
// all inside the target.
constexpr int kGlyphs = 1200;
constexpr int kGlyphW = 8;
constexpr int kGlyphH = 12;
// A 256-square atlas holds 32 columns of 8-pixel cells and 21 rows of 12-pixel cells (256 / 12
// rounded down), 672 cells in all, which is why glyph cells are taken modulo 672.
constexpr int kAtlas = 256;

// Deterministic scene content, shared by both renderers.
struct Scene {
  // Red rises with x and green with y, blue is fixed and alpha is opaque; for example pixel x =
  // 400 gets red 400 * 255 / 800 = 127.
  std::vector<uint32_t> background;  // kWidth x kHeight, ARGB
  std::vector<uint32_t> sprite;      // kSpriteSize^2, ARGB with soft edges
  std::vector<uint32_t> atlas;       // kAtlas^2, ARGB glyph coverage in alpha
  // A placed quad: its top-left corner in target pixels, an ARGB tint, and an atlas cell index
  // (sprites use 0, since only glyphs read it).
  struct Placed {
    int x, y;
    uint32_t tint;
    int cell;
  };
  std::vector<Placed> sprites, glyphs;

  // Everything comes from one fixed seed, so every renderer and every run draws exactly the same
  // pixels and placements.
  Scene() {
    uint32_t seed = 12345;
    // A linear congruential step; the shift drops the 8 low bits, which repeat with short periods
    // in such a generator, leaving a 24-bit result.
    auto next = [&seed]() {
      seed = seed * 1103515245u + 12345u;
      return seed >> 8;
    };
    background.resize(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        background[y * kWidth + x] = 0xFF000000u | ((x * 255 / kWidth) << 16) | ((y * 255 / kHeight) << 8) | 0x40;
    // Alpha falls off as 1 - d² with d the distance from the centre over 64, reaching 0 at the
    // inscribed circle, so the four corners are fully transparent; a pixel at (0, 63) gets d ≈
    // 0.992 and alpha 3. The colour is not premultiplied here.
    sprite.resize(kSpriteSize * kSpriteSize);
    for (int y = 0; y < kSpriteSize; ++y)
      for (int x = 0; x < kSpriteSize; ++x) {
        double d = std::hypot(x - 63.5, y - 63.5) / 64.0;
        uint32_t a = d >= 1 ? 0 : static_cast<uint32_t>(255 * (1 - d * d));
        sprite[y * kSpriteSize + x] = (a << 24) | 0x00E0C080u;
      }
    atlas.resize(kAtlas * kAtlas);
    // About one texel in four gets zero coverage; the other three take a second next() for a
    // random coverage byte, so how many draws a texel consumes depends on the first draw.
    for (uint32_t& t : atlas) t = ((next() & 3) == 0 ? 0u : (next() & 0xFF) << 24) | 0x00FFFFFFu;
    // Positions lie in [0, 672) by [0, 472), so a 128-pixel sprite never crosses the target edge.
    // Because next() has only 24 bits, masking with 0x7FFFFFFF leaves the top byte empty and each
    // tint's alpha is exactly 0x80 with random RGB. The braced list fixes x, y, tint as the order
    // of the draws.
    for (int i = 0; i < kSprites; ++i)
      sprites.push_back({static_cast<int>(next() % (kWidth - kSpriteSize)),
                         static_cast<int>(next() % (kHeight - kSpriteSize)), 0x80000000u | (next() & 0x7FFFFFFF), 0});
    // Cell (i * 7) % 672 is always a multiple of 7 and repeats every 96 glyphs, so each row of 96
    // glyphs shows the same 96 cells.
    for (int i = 0; i < kGlyphs; ++i)
      glyphs.push_back({8 + (i % 96) * 8, 20 + (i / 96) * 14, 0xFFFFFFFFu, (i * 7) % 672});
  }
};

// Built once on first use and shared by every renderer; it lives until exit, which pixman's
// background and SDL's temporary surfaces rely on since they wrap its vectors without copying.
const Scene& GetScene() {
  static Scene scene;
  return scene;
}

// --- Our device --------------------------------------------------------

struct OurRenderer {
  IDirectDraw7* dd = nullptr;
  IDirectDrawSurface7* back = nullptr;
  IDirect3D7* d3d = nullptr;
  IDirect3DDevice7* device = nullptr;
  IDirectDrawSurface7 *background = nullptr, *sprite = nullptr, *atlas = nullptr;
  // Built once by the constructor: four vertices and six indices per glyph, so 4800 vertices, well
  // inside a WORD index.
  std::vector<D3DLVERTEX> glyphVertices;
  std::vector<WORD> glyphIndices;

  // Makes a w x h 32-bit ARGB texture and copies `pixels` in, pw texels per row; pw may be
  // narrower than w (the 800-wide background in a 1024 texture), and the texels beyond it are
  // never written.
  IDirectDrawSurface7* Texture(int w, int h, const std::vector<uint32_t>& pixels, int pw) {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = w;
    d.dwHeight = h;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    d.ddpfPixelFormat = {sizeof(DDPIXELFORMAT), DDPF_RGB | DDPF_ALPHAPIXELS, 0, {32}, {0xFF0000}, {0xFF00}, {0xFF},
                         {0xFF000000}};
    IDirectDrawSurface7* s = nullptr;
    dd->CreateSurface(&d, &s, nullptr);
    DDSURFACEDESC2 lock{};
    lock.dwSize = sizeof(lock);
    s->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr);
    // Rows come from the pixel count, e.g. 480,000 / 800 = 600 for the background.
    int ph = static_cast<int>(pixels.size()) / pw;
    for (int y = 0; y < ph; ++y)
      std::memcpy(static_cast<uint8_t*>(lock.lpSurface) + y * lock.lPitch, &pixels[y * pw], pw * 4);
    s->Unlock(nullptr);
    return s;
  }

  // bits: the back buffer's depth (the display's, in the engine).
  explicit OurRenderer(int bits = 32) {
    const Scene& scene = GetScene();
    // No window: the device draws only into the offscreen back buffer created below.
    DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr);
    dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    // Only the 16-bit case names a format (R5G6B5); otherwise the surface is made without
    // DDSD_PIXELFORMAT.
    if (bits == 16) {
      d.dwFlags |= DDSD_PIXELFORMAT;
      d.ddpfPixelFormat = {sizeof(DDPIXELFORMAT), DDPF_RGB, 0, {16}, {0xF800}, {0x07E0}, {0x001F}, {0}};
    }
    d.dwWidth = kWidth;
    d.dwHeight = kHeight;
    // An offscreen plain surface that can be a 3D target, so frames are drawn but never presented.
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    dd->CreateSurface(&d, &back, nullptr);
    dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d));
    d3d->CreateDevice(IID_IDirect3DTnLHalDevice, back, &device);
    // The background goes into a 1024-square texture, which is why Frame's background quad stops
    // at u = 800 / 1024 = 0.78125 and v = 600 / 1024 ≈ 0.586.
    background = Texture(1024, 1024, scene.background, kWidth);
    sprite = Texture(kSpriteSize, kSpriteSize, scene.sprite, kSpriteSize);
    atlas = Texture(kAtlas, kAtlas, scene.atlas, kAtlas);
    // The engine's 2D state: linear filtering, alpha test >= 1, lighting off,
    // the ortho projection with the calibrated half-pixel offset.
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    // All geometry is flat at z = 0 and faces either way, so clipping, culling and the depth
    // buffer are all turned off.
    device->SetRenderState(D3DRENDERSTATE_CLIPPING, 0);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    // The alpha test drops the sprites' transparent corners and the atlas's zero-coverage texels
    // before any blending is done.
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
    device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    // Standard OVER blending; whether it applies is switched per part in Frame and RotatedSprites.
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    // Clamping keeps bilinear samples at a texture's edge from pulling texels in from the opposite
    // edge.
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    // Colour is texture times vertex diffuse, so a sprite's tint colours it and the glyphs' white
    // tint leaves the atlas colour as it is.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    const float o = -0.5f;
    D3DMATRIX ortho{};
    ortho._11 = 2.0f / kWidth;
    ortho._22 = -2.0f / kHeight;
    ortho._33 = 1.0f / 999.9f;
    ortho._41 = (2 * -o + kWidth) / (2 * o - kWidth) * 1.0f;
    // With o = -0.5 this is (0.5 + 800.5) / (0.5 - 800.5) = -1.00125; 0.00125 is half of the 2 /
    // 800 clip units per pixel, the half-pixel offset. The y terms likewise give 601 / 600, and
    // _22 is negative so that y grows downward.
    ortho._41 = ((-o) + (kWidth - o)) / ((-o) - (kWidth - o));
    ortho._42 = ((-o) + (kHeight - o)) / ((kHeight - o) - (-o));
    ortho._43 = 0.1f / (0.1f - 1000.0f);
    ortho._44 = 1;
    device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &ortho);
    for (int i = 0; i < kGlyphs; ++i) {
      const Scene::Placed& g = scene.glyphs[i];
      float x0 = static_cast<float>(g.x), y0 = static_cast<float>(g.y);
      // Cell column is cell % 32 and row cell / 32; cell 35 gives u0 = 24 / 256 = 0.09375 and v0 =
      // 12 / 256 = 0.046875.
      float u0 = static_cast<float>((g.cell % 32) * kGlyphW) / kAtlas, v0 = static_cast<float>((g.cell / 32) * kGlyphH) / kAtlas;
      float u1 = u0 + static_cast<float>(kGlyphW) / kAtlas, v1 = v0 + static_cast<float>(kGlyphH) / kAtlas;
      WORD base = static_cast<WORD>(glyphVertices.size());
      glyphVertices.push_back({x0, y0, 0, 0, g.tint, 0, u0, v0});
      glyphVertices.push_back({x0 + kGlyphW, y0, 0, 0, g.tint, 0, u1, v0});
      glyphVertices.push_back({x0 + kGlyphW, y0 + kGlyphH, 0, 0, g.tint, 0, u1, v1});
      glyphVertices.push_back({x0, y0 + kGlyphH, 0, 0, g.tint, 0, u0, v1});
      // Two triangles, 0-1-2 and 0-2-3, sharing the quad's diagonal.
      for (WORD k : {0, 1, 2, 0, 2, 3}) glyphIndices.push_back(base + k);
    }
  }

  ~OurRenderer() {
    // Textures first, then the device, the Direct3D interface, the back buffer and last
    // DirectDraw, which created them all.
    for (IUnknown* u : std::initializer_list<IUnknown*>{background, sprite, atlas, device, d3d, back, dd}) u->Release();
  }

  // The sprites turned by `angle` about their centres (bilinear sampling).
  QX_FRAME void RotatedSprites(float angle) {
    const Scene& scene = GetScene();
    device->BeginScene();
    // Only the sprites are drawn, over whatever the back buffer already holds; blending and alpha
    // modulation are set on each call because Frame may have left other state behind.
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTexture(0, sprite);
    // Cosine and sine are worked out once for all 60 sprites; h = 64.
    float c = std::cos(angle), s = std::sin(angle), h = kSpriteSize / 2.0f;
    for (const Scene::Placed& p : scene.sprites) {
      float cx = p.x + h, cy = p.y + h;
      // Each corner's offset from the centre and its texture coordinate, in fan order around the
      // quad.
      const float corner[4][4] = {{-h, -h, 0, 0}, {h, -h, 1, 0}, {h, h, 1, 1}, {-h, h, 0, 1}};
      D3DLVERTEX v[4];
      // A rotation about the centre: at angle 0.5 (c ≈ 0.8776, s ≈ 0.4794) the corner (-64, -64)
      // lands at (cx - 25.49, cy - 86.85).
      for (int i = 0; i < 4; ++i)
        v[i] = {cx + corner[i][0] * c - corner[i][1] * s, cy + corner[i][0] * s + corner[i][1] * c, 0, 0, p.tint, 0,
                corner[i][2], corner[i][3]};
      // One four-vertex fan (two triangles) per sprite, so 60 draw calls each frame.
      device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, v, 4, 0);
    }
    device->EndScene();
  }

  // An axis-aligned quad at (x, y) of size w x h, texturing from (0, 0) to (u1, v1) with the same
  // tint at every corner.
  void Quad(float x, float y, float w, float h, float u1, float v1, DWORD tint) {
    D3DLVERTEX v[4] = {{x, y, 0, 0, tint, 0, 0, 0},
                       {x + w, y, 0, 0, tint, 0, u1, 0},
                       {x + w, y + h, 0, 0, tint, 0, u1, v1},
                       {x, y + h, 0, 0, tint, 0, 0, v1}};
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, v, 4, 0);
  }

  // Parts: 1 background, 2 sprites, 4 glyphs.
  QX_FRAME void Frame(int parts = 7) {
    const Scene& scene = GetScene();
    device->BeginScene();
    // parts is a bit set; for example parts = 6 draws sprites and glyphs over whatever the back
    // buffer holds from earlier frames.
    if (parts & 1) {
    // With blending off the quad replaces the back buffer, and its alpha comes from the texture
    // factor rather than the background texels.
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    device->SetTexture(0, background);
    Quad(0, 0, kWidth, kHeight, kWidth / 1024.0f, kHeight / 1024.0f, 0xFFFFFFFF);
    }
    // This blend state is set even when the sprite bit is clear, because the glyphs need the same
    // texture-times-diffuse alpha.
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTexture(0, sprite);
    if (parts & 2)
      for (const Scene::Placed& s : scene.sprites)
        Quad(static_cast<float>(s.x), static_cast<float>(s.y), kSpriteSize, kSpriteSize, 1, 1, s.tint);
    device->SetTexture(0, atlas);
    if (parts & 4)
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, glyphVertices.data(),
                                 static_cast<DWORD>(glyphVertices.size()), glyphIndices.data(),
                                 static_cast<DWORD>(glyphIndices.size()), 0);
    device->EndScene();
  }
};

// --- pixman ----------------------------------------------------------------

// pixman used as a compositor uses it: premultiplied images, one
// pixman_image_composite32 per quad. The background is a SRC copy; a sprite
// goes OVER through a solid mask carrying its tint's alpha (pixman's solid
// mask scales every channel by that alpha, so its side does no colour tint
// and is, if anything, the lighter work); a glyph is the text colour OVER
// through its coverage in an a8 atlas. Turned sprites take a transform and
// the bilinear filter.
struct PixmanRenderer {
  // targetPixels backs the target image; the sprite and turned images share the premultiplied
  // spritePixels.
  std::vector<uint32_t> targetPixels, spritePixels;
  std::vector<uint8_t> atlasPixels;
  pixman_image_t *target = nullptr, *background = nullptr, *sprite = nullptr, *turned = nullptr,
                 *atlas = nullptr, *textColour = nullptr;
  // One solid mask per sprite, in the same order as scene.sprites.
  std::vector<pixman_image_t*> tints;

  static pixman_image_t* Solid(uint32_t argb) {
    // Multiplying by 0x101 widens an 8-bit channel to pixman's 16 bits exactly: 0xFF becomes
    // 0xFFFF and 0x80 becomes 0x8080.
    auto wide = [](uint32_t c) { return static_cast<uint16_t>(c * 0x101); };
    pixman_color_t c{wide((argb >> 16) & 0xFF), wide((argb >> 8) & 0xFF), wide(argb & 0xFF), wide(argb >> 24)};
    return pixman_image_create_solid_fill(&c);
  }

  PixmanRenderer() {
    const Scene& scene = GetScene();
    targetPixels.assign(kWidth * kHeight, 0);
    // x8r8g8b8 has no alpha channel; the stride is given in bytes.
    target = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, targetPixels.data(), kWidth * 4);
    // Wraps the scene's pixels without a copy; the const_cast only satisfies the signature, since
    // SRC reads the source.
    background = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                                          const_cast<uint32_t*>(scene.background.data()), kWidth * 4);
    spritePixels.resize(scene.sprite.size());
    for (size_t i = 0; i < spritePixels.size(); ++i) {
      uint32_t c = scene.sprite[i], a = c >> 24;
      // Rounded premultiplication: v = 200 at a = 128 gives (25600 + 127) / 255 = 100.
      auto pre = [a](uint32_t v) { return (v * a + 127) / 255; };
      spritePixels[i] = (a << 24) | (pre((c >> 16) & 0xFF) << 16) | (pre((c >> 8) & 0xFF) << 8) | pre(c & 0xFF);
    }
    sprite = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSpriteSize, kSpriteSize, spritePixels.data(), kSpriteSize * 4);
    // A second image over the same pixels carries the transform and the bilinear filter, so
    // RotatedSprites never changes the untransformed image that Frame uses.
    turned = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSpriteSize, kSpriteSize, spritePixels.data(), kSpriteSize * 4);
    pixman_image_set_filter(turned, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    atlasPixels.resize(scene.atlas.size());
    // Only the coverage byte is kept, one byte per texel for the a8 image.
    for (size_t i = 0; i < atlasPixels.size(); ++i) atlasPixels[i] = static_cast<uint8_t>(scene.atlas[i] >> 24);
    // The stride is 256 bytes, a whole number of 32-bit words.
    atlas = pixman_image_create_bits(PIXMAN_a8, kAtlas, kAtlas, reinterpret_cast<uint32_t*>(atlasPixels.data()), kAtlas);
    textColour = Solid(0xFFFFFFFFu);
    // Only the tint's alpha reaches the mask; since every tint's alpha is 0x80, all 60 masks carry
    // the same half strength.
    for (const Scene::Placed& s : scene.sprites) tints.push_back(Solid(s.tint & 0xFF000000u));
  }

  ~PixmanRenderer() {
    for (pixman_image_t* i : tints) pixman_image_unref(i);
    // The target and background images wrap vectors they do not own, so unref here only drops
    // pixman's images.
    for (pixman_image_t* i : {target, background, sprite, turned, atlas, textColour}) pixman_image_unref(i);
  }

  // Parts: 1 background, 2 sprites, 4 glyphs.
  QX_FRAME void Frame(int parts = 7) {
    const Scene& scene = GetScene();
    // A SRC copy replaces the whole target, so the target's previous contents do not matter when
    // the background is drawn.
    if (parts & 1) pixman_image_composite32(PIXMAN_OP_SRC, background, nullptr, target, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    if (parts & 2)
      for (int i = 0; i < kSprites; ++i) {
        const Scene::Placed& s = scene.sprites[i];
        // OVER through the mask: each destination pixel becomes source × m + destination × (1 -
        // source alpha × m), with m the tint's alpha.
        pixman_image_composite32(PIXMAN_OP_OVER, sprite, tints[i], target, 0, 0, 0, 0, s.x, s.y, kSpriteSize,
                                 kSpriteSize);
      }
    if (parts & 4)
      for (const Scene::Placed& g : scene.glyphs)
        pixman_image_composite32(PIXMAN_OP_OVER, textColour, atlas, target, 0, 0, (g.cell % 32) * kGlyphW,
                                 (g.cell / 32) * kGlyphH, g.x, g.y, kGlyphW, kGlyphH);
  }

  // The sprites turned by `angle` about their centres, as OurRenderer turns them.
  QX_FRAME void RotatedSprites(float angle) {
    const Scene& scene = GetScene();
    double c = std::cos(angle), s = std::sin(angle), h = kSpriteSize / 2.0;
    // Half the width of the box around the square turned by `angle`: at 0.5 this is 64 × 1.357 ≈
    // 86.85, the same extent OurRenderer's corners reach.
    double reach = h * (std::fabs(c) + std::fabs(s));
    for (int i = 0; i < kSprites; ++i) {
      const Scene::Placed& p = scene.sprites[i];
      double cx = p.x + h, cy = p.y + h;
      // Target point to sprite point: turn back by `angle` about the centre.
      pixman_transform_t m{};
      // The matrix gives sprite = R(-angle)(target - centre) + (h, h); row 0 expands to c(x - cx)
      // + s(y - cy) + h.
      m.matrix[0][0] = pixman_double_to_fixed(c);
      m.matrix[0][1] = pixman_double_to_fixed(s);
      m.matrix[0][2] = pixman_double_to_fixed(h - (c * cx + s * cy));
      m.matrix[1][0] = pixman_double_to_fixed(-s);
      m.matrix[1][1] = pixman_double_to_fixed(c);
      m.matrix[1][2] = pixman_double_to_fixed(h - (-s * cx + c * cy));
      m.matrix[2][2] = pixman_fixed_1;
      pixman_image_set_transform(turned, &m);
      // The bounding box is clamped to the target so that the composite never writes outside it.
      int x0 = std::max(0, static_cast<int>(std::floor(cx - reach))), y0 = std::max(0, static_cast<int>(std::floor(cy - reach)));
      int x1 = std::min(kWidth, static_cast<int>(std::ceil(cx + reach))), y1 = std::min(kHeight, static_cast<int>(std::ceil(cy + reach)));
      // Source and destination origins match so the transform sees target coordinates; box pixels
      // that fall outside the sprite sample nothing under pixman's default no-repeat.
      pixman_image_composite32(PIXMAN_OP_OVER, turned, tints[i], target, x0, y0, 0, 0, x0, y0, x1 - x0, y1 - y0);
    }
  }
};

// --- SDL2 software renderer ---------------------------------------------

struct SdlRenderer {
  SDL_Surface* target = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture *background = nullptr, *sprite = nullptr, *atlas = nullptr;
  std::vector<SDL_Vertex> glyphVertices;
  std::vector<int> glyphIndices;

  // The surface only wraps the scene pixels; the texture is made from it, then the surface is
  // freed, so the texture holds its own pixels.
  SDL_Texture* Texture(int w, int h, const std::vector<uint32_t>& pixels, SDL_BlendMode blend) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels.data()), w, h, 32, w * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, s);
    SDL_FreeSurface(s);
    SDL_SetTextureBlendMode(t, blend);
    return t;
  }

  SdlRenderer() {
    const Scene& scene = GetScene();
    target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    // A software renderer drawing straight into the in-memory ARGB surface.
    renderer = SDL_CreateSoftwareRenderer(target);
    // No blending for the background, so its copy replaces the target.
    background = Texture(kWidth, kHeight, scene.background, SDL_BLENDMODE_NONE);
    sprite = Texture(kSpriteSize, kSpriteSize, scene.sprite, SDL_BLENDMODE_BLEND);
    atlas = Texture(kAtlas, kAtlas, scene.atlas, SDL_BLENDMODE_BLEND);
    // The same glyph quads as OurRenderer's, with int indices and SDL's normalised texture
    // coordinates.
    for (int i = 0; i < kGlyphs; ++i) {
      const Scene::Placed& g = scene.glyphs[i];
      float x0 = static_cast<float>(g.x), y0 = static_cast<float>(g.y);
      float u0 = static_cast<float>((g.cell % 32) * kGlyphW) / kAtlas, v0 = static_cast<float>((g.cell / 32) * kGlyphH) / kAtlas;
      float u1 = u0 + static_cast<float>(kGlyphW) / kAtlas, v1 = v0 + static_cast<float>(kGlyphH) / kAtlas;
      SDL_Color c{255, 255, 255, 255};
      int base = static_cast<int>(glyphVertices.size());
      glyphVertices.push_back({{x0, y0}, c, {u0, v0}});
      glyphVertices.push_back({{x0 + kGlyphW, y0}, c, {u1, v0}});
      glyphVertices.push_back({{x0 + kGlyphW, y0 + kGlyphH}, c, {u1, v1}});
      glyphVertices.push_back({{x0, y0 + kGlyphH}, c, {u0, v1}});
      for (int k : {0, 1, 2, 0, 2, 3}) glyphIndices.push_back(base + k);
    }
  }

  // Textures go before their renderer, and the renderer before the surface it draws into.
  ~SdlRenderer() {
    SDL_DestroyTexture(background);
    SDL_DestroyTexture(sprite);
    SDL_DestroyTexture(atlas);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
  }

  // Always the whole frame: there is no parts argument.
  void Frame() {
    const Scene& scene = GetScene();
    SDL_RenderCopy(renderer, background, nullptr, nullptr);
    for (const Scene::Placed& s : scene.sprites) {
      // Colour and alpha modulation belong to the shared texture, so they are set again before
      // each sprite's copy.
      SDL_SetTextureColorMod(sprite, (s.tint >> 16) & 0xFF, (s.tint >> 8) & 0xFF, s.tint & 0xFF);
      SDL_SetTextureAlphaMod(sprite, s.tint >> 24);
      SDL_Rect r{s.x, s.y, kSpriteSize, kSpriteSize};
      SDL_RenderCopy(renderer, sprite, nullptr, &r);
    }
    SDL_RenderGeometry(renderer, atlas, glyphVertices.data(), static_cast<int>(glyphVertices.size()),
                       glyphIndices.data(), static_cast<int>(glyphIndices.size()));
    // Runs any batched commands before the timed iteration ends.
    SDL_RenderFlush(renderer);
  }
};

// Our device's benchmarks take the kernel width (vector bits) as their last
// argument, so that every width the machine has is timed in the same run.
void PinWidth(const benchmark::State& state, int64_t index) {
  // Sets the kernel width for this benchmark from its argument at the given index.
  raster::SetVectorBitsLimit(static_cast<int>(state.range(index)));
}

void BM_OurDevice(benchmark::State& state) {
  PinWidth(state, 0);
  // Setup happens outside the timed loop; only Frame is timed.
  OurRenderer r;
  for (auto _ : state) r.Frame();
}

// The frame's parts alone, to see where the time goes.
void BM_OurDevicePart(benchmark::State& state) {
  // The arguments are {part, bits}, so the width sits at index 1.
  PinWidth(state, 1);
  OurRenderer r;
  for (auto _ : state) r.Frame(static_cast<int>(state.range(0)));
}

// Turned sprites: every texel is filtered.
void BM_OurRotatedSprites(benchmark::State& state) {
  PinWidth(state, 0);
  OurRenderer r;
  for (auto _ : state) r.RotatedSprites(0.5f);
}

// The same frame on a 16-bit (R5G6B5) back buffer, the low-memory display mode.
void BM_OurDevice16(benchmark::State& state) {
  PinWidth(state, 0);
  OurRenderer r(16);
  for (auto _ : state) r.Frame();
}

void BM_Pixman(benchmark::State& state) {
  PixmanRenderer r;
  for (auto _ : state) r.Frame();
}
BENCHMARK(BM_Pixman)->Unit(benchmark::kMillisecond);

void BM_PixmanPart(benchmark::State& state) {
  PixmanRenderer r;
  for (auto _ : state) r.Frame(static_cast<int>(state.range(0)));
}
// One run per part, named BM_PixmanPart/1, /2 and /4, the names main looks up.
BENCHMARK(BM_PixmanPart)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_PixmanRotatedSprites(benchmark::State& state) {
  PixmanRenderer r;
  for (auto _ : state) r.RotatedSprites(0.5f);
}
BENCHMARK(BM_PixmanRotatedSprites)->Unit(benchmark::kMillisecond);

void BM_Sdl2Software(benchmark::State& state) {
  SdlRenderer r;
  for (auto _ : state) r.Frame();
}
BENCHMARK(BM_Sdl2Software)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<uint32_t> a(kWidth * kHeight, 1), b(kWidth * kHeight);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    // DoNotOptimize and ClobberMemory keep the compiler from dropping the copy, whose result is
    // never read.
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

// The kernel widths to time: --vector_bits=512,128 (taken out of argv), or
// every width this processor has.
std::vector<int> Widths(int* argc, char** argv) {
  // By default each of 512, 256 and 128 up to the widest width; a widest width of 256 gives {256,
  // 128}, and one below 128 is timed alone.
  const int widest = raster::WidestVectorBits();
  std::vector<int> widths;
  for (int bits : {512, 256, 128})
    if (bits <= widest) widths.push_back(bits);
  if (widths.empty()) widths.push_back(widest);
  const std::string flag = "--vector_bits=";
  for (int i = 1; i < *argc; ++i) {
    std::string arg = argv[i];
    // Values must be among the default widths, and a non-number parses as 0 and stops the program
    // with code 2; a later flag replaces an earlier one, and an empty "--vector_bits=" leaves no
    // widths, so none of our benchmarks are registered.
    if (arg.compare(0, flag.size(), flag) != 0) continue;
    std::vector<int> chosen;
    for (size_t at = flag.size(); at < arg.size();) {
      size_t comma = arg.find(',', at);
      if (comma == std::string::npos) comma = arg.size();
      int bits = std::atoi(arg.substr(at, comma - at).c_str());
      if (std::find(widths.begin(), widths.end(), bits) == widths.end()) {
        std::fprintf(stderr, "--vector_bits: this processor has no %d-bit kernels\n", bits);
        std::exit(2);
      }
      chosen.push_back(bits);
      at = comma + 1;
    }
    widths = chosen;
    // The flag is removed from argv by shifting the rest down one, so that benchmark::Initialize
    // never sees it; --i checks the shifted argument in that slot.
    std::copy(argv + i + 1, argv + *argc, argv + i);
    --*argc;
    --i;
  }
  return widths;
}

void RegisterOurs(const std::vector<int>& widths) {
  for (int bits : widths) {
    // Names gain their arguments, e.g. BM_OurDevice/256 and BM_OurDevicePart/2/256.
    benchmark::RegisterBenchmark("BM_OurDevice", BM_OurDevice)->Arg(bits)->Unit(benchmark::kMillisecond);
    for (int part : {1, 2, 4})
      benchmark::RegisterBenchmark("BM_OurDevicePart", BM_OurDevicePart)
          ->Args({part, bits})
          ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_OurRotatedSprites", BM_OurRotatedSprites)->Arg(bits)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_OurDevice16", BM_OurDevice16)->Arg(bits)->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Widths must run before Initialize so that the flag is already removed, and registration must
  // come before RunSpecifiedBenchmarks.
  std::vector<int> widths = Widths(&argc, argv);
  RegisterOurs(widths);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Times are looked up by each run's full name.
  auto& t = reporter.times;
  for (int bits : widths) {
    std::string w = "/" + std::to_string(bits);
    std::printf("\n%d-bit kernels:\n", bits);
    // Each line is printed only when all of its runs were timed, since a benchmark filter may drop
    // some.
    if (t.count("BM_OurDevice" + w) && t.count("BM_Sdl2Software") && t.count("BM_MemcpyFrame")) {
      double ours = t["BM_OurDevice" + w], sdl = t["BM_Sdl2Software"], copy = t["BM_MemcpyFrame"];
      std::printf("reference frame (processor time): ours %.3f ms, SDL2 software %.3f ms, memcpy %.3f ms\n", ours,
                  sdl, copy);
      std::printf("ours / SDL2 = %.3f (aim: below 0.25)\n", ours / sdl);
      std::printf("ours / memcpy = %.1f (aim: below 30)\n", ours / copy);
    }
    if (t.count("BM_OurDevice" + w) && t.count("BM_Pixman"))
      std::printf("reference frame: ours %.3f ms, pixman %.3f ms, ours / pixman = %.3f (aim: at most 1.0)\n",
                  t["BM_OurDevice" + w], t["BM_Pixman"], t["BM_OurDevice" + w] / t["BM_Pixman"]);
    const char* parts[] = {"background", "sprites", "glyphs"};
    for (int i = 0; i < 3; ++i) {
      // "/1", "/2" and "/4" pick out the background, sprite and glyph parts, e.g.
      // BM_OurDevicePart/4/128 against BM_PixmanPart/4.
      std::string arg = "/" + std::to_string(1 << i);
      std::string ours = "BM_OurDevicePart" + arg + w, pix = "BM_PixmanPart" + arg;
      if (t.count(ours) && t.count(pix))
        std::printf("  %-10s ours %.3f ms, pixman %.3f ms, ours / pixman = %.3f (aim: at most 1.0)\n", parts[i],
                    t[ours], t[pix], t[ours] / t[pix]);
    }
    if (t.count("BM_OurRotatedSprites" + w) && t.count("BM_PixmanRotatedSprites"))
      std::printf("rotated sprites: ours %.3f ms, pixman %.3f ms, ours / pixman = %.3f (aim: below 1.0)\n",
                  t["BM_OurRotatedSprites" + w], t["BM_PixmanRotatedSprites"],
                  t["BM_OurRotatedSprites" + w] / t["BM_PixmanRotatedSprites"]);
  }
  benchmark::Shutdown();
  return 0;
}
