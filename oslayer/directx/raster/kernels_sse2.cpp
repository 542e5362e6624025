// The SSE2 kernels, four pixels at a time: the x86-64 baseline, so every
// such processor has them without a test.
#include "oslayer/directx/raster/kernels.h"

#if defined(QX_RASTER_X86_SETS)
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "oslayer/directx/raster/prefetch.h"

namespace dx::raster {
namespace {

// a*b/255 rounded, in 16-bit lanes holding 8-bit values. With t = a*b + 128
// (below 2^16), (t + (t >> 8)) >> 8 equals (t * 257) >> 16: one high
// multiply in place of two shifts and an add.
inline __m128i Mul8x(__m128i a, __m128i b) {
  __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
  return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}

struct Constants {
  __m128i zero, v255, low, mulRB, mulAG, addRB, addAG, mul16, mul, add, limit, limit16, destOr;
  Constants(uint32_t m, uint32_t a, int threshold, uint32_t dor)
      : zero(_mm_setzero_si128()),
        v255(_mm_set1_epi16(255)),
        low(_mm_set1_epi32(0x00FF00FF)),
        mulRB(_mm_set1_epi32(static_cast<int>(m & 0x00FF00FFu))),
        mulAG(_mm_set1_epi32(static_cast<int>((m >> 8) & 0x00FF00FFu))),
        addRB(_mm_set1_epi32(static_cast<int>(a & 0x00FF00FFu))),
        addAG(_mm_set1_epi32(static_cast<int>((a >> 8) & 0x00FF00FFu))),
        mul16(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(m)), _mm_setzero_si128())),
        mul(_mm_set1_epi32(static_cast<int>(m))),
        add(_mm_set1_epi32(static_cast<int>(a))),
        limit(_mm_set1_epi32(threshold - 1)),
        limit16(_mm_set1_epi16(static_cast<int16_t>(threshold - 1))),
        destOr(_mm_set1_epi32(static_cast<int>(dor))) {}
};

template <int kStage>
inline __m128i Stage(const Constants& c, __m128i t) {
  if (kStage == kStageMask) return _mm_or_si128(_mm_and_si128(t, c.mul), c.add);
  if (kStage == kStageMul) {
    __m128i lo = Mul8x(_mm_unpacklo_epi8(t, c.zero), c.mul16), hi = Mul8x(_mm_unpackhi_epi8(t, c.zero), c.mul16);
    return _mm_or_si128(_mm_packus_epi16(lo, hi), c.add);
  }
  if (kStage == kStageSolid) return c.add;
  return t;
}

template <int kBlend, bool kTest>
void Four(const Constants& c, __m128i sv, uint32_t* dst);

// Four pixels' channels in two registers of 16-bit lanes: blue and red
// (rb), green and alpha (ag). Each pixel's alpha then spreads to its four
// lanes in two shuffles, and the blends need no packing between steps.
struct Split {
  __m128i rb, ag;
};

inline Split SplitChannels(const Constants& c, __m128i v) { return {_mm_and_si128(v, c.low), _mm_srli_epi16(v, 8)}; }

// kAdd false: the stage adds nothing (add is 0), which spares two
// registers in the tightest loop.
template <int kStage, bool kAdd = true>
inline Split StageSplit(const Constants& c, __m128i t) {
  if (kStage == kStageSolid) return {c.addRB, c.addAG};
  if (kStage == kStageMul) {
    Split s = SplitChannels(c, t);
    if (!kAdd) return {Mul8x(s.rb, c.mulRB), Mul8x(s.ag, c.mulAG)};
    return {_mm_or_si128(Mul8x(s.rb, c.mulRB), c.addRB), _mm_or_si128(Mul8x(s.ag, c.mulAG), c.addAG)};
  }
  return SplitChannels(c, Stage<kStage>(c, t));
}

// Four pixels, their colour split and each pixel's alpha in its four words,
// through a source-alpha blend (kBlend 1 over, 2 added) into the lanes of
// dst that pass (passMask: the byte mask of pass).
template <int kBlend>
inline void BlendPassing(const Constants& c, Split s, __m128i alpha, __m128i pass, int passMask, uint32_t* dst) {
  __m128i* out = reinterpret_cast<__m128i*>(dst);
  __m128i dv = _mm_loadu_si128(out);
  __m128i db = _mm_or_si128(dv, c.destOr);
  __m128i rb = Mul8x(s.rb, alpha), ag = Mul8x(s.ag, alpha);
  __m128i result;
  if (kBlend == 1) {
    // Mul8(s, a) + Mul8(d, 255 - a) stays within a byte.
    Split d = SplitChannels(c, db);
    __m128i inverse = _mm_sub_epi16(c.v255, alpha);
    rb = _mm_add_epi16(rb, Mul8x(d.rb, inverse));
    ag = _mm_add_epi16(ag, Mul8x(d.ag, inverse));
    result = _mm_or_si128(rb, _mm_slli_epi16(ag, 8));
  } else {
    result = _mm_adds_epu8(_mm_or_si128(rb, _mm_slli_epi16(ag, 8)), db);
  }
  if (passMask != 0xFFFF) result = _mm_or_si128(_mm_and_si128(pass, result), _mm_andnot_si128(pass, dv));
  _mm_storeu_si128(out, result);
}

