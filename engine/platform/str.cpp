/*
 * Implements TStr on a shared body whose bytes come from calloc. Copying and assigning only move a
 * pointer and adjust the count. Every mutator first calls MakePrivate or builds a new body, so
 * other holders of the old body never see the change. Length is found by strlen, so the first zero
 * byte ends the text, and a null body reads as empty. Replace is built on the other members: it
 * runs Find, cuts with SubStr and joins with operator+. The UTF-8 helpers at the end work on raw
 * bytes and reach TStr only through FromCodePoint.
 */
#include "engine/platform/str.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The smallest body any path allocates: text of fewer than 15 bytes still gets 16 bytes of room.
constexpr int kMinCapacity = 16;
// Formatted output of up to 4095 bytes fits in one pass; 4096 or more takes the second pass in
// VFormat.
constexpr int kFormatBuffer = 4096;

// Both sides of a comparison go through this, so under kIgnoreCase they fold alike. The argument
// is an unsigned char, so bytes above 0x7F reach toupper as non-negative values.
int Cased(unsigned char c, unsigned flags) {
  return (flags & TStr::kIgnoreCase) ? toupper(c) : c;
}

}  // namespace

// The count starts at 1: the caller is the one owner of the new body.
TStrRep* TStr::NewRep(int capacity) {
  TStrRep* rep = new TStrRep;
  // Zero-filled so that a WriteAt past the old end never exposes garbage.
  rep->data = static_cast<char*>(calloc(static_cast<size_t>(capacity), 1));
  rep->refcount = 1;
  rep->capacity = capacity;
  return rep;
}

// A null text still gets a 16-byte body rather than a null one. Other text gets exactly length +
// 1, e.g. "Hello" gets 6.
TStr::TStr(const char* text) {
  if (!text) {
    mRep = NewRep(kMinCapacity);
    return;
  }
  size_t n = strlen(text);
  mRep = NewRep(static_cast<int>(n + 1));
  memcpy(mRep->data, text, n);
}

// The body is zeroed, so the terminator at n needs no write. A zero byte inside `bytes` ends the
// text there, as Length reads by strlen.
TStr::TStr(const char* bytes, unsigned n) {
  mRep = NewRep(n >= 15 ? static_cast<int>(n + 1) : kMinCapacity);
  if (bytes && n) memcpy(mRep->data, bytes, n);
}

TStr::TStr(const TStr& other) : mRep(other.mRep) {
  if (mRep) mRep->refcount++;
}

// The moved-from string holds a null body, which every member reads as empty.
TStr::TStr(TStr&& other) noexcept : mRep(other.mRep) { other.mRep = nullptr; }

TStr::~TStr() { Release(); }

// Always leaves mRep null, so each caller must store a body afterwards.
void TStr::Release() {
  if (mRep && --mRep->refcount == 0) {
    free(mRep->data);
    delete mRep;
  }
  mRep = nullptr;
}

TStr& TStr::operator=(const TStr& other) {
  // Compares bodies, not objects: for self-assignment with a count of 1, Release would otherwise
  // free the body before it is taken again.
  if (other.mRep == mRep) return *this;
  Release();
  mRep = other.mRep;
  if (mRep) mRep->refcount++;
  return *this;
}

TStr& TStr::operator=(TStr&& other) noexcept {
  if (this != &other) {
    Release();
    mRep = other.mRep;
    other.mRep = nullptr;
  }
  return *this;
}

TStr& TStr::operator=(const char* text) {
  TStr fresh(text);  // built first: text may point into our own body
  *this = std::move(fresh);
  return *this;
}

// Keeps the body when this string owns it alone and it has room. Otherwise it copies the text into
// a fresh zeroed body, which holds the terminator. MakePrivate(0) only unshares, because capacity
// is raised to length + 1 and to 16.
void TStr::MakePrivate(int capacity) {
  int length = Length();
  if (capacity < length + 1) capacity = length + 1;
  if (capacity < kMinCapacity) capacity = kMinCapacity;
  if (mRep && mRep->refcount == 1 && mRep->capacity >= capacity) return;
  TStrRep* rep = NewRep(capacity);
  if (length) memcpy(rep->data, mRep->data, static_cast<size_t>(length));
  Release();
  mRep = rep;
}

