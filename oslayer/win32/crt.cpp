#include "oslayer/win32/crt.h"

namespace win32 {
namespace {

thread_local uint32_t tRandState = 1;

}  // namespace

void srand(uint32_t seed) { tRandState = seed; }

int rand() {
  tRandState = tRandState * 214013u + 2531011u;
  return static_cast<int>((tRandState >> 16) & 0x7FFF);
}

}  // namespace win32
