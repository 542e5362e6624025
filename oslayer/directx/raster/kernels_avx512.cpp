// The AVX-512 kernels (foundation, byte and word, and 256-bit forms),
// sixteen pixels at a time; lane masks take the row tails and the alpha test.
#include "oslayer/directx/raster/kernels.h"

#if defined(QX_RASTER_X86_SETS)
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "oslayer/directx/raster/prefetch.h"

// On each function of this file, never on the whole file (see kernels.h).
#define QX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

// (The maskz_ forms below stand in for plain ones whose header trips GCC
// 12's -Wmaybe-uninitialized.)

namespace dx::raster {
namespace {

QX_AVX512 inline __m512i Mul8z(__m512i a, __m512i b) {
  __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(a, b), _mm512_set1_epi16(128));
  return _mm512_mulhi_epu16(t, _mm512_set1_epi16(257));  // a*b/255 rounded, as the SSE2 set's Mul8x
}

struct Constants {
  __m512i zero, v255, mul16, mul, add, limit, destOr, alpha;
  QX_AVX512 Constants(uint32_t m, uint32_t a, int threshold, uint32_t dor)
      : zero(_mm512_setzero_si512()),
        v255(_mm512_set1_epi16(255)),
        mul16(_mm512_unpacklo_epi8(_mm512_set1_epi32(static_cast<int>(m)), _mm512_setzero_si512())),
        mul(_mm512_set1_epi32(static_cast<int>(m))),
        add(_mm512_set1_epi32(static_cast<int>(a))),
        limit(_mm512_set1_epi32(threshold - 1)),
        destOr(_mm512_set1_epi32(static_cast<int>(dor))),
        // Each pixel's alpha word into all four of its words, in every 128-bit lane.
        alpha(_mm512_maskz_broadcast_i32x4(
            0xFFFF, _mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15))) {}
};

template <int kStage>
QX_AVX512 inline __m512i Stage(const Constants& c, __m512i t) {
  if (kStage == kStageMask) return _mm512_or_si512(_mm512_and_si512(t, c.mul), c.add);
  if (kStage == kStageMul) {
    __m512i lo = Mul8z(_mm512_unpacklo_epi8(t, c.zero), c.mul16);
    __m512i hi = Mul8z(_mm512_unpackhi_epi8(t, c.zero), c.mul16);
    return _mm512_or_si512(_mm512_packus_epi16(lo, hi), c.add);
  }
  if (kStage == kStageSolid) return c.add;
  return t;
}

// Sixteen lanes from one run of a row (whole: all sixteen pixels).
struct OneRun {
  const uint32_t* tex;
  uint32_t* dst;
  __mmask16 lanes;
  QX_AVX512 __m512i Texels() const {
    return lanes == 0xFFFF ? _mm512_loadu_si512(tex) : _mm512_maskz_loadu_epi32(lanes, tex);
  }
  QX_AVX512 __m512i Target() const {
    return lanes == 0xFFFF ? _mm512_loadu_si512(dst) : _mm512_maskz_loadu_epi32(lanes, dst);
  }
  QX_AVX512 void Store(__m512i v, __mmask16 pass) const {
    if (pass == 0xFFFF) {
      _mm512_storeu_si512(dst, v);
    } else {
      _mm512_mask_storeu_epi32(dst, pass, v);
    }
  }
};

// Two rows of at most eight pixels, one in each half: narrow rectangles
// (glyphs) fill the vectors.
struct TwoRows {
  const uint32_t *tex0, *tex1;
  uint32_t *dst0, *dst1;
  __mmask8 row;
  __mmask16 lanes;
  QX_AVX512 static __m512i Join(__m256i a, __m256i b) {
    return _mm512_maskz_inserti64x4(0xFF, _mm512_maskz_inserti64x4(0xFF, _mm512_setzero_si512(), a, 0), b, 1);
  }
  QX_AVX512 __m512i Texels() const {
    return Join(_mm256_maskz_loadu_epi32(row, tex0), _mm256_maskz_loadu_epi32(row, tex1));
  }
  QX_AVX512 __m512i Target() const {
    return Join(_mm256_maskz_loadu_epi32(row, dst0), _mm256_maskz_loadu_epi32(row, dst1));
  }
  QX_AVX512 void Store(__m512i v, __mmask16 pass) const {
    _mm256_mask_storeu_epi32(dst0, static_cast<__mmask8>(pass), _mm512_maskz_extracti64x4_epi64(0xFF, v, 0));
    _mm256_mask_storeu_epi32(dst1, static_cast<__mmask8>(pass >> 8), _mm512_maskz_extracti64x4_epi64(0xFF, v, 1));
  }
};

