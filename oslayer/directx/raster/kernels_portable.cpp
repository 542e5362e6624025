// The portable kernels: one pixel at a time in plain C++. They are the
// reference the vector sets match, the whole set where no vector set is
// built, and the vector sets' row tails.
#include <cstddef>
#include <cstdint>

#include "oslayer/directx/raster/kernels.h"
#include "oslayer/directx/raster/rasterizer.h"

namespace dx::raster {
namespace {

// a*f/255 rounded, two channels at a time (0x00FF00FF lanes).
inline uint32_t Mul8Lanes(uint32_t lanes, uint32_t f) {
  uint32_t t = lanes * f + 0x00800080u;
  return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

inline uint32_t Stage(uint32_t t, uint32_t mul, uint32_t add) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) out |= Mul8((t >> sh) & 0xFF, (mul >> sh) & 0xFF) << sh;
  return out | add;
}

// The alpha test and the blend of colour c into *dst.
template <int kMode>
inline void Store(uint32_t c, int threshold, uint32_t destOr, uint32_t* dst) {
  uint32_t alpha = c >> 24;
  if (static_cast<int>(alpha) < threshold) return;
  if (kMode == 0) {
    *dst = c;
    return;
  }
  uint32_t d = *dst | destOr;
  if (kMode == 1) {
    uint32_t ia = 255 - alpha;
    uint32_t rb = Mul8Lanes(c & 0x00FF00FFu, alpha) + Mul8Lanes(d & 0x00FF00FFu, ia);
    uint32_t ag = Mul8Lanes((c >> 8) & 0x00FF00FFu, alpha) + Mul8Lanes((d >> 8) & 0x00FF00FFu, ia);
    *dst = rb | (ag << 8);
    return;
  }
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t sum = ((d >> sh) & 0xFF) + Mul8((c >> sh) & 0xFF, alpha);
    out |= (sum < 255 ? sum : 255) << sh;
  }
  *dst = out;
}

// One step of the bilinear blend, two channels at a time.
inline uint32_t Lerp2(uint32_t a, uint32_t b, uint32_t w) {
  uint32_t rb = ((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8;
  uint32_t ag = (((a >> 8) & 0x00FF00FFu) * (256 - w) + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u) >> 8;
  return (rb & 0x00FF00FFu) | ((ag & 0x00FF00FFu) << 8);
}

uint32_t Bilinear(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t wx, uint32_t wy) {
  return Lerp2(Lerp2(c00, c10, wx), Lerp2(c01, c11, wx), wy);
}

struct Portable {
  static uint32_t Bilerp(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t wx, uint32_t wy) {
    return Bilinear(c00, c10, c01, c11, wx, wy);
  }
  static void SampleRow(const SampleRowJob& j, int n, uint32_t* out) { SampleRowWith<Bilinear>(j, n, out); }

  static void MulAdd(const uint32_t* tex, int n, uint32_t mul, uint32_t add, uint32_t* out) {
    for (int k = 0; k < n; ++k) out[k] = Stage(tex[k], mul, add);
  }

  template <int kMode, bool kPass>
  static void Span(const uint32_t* tex, int n, const SpanParams& p, uint32_t* dst) {
    for (int k = 0; k < n; ++k) Store<kMode>(kPass ? tex[k] : Stage(tex[k], p.mul, p.add), p.threshold, p.destOr, dst + k);
  }

  template <int kStage, int kBlend, bool kTest>
  static void Rect(const RectJob& j) {
    const int threshold = kTest ? j.threshold : 0;
    const uint32_t* tex = j.tex;
    uint32_t* dst = j.dst;
    for (int y = 0; y < j.height; ++y, tex += j.texPitch, dst += j.dstPitch) {
      for (int k = 0; k < j.width; ++k) {
        uint32_t c = j.add;
        if (kStage == kStageMask) c = (tex[static_cast<ptrdiff_t>(k) * j.texStep] & j.mul) | j.add;
        if (kStage == kStageMul) c = Stage(tex[static_cast<ptrdiff_t>(k) * j.texStep], j.mul, j.add);
        if (kStage == kStagePass) c = tex[static_cast<ptrdiff_t>(k) * j.texStep];
        Store<kBlend>(c, threshold, j.destOr, dst + k);
      }
    }
  }
};

}  // namespace

const Kernels& PortableKernels() {
  static constexpr Kernels kernels = MakeKernels<Portable>("portable", 32);
  return kernels;
}

}  // namespace dx::raster
