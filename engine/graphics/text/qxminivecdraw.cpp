/*
 * Rasterizes glyph outlines at 4 x 4 samples per pixel, keeps each glyph's coverage runs in a span
 * cache, and replays them as pairs of line-list vertices to the renderer or blends them into a
 * locked texture. DrawGlyphOutline and DrawFontGlyph build a key; DrawKeyed probes the cache and
 * either replays a hit or scans the outline (parity scan, or RunProgram, AddEdge, ScanConvert,
 * AddSpan, EmitRow) before recording and replaying the new spans. BeginAt must come before
 * drawing, since it sets the origin and locks a target; End flushes the batched vertices and
 * unlocks it. Replay reads the ramps SetColor filled, so a cached glyph takes the current colours.
 */
#include "engine/graphics/text/qxminivecdraw.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/graphics/display/platformlinks.h"
#include "engine/graphics/texture.h"
#include "engine/graphics/text/qxminivecdraw_outline.h"
#include "engine/graphics/text/vectorfont.h"
#include "engine/platform/windowmanagerlink.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kLinePrimitive = 2;  // line list
// The glyph origin in sample units: kCellOrigin 1600 gives sample 6400, leaving 6400 samples on
// either side in a coverage row.
constexpr int kSampleOrigin = TQxMiniVecDraw::kCellOrigin * 4;
// Outline programs are checked when their font loads; this bounds the walk
// over one we were handed otherwise.
constexpr size_t kMaxProgram = 1 << 16;

// A NaN fails the comparison and yields 0; values truncate, so 254.9 gives 254.
int ClampByte(float v) {
  if (!(v > 0)) return 0;
  return v >= 255.0f ? 255 : static_cast<int>(v);
}

using qxoutline::SampleCeil;

}  // namespace

namespace {

void Mix(uint64_t& h, uint64_t v) {
  h ^= v;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 32;
}

// Packs the raw bit patterns of two floats into one word, high then low.
uint64_t Bits(float a, float b) {
  uint32_t x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  return static_cast<uint64_t>(x) << 32 | y;
}

}  // namespace

// A font's glyph is hashed by serial and glyph number; an outline with no font is hashed by its
// bytes, with its length mixed in first. For 37 bytes there are two 16-byte steps, then 5 tail
// bytes zero-padded.
uint64_t TQxMiniVecDraw::HashKey(const CacheKey& k, const uint8_t* outline) const {
  uint64_t a = 0x9E3779B97F4A7C15ull ^ k.font, b = 0xC2B2AE3D27D4EB4Full ^ k.glyph;
  if (k.font == 0) {
    // Sixteen bytes a step in two independent lanes: programs are a few
    // hundred bytes, hashed per draw.
    const uint8_t* p = outline;
    size_t n = k.length;
    Mix(a, n);
    for (; n >= 16; p += 16, n -= 16) {
      uint64_t v[2];
      std::memcpy(v, p, 16);
      Mix(a, v[0]);
      Mix(b, v[1]);
    }
    uint64_t tail[2] = {0, 0};
    std::memcpy(tail, p, n);
    Mix(a, tail[0]);
    Mix(b, tail[1]);
  }
  Mix(a, Bits(k.xScale, k.yScale));
  Mix(b, Bits(k.strokes[0], k.strokes[1]));
  Mix(a, Bits(k.rotationCos, k.rotationSin));
  // subX and subY are 0 to 3 and slant a single bit, so the packed fields never overlap.
  Mix(b, static_cast<uint64_t>(k.subX) << 16 | static_cast<uint64_t>(k.subY) << 8 | (k.slant ? 1 : 0));
  Mix(a, b);
  return a;
}

// Scales and the rest compare as numbers, as they draw.
bool TQxMiniVecDraw::SameKey(const CacheKey& c, const CacheKey& k, const uint8_t* outline) const {
  if (c.font != k.font || c.subX != k.subX || c.subY != k.subY || c.xScale != k.xScale || c.yScale != k.yScale ||
      c.strokes[0] != k.strokes[0] || c.strokes[1] != k.strokes[1] || c.slant != k.slant ||
      c.rotationCos != k.rotationCos || c.rotationSin != k.rotationSin)
    return false;
  if (k.font != 0) return c.glyph == k.glyph;
  // For a font-0 entry the glyph field holds the offset of its bytes in mKeyBytes, as DrawKeyed
  // stores it.
  return c.length == k.length && std::memcmp(mKeyBytes.data() + c.glyph, outline, k.length) == 0;
}

