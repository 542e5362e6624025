#include "engine/graphics/animatedsprite.h"

#include "engine/graphics/animatedtexture.h"

TAnimatedSprite::TAnimatedSprite(int layer) : TSprite(layer) {}

TAnimatedSprite::~TAnimatedSprite() = default;

TAnimatedSpritePtr TAnimatedSprite::Create(int layer) { return TAnimatedSpritePtr(new TAnimatedSprite(layer)); }

void TAnimatedSprite::SetTexture(const TTexturePtr& texture) {
  TSprite::SetTexture(texture);
  mAnimation = texture && texture->IsKindOf(TAnimatedTexture::ClassId())
                   ? boost::static_pointer_cast<TAnimatedTexture>(texture)
                   : TAnimatedTexturePtr();
}

TAnimatedTexturePtr TAnimatedSprite::GetAnimatedTexture() const { return mAnimation; }

void TAnimatedSprite::SetFrame(int frame) {
  if (frame < -1) return;
  mFrame = frame;
  if (mAnimation && frame < mAnimation->GetFrameCount()) mAnimation->SetFrame(frame);
}

int TAnimatedSprite::GetFrameCount() const { return mAnimation ? mAnimation->GetFrameCount() : 1; }

void TAnimatedSprite::SelectFrame() {
  if (mAnimation) mAnimation->SetFrame(mFrame);
}

void TAnimatedSprite::Draw(const TDrawSpec& parent, int depth) {
  SelectFrame();
  TSprite::Draw(parent, depth);
}

bool TAnimatedSprite::HitTest(int x, int y, const TDrawSpec& parent, int alphaThreshold, int depth) {
  SelectFrame();
  return TSprite::HitTest(x, y, parent, alphaThreshold, depth);
}

TRect TAnimatedSprite::GetRect(const TDrawSpec& parent, int depth) {
  TDrawSpec held = parent;
  TDrawSpec& own = GetSpec();
  bool placed = false;
  // The frame that will be shown: the stored one, or for a number past the
  // end the one the texture keeps showing; -1 shows none and has no point.
  int shown = -1;
  if (mAnimation) shown = mFrame < mAnimation->GetFrameCount() ? mFrame : mAnimation->GetCurrentFrame();
  if (!(own.flags & TDrawSpec::kUseCentre) && shown >= 0) {
    placed = true;
    own.flags |= TDrawSpec::kUseCentre;
    TAnimatedTexture::Point registration = mAnimation->GetFrameRegistration(shown);
    own.centre = TVec2(static_cast<float>(registration.x), static_cast<float>(registration.y));
    // Mirrored in the size of the frame the texture shows now, which is
    // the sprite's own only from the next step on.
    float width = static_cast<float>(static_cast<unsigned>(mAnimation->GetWidth()));
    float height = static_cast<float>(static_cast<unsigned>(mAnimation->GetHeight()));
    if (own.flags & TDrawSpec::kFlipHorizontal) own.centre.x = width * 0.5f - (own.centre.x - width * 0.5f);
    if (own.flags & TDrawSpec::kFlipVertical) own.centre.y = height * 0.5f - (own.centre.y - height * 0.5f);
  }
  SelectFrame();
  TRect rect = TSprite::GetRect(held, depth);
  if (placed) own.flags &= ~TDrawSpec::kUseCentre;
  return rect;
}
