// The parity scan: coverage of an outline that is one even-odd group of one
// colour, without strokes, counted without sorting crossings row by row. The
// program is read straight into edge walks (the very float steps of the
// general path's edges); each edge is walked once over its sample rows,
// toggling the bit of the first sample right of its crossing; per pixel row,
// a prefix parity along each of its four sample rows sets exactly the
// samples the sorting scan fills, and each pixel's coverage is the bit count
// of its 4 x 4 samples.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/graphics/text/qxminivecdraw.h"
#include "engine/graphics/text/qxminivecdraw_outline.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kSamplesPerRow = TQxMiniVecDraw::kCells * 4;
constexpr int kSampleOrigin = TQxMiniVecDraw::kCellOrigin * 4;
constexpr int kCellsPerWord = 16;
// Past this many words of sample bits the sorting scan costs less memory.
constexpr size_t kMaxSampleWords = size_t{1} << 18;
// Samples of slack around an outline's extent for the drift of the stepped
// crossings; a crossing outside it still sends the outline to the other scan.
constexpr float kDriftSamples = 2;
// As the general path bounds its edges' rows.
constexpr float kRowLimit = 65536.0f;

using qxoutline::SampleCeil;

// Sets bit i where the bits at or below i, and `carry` for the words before,
// hold an odd count; `carry` becomes all ones when the count is odd.
[[maybe_unused]] uint64_t PrefixParity(uint64_t v, uint64_t& carry) {
  v ^= v << 1;
  v ^= v << 2;
  v ^= v << 4;
  v ^= v << 8;
  v ^= v << 16;
  v ^= v << 32;
  v ^= carry;
  carry = 0 - (v >> 63);
  return v;
}

// Adds the set-bit count of each 4-bit cell of v: even cells to the bytes of
// `even`, odd cells to those of `odd` (a byte holds up to 16 samples).
[[maybe_unused]] void AddCellCounts(uint64_t v, uint64_t& even, uint64_t& odd) {
  v -= (v >> 1) & 0x5555555555555555ull;
  v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
  even += v & 0x0F0F0F0F0F0F0F0Full;
  odd += (v >> 4) & 0x0F0F0F0F0F0F0F0Full;
}

// The coverage of the 16 cells of one word of four sample rows (rows[i] is
// word `k` of sample row i), in order, and a bit for each cell whose
// coverage differs from the cell before it (`previous` for the first). The
// rows' parity carries go from word to word; `odd` is non-zero when a row
// ends with an odd count.
#if defined(__SSE2__) && defined(__x86_64__)
struct TCarry {
  __m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();
  bool Odd() const { return _mm_movemask_epi8(_mm_or_si128(a, b)) != 0; }
};

__m128i PrefixParity2(__m128i v, __m128i& carry) {
  v = _mm_xor_si128(v, _mm_slli_epi64(v, 1));
  v = _mm_xor_si128(v, _mm_slli_epi64(v, 2));
  v = _mm_xor_si128(v, _mm_slli_epi64(v, 4));
  v = _mm_xor_si128(v, _mm_slli_epi64(v, 8));
  v = _mm_xor_si128(v, _mm_slli_epi64(v, 16));
  v = _mm_xor_si128(v, _mm_slli_epi64(v, 32));
  v = _mm_xor_si128(v, carry);
  carry = _mm_srai_epi32(_mm_shuffle_epi32(v, 0xF5), 31);
  return v;
}

// Per 4-bit cell, the count of set bits (0 to 4).
__m128i NibbleCounts(__m128i v) {
  const __m128i m1 = _mm_set1_epi8(0x55), m2 = _mm_set1_epi8(0x33);
  v = _mm_sub_epi64(v, _mm_and_si128(_mm_srli_epi64(v, 1), m1));
  return _mm_add_epi64(_mm_and_si128(v, m2), _mm_and_si128(_mm_srli_epi64(v, 2), m2));
}

