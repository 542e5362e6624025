// TQxMiniVecDraw: the vector polygon rasterizer that text drawing uses. It
// scan-converts outline programs (vectorfont.h) with 4 x 4 samples per
// pixel, gathers coverage into 16 levels per colour, and emits runs of equal
// coverage as horizontal lines: line-list primitives of pre-transformed
// vertices through the renderer, or pixels written into a locked target
// texture. Glyphs are kept as span lists and replayed with the colours of the
// current draw. Display drivers place line ends differently, so the line end
// offsets are calibrated once against the device (qxminivecdraw_calibrate.cpp).
//
// Sampling: a quarter-pixel sample (k, r) lies at (k + 0.5, r + 0.5) quarter
// pixels; an edge counts on the sample rows whose centre lies in [y0, y1),
// and a crossing at x lies left of the samples whose centre is at x or to
// its right. Outline groups 2 and 3 fill by the even-odd rule, the stroke
// groups 0 and 1 by non-zero winding. The common glyph, one even-odd group
// of one colour without strokes, skips the per-row sort: each edge is walked
// once, toggling one bit per crossing, and a prefix parity per sample row
// gives the same samples (qxminivecdraw_parity.cpp).
//
// Cached glyphs are known by what their pixels depend on: a font's glyph by
// the font's serial and the glyph (a font's data never changes), any other
// outline by its bytes, as its address may be a reused buffer's.
#pragma once

#include <boost/shared_ptr.hpp>
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/graphics/renderer.h"
#include "engine/platform/color.h"

class TTexture;
class TVectorFont;
using TTexturePtr = boost::shared_ptr<TTexture>;

struct TRasterEdge {
  float x0, y0, x1, y1;  // quarter pixels, y0 <= y1
  float slope;           // dx / dy
  int firstRow, lastRow;  // sample rows the edge crosses
  uint8_t style;
  uint8_t group;
};

// One span of a cached glyph: pixels relative to the glyph's pixel origin.
struct TSpanRecord {
  int16_t xStart, xEnd, y;
  uint8_t level;
  uint8_t ramp;
};

class TQxMiniVecDraw {
 public:
  static constexpr int kVertexCapacity = 256;
  static constexpr int kSlots = 256;
  static constexpr int kCells = 3200;       // coverage cells per ramp row
  static constexpr int kCellOrigin = 1600;  // the glyph origin's cell
  // The span cache is emptied when it would pass either bound.
  static constexpr size_t kCacheMaxGlyphs = 4096;
  static constexpr size_t kCacheMaxSpans = 1 << 20;
  static constexpr size_t kCacheSlots = 2 * kCacheMaxGlyphs;  // a power of two

  TQxMiniVecDraw();
  ~TQxMiniVecDraw();
  TQxMiniVecDraw(const TQxMiniVecDraw&) = delete;
  TQxMiniVecDraw& operator=(const TQxMiniVecDraw&) = delete;

  // The platform's rasterizer, made and calibrated on the first display
  // set-up (CreatePlatformVectorDraw), null before.
  static TQxMiniVecDraw* Platform();
  // Makes and calibrates the platform's rasterizer when there is none.
  static TQxMiniVecDraw* CreatePlatformVectorDraw();
  static void DestroyPlatformVectorDraw();

  void SetColor(int slot, const TColor& colour, float alphaFactor);
  bool BeginAt(float x, float y, const TTexturePtr& target);
  void DrawGlyphOutline(const uint8_t* outline, int dx, int dy);
  // The font's glyph, drawn as DrawGlyphOutline draws its outline. The cache
  // knows it by font and glyph, which costs less than knowing its bytes: a
  // font's data never changes and no two fonts share a serial.
  void DrawFontGlyph(const TVectorFont& font, int glyph, int dx, int dy);
  void End();
  void Calibrate();
  void SetLineOffsets(int s, int e, int v);
  // Red, green and blue of a locked target pixel (alpha cleared); 0 outside.
  uint32_t GetTargetPixel(int x, int y) const;

  float xScale = 1, yScale = 1;
  float rotationCos = 1, rotationSin = 0;
  float strokes[2] = {0, 0};
  bool slant = false;
  bool replaceTarget = false, compositeTarget = false;
  // Every outline through the sorting scan, even where the parity count
  // fits: tests compare the two.
  bool useSortingScanOnly = false;

  int GetBatchSize() const { return mBatchSize; }
  const float* GetLineOffsets() const { return mLineOffsets; }
  uint32_t GetRampColour(int ramp, int level) const { return mRamps[ramp][level]; }
  uint32_t GetSlotColour(int slot, int part) const { return mSlotColours[slot][part]; }
  // Forgets every cached glyph's spans (benchmarks measure scan conversion
  // so); the lines read from fonts' glyphs stay.
  void ClearCache();
  // Cache figures, for tests and benchmarks.
  size_t CachedGlyphCount() const { return mEntries.size(); }
  size_t CachedSpanCount() const { return mSpans.size(); }
  const std::vector<TSpanRecord>& CachedSpans() const { return mSpans; }
  int ScanCount() const { return mScans; }
  int ParityScanCount() const { return mParityScans; }
  // What calibration saw: combinations that drew nothing.
  int CalibrationFailures() const { return mCalibrationFailures; }
  int CalibrationRuns() const { return mCalibrationRuns; }

  // The parity scan's parts: a line of an outline in its own units, with
  // its fill style and group (style | group << 8), as the program draws it;
  // an edge from its first sample row's crossing on.
  struct TOutlineLine {
    float x0, y0, x1, y1;
    int key;
  };
  struct TEdgeWalk {
    float x, slope;
    int firstRow, lastRow;
  };

