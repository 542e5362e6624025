// TImage: the window that shows one texture, scaled, flipped or turned a
// quarter turn, and sized to it unless its description gives a size.
// Scripts make it as "Bitmap"; buttons keep one per look.
#pragma once

#include "engine/graphics/texture.h"
#include "engine/ui/window.h"

class TImage : public TWindow {
  QX_CLASS(TImage, TWindow)

 public:
  // Every image covers what lies under it (kWindowOpaque) until its
  // description asks for "alpha"; `offscreen` adds kWindowOffscreen.
  explicit TImage(bool offscreen);
  // The creator registered for "Bitmap".
  static TWindow* Create();

  // Reads "image", "mask", "scale", "alpha", "mipmap", "hflip", "vflip" and
  // "rotate", then the name and the rectangle; sizes the description gives
  // win over the texture's.
  void Init(TWindowStyle* style) override;
  void Draw() override;

  // Sizes the window to the texture times the scale (turned with the
  // rotation); a null texture keeps the size and draws nothing.
  void SetTexture(const TTexturePtr& texture, float scale);
  // TDrawSpec::kFlipHorizontal and kFlipVertical.
  void SetFlip(int bits);
  // A quarter turn about the image's lower-left corner.
  void SetRotate(bool rotate);

  const TTexturePtr& GetTexture() const { return mTexture; }
  float GetScale() const { return mScale; }
  int GetFlip() const { return mFlip; }
  bool GetRotate() const { return mRotate; }

 private:
  void SizeToTexture();

  TTexturePtr mTexture;
  float mScale = 1.0f;
  int mFlip = 0;
  bool mRotate = false;
};
