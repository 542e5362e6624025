// T2dParticleRenderer: draws every live particle as a textured, tinted,
// rotated and scaled quad, all quads of a system in one call (or a few, when
// there are more than 16-bit indices reach). Its members are pPosition,
// pUp, pScale, pColor and pFrame; with an animated texture each particle
// shows the frame pFrame names.
#pragma once

#include "engine/graphics/particles/particlerenderer.h"
#include "engine/graphics/texture.h"

class T2dParticleRenderer : public TParticleRenderer {
 public:
  static constexpr int kOptionCount = 10;
  // One draw addresses its quads' vertices with 16-bit indices.
  static constexpr int kMaxQuadsPerDraw = 16384;

  T2dParticleRenderer();
  ~T2dParticleRenderer() override;
  T2dParticleRenderer(const T2dParticleRenderer&) = delete;
  T2dParticleRenderer& operator=(const T2dParticleRenderer&) = delete;

  // Inside the renderer's 2D block.
  void Draw(const TVec3& offset, float alphaFactor, const TParticleList& live, int capacity) override;
  // The texture's size becomes the quad size (an animated texture's current
  // frame at this moment).
  void SetTexture(const TTexturePtr& texture) override;
  // Only "blendmode" is known: the first value, toward zero.
  void SetOption(TStr name, const float* values) override;
  const float* GetOptionValues() override { return mOptions; }
  int GetOptionCount() override { return kOptionCount; }
  void GetInitScript(TStr& script) override;

  int GetBlendMode() const { return mBlendMode; }
  TVec2 GetSize() const { return mSize; }
  const TTexturePtr& GetTexture() const { return mTexture; }
  bool UsesIndexedVertices() const { return !mNoIndexedVertices; }

 private:
  int mBlendMode = 0;
  TVec2 mSize{1, 1};
  // pPosition (0, 0), pUp (0, -1), pScale 1, pColor (1, 1, 1, 1), pFrame 0.
  float mOptions[kOptionCount] = {0, 0, 0, -1, 1, 1, 1, 1, 1, 0};
  TTexturePtr mTexture;
  bool mNoIndexedVertices;
};
