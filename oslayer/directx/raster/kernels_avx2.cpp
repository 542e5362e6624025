// The AVX2 kernels, eight pixels at a time; row tails go to the SSE2 set.
#include "oslayer/directx/raster/kernels.h"

#if defined(QX_RASTER_X86_SETS)
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "oslayer/directx/raster/prefetch.h"

// On each function of this file, never on the whole file (see kernels.h).
#define QX_AVX2 __attribute__((target("avx2")))

namespace dx::raster {
namespace {

QX_AVX2 inline __m256i Mul8y(__m256i a, __m256i b) {
  __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));  // a*b/255 rounded, as the SSE2 set's Mul8x
}

struct Constants {
  __m256i zero, v255, mul16, mul, add, limit, destOr, alpha;
  QX_AVX2 Constants(uint32_t m, uint32_t a, int threshold, uint32_t dor)
      : zero(_mm256_setzero_si256()),
        v255(_mm256_set1_epi16(255)),
        mul16(_mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(m)), _mm256_setzero_si256())),
        mul(_mm256_set1_epi32(static_cast<int>(m))),
        add(_mm256_set1_epi32(static_cast<int>(a))),
        limit(_mm256_set1_epi32(threshold - 1)),
        destOr(_mm256_set1_epi32(static_cast<int>(dor))),
        // Each pixel's alpha word into all four of its words, in both 128-bit lanes.
        alpha(_mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6, 7, 14, 15,
                               14, 15, 14, 15, 14, 15)) {}
};

template <int kStage>
QX_AVX2 inline __m256i Stage(const Constants& c, __m256i t) {
  if (kStage == kStageMask) return _mm256_or_si256(_mm256_and_si256(t, c.mul), c.add);
  if (kStage == kStageMul) {
    __m256i lo = Mul8y(_mm256_unpacklo_epi8(t, c.zero), c.mul16);
    __m256i hi = Mul8y(_mm256_unpackhi_epi8(t, c.zero), c.mul16);
    return _mm256_or_si256(_mm256_packus_epi16(lo, hi), c.add);
  }
  if (kStage == kStageSolid) return c.add;
  return t;
}

// Eight pixels of colour sv through the blend into the lanes of dst that
// pass (passMask: the byte mask of pass).
template <int kBlend>
QX_AVX2 inline void EightPassing(const Constants& c, __m256i sv, __m256i pass, uint32_t passMask, uint32_t* dst) {
  __m256i* out = reinterpret_cast<__m256i*>(dst);
  if (kBlend == 0) {
    if (passMask != 0xFFFFFFFFu) sv = _mm256_blendv_epi8(_mm256_loadu_si256(out), sv, pass);
    _mm256_storeu_si256(out, sv);
    return;
  }
  __m256i dv = _mm256_loadu_si256(out);
  __m256i db = _mm256_or_si256(dv, c.destOr);
  __m256i slo = _mm256_unpacklo_epi8(sv, c.zero), shi = _mm256_unpackhi_epi8(sv, c.zero);
  __m256i alo = _mm256_shuffle_epi8(slo, c.alpha), ahi = _mm256_shuffle_epi8(shi, c.alpha);
  __m256i lo = Mul8y(slo, alo), hi = Mul8y(shi, ahi);
  __m256i result;
  if (kBlend == 1) {
    lo = _mm256_add_epi16(lo, Mul8y(_mm256_unpacklo_epi8(db, c.zero), _mm256_sub_epi16(c.v255, alo)));
    hi = _mm256_add_epi16(hi, Mul8y(_mm256_unpackhi_epi8(db, c.zero), _mm256_sub_epi16(c.v255, ahi)));
    result = _mm256_packus_epi16(lo, hi);
  } else {
    result = _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), db);
  }
  if (passMask != 0xFFFFFFFFu) result = _mm256_blendv_epi8(dv, result, pass);
  _mm256_storeu_si256(out, result);
}