unsigned WordCoverage(const uint64_t* rows, ptrdiff_t stride, TCarry& carry, int previous, uint8_t coverage[16]) {
  const __m128i r01 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows + stride)));
  const __m128i r23 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows + 2 * stride)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows + 3 * stride)));
  // Counts of up to 8 per cell: rows 0 and 2 in the low half, 1 and 3 high.
  const __m128i sum = _mm_add_epi64(NibbleCounts(PrefixParity2(r01, carry.a)), NibbleCounts(PrefixParity2(r23, carry.b)));
  const __m128i low = _mm_set1_epi8(0x0F);
  const __m128i even = _mm_and_si128(sum, low), odd = _mm_and_si128(_mm_srli_epi64(sum, 4), low);
  const __m128i cells = _mm_unpacklo_epi8(_mm_add_epi8(even, _mm_unpackhi_epi64(even, even)),
                                          _mm_add_epi8(odd, _mm_unpackhi_epi64(odd, odd)));
  const __m128i before = _mm_or_si128(_mm_slli_si128(cells, 1), _mm_cvtsi32_si128(previous));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(coverage), cells);
  return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(cells, before))) & 0xFFFFu;
}
#else
struct TCarry {
  uint64_t c[4] = {0, 0, 0, 0};
  bool Odd() const { return (c[0] | c[1] | c[2] | c[3]) != 0; }
};

unsigned WordCoverage(const uint64_t* rows, ptrdiff_t stride, TCarry& carry, int previous, uint8_t coverage[16]) {
  uint64_t even = 0, odd = 0;
  for (int r = 0; r < 4; ++r) AddCellCounts(PrefixParity(rows[r * stride], carry.c[r]), even, odd);
  unsigned changes = 0;
  for (int i = 0; i < kCellsPerWord; ++i) {
    coverage[i] = static_cast<uint8_t>((((i & 1) ? odd : even) >> (8 * (i >> 1))) & 0xFF);
    if (coverage[i] != previous) changes |= 1u << i;
    previous = coverage[i];
  }
  return changes;
}
#endif

}  // namespace

bool TQxMiniVecDraw::DecodeLines(const uint8_t* p, std::vector<TOutlineLine>& lines) {
  return qxoutline::WalkOutline(
      p,
      [&lines](float x0, float y0, float x1, float y1, int group, int style1, int style2) {
        lines.push_back(TOutlineLine{x0, y0, x1, y1, (style1 ? style1 : style2) | group << 8});
      },
      // Colours of its own (so styles offset by them): the general path.
      [](int, const uint8_t*) { return false; });
}

bool TQxMiniVecDraw::LinesOf(const uint8_t* program, uint64_t font, uint32_t glyph, const TOutlineLine** lines,
                             size_t* count) {
  if (font == 0) {
    mLineScratch.clear();
    if (!DecodeLines(program, mLineScratch)) return false;
    *lines = mLineScratch.data();
    *count = mLineScratch.size();
    return true;
  }
  auto found = mFontLines.find(TFontGlyph{font, glyph});
  if (found == mFontLines.end()) {
    if (mFontLineStore.size() > kMaxFontLines) {
      mFontLines.clear();
      mFontLineStore.clear();
    }
    const size_t first = mFontLineStore.size();
    const bool usable = DecodeLines(program, mFontLineStore);
    if (!usable) mFontLineStore.resize(first);
    found = mFontLines.emplace(TFontGlyph{font, glyph},
                               TLineRange{static_cast<uint32_t>(first), static_cast<uint32_t>(mFontLineStore.size() - first), usable})
                .first;
  }
  if (!found->second.usable) return false;
  *lines = mFontLineStore.data() + found->second.first;
  *count = found->second.count;
  return true;
}

namespace {

// Up to four lines turned into edges as the general path's AddEdge turns
// them: the transform, the points in order of y, the sample rows crossed,
// the slope and the crossing on the first row (the sorting scan's own float
// steps, so the very same crossings).
struct TLineBatch {
  float xStart[4], slope[4], left[4], right[4];
  int firstRow[4], lastRow[4];
  unsigned crosses;  // a bit for each line that crosses a sample row
  bool finite;       // false: a line the general path would drop, leaving its contour open
};

struct TLineTransform {
  float xs, ys, rc, rs;
  bool slanted;
  float subX;
};

#if defined(__SSE2__) && defined(__x86_64__)
__m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// ceil(x - 0.5) lane by lane, as SampleCeil.
__m128i SampleCeil4(__m128 x) {
  const __m128 s = _mm_sub_ps(x, _mm_set1_ps(0.5f));
  const __m128i whole = _mm_cvttps_epi32(s);
  return _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpgt_ps(s, _mm_cvtepi32_ps(whole))));
}