// Four pixels, their colour split, through the alpha test and a
// source-alpha blend (kBlend 1 over, 2 added) into dst.
template <int kBlend, bool kTest>
inline void BlendFour(const Constants& c, Split s, uint32_t* dst) {
  __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s.ag, 0xF5), 0xF5);
  __m128i pass = c.zero;
  int passMask = 0xFFFF;
  if (kTest) {
    // Both words of a pixel's lane hold its alpha: the compare is its lane mask.
    pass = _mm_cmpgt_epi16(alpha, c.limit16);
    passMask = _mm_movemask_epi8(pass);
    if (passMask == 0) return;  // all four fail the alpha test
  }
  BlendPassing<kBlend>(c, s, alpha, pass, passMask, dst);
}

// Four texels through the tinted stage, the alpha test read off the texels
// (see LeastPassingAlpha: texel alpha above c.limit) and the blend into dst.
template <int kBlend, bool kAdd>
inline void TintedFourTestedEarly(const Constants& c, __m128i t, uint32_t* dst) {
  __m128i pass = _mm_cmpgt_epi32(_mm_srli_epi32(t, 24), c.limit);
  int passMask = _mm_movemask_epi8(pass);
  if (passMask == 0) return;  // all four fail the alpha test
  Split s = StageSplit<kStageMul, kAdd>(c, t);
  BlendPassing<kBlend>(c, s, _mm_shufflehi_epi16(_mm_shufflelo_epi16(s.ag, 0xF5), 0xF5), pass, passMask, dst);
}

// Four texels through the stage, the alpha test and the blend into dst.
template <int kStage, int kBlend, bool kTest, bool kAdd = true>
inline void StageFour(const Constants& c, __m128i t, uint32_t* dst) {
  if (kBlend == 0) {
    Four<0, kTest>(c, Stage<kStage>(c, t), dst);
    return;
  }
  BlendFour<kBlend, kTest>(c, StageSplit<kStage, kAdd>(c, t), dst);
}

// Four pixels of colour sv through the alpha test and the blend into dst.
template <int kBlend, bool kTest>
inline void Four(const Constants& c, __m128i sv, uint32_t* dst) {
  __m128i* out = reinterpret_cast<__m128i*>(dst);
  __m128i pass = c.zero;
  int passMask = 0xFFFF;
  if (kTest) {
    pass = _mm_cmpgt_epi32(_mm_srli_epi32(sv, 24), c.limit);
    passMask = _mm_movemask_epi8(pass);
    if (passMask == 0) return;  // all four fail the alpha test
  }
  __m128i result = sv;
  __m128i dv = c.zero;
  if (kBlend != 0 || passMask != 0xFFFF) dv = _mm_loadu_si128(out);
  if (kBlend != 0) {
    __m128i db = _mm_or_si128(dv, c.destOr);
    __m128i slo = _mm_unpacklo_epi8(sv, c.zero), shi = _mm_unpackhi_epi8(sv, c.zero);
    __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF);
    __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF);
    __m128i lo = Mul8x(slo, alo), hi = Mul8x(shi, ahi);
    if (kBlend == 1) {
      lo = _mm_add_epi16(lo, Mul8x(_mm_unpacklo_epi8(db, c.zero), _mm_sub_epi16(c.v255, alo)));
      hi = _mm_add_epi16(hi, Mul8x(_mm_unpackhi_epi8(db, c.zero), _mm_sub_epi16(c.v255, ahi)));
      result = _mm_packus_epi16(lo, hi);
    } else {
      result = _mm_adds_epu8(_mm_packus_epi16(lo, hi), db);
    }
  }
  if (passMask != 0xFFFF) result = _mm_or_si128(_mm_and_si128(pass, result), _mm_andnot_si128(pass, dv));
  _mm_storeu_si128(out, result);
}

inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline __m128i Gather(const uint32_t* p, ptrdiff_t step) {
  return _mm_setr_epi32(static_cast<int>(p[0]), static_cast<int>(p[step]), static_cast<int>(p[2 * step]),
                        static_cast<int>(p[3 * step]));
}