// The lanes of sixteen pixels through the stage, the alpha test and the
// blend. Texels and target are read only in those lanes. kEarly: the test
// is read off the texels (see LeastPassingAlpha: texel alpha above c.limit).
template <int kStage, int kBlend, bool kTest, class Lanes, bool kEarly = false>
QX_AVX512 __attribute__((always_inline)) inline void Sixteen(const Constants& c, const Lanes& at) {
  __m512i sv = kStage == kStageSolid ? c.add : at.Texels();
  __mmask16 pass = at.lanes;
  if (kEarly) {
    pass = _mm512_mask_cmpgt_epi32_mask(at.lanes, _mm512_maskz_srli_epi32(0xFFFF, sv, 24), c.limit);
    if (pass == 0) return;
  }
  sv = Stage<kStage>(c, sv);
  if (kTest && !kEarly) {
    pass = _mm512_mask_cmpgt_epi32_mask(at.lanes, _mm512_maskz_srli_epi32(0xFFFF, sv, 24), c.limit);
    if (pass == 0) return;
  }
  __m512i result = sv;
  if (kBlend != 0) {
    __m512i db = _mm512_or_si512(at.Target(), c.destOr);
    __m512i slo = _mm512_unpacklo_epi8(sv, c.zero), shi = _mm512_unpackhi_epi8(sv, c.zero);
    __m512i alo = _mm512_shuffle_epi8(slo, c.alpha), ahi = _mm512_shuffle_epi8(shi, c.alpha);
    __m512i lo = Mul8z(slo, alo), hi = Mul8z(shi, ahi);
    if (kBlend == 1) {
      lo = _mm512_add_epi16(lo, Mul8z(_mm512_unpacklo_epi8(db, c.zero), _mm512_sub_epi16(c.v255, alo)));
      hi = _mm512_add_epi16(hi, Mul8z(_mm512_unpackhi_epi8(db, c.zero), _mm512_sub_epi16(c.v255, ahi)));
      result = _mm512_packus_epi16(lo, hi);
    } else {
      result = _mm512_adds_epu8(_mm512_packus_epi16(lo, hi), db);
    }
  }
  at.Store(result, pass);
}

// n pixels of a row, sixteen at a time, the last ones under a lane mask.
template <int kStage, int kBlend, bool kTest, bool kEarly = false>
QX_AVX512 inline void Row(const Constants& c, const uint32_t* tex, uint32_t* dst, int n) {
  int k = 0;
  for (; k + 16 <= n; k += 16)
    Sixteen<kStage, kBlend, kTest, OneRun, kEarly>(c, OneRun{kStage == kStageSolid ? tex : tex + k, dst + k, 0xFFFF});
  if (k < n)
    Sixteen<kStage, kBlend, kTest, OneRun, kEarly>(
        c, OneRun{kStage == kStageSolid ? tex : tex + k, dst + k, static_cast<__mmask16>((1u << (n - k)) - 1)});
}

// A rectangle's rows (see Sixteen for kEarly).
template <int kStage, int kBlend, bool kTest, bool kEarly>
QX_AVX512 void RectRows(const Constants& c, const RectJob& j) {
  const uint32_t* tex = j.tex;
  uint32_t* dst = j.dst;
  int y = 0;
  if (j.width <= 8 && (kStage == kStageSolid || j.texStep == 1)) {
    const __mmask8 row = static_cast<__mmask8>((1u << j.width) - 1);
    const __mmask16 lanes = static_cast<__mmask16>(row | (row << 8));
    for (; y + 2 <= j.height; y += 2, tex += 2 * j.texPitch, dst += 2 * j.dstPitch)
      Sixteen<kStage, kBlend, kTest, TwoRows, kEarly>(
          c, TwoRows{tex, tex + j.texPitch, dst, dst + j.dstPitch, row, lanes});
  }
  uint32_t gathered[256];
  const bool prefetch = kBlend != 0 && j.width >= kPrefetchWidth;
  for (; y < j.height; ++y, tex += j.texPitch, dst += j.dstPitch) {
    if (prefetch && y + 1 < j.height) PrefetchTargetRow(dst + j.dstPitch, j.width);
    if (kStage == kStageSolid || j.texStep == 1) {
      Row<kStage, kBlend, kTest, kEarly>(c, tex, dst, j.width);
      continue;
    }
    for (int k = 0; k < j.width; k += 256) {
      int m = j.width - k < 256 ? j.width - k : 256;
      for (int i = 0; i < m; ++i) gathered[i] = tex[static_cast<ptrdiff_t>(k + i) * j.texStep];
      Row<kStage, kBlend, kTest, kEarly>(c, gathered, dst + k, m);
    }
  }
}

