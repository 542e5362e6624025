// The parts of the C run-time library whose exact behaviour the engine relies
// on. rand/srand are the classic Windows run-time generator, so that seeds
// and shuffles come out the same on every machine. The state is per thread
// and starts at 1, as there.
#pragma once

#include <cstdint>

namespace win32 {

// RAND_MAX of that run-time library (the C library's own RAND_MAX is a macro
// with another value).
inline constexpr int CRT_RAND_MAX = 32767;

void srand(uint32_t seed);
// 0..CRT_RAND_MAX: state = state * 214013 + 2531011, result bits 16..30.
int rand();

}  // namespace win32