 private:
  // What a glyph's pixels depend on. The outline is a font's glyph, or
  // (font 0) the bytes of a program, kept in mKeyBytes.
  struct CacheKey {
    uint64_t font;    // the font's serial; 0 for a program known by its bytes
    uint32_t glyph;   // the font's glyph; a program's offset in mKeyBytes
    uint32_t length;  // a program's length
    float xScale, yScale, strokes[2], rotationCos, rotationSin;
    uint8_t subX, subY;
    bool slant;
  };
  struct CacheEntry {
    CacheKey key;
    uint64_t hash;
    uint32_t slot;   // its place in mSlots
    uint32_t first;  // index into mSpans
    uint32_t count;
  };

  void DrawKeyed(const uint8_t* outline, CacheKey& key, int dx, int dy);
  uint64_t HashKey(const CacheKey& key, const uint8_t* outline) const;
  bool SameKey(const CacheKey& cached, const CacheKey& key, const uint8_t* outline) const;

  void RunProgram(const uint8_t* program, int subX);
  void AddLine(float x0, float y0, float x1, float y1, int group, int style1, int style2);
  void AddEdge(float x0, float y0, float x1, float y1, int style1, int style2, int group);
  void AddStroke(float x0, float y0, float x1, float y1, int i);
  void ScanConvert(int subX, int subY);
  static bool DecodeLines(const uint8_t* program, std::vector<TOutlineLine>& lines);
  // The outline's lines: kept for a font's glyph, read anew for bytes. False
  // for an outline with colours of its own.
  bool LinesOf(const uint8_t* program, uint64_t font, uint32_t glyph, const TOutlineLine** lines, size_t* count);
  bool WalkLines(const TOutlineLine* lines, size_t count, int subX);
  bool ScanByParity(const uint8_t* program, uint64_t font, uint32_t glyph, int subX, int subY);
  template <bool kOneWord>
  bool WalkEdges(uint64_t* bits, int rowBegin, int words, int from, int span, int offset) const;
  void AddSpan(int ramp, int a, int b);
  void EmitRow(int pixelRow);
  // Records a run of cells [startCell, endCell) of one coverage on a pixel
  // row; the runs become vertices when the glyph is done (Replay).
  void EmitRun(int ramp, int row, int startCell, int endCell, int coverage) {
    mSpans.push_back(TSpanRecord{static_cast<int16_t>(startCell - kCellOrigin), static_cast<int16_t>(endCell - kCellOrigin),
                                 static_cast<int16_t>(row), static_cast<uint8_t>(std::min(coverage, 32) - 1),
                                 static_cast<uint8_t>(ramp)});
  }
  void PushSpan(float x0, float x1, float y, uint32_t colour);
  void Flush();
  void WriteSpans();
  void Replay(size_t first, size_t count);
  bool RunCalibration();

  int mBatchSize = 256;
  TVertex mVertices[kVertexCapacity];
  int mVertexCount = 0;
  uint32_t mSlotColours[kSlots][4] = {};
  uint32_t mRamps[4][32] = {};
  uint8_t mRampOfSlot[kSlots];

  std::vector<TRasterEdge> mEdges;
  struct TActiveEdge {
    float x, slope;
    int lastRow;
    uint8_t style, group;
  };
  std::vector<TActiveEdge> mActive;
  int mMinRow = 0, mMaxRow = 0;

  // The parity scan's bit per sample.
  std::vector<TEdgeWalk> mWalks;
  // The lines of fonts' glyphs, read once: a glyph is scanned again at each
  // phase and size. Bounded like the span cache.
  static constexpr size_t kMaxFontLines = 1 << 18;
  struct TFontGlyph {
    uint64_t font;
    uint32_t glyph;
    bool operator==(const TFontGlyph& o) const { return font == o.font && glyph == o.glyph; }
  };
  struct TFontGlyphHash {
    size_t operator()(const TFontGlyph& k) const { return static_cast<size_t>((k.font * 0x9E3779B97F4A7C15ull) ^ k.glyph); }
  };
  struct TLineRange {
    uint32_t first, count;
    bool usable;  // false: colours of its own, for the general path
  };
  std::unordered_map<TFontGlyph, TLineRange, TFontGlyphHash> mFontLines;
  std::vector<TOutlineLine> mFontLineStore;
  std::vector<TOutlineLine> mLineScratch;
  float mMinX = 0, mMaxX = 0;
  int mParityStyle = 0;
  std::vector<uint64_t> mSampleBits;

  // Origin: whole pixels and quarter fractions; the glyph's pixel x offset.
  int mOriginX = 0, mOriginY = 0, mFracX = 0, mFracY = 0;
  int mGlyphPixelX = 0;
  int mGlyphRowBase = 0;  // origin y + the glyph's whole-pixel y offset

  // Coverage: one row of deltas per ramp, with a spare cell at the end.
  int16_t mCells[4][kCells + 2] = {};
  bool mRowUsed[4] = {};
  int mMinCell = kCells - 1, mMaxCell = 0;

  // The span cache: open addressing, each slot 0 or an entry's index + 1.
  std::vector<uint32_t> mSlots;
  std::vector<CacheEntry> mEntries;
  std::vector<uint8_t> mKeyBytes;
  std::vector<TSpanRecord> mSpans;
  int mScans = 0;
  int mParityScans = 0;

  bool mCalibrating = false;
  int mCalibrationFailures = 0;
  int mCalibrationRuns = 0;
  float mLineOffsets[3] = {0.25f, 0.25f, 0.25f};

  TTexturePtr mTarget;
  uint8_t* mTargetPixels = nullptr;
  int mTargetWidth = 0, mTargetHeight = 0;
  unsigned mTargetPitch = 0;  // pixels
};
