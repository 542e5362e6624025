/*
 * Builds a quad covering the 800 by 600 screen and draws it as two triangles through the existing
 * renderer, rewriting each vertex's alpha byte on every draw. Also holds two helpers: one opens a
 * 2D block only if needed, the other swaps in a block of a chosen kind for one scope.
 */
#include "Framework/src/screenquad.h"

#include "engine/platform/color.h"

namespace {

constexpr int kTriangleList = 4;
constexpr float kScreenWidth = 800.0f;
constexpr float kScreenHeight = 600.0f;

}  // namespace

ScreenQuad::ScreenQuad() {
  const float corners[4][2] = {{0, 0}, {kScreenWidth, 0}, {kScreenWidth, kScreenHeight}, {0, kScreenHeight}};
  for (int i = 0; i < 4; ++i) {
    mVertices[i].x = corners[i][0];
    mVertices[i].y = corners[i][1];
    mVertices[i].z = 0.0f;
    mVertices[i].w = 0.5f;
    mVertices[i].diffuse = 0;  // black, transparent until drawn
  }
}

void ScreenQuad::Draw(float alpha) {
  TRenderer* renderer = TRenderer::Existing();
  if (!renderer) return;
  // The cast truncates, so alpha 0.5 gives byte 127; only the alpha byte changes, so the colour
  // stays black.
  const int byte = static_cast<int>(alpha * 255.0f);
  for (TVertex& vertex : mVertices) {
    TColor32 colour(vertex.diffuse);
    colour.SetAlpha(byte);
    vertex.diffuse = colour.argb;
  }
  renderer->DrawIndexedVertices(kTriangleList, TVertexSet::InitKind3(mVertices, 4), kIndices, 6);
}

bool Begin2dUnlessOpen(End2dScope& block) {
  TRenderer* renderer = TRenderer::Existing();
  if (!renderer) return false;
  if (renderer->IsIn2d()) return true;
  block.open = renderer->Begin2d();
  return block.open;
}

OwnDrawBlock::OwnDrawBlock(Kind kind) : mRenderer(TRenderer::Existing()), mKind(kind) {
  if (!mRenderer) return;
  mWas2d = mRenderer->IsIn2d();
  // A 2D block that is already open is ended before the new one starts; the destructor opens it
  // again.
  if (mWas2d) mRenderer->End2d();
  mOpen = kind == k2d ? mRenderer->Begin2d() : mRenderer->Begin3d();
}

OwnDrawBlock::~OwnDrawBlock() {
  if (!mRenderer) return;
  if (mOpen) {
    if (mKind == k2d) {
      mRenderer->End2d();
    } else {
      mRenderer->End3d();
    }
  }
  if (mWas2d) mRenderer->Begin2d();
}
