#include "oslayer/directx/raster/spans.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dx::raster {
namespace {

constexpr int kChunk = 256;

inline uint32_t Sat(int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }
inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }
inline uint32_t A(uint32_t c) { return c >> 24; }
inline uint32_t R(uint32_t c) { return (c >> 16) & 0xFF; }
inline uint32_t G(uint32_t c) { return (c >> 8) & 0xFF; }
inline uint32_t B(uint32_t c) { return c & 0xFF; }

inline bool Passes(uint32_t value, uint32_t reference, uint8_t func) {
  switch (func) {
    case kNever: return false;
    case kLess: return value < reference;
    case kEqual: return value == reference;
    case kLessEqual: return value <= reference;
    case kGreater: return value > reference;
    case kNotEqual: return value != reference;
    case kGreaterEqual: return value >= reference;
    default: return true;
  }
}

inline int AddressIndex(int i, int n, uint8_t mode) {
  switch (mode) {
    case kWrap: {
      int m = i % n;
      return m < 0 ? m + n : m;
    }
    case kMirror: {
      int period = 2 * n;
      int m = i % period;
      if (m < 0) m += period;
      return m < n ? m : period - 1 - m;
    }
    default:
      return std::clamp(i, 0, n - 1);
  }
}

inline uint32_t Texel(const Image& t, int i, int j) {
  const uint8_t* row = t.Row(j);
  if (t.format == Format::kA8R8G8B8) return reinterpret_cast<const uint32_t*>(row)[i];
  if (t.format == Format::kX8R8G8B8) return reinterpret_cast<const uint32_t*>(row)[i] | 0xFF000000u;
  return ToArgb(t.format, reinterpret_cast<const uint16_t*>(row)[i]);
}

// Rounded 8-bit weights make samples at texel centres exact.
uint32_t Bilinear(const Image& t, float s, float r, uint8_t au, uint8_t av) {
  float fs = std::floor(s), fr = std::floor(r);
  int wx = static_cast<int>(std::lround((s - fs) * 256.0f));
  int wy = static_cast<int>(std::lround((r - fr) * 256.0f));
  int i0 = static_cast<int>(fs), j0 = static_cast<int>(fr);
  int ia = AddressIndex(i0, t.width, au), ib = AddressIndex(i0 + 1, t.width, au);
  int ja = AddressIndex(j0, t.height, av), jb = AddressIndex(j0 + 1, t.height, av);
  uint32_t c00 = Texel(t, ia, ja), c10 = Texel(t, ib, ja), c01 = Texel(t, ia, jb), c11 = Texel(t, ib, jb);
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t top = ((c00 >> sh) & 0xFF) * (256 - wx) + ((c10 >> sh) & 0xFF) * wx;
    uint32_t bottom = ((c01 >> sh) & 0xFF) * (256 - wx) + ((c11 >> sh) & 0xFF) * wx;
    out |= (((top * (256 - wy) + bottom * wy) + 32768) >> 16) << sh;
  }
  return out;
}

// Texels of a row whose samples land on texel centres, one texel per pixel.
bool FetchAligned(const Setup& s, const Image& t, double u0, double v0, int n, uint32_t* tex) {
  double W = t.width, H = t.height;
  double su = u0 * W - 0.5, sv = v0 * H - 0.5;
  double iu = std::round(su), iv = std::round(sv);
  if (std::fabs(su - iu) > 1.0 / 512 || std::fabs(sv - iv) > 1.0 / 512) return false;
  if (std::fabs(s.u.dx * W - 1.0) * n > 1.0 / 1024 || std::fabs(s.v.dx * H) * n > 1.0 / 1024) return false;
  const State& st = *s.state;
  int i0 = static_cast<int>(iu);
  int j = AddressIndex(static_cast<int>(iv), t.height, st.addressV);
  const uint8_t* row = t.Row(j);
  if (i0 >= 0 && i0 + n <= t.width) {
    if (t.format == Format::kA8R8G8B8) {
      std::memcpy(tex, row + i0 * 4, static_cast<size_t>(n) * 4);
    } else if (t.format == Format::kX8R8G8B8) {
      const uint32_t* src = reinterpret_cast<const uint32_t*>(row) + i0;
      for (int k = 0; k < n; ++k) tex[k] = src[k] | 0xFF000000u;
    } else {
      const uint16_t* src = reinterpret_cast<const uint16_t*>(row) + i0;
      for (int k = 0; k < n; ++k) tex[k] = ToArgb(t.format, src[k]);
    }
    return true;
  }
  for (int k = 0; k < n; ++k) tex[k] = Texel(t, AddressIndex(i0 + k, t.width, st.addressU), j);
  return true;
}

