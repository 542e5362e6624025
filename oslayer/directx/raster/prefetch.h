// Asking ahead for the rows the rectangle loops reach next (x86-64 only).
// Shared by every instruction set's loops: _mm_prefetch is in the x86-64
// baseline, and the helpers are file-local (unnamed namespace) and never
// carry a wider set's target attribute, so each loop file inlines its own
// baseline copy.
#pragma once

#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>

namespace dx::raster {
namespace {

// The target pixels of the row after this one (at most 256 of them), asked
// for while this one is blended (see kPrefetchWidth).
[[gnu::always_inline]] inline void PrefetchTargetRow(const uint32_t* row, int width) {
  const char* at = reinterpret_cast<const char*>(row);
  const char* end = at + 4 * static_cast<ptrdiff_t>(width < 256 ? width : 256) - 1;
  for (; at <= end; at += 64) _mm_prefetch(at, _MM_HINT_T0);
  _mm_prefetch(end, _MM_HINT_T0);
}

// The first lines of the texel row after this one, asked for while this one
// is copied: rows a page apart each start a stream of their own, which the
// processor's prefetchers find only a few lines in.
[[gnu::always_inline]] inline void PrefetchRowHead(const uint32_t* row, int width) {
  const char* at = reinterpret_cast<const char*>(row);
  const int lines = width >= 64 ? 4 : (width + 15) / 16;
  for (int i = 0; i < lines; ++i) _mm_prefetch(at + 64 * i, _MM_HINT_T0);
}

}  // namespace
}  // namespace dx::raster