// Slot 255 uses ramp 0 and slot 254 ramp 1, matching the 255 - group fill ScanConvert gives stroke
// groups 0 and 1; slot 1 has ramp 3 and every other slot shares ramp 2, so the last SetColor among
// those slots sets that ramp.
TQxMiniVecDraw::TQxMiniVecDraw() {
  for (int s = 0; s < kSlots; ++s) mRampOfSlot[s] = 2;
  mRampOfSlot[1] = 3;
  mRampOfSlot[254] = 1;
  mRampOfSlot[255] = 0;
  mEdges.reserve(512);
  mWalks.reserve(512);
  // Every slot starts at 0, meaning empty.
  mSlots.assign(kCacheSlots, 0);
  mSpans.reserve(1 << 14);
}

// Only the slots that entries occupy are zeroed, which leaves the whole table empty without
// refilling it.
void TQxMiniVecDraw::ClearCache() {
  for (const CacheEntry& e : mEntries) mSlots[e.slot] = 0;
  mEntries.clear();
  mKeyBytes.clear();
  mSpans.clear();
}

TQxMiniVecDraw::~TQxMiniVecDraw() { End(); }

TQxMiniVecDraw* TQxMiniVecDraw::Platform() {
  TPlatformRecord* record = PlatformRecord();
  return record ? record->vectorDraw : nullptr;
}

// Made once per platform record and calibrated at once, so line offsets are set before the first
// draw.
TQxMiniVecDraw* TQxMiniVecDraw::CreatePlatformVectorDraw() {
  TPlatformRecord* record = PlatformRecord();
  if (!record) return nullptr;
  if (!record->vectorDraw) {
    record->vectorDraw = new TQxMiniVecDraw;
    record->vectorDraw->Calibrate();
  }
  return record->vectorDraw;
}

void TQxMiniVecDraw::DestroyPlatformVectorDraw() {
  TPlatformRecord* record = PlatformRecord();
  if (!record) return;
  delete record->vectorDraw;
  record->vectorDraw = nullptr;
}

void TQxMiniVecDraw::SetColor(int slot, const TColor& colour, float alphaFactor) {
  // Slot numbers wrap into 0 to 255.
  slot &= kSlots - 1;
  // Clamped, so that an alpha above 1 is opaque rather than wrapping round.
  int a = ClampByte(static_cast<float>(ClampByte(colour.a * 255.0f)) * alphaFactor);
  uint32_t rgb = static_cast<uint32_t>(ClampByte(colour.r * 255.0f)) << 16 |
                 static_cast<uint32_t>(ClampByte(colour.g * 255.0f)) << 8 |
                 static_cast<uint32_t>(ClampByte(colour.b * 255.0f));
  static const int kPartial[4] = {17, 40, 73, 128};
  for (int i = 0; i < 4; ++i) mSlotColours[slot][i] = static_cast<uint32_t>((kPartial[i] * a) >> 8) << 24 | rgb;
  uint32_t* ramp = mRamps[mRampOfSlot[slot]];
  for (int k = 0; k < 32; ++k) {
    int level = k < 16 ? (k + 1) * 16 : 255;
    // Levels 0 to 15 scale alpha by (k + 1) * 16 / 256, and levels 16 to 31 by 255 / 256, which is
    // the value overlapping runs reach. With a = 255, level 0 gives 15, level 15 gives 255 and
    // level 16 gives 254.
    ramp[k] = static_cast<uint32_t>((level * a) >> 8) << 24 | rgb;
  }
}

