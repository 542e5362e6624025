/*
 * Hand-written UTF-8 and UTF-16 converters, with the two Win32 conversion calls built on them.
 * Utf8To16 stops at the first zero byte. MultiByteToWideChar therefore cuts its input at each
 * zero, converts the pieces and puts the zeros back. Utf16To8 walks the whole string and needs no
 * such cutting. Both calls follow the same sizing rule: a zero output size asks for the count, and
 * otherwise the output is copied only if it all fits.
 */
#include "oslayer/win32/codepage.h"

#include <cstdint>
#include <cstring>

namespace win32 {

namespace codepage {

std::u16string Utf8To16(const char* text) {
  std::u16string out;
  if (text == nullptr) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    uint32_t c = *p;
    // The lead byte gives the number of continuation bytes: 3 from 0xF0, 2 from 0xE0, 1 from 0xC0.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if ((c >= 0x80 && c < 0xC0) || c >= 0xF8) extra = -1;
    uint32_t code = extra == 3 ? (c & 0x07) : extra == 2 ? (c & 0x0F) : extra == 1 ? (c & 0x1F) : c;
    bool valid = extra >= 0;
    // A zero byte is not a continuation byte, so this loop stops at the terminator and never reads
    // past the end of the text.
    for (int i = 1; valid && i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) valid = false;
      else code = (code << 6) | (p[i] & 0x3F);
    }
    if (code > 0x10FFFF) valid = false;  // past the last code point UTF-16 can carry
    if (!valid) {  // a stray byte stands for itself (ISO 8859-1)
      out.push_back(static_cast<char16_t>(c));
      ++p;
      continue;
    }
    p += extra + 1;
    // U+1F600 minus 0x10000 is 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 =
    // 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

std::string Utf16To8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // A high surrogate joins only a low one that follows it: 0xD83D, 0xDE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    // The byte count grows with the code point: U+00E9 needs two bytes, 0xC0 | 3 = 0xC3 and 0x80 |
    // 0x29 = 0xA9.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace codepage

using codepage::Utf16To8;
using codepage::Utf8To16;

int MultiByteToWideChar(UINT codePage, DWORD, const char* text, int length, WCHAR* out, int outSize) {
  if (text == nullptr || (codePage != CP_UTF8 && codePage != CP_ACP) || length < -1 || outSize < 0) return 0;
  // With a length of -1 the terminator is appended, so it is converted and counted. "aé" plus
  // U+1F600 gives 1 + 1 + 2 + 1 = 5 units.
  std::string input = length == -1 ? std::string(text) + '\0' : std::string(text, static_cast<size_t>(length));
  // Convert piecewise so embedded zeros (the terminator) come through.
  std::u16string wide;
  size_t start = 0;
  // The `<=` lets the piece after the last zero through, and it is empty when the input ends in a
  // zero. "ab\0" gives "ab" then a zero, and an empty input gives nothing.
  while (start <= input.size()) {
    size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    wide += Utf8To16(input.substr(start, end - start).c_str());
    if (end < input.size()) wide.push_back(0);
    start = end + 1;
  }
  if (outSize == 0) return static_cast<int>(wide.size());
  // Nothing is written unless the whole result fits.
  if (out == nullptr || wide.size() > static_cast<size_t>(outSize)) return 0;
  std::memcpy(out, wide.data(), wide.size() * sizeof(WCHAR));
  return static_cast<int>(wide.size());
}

int WideCharToMultiByte(UINT codePage, DWORD, const WCHAR* text, int length, char* out, int outSize, const char*,
                        BOOL* usedDefault) {
  // Every unit converts, with lone surrogates becoming U+FFFD, so the default character is never
  // used and defaultChar is ignored.
  if (usedDefault) *usedDefault = FALSE;
  if (text == nullptr || (codePage != CP_UTF8 && codePage != CP_ACP) || length < -1 || outSize < 0) return 0;
  std::u16string input = length == -1 ? std::u16string(text) + u'\0' : std::u16string(text, static_cast<size_t>(length));
  std::string narrow = Utf16To8(input);
  // Embedded zeros come through as zero bytes. A length of 2 over "aé" gives 3 bytes and no
  // terminator.
  if (outSize == 0) return static_cast<int>(narrow.size());
  if (out == nullptr || narrow.size() > static_cast<size_t>(outSize)) return 0;
  std::memcpy(out, narrow.data(), narrow.size());
  return static_cast<int>(narrow.size());
}

}  // namespace win32
