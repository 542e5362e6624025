/*
 * A Mersenne Twister (MT19937) generator: a state of kWords 32-bit words is seeded from one word
 * (Seed) or from a key array (SeedByArray, which begins with Seed). Regenerate refills the whole
 * state once mIndex reaches the end, and NextU32 tempers one word per draw. NextFloat, NextDouble
 * and RangeInt all draw through NextU32 and share its stream. The constructor seeds from a fixed
 * key, so default-built instances repeat the same sequence until reseeded.
 */
#include "engine/platform/random.h"

#include "oslayer/win32/crt.h"

namespace {

// Offset of the word mixed into each regenerated word.
constexpr int kShift = 397;
constexpr uint32_t kTwist = 0x9908B0DFu;
// The top bit of one word is joined with the low 31 bits of the next.
constexpr uint32_t kUpper = 0x80000000u;
constexpr uint32_t kLower = 0x7FFFFFFFu;

}  // namespace

// SeedByArray leaves mIndex at kWords, so the first draw regenerates.
TRandom::TRandom() : mIndex(kWords + 1) {
  static const unsigned kKey[4] = {0xD4C4CF4Bu, 0x3E2019A7u, 0xE6489797u, 0x5746FCB5u};
  SeedByArray(kKey, 4);
}

void TRandom::Seed(unsigned s) {
  mState[0] = s;
  for (int i = 1; i < kWords; ++i) {
    uint32_t prev = mState[i - 1];
    // Each word comes from the one before it; a seed of 0 gives word 1 = 1.
    mState[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<uint32_t>(i);
  }
  mIndex = kWords;
}

void TRandom::SeedByArray(const unsigned* key, int n) {
  Seed(19650218u);
  int i = 1;
  int j = 0;
  // Runs max(kWords, n) times, so every state word and every key word is used; the key repeats
  // cyclically.
  for (int k = (kWords > n ? kWords : n); k > 0; --k) {
    uint32_t prev = mState[i - 1];
    mState[i] = (mState[i] ^ ((prev ^ (prev >> 30)) * 1664525u)) + key[j] + static_cast<uint32_t>(j);
    ++i;
    ++j;
    // On wrapping, word 0 takes the last word so the chain continues.
    if (i >= kWords) {
      mState[0] = mState[kWords - 1];
      i = 1;
    }
    if (j >= n) j = 0;
  }
  for (int k = kWords - 1; k > 0; --k) {
    uint32_t prev = mState[i - 1];
    mState[i] = (mState[i] ^ ((prev ^ (prev >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
    ++i;
    if (i >= kWords) {
      mState[0] = mState[kWords - 1];
      i = 1;
    }
  }
  mState[0] = kUpper;  // a non-zero initial state is assured
}

void TRandom::SeedFromRuntime() {
  unsigned words[4];
  for (unsigned& word : words) {
    uint32_t a = static_cast<uint32_t>(win32::rand());
    uint32_t b = static_cast<uint32_t>(win32::rand());
    uint32_t c = static_cast<uint32_t>(win32::rand());
    word = a * 8u * b + (c >> 3);
  }
  SeedByArray(words, 4);
}

void TRandom::Regenerate() {
  for (int k = 0; k < kWords; ++k) {
    uint32_t y = (mState[k] & kUpper) | (mState[(k + 1) % kWords] & kLower);
    // In place: once k + kShift wraps, it reads words already renewed this pass.
    mState[k] = mState[(k + kShift) % kWords] ^ (y >> 1) ^ ((y & 1) ? kTwist : 0);
  }
  mIndex = 0;
}

unsigned TRandom::NextU32() {
  if (mIndex >= kWords) {
    if (mIndex == kWords + 1) Seed(5489u);  // never seeded: the published default
    Regenerate();
  }
  uint32_t y = mState[mIndex++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

float TRandom::NextFloat() {
  // Computed in double, then narrowed.
  return static_cast<float>(static_cast<double>(NextU32()) * 2.3283063671497593e-10);
}

double TRandom::NextDouble() {
  // 27 and 26 bits make a 53-bit integer, scaled by 2^-53 into [0, 1).
  uint32_t a = NextU32() >> 5;
  uint32_t b = NextU32() >> 6;
  return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

int TRandom::RangeInt(int lo, int hi) {
  // Example: lo 1, hi 6 gives span 6; a draw of 0.99 gives 5, so 6, and 0.0 gives 1.
  double span = static_cast<double>(hi) - static_cast<double>(lo) + 1.0;
  // In 64 bits: a span wider than an int (say INT_MIN..INT_MAX) must not overflow.
  return static_cast<int>(static_cast<int64_t>(lo) + static_cast<int64_t>(NextDouble() * span));
}