// Four lines' edges, lane by lane; `crosses` is all ones in the lanes of
// lines that cross a sample row.
struct TLineVectors {
  __m128 xStart, slope, left, right;
  __m128i firstRow, lastRow, crosses;
  bool finite;
};

TLineVectors TransformLines(const float (*points)[4], const TLineTransform& t) {
  __m128 x0 = _mm_loadu_ps(points[0]), y0 = _mm_loadu_ps(points[1]), x1 = _mm_loadu_ps(points[2]),
         y1 = _mm_loadu_ps(points[3]);
  _MM_TRANSPOSE4_PS(x0, y0, x1, y1);
  if (t.slanted) {
    const __m128 three = _mm_set1_ps(3.0f);
    x0 = _mm_sub_ps(x0, _mm_div_ps(y0, three));
    x1 = _mm_sub_ps(x1, _mm_div_ps(y1, three));
  }
  const __m128 xs = _mm_set1_ps(t.xs), ys = _mm_set1_ps(t.ys);
  x0 = _mm_mul_ps(x0, xs);
  x1 = _mm_mul_ps(x1, xs);
  y0 = _mm_mul_ps(y0, ys);
  y1 = _mm_mul_ps(y1, ys);
  if (t.rs != 0) {
    const __m128 rc = _mm_set1_ps(t.rc), rs = _mm_set1_ps(t.rs);
    const __m128 rx0 = _mm_sub_ps(_mm_mul_ps(x0, rc), _mm_mul_ps(y0, rs));
    const __m128 ry0 = _mm_add_ps(_mm_mul_ps(x0, rs), _mm_mul_ps(y0, rc));
    const __m128 rx1 = _mm_sub_ps(_mm_mul_ps(x1, rc), _mm_mul_ps(y1, rs));
    const __m128 ry1 = _mm_add_ps(_mm_mul_ps(x1, rs), _mm_mul_ps(y1, rc));
    x0 = rx0;
    y0 = ry0;
    x1 = rx1;
    y1 = ry1;
  }
  const __m128 up = _mm_cmplt_ps(y1, y0);
  const __m128 ax = Select(up, x1, x0), ay = Select(up, y1, y0), bx = Select(up, x0, x1), by = Select(up, y0, y1);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)), largest = _mm_set1_ps(3.4028235e38f);
  const __m128 finite =
      _mm_and_ps(_mm_and_ps(_mm_cmple_ps(_mm_and_ps(ax, magnitude), largest), _mm_cmple_ps(_mm_and_ps(ay, magnitude), largest)),
                 _mm_and_ps(_mm_cmple_ps(_mm_and_ps(bx, magnitude), largest), _mm_cmple_ps(_mm_and_ps(by, magnitude), largest)));
  TLineVectors out;
  out.finite = _mm_movemask_ps(finite) == 0xF;
  const __m128 limit = _mm_set1_ps(kRowLimit), negativeLimit = _mm_set1_ps(-kRowLimit);
  const __m128 outside = _mm_or_ps(_mm_cmplt_ps(by, negativeLimit), _mm_cmpgt_ps(ay, limit));
  out.firstRow = SampleCeil4(_mm_max_ps(ay, negativeLimit));
  out.lastRow = _mm_sub_epi32(SampleCeil4(_mm_min_ps(by, limit)), _mm_set1_epi32(1));
  const __m128i none = _mm_cmpgt_epi32(out.firstRow, out.lastRow);
  out.crosses = _mm_andnot_si128(_mm_or_si128(_mm_castps_si128(outside), none), _mm_set1_epi32(-1));
  out.slope = _mm_div_ps(_mm_sub_ps(bx, ax), _mm_sub_ps(by, ay));
  const __m128 start = _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(out.firstRow), _mm_set1_ps(0.5f)), ay);
  out.xStart = _mm_add_ps(_mm_add_ps(ax, _mm_mul_ps(out.slope, start)), _mm_set1_ps(t.subX));
  out.left = _mm_min_ps(ax, bx);
  out.right = _mm_max_ps(ax, bx);
  return out;
}

void PrepareLines(const float (*points)[4], const TLineTransform& t, TLineBatch& out) {
  const TLineVectors v = TransformLines(points, t);
  out.finite = v.finite;
  out.crosses = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(v.crosses)));
  _mm_storeu_ps(out.xStart, v.xStart);
  _mm_storeu_ps(out.slope, v.slope);
  _mm_storeu_ps(out.left, v.left);
  _mm_storeu_ps(out.right, v.right);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out.firstRow), v.firstRow);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out.lastRow), v.lastRow);
}

