/*
 * Builds a font from a byte buffer in the MVC4 layout. The constructor checks the whole buffer
 * through Read and CheckOutline, then ComputeMetrics derives the ascent, the descent and a
 * vertical fit factor for each glyph. Read sets mGlyphCount only once every record has passed, and
 * a failed read clears whatever it filled. The index accessors therefore bound-check against
 * mGlyphCount alone, then read record fields and outline programs in place. A font comes either
 * from a copy of the built-in byte array or from a file read whole through ReadFontFile, and each
 * one takes a distinct serial from a shared atomic counter.
 */
#include "engine/graphics/text/vectorfont.h"

#include <cstring>

#include "engine/graphics/text/builtinfont.h"
#include "engine/graphics/text/fontmap.h"
#include "engine/platform/byteorder.h"
#include "engine/platform/files/file.h"
#include "engine/platform/log.h"

namespace {

// Byte offsets of the int16 fields inside an 18-byte glyph record. The code point fills bytes 0 to
// 3, and the uint32 outline offset starts at byte 14.
constexpr int kRecordLeft = 4;
constexpr int kRecordRight = 6;
constexpr int kRecordTop = 8;
constexpr int kRecordBottom = 10;
constexpr int kRecordAdvance = 12;
constexpr int kRecordOutline = 14;

// Bytes an opcode takes with its operands; 0 for an unknown opcode.
size_t OpcodeSize(uint8_t op) {
  // Each size includes the opcode byte. MoveTo's 5 is 1 plus two int16 coordinates, CurveTo's 9 is
  // 1 plus four, and a colour's 4 is 1 plus three bytes.
  switch (op) {
    case kOutlineNewGroup: return 1;
    case kOutlineFillStyle:
    case kOutlineFillStyle2: return 2;
    case kOutlineMoveTo:
    case kOutlineLineTo: return 5;
    case kOutlineCurveTo: return 9;
    case kOutlineColour: return 4;
    case kOutlineEnd: return 1;
    default: return 0;
  }
}

void ReportDamage(const TStr& name, const char* what) {
  LogPrintf("Vector font data damaged: %s: %s", name.CStr(), what);
}

}  // namespace

std::atomic<uint64_t> TVectorFont::sNextSerial{1};

// The serial is taken before the data is read, so a damaged font still gets its own serial.
TVectorFont::TVectorFont(std::vector<uint8_t> data, TStr name) : mData(std::move(data)), mSerial(sNextSerial++) {
  // Read may fail after it has resized mCodePoints, so the partial table is dropped here.
  // ComputeMetrics is skipped, which leaves ascent and descent at 0 and mFitFactors empty;
  // GetFitFactor then answers 1 because every index is out of range.
  if (!Read(name)) {
    mGlyphCount = 0;
    mCodePoints.clear();
    mFitFactors.clear();
    return;
  }
  ComputeMetrics();
}

TVectorFont::~TVectorFont() = default;

std::unique_ptr<TVectorFont> TVectorFont::CreateBuiltIn() {
  // The font keeps its own copy because GetOutline returns pointers into mData.
  std::vector<uint8_t> copy(kBuiltInFontData, kBuiltInFontData + kBuiltInFontSize);
  return std::make_unique<TVectorFont>(std::move(copy), kDefaultFontName);
}

bool TVectorFont::ReadFontFile(TStr name, std::vector<uint8_t>* out) {
  out->clear();
  TFile file;
  if (!file.Open(name, kFileReadBinary)) return false;
  int size = file.Size();
  // The size is checked before resize, so an oversized file never causes an allocation.
  if (size < 0 || size > kVectorFontMaxFileSize) {
    LogPrintf("Vector font file too large: %s (%d bytes)", name.CStr(), size);
    return false;
  }
  out->resize(static_cast<size_t>(size));
  // A zero-length file returns true with empty data. The constructor then makes an empty font
  // without a log line, because Read stops at its empty check.
  if (size > 0 && file.Read(out->data(), size) != size) {
    LogPrintf("Vector font file could not be read: %s", name.CStr());
    out->clear();
    return false;
  }
  return true;
}

