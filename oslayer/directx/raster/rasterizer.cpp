#include "oslayer/directx/raster/rasterizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "oslayer/directx/raster/spans.h"

namespace dx::raster {
namespace {

std::atomic<bool> gFastPaths{true};

constexpr int kSubBits = 8;
constexpr int kSub = 1 << kSubBits;
// Coordinates beyond this many pixels outside the viewport are clipped away
// geometrically, which keeps the edge arithmetic inside 64 bits.
constexpr float kGuard = 8192.0f;

// llround without a library call: half away from zero.
inline int64_t Round64(double v) {
  return v >= 0 ? static_cast<int64_t>(v + 0.5) : -static_cast<int64_t>(-v + 0.5);
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

Plane MakePlane(const double* x, const double* y, double f0, double f1, double f2, double area) {
  Plane p;
  p.dx = ((f1 - f0) * (y[2] - y[0]) - (f2 - f0) * (y[1] - y[0])) / area;
  p.dy = ((f2 - f0) * (x[1] - x[0]) - (f1 - f0) * (x[2] - x[0])) / area;
  p.c = f0 - p.dx * x[0] - p.dy * y[0];
  return p;
}

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// Texels per pixel of the texture level 0 over the primitive; 0 when
// perspective makes it vary (magnification is then assumed).
double TexelScale(const State& s, const Setup& setup) {
  if (!s.texture || setup.persp) return 0;
  double w = s.texture->width, h = s.texture->height;
  return std::max({std::fabs(setup.u.dx) * w, std::fabs(setup.u.dy) * w, std::fabs(setup.v.dx) * h,
                   std::fabs(setup.v.dy) * h});
}

// The texture level whose scale is nearest one texel per pixel.
const Image* ChooseLevel(const State& s, double scale, double* levelScale) {
  *levelScale = scale;
  if (!s.mipmap || s.mipCount <= 0 || !s.mipLevels || scale <= 1.0) return s.texture;
  int level = static_cast<int>(std::floor(std::log2(scale) + 0.5));
  level = std::clamp(level, 0, s.mipCount);
  *levelScale = scale / static_cast<double>(1 << level);
  return level == 0 ? s.texture : &s.mipLevels[level - 1];
}

// Picks the filter from the texel-to-pixel ratio of the sampled level.
bool ChooseLinear(const State& s, double levelScale) {
  if (s.linearMag == s.linearMin || !s.texture) return s.linearMag;
  return levelScale > 1.0001 ? s.linearMin : s.linearMag;
}

void FinishSetup(Setup& setup, const Target& target, const State& state) {
  setup.target = &target;
  setup.state = &state;
  double levelScale = 0;
  setup.texture = ChooseLevel(state, TexelScale(state, setup), &levelScale);
  setup.linear = ChooseLinear(state, levelScale);
  setup.fast = gFastPaths.load(std::memory_order_relaxed);
  setup.clip = target.viewport;
  setup.clip.left = std::max(setup.clip.left, 0);
  setup.clip.top = std::max(setup.clip.top, 0);
  setup.clip.right = std::min(setup.clip.right, target.color.width);
  setup.clip.bottom = std::min(setup.clip.bottom, target.color.height);
  if (target.depth.pixels) {
    setup.clip.right = std::min(setup.clip.right, target.depth.width);
    setup.clip.bottom = std::min(setup.clip.bottom, target.depth.height);
  }
  PrepareSpans(setup);
}

void SetColourPlanes(Setup& setup, const double* x, const double* y, const Vertex* const* v, double area) {
  const Vertex& a = *v[0];
  const Vertex& b = *v[1];
  const Vertex& c = *v[2];
  setup.diffuseVaries = setup.state->gouraud && (a.diffuse != b.diffuse || a.diffuse != c.diffuse);
  setup.specularVaries = setup.state->gouraud && (a.specular != b.specular || a.specular != c.specular);
  setup.flatDiffuse = a.diffuse;
  setup.flatSpecular = a.specular;
  if (setup.diffuseVaries) {
    for (int i = 0; i < 4; ++i) {
      int sh = 24 - 8 * i;  // a, r, g, b
      setup.diffuse[i] = MakePlane(x, y, Channel(a.diffuse, sh), Channel(b.diffuse, sh), Channel(c.diffuse, sh), area);
    }
  }
  if (setup.specularVaries) {
    for (int i = 1; i < 4; ++i) {
      int sh = 24 - 8 * i;
      setup.specular[i] =
          MakePlane(x, y, Channel(a.specular, sh), Channel(b.specular, sh), Channel(c.specular, sh), area);
    }
  }
}

// The attribute planes of a clockwise triangle (snapped coordinates).
void SetPlanes(Setup& setup, const Target& target, const State& state, const Vertex* const* v, const int64_t* X,
               const int64_t* Y, int64_t area) {
  double x[3], y[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = static_cast<double>(X[i]) / kSub;
    y[i] = static_cast<double>(Y[i]) / kSub;
  }
  double fa = static_cast<double>(area) / (kSub * kSub);
  setup.state = &state;
  // Depth is read only by the depth test.
  if (state.zEnable && target.depth.pixels) setup.z = MakePlane(x, y, v[0]->z, v[1]->z, v[2]->z, fa);
  setup.persp = !(v[0]->rhw == v[1]->rhw && v[0]->rhw == v[2]->rhw);
  if (setup.persp) {
    double w[3];
    for (int i = 0; i < 3; ++i) w[i] = std::max(static_cast<double>(v[i]->rhw), 1e-12);
    setup.w = MakePlane(x, y, w[0], w[1], w[2], fa);
    setup.u = MakePlane(x, y, v[0]->u * w[0], v[1]->u * w[1], v[2]->u * w[2], fa);
    setup.v = MakePlane(x, y, v[0]->v * w[0], v[1]->v * w[1], v[2]->v * w[2], fa);
  } else {
    setup.u = MakePlane(x, y, v[0]->u, v[1]->u, v[2]->u, fa);
    setup.v = MakePlane(x, y, v[0]->v, v[1]->v, v[2]->v, fa);
  }
  SetColourPlanes(setup, x, y, v, fa);
  FinishSetup(setup, target, state);
}

// Rasterizes a triangle whose coordinates are known to be in range.
void RasterTriangle(const Target& target, const State& state, const Vertex& va, const Vertex& vb, const Vertex& vc) {
  const Vertex* v[3] = {&va, &vb, &vc};
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = Round64(static_cast<double>(v[i]->x) * kSub);
    Y[i] = Round64(static_cast<double>(v[i]->y) * kSub);
  }
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return;
  // Positive area is clockwise on screen (y grows downwards).
  if (state.cull == kCullCW && area > 0) return;
  if (state.cull == kCullCCW && area < 0) return;
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area = -area;
  }