void FetchTexels(const Setup& s, int y, int x, int n, uint32_t* tex) {
  const State& st = *s.state;
  const Image& t = *st.texture;
  float W = static_cast<float>(t.width), H = static_cast<float>(t.height);
  double u0 = s.u.At(x, y), v0 = s.v.At(x, y);
  if (!s.persp && s.fast && FetchAligned(s, t, u0, v0, n, tex)) return;
  for (int k = 0; k < n; ++k) {
    double u = u0 + s.u.dx * k, v = v0 + s.v.dx * k;
    if (s.persp) {
      double w = s.w.At(x + k, y);
      if (w <= 0) w = 1e-12;
      u /= w;
      v /= w;
    }
    float fu = static_cast<float>(u) * W, fv = static_cast<float>(v) * H;
    if (s.linear) {
      tex[k] = Bilinear(t, fu - 0.5f, fv - 0.5f, st.addressU, st.addressV);
    } else {
      int i = AddressIndex(static_cast<int>(std::floor(fu)), t.width, st.addressU);
      int j = AddressIndex(static_cast<int>(std::floor(fv)), t.height, st.addressV);
      tex[k] = Texel(t, i, j);
    }
  }
}

void InterpolateColours(const Plane* planes, int first, int y, int x, int n, uint32_t base, uint32_t* out) {
  double start[4], step[4];
  for (int c = first; c < 4; ++c) {
    start[c] = planes[c].At(x, y) + 0.5;
    step[c] = planes[c].dx;
  }
  for (int k = 0; k < n; ++k) {
    uint32_t value = base;
    for (int c = first; c < 4; ++c) {
      int sh = 24 - 8 * c;
      value = (value & ~(0xFFu << sh)) | (Sat(static_cast<int>(std::floor(start[c] + step[c] * k))) << sh);
    }
    out[k] = value;
  }
}

inline uint32_t Arg(uint8_t arg, uint32_t tex, uint32_t dif, uint32_t spec, uint32_t tf) {
  uint32_t v;
  switch (arg & kArgSelectMask) {
    case kArgTexture: v = tex; break;
    case kArgTFactor: v = tf; break;
    case kArgSpecular: v = spec; break;
    default: v = dif; break;  // diffuse; current is diffuse at stage 0
  }
  if (arg & kArgComplement) v = ~v;
  if (arg & kArgAlphaReplicate) v = (v >> 24) * 0x01010101u;
  return v;
}

inline uint32_t Op(uint8_t op, uint32_t a, uint32_t b) {
  switch (op) {
    case kOpSelectArg1: return a;
    case kOpSelectArg2: return b;
    case kOpModulate2x: return std::min<uint32_t>(255, Mul8(a, b) * 2);
    case kOpModulate4x: return std::min<uint32_t>(255, Mul8(a, b) * 4);
    case kOpAdd: return std::min<uint32_t>(255, a + b);
    case kOpAddSigned: return Sat(static_cast<int>(a + b) - 128);
    case kOpAddSigned2x: return Sat((static_cast<int>(a + b) - 128) * 2);
    case kOpSubtract: return a > b ? a - b : 0;
    default: return Mul8(a, b);
  }
}

uint32_t Combine(const State& st, uint32_t tex, uint32_t dif, uint32_t spec) {
  uint32_t tf = st.textureFactor;
  uint32_t rgb, alpha;
  if (st.colorOp == kOpDisable) {
    rgb = dif;
  } else {
    uint32_t a = Arg(st.colorArg1, tex, dif, spec, tf), b = Arg(st.colorArg2, tex, dif, spec, tf);
    rgb = Pack(0, Op(st.colorOp, R(a), R(b)), Op(st.colorOp, G(a), G(b)), Op(st.colorOp, B(a), B(b)));
  }
  if (st.alphaOp == kOpDisable) {
    alpha = A(dif);
  } else {
    uint32_t a = Arg(st.alphaArg1 & ~kArgAlphaReplicate, tex, dif, spec, tf);
    uint32_t b = Arg(st.alphaArg2 & ~kArgAlphaReplicate, tex, dif, spec, tf);
    alpha = Op(st.alphaOp, A(a), A(b));
  }
  return (rgb & 0xFFFFFF) | (alpha << 24);
}

bool IsPlainArg(uint8_t arg, uint8_t what) { return arg == what; }
bool IsDiffuseArg(uint8_t arg) { return arg == kArgDiffuse || arg == kArgCurrent; }