// The bilinear blend (see SampleRowJob) as the portable set rounds it:
// both texels of a channel side by side, one multiply-add a step.
inline uint32_t Bilinear(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t wx, uint32_t wy) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i round = _mm_set1_epi32(128);
  __m128i hw = _mm_set1_epi32(static_cast<int>((wx << 16) | (256 - wx)));
  // Channels of the left and right texel side by side: b0 b1 g0 g1 r0 r1 a0 a1.
  __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c00)),
                                                    _mm_cvtsi32_si128(static_cast<int>(c10))),
                                  zero);
  __m128i bottom = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c01)),
                                                       _mm_cvtsi32_si128(static_cast<int>(c11))),
                                     zero);
  top = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(top, hw), round), 8);
  bottom = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(bottom, hw), round), 8);
  // Top and bottom of each channel side by side, then down.
  __m128i vw = _mm_set1_epi32(static_cast<int>((wy << 16) | (256 - wy)));
  __m128i both = _mm_or_si128(top, _mm_slli_epi32(bottom, 16));
  __m128i out = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(both, vw), round), 8);
  out = _mm_packs_epi32(out, zero);
  out = _mm_packus_epi16(out, zero);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(out));
}

// The whole groups of four of every row of a tinted rectangle whose alpha
// test is read off the texels.
template <int kBlend, bool kAdd>
void TintedRowsTestedEarly(const Constants& c, const RectJob& j, int whole) {
  const uint32_t* tex = j.tex;
  uint32_t* dst = j.dst;
  const bool prefetch = j.width >= kPrefetchWidth;
  for (int y = 0; y < j.height; ++y, tex += j.texPitch, dst += j.dstPitch) {
    if (prefetch && y + 1 < j.height) PrefetchTargetRow(dst + j.dstPitch, j.width);
    int k = 0;
    for (; k + 16 <= whole; k += 16) {
      __m128i t0 = Load(tex + k), t1 = Load(tex + k + 4), t2 = Load(tex + k + 8), t3 = Load(tex + k + 12);
      TintedFourTestedEarly<kBlend, kAdd>(c, t0, dst + k);
      TintedFourTestedEarly<kBlend, kAdd>(c, t1, dst + k + 4);
      TintedFourTestedEarly<kBlend, kAdd>(c, t2, dst + k + 8);
      TintedFourTestedEarly<kBlend, kAdd>(c, t3, dst + k + 12);
    }
    for (; k < whole; k += 4) TintedFourTestedEarly<kBlend, kAdd>(c, Load(tex + k), dst + k);
  }
}

// The whole groups of four of every row of a rectangle.
template <int kStage, int kBlend, bool kTest, bool kAdd, bool kPrefetch>
void Rows(const Constants& c, const RectJob& j, int whole) {
  const ptrdiff_t texStep = j.texStep, texPitch = j.texPitch, dstPitch = j.dstPitch;
  const uint32_t* tex = j.tex;
  uint32_t* dst = j.dst;
  for (int y = 0; y < j.height; ++y, tex += texPitch, dst += dstPitch) {
    if (kPrefetch && y + 1 < j.height) PrefetchTargetRow(dst + dstPitch, j.width);
    if (kStage == kStageSolid) {
      for (int k = 0; k < whole; k += 4) StageFour<kStage, kBlend, kTest, kAdd>(c, c.add, dst + k);
    } else if (texStep == 1) {
      for (int k = 0; k < whole; k += 4) StageFour<kStage, kBlend, kTest, kAdd>(c, Load(tex + k), dst + k);
    } else {
      for (int k = 0; k < whole; k += 4)
        StageFour<kStage, kBlend, kTest, kAdd>(c, Gather(tex + static_cast<ptrdiff_t>(k) * texStep, texStep), dst + k);
    }
  }
}

// Rectangles whose texels are only masked or passed (no blend, no alpha
// test, one texel a pixel) are bound by memory, not arithmetic: the target
// row is aligned first, then 64 bytes a step with the four loads ahead of
// the four stores.
template <int kStage>
void CopyRows(const Constants& c, const RectJob& j) {
  const uint32_t mask = kStage == kStageMask ? j.mul : 0xFFFFFFFFu, add = kStage == kStageMask ? j.add : 0;
  const uint32_t* tex = j.tex;
  uint32_t* dst = j.dst;
  const int n = j.width;
  for (int y = 0; y < j.height; ++y, tex += j.texPitch, dst += j.dstPitch) {
    if (y + 1 < j.height) PrefetchRowHead(tex + j.texPitch, n);
    int k = 0;
    for (; k < n && (reinterpret_cast<uintptr_t>(dst + k) & 15) != 0; ++k) dst[k] = (tex[k] & mask) | add;
    // (A target row not even 4-byte aligned went whole through the loop above.)
    for (__m128i* out = reinterpret_cast<__m128i*>(dst + k); k + 16 <= n; k += 16, out += 4) {
      __m128i a = Load(tex + k), b = Load(tex + k + 4), d = Load(tex + k + 8), e = Load(tex + k + 12);
      _mm_store_si128(out, Stage<kStage>(c, a));
      _mm_store_si128(out + 1, Stage<kStage>(c, b));
      _mm_store_si128(out + 2, Stage<kStage>(c, d));
      _mm_store_si128(out + 3, Stage<kStage>(c, e));
    }
    for (; k + 4 <= n; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), Stage<kStage>(c, Load(tex + k)));
    for (; k < n; ++k) dst[k] = (tex[k] & mask) | add;
  }
}