std::unique_ptr<TVectorFont> TVectorFont::Load(TStr name) {
  std::vector<uint8_t> data;
  if (!ReadFontFile(name, &data)) return nullptr;
  return std::make_unique<TVectorFont>(std::move(data), name);
}

size_t TVectorFont::CheckOutline(const uint8_t* p, size_t available) {
  size_t pos = 0;
  bool newGroup = false;
  while (pos < available) {
    uint8_t op = p[pos];
    size_t n = OpcodeSize(op);
    // The whole instruction, operands included, must fit in what remains. For example, a CurveTo
    // with exactly 9 bytes left is consumed and the loop then ends without an end opcode, so the
    // result is 0.
    if (n == 0 || n > available - pos) return 0;
    if (op == kOutlineNewGroup) {
      // The rasterizer has a slot for one further group only.
      if (newGroup) return 0;
      newGroup = true;
    }
    pos += n;
    // The length stops at the first end opcode; any bytes after it are not looked at.
    if (op == kOutlineEnd) return pos;
  }
  return 0;
}

// Checks the header, the glyph table and every outline before anything is
// used, so that lookups and the rasterizer can trust the data. Each line
// names the font: with a damaged default font all text is blank, and the
// line alone must say which file to replace.
bool TVectorFont::Read(const TStr& name) {
  // Empty data fails quietly, which gives an empty font with no log line.
  if (mData.empty()) return false;
  if (mData.size() < 4 || std::memcmp(mData.data(), "MVC4", 4) != 0) {
    ReportDamage(name, "it does not begin with MVC4");
    return false;
  }
  if (mData.size() < kVectorFontHeaderSize) {
    ReportDamage(name, "the header is cut short");
    return false;
  }
  int count = ReadLe16(mData.data() + 4);
  // Computed in size_t: even a count of 65535 needs only 12 + 65535 × 18 bytes, so the product
  // cannot wrap.
  size_t tableEnd = kVectorFontHeaderSize + static_cast<size_t>(count) * kVectorFontRecordSize;
  if (tableEnd > mData.size()) {
    LogPrintf("Vector font data damaged: %s: %d glyphs need %zu bytes, the data has %zu", name.CStr(), count, tableEnd,
              mData.size());
    return false;
  }
  mCodePoints.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const uint8_t* record = mData.data() + kVectorFontHeaderSize + static_cast<size_t>(i) * kVectorFontRecordSize;
    uint32_t cp = ReadLe32(record);
    // Code points must rise strictly, because FindGlyph's binary search depends on it; a repeated
    // code point is rejected as well.
    if (i > 0 && cp <= mCodePoints[static_cast<size_t>(i) - 1]) {
      LogPrintf("Vector font data damaged: %s: glyph %d (code point %u) is out of order", name.CStr(), i, cp);
      return false;
    }
    mCodePoints[static_cast<size_t>(i)] = cp;
    uint32_t offset = ReadLe32(record + kRecordOutline);
    // The offset is tested first, so CheckOutline is always given a start inside the data and a
    // limit that ends with it.
    if (offset >= mData.size() || CheckOutline(mData.data() + offset, mData.size() - offset) == 0) {
      LogPrintf("Vector font data damaged: %s: the outline of code point %u at offset %u is malformed", name.CStr(), cp,
                offset);
      return false;
    }
  }
  mGlyphCount = count;
  return true;
}