// Splits the position into whole pixels and quarters: x = 10.6 gives origin 10 and mFracX 2, since
// 42.4 truncates to 42.
bool TQxMiniVecDraw::BeginAt(float x, float y, const TTexturePtr& target) {
  mOriginX = static_cast<int>(x);
  mOriginY = static_cast<int>(y);
  mFracX = static_cast<int>(4 * x) % 4;
  mFracY = static_cast<int>(4 * y) % 4;
  if (target != mTarget) {
    // Pending vertices belong to the old target, so End flushes and unlocks it before the new one
    // is locked.
    End();
    mTarget = target;
    if (mTarget) {
      mTargetWidth = mTarget->GetWidth();
      mTargetHeight = mTarget->GetHeight();
      // If the lock fails the pixels stay null and WriteSpans writes nothing.
      if (!mTarget->Lock(&mTargetPixels, &mTargetPitch)) mTargetPixels = nullptr;
    }
  }
  if (!mTarget) {
    // With no target, lines go through the renderer with no texture set.
    if (TRenderer* renderer = TRenderer::Existing()) renderer->SetTexture(TTexturePtr());
  }
  return true;
}

void TQxMiniVecDraw::End() {
  // Flush must run while the pixels are still locked, because WriteSpans writes through them.
  Flush();
  if (!mTarget) return;
  if (mTargetPixels) mTarget->Unlock();
  mTargetPixels = nullptr;
  if (TWindowManagerLink* manager = GetWindowManagerLink()) manager->Invalidate();
  mTarget.reset();
}

void TQxMiniVecDraw::SetLineOffsets(int s, int e, int v) {
  // Offsets are in quarter pixels: s = 1 gives -0.75, e = 0 gives -1, v = 2 gives 0.5.
  mLineOffsets[0] = static_cast<float>(s) * 0.25f - 1;
  mLineOffsets[1] = static_cast<float>(e) * 0.25f - 1;
  mLineOffsets[2] = static_cast<float>(v) * 0.25f;
}

uint32_t TQxMiniVecDraw::GetTargetPixel(int x, int y) const {
  if (!mTargetPixels || x < 0 || y < 0 || x >= mTargetWidth || y >= mTargetHeight) return 0;
  uint32_t v;
  // The pitch counts pixels, so the byte offset is multiplied by 4.
  std::memcpy(&v, mTargetPixels + (static_cast<size_t>(y) * mTargetPitch + static_cast<size_t>(x)) * 4, 4);
  return v & 0xFFFFFF;
}

void TQxMiniVecDraw::DrawGlyphOutline(const uint8_t* outline, int dx, int dy) {
  if (!outline) return;
  size_t length = TVectorFont::CheckOutline(outline, kMaxProgram);
  // CheckOutline's length sets how many bytes the key hashes, compares and copies.
  if (length == 0) return;  // malformed: never executed
  CacheKey key{};
  key.length = static_cast<uint32_t>(length);
  DrawKeyed(outline, key, dx, dy);
}

void TQxMiniVecDraw::DrawFontGlyph(const TVectorFont& font, int glyph, int dx, int dy) {
  const uint8_t* outline = font.GetOutline(glyph);  // checked when the font loaded
  if (!outline) return;
  CacheKey key{};
  key.font = font.GetSerial();
  key.glyph = static_cast<uint32_t>(glyph);
  DrawKeyed(outline, key, dx, dy);
}