// Texture times diffuse in colour and alpha: the sprite set-up.
bool IsModulateBoth(const State& st) {
  auto pair = [](uint8_t a1, uint8_t a2) {
    return (IsPlainArg(a1, kArgTexture) && IsDiffuseArg(a2)) || (IsDiffuseArg(a1) && IsPlainArg(a2, kArgTexture));
  };
  return st.colorOp == kOpModulate && st.alphaOp == kOpModulate && pair(st.colorArg1, st.colorArg2) &&
         pair(st.alphaArg1, st.alphaArg2);
}

void CombineSpan(const Setup& s, int n, const uint32_t* tex, const uint32_t* dif, const uint32_t* spec,
                 uint32_t* out) {
  const State& st = *s.state;
  if (IsModulateBoth(st) && !s.diffuseVaries) {
    uint32_t d = s.flatDiffuse;
    if (d == 0xFFFFFFFFu) {
      std::memcpy(out, tex, static_cast<size_t>(n) * 4);
      return;
    }
    uint32_t da = A(d), dr = R(d), dg = G(d), db = B(d);
    for (int k = 0; k < n; ++k) {
      uint32_t t = tex[k];
      out[k] = Pack(Mul8(A(t), da), Mul8(R(t), dr), Mul8(G(t), dg), Mul8(B(t), db));
    }
    return;
  }
  for (int k = 0; k < n; ++k) out[k] = Combine(st, tex[k], dif[k], spec[k]);
}

inline uint32_t Factor(uint8_t f, int sh, uint32_t src, uint32_t dst) {
  uint32_t sc = (src >> sh) & 0xFF, dc = (dst >> sh) & 0xFF;
  switch (f) {
    case kBlendZero: return 0;
    case kBlendOne: return 255;
    case kBlendSrcColor: return sc;
    case kBlendInvSrcColor: return 255 - sc;
    case kBlendSrcAlpha: return A(src);
    case kBlendInvSrcAlpha: return 255 - A(src);
    case kBlendDestAlpha: return A(dst);
    case kBlendInvDestAlpha: return 255 - A(dst);
    case kBlendDestColor: return dc;
    case kBlendInvDestColor: return 255 - dc;
    default: return 255;
  }
}

inline uint32_t BlendPixel(const State& st, uint32_t src, uint32_t dst) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t v = Mul8((src >> sh) & 0xFF, Factor(st.srcBlend, sh, src, dst)) +
                 Mul8((dst >> sh) & 0xFF, Factor(st.destBlend, sh, src, dst));
    out |= std::min<uint32_t>(v, 255) << sh;
  }
  return out;
}