__m128i SelectInt(__m128i mask, __m128i a, __m128i b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }

// Lines that all share one fill style and group: four at a time straight
// into edge walks (a line crossing no row becomes a walk of no rows, since
// the order of walks does not matter), the bounds kept lane by lane.
bool WalkUniformLines(const TQxMiniVecDraw::TOutlineLine* lines, size_t count, const TLineTransform& t,
                      std::vector<TQxMiniVecDraw::TEdgeWalk>& walks, int* minRow, int* maxRow, float* minX,
                      float* maxX) {
  walks.resize((count + 3) & ~size_t{3});
  float* out = &walks[0].x;
  __m128 left = _mm_set1_ps(3.4028235e38f), right = _mm_set1_ps(-3.4028235e38f);
  __m128i first = _mm_set1_epi32(0x7FFFFFFF), last = _mm_set1_epi32(-0x7FFFFFFF - 1);
  int any = 0;
  for (size_t i = 0; i < count; i += 4) {
    const size_t n = std::min<size_t>(4, count - i);
    float points[4][4] = {};  // missing lines are points at 0
    for (size_t k = 0; k < n; ++k) std::memcpy(points[k], &lines[i + k].x0, sizeof(points[k]));
    const TLineVectors v = TransformLines(points, t);
    if (!v.finite) return false;
    static const int32_t kLanes[5][4] = {{0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}, {-1, -1, -1, -1}};
    const __m128i crosses = _mm_and_si128(v.crosses, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLanes[n])));
    any |= _mm_movemask_ps(_mm_castsi128_ps(crosses));
    // Rows 0 to -1: none, whatever the line's own rows were.
    const __m128i firstRow = _mm_and_si128(crosses, v.firstRow);
    const __m128i lastRow = SelectInt(crosses, v.lastRow, _mm_set1_epi32(-1));
    __m128 a = v.xStart, b = v.slope, c = _mm_castsi128_ps(firstRow), d = _mm_castsi128_ps(lastRow);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    _mm_storeu_ps(out + 4 * i, a);
    _mm_storeu_ps(out + 4 * i + 4, b);
    _mm_storeu_ps(out + 4 * i + 8, c);
    _mm_storeu_ps(out + 4 * i + 12, d);
    const __m128 crossing = _mm_castsi128_ps(crosses);
    left = _mm_min_ps(left, Select(crossing, v.left, _mm_set1_ps(3.4028235e38f)));
    right = _mm_max_ps(right, Select(crossing, v.right, _mm_set1_ps(-3.4028235e38f)));
    first = SelectInt(_mm_and_si128(crosses, _mm_cmplt_epi32(v.firstRow, first)), v.firstRow, first);
    last = SelectInt(_mm_and_si128(crosses, _mm_cmpgt_epi32(v.lastRow, last)), v.lastRow, last);
  }
  walks.resize(count);
  if (any == 0) {
    walks.clear();
    return true;
  }
  float l[4], r[4];
  int32_t f[4], z[4];
  _mm_storeu_ps(l, left);
  _mm_storeu_ps(r, right);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(f), first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(z), last);
  *minX = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
  *maxX = std::max(std::max(r[0], r[1]), std::max(r[2], r[3]));
  *minRow = std::min(std::min(f[0], f[1]), std::min(f[2], f[3]));
  *maxRow = std::max(std::max(z[0], z[1]), std::max(z[2], z[3]));
  return true;
}
#else
void PrepareLines(const float (*points)[4], const TLineTransform& t, TLineBatch& out) {
  out.finite = true;
  out.crosses = 0;
  for (int i = 0; i < 4; ++i) {
    float x0 = points[i][0], y0 = points[i][1], x1 = points[i][2], y1 = points[i][3];
    if (t.slanted) {
      x0 -= y0 / 3;
      x1 -= y1 / 3;
    }
    x0 *= t.xs;
    x1 *= t.xs;
    y0 *= t.ys;
    y1 *= t.ys;
    if (t.rs != 0) {
      float rx0 = x0 * t.rc - y0 * t.rs, ry0 = x0 * t.rs + y0 * t.rc;
      float rx1 = x1 * t.rc - y1 * t.rs, ry1 = x1 * t.rs + y1 * t.rc;
      x0 = rx0;
      y0 = ry0;
      x1 = rx1;
      y1 = ry1;
    }
    if (y1 < y0) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) {
      out.finite = false;
      continue;
    }
    if (y1 < -kRowLimit || y0 > kRowLimit) continue;
    out.firstRow[i] = SampleCeil(std::max(y0, -kRowLimit));
    out.lastRow[i] = SampleCeil(std::min(y1, kRowLimit)) - 1;
    if (out.firstRow[i] > out.lastRow[i]) continue;
    out.crosses |= 1u << i;
    out.slope[i] = (x1 - x0) / (y1 - y0);
    out.xStart[i] = x0 + out.slope[i] * (static_cast<float>(out.firstRow[i]) + 0.5f - y0) + t.subX;
    out.left[i] = std::min(x0, x1);
    out.right[i] = std::max(x0, x1);
  }
}
#endif

}  // namespace

