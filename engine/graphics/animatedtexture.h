// TAnimatedTexture: a texture whose image is an atlas of an animation's
// frames, described by an animation file (XML or the packed ".anm" form):
// per frame a rectangle in the atlas, a registration point, an optional
// transform, an alpha factor and named anchors. Drawing it draws the current
// frame through the ordinary textured quad, placed by its registration point.
// Animated sprites share one and select their frame before each draw.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "engine/graphics/texture.h"
#include "engine/platform/matrix.h"
#include "engine/platform/str.h"

class TXmlNode;

class TAnimatedTexture : public TTexture {
  QX_CLASS(TAnimatedTexture, TTexture)

 public:
  // A frame transform whose m0 is this value means none.
  static constexpr float kNoTransform = -10000000.0f;

  struct Anchor {
    TStr name;
    int32_t x = 0;
    int32_t y = 0;
  };

  struct Frame {
    TStr name;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t registrationX = 0, registrationY = 0;
    std::vector<Anchor> anchors;
    float transform[6] = {kNoTransform, 0, 0, 0, 0, 0};  // rows (m0 m1 0), (m2 m3 0), (m4 m5 1)
    float alpha = 1.0f;

    bool HasTransform() const { return transform[0] != kNoTransform; }
    TMat3 Transform() const;
    int AnchorCount() const { return static_cast<int>(anchors.size()); }
  };

  struct Animation {
    TStr name;
    TStr source;
    TStr fileName;
    TStr image;
    TStr mask;
    TStr folder;
    TStr script;
    int32_t largestFrameWidth = 0;
    int32_t largestFrameHeight = 0;
    int32_t currentFrame = 0;  // -1 draws nothing
    int32_t imageRegistrationX = 0, imageRegistrationY = 0;
    int32_t imageWidth = 0, imageHeight = 0;
    std::vector<Frame> frames;

    int FrameCount() const { return static_cast<int>(frames.size()); }
  };

  explicit TAnimatedTexture(TStr fileName);
  ~TAnimatedTexture() override;

  void Draw(const TDrawSpec& spec) override;
  void DrawAt(float x, float y, float alpha, float scale, float angle, int flags) override;
  void CopyRect(int x, int y, const TRect* rect, const TTexturePtr& target) override;
  // The current frame's size; 0 without one.
  int GetWidth() const override;
  int GetHeight() const override;

  // The animation `animation` with its atlas, shared while held; image and
  // mask, when given, replace the description's names. Empty on failure.
  static boost::shared_ptr<TAnimatedTexture> Get(TStr animation, TStr image = TStr(), TStr mask = TStr());
  static TStr MakeCacheKey(TStr animation, TStr image, TStr mask);

  // Finds and reads the description (name, name.xml, name.anm), then applies
  // the overrides. Messages go to the log for XML problems only.
  bool Load(TStr imageOverride, TStr maskOverride);
  // Loads the atlas (with the animation's folder first, then as named). On
  // failure the reason is the first try's when its file was there and the
  // second found none, else the second's.
  bool LoadImage();

  int GetFrameCount() const { return mAnimation.FrameCount(); }
  int GetCurrentFrame() const { return mAnimation.currentFrame; }
  // Below -1 or from the frame count on: ignored. -1 hides the texture.
  void SetFrame(int frame);
  TRect GetFrameRect(int frame) const;
  struct Point {
    int32_t x = 0;
    int32_t y = 0;
  };
  // The caller passes a frame in 0..count-1; others give (0, 0).
  Point GetFrameRegistration(int frame) const;
  const Animation& GetAnimation() const { return mAnimation; }

  // The script generated when the description gives none: frames 1..count
  // at a delay of 60.
  static TStr MakeDefaultScript(int frameCount);

  // The readers of both encodings; false on a failure (logged for XML).
  bool ReadXml(TStr path);
  bool ReadAnm(TStr path);

 private:
  const Frame* CurrentFrame() const;
  void ReadXmlFrames(TXmlNode* list, bool* failed);

  Animation mAnimation;
  // Why LoadImage failed, for Get's log line.
  TStr mImageError;
};

using TAnimatedTexturePtr = boost::shared_ptr<TAnimatedTexture>;

// Asset maps load "jpg" and "png" files as textures and "xml" and "anm" files
// as animated textures (the renderer registers these when it starts).
void RegisterTextureAssetLoaders();
