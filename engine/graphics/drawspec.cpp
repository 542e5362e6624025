/*
 * Builds draw specs from a position, opacity and scale, and composes a child spec through its
 * parent.
 */
#include "engine/graphics/drawspec.h"

TDrawSpec::TDrawSpec(const TVec2& position, float alpha_, float scale, int flags_) : alpha(alpha_), flags(flags_) {
  if (scale != 1.0f) matrix.Scale(scale);
  matrix.SetTranslation(position.x, position.y);
  matrix.m[2][2] = 1.0f;
}

TDrawSpec& TDrawSpec::Combine(const TDrawSpec& parent, TDrawSpec& out) const {
  // Built apart, so that `out` may be this spec or the parent.
  TDrawSpec combined = *this;
  combined.matrix = matrix * parent.matrix;
  combined.alpha = alpha * parent.alpha;
  // The parent's flip bits toggle the child's, so horizontal under horizontal gives 0; no other
  // parent bit passes down.
  combined.flags = flags ^ (parent.flags & (kFlipHorizontal | kFlipVertical));
  if (blendMode == kInheritBlend) combined.blendMode = parent.blendMode;
  out = combined;
  return out;
}