void TQxMiniVecDraw::DrawKeyed(const uint8_t* outline, CacheKey& key, int dx, int dy) {
  // Positions are in quarter pixels: dx = 7 with mFracX = 2 gives px = 9, which is pixel 2 with
  // subX 1. The phase goes into the key because coverage depends on it.
  int px = dx + mFracX;
  int py = dy + mFracY;
  mGlyphPixelX = px >> 2;
  mGlyphRowBase = mOriginY + (py >> 2);
  key.subX = static_cast<uint8_t>(px & 3);
  key.subY = static_cast<uint8_t>(py & 3);
  key.xScale = xScale;
  key.yScale = yScale;
  key.strokes[0] = strokes[0];
  key.strokes[1] = strokes[1];
  key.slant = slant;
  key.rotationCos = rotationCos;
  key.rotationSin = rotationSin;
  const uint64_t hash = HashKey(key, outline);
  const uint32_t mask = static_cast<uint32_t>(kCacheSlots - 1);
  uint32_t slot = static_cast<uint32_t>(hash) & mask;
  // Linear probing ends at an empty slot. There are twice as many slots as the most entries
  // allowed, so an empty slot always exists.
  for (; mSlots[slot] != 0; slot = (slot + 1) & mask) {
    const CacheEntry& e = mEntries[mSlots[slot] - 1];
    if (e.hash == hash && SameKey(e.key, key, outline)) {
      Replay(e.first, e.count);
      return;
    }
  }
  // Bounded: when full the cache starts again rather than growing.
  if (mEntries.size() >= kCacheMaxGlyphs || mSpans.size() >= kCacheMaxSpans) {
    ClearCache();
    // After the clear every slot is empty, so the new entry takes its home slot.
    slot = static_cast<uint32_t>(hash) & mask;
  }
  const size_t first = mSpans.size();
  // The common glyph, one colour without strokes, by parity; the rest, and
  // whatever parity cannot take, by the sorting scan.
  std::memset(mSlotColours[0], 0, sizeof(mSlotColours[0]));
  // ScanByParity may refuse an outline and return false, which sends it down the general path.
  if (!useSortingScanOnly && strokes[0] == 0 && ScanByParity(outline, key.font, key.glyph, px & 3, py & 3)) {
    ++mParityScans;
  } else {
    RunProgram(outline, px & 3);
    ScanConvert(px & 3, py & 3);
  }
  ++mScans;
  const size_t count = mSpans.size() - first;
  // A new glyph is replayed whether or not it is kept.
  Replay(first, count);
  if (count > kCacheMaxSpans) {
    mSpans.resize(first);  // too large to keep
    return;
  }
  if (key.font == 0) {
    key.glyph = static_cast<uint32_t>(mKeyBytes.size());
    // The bytes are copied, so a caller reusing its buffer cannot change a cached key.
    mKeyBytes.insert(mKeyBytes.end(), outline, outline + key.length);
  }
  mEntries.push_back(CacheEntry{key, hash, slot, static_cast<uint32_t>(first), static_cast<uint32_t>(count)});
  // A slot holds the entry's index plus one, so 0 stays free to mean empty.
  mSlots[slot] = static_cast<uint32_t>(mEntries.size());
}

void TQxMiniVecDraw::RunProgram(const uint8_t* p, int) {
  mEdges.clear();
  std::memset(mSlotColours[0], 0, sizeof(mSlotColours[0]));
  qxoutline::WalkOutline(
      p,
      [this](float x0, float y0, float x1, float y1, int group, int style1, int style2) {
        AddLine(x0, y0, x1, y1, group, style1, style2);
      },
      [this](int slot, const uint8_t* rgb) {
        // Colours named in the program overwrite the slot's ramp at full alpha, and later replays
        // read that ramp.
        SetColor(slot, TColor{rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f}, 1.0f);
        return true;
      });
}

void TQxMiniVecDraw::AddLine(float x0, float y0, float x1, float y1, int group, int style1, int style2) {
  // A second stroke is drawn only when the first width is nonzero; stroke edges go in before the
  // fill edge.
  for (int i = 0; i < 2 && strokes[i] != 0; ++i) AddStroke(x0, y0, x1, y1, i);
  AddEdge(x0, y0, x1, y1, style1, style2, group);
}

// Builds a hexagon round the segment: c and d are the perpendicular and along-line offsets,
// divided by the scales that AddEdge applies. A horizontal line of length 10 with stroke 0.5 at
// scale 1 gives w = 2, d = 2 and c = 0, so the points lie 2 above, left of, below and right of the
// ends.
void TQxMiniVecDraw::AddStroke(float x0, float y0, float x1, float y1, int i) {
  float dx = x1 - x0, dy = y1 - y0;
  float length = std::sqrt(dx * dx + dy * dy);
  // A zero-length or NaN segment gets no stroke.
  if (!(length > 0)) return;
  float w = strokes[i] * 4;
  float d = w / xScale * dx / length;
  float c = w / yScale * dy / length;
  const float hex[6][2] = {{x0 + c, y0 - d}, {x0 - d, y0 - c}, {x0 - c, y0 + d},
                           {x1 - c, y1 + d}, {x1 + d, y1 + c}, {x1 + c, y1 - d}};
  for (int k = 0; k < 6; ++k) {
    const float* a = hex[k];
    const float* b = hex[(k + 1) % 6];
    AddEdge(a[0], a[1], b[0], b[1], 1, 0, i);
  }
}

