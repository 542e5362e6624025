/*
 * Loads animation atlases and draws one frame of them at a time. Get first looks for a cached
 * asset under a key built from the animation, image and mask names. Otherwise it builds a texture,
 * caches it, reads the description with Load and the picture with LoadImage, and returns empty if
 * either fails. The frame index set by SetFrame drives GetWidth, GetHeight and Draw. Draw turns
 * that frame into an atlas source rectangle, a registration centre, an optional matrix and an
 * alpha, then lets the base texture draw it. RegisterTextureAssetLoaders routes file extensions to
 * TTexture::Get and to Get here.
 */
#include "engine/graphics/animatedtexture.h"

#include <algorithm>
#include <cstdint>

#include "engine/graphics/renderer.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/assetmap.h"
#include "engine/platform/log.h"

TMat3 TAnimatedTexture::Frame::Transform() const {
  // The six stored values fill the first two columns, giving the rows (m0 m1 0), (m2 m3 0) and (m4
  // m5 1).
  return TMat3(transform[0], transform[1], 0, transform[2], transform[3], 0, transform[4], transform[5], 1);
}

TAnimatedTexture::TAnimatedTexture(TStr fileName) { mAnimation.fileName = fileName; }

TAnimatedTexture::~TAnimatedTexture() = default;

TStr TAnimatedTexture::MakeCacheKey(TStr animation, TStr image, TStr mask) {
  // Empty parts still leave their separators, so Get("common:strip") uses the key
  // "common:strip::".
  return animation + ":" + image + ":" + mask;
}

TAnimatedTexturePtr TAnimatedTexture::Get(TStr animation, TStr image, TStr mask) {
  TStr key = MakeCacheKey(animation, image, mask);
  if (TAssetManager* cache = GetAssetManager()) {
    // An asset already cached under the key is returned shared rather than loaded again.
    if (TAnimatedTexturePtr found = AssetCast<TAnimatedTexture>(cache->Find(key).get())) return found;
  }
  TAnimatedTexturePtr texture(new TAnimatedTexture(animation));
  Cache(key, texture);
  // Load logs only its own XML problems, so a missing or unreadable description returns empty here
  // without a line.
  if (!texture->Load(image, mask)) {
    texture.reset();
  } else if (!texture->LoadImage()) {
    // The description was read: its picture is what failed, said once here
    // with the file's name, so a damaged atlas is not a silent gap.
    LogPrintf("Animation %s: picture %s cannot be loaded: %s", animation.CStr(), texture->mAnimation.image.CStr(),
              texture->mImageError.CStr());
    texture.reset();
  }
  return texture;
}

bool TAnimatedTexture::LoadImage() {
  TTextureData* data = GetData();
  // Set first so that a missing texture data object still leaves a reason for Get's log line.
  mImageError = "no texture data";
  if (!data) return false;
  data->SetFlag(kTextureAlpha, true);
  data->SetFlag(kTextureAlphaFollowsImage, false);
  const Animation& a = mAnimation;
  bool withMask = !a.mask.IsEmpty();
  // With folder "anims/" and image "hero.png", the first try is "anims/hero.png" and the second is
  // "hero.png".
  TStr inFolder = a.folder + a.image, maskInFolder = a.folder + a.mask;
  if (data->Load(inFolder.CStr(), withMask ? maskInFolder.CStr() : nullptr)) return true;
  mImageError = data->GetLoadError();
  // True when the first try reached a file, whether or not that file decoded.
  const bool besideFound = data->GetLoadStatus() != TDecodeStatus::kCannotOpen;
  if (data->Load(a.image.CStr(), withMask ? a.mask.CStr() : nullptr)) return true;
  // A picture beside the description that is there but will not decode is
  // the atlas meant: its decoder's reason beats the bare name's absence.
  if (!besideFound || data->GetLoadStatus() != TDecodeStatus::kCannotOpen) mImageError = data->GetLoadError();
  return false;
}

const TAnimatedTexture::Frame* TAnimatedTexture::CurrentFrame() const {
  int current = mAnimation.currentFrame;
  // Null for -1, and for every index while the frame list is empty, so callers treat both as
  // nothing to show.
  return current >= 0 && current < mAnimation.FrameCount() ? &mAnimation.frames[current] : nullptr;
}

void TAnimatedTexture::SetFrame(int frame) {
  if (frame < -1) return;
  // A frame at or past the count leaves the previous one current, while -1 is accepted and hides.
  if (frame < mAnimation.FrameCount()) mAnimation.currentFrame = frame;
}

namespace {

// Frame rectangles come from files: their edges are summed wide and held to
// a range far past any texture side, so that no edge or later difference of
// two edges overflows. Frames of real files lie well inside it.
constexpr int64_t kFrameEdgeLimit = int64_t{1} << 24;

// An edge of 2^31 - 1 + 10, summed in 64 bits, comes back as 16777216.
int FrameEdge(int64_t edge) { return static_cast<int>(std::clamp(edge, -kFrameEdgeLimit, kFrameEdgeLimit)); }

TRect FrameRect(const TAnimatedTexture::Frame& f) {
  // A frame at x 16 with width 32 spans 16 to 48 in the atlas.
  return TRect(FrameEdge(f.x), FrameEdge(f.y), FrameEdge(int64_t{f.x} + f.width), FrameEdge(int64_t{f.y} + f.height));
}

}  // namespace