bool TQxMiniVecDraw::WalkLines(const TOutlineLine* lines, size_t count, int subX) {
  mWalks.clear();
  int fillKey = -1;  // of the first edge; every edge must share it
  int minRow = 0, maxRow = -1;
  float minX = 0, maxX = 0;
  const TLineTransform transform{xScale, yScale, rotationCos, rotationSin, slant, static_cast<float>(subX)};
#if defined(__SSE2__) && defined(__x86_64__)
  bool uniform = count > 0 && (lines[0].key & 0xFF) != 0;
  for (size_t i = 1; uniform && i < count; ++i) uniform = lines[i].key == lines[0].key;
  if (uniform) {
    if (!WalkUniformLines(lines, count, transform, mWalks, &minRow, &maxRow, &minX, &maxX)) return false;
    mParityStyle = lines[0].key & 0xFF;
    mMinRow = minRow;
    mMaxRow = maxRow;
    mMinX = minX;
    mMaxX = maxX;
    return true;
  }
#endif
  for (size_t i = 0; i < count; i += 4) {
    const size_t n = std::min<size_t>(4, count - i);
    // Missing lines are points at 0, which cross no sample row.
    float points[4][4] = {};
    for (size_t k = 0; k < n; ++k) {
      points[k][0] = lines[i + k].x0;
      points[k][1] = lines[i + k].y0;
      points[k][2] = lines[i + k].x1;
      points[k][3] = lines[i + k].y1;
    }
    TLineBatch batch;
    PrepareLines(points, transform, batch);
    if (!batch.finite) return false;
    for (unsigned lanes = batch.crosses & ((1u << n) - 1); lanes != 0; lanes &= lanes - 1) {
      const int k = __builtin_ctz(lanes);
      const int key = lines[i + static_cast<size_t>(k)].key;
      if (key != fillKey) {
        // A second style or group, or none: the general path.
        if (fillKey >= 0 || (key & 0xFF) == 0) return false;
        fillKey = key;
        minRow = batch.firstRow[k];
        maxRow = batch.lastRow[k];
        minX = batch.left[k];
        maxX = batch.right[k];
      }
      minRow = std::min(minRow, batch.firstRow[k]);
      maxRow = std::max(maxRow, batch.lastRow[k]);
      minX = std::min(minX, batch.left[k]);
      maxX = std::max(maxX, batch.right[k]);
      mWalks.push_back(TEdgeWalk{batch.xStart[k], batch.slope[k], batch.firstRow[k], batch.lastRow[k]});
    }
  }
  mParityStyle = fillKey & 0xFF;
  mMinRow = minRow;
  mMaxRow = maxRow;
  mMinX = minX;
  mMaxX = maxX;
  return true;
}