  Setup setup;
  SetPlanes(setup, target, state, v, X, Y, area);

  // Edge functions E = dx*(Sy-Py) - dy*(Sx-Px) > 0 inside; on the edge only
  // for top and left edges. Per row each edge bounds the span at
  // floor(v / C) with v growing by a fixed step, walked without dividing.
  struct Edge {
    int side;      // +1: lower bound (-F), -1: upper bound (F), 0: whole row in or out
    int64_t C;     // |c|
    int64_t F, R;  // floor(v / C) and remainder, 0 <= R < C
    int64_t qs, rs;
  } edges[3];
  int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  int row0 = static_cast<int>(std::max<int64_t>(CeilDiv(minY, kSub), setup.clip.top));
  int row1 = static_cast<int>(std::min<int64_t>(FloorDiv(maxY, kSub), setup.clip.bottom - 1));
  int col0 = static_cast<int>(std::max<int64_t>(CeilDiv(minX, kSub), setup.clip.left));
  int col1 = static_cast<int>(std::min<int64_t>(FloorDiv(maxX, kSub), setup.clip.right - 1));
  if (row0 > row1 || col0 > col1) return;
  for (int i = 0; i < 3; ++i) {
    int j = (i + 1) % 3;
    Edge& e = edges[i];
    int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
    int tl = (dy < 0 || (dy == 0 && dx > 0)) ? 1 : 0;
    // Pixel px of row py is inside when c*px >= r, c = -dy*256,
    // r = 1 - tl - dx*(py*256 - Py) - dy*Px.
    int64_t c = -dy * kSub;
    int64_t r = 1 - tl - dx * (static_cast<int64_t>(row0) * kSub - Y[i]) - dy * X[i];
    if (c == 0) {
      // Horizontal: the row is wholly inside while v = -r >= 0.
      e.side = 0;
      e.F = -r;
      e.qs = dx * kSub;
      continue;
    }
    e.side = c > 0 ? 1 : -1;
    e.C = c > 0 ? c : -c;
    int64_t v = -r;
    int64_t step = dx * kSub;  // how v changes per row
    e.F = FloorDiv(v, e.C);
    e.R = v - e.F * e.C;
    e.qs = FloorDiv(step, e.C);
    e.rs = step - e.qs * e.C;
  }
  for (int py = row0; py <= row1; ++py) {
    int64_t lo = col0, hi = col1;
    for (Edge& e : edges) {
      if (e.side > 0) {
        lo = std::max(lo, -e.F);
      } else if (e.side < 0) {
        hi = std::min(hi, e.F);
      } else {
        if (e.F < 0) hi = lo - 1;
        e.F += e.qs;
        continue;
      }
      {
        e.F += e.qs;
        e.R += e.rs;
        if (e.R >= e.C) {
          ++e.F;
          e.R -= e.C;
        }
      }
    }
    if (lo <= hi) ShadeSpan(setup, py, static_cast<int>(lo), static_cast<int>(hi - lo + 1));
  }
}

Vertex Lerp(const Vertex& a, const Vertex& b, float t) {
  Vertex r;
  r.x = a.x + (b.x - a.x) * t;
  r.y = a.y + (b.y - a.y) * t;
  r.z = a.z + (b.z - a.z) * t;
  r.rhw = a.rhw + (b.rhw - a.rhw) * t;
  // Texture coordinates are linear in screen space only after division by w.
  float wa = a.rhw, wb = b.rhw;
  if (r.rhw != 0 && wa != wb) {
    r.u = (a.u * wa + (b.u * wb - a.u * wa) * t) / r.rhw;
    r.v = (a.v * wa + (b.v * wb - a.v * wa) * t) / r.rhw;
  } else {
    r.u = a.u + (b.u - a.u) * t;
    r.v = a.v + (b.v - a.v) * t;
  }
  auto mix = [t](uint32_t p, uint32_t q) {
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      float c = Channel(p, sh) + (static_cast<float>(Channel(q, sh)) - Channel(p, sh)) * t;
      out |= static_cast<uint32_t>(std::clamp(std::lround(c), 0L, 255L)) << sh;
    }
    return out;
  };
  r.diffuse = mix(a.diffuse, b.diffuse);
  r.specular = mix(a.specular, b.specular);
  return r;
}

