// Direct3D 7: the Direct3D object (device list, depth formats) and the
// device, which keeps the render and stage states, transforms vertices,
// clips them and hands screen-space primitives to the rasterizer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "oslayer/directx/internal.h"
#include "oslayer/directx/raster/rasterizer.h"

namespace dx::detail {
namespace {

// The three device types the Direct3D object can offer. Offered decides which of them are visible
// under the current knobs.
enum class DeviceKind { kSoftware, kHal, kTnLHal };

// One row of the fixed device table. guid points at a global IID that CreateDevice and
// EnumZBufferFormats compare against. The two strings are what EnumDevices reports.
struct DeviceEntry {
  DeviceKind kind;
  const GUID* guid;
  const char* description;
  const char* name;
};

// EnumDevices walks the rows in this order, and FindDevice returns the first offered row whose
// GUID matches.
const DeviceEntry kDevices[] = {
    {DeviceKind::kSoftware, &IID_IDirect3DRGBDevice, "Microsoft Direct3D RGB Software Emulation", "RGB Emulation"},
    {DeviceKind::kHal, &IID_IDirect3DHALDevice, "Microsoft Direct3D Hardware acceleration through Direct3D HAL",
     "Direct3D HAL"},
    {DeviceKind::kTnLHal, &IID_IDirect3DTnLHalDevice,
     "Microsoft Direct3D Hardware Transform and Lighting acceleration capable device", "Direct3D T&L HAL"},
};

// The software device is always offered. The HAL device needs the hardwareDevice knob. The default
// case is the T&L HAL device, which needs both hardwareDevice and transformAndLighting.
bool Offered(DeviceKind kind) {
  const Knobs& k = GetKnobs();
  switch (kind) {
    case DeviceKind::kSoftware: return true;
    case DeviceKind::kHal: return k.hardwareDevice;
    default: return k.hardwareDevice && k.transformAndLighting;
  }
}

// A GUID that names a device that is not offered gives nullptr, just as an unknown GUID does.
// Callers therefore reject both with DDERR_INVALIDPARAMS.
const DeviceEntry* FindDevice(REFCLSID guid) {
  for (const DeviceEntry& d : kDevices)
    if (*d.guid == guid && Offered(d.kind)) return &d;
  return nullptr;
}

// The same caps serve lines and triangles (see DescribeDevice). Only the Gouraud specular bit and
// the square-only texture bit depend on knobs; the rest is fixed.
D3DPRIMCAPS PrimCaps() {
  const Knobs& k = GetKnobs();
  D3DPRIMCAPS c{};
  c.dwSize = sizeof(c);
  c.dwMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
  c.dwRasterCaps = D3DPRASTERCAPS_ZTEST;
  c.dwZCmpCaps = 0xFF;
  c.dwSrcBlendCaps = c.dwDestBlendCaps = 0x3FF;
  c.dwAlphaCmpCaps = 0xFF;
  c.dwShadeCaps = D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARFLATRGB |
                  D3DPSHADECAPS_ALPHAFLATBLEND | D3DPSHADECAPS_ALPHAGOURAUDBLEND |
                  (k.specularGouraud ? D3DPSHADECAPS_SPECULARGOURAUDRGB : 0);
  c.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_TRANSPARENCY |
                    (k.squareTexturesOnly ? D3DPTEXTURECAPS_SQUAREONLY : 0);
  c.dwTextureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR | D3DPTFILTERCAPS_MINFPOINT |
                          D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  c.dwTextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP;
  return c;
}

// Builds the caps from the knobs each time it is called. The software row lacks the hardware
// rasterisation and video-memory texture bits, and only the T&L row gets HWTRANSFORMANDLIGHT.
D3DDEVICEDESC7 DescribeDevice(const DeviceEntry& entry) {
  const Knobs& k = GetKnobs();
  D3DDEVICEDESC7 d{};
  d.dwDevCaps = D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP |
                D3DDEVCAPS_DRAWPRIMITIVES2 | D3DDEVCAPS_DRAWPRIMITIVES2EX;
  if (entry.kind != DeviceKind::kSoftware) d.dwDevCaps |= D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_TEXTUREVIDEOMEMORY;
  if (entry.kind == DeviceKind::kTnLHal) d.dwDevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  if (k.separateTextureMemories) d.dwDevCaps |= D3DDEVCAPS_SEPARATETEXTUREMEMORIES;
  d.dpcLineCaps = d.dpcTriCaps = PrimCaps();
  d.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
  d.dwDeviceZBufferBitDepth = DDBD_16;
  d.dwMinTextureWidth = d.dwMinTextureHeight = 1;
  d.dwMaxTextureWidth = k.maxTextureWidth;
  d.dwMaxTextureHeight = k.maxTextureHeight;
  d.dwMaxTextureRepeat = 8192;
  // When textures must be square, the aspect ratio is forced to 1 so it agrees with the SQUAREONLY
  // texture cap from PrimCaps.
  d.dwMaxTextureAspectRatio = k.squareTexturesOnly ? 1 : k.maxTextureAspectRatio;
  d.dwMaxAnisotropy = 1;
  d.dvGuardBandLeft = d.dvGuardBandTop = -8192;
  d.dvGuardBandRight = d.dvGuardBandBottom = 8192;
  d.dwFVFCaps = 8;
  d.dwTextureOpCaps = 0x3FF;
  d.wMaxTextureBlendStages = 8;
  // One texture at a time matches SetTexture, which stores a texture for stage 0 only.
  d.wMaxSimultaneousTextures = 1;
  d.dwMaxActiveLights = 8;
  d.dvMaxVertexW = 1e10f;
  // A copy of the table's GUID, so an application can tell the devices apart from the description
  // alone.
  d.deviceGUID = *entry.guid;
  return d;
}

// Computes out = a × b for row-major matrices, reading each D3DMATRIX as 16 contiguous floats from
// _11. The product goes into the local r first, so out may be the same object as a or b. For
// example, Identity() × b gives b.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out) {
  const float* pa = &a._11;
  const float* pb = &b._11;
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += pa[i * 4 + k] * pb[k * 4 + j];
      r[i * 4 + j] = s;
    }
  std::memcpy(&out->_11, r, sizeof(r));
}