// Eight pixels of colour sv through the alpha test and the blend into dst.
template <int kBlend, bool kTest>
QX_AVX2 inline void Eight(const Constants& c, __m256i sv, uint32_t* dst) {
  __m256i pass = c.zero;
  uint32_t passMask = 0xFFFFFFFFu;
  if (kTest) {
    pass = _mm256_cmpgt_epi32(_mm256_srli_epi32(sv, 24), c.limit);
    passMask = static_cast<uint32_t>(_mm256_movemask_epi8(pass));
    if (passMask == 0) return;
  }
  EightPassing<kBlend>(c, sv, pass, passMask, dst);
}

// Eight texels through the tinted stage, the alpha test read off the texels
// (see LeastPassingAlpha: texel alpha above c.limit) and the blend into dst.
template <int kBlend>
QX_AVX2 inline void TintedEightTestedEarly(const Constants& c, __m256i t, uint32_t* dst) {
  __m256i pass = _mm256_cmpgt_epi32(_mm256_srli_epi32(t, 24), c.limit);
  uint32_t passMask = static_cast<uint32_t>(_mm256_movemask_epi8(pass));
  if (passMask == 0) return;
  EightPassing<kBlend>(c, Stage<kStageMul>(c, t), pass, passMask, dst);
}

QX_AVX2 inline __m256i Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

QX_AVX2 inline __m256i Gather(const uint32_t* p, __m256i offsets) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(p), offsets, 4);
}

// Rectangles whose texels are only masked or passed (see the SSE2 set's
// CopyRows): the target row aligned to 32 bytes, then 64 bytes a step.
template <int kStage>
QX_AVX2 void CopyRows(const Constants& c, const RectJob& j) {
  const uint32_t mask = kStage == kStageMask ? j.mul : 0xFFFFFFFFu, add = kStage == kStageMask ? j.add : 0;
  const uint32_t* tex = j.tex;
  uint32_t* dst = j.dst;
  const int n = j.width;
  for (int y = 0; y < j.height; ++y, tex += j.texPitch, dst += j.dstPitch) {
    if (y + 1 < j.height) PrefetchRowHead(tex + j.texPitch, n);
    int k = 0;
    for (; k < n && (reinterpret_cast<uintptr_t>(dst + k) & 31) != 0; ++k) dst[k] = (tex[k] & mask) | add;
    // (A target row not even 4-byte aligned went whole through the loop above.)
    for (__m256i* out = reinterpret_cast<__m256i*>(dst + k); k + 16 <= n; k += 16, out += 2) {
      __m256i a = Load(tex + k), b = Load(tex + k + 8);
      _mm256_store_si256(out, Stage<kStage>(c, a));
      _mm256_store_si256(out + 1, Stage<kStage>(c, b));
    }
    for (; k + 8 <= n; k += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), Stage<kStage>(c, Load(tex + k)));
    for (; k < n; ++k) dst[k] = (tex[k] & mask) | add;
  }
}

// The whole groups of eight of every row of a tinted rectangle whose alpha
// test is read off the texels (see LeastPassingAlpha).
template <int kBlend>
QX_AVX2 void TintedRowsTestedEarly(const Constants& c, const RectJob& j, int whole) {
  const uint32_t* tex = j.tex;
  uint32_t* dst = j.dst;
  const bool prefetch = j.width >= kPrefetchWidth;
  for (int y = 0; y < j.height; ++y, tex += j.texPitch, dst += j.dstPitch) {
    if (prefetch && y + 1 < j.height) PrefetchTargetRow(dst + j.dstPitch, j.width);
    int k = 0;
    for (; k + 16 <= whole; k += 16) {
      __m256i t0 = Load(tex + k), t1 = Load(tex + k + 8);
      TintedEightTestedEarly<kBlend>(c, t0, dst + k);
      TintedEightTestedEarly<kBlend>(c, t1, dst + k + 8);
    }
    if (k < whole) TintedEightTestedEarly<kBlend>(c, Load(tex + k), dst + k);
  }
}