// Clips a polygon against one side: keep where sign * (coord - limit) <= 0.
int ClipSide(const Vertex* in, int n, Vertex* out, bool useX, float limit, float sign) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const Vertex& p = in[i];
    const Vertex& q = in[(i + 1) % n];
    float dp = sign * ((useX ? p.x : p.y) - limit);
    float dq = sign * ((useX ? q.x : q.y) - limit);
    if (dp <= 0) out[m++] = p;
    if ((dp <= 0) != (dq <= 0)) out[m++] = Lerp(p, q, dp / (dp - dq));
  }
  return m;
}

bool Finite(const Vertex& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool Near(double a, double b) {
  return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

// Attributes of a quad q0..q3 are one affine plane when q0 + q2 == q1 + q3.
bool AffineQuad(const State& state, const Vertex* const* q) {
  for (int i = 1; i < 4; ++i)
    if (q[i]->rhw != q[0]->rhw) return false;
  auto sum = [&](auto get) { return Near(get(*q[0]) + get(*q[2]), get(*q[1]) + get(*q[3])); };
  if (!sum([](const Vertex& v) { return double(v.z); }) || !sum([](const Vertex& v) { return double(v.u); }) ||
      !sum([](const Vertex& v) { return double(v.v); }))
    return false;
  for (uint32_t Vertex::*colour : {&Vertex::diffuse, &Vertex::specular}) {
    if (q[1]->*colour == q[0]->*colour && q[2]->*colour == q[0]->*colour && q[3]->*colour == q[0]->*colour) continue;
    if (!state.gouraud) {
      // Flat shading takes each triangle's first vertex: require one colour.
      for (int i = 1; i < 4; ++i)
        if (q[i]->*colour != q[0]->*colour) return false;
      continue;
    }
    for (int sh = 0; sh < 32; sh += 8)
      if (Channel(q[0]->*colour, sh) + Channel(q[2]->*colour, sh) != Channel(q[1]->*colour, sh) + Channel(q[3]->*colour, sh))
        return false;
  }
  return true;
}

// Draws the quad q0 q1 q2 q3 (around its edge) as one rectangle when it is
// axis-aligned with affine attributes: the same pixels and values as its two
// triangles, in whole rows. False when it is not such a quad.
bool DrawRectangle(const Target& target, const State& state, const Vertex* const* q) {
  const Rect& vp = target.viewport;
  int64_t X[4], Y[4];
  for (int i = 0; i < 4; ++i) {
    const Vertex& v = *q[i];
    if (!Finite(v) || v.x < vp.left - kGuard || v.x > vp.right + kGuard || v.y < vp.top - kGuard ||
        v.y > vp.bottom + kGuard)
      return false;
    X[i] = Round64(static_cast<double>(v.x) * kSub);
    Y[i] = Round64(static_cast<double>(v.y) * kSub);
  }
  if (X[0] == X[2] || Y[0] == Y[2]) return false;
  bool corners = (X[1] == X[0] && Y[1] == Y[2] && X[3] == X[2] && Y[3] == Y[0]) ||
                 (X[1] == X[2] && Y[1] == Y[0] && X[3] == X[0] && Y[3] == Y[2]);
  if (!corners || !AffineQuad(state, q)) return false;
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if ((state.cull == kCullCW && area > 0) || (state.cull == kCullCCW && area < 0)) return true;
  const Vertex* v[3] = {q[0], q[1], q[2]};
  int64_t TX[3] = {X[0], X[1], X[2]}, TY[3] = {Y[0], Y[1], Y[2]};
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(TX[1], TX[2]);
    std::swap(TY[1], TY[2]);
    area = -area;
  }
  Setup setup;
  SetPlanes(setup, target, state, v, TX, TY, area);
  // Centres in [min, max) on both axes: the top-left rule for a rectangle.
  int64_t x0 = std::min(X[0], X[2]), x1 = std::max(X[0], X[2]), y0 = std::min(Y[0], Y[2]), y1 = std::max(Y[0], Y[2]);
  // Ceiling division by kSub as a shift (arithmetic: floor for negatives too).
  auto ceilSub = [](int64_t v) { return -((-v) >> kSubBits); };
  int col0 = static_cast<int>(std::max<int64_t>(ceilSub(x0), setup.clip.left));
  int col1 = static_cast<int>(std::min<int64_t>(ceilSub(x1) - 1, setup.clip.right - 1));
  int row0 = static_cast<int>(std::max<int64_t>(ceilSub(y0), setup.clip.top));
  int row1 = static_cast<int>(std::min<int64_t>(ceilSub(y1) - 1, setup.clip.bottom - 1));
  if (col0 > col1 || row0 > row1) return true;
  if (ShadeRectangle(setup, col0, row0, col1, row1)) return true;
  for (int py = row0; py <= row1; ++py) ShadeSpan(setup, py, col0, col1 - col0 + 1);
  return true;
}

// The state's part of a rectangle's set-up, made once per draw for the
// quads that fit the whole-rectangle kernels: with no mip levels to choose
// from, nothing else in FinishSetup depends on the quad, and the stage only
// on its one diffuse colour.
struct QuadBatch {
  bool prepared = false;
  bool usable = false;
  Setup setup;
};

void PrepareBatch(QuadBatch& batch, const Target& target, const State& state) {
  batch.prepared = true;
  if (!gFastPaths.load(std::memory_order_relaxed) || (state.mipmap && state.mipCount > 0 && state.mipLevels)) return;
  Setup& s = batch.setup;
  s.persp = false;
  FinishSetup(s, target, state);
  Format f = target.color.format;
  batch.usable = s.fused && (f == Format::kA8R8G8B8 || f == Format::kX8R8G8B8);
}

// Draws the quad q0..q3 (around its edge) when it is an axis-aligned
// rectangle of one colour whose u runs along x and v along y alone, through
// the whole-rectangle kernels: exactly what DrawRectangle would draw. False,
// having drawn nothing, when it is not such a quad or the kernels refuse it.
bool DrawTexelQuad(QuadBatch& batch, const Target& target, const State& state, const Vertex* const* q) {
  if (!batch.prepared) PrepareBatch(batch, target, state);
  if (!batch.usable) return false;
  const Vertex &a = *q[0], &b = *q[1], &c = *q[2], &d = *q[3];
  if (a.diffuse != b.diffuse || a.diffuse != c.diffuse || a.diffuse != d.diffuse || a.rhw != b.rhw ||
      a.rhw != c.rhw || a.rhw != d.rhw)
    return false;
  const Rect& vp = target.viewport;
  int64_t X[4], Y[4];
  for (int i = 0; i < 4; ++i) {
    const Vertex& v = *q[i];
    // Also false for NaN.
    if (!(v.x >= vp.left - kGuard && v.x <= vp.right + kGuard && v.y >= vp.top - kGuard && v.y <= vp.bottom + kGuard))
      return false;
    X[i] = Round64(static_cast<double>(v.x) * kSub);
    Y[i] = Round64(static_cast<double>(v.y) * kSub);
  }
  if (X[0] == X[2] || Y[0] == Y[2]) return false;
  // The corner beside q0 along x keeps q0's u, the one along y its v.
  if (X[1] == X[0] && Y[1] == Y[2] && X[3] == X[2] && Y[3] == Y[0]) {
    if (b.u != a.u || d.u != c.u || b.v != c.v || d.v != a.v) return false;
  } else if (X[1] == X[2] && Y[1] == Y[0] && X[3] == X[0] && Y[3] == Y[2]) {
    if (b.v != a.v || d.v != c.v || b.u != c.u || d.u != a.u) return false;
  } else {
    return false;
  }
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if ((state.cull == kCullCW && area > 0) || (state.cull == kCullCCW && area < 0)) return true;
  Setup& s = batch.setup;
  double x0 = static_cast<double>(X[0]) / kSub, y0 = static_cast<double>(Y[0]) / kSub;
  s.u.dx = (static_cast<double>(c.u) - a.u) / (static_cast<double>(X[2]) / kSub - x0);
  s.u.dy = 0;
  s.u.c = a.u - s.u.dx * x0;
  s.v.dx = 0;
  s.v.dy = (static_cast<double>(c.v) - a.v) / (static_cast<double>(Y[2]) / kSub - y0);
  s.v.c = a.v - s.v.dy * y0;
  SetFlatDiffuse(s, a.diffuse);
  auto ceilSub = [](int64_t v) { return -((-v) >> kSubBits); };
  int64_t xl = std::min(X[0], X[2]), xr = std::max(X[0], X[2]), yt = std::min(Y[0], Y[2]), yb = std::max(Y[0], Y[2]);
  int col0 = static_cast<int>(std::max<int64_t>(ceilSub(xl), s.clip.left));
  int col1 = static_cast<int>(std::min<int64_t>(ceilSub(xr) - 1, s.clip.right - 1));
  int row0 = static_cast<int>(std::max<int64_t>(ceilSub(yt), s.clip.top));
  int row1 = static_cast<int>(std::min<int64_t>(ceilSub(yb) - 1, s.clip.bottom - 1));
  if (col0 > col1 || row0 > row1) return true;
  return ShadeRectangle(s, col0, row0, col1, row1);
}

}  // namespace

