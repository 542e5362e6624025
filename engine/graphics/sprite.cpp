/*
 * Sprites form a tree. Each sprite keeps a layer, its own draw spec, an optional texture and a
 * list of children that SortChildren keeps in ascending layer order. Drawing combines each spec
 * with its parent's, draws children of negative layer first, then the texture, then the rest, with
 * depth bounding how many levels are visited. A file-wide living count is published to the
 * settings for the debug overlay. HitTest first checks the bounding rectangle, then draws the tree
 * into a shared 4 x 4 target, made on demand and dropped with the last sprite, so the point lands
 * on pixel (1, 1) and its alpha decides.
 */
#include "engine/graphics/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/platform/settings.h"
#include "engine/platform/str.h"

namespace {

int gLivingSprites = 0;
TTexturePtr gHitTestTarget;

// The debug overlay reads the count from the settings.
void PublishSpriteCount() { SetConfig("current_sprite_count", TStr::Format("%d", gLivingSprites)); }

}  // namespace

// Left and top lie far beyond right and bottom, so the bounds check in HitTest fails for every
// point.
const TRect TSprite::kNoRect(10000000, 10000000, -10000000, -10000000);

TSprite::TSprite(int layer) : mLayer(layer) {
  ++gLivingSprites;
  PublishSpriteCount();
}

TSprite::~TSprite() {
  // Children may outlive this sprite through other references, so their parent pointers are
  // cleared first.
  for (const TSpritePtr& child : mChildren) child->mParent = nullptr;
  mChildren.clear();
  // When the last sprite dies, the shared hit-test target is released.
  if (--gLivingSprites == 0) gHitTestTarget.reset();
  PublishSpriteCount();
}

TSpritePtr TSprite::Create(int layer, const TTexturePtr& texture) {
  TSpritePtr sprite(new TSprite(layer));
  if (texture) sprite->SetTexture(texture);
  return sprite;
}

int TSprite::GetLivingCount() { return gLivingSprites; }

TTexturePtr TSprite::GetHitTestTarget() { return gHitTestTarget; }

TTexturePtr TSprite::GetTexture() const { return mTexture; }

void TSprite::SetTexture(const TTexturePtr& texture) { mTexture = texture; }

void TSprite::SortChildren() {
  mChildren.sort([](const TSpritePtr& a, const TSpritePtr& b) { return a->mLayer < b->mLayer; });
}

void TSprite::SetLayer(int layer) {
  if (layer == mLayer) return;
  mLayer = layer;
  // The parent's list must stay sorted, because the draw loops rely on negative layers coming
  // first.
  if (mParent) mParent->SortChildren();
}

void TSprite::AddChild(const TSpritePtr& given) {
  // A copy: `given` may be the old parent's list entry, which goes first.
  TSpritePtr child = given;
  // Null, or already a child of this sprite, means there is nothing to do.
  if (!child || child->mParent == this) return;
  if (child->mParent) child->mParent->RemoveChild(child);
  mChildren.push_back(child);
  SortChildren();
  child->mParent = this;
}

bool TSprite::RemoveChild(const TSpritePtr& child) {
  auto found = std::find(mChildren.begin(), mChildren.end(), child);
  if (found == mChildren.end()) return false;
  // Cleared before the entry goes: the entry may hold the last reference.
  child->mParent = nullptr;
  mChildren.erase(found);
  return true;
}

void TSprite::DrawChildrenBelow(const TDrawSpec& combined, int depth) {
  // Each level passes depth - 1, so a negative depth never reaches 0 and the whole tree is drawn.
  if (depth == 0) return;
  // The list is sorted, so the loop stops at the first layer of 0 or more.
  for (auto it = mChildren.begin(); it != mChildren.end() && (*it)->mLayer < 0;) {
    // Held while drawn: a draw may take the child out of the list.
    TSpritePtr child = *it++;
    child->Draw(combined, depth - 1);
  }
}

void TSprite::DrawChildrenAbove(const TDrawSpec& combined, int depth) {
  if (depth == 0) return;
  auto it = mChildren.begin();
  while (it != mChildren.end() && (*it)->mLayer < 0) ++it;
  while (it != mChildren.end()) {
    TSpritePtr child = *it++;
    child->Draw(combined, depth - 1);
  }
}

void TSprite::Draw(const TDrawSpec& parent, int depth) {
  if (!mVisible) return;
  TDrawSpec combined;
  mSpec.Combine(parent, combined);
  DrawChildrenBelow(combined, depth);
  if (mTexture) mTexture->Draw(combined);
  DrawChildrenAbove(combined, depth);
}