void TVectorFont::ComputeMetrics() {
  int w = FindGlyph('W');
  if (w >= 0) {
    // y grows downwards, so a top above the baseline is negative and its negation is the height.
    mAscent = -GetTop(w);
  } else {
    // Without a "W" the tallest glyph stands for the ascent.
    for (int i = 0; i < mGlyphCount; ++i) {
      if (-GetTop(i) > mAscent) mAscent = -GetTop(i);
    }
  }
  // Code points are sorted, so the loop stops at the first one of 128 or more. Only ASCII glyphs
  // other than "_" can set the descent.
  for (int i = 0; i < mGlyphCount && mCodePoints[static_cast<size_t>(i)] < 128; ++i) {
    if (mCodePoints[static_cast<size_t>(i)] == '_') continue;
    if (GetBottom(i) > mDescent) mDescent = GetBottom(i);
  }
  // The line box reaches from the ascent plus the top margin down to the descent plus the bottom
  // margin. With ascent 24 and descent 6, that is 29.625 above the baseline and 7.875 below it.
  float top = mAscent + GetMargin(true);
  float bottom = mDescent + GetMargin(false);
  mFitFactors.resize(static_cast<size_t>(mGlyphCount));
  for (int i = 0; i < mGlyphCount; ++i) {
    // A line box without height shrinks nothing rather than dividing by zero.
    float r1 = top > 0 ? -GetTop(i) / top : 0;
    float r2 = bottom > 0 ? GetBottom(i) / bottom : 0;
    // The factor is the inverse of the larger overshoot. A glyph 34 high in a 29.625 top gets
    // 29.625 / 34 ≈ 0.871, and one reaching 10 into a 7.875 bottom gets 0.7875.
    float larger = r1 > r2 ? r1 : r2;
    mFitFactors[static_cast<size_t>(i)] = larger <= 1 ? 1.0f : 1.0f / larger;
  }
}

// Does no bounds check of its own; every caller tests the index first. The cast keeps negative
// tops as negative values.
int16_t TVectorFont::RecordField(int index, int offset) const {
  const uint8_t* record = mData.data() + kVectorFontHeaderSize + static_cast<size_t>(index) * kVectorFontRecordSize;
  return static_cast<int16_t>(ReadLe16(record + offset));
}

uint32_t TVectorFont::GetCodePoint(int index) const {
  return index >= 0 && index < mGlyphCount ? mCodePoints[static_cast<size_t>(index)] : 0;
}

int TVectorFont::FindGlyph(uint32_t codePoint) const {
  int low = 0;
  // With no glyphs, high starts at -1 and the search returns -1 without reading mCodePoints.
  int high = mGlyphCount - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    uint32_t cp = mCodePoints[static_cast<size_t>(middle)];
    if (cp == codePoint) return middle;
    if (codePoint < cp) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return -1;
}

const uint8_t* TVectorFont::GetOutline(int index) const {
  if (index < 0 || index >= mGlyphCount) return nullptr;
  const uint8_t* record = mData.data() + kVectorFontHeaderSize + static_cast<size_t>(index) * kVectorFontRecordSize;
  // This offset was checked when the font was read, so the pointer is inside mData and starts a
  // well-formed program.
  return mData.data() + ReadLe32(record + kRecordOutline);
}

float TVectorFont::GetAdvance(int index) const {
  // Fields are stored in 1/128 units, so a stored advance of 1728 comes back as 13.5.
  return index >= 0 && index < mGlyphCount ? RecordField(index, kRecordAdvance) / kVectorFontUnit : 0;
}

float TVectorFont::GetLeftExtent(int index) const {
  return index >= 0 && index < mGlyphCount ? RecordField(index, kRecordLeft) / kVectorFontUnit : 0;
}

float TVectorFont::GetRightExtent(int index) const {
  return index >= 0 && index < mGlyphCount ? RecordField(index, kRecordRight) / kVectorFontUnit : 0;
}

float TVectorFont::GetTop(int index) const {
  return index >= 0 && index < mGlyphCount ? RecordField(index, kRecordTop) / kVectorFontUnit : 0;
}

float TVectorFont::GetBottom(int index) const {
  return index >= 0 && index < mGlyphCount ? RecordField(index, kRecordBottom) / kVectorFontUnit : 0;
}

float TVectorFont::GetFitFactor(int index) const {
  return index >= 0 && index < mGlyphCount ? mFitFactors[static_cast<size_t>(index)] : 1.0f;
}

float TVectorFont::GetMargin(bool top) const {
  // Ascent plus descent fill GetLineFraction (0.8) of the line. With 30 of them the line is 37.5
  // high, which gives a top margin of 5.625 and a bottom margin of 1.875.
  return (top ? 0.15f : 0.05f) * (mAscent + mDescent) / GetLineFraction();
}
