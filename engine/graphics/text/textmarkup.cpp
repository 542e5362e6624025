/*
 * Parses one angle-bracket tag at a time from UTF-8 text, applies it to a TMarkupState, and steps
 * through characters where there is no tag. TextMarkupParse reads the tag with MarkupReadTag into
 * a lowered buffer with unquoted blanks dropped. It classifies that buffer by prefix with
 * MatchTag, pulls quoted values with MarkupGetAttribute, then sets TMarkupOutputs fields or pushes
 * and pops the style and alignment stacks. Stack depths keep counting past kMarkupStackDepth while
 * stores stop, and the readers clamp to the last stored entry. The UTF-8 helpers take a sequence
 * length from the lead byte and shorten it at the terminator.
 */
#include "engine/graphics/text/textmarkup.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// One less than the buffer size so the terminator still fits after 128 copied characters.
constexpr int kTagMaxChars = kMarkupTagBufferSize - 1;

enum TTagKind {
  kTagBreak,
  kTagParagraphEnd,
  kTagLink,
  kTagLinkEnd,
  kTagBold,
  kTagBoldEnd,
  kTagItalic,
  kTagItalicEnd,
  kTagUnderline,
  kTagUnderlineEnd,
  kTagCursor,
  kTagCentre,
  kTagCentreEnd,
  kTagLeft,
  kTagLeftEnd,
  kTagRight,
  kTagRightEnd,
  kTagFont,
  kTagFontEnd,
  kTagOutline,
  kTagOutlineEnd,
  kTagTab,
  kTagUnknown,
};

// Tried as prefixes in this order; the first match wins, so "big" is "b".
const char* const kTagNames[] = {
    "br", "/p", "a", "/a", "b", "/b", "i", "/i", "u", "/u", "cursor", "center", "/center", "left", "/left",
    "right", "/right", "font", "/font", "outline", "/outline", "tab",
};
// Each enum value indexes its own name, and kTagUnknown equals the name count, so the match loop
// covers exactly the table.
static_assert(sizeof(kTagNames) / sizeof(kTagNames[0]) == kTagUnknown);

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The read tag has no blanks, so "<b r>" is compared as "<br>". Example: "<bx>" fails "br", "/p",
// "a" and "/a", then matches "b".
TTagKind MatchTag(const char* tag) {
  const char* name = tag + 1;  // after the "<"
  for (int i = 0; i < kTagUnknown; ++i) {
    if (std::strncmp(name, kTagNames[i], std::strlen(kTagNames[i])) == 0) return static_cast<TTagKind>(i);
  }
  return kTagUnknown;
}

// Leading decimal digits as strtol reads them; far too large values clamp.
int ReadInt(const char* text) {
  // strtol skips leading whitespace and takes a sign; text without digits gives 0, so size='big'
  // reads as 0.
  long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Hexadecimal after one optional "#"; values past 32 bits saturate. False
// when there are no hexadecimal digits: such a colour changes nothing.
bool ReadHex(const char* text, uint32_t* out) {
  if (*text == '#') ++text;
  char* end = nullptr;
  // Base 16 also accepts a "0x" prefix, so "0x00ff00" is read. end == text means no digits were
  // found, as with "#", "" or "zz".
  unsigned long long value = std::strtoull(text, &end, 16);
  if (end == text) return false;
  *out = value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
  return true;
}

// One byte at `shift`, scaled to 0..1; 0x80 gives 128/255.
float Channel(uint32_t value, int shift) { return static_cast<float>((value >> shift) & 0xFF) / 255.0f; }

TColor RgbColour(uint32_t value) {
  return TColor{Channel(value, 16), Channel(value, 8), Channel(value, 0), 1.0f};
}

// A colour value as red, green, blue with alpha 255 into `colour`, which an
// unreadable value leaves as it was.
void ReadRgb(const char* text, TColor* colour) {
  uint32_t value;
  if (ReadHex(text, &value)) *colour = RgbColour(value);
}

// A font colour of exactly eight characters (a "#" included) carries alpha.
void ReadFontColour(const char* text, TColor* colour) {
  uint32_t value;
  if (!ReadHex(text, &value)) return;
  // The length counts the "#". "00ff0080" (eight) gives RGBA with green 1 and alpha 128/255.
  // "#00ff0080" (nine) keeps the low 24 bits, giving red 1, green 0 and blue 128/255.
  if (std::strlen(text) == 8) {
    *colour = TColor{Channel(value, 24), Channel(value, 16), Channel(value, 8), Channel(value, 0)};
  } else {
    *colour = RgbColour(value);
  }
}

void PushAlignment(TMarkupState& state, int alignment) {
  // The depth rises even past the stack so that each later close undoes exactly one open; only
  // depths inside the array are written.
  ++state.alignDepth;
  if (state.alignDepth < kMarkupStackDepth) state.alignStack[state.alignDepth] = alignment;
}

void PopAlignment(TMarkupState& state) {
  if (state.alignDepth > 0) --state.alignDepth;
}

void PushFont(TMarkupState& state, const char* tag) {
  ++state.styleDepth;
  // Past the stack nothing is stored; CurrentStyle then reads the last stored entry.
  if (state.styleDepth >= kMarkupStackDepth) return;
  // The new entry starts as a copy of the one below, so attributes the tag leaves out are
  // inherited.
  TTextStyle style = state.styles[state.styleDepth - 1];
  char value[kMarkupTagBufferSize];
  if (MarkupGetAttribute(tag, "size", value, sizeof(value))) style.size = ReadInt(value);
  if (MarkupGetAttribute(tag, "color", value, sizeof(value))) ReadFontColour(value, &style.colour);
  if (MarkupGetAttribute(tag, "face", value, sizeof(value))) style.face = value;
  state.styles[state.styleDepth] = style;
}

// The sequence length from the lead byte.
int LeadLength(unsigned char b) {
  // Below 0xC0 (ASCII or a stray continuation byte) is one byte; below 0xE0 is two; below 0xF0 is
  // three; everything else is four.
  if (b < 192) return 1;
  if (b < 224) return 2;
  if (b < 240) return 3;
  return 4;
}

// The length of the character at p, shortened to 1 when the text ends inside it.
int SafeLength(const unsigned char* p) {
  int n = LeadLength(*p);
  for (int i = 1; i < n; ++i) {
    // A zero among the expected continuation bytes means the text ends inside the sequence;
    // "\xE2\x82" gives 1.
    if (p[i] == 0) return 1;
  }
  return n;
}

}  // namespace