TRect TAnimatedTexture::GetFrameRect(int frame) const {
  // A frame out of range gives an empty rectangle.
  if (frame < 0 || frame >= mAnimation.FrameCount()) return TRect();
  return FrameRect(mAnimation.frames[frame]);
}

TAnimatedTexture::Point TAnimatedTexture::GetFrameRegistration(int frame) const {
  // The (0, 0) returned here cannot be told apart from a frame whose point really is (0, 0).
  if (frame < 0 || frame >= mAnimation.FrameCount()) return Point{};
  const Frame& f = mAnimation.frames[frame];
  return Point{f.registrationX, f.registrationY};
}

int TAnimatedTexture::GetWidth() const {
  const Frame* f = CurrentFrame();
  // The size is 0 while the texture is hidden at -1.
  return f ? f->width : 0;
}

int TAnimatedTexture::GetHeight() const {
  const Frame* f = CurrentFrame();
  return f ? f->height : 0;
}

void TAnimatedTexture::Draw(const TDrawSpec& spec) {
  const Frame* f = CurrentFrame();
  if (!f) return;
  TDrawSpec s = spec;
  // Placed by its registration point (mirrored with the image when flipped).
  if (!(s.flags & TDrawSpec::kUseCentre)) {
    s.flags |= TDrawSpec::kUseCentre;
    s.centre = TVec2(static_cast<float>(f->registrationX), static_cast<float>(f->registrationY));
    float w = static_cast<float>(static_cast<unsigned>(GetWidth()));
    float h = static_cast<float>(static_cast<unsigned>(GetHeight()));
    // Flipping reflects the point about the frame's middle, which gives w - x. A 16-wide frame
    // with registration x 4 uses 12 when flipped, so at x 100 it spans 88 to 104.
    if (s.flags & TDrawSpec::kFlipHorizontal) s.centre.x = w * 0.5f - (s.centre.x - w * 0.5f);
    if (s.flags & TDrawSpec::kFlipVertical) s.centre.y = h * 0.5f - (s.centre.y - h * 0.5f);
  }
  // In the product, the frame's own transform comes before the caller's matrix.
  if (f->HasTransform()) s.matrix = f->Transform() * s.matrix;
  // A zero-width frame draws nothing; this check comes after the spec is built but before anything
  // reaches the base draw.
  if (f->width == 0) return;
  TRect frame = FrameRect(*f);
  if (s.flags & TDrawSpec::kUseSourceRect) {
    // A caller's source rectangle counts from the frame's corner. For the frame at (16, 0), a
    // rectangle (0, 0, 8, 8) becomes (16, 0, 24, 8), and the intersection keeps it from reaching
    // neighbouring frames.
    TRect moved(FrameEdge(int64_t{s.sourceRect.left} + f->x), FrameEdge(int64_t{s.sourceRect.top} + f->y),
                FrameEdge(int64_t{s.sourceRect.right} + f->x), FrameEdge(int64_t{s.sourceRect.bottom} + f->y));
    s.sourceRect.Intersect(moved, frame);
  } else {
    s.flags |= TDrawSpec::kUseSourceRect;
    // Without a source rectangle from the caller, the whole frame is the source.
    s.sourceRect = frame;
  }
  // The frame's alpha factor scales whatever alpha the caller asked for.
  s.alpha *= f->alpha;
  TTexture::Draw(s);
}

void TAnimatedTexture::DrawAt(float x, float y, float alpha, float scale, float angle, int flags) {
  TDrawSpec spec(TVec2(x, y), alpha, scale, flags);
  // Going through Draw means a rotated draw still gets the frame's placement, source rectangle and
  // alpha.
  spec.matrix.Rotate(angle);
  Draw(spec);
}

void TAnimatedTexture::CopyRect(int x, int y, const TRect* rect, const TTexturePtr& target) {
  TTexture::CopyRect(x, y, rect, target);
}

TStr TAnimatedTexture::MakeDefaultScript(int frameCount) {
  TStr script = "function DoAnim()\n    delay(60);\n";
  if (frameCount >= 1) {
    script += "    frames{";
    // For 3 frames this gives "frames{1,2,3};". A count of 0 or less leaves the frames line out,
    // so only the delay remains.
    for (int i = 1; i <= frameCount; ++i) script += TStr::Format(i == 1 ? "%d" : ",%d", i);
    script += "};\n";
  }
  return script + "end\n";
}

void RegisterTextureAssetLoaders() {
  TAssetLoader texture;
  texture.kind = TTexture::ClassId();
  texture.makeKey = [](TStr mapName, TStr) { return TTexture::MakeCacheKey(mapName, false, false, false); };
  texture.load = [](TStr fileName) -> TAssetPtr { return TTexture::Get(fileName, 0); };
  RegisterAssetLoader("jpg", texture);
  RegisterAssetLoader("png", texture);
  TAssetLoader animation;
  animation.kind = TAnimatedTexture::ClassId();
  // With empty image and mask this key matches Get's own key for the same name, so an asset map
  // and a direct Get share one entry.
  animation.makeKey = [](TStr mapName, TStr) { return TAnimatedTexture::MakeCacheKey(mapName, TStr(), TStr()); };
  animation.load = [](TStr fileName) -> TAssetPtr { return TAnimatedTexture::Get(fileName); };
  RegisterAssetLoader("xml", animation);
  RegisterAssetLoader("anm", animation);
}