// The whole groups of four of every row of a rectangle, by the loop that
// fits its constants.
template <int kStage, int kBlend, bool kTest>
void WholeGroups(const Constants& c, const RectJob& j, int whole) {
  if constexpr (kStage == kStageMul && kBlend != 0 && kTest) {
    if (j.texStep == 1 && (j.add >> 24) == 0) {
      // The alpha test read off the texels (see LeastPassingAlpha).
      const Constants tested(j.mul, j.add, LeastPassingAlpha(j.mul >> 24, j.threshold), j.destOr);
      if (j.add == 0) {
        TintedRowsTestedEarly<kBlend, false>(tested, j, whole);  // tinted sprites
      } else {
        TintedRowsTestedEarly<kBlend, true>(tested, j, whole);
      }
      return;
    }
  }
  if constexpr (kBlend != 0) {
    if (j.width >= kPrefetchWidth) {
      if (kStage == kStageMul && j.add == 0) {
        Rows<kStage, kBlend, kTest, false, true>(c, j, whole);  // tinted sprites
      } else {
        Rows<kStage, kBlend, kTest, true, true>(c, j, whole);
      }
      return;
    }
  }
  if (kStage == kStageMul && kBlend != 0 && j.add == 0) {
    Rows<kStage, kBlend, kTest, false, false>(c, j, whole);
  } else {
    Rows<kStage, kBlend, kTest, true, false>(c, j, whole);
  }
}

struct Sse2 {
  static uint32_t Bilerp(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t wx, uint32_t wy) {
    return Bilinear(c00, c10, c01, c11, wx, wy);
  }
  static void SampleRow(const SampleRowJob& j, int n, uint32_t* out) { SampleRowWith<Bilinear>(j, n, out); }

  static void MulAdd(const uint32_t* tex, int n, uint32_t mul, uint32_t add, uint32_t* out) {
    const Constants c(mul, add, 0, 0);
    int k = 0;
    for (; k + 4 <= n; k += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), Stage<kStageMul>(c, Load(tex + k)));
    if (k < n) PortableKernels().mulAdd(tex + k, n - k, mul, add, out + k);
  }

  template <int kMode, bool kPass>
  static void Span(const uint32_t* tex, int n, const SpanParams& p, uint32_t* dst) {
    const Constants c(p.mul, p.add, p.threshold, p.destOr);
    constexpr int kStage = kPass ? kStagePass : kStageMul;
    int k = 0;
    if (p.threshold > 0) {
      for (; k + 4 <= n; k += 4) StageFour<kStage, kMode, true>(c, Load(tex + k), dst + k);
    } else {
      for (; k + 4 <= n; k += 4) StageFour<kStage, kMode, false>(c, Load(tex + k), dst + k);
    }
    if (k < n) PortableKernels().span[kMode][kPass](tex + k, n - k, p, dst + k);
  }

  template <int kStage, int kBlend, bool kTest>
  static void Rect(const RectJob& j) {
    const Constants c(j.mul, j.add, j.threshold, j.destOr);
    if constexpr (kBlend == 0 && !kTest && (kStage == kStageMask || kStage == kStagePass)) {
      if (j.texStep == 1) {
        CopyRows<kStage>(c, j);
        return;
      }
    }
    const int whole = j.width & ~3;
    WholeGroups<kStage, kBlend, kTest>(c, j, whole);
    if (whole < j.width) {
      // The last columns of every row, one pixel at a time.
      RectJob tail = j;
      if (kStage != kStageSolid) tail.tex = j.tex + static_cast<ptrdiff_t>(whole) * j.texStep;
      tail.dst = j.dst + whole;
      tail.width = j.width - whole;
      PortableKernels().rect[kStage][kBlend][kTest](tail);
    }
  }
};

}  // namespace

uint32_t Sse2Bilerp(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t wx, uint32_t wy) {
  return Bilinear(c00, c10, c01, c11, wx, wy);
}

void Sse2SampleRow(const SampleRowJob& job, int n, uint32_t* out) { SampleRowWith<Bilinear>(job, n, out); }

const Kernels& Sse2Kernels() {
  static constexpr Kernels kernels = MakeKernels<Sse2>("SSE2", 128);
  return kernels;
}

}  // namespace dx::raster
#endif