// Assigning a default-constructed state restores alignStack[0] to -1 and every style to its
// defaults.
void TMarkupState::Reset() { *this = TMarkupState(); }

const TTextStyle& TMarkupState::CurrentStyle() const {
  // Clamps into 0..31: a styleDepth of 33 reads styles[31].
  int depth = styleDepth < kMarkupStackDepth ? styleDepth : kMarkupStackDepth - 1;
  return styles[depth < 0 ? 0 : depth];
}

int TMarkupState::CurrentAlignment() const {
  int depth = alignDepth < kMarkupStackDepth ? alignDepth : kMarkupStackDepth - 1;
  return alignStack[depth < 0 ? 0 : depth];
}

int MarkupReadTag(const char* text, char* buffer) {
  buffer[0] = 0;
  if (text == nullptr || text[0] != '<') return 0;
  bool inQuotes = false;
  bool asIs = false;  // after an "=", until the next blank
  int copied = 0;
  int read = 0;
  for (;;) {
    // `copied` counts only kept characters, so dropped blanks never use up the limit. At the limit
    // the bytes read so far form the tag, and the rest is left as text.
    if (copied == kTagMaxChars) {
      // An over-long tag: what was read counts as the tag, the rest is text.
      buffer[copied] = 0;
      return read;
    }
    char c = text[read];
    // A terminator before '>' makes the tag unclosed, so "<b" stays ordinary text.
    if (c == 0) {
      buffer[0] = 0;
      return 0;
    }
    ++read;
    // A blank ends an as-is value. Blanks outside quotes are dropped; inside quotes they are kept,
    // but what follows is lowered again.
    if (IsBlank(c)) {
      asIs = false;
      if (!inQuotes) continue;
    } else if (c == '"' || c == '\'') {
      // Either quote kind toggles the same flag, so a single quote can close a double one.
      inQuotes = !inQuotes;
    } else if (c == '=') {
      asIs = true;
    } else if (!asIs) {
      // Lowering everything outside as-is values makes tag and attribute names case-insensitive.
      c = ToLowerAscii(c);
    }
    buffer[copied++] = c;
    if (c == '>') {
      buffer[copied] = 0;
      return read;
    }
  }
}

bool MarkupGetAttribute(const char* tag, const char* name, char* buffer, int bufferSize) {
  if (bufferSize > 0) buffer[0] = 0;
  // A plain substring search: the first occurrence anywhere wins, even inside another attribute's
  // value.
  const char* at = std::strstr(tag, name);
  if (at == nullptr) return false;
  const char* open = std::strchr(at, '"');
  if (open == nullptr) open = std::strchr(at, '\'');
  if (open == nullptr) return false;
  const char* close = std::strchr(open + 1, '"');
  if (close == nullptr) close = std::strchr(open + 1, '\'');
  if (close == nullptr) return false;
  // With no room the answer only reports presence.
  if (bufferSize <= 0) return true;
  long length = close - (open + 1);
  // The value is cut to fit: "longvalue" into 3 bytes gives "lo".
  if (length > bufferSize - 1) length = bufferSize - 1;
  std::memcpy(buffer, open + 1, static_cast<size_t>(length));
  buffer[length] = 0;
  return true;
}

