// ParticleVector: a named value of one to four floats that game code sets
// and particle scripts read (bound with TLuaParticleSystem::BindFunction).
// It answers the base class's name and kind test: scripts and tools see it
// as a plain particle function.
#pragma once

#include <cstdint>

#include "engine/graphics/particles/particlefunction.h"
#include "engine/platform/vec.h"

class ParticleVector : public TParticleFunction {
 public:
  ParticleVector() = default;
  ParticleVector(const ParticleVector&) = delete;
  ParticleVector& operator=(const ParticleVector&) = delete;

  // `width`, whatever the arguments.
  uint8_t GetWidth(uint8_t argc, const uint8_t* widths) override;
  // Pushes the first `width` floats of `value` as one value; false while
  // `width` is not 1 to 4.
  bool Evaluate(TParticleState& state, TParticleEvalContext& context) override;

  // Set directly by game code.
  TVec4 value;
  uint8_t width = 0;
};
