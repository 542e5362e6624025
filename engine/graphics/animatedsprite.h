// TAnimatedSprite: a sprite showing one frame of an animated texture. Many
// sprites may share one animated texture, each at its own frame: the sprite
// keeps its frame number and selects it on the shared texture just before
// every draw, rectangle query and hit test. Owners advance the frame
// themselves (an animation task, a tick) with SetFrame.
#pragma once

#include <boost/shared_ptr.hpp>

#include "engine/graphics/sprite.h"

class TAnimatedTexture;
using TAnimatedTexturePtr = boost::shared_ptr<TAnimatedTexture>;
class TAnimatedSprite;
using TAnimatedSpritePtr = boost::shared_ptr<TAnimatedSprite>;

class TAnimatedSprite : public TSprite {
  QX_CLASS(TAnimatedSprite, TSprite)

 public:
  // At frame 0 with no texture; the owner sets the texture.
  static TAnimatedSpritePtr Create(int layer);
  ~TAnimatedSprite() override;

  void Draw(const TDrawSpec& parent, int depth = -1) override;
  // Placed by the frame's registration point unless the own spec gives a
  // centre; the point written stays in the own spec. At frame -1 the
  // rectangle is empty; past the last frame the texture keeps showing its
  // current frame, and the rectangle is that frame's, as drawn.
  TRect GetRect(const TDrawSpec& parent, int depth = -1) override;
  bool HitTest(int x, int y, const TDrawSpec& parent, int alphaThreshold, int depth = -1) override;
  // An animated texture becomes the animation too; any other leaves none.
  void SetTexture(const TTexturePtr& texture) override;

  TAnimatedTexturePtr GetAnimatedTexture() const;
  // Below -1: ignored. Otherwise stored as given, and passed on to the
  // texture at once when it has that frame; -1 shows nothing.
  void SetFrame(int frame);
  int GetFrame() const { return mFrame; }
  // 1 without an animation.
  int GetFrameCount() const;

 private:
  explicit TAnimatedSprite(int layer);
  // Makes the stored frame the shared texture's current one.
  void SelectFrame();

  int mFrame = 0;
  TAnimatedTexturePtr mAnimation;
};