// The whole groups of eight of every row of a rectangle.
template <int kStage, int kBlend, bool kTest, bool kPrefetch>
QX_AVX2 void Rows(const Constants& c, const RectJob& j, int whole) {
  const __m256i offsets = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(j.texStep));
  const uint32_t* tex = j.tex;
  uint32_t* dst = j.dst;
  for (int y = 0; y < j.height; ++y, tex += j.texPitch, dst += j.dstPitch) {
    if (kPrefetch && y + 1 < j.height) PrefetchTargetRow(dst + j.dstPitch, j.width);
    if (kStage == kStageSolid) {
      for (int k = 0; k < whole; k += 8) Eight<kBlend, kTest>(c, c.add, dst + k);
    } else if (j.texStep == 1) {
      for (int k = 0; k < whole; k += 8) Eight<kBlend, kTest>(c, Stage<kStage>(c, Load(tex + k)), dst + k);
    } else {
      for (int k = 0; k < whole; k += 8)
        Eight<kBlend, kTest>(c, Stage<kStage>(c, Gather(tex + static_cast<ptrdiff_t>(k) * j.texStep, offsets)),
                             dst + k);
    }
  }
}

// The whole groups of eight of every row of a rectangle, by the loop that
// fits its constants.
template <int kStage, int kBlend, bool kTest>
QX_AVX2 void WholeGroups(const Constants& c, const RectJob& j, int whole) {
  if constexpr (kStage == kStageMul && kBlend != 0 && kTest) {
    if (j.texStep == 1 && (j.add >> 24) == 0) {
      TintedRowsTestedEarly<kBlend>(Constants(j.mul, j.add, LeastPassingAlpha(j.mul >> 24, j.threshold), j.destOr),
                                    j, whole);
      return;
    }
  }
  if constexpr (kBlend != 0) {
    if (j.width >= kPrefetchWidth) {
      Rows<kStage, kBlend, kTest, true>(c, j, whole);
      return;
    }
  }
  Rows<kStage, kBlend, kTest, false>(c, j, whole);
}

struct Avx2 {
  // Sampling one texel a time gains nothing from wider vectors.
  static uint32_t Bilerp(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t wx, uint32_t wy) {
    return Sse2Bilerp(c00, c10, c01, c11, wx, wy);
  }
  static void SampleRow(const SampleRowJob& j, int n, uint32_t* out) { Sse2SampleRow(j, n, out); }

  QX_AVX2 static void MulAdd(const uint32_t* tex, int n, uint32_t mul, uint32_t add, uint32_t* out) {
    const Constants c(mul, add, 0, 0);
    int k = 0;
    for (; k + 8 <= n; k += 8)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), Stage<kStageMul>(c, Load(tex + k)));
    if (k < n) Sse2Kernels().mulAdd(tex + k, n - k, mul, add, out + k);
  }

  template <int kMode, bool kPass>
  QX_AVX2 static void Span(const uint32_t* tex, int n, const SpanParams& p, uint32_t* dst) {
    const Constants c(p.mul, p.add, p.threshold, p.destOr);
    constexpr int kStage = kPass ? kStagePass : kStageMul;
    int k = 0;
    if (p.threshold > 0) {
      for (; k + 8 <= n; k += 8) Eight<kMode, true>(c, Stage<kStage>(c, Load(tex + k)), dst + k);
    } else {
      for (; k + 8 <= n; k += 8) Eight<kMode, false>(c, Stage<kStage>(c, Load(tex + k)), dst + k);
    }
    if (k < n) Sse2Kernels().span[kMode][kPass](tex + k, n - k, p, dst + k);
  }

  template <int kStage, int kBlend, bool kTest>
  QX_AVX2 static void Rect(const RectJob& j) {
    const Constants c(j.mul, j.add, j.threshold, j.destOr);
    if constexpr (kBlend == 0 && !kTest && (kStage == kStageMask || kStage == kStagePass)) {
      if (j.texStep == 1) {
        CopyRows<kStage>(c, j);
        return;
      }
    }
    const int whole = j.width & ~7;
    WholeGroups<kStage, kBlend, kTest>(c, j, whole);
    if (whole < j.width) {
      // The last columns of every row.
      RectJob tail = j;
      if (kStage != kStageSolid) tail.tex = j.tex + static_cast<ptrdiff_t>(whole) * j.texStep;
      tail.dst = j.dst + whole;
      tail.width = j.width - whole;
      Sse2Kernels().rect[kStage][kBlend][kTest](tail);
    }
  }
};

}  // namespace

const Kernels& Avx2Kernels() {
  static constexpr Kernels kernels = MakeKernels<Avx2>("AVX2", 256);
  return kernels;
}

}  // namespace dx::raster
#endif
