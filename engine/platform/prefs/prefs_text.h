// Text helpers the preferences store's readers share.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/platform/str.h"

namespace prefs_text {

// Text up to the first NUL of a byte run.
inline TStr TextOf(const uint8_t* bytes, size_t length) {
  if (length == 0) return TStr();
  size_t n = strnlen(reinterpret_cast<const char*>(bytes), length);
  return TStr(reinterpret_cast<const char*>(bytes), static_cast<unsigned>(n));
}

// Install keys compare lowered.
inline TStr Lowered(TStr text) {
  text.ToLower();
  return text;
}

}  // namespace prefs_text