bool TextMarkupParse(TMarkupState& state, const char* text, TMarkupOutputs& out) {
  // Cleared before the tag is read, so a stale tab never outlives a call, even one that finds no
  // tag.
  out.tab = 0;
  char tag[kMarkupTagBufferSize];
  int consumed = MarkupReadTag(text, tag);
  if (consumed == 0) return false;
  out.consumed = consumed;
  char value[kMarkupTagBufferSize];
  switch (MatchTag(tag)) {
    case kTagBreak:
      out.lineBreak = true;
      if (MarkupGetAttribute(tag, "pad", value, sizeof(value))) out.pad = ReadInt(value);
      break;
    case kTagParagraphEnd:
      out.lineBreak = true;
      break;
    case kTagLink:
      if (MarkupGetAttribute(tag, "id", value, sizeof(value))) state.linkId = value;
      if (MarkupGetAttribute(tag, "color", value, sizeof(value))) {
        ReadRgb(value, &state.linkColour);
      } else {
        // Without a colour attribute the link takes the current style's colour. An unreadable
        // colour keeps the previous link colour.
        state.linkColour = state.CurrentStyle().colour;
      }
      break;
    case kTagLinkEnd:
      state.linkId = TStr();
      state.linkColour = state.CurrentStyle().colour;
      break;
    case kTagBold: state.bold = true; break;
    case kTagBoldEnd: state.bold = false; break;
    case kTagItalic: state.italic = true; break;
    case kTagItalicEnd: state.italic = false; break;
    case kTagUnderline: state.underline = true; break;
    case kTagUnderlineEnd: state.underline = false; break;
    case kTagCursor: out.cursor = true; break;
    case kTagCentre:
      out.alignmentChanged = true;
      PushAlignment(state, kMarkupAlignCentre);
      break;
    case kTagLeft:
      out.alignmentChanged = true;
      PushAlignment(state, kMarkupAlignLeft);
      break;
    case kTagRight:
      out.alignmentChanged = true;
      PushAlignment(state, kMarkupAlignRight);
      break;
    // Any alignment close pops one entry, whichever kind was pushed.
    case kTagCentreEnd:
    case kTagLeftEnd:
    case kTagRightEnd:
      out.alignmentChanged = true;
      PopAlignment(state);
      break;
    case kTagFont: PushFont(state, tag); break;
    case kTagFontEnd:
      // Stops at 0, so extra closes change nothing.
      if (state.styleDepth > 0) --state.styleDepth;
      break;
    case kTagOutline:
      if (MarkupGetAttribute(tag, "color", value, sizeof(value))) ReadRgb(value, &state.outlineColour);
      // Each open resets the width to 2. An absent or unreadable colour keeps the previous outline
      // colour.
      state.outlineSize = 2.0f;
      if (MarkupGetAttribute(tag, "size", value, sizeof(value))) state.outlineSize = static_cast<float>(ReadInt(value));
      break;
    case kTagOutlineEnd:
      state.outlineSize = 0;
      state.outlineColour = TColor();
      break;
    case kTagTab:
      if (MarkupGetAttribute(tag, "pos", value, sizeof(value))) {
        // Quarter pixels; a position too large for that clamps.
        int pos = ReadInt(value);
        // Multiplying by 4 could overflow, so positions are clamped first. Example: pos 40 gives
        // 160, and INT_MAX gives 2147483644.
        out.tab = pos > INT_MAX / 4 ? INT_MAX / 4 * 4 : (pos < INT_MIN / 4 ? INT_MIN / 4 * 4 : pos * 4);
      }
      break;
    case kTagUnknown: break;
  }
  return true;
}

// The lead byte is masked by length, and each continuation byte adds 6 bits. For E2 82 AC: 2<<12 |
// 2<<6 | 0x2C = 0x20AC. Continuation bytes are not checked, so "\xC3\x41" gives 0xC1.
unsigned Utf8Decode(const char* text, int& position) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text) + position;
  unsigned b = p[0];
  int n = SafeLength(p);
  position += n - 1;
  switch (n) {
    case 2: return (b & 31) << 6 | (p[1] & 63);
    case 3: return (b & 15) << 12 | (p[1] & 63) << 6 | (p[2] & 63);
    case 4: return (b & 7) << 18 | (p[1] & 63) << 12 | (p[2] & 63) << 6 | (p[3] & 63);
    default: return b;
  }
}

unsigned MarkupDecodeChar(const char* text, int& position) {
  // A backslash is skipped only when a character follows it; a trailing backslash is shown as
  // itself.
  if (text[position] == '\\' && text[position + 1] != 0) ++position;
  return Utf8Decode(text, position);
}

int Utf8CharCount(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  int count = 0;
  while (*p != 0) {
    p += SafeLength(p);
    ++count;
  }
  return count;
}

// Walks forward from the start, keeping the start of the last character found before `offset`. For
// "a", "é", "€", offset 5 passes starts 0, 1 and 3, giving 5 - 3 = 2.
int Utf8PrevCharLength(int offset, const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  int start = 0;
  int pos = 0;
  while (pos < offset && p[pos] != 0) {
    start = pos;
    pos += SafeLength(p + pos);
  }
  // When the terminator comes first, the terminator's position counts as the start, giving offset
  // minus the text length.
  if (pos < offset) start = pos;  // the offset lies past the terminator
  return offset - start;
}