// Always allocates, even when the body is already private. For example, Reserve(4) on "xy12" gets
// a body of 16.
void TStr::Reserve(unsigned n) {
  int capacity = n < kMinCapacity ? kMinCapacity : static_cast<int>(n);
  int length = Length();
  if (capacity < length + 1) capacity = length + 1;  // never cut the text
  TStrRep* rep = NewRep(capacity);
  if (length) memcpy(rep->data, mRep->data, static_cast<size_t>(length));
  Release();
  mRep = rep;
}

int TStr::Length() const { return mRep ? static_cast<int>(strlen(mRep->data)) : 0; }

const char* TStr::CStr() const { return mRep ? mRep->data : ""; }

// Any index outside the text, the terminator's included, gives 0.
char TStr::CharAt(int i) const {
  if (i < 0 || i >= Length()) return 0;
  return mRep->data[i];
}

int TStr::ToInt() const { return atoi(CStr()); }

float TStr::ToFloat() const { return static_cast<float>(atof(CStr())); }

int TStr::Compare(const TStr& other) const {
  int c = strcmp(CStr(), other.CStr());  // strcmp compares as unsigned char
  // strcmp may return any magnitude; this folds it to -1, 0 or 1, which operator< relies on.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Backwards, `start` counts from the end: the scan begins at length - start - 1. For "abcb" with
// start 1, it begins at 2 and finds 'b' at 1.
int TStr::FindChar(char c, unsigned flags, int start) const {
  int length = Length();
  if (start < 0) start = 0;
  if (length == 0 || start >= length) return -1;
  const auto* s = reinterpret_cast<const unsigned char*>(mRep->data);
  int wanted = Cased(static_cast<unsigned char>(c), flags);
  if (flags & kBackwards) {
    for (int i = length - start - 1; i >= 0; --i) {
      if (Cased(s[i], flags) == wanted) return i;
    }
    return -1;
  }
  for (int i = start; i < length; ++i) {
    if (Cased(s[i], flags) == wanted) return i;
  }
  return -1;
}

// Whether `pattern` occurs at `pos`.
int TStr::FindAt(const TStr& pattern, unsigned flags, int pos) const {
  // `pos` must lie within the text. When the text's terminator meets a nonzero pattern byte, the
  // two bytes differ, so the read stops there.
  const auto* s = reinterpret_cast<const unsigned char*>(mRep->data) + pos;
  const auto* p = reinterpret_cast<const unsigned char*>(pattern.CStr());
  for (; *p; ++p, ++s) {
    if (Cased(*s, flags) != Cased(*p, flags)) return 0;
  }
  return 1;
}

int TStr::Find(const TStr& pattern, unsigned flags, int start) const {
  int length = Length();
  if (start < 0) start = 0;
  if (length == 0 || start >= length) return -1;
  // `last` is the final position where the whole pattern still fits; when it is negative, neither
  // loop runs. An empty pattern fits at once, so a forward search returns `start`. For "abcabc"
  // and "abc" backwards with start 1, the scan starts at 3 - 1 = 2 and matches at 0.
  int last = length - pattern.Length();
  if (flags & kBackwards) {
    for (int i = last - start; i >= 0; --i) {
      if (FindAt(pattern, flags, i)) return i;
    }
    return -1;
  }
  for (int i = start; i <= last; ++i) {
    if (FindAt(pattern, flags, i)) return i;
  }
  return -1;
}

TStr TStr::SubStr(int pos, int n) const {
  int length = Length();
  // A position outside the text or a count of 0 gives empty; a negative or too long count is
  // clipped to the end.
  if (pos < 0 || pos >= length || n == 0) return TStr();
  if (n < 0 || n > length - pos) n = length - pos;
  return TStr(mRep->data + pos, static_cast<unsigned>(n));
}

TStr TStr::operator+(const TStr& other) const {
  int a = Length();
  int b = other.Length();
  TStr result;
  // The result body is sized once for both parts, so nothing grows while copying.
  result.mRep = NewRep(a + b + 1 >= kMinCapacity ? a + b + 1 : kMinCapacity);
  if (a) memcpy(result.mRep->data, mRep->data, static_cast<size_t>(a));
  if (b) memcpy(result.mRep->data + a, other.mRep->data, static_cast<size_t>(b));
  return result;
}

TStr TStr::operator+(char c) const {
  char text[2] = {c, 0};
  return *this + TStr(text);
}

TStr& TStr::operator+=(const TStr& other) {
  Append(other.CStr(), other.Length());
  return *this;
}

// A null pointer is ignored. An empty append still gives this string a private body.
void TStr::Append(const char* bytes, int n) {
  if (!bytes) return;
  if (n < 0) n = static_cast<int>(strlen(bytes));
  if (n == 0) {
    MakePrivate(0);
    return;
  }
  WriteAt(-1, bytes, n, true);  // copes with bytes inside our own body
}

void TStr::AppendChar(char c) { Append(&c, 1); }

// Capacity doubles from the current one (at least 16) until pos + n + 1 fits. In the test, writing
// 10 bytes at a time grows the body 16, 32, and so on up to 1024. Bytes between the old text and
// pos are zero only when a new body is made.
int TStr::WriteAt(int pos, const void* bytes, int n, bool terminate) {
  if (pos < 0) pos = Length();
  if (n < 0) n = 0;
  int needed = pos + n + 1;  // the last byte always stays a terminator
  int capacity = mRep ? mRep->capacity : kMinCapacity;
  if (capacity < kMinCapacity) capacity = kMinCapacity;
  while (capacity < needed) capacity *= 2;
  if (!mRep || mRep->refcount > 1 || mRep->capacity < capacity) {
    TStrRep* rep = NewRep(capacity);
    // The whole old body is copied, not just up to the terminator, so bytes written earlier
    // without `terminate` survive the growth.
    if (mRep) memcpy(rep->data, mRep->data, static_cast<size_t>(mRep->capacity - 1));
    // Copy before releasing: bytes may point into the old body.
    if (n) memcpy(rep->data + pos, bytes, static_cast<size_t>(n));
    Release();
    mRep = rep;
  } else if (n) {
    // memmove, since `bytes` may overlap our own body.
    memmove(mRep->data + pos, bytes, static_cast<size_t>(n));
  }
  // Cuts any older text after the write: "aXYdef" with "Z" written at 2 becomes "aXZ".
  if (terminate) mRep->data[pos + n] = 0;
  return pos + n;
}

TStr TStr::VFormat(const char* fmt, va_list args) {
  char buffer[kFormatBuffer];
  va_list copy;
  // The copy is used up by the first pass; `args` stays unused for the second.
  va_copy(copy, args);
  int n = vsnprintf(buffer, sizeof buffer, fmt, copy);
  va_end(copy);
  if (n < 0) return TStr();
  if (n < kFormatBuffer) return TStr(buffer, static_cast<unsigned>(n));
  // Too long for the stack buffer: format again into a body of exact size.
  TStr result;
  result.mRep = NewRep(n + 1);
  vsnprintf(result.mRep->data, static_cast<size_t>(n) + 1, fmt, args);
  return result;
}

TStr TStr::Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  TStr result = VFormat(fmt, args);
  va_end(args);
  return result;
}