TRect TSprite::GetRect(const TDrawSpec& parent, int depth) {
  TDrawSpec combined;
  mSpec.Combine(parent, combined);
  TRect rect = kNoRect;
  if (mTexture) {
    float width, height;
    if (combined.flags & TDrawSpec::kUseSourceRect) {
      width = static_cast<float>(combined.sourceRect.Width());
      height = static_cast<float>(combined.sourceRect.Height());
    } else {
      width = static_cast<float>(mTexture->GetWidth());
      height = static_cast<float>(mTexture->GetHeight());
    }
    // Without a centre, the texture is centred: a 64 x 32 texture gives the corner (-32, -16) and
    // the opposite corner (32, 16).
    TVec2 corner = (mSpec.flags & TDrawSpec::kUseCentre) ? TVec2(-mSpec.centre.x, -mSpec.centre.y)
                                                         : TVec2(-width * 0.5f, -height * 0.5f);
    const TVec2 corners[4] = {corner, TVec2(corner.x + width, corner.y), TVec2(corner.x, corner.y + height),
                              TVec2(corner.x + width, corner.y + height)};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
      TVec2 p = corners[i] * combined.matrix;
      // The first corner seeds all four bounds.
      minX = i ? std::min(minX, p.x) : p.x;
      minY = i ? std::min(minY, p.y) : p.y;
      maxX = i ? std::max(maxX, p.x) : p.x;
      maxY = i ? std::max(maxY, p.y) : p.y;
    }
    // The casts truncate toward zero.
    rect = TRect(static_cast<int>(minX), static_cast<int>(minY), static_cast<int>(maxX), static_cast<int>(maxY));
  }
  if (depth != 0) {
    for (const TSpritePtr& child : mChildren) rect.Union(rect, child->GetRect(combined, depth - 1));
  }
  return rect;
}

bool TSprite::HitTest(int x, int y, const TDrawSpec& parent, int alphaThreshold, int depth) {
  // 1-4: the cheap tests.
  if (!mTexture && !IsEnabled("hittestchildren")) return false;
  if (!mVisible) return false;
  TRect rect = GetRect(parent, depth);
  // Right and bottom are exclusive.
  if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) return false;
  // A negative threshold asks only for the rectangle test.
  if (alphaThreshold < 0) return true;
  // 5-8: the tree drawn in the alpha pass so that the point lands on pixel
  // (1, 1) of the shared target.
  TRenderer* renderer = TRenderer::Existing();
  if (!renderer) return false;
  if (!gHitTestTarget) gHitTestTarget = TTexture::Create(4, 4, true);
  TTexturePtr target = gHitTestTarget;  // held: drawing may end the last sprite
  if (!target) return false;
  if (!renderer->BeginRenderTarget(target, 4)) return false;
  // Pixel (1, 1) is cleared to zero alpha first, so a point the tree does not cover reads 0.
  renderer->FillRect(TRect(1, 1, 2, 2), TColor{0, 0, 0, 0});
  bool in2d = renderer->Begin2d();
  TDrawSpec shifted = parent;
  // Moving by (1 - x, 1 - y) puts the point on (1, 1). For example, the point (50, 20) moves by
  // (-49, -19).
  shifted.MoveBy(TVec2(static_cast<float>(1 - x), static_cast<float>(1 - y)));
  Draw(shifted, depth);
  // End2d is called only if Begin2d actually opened.
  if (in2d) renderer->End2d();
  renderer->EndRenderTarget();
  // 9: the drawn alpha against the threshold; 16-bit targets keep only four
  // bits of alpha, so the top thresholds are lowered to what they can hold.
  uint8_t* pixels = nullptr;
  unsigned pitch = 0;
  if (!target->Lock(&pixels, &pitch)) return false;
  // A threshold of 250 becomes 250 & ~15 = 240.
  if (renderer->GetHint("16bitmode").ToInt() != 0 && alphaThreshold > 240) alphaThreshold &= ~15;
  uint32_t pixel;
  std::memcpy(&pixel, pixels + (static_cast<size_t>(pitch) + 1) * 4, 4);
  // The top byte of the 32-bit pixel is compared as alpha.
  bool hit = static_cast<int>(pixel >> 24) >= alphaThreshold;
  target->Unlock();
  return hit;
}