void SetFastPathsEnabled(bool enabled) { gFastPaths.store(enabled); }

void DrawTriangle(const Target& target, const State& state, const Vertex& a, const Vertex& b, const Vertex& c) {
  if (!target.color.pixels || !Finite(a) || !Finite(b) || !Finite(c)) return;
  const Rect& vp = target.viewport;
  float x0 = vp.left - kGuard, x1 = vp.right + kGuard, y0 = vp.top - kGuard, y1 = vp.bottom + kGuard;
  auto inside = [&](const Vertex& v) { return v.x >= x0 && v.x <= x1 && v.y >= y0 && v.y <= y1; };
  if (inside(a) && inside(b) && inside(c)) {
    RasterTriangle(target, state, a, b, c);
    return;
  }
  // Culling must see the original winding, before clipping splits it.
  double area = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y);
  if ((state.cull == kCullCW && area > 0) || (state.cull == kCullCCW && area < 0)) return;
  State noCull = state;
  noCull.cull = kCullNone;
  Vertex p[16] = {a, b, c}, q[16];
  int n = 3;
  n = ClipSide(p, n, q, true, x0, -1.0f);
  n = ClipSide(q, n, p, true, x1, 1.0f);
  n = ClipSide(p, n, q, false, y0, -1.0f);
  n = ClipSide(q, n, p, false, y1, 1.0f);
  for (int i = 1; i + 1 < n; ++i) RasterTriangle(target, noCull, p[0], p[i], p[i + 1]);
}

