/*
 * Chooses one of several (value, weight) pairs: a uniform draw is scaled by the summed weights,
 * and the first pair whose running weight sum reaches it wins. The node's own generator, seeded in
 * the constructor, makes each draw.
 */
#include "Framework/src/particlerandom.h"

#include "Framework/src/deltatime.h"

ParticleRandom::ParticleRandom() { generator.Seed(DeltaTime::FrameNow()); }

std::shared_ptr<TParticleFunction> ParticleRandom::Create() { return std::make_shared<ParticleRandom>(); }

uint8_t ParticleRandom::GetWidth(uint8_t argc, const uint8_t* widths) {
  return argc > 0 && widths ? widths[0] : 0;
}

bool ParticleRandom::Evaluate(TParticleState&, TParticleEvalContext& c) {
  const int n = c.argc;
  if (n % 2 != 0) return false;
  const int width = n > 0 ? c.ArgWidth(0) : 0;
  if (width < 1 || width > kParticleMaxWidth) return false;
  float total = 0;
  // Only the first float of each weight argument counts, so a wider weight adds just its first
  // component.
  for (int i = 1; i < n; i += 2) total += c.FloatAt(c.ArgOffset(i));
  const float u = static_cast<float>(static_cast<double>(generator.NextU32()) * 2.3283063671497593e-10);
  const float d = u * total;
  float sum = 0;
  for (int i = 0; i < n; i += 2) {
    sum += c.FloatAt(c.ArgOffset(i + 1));
    // With weights 1 and 3 the total is 4; a draw u = 0.5 gives d = 2, the first sum 1 falls
    // short, and the second sum 4 wins.
    if (sum >= d) {
      // Read through FloatAt: a winner narrower than the first argument
      // yields its neighbours' floats or zeros, never stale stack contents.
      float result[kParticleMaxWidth];
      const int offset = c.ArgOffset(i);
      for (int k = 0; k < width; ++k) result[k] = c.FloatAt(offset + k);
      return c.Push(result, width);
    }
  }
  return false;
}