void TQxMiniVecDraw::AddEdge(float x0, float y0, float x1, float y1, int style1, int style2, int group) {
  // The shear by -y/3 comes before scaling and rotation, so it is in outline units.
  if (slant) {
    x0 -= y0 / 3;
    x1 -= y1 / 3;
  }
  x0 *= xScale;
  x1 *= xScale;
  y0 *= yScale;
  y1 *= yScale;
  if (rotationSin != 0) {
    float rx0 = x0 * rotationCos - y0 * rotationSin, ry0 = x0 * rotationSin + y0 * rotationCos;
    float rx1 = x1 * rotationCos - y1 * rotationSin, ry1 = x1 * rotationSin + y1 * rotationCos;
    x0 = rx0;
    y0 = ry0;
    x1 = rx1;
    y1 = ry1;
  }
  // Edges are stored running downward; reversed keeps the original direction for the stroke
  // winding below.
  bool reversed = y1 < y0;
  if (reversed) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  // Stroke edges running downward get style 0 and count -1 in ScanConvert; upward ones keep style
  // 1 and count +1.
  int style = style1 ? style1 : style2;
  // A stroke's winding follows the edge's direction.
  if (group < 2 && !reversed) style = 0;
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return;
  // Edges beyond any coverage cell's reach only cost time.
  const float limit = 65536.0f;
  if (y1 < -limit || y0 > limit) return;
  int firstRow = SampleCeil(std::max(y0, -limit));
  int lastRow = SampleCeil(std::min(y1, limit)) - 1;
  // A horizontal edge covers no sample row and returns here, so the slope below never divides by
  // zero.
  if (firstRow > lastRow) return;
  // mEdges is cleared for each glyph, so the first edge resets the row range.
  if (mEdges.empty()) {
    mMinRow = firstRow;
    mMaxRow = lastRow;
  } else {
    mMinRow = std::min(mMinRow, firstRow);
    mMaxRow = std::max(mMaxRow, lastRow);
  }
  // Written in place: a copy of a just-written edge stalls on its stores.
  TRasterEdge& e = mEdges.emplace_back();
  e = TRasterEdge{x0, y0, x1, y1, (x1 - x0) / (y1 - y0), firstRow, lastRow, static_cast<uint8_t>(style),
                  static_cast<uint8_t>(group)};
}

// Handles each sample row: steps active edges, adds those starting on the row at their crossing
// with the row centre shifted by subX, sorts by x, and sweeps left to right. Group 3 overrides 2,
// 2 overrides 1, and 1 overrides 0. A pixel row is emitted after its fourth sample row, which subY
// shifts: with subY 1, rows -1 to 2 make pixel row 0.
void TQxMiniVecDraw::ScanConvert(int subX, int subY) {
  if (mEdges.empty()) return;
  std::sort(mEdges.begin(), mEdges.end(),
            [](const TRasterEdge& a, const TRasterEdge& b) { return a.firstRow < b.firstRow; });
  mActive.clear();
  size_t next = 0;
  bool pendingRow = false;
  for (int r = mMinRow; r <= mMaxRow; ++r) {
    // Edges that ended leave; the others step down one row.
    size_t kept = 0;
    const size_t count = mActive.size();
    TActiveEdge* active = mActive.data();
    for (size_t i = 0; i < count; ++i) {
      // Ended edges are dropped before stepping, so the step only touches kept edges.
      if (active[i].lastRow < r) continue;
      if (kept != i) active[kept] = active[i];
      active[kept++].x += active[i].slope;
    }
    mActive.resize(kept);
    for (; next < mEdges.size() && mEdges[next].firstRow == r; ++next) {
      const TRasterEdge& e = mEdges[next];
      float x = e.x0 + e.slope * (static_cast<float>(r) + 0.5f - e.y0) + static_cast<float>(subX);
      mActive.push_back(TActiveEdge{x, e.slope, e.lastRow, e.style, e.group});
    }
    // Insertion sort: the order barely changes from one row to the next.
    for (size_t i = 1; i < mActive.size(); ++i) {
      TActiveEdge e = mActive[i];
      size_t j = i;
      for (; j > 0 && mActive[j - 1].x > e.x; --j) mActive[j] = mActive[j - 1];
      mActive[j] = e;
    }
    int winding[2] = {0, 0};
    int groupStyle[4] = {0, 0, 0, 0};
    int fill = 0;
    int spanStart = 0;
    for (const TActiveEdge& e : mActive) {
      int x = SampleCeil(e.x);
      // Samples between this crossing and the previous one take the fill that held between them.
      if (fill != 0 && x > spanStart) AddSpan(mRampOfSlot[fill], spanStart, x - 1);
      spanStart = x;
      if (e.group < 2) {
        winding[e.group] += e.style ? 1 : -1;
        groupStyle[e.group] = winding[e.group] != 0 ? 255 - e.group : 0;
      } else {
        // In the even-odd groups the same style toggles off, and a different style replaces the
        // current one.
        groupStyle[e.group] = groupStyle[e.group] == e.style ? 0 : e.style;
      }
      fill = groupStyle[3] ? groupStyle[3] : groupStyle[2] ? groupStyle[2] : groupStyle[1] ? groupStyle[1] : groupStyle[0];
    }
    pendingRow = true;
    if (((r + subY) & 3) == 3) {
      EmitRow((r + subY) >> 2);
      pendingRow = false;
    }
  }
  // The last pixel row may have fewer than four sample rows.
  if (pendingRow) EmitRow((mMaxRow + subY) >> 2);
}

