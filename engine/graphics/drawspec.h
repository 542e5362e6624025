// TDrawSpec: where and how one thing is drawn (a texture, sprite, text or
// particle system): a 2D transform, tint, opacity, source rectangle, flip
// and centre flags and a blend kind. Sprite trees compose them from the
// root down with Combine; everything else builds one on the stack per draw.
#pragma once

#include "engine/platform/color.h"
#include "engine/platform/matrix.h"
#include "engine/platform/rect.h"
#include "engine/platform/vec.h"

struct TDrawSpec {
  // Flag bits.
  static constexpr int kFlipHorizontal = 1;
  static constexpr int kFlipVertical = 2;
  static constexpr int kUseSourceRect = 4;
  static constexpr int kUseCentre = 8;
  // blendMode: draw with whatever blend kind is current.
  static constexpr int kInheritBlend = -1;

  // The identity transform placed at `position`, uniformly scaled by `scale`
  // (an exact 1.0 leaves the linear part exactly the identity).
  explicit TDrawSpec(const TVec2& position = TVec2(), float alpha = 1.0f, float scale = 1.0f, int flags = 0);

  // `out` = this child spec seen through `parent`: the child's transform
  // applies first, alphas multiply, the flips toggle down the tree and an
  // inheriting blend kind takes the parent's. Centre, colour and source
  // rectangle stay the child's. Returns `out`.
  TDrawSpec& Combine(const TDrawSpec& parent, TDrawSpec& out) const;

  // Draw about `point` of the picture (in its own pixels) rather than about
  // its middle: the position then names where that point lands.
  void AnchorAt(const TVec2& point) {
    centre = point;
    flags |= kUseCentre;
  }
  // Draw from the top-left corner, as windows and screens place things.
  void AnchorTopLeft() { AnchorAt(TVec2(0, 0)); }

  // Where the thing is drawn: its transform's translation (the anchor's
  // place in the parent), leaving rotation and scale alone.
  TVec2 Position() const { return matrix.Translation(); }
  void SetPosition(float x, float y) { matrix.SetTranslation(x, y); }
  void SetPosition(const TVec2& at) { matrix.SetTranslation(at); }
  void MoveBy(const TVec2& by) { matrix.Translate(by); }

  TMat3 matrix;
  TVec2 centre;
  TColor colour{1, 1, 1, 1};
  float alpha = 1.0f;
  TRect sourceRect;
  int flags = 0;
  int blendMode = kInheritBlend;
};
