/*
 * Implements TImage. Init turns the description into a texture and draw options. SetTexture and
 * SizeToTexture size the window to the scaled, possibly turned texture, and Draw renders it from
 * the window's top-left inside a 2D block. Each setter invalidates the manager so its change shows
 * on the next frame.
 */
#include "engine/ui/image.h"

#include <numbers>

#include "engine/graphics/renderer.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

namespace {

void Redraw() {
  if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
}

// Whether the description (or the default style) holds the key at all.
bool HasKey(TWindowStyle* style, const char* key) {
  // A key whose number reads back as this sentinel counts as absent.
  constexpr double kAbsent = -1.0e300;
  return style->GetNumber(key, kAbsent) != kAbsent;
}

}  // namespace

TImage::TImage(bool offscreen) {
  if (offscreen) AddOwnFlags(kWindowOffscreen);
  // Opaque by default; Init clears the flag when "alpha" is set.
  SetFlags(GetFlags() | kWindowOpaque);
}

TWindow* TImage::Create() { return new TImage(true); }

void TImage::Init(TWindowStyle* style) {
  TStr image = style->GetString("image", "");
  TStr mask = style->GetString("mask", "");
  float scale = static_cast<float>(style->GetNumber("scale", 1.0));
  bool alpha = style->GetBool("alpha", false);
  bool mipmap = style->GetBool("mipmap", false);
  int flags = (alpha ? TTexture::kAlphaOn : 0) | (mipmap ? TTexture::kMipmap : 0);
  if (alpha) SetFlags(GetFlags() & ~static_cast<uint32_t>(kWindowOpaque));
  mFlip = (style->GetBool("hflip", false) ? TDrawSpec::kFlipHorizontal : 0) |
          (style->GetBool("vflip", false) ? TDrawSpec::kFlipVertical : 0);
  mRotate = style->GetBool("rotate", false);
  TTexturePtr texture;
  // A mask without an image loads no texture, so the window keeps whatever size the rectangle
  // gives it.
  if (!image.IsEmpty() && !mask.IsEmpty()) {
    texture = TTexture::GetWithMask(image, mask, mipmap);
  } else if (!image.IsEmpty()) {
    texture = TTexture::Get(image, flags);
  }
  SetTexture(texture, scale);
  // The rectangle rules fill in only what is still 0, so a size the
  // description gives must clear the texture's first.
  int width = HasKey(style, "w") ? 0 : GetWidth();
  int height = HasKey(style, "h") ? 0 : GetHeight();
  if (width != GetWidth() || height != GetHeight()) SetSize(width, height);
  TWindow::Init(style);
}

void TImage::SetTexture(const TTexturePtr& texture, float scale) {
  mTexture = texture;
  mScale = scale;
  if (mTexture) SizeToTexture();
  Redraw();
}

void TImage::SizeToTexture() {
  // Rounds to nearest: 100 x 0.33 + 0.5 = 33.5 becomes 33, and 50 x 0.33 + 0.5 = 17.
  int w = static_cast<int>(static_cast<float>(mTexture->GetWidth()) * mScale + 0.5f);
  int h = static_cast<int>(static_cast<float>(mTexture->GetHeight()) * mScale + 0.5f);
  if (mRotate) {
    // A quarter turn swaps width and height: a 40 x 20 texture makes a 20 x 40 window.
    SetSize(h, w);
  } else {
    SetSize(w, h);
  }
}

void TImage::SetFlip(int bits) {
  mFlip = bits;
  Redraw();
}

void TImage::SetRotate(bool rotate) {
  // Setting the current state again returns early, so a size set by hand survives.
  if (rotate == mRotate) return;
  mRotate = rotate;
  if (mTexture) SizeToTexture();
  Redraw();
}

void TImage::Draw() {
  TRenderer* renderer = TRenderer::Existing();
  if (!mTexture || !renderer) return;
  // The frame's own 2D block is usually open already; asking again would
  // only complain in the log.
  End2dScope scope;
  // scope.open records whether this call opened the 2D block, so only a block opened here is
  // closed.
  if (!renderer->IsIn2d()) scope.open = renderer->Begin2d();
  TDrawSpec spec(TVec2(0, 0), 1.0f, mScale, 0);
  spec.flags |= mFlip;
  spec.AnchorTopLeft();
  if (mRotate) {
    // Anchoring at the lower-left corner, (0, texture height), before the quarter turn puts that
    // corner at the window's origin.
    spec.AnchorAt(TVec2(0, static_cast<float>(mTexture->GetHeight())));
    spec.matrix.Rotate(std::numbers::pi_v<float> / 2);
  }
  mTexture->Draw(spec);
}
