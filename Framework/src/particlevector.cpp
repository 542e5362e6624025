/*
 * Pushes the node's stored vector, cut to its stored width, as the function's single value,
 * ignoring any arguments.
 */
#include "Framework/src/particlevector.h"

uint8_t ParticleVector::GetWidth(uint8_t, const uint8_t*) { return width; }

bool ParticleVector::Evaluate(TParticleState&, TParticleEvalContext& context) {
  if (width < 1 || width > kParticleMaxWidth) return false;
  const float floats[kParticleMaxWidth] = {value.x, value.y, value.z, value.w};
  return context.Push(floats, width);
}