// Toggles the bit of each edge's crossing on each of its sample rows: rows
// of `words` words from sample row `rowBegin`, crossings `offset` samples
// into them; a crossing outside [from, from + span] sends the outline back.
template <bool kOneWord>
bool TQxMiniVecDraw::WalkEdges(uint64_t* bits, int rowBegin, int words, int from, int span, int offset) const {
  struct Walk {
    float x, slope;
    ptrdiff_t at;  // the word of this row's first sample
    int rows;
  };
  auto begin = [&](const TEdgeWalk& e) {
    return Walk{e.x, e.slope, static_cast<ptrdiff_t>(e.firstRow - rowBegin) * words, e.lastRow - e.firstRow + 1};
  };
  auto step = [&](Walk& w) {
    const int sample = SampleCeil(w.x) + offset;
    if (static_cast<unsigned>(sample - from) > static_cast<unsigned>(span)) return false;
    if constexpr (kOneWord) {
      bits[w.at] ^= uint64_t{1} << sample;
      w.at += 1;
    } else {
      bits[w.at + (sample >> 6)] ^= uint64_t{1} << (sample & 63);
      w.at += words;
    }
    w.x += w.slope;
    return true;
  };
  const size_t edges = mWalks.size();
  size_t i = 0;
  for (; i + 1 < edges; i += 2) {
    Walk a = begin(mWalks[i]), b = begin(mWalks[i + 1]);
    const int both = std::min(a.rows, b.rows);
    for (int k = 0; k < both; ++k)
      if (!step(a) || !step(b)) return false;
    for (int k = both; k < a.rows; ++k)
      if (!step(a)) return false;
    for (int k = both; k < b.rows; ++k)
      if (!step(b)) return false;
  }
  if (i < edges) {
    Walk a = begin(mWalks[i]);
    for (int k = 0; k < a.rows; ++k)
      if (!step(a)) return false;
  }
  return true;
}

bool TQxMiniVecDraw::ScanByParity(const uint8_t* program, uint64_t font, uint32_t glyph, int subX, int subY) {
  const TOutlineLine* lines = nullptr;
  size_t count = 0;
  if (!LinesOf(program, font, glyph, &lines, &count) || !WalkLines(lines, count, subX)) return false;
  if (mWalks.empty()) return true;  // nothing crosses a sample row
  const float minX = mMinX + static_cast<float>(subX) - kDriftSamples;
  const float maxX = mMaxX + static_cast<float>(subX) + kDriftSamples;
  // Outlines reaching past the cells are clipped by the sorting scan.
  if (!(minX - 0.5f > static_cast<float>(-kSampleOrigin)) ||
      !(maxX - 0.5f < static_cast<float>(kSamplesPerRow - kSampleOrigin - 1)))
    return false;
  // Bits from the cell of the leftmost crossing; rows in whole pixel rows.
  const int lowest = SampleCeil(minX) + kSampleOrigin, highest = SampleCeil(maxX) + kSampleOrigin;
  const int base = lowest & ~3;
  const int words = ((highest - base) >> 6) + 1;
  const int rowBegin = ((mMinRow + subY) & ~3) - subY;
  const int rows = (((mMaxRow + subY) | 3) - subY) + 1 - rowBegin;
  if (static_cast<size_t>(rows) * static_cast<size_t>(words) > kMaxSampleWords) return false;
  mSampleBits.assign(static_cast<size_t>(rows) * static_cast<size_t>(words), 0);
  uint64_t* const bits = mSampleBits.data();

  // Each crossing waits on the one before it on its edge, so edges are
  // walked two at a time, the second filling that wait. Most glyphs of text
  // sizes fit one word across: that walk needs no word index.
  if (words == 1 ? !WalkEdges<true>(bits, rowBegin, 1, lowest - base, highest - lowest, kSampleOrigin - base)
                 : !WalkEdges<false>(bits, rowBegin, words, lowest - base, highest - lowest, kSampleOrigin - base))
    return false;

  const size_t firstSpan = mSpans.size();
  const int ramp = mRampOfSlot[mParityStyle];
  const int firstCell = base >> 2;
  for (int r = 0; r < rows; r += 4) {
    const int pixelRow = (r + rowBegin + subY) >> 2;
    const uint64_t* row = bits + static_cast<ptrdiff_t>(r) * words;
    TCarry carry;
    int previous = 0, runStart = 0;
    for (int k = 0; k < words; ++k) {
      uint8_t coverage[kCellsPerWord];
      for (unsigned changes = WordCoverage(row + k, words, carry, previous, coverage); changes != 0;
           changes &= changes - 1) {
        const int c = __builtin_ctz(changes), cell = firstCell + k * kCellsPerWord + c;
        if (previous > 0) EmitRun(ramp, pixelRow, runStart, cell, previous);
        runStart = cell;
        previous = coverage[c];
      }
    }
    if (previous > 0) EmitRun(ramp, pixelRow, runStart, firstCell + words * kCellsPerWord, previous);
    // An odd count of crossings (a contour left open) leaves the sorting
    // scan's last span open: that scan draws it.
    if (carry.Odd()) {
      mSpans.resize(firstSpan);
      return false;
    }
  }
  return true;
}