void TStr::SetFormat(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // Formatted into a separate string first, so arguments may point into this string's own text.
  TStr result = VFormat(fmt, args);
  va_end(args);
  *this = std::move(result);
}

void TStr::ToLower() {
  // A null body is already empty, so there is nothing to lower and no body to allocate.
  if (!mRep) return;
  MakePrivate(0);
  for (char* p = mRep->data; *p; ++p) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
}

void TStr::Erase(int pos, int n) {
  int length = Length();
  if (pos < 0 || pos >= length) return;
  MakePrivate(0);
  // A negative count, or one that reaches the end, just moves the terminator to pos.
  if (n < 0 || n >= length - pos) {
    mRep->data[pos] = 0;
    return;
  }
  // Moves the tail together with its terminator: "abcde" with Erase(1, 2) shifts "de" and the
  // terminator to index 1, giving "ade".
  memmove(mRep->data + pos, mRep->data + pos + n, static_cast<size_t>(length - pos - n + 1));
}

TStr& TStr::Replace(const TStr& find, const TStr& with, unsigned flags, int start) {
  int findLength = find.Length();
  // An empty pattern matches everywhere and would never let "all" finish.
  if (findLength == 0) return *this;
  TStr keepFind(find), keepWith(with);  // either may share our body
  int withLength = keepWith.Length();
  for (;;) {
    int at = Find(keepFind, flags, start);
    if (at < 0) return *this;
    // Each round rebuilds the whole string from the part before the match, the new text and the
    // rest.
    TStr rest = SubStr(at + findLength);
    TStr result = SubStr(0, at) + keepWith + rest;
    *this = std::move(result);
    if (!(flags & kReplaceAll)) return *this;
    if (flags & kBackwards) {
      // The next match must end before the replaced one began.
      int lastStart = at - findLength;
      if (lastStart < 0) return *this;
      // A backwards Find starts at Length - findLength - start, so this start makes it begin at
      // lastStart. For "a.b.c", after the '.' at 3 is replaced, lastStart is 2, start is 5 - 1 - 2
      // = 2, and the scan finds the '.' at 1.
      start = Length() - findLength - lastStart;
    } else {
      // The search goes on past the inserted text, which is never searched again, so "aaa" with
      // "a" to "aa" ends as "aaaaaa".
      start = at + withLength;
    }
  }
}

