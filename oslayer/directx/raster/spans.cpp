#include "oslayer/directx/raster/spans.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "oslayer/directx/raster/kernels.h"

namespace dx::raster {
namespace {

constexpr int kChunk = 256;

inline uint32_t Sat(int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }

// floor() as an int for any input: far-off or NaN values (from degenerate
// planes) stay in range instead of overflowing the conversion.
inline int FloorToInt(double v) {
  if (!(v > -1e9)) return -1000000000;  // also NaN
  if (v > 1e9) return 1000000000;
  return static_cast<int>(std::floor(v));
}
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

// Texel coordinates are 16.16 fixed point, kept within +-2^30 texels.
constexpr int64_t kFixedLimit = int64_t{1} << 46;

inline int64_t ToFixed(double texels) {
  double f = texels * 65536.0;
  if (!(f > -static_cast<double>(kFixedLimit))) return -kFixedLimit;  // also NaN
  if (f > static_cast<double>(kFixedLimit)) return kFixedLimit;
  return f >= 0 ? static_cast<int64_t>(f + 0.5) : -static_cast<int64_t>(-f + 0.5);
}

// One sample at fixed coordinates (s, r) = texel space minus half a texel
// for linear filtering, plain texel space for point sampling.
uint32_t Sample(const Image& t, int64_t s, int64_t r, bool linear, uint8_t au, uint8_t av) {
  int i0 = static_cast<int>(s >> 16), j0 = static_cast<int>(r >> 16);
  if (!linear) return Texel(t, AddressIndex(i0, t.width, au), AddressIndex(j0, t.height, av));
  int ia = AddressIndex(i0, t.width, au), ib = AddressIndex(i0 + 1, t.width, au);
  int ja = AddressIndex(j0, t.height, av), jb = AddressIndex(j0 + 1, t.height, av);
  return ActiveKernels().bilerp(Texel(t, ia, ja), Texel(t, ib, ja), Texel(t, ia, jb), Texel(t, ib, jb), Weight(s),
                                Weight(r));
}

// A row of samples stepping linearly through a 32-bit texture.
void SampleRow32(const Image& t, int64_t s, int64_t r, int64_t ds, int64_t dr, bool linear, uint8_t au, uint8_t av,
                 int n, uint32_t* out) {
  SampleRowJob job;
  job.texture = &t;
  job.s = s;
  job.r = r;
  job.ds = ds;
  job.dr = dr;
  job.linear = linear;
  job.addressU = au;
  job.addressV = av;
  job.edge = Sample;
  ActiveKernels().sampleRow(job, n, out);
}

// Texels of a row whose samples land on texel centres, one texel per pixel.
// floor() without a library call (the baseline instruction set has no
// rounding instruction); exact for |x| < 2^52.
inline double FastFloor(double x) {
  double t = static_cast<double>(static_cast<int64_t>(x));
  return t > x ? t - 1 : t;
}

inline const uint32_t* FetchAligned(const Setup& s, const Image& t, double u0, double v0, int n, uint32_t* tex) {
  double su = u0 * s.texWidth - 0.5, sv = v0 * s.texHeight - 0.5;
  if (!(std::fabs(su) < 1e15 && std::fabs(sv) < 1e15)) return nullptr;
  double iu = FastFloor(su + 0.5), iv = FastFloor(sv + 0.5);
  // Within 1/1024 texel of the centre (and the steps adding at most 1/2048
  // over a chunk) the filtered sample is the texel itself.
  if (std::fabs(su - iu) > 1.0 / 1024 || std::fabs(sv - iv) > 1.0 / 1024) return nullptr;
  const State& st = *s.state;
  if (std::fabs(iu) > 1 << 30 || std::fabs(iv) > 1 << 30) return nullptr;
  int i0 = static_cast<int>(iu);
  int jv = static_cast<int>(iv);
  int j = (jv >= 0 && jv < t.height) ? jv : AddressIndex(jv, t.height, st.addressV);
  const uint8_t* row = t.Row(j);
  if (i0 >= 0 && i0 + n <= t.width) {
    if (t.format == Format::kA8R8G8B8) {
      return reinterpret_cast<const uint32_t*>(row) + i0;  // the texels themselves
    } else if (t.format == Format::kX8R8G8B8) {
      const uint32_t* src = reinterpret_cast<const uint32_t*>(row) + i0;
      for (int k = 0; k < n; ++k) tex[k] = src[k] | 0xFF000000u;
    } else {
      const uint16_t* src = reinterpret_cast<const uint16_t*>(row) + i0;
      for (int k = 0; k < n; ++k) tex[k] = ToArgb(t.format, src[k]);
    }
    return tex;
  }
  for (int k = 0; k < n; ++k) tex[k] = Texel(t, AddressIndex(i0 + k, t.width, st.addressU), j);
  return tex;
}

const uint32_t* FetchTexels(const Setup& s, int y, int x, int n, uint32_t* tex) {
  const State& st = *s.state;
  const Image& t = *s.texture;
  double W = t.width, H = t.height;
  double u0 = s.u.At(x, y), v0 = s.v.At(x, y);
  if (s.alignedSteps)
    if (const uint32_t* aligned = FetchAligned(s, t, u0, v0, n, tex)) return aligned;
  // Linear filtering samples half a texel up and left of the point.
  double half = s.linear ? 0.5 : 0.0;
  if (s.persp) {
    for (int k = 0; k < n; ++k) {
      double w = s.w.At(x + k, y);
      if (!(w > 1e-12)) w = 1e-12;
      double u = (u0 + s.u.dx * k) / w, v = (v0 + s.v.dx * k) / w;
      tex[k] = Sample(t, ToFixed(u * W - half), ToFixed(v * H - half), s.linear, st.addressU, st.addressV);
    }
    return tex;
  }
  int64_t sf = ToFixed(u0 * W - half), rf = ToFixed(v0 * H - half);
  int64_t ds = ToFixed(s.u.dx * W), dr = ToFixed(s.v.dx * H);
  bool step = std::llabs(ds) < kFixedLimit / kChunk && std::llabs(dr) < kFixedLimit / kChunk;
  bool wide32 = t.format == Format::kA8R8G8B8 || t.format == Format::kX8R8G8B8;
  // With no step every pixel of the row takes the same sample (a quad
  // without texture coordinates drawn while a texture is bound samples 0,0
  // everywhere, often outside the texture, where each sample is slow): the
  // first one is taken as below and copied along.
  const int count = s.fast && step && ds == 0 && dr == 0 ? std::min(n, 1) : n;
  if (step && wide32 && t.width > 1 && t.height > 1) {
    SampleRow32(t, sf, rf, ds, dr, s.linear, st.addressU, st.addressV, count, tex);
  } else {
    for (int k = 0; k < count; ++k) {
      int64_t sk = step ? sf + ds * k : ToFixed(u0 * W + s.u.dx * W * k - half);
      int64_t rk = step ? rf + dr * k : ToFixed(v0 * H + s.v.dx * H * k - half);
      tex[k] = Sample(t, sk, rk, s.linear, st.addressU, st.addressV);
    }
  }
  if (count < n) std::fill(tex + count, tex + n, tex[0]);
  return tex;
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
      value = (value & ~(0xFFu << sh)) | (Sat(FloorToInt(start[c] + step[c] * k)) << sh);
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

// A stage set-up whose result is texel x constant or a constant alone, per
// channel group: the common cases, done without per-pixel dispatch.
struct SimpleTerm {
  bool fromTexture = false;
  uint32_t k = 0;  // the constant (channels in place) that multiplies or replaces
};

bool ConstantArg(const Setup& s, uint8_t arg, uint32_t* k) {
  switch (arg) {
    case kArgDiffuse:
    case kArgCurrent:
      if (s.diffuseVaries) return false;
      *k = s.flatDiffuse;
      return true;
    case kArgTFactor:
      *k = s.state->textureFactor;
      return true;
    default:
      return false;
  }
}

bool Simple(const Setup& s, uint8_t op, uint8_t arg1, uint8_t arg2, SimpleTerm* term) {
  if (op == kOpDisable) {
    term->fromTexture = false;
    return ConstantArg(s, kArgDiffuse, &term->k);
  }
  if (op == kOpSelectArg1 || op == kOpSelectArg2) {
    uint8_t arg = op == kOpSelectArg1 ? arg1 : arg2;
    if (arg == kArgTexture) {
      term->fromTexture = true;
      term->k = 0xFFFFFFFFu;
      return true;
    }
    term->fromTexture = false;
    return ConstantArg(s, arg, &term->k);
  }
  if (op != kOpModulate) return false;
  term->fromTexture = true;
  if (arg1 == kArgTexture) return ConstantArg(s, arg2, &term->k);
  if (arg2 == kArgTexture) return ConstantArg(s, arg1, &term->k);
  return false;
}

bool SimpleStage(const Setup& s) {
  SimpleTerm colour, alpha;
  const State& st = *s.state;
  return Simple(s, st.colorOp, st.colorArg1, st.colorArg2, &colour) &&
         Simple(s, st.alphaOp, st.alphaArg1, st.alphaArg2, &alpha);
}


// Texel x constant plus constant, per channel (exact Mul8).
void MulAdd(const uint32_t* t, int n, uint32_t mul, uint32_t add, uint32_t* out) {
  ActiveKernels().mulAdd(t, n, mul, add, out);
}

// The stage result for a span; may be `tex` itself when the stage passes it on.
const uint32_t* CombineSpan(const Setup& s, int n, const uint32_t* tex, const uint32_t* dif, const uint32_t* spec,
                            uint32_t* out) {
  const State& st = *s.state;
  SimpleTerm colour, alpha;
  if (Simple(s, st.colorOp, st.colorArg1, st.colorArg2, &colour) &&
      Simple(s, st.alphaOp, st.alphaArg1, st.alphaArg2, &alpha)) {
    // Texture channels are multiplied by `mul`; constant channels come from `add`.
    uint32_t mul = (colour.fromTexture ? colour.k & 0xFFFFFFu : 0) | (alpha.fromTexture ? alpha.k & 0xFF000000u : 0);
    uint32_t add = (colour.fromTexture ? 0 : colour.k & 0xFFFFFFu) | (alpha.fromTexture ? 0 : alpha.k & 0xFF000000u);
    if (mul == 0xFFFFFFFFu) return tex;
    MulAdd(tex, n, mul, add, out);
    return out;
  }
  for (int k = 0; k < n; ++k) out[k] = Combine(st, tex[k], dif[k], spec[k]);
  return out;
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

// The alpha test as "alpha >= threshold", or -1 when it is not of that form.
int AlphaThreshold(const State& st) {
  if (!st.alphaTest || st.alphaFunc == kAlways) return 0;
  if (st.alphaFunc == kGreaterEqual) return st.alphaRef;
  if (st.alphaFunc == kGreater) return st.alphaRef + 1;
  return -1;
}

// The bits ORed into a target pixel before it is blended: an X8R8G8B8
// target has no alpha, which reads as 255 (as the per-pixel path reads it).
// Pixels the alpha test rejects keep their stored bits.
uint32_t DestAlphaOr(Format format) { return format == Format::kX8R8G8B8 ? 0xFF000000u : 0; }

// 32-bit target, no depth: the common states through the kernels, the
// stage already applied.
bool OutputFast32(const Setup& s, int n, const uint32_t* src, uint32_t* dst) {
  const State& st = *s.state;
  SpanParams p;
  p.destOr = DestAlphaOr(s.target->color.format);
  p.threshold = AlphaThreshold(st);
  if (p.threshold < 0) return false;
  int mode;
  if (!st.blend) {
    mode = 0;
  } else if (st.srcBlend == kBlendSrcAlpha && st.destBlend == kBlendInvSrcAlpha) {
    mode = 1;
  } else if (st.srcBlend == kBlendSrcAlpha && st.destBlend == kBlendOne) {
    mode = 2;
  } else {
    return false;
  }
  ActiveKernels().span[mode][1](src, n, p, dst);
  return true;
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
      double z = z0 + dz * k;
      z = z > 0 ? (z < 1 ? z : 1) : 0;  // NaN reads as 0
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

// Texels to a 32-bit row: the stage texel x mul + add, the alpha test as
// alpha >= threshold, then blend mode 0 (copy), 1 (over) or 2 (added).
void FusedSpan(int blendMode, const uint32_t* tex, int n, uint32_t mul, uint32_t add, int threshold, uint32_t destOr,
               uint32_t* dst) {
  SpanParams p;
  p.mul = mul;
  p.add = add;
  p.threshold = threshold;
  p.destOr = destOr;
  ActiveKernels().span[blendMode][mul == 0xFFFFFFFFu ? 1 : 0](tex, n, p, dst);
}

const std::vector<uint32_t>& White() {
  static const std::vector<uint32_t> white(kChunk, 0xFFFFFFFFu);
  return white;
}

void ShadeFused(const Setup& s, int y, int x, int n) {
  const std::vector<uint32_t>& kWhite = White();
  uint32_t texBuffer[kChunk];
  const uint32_t* tex = kWhite.data();
  if (s.needTexture) {
    tex = nullptr;
    if (s.alignedSteps) tex = FetchAligned(s, *s.texture, s.u.At(x, y), s.v.At(x, y), n, texBuffer);
    if (!tex) tex = FetchTexels(s, y, x, n, texBuffer);
  }
  // A 16-bit target is widened to 32 bits for the kernel and narrowed back,
  // exactly as the per-pixel path reads and writes it.
  uint32_t wide[kChunk];
  uint16_t* narrow = nullptr;
  uint32_t* dst;
  if (s.target->color.format == Format::kR5G6B5) {
    narrow = reinterpret_cast<uint16_t*>(s.target->color.Row(y)) + x;
    for (int k = 0; k < n; ++k) wide[k] = ToArgb(Format::kR5G6B5, narrow[k]);
    dst = wide;
  } else {
    dst = reinterpret_cast<uint32_t*>(s.target->color.Row(y)) + x;
  }
  FusedSpan(s.blendMode, tex, n, s.mul, s.add, s.threshold, DestAlphaOr(s.target->color.format), dst);
  if (narrow)
    for (int k = 0; k < n; ++k) narrow[k] = static_cast<uint16_t>(FromArgb(Format::kR5G6B5, wide[k]));
}

// --- Whole rectangles -------------------------------------------------------
//
// An axis-aligned rectangle whose samples all land on texel centres, a whole
// number of texels apart, reads its texels straight from the texture: the
// texel origin is found once for the rectangle instead of once per row, and
// the kernel runs every row with its constants set up once. The result is
// the same as the per-row path's to the bit: a sample within 1/512 texel of
// a centre takes that texel alone, filtered or not.

thread_local uint64_t tRectangleDraws = 0;

// Where the texels of pixels col0..col1 x row0..row1 lie, when every sample
// lands within 1/1024 texel of a texel centre, a whole number of texels from
// its neighbours'. The planes are affine, so the distance from the nearest
// centre is at most the first pixel's plus the steps' drift over the
// rectangle. The per-row path steps in 16.16 fixed point; its steps along a
// row must come out exact there.
bool LocateTexels(const Setup& s, int col0, int row0, int col1, int row1, RectJob* j) {
  const Image& t = *s.texture;
  if (s.persp || (t.format != Format::kA8R8G8B8 && t.format != Format::kX8R8G8B8)) return false;
  const double W = s.texWidth, H = s.texHeight;
  int64_t stepU = ToFixed(s.u.dx * W), stepV = ToFixed(s.v.dx * H);
  if (stepV != 0 || stepU <= 0 || (stepU & 0xFFFF) != 0 || stepU > (int64_t{kChunk} << 16)) return false;
  const double perRowExact = s.v.dy * H;
  if (!(perRowExact > -0.5 && perRowExact < t.height)) return false;  // also NaN
  const int64_t perPixel = stepU >> 16;
  const int64_t perRow = static_cast<int64_t>(perRowExact + 0.5);
  // Texel centre i lies at coordinate i + 0.5.
  const double cu = s.u.At(col0, row0) * W - 0.5, cv = s.v.At(col0, row0) * H - 0.5;
  if (!(std::fabs(cu) < 1e9 && std::fabs(cv) < 1e9)) return false;  // also NaN
  const double iu = FastFloor(cu + 0.5), iv = FastFloor(cv + 0.5);
  const double cols = col1 - col0, rows = row1 - row0;
  const double driftU = std::fabs(cu - iu) + std::fabs(s.u.dx * W - static_cast<double>(perPixel)) * cols +
                        std::fabs(s.u.dy * W) * rows;
  const double driftV = std::fabs(cv - iv) + std::fabs(s.v.dx * H) * cols +
                        std::fabs(perRowExact - static_cast<double>(perRow)) * rows;
  if (!(driftU <= 1.0 / 1024 && driftV <= 1.0 / 1024)) return false;
  const int64_t i0 = static_cast<int64_t>(iu), j0 = static_cast<int64_t>(iv);
  const int64_t i1 = i0 + perPixel * (col1 - col0), j1 = j0 + perRow * (row1 - row0);
  if (i0 < 0 || j0 < 0 || i1 >= t.width || j1 >= t.height) return false;
  j->tex = reinterpret_cast<const uint32_t*>(t.Row(static_cast<int>(j0))) + i0;
  j->texPitch = static_cast<ptrdiff_t>(perRow) * (t.pitch / 4);
  j->texStep = static_cast<int>(perPixel);
  if (t.format == Format::kX8R8G8B8) {
    // The texel's alpha reads as 255, and Mul8(255, m) = m: the stage's
    // alpha becomes a constant.
    j->add |= j->mul & 0xFF000000u;
    j->mul &= 0x00FFFFFFu;
  }
  return true;
}

// Every byte 0x00 or 0xFF: each byte equals its top bit spread.
bool MaskBytes(uint32_t v) { return v == ((v & 0x80808080u) >> 7) * 0xFFu; }

void ShadeChunk(const Setup& s, int y, int x, int n) {
  if (s.fused) {
    ShadeFused(s, y, x, n);
    return;
  }
  const State& st = *s.state;
  uint32_t texBuffer[kChunk], dif[kChunk], spec[kChunk], out[kChunk];
  const uint32_t* tex = texBuffer;
  bool needSpec = st.specular || UsesArg(st, kArgSpecular);
  if (s.texture && s.texture->pixels && UsesArg(st, kArgTexture)) {
    tex = FetchTexels(s, y, x, n, texBuffer);
  } else {
    std::fill(texBuffer, texBuffer + n, 0xFFFFFFFFu);
  }
  if (s.diffuseVaries) {
    InterpolateColours(s.diffuse, 0, y, x, n, 0, dif);
  } else if (!s.fast || !SimpleStage(s)) {
    std::fill(dif, dif + n, s.flatDiffuse);
  }
  if (needSpec) {
    if (s.specularVaries) {
      InterpolateColours(s.specular, 1, y, x, n, 0xFF000000u, spec);
    } else {
      std::fill(spec, spec + n, s.flatSpecular | 0xFF000000u);
    }
  }
  const uint32_t* combined = CombineSpan(s, n, tex, dif, spec, out);
  if (st.specular) {
    if (combined != out) std::memcpy(out, combined, static_cast<size_t>(n) * 4);
    AddSpecular(n, spec, out);
    combined = out;
  }
  Output(s, y, x, n, combined);
}

// The stage as texel x mul + add, when it has that form.
void SetStageConstants(Setup& s) {
  const State& st = *s.state;
  SimpleTerm colour, alpha;
  s.simpleStage = Simple(s, st.colorOp, st.colorArg1, st.colorArg2, &colour) &&
                  Simple(s, st.alphaOp, st.alphaArg1, st.alphaArg2, &alpha);
  if (s.simpleStage) {
    s.mul = (colour.fromTexture ? colour.k & 0xFFFFFFu : 0) | (alpha.fromTexture ? alpha.k & 0xFF000000u : 0);
    s.add = (colour.fromTexture ? 0 : colour.k & 0xFFFFFFu) | (alpha.fromTexture ? 0 : alpha.k & 0xFF000000u);
  }
}

}  // namespace

void SetFlatDiffuse(Setup& s, uint32_t diffuse) {
  s.flatDiffuse = diffuse;
  SetStageConstants(s);
}

void PrepareSpans(Setup& s) {
  const State& st = *s.state;
  s.needTexture = s.texture && s.texture->pixels && UsesArg(st, kArgTexture);
  s.needSpecular = st.specular || UsesArg(st, kArgSpecular);
  s.alignedSteps = false;
  if (s.needTexture) {
    s.texWidth = s.texture->width;
    s.texHeight = s.texture->height;
    // Steps that stay within 1/2048 texel over a whole chunk keep every
    // sample of an aligned span at its texel centre.
    double slack = 1.0 / (2048.0 * kChunk);
    s.alignedSteps = s.fast && !s.persp && std::fabs(s.u.dx * s.texWidth - 1.0) <= slack &&
                     std::fabs(s.v.dx * s.texHeight) <= slack;
  }
  SetStageConstants(s);
  s.threshold = AlphaThreshold(st);
  s.blendMode = !st.blend ? 0
                : st.srcBlend == kBlendSrcAlpha && st.destBlend == kBlendInvSrcAlpha ? 1
                : st.srcBlend == kBlendSrcAlpha && st.destBlend == kBlendOne        ? 2
                                                                                   : -1;
  Format f = s.target->color.format;
  bool is32 = f == Format::kA8R8G8B8 || f == Format::kX8R8G8B8;
  bool depth = st.zEnable && s.target->depth.pixels;
  s.fused = s.fast && (is32 || f == Format::kR5G6B5) && !depth && s.simpleStage && !st.specular && s.threshold >= 0 && s.blendMode >= 0;
}

bool ShadeRectangle(const Setup& s, int col0, int row0, int col1, int row1) {
  const Image& color = s.target->color;
  if (!s.fused || (color.format != Format::kA8R8G8B8 && color.format != Format::kX8R8G8B8)) return false;
  if (col0 > col1 || row0 > row1) return false;
  if (s.texture && s.texture->pixels && ((s.texture->pitch & 3) != 0 || (color.pitch & 3) != 0)) return false;
  RectJob j;
  j.mul = s.mul;
  j.add = s.add;
  RectStage stage;
  if (s.needTexture) {
    if (!LocateTexels(s, col0, row0, col1, row1, &j)) return false;
    stage = MaskBytes(j.mul) ? kStageMask : kStageMul;
  } else {
    j.add = j.mul | j.add;  // white texels: Mul8(0xFF, m) = m
    j.mul = 0;
    stage = kStageSolid;
  }
  ++tRectangleDraws;
  // Alpha from constants alone passes or fails the test for every pixel.
  j.threshold = s.threshold;
  bool test = j.threshold > 0;
  if (stage == kStageSolid || (j.mul >> 24) == 0) {
    if (static_cast<int>(j.add >> 24) < j.threshold) return true;
    test = false;
  }
  j.destOr = DestAlphaOr(color.format);
  j.dst = reinterpret_cast<uint32_t*>(color.Row(row0)) + col0;
  j.dstPitch = color.pitch / 4;
  j.width = col1 - col0 + 1;
  j.height = row1 - row0 + 1;
  if (stage == kStageMask && j.mul == 0xFFFFFFFFu && j.add == 0 && s.blendMode == 0 && !test && j.texStep == 1) {
    // The texels themselves: row copies.
    for (int y = 0; y < j.height; ++y)
      std::memcpy(j.dst + y * j.dstPitch, j.tex + y * j.texPitch, static_cast<size_t>(j.width) * 4);
    return true;
  }
  if (stage == kStageMask && j.mul == 0xFFFFFFFFu && j.add == 0) stage = kStagePass;
  ActiveKernels().rect[stage][s.blendMode][test ? 1 : 0](j);
  return true;
}

uint64_t RectangleKernelDraws() { return tRectangleDraws; }

void ShadeSpan(const Setup& setup, int y, int x, int count) {
  while (count > 0) {
    int n = std::min(count, kChunk);
    ShadeChunk(setup, y, x, n);
    x += n;
    count -= n;
  }
}

}  // namespace dx::raster