// Both halves of a*f/255 rounded, two channels at a time (0x00FF00FF lanes).
inline uint32_t Mul8Lanes(uint32_t lanes, uint32_t f) {
  uint32_t t = lanes * f + 0x00800080u;
  return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// 32-bit target, no depth: the common states without per-pixel dispatch.
bool OutputFast32(const Setup& s, int n, const uint32_t* src, uint32_t* dst) {
  const State& st = *s.state;
  bool test = st.alphaTest;
  uint32_t ref = st.alphaRef;
  uint8_t func = st.alphaFunc;
  if (!st.blend) {
    if (!test) {
      std::memcpy(dst, src, static_cast<size_t>(n) * 4);
      return true;
    }
    for (int k = 0; k < n; ++k)
      if (Passes(A(src[k]), ref, func)) dst[k] = src[k];
    return true;
  }
  if (st.srcBlend == kBlendSrcAlpha && st.destBlend == kBlendInvSrcAlpha) {
    for (int k = 0; k < n; ++k) {
      uint32_t c = src[k], a = A(c);
      if (test && !Passes(a, ref, func)) continue;
      if (a == 255) {
        dst[k] = (c & 0x00FFFFFFu) | (Mul8(255, 255) << 24);
        continue;
      }
      uint32_t d = dst[k], ia = 255 - a;
      uint32_t rb = Mul8Lanes(c & 0x00FF00FFu, a) + Mul8Lanes(d & 0x00FF00FFu, ia);
      uint32_t ag = Mul8Lanes((c >> 8) & 0x00FF00FFu, a) + Mul8Lanes((d >> 8) & 0x00FF00FFu, ia);
      dst[k] = rb | (ag << 8);
    }
    return true;
  }
  if (st.srcBlend == kBlendSrcAlpha && st.destBlend == kBlendOne) {
    for (int k = 0; k < n; ++k) {
      uint32_t c = src[k], a = A(c);
      if (test && !Passes(a, ref, func)) continue;
      uint32_t d = dst[k];
      uint32_t rb = Mul8Lanes(c & 0x00FF00FFu, a) + (d & 0x00FF00FFu);
      uint32_t ag = Mul8Lanes((c >> 8) & 0x00FF00FFu, a) + ((d >> 8) & 0x00FF00FFu);
      // Saturate each lane at 255.
      rb |= ((rb & 0x01000100u) >> 8) * 0xFF;
      ag |= ((ag & 0x01000100u) >> 8) * 0xFF;
      dst[k] = (rb & 0x00FF00FFu) | ((ag & 0x00FF00FFu) << 8);
    }
    return true;
  }
  return false;
}

void Output(const Setup& s, int y, int x, int n, const uint32_t* src) {
  const State& st = *s.state;
  const Target& target = *s.target;
  const Image& color = target.color;
  bool is32 = color.format == Format::kA8R8G8B8 || color.format == Format::kX8R8G8B8;
  bool depth = st.zEnable && target.depth.pixels;
  if (s.fast && is32 && !depth &&
      OutputFast32(s, n, src, reinterpret_cast<uint32_t*>(color.Row(y)) + x))
    return;
  uint16_t* zrow = depth ? reinterpret_cast<uint16_t*>(target.depth.Row(y)) + x : nullptr;
  double z0 = s.z.At(x, y), dz = s.z.dx;
  for (int k = 0; k < n; ++k) {
    uint32_t c = src[k];
    if (st.alphaTest && !Passes(A(c), st.alphaRef, st.alphaFunc)) continue;
    if (zrow) {
      double z = std::clamp(z0 + dz * k, 0.0, 1.0);
      uint32_t zv = static_cast<uint32_t>(std::lround(z * 65535.0));
      if (!Passes(zv, zrow[k], st.zFunc)) continue;
      if (st.zWrite) zrow[k] = static_cast<uint16_t>(zv);
    }
    if (st.blend) c = BlendPixel(st, c, color.GetArgb(x + k, y));
    color.SetArgb(x + k, y, c);
  }
}

void AddSpecular(int n, const uint32_t* spec, uint32_t* out) {
  for (int k = 0; k < n; ++k) {
    uint32_t c = out[k], p = spec[k];
    out[k] = (c & 0xFF000000u) | (std::min<uint32_t>(255, R(c) + R(p)) << 16) |
             (std::min<uint32_t>(255, G(c) + G(p)) << 8) | std::min<uint32_t>(255, B(c) + B(p));
  }
}

bool UsesArg(const State& st, uint8_t which) {
  auto uses = [which](uint8_t op, uint8_t a1, uint8_t a2) {
    if (op == kOpDisable) return false;
    bool one = (a1 & kArgSelectMask) == which, two = (a2 & kArgSelectMask) == which;
    if (op == kOpSelectArg1) return one;
    if (op == kOpSelectArg2) return two;
    return one || two;
  };
  return uses(st.colorOp, st.colorArg1, st.colorArg2) || uses(st.alphaOp, st.alphaArg1, st.alphaArg2);
}

void ShadeChunk(const Setup& s, int y, int x, int n) {
  const State& st = *s.state;
  uint32_t tex[kChunk], dif[kChunk], spec[kChunk], out[kChunk];
  bool needSpec = st.specular || UsesArg(st, kArgSpecular);
  if (st.texture && st.texture->pixels && UsesArg(st, kArgTexture)) {
    FetchTexels(s, y, x, n, tex);
  } else {
    std::fill(tex, tex + n, 0xFFFFFFFFu);
  }
  if (s.diffuseVaries) {
    InterpolateColours(s.diffuse, 0, y, x, n, 0, dif);
  } else {
    std::fill(dif, dif + n, s.flatDiffuse);
  }
  if (needSpec) {
    if (s.specularVaries) {
      InterpolateColours(s.specular, 1, y, x, n, 0xFF000000u, spec);
    } else {
      std::fill(spec, spec + n, s.flatSpecular | 0xFF000000u);
    }
  }
  CombineSpan(s, n, tex, dif, spec, out);
  if (st.specular) AddSpecular(n, spec, out);
  Output(s, y, x, n, out);
}

}  // namespace

void ShadeSpan(const Setup& setup, int y, int x, int count) {
  while (count > 0) {
    int n = std::min(count, kChunk);
    ShadeChunk(setup, y, x, n);
    x += n;
    count -= n;
  }
}

}  // namespace dx::raster
