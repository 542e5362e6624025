// ParticleRandom: a weighted random choice for particle scripts, offered to
// them under a script name ("fRandom"): fRandom(a, 1, b, 3) gives a a
// quarter of the time and b otherwise. Each node has its own generator,
// seeded with the frame clock's time when it is made.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/graphics/particles/particlefunction.h"
#include "engine/platform/random.h"

class ParticleRandom : public TParticleFunction {
  QX_CLASS(ParticleRandom, TParticleFunction)

  ParticleRandom();
  ParticleRandom(const ParticleRandom&) = delete;
  ParticleRandom& operator=(const ParticleRandom&) = delete;

  // A fresh node; fits TLuaParticleSystem::RegisterFactory as well as
  // RegisterFunction.
  static std::shared_ptr<TParticleFunction> Create();

  // The width of the first argument (0 without arguments).
  uint8_t GetWidth(uint8_t argc, const uint8_t* widths) override;
  // Arguments are pairs (value, weight, value, weight, ...); the result is
  // one value, with the first argument's width. False for an odd count, and
  // when no pair wins (no arguments, or weights whose running sums never
  // reach the draw, as negative ones can).
  bool Evaluate(TParticleState& state, TParticleEvalContext& context) override;

  TRandom generator;
};