// Adds samples a to b as deltas whose prefix sum gives samples per cell. For s = 5 and e = 10:
// cell 1 gets +3, cell 2 gets +1 then -2, cell 3 gets -2, so the sums are 3, 2 and 0, matching
// samples 5 to 7 and 8 to 9. The extra two cells hold the delta after e.
void TQxMiniVecDraw::AddSpan(int ramp, int a, int b) {
  int s = std::max(a + kSampleOrigin, 0);
  int e = std::min(b + kSampleOrigin + 1, kCells * 4);
  if (s >= e) return;
  int16_t* cells = mCells[ramp];
  cells[s >> 2] = static_cast<int16_t>(cells[s >> 2] + 4 - (s & 3));
  cells[(s >> 2) + 1] = static_cast<int16_t>(cells[(s >> 2) + 1] + (s & 3));
  cells[e >> 2] = static_cast<int16_t>(cells[e >> 2] + (e & 3) - 4);
  cells[(e >> 2) + 1] = static_cast<int16_t>(cells[(e >> 2) + 1] - (e & 3));
  mRowUsed[ramp] = true;
  mMinCell = std::min(mMinCell, s >> 2);
  mMaxCell = std::max(mMaxCell, (e >> 2) + 1);
}

// A running sum over the touched cells gives coverage out of 16 per cell (four rows of four
// samples) and zeroes the cells as it goes. Each run of equal nonzero coverage becomes one
// EmitRun, and coverage 16 maps to level 15, which is full alpha.
void TQxMiniVecDraw::EmitRow(int row) {
  for (int ramp = 0; ramp < 4; ++ramp) {
    if (!mRowUsed[ramp]) continue;
    mRowUsed[ramp] = false;
    int16_t* cells = mCells[ramp];
    int sum = 0;
    int previous = 0;
    int runStart = mMinCell;
    for (int c = mMinCell; c <= mMaxCell; ++c) {
      sum += cells[c];
      cells[c] = 0;
      if (sum == previous) continue;
      if (previous > 0) EmitRun(ramp, row, runStart, c, previous);
      runStart = c;
      previous = sum;
    }
  }
  // Resets the cell range to empty for the next pixel row.
  mMinCell = kCells - 1;
  mMaxCell = 0;
}

void TQxMiniVecDraw::Replay(size_t first, size_t count) {
  // Cached spans are relative to the glyph; the origin, line offsets and ramps are the ones
  // current at this draw.
  const float baseX = static_cast<float>(mOriginX + mGlyphPixelX);
  const float startOffset = mLineOffsets[0], endOffset = mLineOffsets[1], yOffset = mLineOffsets[2];
  const int rowBase = mGlyphRowBase;
  const TSpanRecord* spans = mSpans.data() + first;  // flushing never touches the records
  for (size_t i = 0; i < count; ++i) {
    const TSpanRecord& s = spans[i];
    float y = static_cast<float>(rowBase + s.y) + yOffset;
    PushSpan(baseX + s.xStart + startOffset, baseX + s.xEnd + endOffset, y, mRamps[s.ramp][s.level]);
  }
}