// Only the diagonal is set; the zero initialiser clears the other twelve entries. SetDefaults uses
// this for the world, view and projection matrices.
D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1;
  return m;
}

// A vertex in clip space, before the divide by w.
struct ClipVertex {
  // Clip-space position. The divide by w happens only in ProjectAll.
  float x, y, z, w;
  // Packed 8-bit-per-channel colours, interpolated channel by channel in LerpClip.
  uint32_t diffuse, specular;
  float u, v;
};

// Returns the point at fraction t from a to b, so t = 0 gives a and t = 1 gives b. Position and
// texture coordinates interpolate linearly; colours are handled per byte by mix.
ClipVertex LerpClip(const ClipVertex& a, const ClipVertex& b, float t) {
  ClipVertex r;
  r.x = a.x + (b.x - a.x) * t;
  r.y = a.y + (b.y - a.y) * t;
  r.z = a.z + (b.z - a.z) * t;
  r.w = a.w + (b.w - a.w) * t;
  r.u = a.u + (b.u - a.u) * t;
  r.v = a.v + (b.v - a.v) * t;
  auto mix = [t](uint32_t p, uint32_t q) {
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      // Works in float per 8-bit channel. For example, going from 0x00 to 0xFF at t = 0.5 gives
      // 127.5, which lround turns into 128; the clamp keeps the result inside 0..255.
      float c = ((p >> sh) & 0xFF) + ((static_cast<float>((q >> sh) & 0xFF)) - ((p >> sh) & 0xFF)) * t;
      out |= static_cast<uint32_t>(std::clamp(std::lround(c), 0L, 255L)) << sh;
    }
    return out;
  };
  r.diffuse = mix(a.diffuse, b.diffuse);
  r.specular = mix(a.specular, b.specular);
  return r;
}