void DrawPoint(const Target& target, const State& state, const Vertex& p) {
  if (!target.color.pixels || !Finite(p) || std::fabs(p.x) > 1e9f || std::fabs(p.y) > 1e9f) return;
  Setup setup;
  setup.state = &state;
  setup.z.c = p.z;
  setup.u.c = p.u;
  setup.v.c = p.v;
  setup.flatDiffuse = p.diffuse;
  setup.flatSpecular = p.specular;
  FinishSetup(setup, target, state);
  // The pixel whose centre is nearest, ties going right and down.
  int64_t x = static_cast<int64_t>(std::floor(static_cast<double>(p.x) + 0.5));
  int64_t y = static_cast<int64_t>(std::floor(static_cast<double>(p.y) + 0.5));
  const Rect& clip = setup.clip;
  if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
  ShadeSpan(setup, static_cast<int>(y), static_cast<int>(x), 1);
}

void DrawLine(const Target& target, const State& state, const Vertex& a, const Vertex& b) {
  if (!target.color.pixels || !Finite(a) || !Finite(b)) return;
  int64_t ax = std::llround(static_cast<double>(a.x) * kSub), ay = std::llround(static_cast<double>(a.y) * kSub);
  int64_t bx = std::llround(static_cast<double>(b.x) * kSub), by = std::llround(static_cast<double>(b.y) * kSub);
  int64_t dx = bx - ax, dy = by - ay;
  if (dx == 0 && dy == 0) return;
  // Lines far outside any target are dropped rather than walked.
  const double limit = 1 << 22;
  if (std::fabs(a.x) > limit || std::fabs(a.y) > limit || std::fabs(b.x) > limit || std::fabs(b.y) > limit) return;
  bool xMajor = std::llabs(dx) >= std::llabs(dy);
  Setup setup;
  setup.state = &state;
  // Attributes vary along the major axis only.
  double span = static_cast<double>(xMajor ? dx : dy) / kSub;
  double start = static_cast<double>(xMajor ? ax : ay) / kSub;
  auto plane = [&](double f0, double f1) {
    Plane p;
    double slope = (f1 - f0) / span;
    (xMajor ? p.dx : p.dy) = slope;
    p.c = f0 - slope * start;
    return p;
  };
  setup.z = plane(a.z, b.z);
  setup.persp = false;
  setup.u = plane(a.u, b.u);
  setup.v = plane(a.v, b.v);
  setup.diffuseVaries = state.gouraud && a.diffuse != b.diffuse;
  setup.specularVaries = state.gouraud && a.specular != b.specular;
  setup.flatDiffuse = a.diffuse;
  setup.flatSpecular = a.specular;
  for (int i = 0; i < 4; ++i) {
    int sh = 24 - 8 * i;
    setup.diffuse[i] = plane(Channel(a.diffuse, sh), Channel(b.diffuse, sh));
    setup.specular[i] = plane(Channel(a.specular, sh), Channel(b.specular, sh));
  }
  FinishSetup(setup, target, state);

  int64_t s0 = xMajor ? ax : ay, s1 = xMajor ? bx : by;
  // Major-axis pixels whose centre lies in [start, end).
  int64_t first, last;
  if (s1 > s0) {
    first = CeilDiv(s0, kSub);
    last = CeilDiv(s1, kSub) - 1;
  } else {
    first = FloorDiv(s1, kSub) + 1;
    last = FloorDiv(s0, kSub);
  }
  const Rect& clip = setup.clip;
  int64_t lo = xMajor ? clip.left : clip.top, hi = (xMajor ? clip.right : clip.bottom) - 1;
  first = std::max(first, lo);
  last = std::min(last, hi);
  // Minor coordinate at each major pixel: floor(m + 0.5), in fixed point.
  int64_t m0 = xMajor ? ay : ax, dm = xMajor ? dy : dx, dM = xMajor ? dx : dy;
  int runStart = 0, runMinor = 0, runLength = 0;
  auto flush = [&]() {
    if (runLength == 0) return;
    if (xMajor) {
      ShadeSpan(setup, runMinor, runStart, runLength);
    } else {
      for (int i = 0; i < runLength; ++i) ShadeSpan(setup, runStart + i, runMinor, 1);
    }
    runLength = 0;
  };
  for (int64_t p = first; p <= last; ++p) {
    // m(p) = m0 + dm * (p*256 - s0) / dM; row = floor((m + 128) / 256).
    int64_t num = m0 * dM + dm * (p * kSub - s0) + (kSub / 2) * dM;
    int64_t minor = FloorDiv(dM > 0 ? num : -num, (dM > 0 ? dM : -dM) * kSub);
    bool minorInside = xMajor ? (minor >= clip.top && minor < clip.bottom) : (minor >= clip.left && minor < clip.right);
    if (!minorInside) {
      flush();
      continue;
    }
    if (runLength > 0 && minor == runMinor && xMajor && p == runStart + runLength) {
      ++runLength;
      continue;
    }
    flush();
    runStart = static_cast<int>(p);
    runMinor = static_cast<int>(minor);
    runLength = 1;
  }
  flush();
}