// Each span is two vertices. The batch sizes set here and in calibration are even and no larger
// than kVertexCapacity, so both writes stay in the array.
void TQxMiniVecDraw::PushSpan(float x0, float x1, float y, uint32_t colour) {
  TVertex* v = &mVertices[mVertexCount];
#if defined(__SSE2__) && defined(__x86_64__)
  // Each vertex as two halves: position, then colour with the zeros after it.
  static_assert(offsetof(TVertex, diffuse) == 16 && sizeof(TVertex) == 32);
  // The colour fills the low word and the rest of each half is zeros, as in the scalar path.
  const __m128i rest = _mm_cvtsi32_si128(static_cast<int>(colour));
  _mm_storeu_ps(&v[0].x, _mm_setr_ps(x0, y, 0.1f, 0.5f));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&v[0].diffuse), rest);
  _mm_storeu_ps(&v[1].x, _mm_setr_ps(x1, y, 0.1f, 0.5f));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&v[1].diffuse), rest);
#else
  v[0] = TVertex{x0, y, 0.1f, 0.5f, colour, 0, 0, 0};
  v[1] = TVertex{x1, y, 0.1f, 0.5f, colour, 0, 0, 0};
#endif
  mVertexCount += 2;
  if (mVertexCount >= mBatchSize) Flush();
}

void TQxMiniVecDraw::Flush() {
  if (mVertexCount == 0) return;
  if (mTarget) {
    WriteSpans();
  } else if (TRenderer* renderer = TRenderer::Existing()) {
    // With neither a target nor a renderer, the batch is discarded.
    renderer->DrawVertices(kLinePrimitive, TVertexSet::InitKind3(mVertices, mVertexCount));
  }
  mVertexCount = 0;
}

// Subtracting the calibrated offsets recovers each span's pixel row and columns, with b marking
// one past the last column. Replace copies the source; composite does source-over with destination
// alpha; the default blends colour and keeps the destination's alpha. With sa = 128, a source
// channel of 255 over 0 gives 128 by default.
void TQxMiniVecDraw::WriteSpans() {
  if (!mTargetPixels) return;
  for (int i = 0; i + 1 < mVertexCount; i += 2) {
    const TVertex& a = mVertices[i];
    const TVertex& b = mVertices[i + 1];
    int row = static_cast<int>(a.y - mLineOffsets[2]);
    if (row < 0 || row >= mTargetHeight) continue;
    int first = static_cast<int>(a.x - mLineOffsets[0]);
    int last = static_cast<int>(b.x - mLineOffsets[1]);
    if (first >= mTargetWidth) continue;
    first = std::max(first, 0);
    last = std::min(last, mTargetWidth);  // one past the last column written
    uint32_t src = a.diffuse;
    uint32_t sa = src >> 24;
    uint8_t* out = mTargetPixels + static_cast<size_t>(row) * mTargetPitch * 4;
    for (int x = first; x < last; ++x) {
      uint32_t dst;
      std::memcpy(&dst, out + static_cast<size_t>(x) * 4, 4);
      uint32_t result;
      if (replaceTarget) {
        result = src;
      } else if (compositeTarget) {
        // Skipping a transparent source leaves the pixel as it is, and keeps outA255 from being
        // zero when the destination alpha is 0.
        if (sa == 0) continue;
        // Source over destination: the destination shows through what the
        // source leaves uncovered.
        uint32_t da = dst >> 24;
        uint32_t rest = da * (255 - sa);  // destination weight, x255
        uint32_t outA255 = sa * 255 + rest;
        // With sa = 128 over an opaque destination, outA255 is 65025, so the alpha is 255 and a
        // 255 channel over 0 gives 128.
        result = ((outA255 + 127) / 255) << 24;
        for (int shift = 0; shift < 24; shift += 8) {
          uint32_t s = (src >> shift) & 255, d = (dst >> shift) & 255;
          uint32_t c = (s * sa * 255 + d * rest + outA255 / 2) / outA255;
          result |= std::min(c, 255u) << shift;
        }
      } else {
        result = dst & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
          uint32_t s = (src >> shift) & 255, d = (dst >> shift) & 255;
          result |= ((s * sa + d * (255 - sa)) / 255) << shift;
        }
      }
      std::memcpy(out + static_cast<size_t>(x) * 4, &result, 4);
    }
  }
}
