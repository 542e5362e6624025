// TRandom: the Mersenne Twister MT19937 with helpers for floats, doubles and
// integer ranges. One instance lives in the platform record.
#pragma once

#include <cstdint>

class TRandom {
 public:
  TRandom();

  void Seed(unsigned s);
  void SeedByArray(const unsigned* key, int n);
  // Start-up seeding: four words from the run-time generator (rand), each
  // rand() * 8 * rand() + (rand() >> 3) in 32 bits.
  void SeedFromRuntime();
  // What the platform record seeds the run-time generator with at start.
  static uint32_t RuntimeSeed(uint32_t timeMs) { return timeMs * 8627u % 104729u; }
  unsigned NextU32();
  // [0, 1): the scale keeps the float result below 1.0.
  float NextFloat();
  // [0, 1) with 53-bit resolution.
  double NextDouble();
  // lo..hi inclusive.
  int RangeInt(int lo, int hi);

 private:
  static constexpr int kWords = 624;
  void Regenerate();

  uint32_t mState[kWords];
  int mIndex;  // kWords or more: regenerate before the next draw
};