TStr TStr::FromCodePoint(unsigned cp) {
  char bytes[4];
  int n = Utf8Encode(cp, bytes);
  if (n == 0) return TStr();
  return TStr(bytes, static_cast<unsigned>(n));
}

// Bytes 0x01 to 0xBF count as 1, continuation bytes included. Every lead from 0xF0 to 0xFF counts
// as 4.
int Utf8CharLength(const unsigned char* p) {
  if (*p == 0) return 0;
  if (*p < 0xC0) return 1;
  if (*p < 0xE0) return 2;
  if (*p < 0xF0) return 3;
  return 4;
}

// `out` needs room for 4 bytes. No terminator is written.
int Utf8Encode(unsigned cp, char* out) {
  auto* o = reinterpret_cast<unsigned char*>(out);
  if (cp < 0x80) {
    o[0] = static_cast<unsigned char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    o[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    o[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp <= 0xFFFF) {
    if (cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) return 0;
    o[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    o[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 3;
  }
  if (cp <= 0x10FFFF) {
    o[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
  }
  return 0;
}

// Adds the lead byte and each continuation byte whole, in base 64, then subtracts the marker bits
// they carried for that length. For "\xc3\xa9": 0xC3 * 64 + 0xA9 = 0x3169, and 0x3169 - 0x3080 =
// 0xE9.
unsigned Utf8Decode(const unsigned char* p) {
  static const unsigned kOffsets[5] = {0, 0, 0x3080, 0xE2080, 0x3C82080};
  int length = Utf8CharLength(p);
  if (length == 0) return 0;
  // A lone continuation byte (0x80 to 0xBF) decodes to 0.
  if (length == 1) return (p[0] & 0x80) ? 0 : p[0];
  unsigned value = p[0];
  // Checked byte by byte, so a terminator stops the read.
  for (int i = 1; i < length; ++i) {
    if (!(p[i] & 0x80)) return 0;
    value = value * 64 + p[i];
  }
  return value - kOffsets[length];
}
