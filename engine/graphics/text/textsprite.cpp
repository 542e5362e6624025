/*
 * A sprite that draws a TTextGraphic it creates in its constructor and destroys in its destructor.
 * The combined transform gives the text its position, its scale (the length of the matrix's first
 * row) and its rotation. mAnchor, derived from the alignment flags, is the point in the box that
 * the position refers to. Create applies the colour, then the alignment and font when given, then
 * the size.
 */
#include "engine/graphics/text/textsprite.h"

#include <cmath>

#include "engine/graphics/texture.h"

TTextSprite::TTextSprite(unsigned width, unsigned height, int layer)
    : TSprite(layer),
      mWidth(width),
      mHeight(height),
      mGraphic(TTextGraphic::Create("", static_cast<int>(width), static_cast<int>(height), 0, TStr(), 10,
                                    TColor{0, 0, 0, 1})) {
  mGraphic->renderInBoxUnits = true;
}

TTextSprite::~TTextSprite() { TTextGraphic::Destroy(mGraphic); }

TTextSpritePtr TTextSprite::Create(unsigned width, unsigned height, int alignment, TStr fontName, int size,
                                   const TColor& colour, int layer) {
  TTextSpritePtr sprite(new TTextSprite(width, height, layer));
  sprite->SetColor(colour);
  if (alignment != 0) sprite->SetAlignment(alignment);
  if (!fontName.IsEmpty()) sprite->SetFont(fontName);
  sprite->SetSize(size);
  return sprite;
}

void TTextSprite::SetAlignment(int alignment) {
  mAlignment = alignment;
  mGraphic->SetAlignment(alignment);
  float w = static_cast<float>(mWidth), h = static_cast<float>(mHeight);
  // Centre is tested before right: with width 200, kCentre gives x 100, kRight gives 200, and
  // neither gives 0.
  mAnchor.x = alignment & TTextGraphic::kCentre ? w * 0.5f : alignment & TTextGraphic::kRight ? w : 0.0f;
  mAnchor.y = alignment & TTextGraphic::kMiddle ? h * 0.5f : alignment & TTextGraphic::kBottom ? h : 0.0f;
}

float TTextSprite::ScaleUnder(const TDrawSpec& parent) const {
  TDrawSpec combined;
  GetSpec().Combine(parent, combined);
  // Only the first row is measured, so the x-axis scale stands for both axes.
  return TVec2(combined.matrix.m[0][0], combined.matrix.m[0][1]).Length();
}

int TTextSprite::GetOverflowLineCount(const TDrawSpec& parent) const {
  return mGraphic->GetOverflowLineCount(ScaleUnder(parent), mLineGap);
}

TRect TTextSprite::GetTextRect(const TDrawSpec& parent) const { return mGraphic->GetTextBounds(ScaleUnder(parent)); }

void TTextSprite::Draw(const TDrawSpec& parent, int depth) {
  if (!IsVisible()) return;
  TDrawSpec combined;
  GetSpec().Combine(parent, combined);
  DrawChildrenBelow(combined, depth);
  if (TTexturePtr texture = GetTexture()) texture->Draw(combined);
  const TMat3& m = combined.matrix;
  // Subtracting the anchor puts the anchor point, not the box corner, on the sprite's position.
  TVec2 origin = m.Translation() - mAnchor;
  float scale = TVec2(m.m[0][0], m.m[0][1]).Length();
  // The first row's angle, converted from radians to degrees.
  float degrees = static_cast<float>(std::atan2(m.m[0][1], m.m[0][0]) / (2 * M_PI) * 360.0);
  // The text turns about the anchor, the point the position refers to.
  mGraphic->SetRotation(degrees, static_cast<int>(mAnchor.x), static_cast<int>(mAnchor.y));
  mGraphic->Draw(origin, mHeight, scale, mLineGap, combined.alpha, TTexturePtr());
  DrawChildrenAbove(combined, depth);
}

bool TTextSprite::HitTest(int x, int y, const TDrawSpec& parent, int, int depth) {
  TRect r = GetRect(parent, depth);
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}
