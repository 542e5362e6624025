// TParticleRenderer: what draws a particle system. It names the particle
// members it reads through a layout script run in the system's script state,
// supplies their default values for every new particle, and draws the live
// particles.
#pragma once

#include <boost/shared_ptr.hpp>

#include "engine/graphics/particles/particlecollection.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"

class TTexture;

class TParticleRenderer {
 public:
  virtual ~TParticleRenderer() = default;

  // Draws the live particles (newest first) of a pool of `capacity` blocks,
  // moved by `offset`, their alpha scaled by `alphaFactor`.
  virtual void Draw(const TVec3& offset, float alphaFactor, const TParticleList& live, int capacity) = 0;
  virtual void SetTexture(const boost::shared_ptr<TTexture>& texture) = 0;
  // A named option with four values; unknown names are ignored.
  virtual void SetOption(TStr name, const float* values) = 0;
  // The default values of the renderer's members, copied over the start of
  // every new particle.
  virtual const float* GetOptionValues() = 0;
  virtual int GetOptionCount() = 0;
  // The script that allocates the renderer's members.
  virtual void GetInitScript(TStr& script) = 0;
};
