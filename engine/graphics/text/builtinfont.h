// The built-in vector font: "MVC4" data made by tools/mkfont from DejaVu Sans
// (licence in builtinfont_license.txt).
#pragma once

#include <cstddef>

extern const unsigned char kBuiltInFontData[];
extern const size_t kBuiltInFontSize;
