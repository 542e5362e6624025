// TRandom: the Mersenne Twister MT19937 with helpers for floats, doubles and
// integer ranges. One instance lives in the platform record.
#pragma once

#include <cstdint>

class TRandom {
 public:
  TRandom();

  void Seed(unsigned s);
  void SeedByArray(const unsigned* key, int n);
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
