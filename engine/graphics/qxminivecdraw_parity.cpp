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

#include "engine/graphics/qxminivecdraw.h"
#include "engine/graphics/vectorfont.h"
#include "engine/platform/byteorder.h"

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

// A coordinate of a program, as the general path reads it.
float Coord(const uint8_t* p) { return static_cast<float>(static_cast<int16_t>(ReadLe16(p))) / kVectorFontUnit; }

// ceil(x - 0.5), as the general path takes it: the first sample at or right
// of a crossing at x, and the first sample row at or below an edge end.
int SampleCeil(float x) {
  const float s = x - 0.5f;
  const int whole = static_cast<int>(s);
  return whole + (s > static_cast<float>(whole) ? 1 : 0);
}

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
  int group = 2;
  int style1 = 0, style2 = 0;
  float cx = 0, cy = 0;
  for (;;) {
    switch (*p) {
      case kOutlineNewGroup:
        if (group < 3) ++group;
        style1 = style2 = 0;
        p += 1;
        break;
      case kOutlineFillStyle:
        style1 = p[1];  // no colours defined: the base is 0
        p += 2;
        break;
      case kOutlineFillStyle2:
        style2 = p[1];
        p += 2;
        break;
      case kOutlineMoveTo:
        cx = Coord(p + 1);
        cy = Coord(p + 3);
        p += 5;
        break;
      case kOutlineLineTo: {
        const float x = Coord(p + 1), y = Coord(p + 3);
        lines.push_back(TOutlineLine{cx, cy, x, y, (style1 ? style1 : style2) | group << 8});
        cx = x;
        cy = y;
        p += 5;
        break;
      }
      case kOutlineCurveTo: {
        const float qx = Coord(p + 1), qy = Coord(p + 3), x = Coord(p + 5), y = Coord(p + 7);
        const float x0 = cx, y0 = cy;
        for (int i = 1; i <= 3; ++i) {
          float t = static_cast<float>(i) / 3.0f;
          float nx = x0 + 2 * t * (qx - x0) + t * t * (x0 - 2 * qx + x);
          float ny = y0 + 2 * t * (qy - y0) + t * t * (y0 - 2 * qy + y);
          lines.push_back(TOutlineLine{cx, cy, nx, ny, (style1 ? style1 : style2) | group << 8});
          cx = nx;
          cy = ny;
        }
        p += 9;
        break;
      }
      case kOutlineColour:
        return false;  // colours of its own: the general path
      default:
        return true;
    }
  }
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

bool TQxMiniVecDraw::WalkLines(const TOutlineLine* lines, size_t count, int subX) {
  mWalks.clear();
  int fillKey = -1;  // of the first edge; every edge must share it
  int minRow = 0, maxRow = -1;
  float minX = 0, maxX = 0;
  const float xs = xScale, ys = yScale, rc = rotationCos, rs = rotationSin;
  const bool slanted = slant;
  // Each line as the general path's AddEdge takes it, to an edge walk.
  for (size_t i = 0; i < count; ++i) {
    float x0 = lines[i].x0, y0 = lines[i].y0, x1 = lines[i].x1, y1 = lines[i].y1;
    if (slanted) {
      x0 -= y0 / 3;
      x1 -= y1 / 3;
    }
    x0 *= xs;
    x1 *= xs;
    y0 *= ys;
    y1 *= ys;
    if (rs != 0) {
      float rx0 = x0 * rc - y0 * rs, ry0 = x0 * rs + y0 * rc;
      float rx1 = x1 * rc - y1 * rs, ry1 = x1 * rs + y1 * rc;
      x0 = rx0;
      y0 = ry0;
      x1 = rx1;
      y1 = ry1;
    }
    if (y1 < y0) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    // An edge the general path drops would leave its contour open.
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return false;
    if (y1 < -kRowLimit || y0 > kRowLimit) continue;
    const int firstRow = SampleCeil(std::max(y0, -kRowLimit));
    const int lastRow = SampleCeil(std::min(y1, kRowLimit)) - 1;
    if (firstRow > lastRow) continue;  // crosses no sample row
    if (lines[i].key != fillKey) {
      // A second style or group, or none: the general path.
      if (fillKey >= 0 || (lines[i].key & 0xFF) == 0) return false;
      fillKey = lines[i].key;
      minRow = firstRow;
      maxRow = lastRow;
      minX = maxX = x0;
    }
    minRow = std::min(minRow, firstRow);
    maxRow = std::max(maxRow, lastRow);
    minX = std::min(minX, std::min(x0, x1));
    maxX = std::max(maxX, std::max(x0, x1));
    const float slope = (x1 - x0) / (y1 - y0);
    // The sorting scan's own first crossing, so the very same steps.
    mWalks.push_back(TEdgeWalk{x0 + slope * (static_cast<float>(firstRow) + 0.5f - y0) + static_cast<float>(subX), slope,
                               firstRow, lastRow});
  }
  mParityStyle = fillKey & 0xFF;
  mMinRow = minRow;
  mMaxRow = maxRow;
  mMinX = minX;
  mMaxX = maxX;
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
  // walked two at a time, the second filling that wait.
  struct Walk {
    float x, slope;
    ptrdiff_t at;  // the word of this row's first sample
    int rows;
  };
  auto begin = [&](const TEdgeWalk& e) {
    return Walk{e.x, e.slope, static_cast<ptrdiff_t>(e.firstRow - rowBegin) * words, e.lastRow - e.firstRow + 1};
  };
  const int from = lowest - base, span = highest - lowest;
  const int offset = kSampleOrigin - base;
  auto step = [&](Walk& w) {
    const int sample = SampleCeil(w.x) + offset;
    if (static_cast<unsigned>(sample - from) > static_cast<unsigned>(span)) return false;
    bits[w.at + (sample >> 6)] ^= uint64_t{1} << (sample & 63);
    w.x += w.slope;
    w.at += words;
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