// Packs a float colour as ARGB bytes. Each component is limited to [0,1] and then scaled, so r =
// 0.5 becomes lround(127.5) = 128, and r = 2.0 becomes 255.
uint32_t PackColour(const D3DCOLORVALUE& c) {
  auto ch = [](float v) {
    float c = v > 0 ? (v < 1 ? v : 1) : 0;  // NaN reads as 0
    return static_cast<uint32_t>(std::lround(c * 255.0f));
  };
  return (ch(c.a) << 24) | (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

// Byte offsets of each component inside one vertex; -1 means the FVF lacks that component. stride
// is the total size, used to step from one vertex to the next.
struct VertexLayout {
  bool transformed = false;
  int stride = 0;
  int normal = -1, diffuse = -1, specular = -1, texture = -1;
};

// Offsets follow the FVF order: position, normal, reserved, diffuse, specular, texture sets. For
// example, XYZ|DIFFUSE|TEX1 puts diffuse at 12 and texture at 16, with a stride of 24. Any
// position type other than XYZ or XYZRHW is refused, and *out is left untouched.
bool ParseFvf(DWORD fvf, VertexLayout* out) {
  VertexLayout l;
  DWORD position = fvf & D3DFVF_POSITION_MASK;
  if (position == D3DFVF_XYZRHW) {
    l.transformed = true;
    l.stride = 16;
  } else if (position == D3DFVF_XYZ) {
    l.stride = 12;
  } else {
    return false;
  }
  if (fvf & D3DFVF_NORMAL) {
    l.normal = l.stride;
    l.stride += 12;
  }
  // The reserved field takes up four bytes but is never read.
  if (fvf & D3DFVF_RESERVED1) l.stride += 4;
  if (fvf & D3DFVF_DIFFUSE) {
    l.diffuse = l.stride;
    l.stride += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    l.specular = l.stride;
    l.stride += 4;
  }
  // Each texture coordinate set is two floats (8 bytes). Only the first set is read, and more than
  // eight sets fail the parse.
  int sets = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  if (sets > 8) return false;
  if (sets > 0) l.texture = l.stride;
  l.stride += sets * 8;
  *out = l;
  return true;
}

// memcpy reads a T at any byte offset without needing the vertex data to be aligned for T.
template <class T>
T Read(const uint8_t* p, int offset) {
  T v;
  std::memcpy(&v, p + offset, sizeof(T));
  return v;
}

// Implements the device. It holds counted references to its Direct3D object, its render target and
// the stage-0 texture. It keeps render states, stage states, transforms, viewport and material as
// plain arrays and fields that draws read. Methods that touch shared state take GlobalLock.
class Device : public ComObject<IDirect3DDevice7> {
 public:
  // mTarget must be set before SetDefaults runs, because SetDefaults reads the target's z-buffer
  // attachment and size. mDesc is a snapshot of the caps at creation.
  Device(IDirect3D7* d3d, Surface* target, const DeviceEntry& entry) : mD3D(d3d), mTarget(target) {
    mD3D->AddRef();
    mTarget->AddRef();
    mDesc = DescribeDevice(entry);
    SetDefaults();
    // The scratch arrays are had now: first grown by a draw, they would land
    // above a texture made for that drawing and keep its memory from the
    // next large block once it is freed.
    mScreen.reserve(kScratchVertices);
    mClip.reserve(kScratchVertices);
  }
  // Releases the references taken in the constructor and SetTexture, while holding the global
  // lock.
  ~Device() override {
    Guard guard(GlobalLock());
    if (mTexture) mTexture->Release();
    mTarget->Release();
    mD3D->Release();
  }

  // Only IUnknown is answered here. Asking for any other interface fails, and *object is set to
  // null.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return DDERR_INVALIDPARAMS;
    if (iid == IID_IUnknown) {
      AddRef();
      *object = static_cast<IDirect3DDevice7*>(this);
      return D3D_OK;
    }
    *object = nullptr;
    return win32::E_NOINTERFACE;
  }

  // Returns the snapshot taken at creation. Knob changes made after that are not reflected.
  HRESULT GetCaps(D3DDEVICEDESC7* desc) override {
    if (!desc) return DDERR_INVALIDPARAMS;
    *desc = mDesc;
    return D3D_OK;
  }

  // Offers six colour formats in a fixed order. Cancelling stops the walk early, and the call
  // returns D3D_OK either way.
  HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) override {
    if (!callback) return DDERR_INVALIDPARAMS;
    const raster::Format formats[] = {raster::Format::kX1R5G5B5, raster::Format::kR5G6B5, raster::Format::kA1R5G5B5,
                                      raster::Format::kA4R4G4B4, raster::Format::kX8R8G8B8, raster::Format::kA8R8G8B8};
    for (raster::Format f : formats) {
      DDPIXELFORMAT pf;
      FillPixelFormat(f, &pf);
      if (callback(&pf, context) == D3DENUMRET_CANCEL) break;
    }
    return D3D_OK;
  }

  // The checks run in this order: already in a scene, then focus polling, then a lost target, then
  // an injected failure. mInScene is set only after all of them pass, so a failed call leaves no
  // scene open.
  HRESULT BeginScene() override {
    Guard guard(GlobalLock());
    if (mInScene) return D3DERR_SCENE_IN_SCENE;
    PollFocus(*mTarget->Owner());
    if (mTarget->Lost()) return DDERR_SURFACELOST;
    if (HRESULT hr = Inject(Call::kBeginScene)) return hr;
    mInScene = true;
    return D3D_OK;
  }

  HRESULT EndScene() override {
    Guard guard(GlobalLock());
    if (!mInScene) return D3DERR_SCENE_NOT_IN_SCENE;
    // The scene is closed before Inject, so the scene ends even when an injected failure is
    // returned.
    mInScene = false;
    if (HRESULT hr = Inject(Call::kEndScene)) return hr;
    return D3D_OK;
  }

  HRESULT GetDirect3D(IDirect3D7** d3d) override {
    if (!d3d) return DDERR_INVALIDPARAMS;
    mD3D->AddRef();
    *d3d = mD3D;
    return D3D_OK;
  }

  // Depth and unknown formats cannot be drawn to. The new surface gets its AddRef before the old
  // one is released, so passing the current target does not free it. The viewport is reset to the
  // whole new surface with depth 0..1.
  HRESULT SetRenderTarget(IDirectDrawSurface7* surface, DWORD) override {
    Guard guard(GlobalLock());
    Surface* s = AsSurface(surface);
    if (!s || s->Format() == raster::Format::kD16 || s->Format() == raster::Format::kUnknown)
      return DDERR_INVALIDPARAMS;
    if (HRESULT hr = Inject(Call::kSetRenderTarget)) return hr;
    s->AddRef();
    mTarget->Release();
    mTarget = s;
    mViewport = D3DVIEWPORT7{0, 0, static_cast<DWORD>(s->Width()), static_cast<DWORD>(s->Height()), 0.0f, 1.0f};
    return D3D_OK;
  }

  HRESULT GetRenderTarget(IDirectDrawSurface7** surface) override {
    if (!surface) return DDERR_INVALIDPARAMS;
    Guard guard(GlobalLock());
    mTarget->AddRef();
    *surface = mTarget;
    return D3D_OK;
  }

  // Each rectangle is cut to the viewport before filling. A request to clear depth with no
  // attached z-buffer fails before anything is cleared.
  HRESULT Clear(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD) override {
    Guard guard(GlobalLock());
    if (mTarget->Lost()) return DDERR_SURFACELOST;
    Surface* depth = mTarget->AttachedWith(DDSCAPS_ZBUFFER);
    if ((flags & D3DCLEAR_ZBUFFER) && !depth) return D3DERR_ZBUFFER_NOTPRESENT;
    raster::Rect vp = ViewportRect();
    auto clearOne = [&](raster::Rect r) {
      r.left = std::max(r.left, vp.left);
      r.top = std::max(r.top, vp.top);
      r.right = std::min(r.right, vp.right);
      r.bottom = std::min(r.bottom, vp.bottom);
      if (flags & D3DCLEAR_TARGET) raster::FillRect(mTarget->Image(), r, raster::FromArgb(mTarget->Format(), colour));
      if (flags & D3DCLEAR_ZBUFFER) {
        // Depth is stored as 16 bits. For example, z = 0.5 becomes lround(32767.5) = 32768, and
        // values outside [0,1] are clamped first.
        uint32_t value = static_cast<uint32_t>(std::lround(std::clamp(z, 0.0f, 1.0f) * 65535.0f));
        depth->ColourFill(RECT{r.left, r.top, r.right, r.bottom}, value);
      }
    };
    // No rectangles, or a null array, means the whole viewport is cleared.
    if (count == 0 || !rects) {
      clearOne(vp);
    } else {
      for (DWORD i = 0; i < count; ++i) clearOne({rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2});
    }
    return D3D_OK;
  }

  // Only the world, view and projection slots exist. Any other transform type is
  // DDERR_INVALIDPARAMS.
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) override {
    D3DMATRIX* slot = TransformSlot(type);
    if (!slot || !matrix) return DDERR_INVALIDPARAMS;
    Guard guard(GlobalLock());
    *slot = *matrix;
    return D3D_OK;
  }

  HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) override {
    D3DMATRIX* slot = TransformSlot(type);
    if (!slot || !matrix) return DDERR_INVALIDPARAMS;
    Guard guard(GlobalLock());
    *matrix = *slot;
    return D3D_OK;
  }

  // Inject runs before validation, so an injected failure takes precedence over a bad viewport.
  HRESULT SetViewport(D3DVIEWPORT7* viewport) override {
    if (!viewport) return DDERR_INVALIDPARAMS;
    Guard guard(GlobalLock());
    if (HRESULT hr = Inject(Call::kSetViewport)) return hr;
    // The sums are done in 64 bits so that dwX + dwWidth cannot wrap. For example, 0xFFFFFFFF + 2
    // would wrap to 1 in 32 bits and pass the size check.
    uint64_t right = static_cast<uint64_t>(viewport->dwX) + viewport->dwWidth;
    uint64_t bottom = static_cast<uint64_t>(viewport->dwY) + viewport->dwHeight;
    if (right > static_cast<uint64_t>(mTarget->Width()) || bottom > static_cast<uint64_t>(mTarget->Height()))
      return DDERR_INVALIDPARAMS;
    // The depth range must lie inside [0,1] and must not be inverted. MinZ equal to MaxZ is
    // allowed.
    if (viewport->dvMinZ < 0 || viewport->dvMaxZ > 1 || viewport->dvMinZ > viewport->dvMaxZ) return DDERR_INVALIDPARAMS;
    mViewport = *viewport;
    return D3D_OK;
  }

  HRESULT GetViewport(D3DVIEWPORT7* viewport) override {
    if (!viewport) return DDERR_INVALIDPARAMS;
    Guard guard(GlobalLock());
    *viewport = mViewport;
    return D3D_OK;
  }

  HRESULT SetMaterial(D3DMATERIAL7* material) override {
    if (!material) return DDERR_INVALIDPARAMS;
    Guard guard(GlobalLock());
    mMaterial = *material;
    return D3D_OK;
  }

  HRESULT GetMaterial(D3DMATERIAL7* material) override {
    if (!material) return DDERR_INVALIDPARAMS;
    Guard guard(GlobalLock());
    *material = mMaterial;
    return D3D_OK;
  }

  // Values are stored without validation. RasterState and the draw path interpret them only when
  // drawing.
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
    if (state >= kStates) return DDERR_INVALIDPARAMS;
    Guard guard(GlobalLock());
    mRenderStates[state] = value;
    return D3D_OK;
  }

  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
    if (state >= kStates || !value) return DDERR_INVALIDPARAMS;
    Guard guard(GlobalLock());
    *value = mRenderStates[state];
    return D3D_OK;
  }

  // Stages other than 0 are accepted but always return null, since no texture is kept for them.
  HRESULT GetTexture(DWORD stage, IDirectDrawSurface7** texture) override {
    if (stage >= kStages || !texture) return DDERR_INVALIDPARAMS;
    Guard guard(GlobalLock());
    *texture = stage == 0 ? mTexture : nullptr;
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
  }

  // The surface is checked even for stages 1 to 7, so a bad pointer fails on any stage. AddRef
  // comes before Release so that setting the texture already bound keeps it alive.
  HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* texture) override {
    if (stage >= kStages) return DDERR_INVALIDPARAMS;
    Guard guard(GlobalLock());
    Surface* s = texture ? AsSurface(texture) : nullptr;
    if (texture && !s) return DDERR_INVALIDPARAMS;
    if (stage != 0) return D3D_OK;  // only stage 0 takes part in drawing
    if (s) s->AddRef();
    if (mTexture) mTexture->Release();
    mTexture = s;
    return D3D_OK;
  }

  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) override {
    if (stage >= kStages || state >= kStageStates || !value) return DDERR_INVALIDPARAMS;
    Guard guard(GlobalLock());
    *value = mStageStates[stage][state];
    return D3D_OK;
  }

  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override {
    if (stage >= kStages || state >= kStageStates) return DDERR_INVALIDPARAMS;
    Guard guard(GlobalLock());
    mStageStates[stage][state] = value;
    // The older D3DTSS_ADDRESS state sets U and V together. The separate U and V entries are what
    // RasterState reads.
    if (state == D3DTSS_ADDRESS) mStageStates[stage][D3DTSS_ADDRESSU] = mStageStates[stage][D3DTSS_ADDRESSV] = value;
    return D3D_OK;
  }

  // The trailing flags argument is ignored, as it is in DrawIndexedPrimitive.
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void* vertices, DWORD count, DWORD) override {
    return DrawCommon(type, fvf, vertices, count, nullptr, 0);
  }

  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void* vertices, DWORD count, WORD* indices,
                               DWORD indexCount, DWORD) override {
    // A null index array is allowed only with indexCount of zero.
    if (!indices && indexCount > 0) return DDERR_INVALIDPARAMS;
    return DrawCommon(type, fvf, vertices, count, indices, indexCount);
  }

 private:
  // Size of mRenderStates. Any state number at or above this is refused.
  static constexpr DWORD kStates = 256;
  // Upper limit on vertex and index counts: 1048576.
  static constexpr DWORD kMaxCount = 1u << 20;
  // Vertices the scratch arrays hold from the start: a batch of text spans.
  static constexpr size_t kScratchVertices = 1024;
  // Eight stages with 32 states each. Only stage 0 reaches the rasterizer.
  static constexpr DWORD kStages = 8;
  static constexpr DWORD kStageStates = 32;

  // Maps a transform type to its stored matrix, or to nullptr for any other type. SetTransform and
  // GetTransform use nullptr to report invalid parameters.
  D3DMATRIX* TransformSlot(D3DTRANSFORMSTATETYPE type) {
    switch (type) {
      case D3DTRANSFORMSTATE_WORLD: return &mWorld;
      case D3DTRANSFORMSTATE_VIEW: return &mView;
      case D3DTRANSFORMSTATE_PROJECTION: return &mProjection;
      default: return nullptr;
    }
  }

  // The depth test starts on only if the target already has a z-buffer at creation. Stage 0
  // modulates the texture colour with the current colour and takes its alpha from the texture;
  // stages 1 to 7 start disabled. The other states keep the zero from the array initialisers.
  void SetDefaults() {
    DWORD* rs = mRenderStates;
    rs[D3DRENDERSTATE_ZENABLE] = mTarget->AttachedWith(DDSCAPS_ZBUFFER) ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRENDERSTATE_ZWRITEENABLE] = 1;
    rs[D3DRENDERSTATE_LASTPIXEL] = 1;
    rs[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    rs[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRENDERSTATE_CLIPPING] = 1;
    rs[D3DRENDERSTATE_LIGHTING] = 1;
    rs[D3DRENDERSTATE_COLORVERTEX] = 1;
    rs[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRENDERSTATE_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    for (DWORD s = 0; s < kStages; ++s) {
      DWORD* ts = mStageStates[s];
      ts[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
      ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
      ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
      ts[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
      ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
      ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
      // Each stage reads the texture coordinate set with its own number.
      ts[D3DTSS_TEXCOORDINDEX] = s;
      ts[D3DTSS_ADDRESS] = ts[D3DTSS_ADDRESSU] = ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
      ts[D3DTSS_MAGFILTER] = D3DTFG_POINT;
      ts[D3DTSS_MINFILTER] = D3DTFN_POINT;
      ts[D3DTSS_MIPFILTER] = D3DTFP_NONE;
    }
    mWorld = mView = mProjection = Identity();
    mViewport = D3DVIEWPORT7{0, 0, static_cast<DWORD>(mTarget->Width()), static_cast<DWORD>(mTarget->Height()), 0, 1};
    mMaterial = D3DMATERIAL7{};
  }

  // Right and bottom are exclusive. For example, a 640×480 viewport at (0,0) gives {0, 0, 640,
  // 480}.
  raster::Rect ViewportRect() const {
    return raster::Rect{static_cast<int>(mViewport.dwX), static_cast<int>(mViewport.dwY),
                        static_cast<int>(mViewport.dwX + mViewport.dwWidth),
                        static_cast<int>(mViewport.dwY + mViewport.dwHeight)};
  }

  // Converts the stored states into a rasterizer state. Only stage 0 is read. s.texture points
  // into *textureImage, so the caller's Image must outlive the draw.
  raster::State RasterState(raster::Image* textureImage) {
    const DWORD* rs = mRenderStates;
    const DWORD* ts = mStageStates[0];
    raster::State s;
    s.zEnable = rs[D3DRENDERSTATE_ZENABLE] != D3DZB_FALSE;
    s.zWrite = rs[D3DRENDERSTATE_ZWRITEENABLE] != 0;
    s.zFunc = static_cast<uint8_t>(rs[D3DRENDERSTATE_ZFUNC]);
    s.alphaTest = rs[D3DRENDERSTATE_ALPHATESTENABLE] != 0;
    s.alphaFunc = static_cast<uint8_t>(rs[D3DRENDERSTATE_ALPHAFUNC]);
    // Alpha reference values above 255 are capped at 255 instead of being truncated to a byte.
    s.alphaRef = static_cast<uint8_t>(std::min<DWORD>(rs[D3DRENDERSTATE_ALPHAREF], 255));
    s.blend = rs[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
    s.srcBlend = static_cast<uint8_t>(rs[D3DRENDERSTATE_SRCBLEND]);
    s.destBlend = static_cast<uint8_t>(rs[D3DRENDERSTATE_DESTBLEND]);
    s.specular = rs[D3DRENDERSTATE_SPECULARENABLE] != 0;
    s.gouraud = rs[D3DRENDERSTATE_SHADEMODE] != D3DSHADE_FLAT;
    s.cull = static_cast<uint8_t>(rs[D3DRENDERSTATE_CULLMODE]);
    s.textureFactor = rs[D3DRENDERSTATE_TEXTUREFACTOR];
    s.colorOp = static_cast<uint8_t>(ts[D3DTSS_COLOROP]);
    s.colorArg1 = static_cast<uint8_t>(ts[D3DTSS_COLORARG1]);
    s.colorArg2 = static_cast<uint8_t>(ts[D3DTSS_COLORARG2]);
    s.alphaOp = static_cast<uint8_t>(ts[D3DTSS_ALPHAOP]);
    s.alphaArg1 = static_cast<uint8_t>(ts[D3DTSS_ALPHAARG1]);
    s.alphaArg2 = static_cast<uint8_t>(ts[D3DTSS_ALPHAARG2]);
    s.addressU = static_cast<uint8_t>(ts[D3DTSS_ADDRESSU]);
    s.addressV = static_cast<uint8_t>(ts[D3DTSS_ADDRESSV]);
    s.linearMag = ts[D3DTSS_MAGFILTER] != D3DTFG_POINT;
    s.linearMin = ts[D3DTSS_MINFILTER] != D3DTFN_POINT;
    // A depth-format surface bound as a texture is ignored, and drawing then proceeds untextured.
    if (mTexture && mTexture->Format() != raster::Format::kD16) {
      *textureImage = mTexture->Image();
      s.texture = textureImage;
      const std::vector<raster::Image>& levels = mTexture->MipImages();
      s.mipLevels = levels.data();
      s.mipCount = static_cast<int>(levels.size());
      // Mipmapping needs both a mip filter and at least one stored level.
      s.mipmap = ts[D3DTSS_MIPFILTER] != D3DTFP_NONE && s.mipCount > 0;
    }
    return s;
  }

  // The least lighting that serves: no lights are evaluated, only the
  // emissive and ambient terms of the material.
  uint32_t LitColour() const {
    D3DCOLORVALUE c;
    // The ambient render state is ARGB, and its alpha byte is ignored. For example, 0x00808080
    // gives 128/255 ≈ 0.502 per channel; with a material ambient of 1 and emissive of 0, that
    // packs back to 128.
    DWORD ambient = mRenderStates[D3DRENDERSTATE_AMBIENT];
    float ar = ((ambient >> 16) & 0xFF) / 255.0f, ag = ((ambient >> 8) & 0xFF) / 255.0f, ab = (ambient & 0xFF) / 255.0f;
    c.r = mMaterial.emissive.r + ar * mMaterial.ambient.r;
    c.g = mMaterial.emissive.g + ag * mMaterial.ambient.g;
    c.b = mMaterial.emissive.b + ab * mMaterial.ambient.b;
    // Alpha comes from the material's diffuse alpha, so lit geometry keeps the transparency set by
    // SetMaterial.
    c.a = mMaterial.diffuse.a;
    return PackColour(c);
  }

  // The single-vertex form used on the clipped path. It shares its arithmetic with ProjectAll.
  raster::Vertex Project(const ClipVertex& c) const {
    raster::Vertex v;
    ProjectAll(&c, &v, 1);
    return v;
  }

  // Clip space to screen pixels, the viewport read once for all vertices.
  void ProjectAll(const ClipVertex* in, raster::Vertex* out, DWORD count) const {
    const float x0 = static_cast<float>(mViewport.dwX), y0 = static_cast<float>(mViewport.dwY);
    const float width = static_cast<float>(mViewport.dwWidth), height = static_cast<float>(mViewport.dwHeight);
    const float minZ = mViewport.dvMinZ, depth = mViewport.dvMaxZ - mViewport.dvMinZ;
    for (DWORD i = 0; i < count; ++i) {
      const ClipVertex& c = in[i];
      float rhw = 1.0f / c.w;
      raster::Vertex& v = out[i];
      // x/w in [-1,1] maps to [x0, x0 + width]. For example, with width 640 and x0 = 0, x/w = 0
      // gives 320.
      v.x = x0 + (1.0f + c.x * rhw) * width * 0.5f;
      // Screen y grows downward, so y/w = 1 maps to y0, the top edge.
      v.y = y0 + (1.0f - c.y * rhw) * height * 0.5f;
      // z/w in [0,1] maps to [MinZ, MaxZ] of the viewport.
      v.z = minZ + c.z * rhw * depth;
      // 1/w is kept so the rasterizer can apply perspective to colours and texture coordinates.
      v.rhw = rhw;
      v.diffuse = c.diffuse;
      v.specular = c.specular;
      v.u = c.u;
      v.v = c.v;
    }
  }

  // Fills mClip with clip-space vertices. Positions are treated as row vectors times
  // world·view·projection. With lighting on and normals present, every vertex gets the same colour
  // from LitColour. Otherwise the vertex diffuse is used, or opaque white if there is none.
  // Normals are not read beyond choosing that branch.
  void TransformVertices(const uint8_t* data, DWORD count, const VertexLayout& layout) {
    D3DMATRIX wv, m;
    Multiply(mWorld, mView, &wv);
    Multiply(wv, mProjection, &m);
    bool lit = mRenderStates[D3DRENDERSTATE_LIGHTING] && layout.normal >= 0;
    uint32_t litColour = lit ? LitColour() : 0;
    if (mClip.size() < count) mClip.resize(count);  // only grows (see DrawCommon)
    for (DWORD i = 0; i < count; ++i) {
      const uint8_t* p = data + static_cast<size_t>(i) * layout.stride;
      float x = Read<float>(p, 0), y = Read<float>(p, 4), z = Read<float>(p, 8);
      ClipVertex& c = mClip[i];
      c.x = x * m._11 + y * m._21 + z * m._31 + m._41;
      c.y = x * m._12 + y * m._22 + z * m._32 + m._42;
      c.z = x * m._13 + y * m._23 + z * m._33 + m._43;
      c.w = x * m._14 + y * m._24 + z * m._34 + m._44;
      c.diffuse = lit ? litColour : (layout.diffuse >= 0 ? Read<uint32_t>(p, layout.diffuse) : 0xFFFFFFFF);
      c.specular = layout.specular >= 0 ? Read<uint32_t>(p, layout.specular) : 0;
      c.u = layout.texture >= 0 ? Read<float>(p, layout.texture) : 0;
      c.v = layout.texture >= 0 ? Read<float>(p, layout.texture + 4) : 0;
    }
  }

  // Clips a polygon in clip space: always to w > 0, and with clipping on to
  // the near and far planes. Vertices lying on the near plane stay.
  int ClipPolygon(ClipVertex* poly, int n, ClipVertex* scratch) const {
    bool clipping = mRenderStates[D3DRENDERSTATE_CLIPPING] != 0;
    auto pass = [&](ClipVertex* in, int count, ClipVertex* out, auto distance) {
      int m = 0;
      for (int i = 0; i < count; ++i) {
        const ClipVertex& a = in[i];
        const ClipVertex& b = in[(i + 1) % count];
        float da = distance(a), db = distance(b);
        if (da >= 0) out[m++] = a;
        if ((da >= 0) != (db >= 0)) out[m++] = LerpClip(a, b, da / (da - db));
      }
      return m;
    };
    constexpr float kMinW = 1e-5f;
    // The w pass always runs, so the later divide by w never sees w at or below zero.
    n = pass(poly, n, scratch, [](const ClipVertex& v) { return v.w - kMinW; });
    // The result is copied back into poly so it is there when clipping is off. The next two passes
    // then alternate between the buffers and also end in poly.
    std::copy(scratch, scratch + n, poly);
    if (!clipping) return n;
    // Near plane: z ≥ 0 in clip space, with a small allowance scaled by w so vertices exactly on
    // the plane stay. The far pass that follows keeps z ≤ w.
    n = pass(poly, n, scratch, [](const ClipVertex& v) { return v.z + 1e-6f * v.w; });
    n = pass(scratch, n, poly, [](const ClipVertex& v) { return v.w - v.z; });
    return n;
  }

  // Each of the first `count` vertices lies where ClipPolygon would keep it whole.
  bool AllInside(DWORD count) const {
    bool clipping = mRenderStates[D3DRENDERSTATE_CLIPPING] != 0;
    for (DWORD i = 0; i < count; ++i) {
      const ClipVertex& c = mClip[i];
      if (!(c.w - 1e-5f >= 0)) return false;
      if (clipping && !(c.z + 1e-6f * c.w >= 0 && c.w - c.z >= 0)) return false;
    }
    return true;
  }

  // Clips one point, line or triangle and draws what is left. Each pass can add at most one
  // vertex, so the 16-element arrays leave room for a triangle after three passes.
  void DrawClipped(const raster::Target& target, const raster::State& state, const int* idx, int corners) {
    ClipVertex poly[16], scratch[16];
    for (int i = 0; i < corners; ++i) poly[i] = mClip[idx[i]];
    int n = ClipPolygon(poly, corners, scratch);
    // A point survives only if every pass kept it, leaving exactly one vertex.
    if (corners == 1) {
      if (n == 1) raster::DrawPoint(target, state, Project(poly[0]));
      return;
    }
    if (corners == 2) {
      // Only the first two clipped vertices are drawn as the line.
      if (n >= 2) raster::DrawLine(target, state, Project(poly[0]), Project(poly[1]));
      return;
    }
    raster::Vertex v[16];
    for (int i = 0; i < n; ++i) v[i] = Project(poly[i]);
    // The clipped convex polygon is drawn as a fan from v[0]. For example, five vertices give
    // three triangles.
    for (int i = 1; i + 1 < n; ++i) raster::DrawTriangle(target, state, v[0], v[i], v[i + 1]);
  }

  // The slow path for untransformed vertices that some plane would cut: each primitive is clipped
  // and drawn on its own. n counts indices when indices are given, and vertices otherwise.
  void DrawTransformed(D3DPRIMITIVETYPE type, const raster::Target& target, const raster::State& state, DWORD count,
                       const WORD* indices, DWORD indexCount) {
    int n = indices ? static_cast<int>(indexCount) : static_cast<int>(count);
    auto at = [&](int i) { return indices ? static_cast<int>(indices[i]) : i; };
    auto emit = [&](std::initializer_list<int> positions) {
      int idx[3], k = 0;
      for (int p : positions) {
        idx[k] = at(p);
        // An index at or beyond the vertex count drops the whole primitive instead of reading past
        // mClip.
        if (idx[k] >= static_cast<int>(count)) return;  // past the vertices: skipped
        ++k;
      }
      DrawClipped(target, state, idx, k);
    };
    switch (type) {
      case D3DPT_POINTLIST:
        for (int i = 0; i < n; ++i) emit({i});
        break;
      case D3DPT_TRIANGLELIST:
        for (int i = 0; i + 2 < n; i += 3) emit({i, i + 1, i + 2});
        break;
      case D3DPT_TRIANGLESTRIP:
        for (int i = 0; i + 2 < n; ++i) {
          // Odd strip triangles swap their first two corners so all triangles keep the same
          // winding for culling. For example, i = 1 gives (2, 1, 3).
          if (i & 1) {
            emit({i + 1, i, i + 2});
          } else {
            emit({i, i + 1, i + 2});
          }
        }
        break;
      case D3DPT_TRIANGLEFAN:
        // Every fan triangle shares the first entry, so n entries give n - 2 triangles.
        for (int i = 1; i + 1 < n; ++i) emit({0, i, i + 1});
        break;
      case D3DPT_LINELIST:
        for (int i = 0; i + 1 < n; i += 2) emit({i, i + 1});
        break;
      case D3DPT_LINESTRIP:
        for (int i = 0; i + 1 < n; ++i) emit({i, i + 1});
        break;
      default:
        break;
    }
  }

  // Argument checks run before the lock. Scene state, a lost target and injected failures are
  // checked under it. A zero count then returns D3D_OK with nothing drawn. Pre-transformed
  // vertices go straight to the rasterizer. Untransformed ones either take the projected fast path
  // or are clipped primitive by primitive.
  HRESULT DrawCommon(D3DPRIMITIVETYPE type, DWORD fvf, void* vertices, DWORD count, const WORD* indices,
                     DWORD indexCount) {
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDPRIMITIVETYPE;
    VertexLayout layout;
    if (!ParseFvf(fvf, &layout)) return D3DERR_INVALIDVERTEXTYPE;
    if (count > 0 && !vertices) return DDERR_INVALIDPARAMS;
    // Counts far beyond any vertex buffer are refused rather than walked.
    if (count > kMaxCount || indexCount > kMaxCount) return DDERR_INVALIDPARAMS;
    Guard guard(GlobalLock());
    if (!mInScene) return D3DERR_SCENE_NOT_IN_SCENE;
    if (mTarget->Lost()) return DDERR_SURFACELOST;
    if (HRESULT hr = Inject(Call::kDrawPrimitive)) return hr;
    if (count == 0) return D3D_OK;
    raster::Target target;
    target.color = mTarget->Image();
    target.viewport = ViewportRect();
    raster::Image textureImage;
    raster::State state = RasterState(&textureImage);
    // Without the depth test the depth buffer is neither read nor written.
    Surface* depth = state.zEnable ? mTarget->AttachedWith(DDSCAPS_ZBUFFER) : nullptr;
    if (depth) target.depth = depth->Image();
    // An attached depth surface without pixels also turns the depth test off, so the rasterizer
    // never touches a missing buffer.
    if (!target.depth.pixels) state.zEnable = false;
    const uint8_t* data = static_cast<const uint8_t*>(vertices);
    // The vertex buffers only grow: shrinking for a small draw (a sprite)
    // would clear the whole buffer again for the next large one (a run of
    // glyphs). Only the first `count` entries belong to this draw.
    if (mScreen.size() < count) mScreen.resize(count);
    // Pre-transformed vertices are copied field by field into mScreen. A missing diffuse colour
    // becomes opaque white, and a missing specular becomes 0.
    if (layout.transformed) {
      for (DWORD i = 0; i < count; ++i) {
        const uint8_t* p = data + static_cast<size_t>(i) * layout.stride;
        raster::Vertex& v = mScreen[i];
        v.x = Read<float>(p, 0);
        v.y = Read<float>(p, 4);
        v.z = Read<float>(p, 8);
        v.rhw = Read<float>(p, 12);
        v.diffuse = layout.diffuse >= 0 ? Read<uint32_t>(p, layout.diffuse) : 0xFFFFFFFF;
        v.specular = layout.specular >= 0 ? Read<uint32_t>(p, layout.specular) : 0;
        v.u = layout.texture >= 0 ? Read<float>(p, layout.texture) : 0;
        v.v = layout.texture >= 0 ? Read<float>(p, layout.texture + 4) : 0;
      }
      raster::Draw(target, state, static_cast<raster::Primitive>(type), mScreen.data(), static_cast<int>(count),
                   indices, static_cast<int>(indexCount));
    } else {
      TransformVertices(data, count, layout);
      // When every vertex passes all the clip tests, the indices are handed to raster::Draw
      // unchanged.
      if (AllInside(count)) {
        // Nothing to clip: project once and draw like pre-transformed vertices.
        ProjectAll(mClip.data(), mScreen.data(), count);
        raster::Draw(target, state, static_cast<raster::Primitive>(type), mScreen.data(), static_cast<int>(count),
                     indices, static_cast<int>(indexCount));
      } else {
        DrawTransformed(type, target, state, count, indices, indexCount);
      }
    }
    // Drawing directly to the primary surface is made visible after every draw call, not only at
    // EndScene.
    if (mTarget->Caps() & DDSCAPS_PRIMARYSURFACE) PresentFrom(mTarget, nullptr, false);
    return D3D_OK;
  }

  IDirect3D7* mD3D;
  Surface* mTarget;
  // The stage-0 texture, or null. The device holds a reference to it while it is set.
  Surface* mTexture = nullptr;
  D3DDEVICEDESC7 mDesc;
  // Indexed by the raw D3DRENDERSTATETYPE. Entries not set in SetDefaults start at zero.
  DWORD mRenderStates[kStates] = {};
  DWORD mStageStates[kStages][kStageStates] = {};
  D3DMATRIX mWorld, mView, mProjection;
  D3DVIEWPORT7 mViewport;
  D3DMATERIAL7 mMaterial;
  bool mInScene = false;
  // Scratch vertex arrays reused across draws. Only the first count entries of the current draw
  // are valid.
  std::vector<raster::Vertex> mScreen;
  std::vector<ClipVertex> mClip;
};

// Implements the Direct3D interface on top of a DirectDraw object. The constructor takes a
// reference to that object and the destructor releases it.
class Direct3D : public ComObject<IDirect3D7> {
 public:
  explicit Direct3D(DirectDraw* directDraw) : mDirectDraw(directDraw) { mDirectDraw->AddRef(); }
  ~Direct3D() override { mDirectDraw->Release(); }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return DDERR_INVALIDPARAMS;
    if (iid == IID_IDirect3D7 || iid == IID_IUnknown) {
      AddRef();
      *object = static_cast<IDirect3D7*>(this);
      return D3D_OK;
    }
    // IDirectDraw7 is not answered here; the request is passed on to the DirectDraw object.
    if (iid == IID_IDirectDraw7) return mDirectDraw->QueryInterface(iid, object);
    *object = nullptr;
    return win32::E_NOINTERFACE;
  }

  // Only offered devices are reported. The names are copied into writable local buffers, cut at
  // 127 and 63 characters, because the callback takes non-const strings.
  HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, void* context) override {
    if (!callback) return DDERR_INVALIDPARAMS;
    for (const DeviceEntry& d : kDevices) {
      if (!Offered(d.kind)) continue;
      D3DDEVICEDESC7 desc = DescribeDevice(d);
      char description[128], name[64];
      std::snprintf(description, sizeof(description), "%s", d.description);
      std::snprintf(name, sizeof(name), "%s", d.name);
      if (callback(description, name, &desc, context) == D3DENUMRET_CANCEL) break;
    }
    return D3D_OK;
  }

  // *out is cleared first, so every failure leaves it null. The target must have been created with
  // the 3D-device capability and must not be lost.
  HRESULT CreateDevice(REFCLSID guid, IDirectDrawSurface7* target, IDirect3DDevice7** out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    Guard guard(GlobalLock());
    const DeviceEntry* entry = FindDevice(guid);
    Surface* s = AsSurface(target);
    if (!entry || !s) return DDERR_INVALIDPARAMS;
    if (!(s->Caps() & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
    if (s->Lost()) return DDERR_SURFACELOST;
    if (HRESULT hr = Inject(Call::kCreateDevice)) return hr;
    *out = new Device(this, s, *entry);
    return D3D_OK;
  }

  // D16 is the only depth format offered for any offered device, so the callback's return value is
  // not needed.
  HRESULT EnumZBufferFormats(REFCLSID guid, LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) override {
    if (!callback || !FindDevice(guid)) return DDERR_INVALIDPARAMS;
    DDPIXELFORMAT pf;
    FillPixelFormat(raster::Format::kD16, &pf);
    callback(&pf, context);
    return D3D_OK;
  }

  // Nothing is kept per device, so there are no managed textures to evict.
  HRESULT EvictManagedTextures() override { return D3D_OK; }

 private:
  DirectDraw* mDirectDraw;
};

}  // namespace

// Returns a new Direct3D object that holds a reference to directDraw.
IDirect3D7* CreateDirect3D(DirectDraw* directDraw) { return new Direct3D(directDraw); }

}  // namespace dx::detail