// Rectangles whose texels are only masked or passed (see the SSE2 set's
// CopyRows): the pixels up to the target's first 64-byte boundary under a
// lane mask, then whole lines, then the rest under a lane mask.
template <int kStage>
QX_AVX512 void CopyRows(const Constants& c, const RectJob& j) {
  const uint32_t* tex = j.tex;
  uint32_t* dst = j.dst;
  const int n = j.width;
  for (int y = 0; y < j.height; ++y, tex += j.texPitch, dst += j.dstPitch) {
    if (y + 1 < j.height) PrefetchRowHead(tex + j.texPitch, n);
    // Pixels to the boundary (none when the target is not even 4-byte aligned).
    const uintptr_t off = reinterpret_cast<uintptr_t>(dst) & 63;
    int k = (off & 3) != 0 ? 0 : static_cast<int>((64 - off) & 63) / 4;
    if (k > n) k = n;
    if (k > 0) {
      const __mmask16 lanes = static_cast<__mmask16>((1u << k) - 1);
      _mm512_mask_storeu_epi32(dst, lanes, Stage<kStage>(c, _mm512_maskz_loadu_epi32(lanes, tex)));
    }
    if ((off & 3) == 0) {
      for (; k + 16 <= n; k += 16) _mm512_store_si512(dst + k, Stage<kStage>(c, _mm512_loadu_si512(tex + k)));
    } else {
      for (; k + 16 <= n; k += 16) _mm512_storeu_si512(dst + k, Stage<kStage>(c, _mm512_loadu_si512(tex + k)));
    }
    if (k < n) {
      const __mmask16 lanes = static_cast<__mmask16>((1u << (n - k)) - 1);
      _mm512_mask_storeu_epi32(dst + k, lanes, Stage<kStage>(c, _mm512_maskz_loadu_epi32(lanes, tex + k)));
    }
  }
}

struct Avx512 {
  // Sampling one texel a time gains nothing from wider vectors.
  static uint32_t Bilerp(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t wx, uint32_t wy) {
    return Sse2Bilerp(c00, c10, c01, c11, wx, wy);
  }
  static void SampleRow(const SampleRowJob& j, int n, uint32_t* out) { Sse2SampleRow(j, n, out); }

  QX_AVX512 static void MulAdd(const uint32_t* tex, int n, uint32_t mul, uint32_t add, uint32_t* out) {
    const Constants c(mul, add, 0, 0);
    int k = 0;
    for (; k + 16 <= n; k += 16) _mm512_storeu_si512(out + k, Stage<kStageMul>(c, _mm512_loadu_si512(tex + k)));
    if (k < n) {
      __mmask16 lanes = static_cast<__mmask16>((1u << (n - k)) - 1);
      _mm512_mask_storeu_epi32(out + k, lanes, Stage<kStageMul>(c, _mm512_maskz_loadu_epi32(lanes, tex + k)));
    }
  }

  template <int kMode, bool kPass>
  QX_AVX512 static void Span(const uint32_t* tex, int n, const SpanParams& p, uint32_t* dst) {
    const Constants c(p.mul, p.add, p.threshold, p.destOr);
    constexpr int kStage = kPass ? kStagePass : kStageMul;
    if (p.threshold > 0) {
      Row<kStage, kMode, true>(c, tex, dst, n);
    } else {
      Row<kStage, kMode, false>(c, tex, dst, n);
    }
  }

  template <int kStage, int kBlend, bool kTest>
  QX_AVX512 static void Rect(const RectJob& j) {
    const Constants c(j.mul, j.add, j.threshold, j.destOr);
    if constexpr (kBlend == 0 && !kTest && (kStage == kStageMask || kStage == kStagePass)) {
      if (j.texStep == 1) {
        CopyRows<kStage>(c, j);
        return;
      }
    }
    if constexpr (kStage == kStageMul && kBlend != 0 && kTest) {
      if ((j.add >> 24) == 0) {
        RectRows<kStage, kBlend, kTest, true>(
            Constants(j.mul, j.add, LeastPassingAlpha(j.mul >> 24, j.threshold), j.destOr), j);
        return;
      }
    }
    RectRows<kStage, kBlend, kTest, false>(c, j);
  }
};

}  // namespace

const Kernels& Avx512Kernels() {
  static constexpr Kernels kernels = MakeKernels<Avx512>("AVX-512", 512);
  return kernels;
}

}  // namespace dx::raster
#endif
