// The parity scan: coverage of an outline that is one even-odd group of one
// colour, counted without sorting crossings row by row. Each edge is walked
// once over its sample rows with the sorting scan's own float steps, toggling
// the bit of the first sample right of its crossing; a prefix parity along
// each sample row then sets exactly the samples the sorting scan fills, and
// each pixel's coverage is the bit count of its 4 x 4 samples.
#include "engine/graphics/qxminivecdraw.h"

#include <algorithm>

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

// The sample index, in the coverage cells, of the first sample at or right of
// a crossing at glyph sample x, for x within the cells: ceil(x - 0.5) as the
// sorting scan takes it, without a library call.
int CrossingSample(float x) {
  const float s = x - 0.5f;
  const int whole = static_cast<int>(s);
  return whole + (s > static_cast<float>(whole) ? 1 : 0) + kSampleOrigin;
}

// Sets bit i where the bits at or below i, and `carry` for the words before,
// hold an odd count; `carry` becomes all ones when the count is odd.
uint64_t PrefixParity(uint64_t v, uint64_t& carry) {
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
void AddCellCounts(uint64_t v, uint64_t& even, uint64_t& odd) {
  v -= (v >> 1) & 0x5555555555555555ull;
  v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
  even += v & 0x0F0F0F0F0F0F0F0Full;
  odd += (v >> 4) & 0x0F0F0F0F0F0F0F0Full;
}

// The 16 cells' coverage in order, and a bit for each cell whose coverage
// differs from the cell before it (`previous` for the first).
unsigned CellCoverage(uint64_t even, uint64_t odd, int previous, uint8_t coverage[kCellsPerWord]) {
#if defined(__SSE2__) && defined(__x86_64__)
  const __m128i cells = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(even)),
                                          _mm_cvtsi64_si128(static_cast<long long>(odd)));
  const __m128i before = _mm_or_si128(_mm_slli_si128(cells, 1), _mm_cvtsi32_si128(previous));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(coverage), cells);
  return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(cells, before))) & 0xFFFFu;
#else
  unsigned changes = 0;
  for (int i = 0; i < kCellsPerWord; ++i) {
    coverage[i] = static_cast<uint8_t>((((i & 1) ? odd : even) >> (8 * (i >> 1))) & 0xFF);
    if (coverage[i] != previous) changes |= 1u << i;
    previous = coverage[i];
  }
  return changes;
#endif
}

}  // namespace

int TQxMiniVecDraw::ParityScanStyle() const {
  const int group = mEdges.front().group, style = mEdges.front().style;
  if (group < 2 || style == 0) return 0;
  for (const TRasterEdge& e : mEdges)
    if (e.group != group || e.style != style) return 0;
  return style;
}

bool TQxMiniVecDraw::ScanConvertByParity(int subX, int subY, int style) {
  float minX = mEdges.front().x0, maxX = minX;
  for (const TRasterEdge& e : mEdges) {
    const bool rightward = e.x0 < e.x1;
    const float left = rightward ? e.x0 : e.x1, right = rightward ? e.x1 : e.x0;
    minX = left < minX ? left : minX;
    maxX = right > maxX ? right : maxX;
  }
  minX += static_cast<float>(subX) - kDriftSamples;
  maxX += static_cast<float>(subX) + kDriftSamples;
  // Outlines reaching past the cells are clipped by the sorting scan.
  if (!(minX - 0.5f > static_cast<float>(-kSampleOrigin)) ||
      !(maxX - 0.5f < static_cast<float>(kSamplesPerRow - kSampleOrigin - 1)))
    return false;
  const int lowest = CrossingSample(minX), highest = CrossingSample(maxX);
  const int rows = mMaxRow - mMinRow + 1;
  const int firstWord = lowest >> 6, words = (highest >> 6) - firstWord + 1;
  if (static_cast<size_t>(rows) * static_cast<size_t>(words) > kMaxSampleWords) return false;
  mSampleBits.assign(static_cast<size_t>(rows) * static_cast<size_t>(words), 0);
  uint64_t* const bits = mSampleBits.data();

  // Each crossing waits on the one before it on its edge, so edges are
  // walked two at a time, the second filling that wait.
  struct Walk {
    float x, slope;
    ptrdiff_t rowBase;
    int rows;
  };
  auto begin = [&](const TRasterEdge& e) {
    // The sorting scan's own float steps, so the very same crossings.
    return Walk{e.x0 + e.slope * (static_cast<float>(e.firstRow) + 0.5f - e.y0) + static_cast<float>(subX), e.slope,
                static_cast<ptrdiff_t>(e.firstRow - mMinRow) * words - firstWord, e.lastRow - e.firstRow + 1};
  };
  const unsigned span = static_cast<unsigned>(highest - lowest);
  auto step = [&](Walk& w) {
    const int sample = CrossingSample(w.x);
    if (static_cast<unsigned>(sample - lowest) > span) return false;
    bits[w.rowBase + (sample >> 6)] ^= uint64_t{1} << (sample & 63);
    w.x += w.slope;
    w.rowBase += words;
    return true;
  };
  const size_t edges = mEdges.size();
  size_t i = 0;
  for (; i + 1 < edges; i += 2) {
    Walk a = begin(mEdges[i]), b = begin(mEdges[i + 1]);
    const int both = std::min(a.rows, b.rows);
    for (int k = 0; k < both; ++k)
      if (!step(a) || !step(b)) return false;
    for (int k = both; k < a.rows; ++k)
      if (!step(a)) return false;
    for (int k = both; k < b.rows; ++k)
      if (!step(b)) return false;
  }
  if (i < edges) {
    Walk a = begin(mEdges[i]);
    for (int k = 0; k < a.rows; ++k)
      if (!step(a)) return false;
  }
  for (int row = 0; row < rows; ++row) {
    uint64_t* rowBits = bits + static_cast<ptrdiff_t>(row) * words;
    uint64_t carry = 0;
    for (int k = 0; k < words; ++k) rowBits[k] = PrefixParity(rowBits[k], carry);
    // An odd count of crossings (a contour left open) leaves the sorting
    // scan's last span open: that scan draws it.
    if (carry != 0) return false;
  }

  const int ramp = mRampOfSlot[style];
  for (int pixelRow = (mMinRow + subY) >> 2; pixelRow <= (mMaxRow + subY) >> 2; ++pixelRow) {
    const int firstSampleRow = pixelRow * 4 - subY - mMinRow;
    const int sampleRowBegin = std::max(firstSampleRow, 0), sampleRowEnd = std::min(firstSampleRow + 4, rows);
    int previous = 0, runStart = 0;
    for (int k = 0; k < words; ++k) {
      uint64_t even = 0, odd = 0;
      for (int r = sampleRowBegin; r < sampleRowEnd; ++r)
        AddCellCounts(bits[static_cast<ptrdiff_t>(r) * words + k], even, odd);
      if ((even | odd) == 0 && previous == 0) continue;
      uint8_t coverage[kCellsPerWord];
      for (unsigned changes = CellCoverage(even, odd, previous, coverage); changes != 0; changes &= changes - 1) {
        const int i = __builtin_ctz(changes), cell = (firstWord + k) * kCellsPerWord + i;
        if (previous > 0) EmitRun(ramp, pixelRow, runStart, cell, previous);
        runStart = cell;
        previous = coverage[i];
      }
    }
    if (previous > 0) EmitRun(ramp, pixelRow, runStart, (firstWord + words) * kCellsPerWord, previous);
  }
  return true;
}