void Draw(const Target& target, const State& state, Primitive type, const Vertex* vertices, int count,
          const uint16_t* indices, int indexCount) {
  int n = indices ? indexCount : count;
  auto at = [&](int i) -> const Vertex* {
    int k = indices ? indices[i] : i;
    return k < count ? &vertices[k] : nullptr;  // indices past the buffer draw nothing
  };
  auto tri = [&](int i, int j, int k) {
    const Vertex *a = at(i), *b = at(j), *c = at(k);
    if (a && b && c) DrawTriangle(target, state, *a, *b, *c);
  };
  auto line = [&](int i, int j) {
    const Vertex *a = at(i), *b = at(j);
    if (a && b) DrawLine(target, state, *a, *b);
  };
  QuadBatch batch;
  auto quad = [&](const Vertex* a, const Vertex* b, const Vertex* c, const Vertex* d) {
    const Vertex* q[4] = {a, b, c, d};
    return gFastPaths.load(std::memory_order_relaxed) && a && b && c && d &&
           (DrawTexelQuad(batch, target, state, q) || DrawRectangle(target, state, q));
  };
  switch (type) {
    case kTriangleList:
      for (int i = 0; i + 2 < n; i += 3) {
        // Two triangles sharing an edge may make one rectangle.
        if (i + 5 < n && indices) {
          // The two index orders quads come in, a b c + a c d and a b c + b d c,
          // straight from the indices: the search below would find the same quad.
          const uint16_t* t = indices + i;
          bool distinct = t[0] != t[1] && t[0] != t[2] && t[1] != t[2];
          bool acd = distinct && t[3] == t[0] && t[4] == t[2] && t[5] != t[0] && t[5] != t[1] && t[5] != t[2];
          bool bdc = distinct && t[3] == t[1] && t[5] == t[2] && t[4] != t[0] && t[4] != t[1] && t[4] != t[2];
          if (acd || bdc) {
            if (acd ? quad(at(i), at(i + 1), at(i + 2), at(i + 5)) : quad(at(i), at(i + 1), at(i + 4), at(i + 2))) {
              i += 3;
            } else {
              tri(i, i + 1, i + 2);
            }
            continue;
          }
        }
        if (i + 5 < n) {
          int t1[3] = {i, i + 1, i + 2}, t2[3] = {i + 3, i + 4, i + 5};
          auto same = [&](int p, int q) {
            if (indices) return indices[p] == indices[q];
            const Vertex *a = at(p), *b = at(q);
            return a && b && std::memcmp(a, b, sizeof(Vertex)) == 0;
          };
          // Rotate the first so that its unique corner comes first.
          for (int r = 0; r < 3; ++r) {
            int u = t1[r], sa = t1[(r + 1) % 3], sb = t1[(r + 2) % 3];
            int shared = 0, other = -1;
            for (int k : t2) {
              if (same(k, sa) || same(k, sb)) {
                ++shared;
              } else {
                other = k;
              }
            }
            if (shared == 2 && other >= 0 && !same(other, u) && quad(at(u), at(sa), at(other), at(sb))) {
              i += 3;
              goto next;
            }
          }
        }
        tri(i, i + 1, i + 2);
      next:;
      }
      break;
    case kTriangleStrip:
      if (n == 4 && quad(at(0), at(1), at(3), at(2))) break;
      // Every other triangle is reversed so that all keep the first's winding.
      for (int i = 0; i + 2 < n; ++i) {
        if (i & 1) {
          tri(i + 1, i, i + 2);
        } else {
          tri(i, i + 1, i + 2);
        }
      }
      break;
    case kTriangleFan:
      if (n == 4 && quad(at(0), at(1), at(2), at(3))) break;
      for (int i = 1; i + 1 < n; ++i) tri(0, i, i + 1);
      break;
    case kLineList:
      for (int i = 0; i + 1 < n; i += 2) line(i, i + 1);
      break;
    case kLineStrip:
      for (int i = 0; i + 1 < n; ++i) line(i, i + 1);
      break;
    case kPointList:
      for (int i = 0; i < n; ++i)
        if (const Vertex* p = at(i)) DrawPoint(target, state, *p);
      break;
    default:
      break;
  }
}

void FillRect(const Image& image, const Rect& rect, uint32_t raw) {
  int x0 = std::max(rect.left, 0), y0 = std::max(rect.top, 0);
  int x1 = std::min(rect.right, image.width), y1 = std::min(rect.bottom, image.height);
  if (x0 >= x1 || y0 >= y1 || !image.pixels) return;
  int bpp = BytesPerPixel(image.format);
  for (int y = y0; y < y1; ++y) {
    uint8_t* row = image.Row(y) + x0 * bpp;
    if (bpp == 4) {
      uint32_t* p = reinterpret_cast<uint32_t*>(row);
      std::fill(p, p + (x1 - x0), raw);
    } else {
      uint16_t* p = reinterpret_cast<uint16_t*>(row);
      std::fill(p, p + (x1 - x0), static_cast<uint16_t>(raw));
    }
  }
}

}  // namespace dx::raster
