// Code-page conversions between the narrow text of the "A" calls and UTF-16.
// The narrow code page is UTF-8 here, for CP_ACP as well as CP_UTF8, so that
// text from content and the command line keeps every character.
#pragma once

#include <string>

#include "oslayer/win32/types.h"

namespace win32 {

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;

// With a zero output size they answer the units needed (counting the
// terminator when the input length is -1); otherwise the units written, 0
// when it does not fit.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, WCHAR* out, int outSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* text, int length, char* out, int outSize,
                        const char* defaultChar, BOOL* usedDefault);

namespace codepage {
// The conversions behind both calls, for the stand-in's own narrow calls and
// the backends. A byte that starts no character (or one past U+10FFFF)
// stands for itself, as in ISO 8859-1; the text ends at the first zero byte.
std::u16string Utf8To16(const char* text);
// An unpaired surrogate becomes U+FFFD.
std::string Utf16To8(const std::u16string& text);
}  // namespace codepage

}  // namespace win32
