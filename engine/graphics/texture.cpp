/*
 * Implements the texture asset and its cached factories. Get, GetWithMask and GetPlainSurface
 * build a cache key from the name and options, then go through FindOrLoad. On a hit it returns the
 * shared texture; on a miss it makes and registers a new texture, lets a setup step set flags on
 * its device data, and loads the picture, returning empty if the load fails. Blank textures from
 * Create are registered under an address-based name, and the destructor removes that entry when
 * the data has no file name. Draw turns the image or source rect into a centred quad with UVs over
 * the surface, and CopyRect blits a clamped rect.
 */
#include "engine/graphics/texture.h"

#include <algorithm>
#include <cinttypes>
#include <utility>

#include "engine/graphics/display/dxtexturedata.h"
#include "engine/graphics/display/platformlinks.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/assetmap.h"
#include "engine/platform/log.h"

namespace {

// Without an asset manager nothing is ever found and Cache stores nothing, so every factory call
// then makes a new texture.
TTexturePtr Cached(TStr key) {
  TAssetManager* cache = GetAssetManager();
  return cache ? AssetCast<TTexture>(cache->Find(key).get()) : TTexturePtr();
}

TRenderer* Renderer() { return TRenderer::Existing(); }

// The key of a texture asked for with its alpha off: ":o" before the
// closing ":tex" of its MakeCacheKey key.
TStr OpaqueKey(const TStr& key) { return key.SubStr(0, key.Length() - 4) + ":o:tex"; }

}  // namespace

// Without a platform record mData stays null. Every member checks for that, so such a texture
// reports 0 x 0, draws nothing, and makes FindOrLoad and Create return empty.
TTexture::TTexture() {
  TPlatformRecord* record = PlatformRecord();
  if (record) mData.reset(record->CreateTextureData());
}

// Only textures whose data is missing or has no file name (blank ones) remove an entry here, and
// only the one under MakeUniqueName(this).
TTexture::~TTexture() {
  if (!mData || mData->mFileName.IsEmpty()) {
    if (TAssetManager* cache = GetAssetManager()) cache->Remove(MakeUniqueName(this));
  }
  mData.reset();
}

// Only the device surface goes; sizes and flags stay in mData, so Restore can make the surface
// again.
void TTexture::Release() {
  if (mData) mData->ReleaseSurface();
}

void TTexture::Restore() {
  if (mData) mData->Restore();
}

void TTexture::Cache(TStr key, const TAssetPtr& asset) {
  if (TAssetManager* cache = GetAssetManager()) cache->Add(key, asset);
}

// The texture is registered before any flag or load touches its data.
TTexturePtr TTexture::CreateNamed(TStr name) {
  TTexturePtr texture(new TTexture);
  if (name.IsEmpty()) name = MakeUniqueName(texture.get());
  Cache(name, texture);
  return texture;
}

// The texture cached under `key`, or a new one cached there whose data
// `setUp` prepares and which then loads `name` with `mask`; empty when that
// load fails.
template <class SetUp>
TTexturePtr TTexture::FindOrLoad(TStr key, TStr name, const TStr& mask, SetUp setUp) {
  // A hit skips setUp and the load, so every caller with the same key shares the first texture and
  // its flags.
  if (TTexturePtr found = Cached(key)) return found;
  TTexturePtr texture = CreateNamed(key);
  TTextureData* data = texture->GetData();
  if (!data) return TTexturePtr();
  setUp(data);
  // An empty mask becomes a null pointer, which asks Load for the picture alone.
  if (!data->Load(name.CStr(), mask.IsEmpty() ? nullptr : mask.CStr())) {
    // Said once here, so a damaged or missing picture is not a silent gap.
    LogPrintf("Picture %s cannot be loaded: %s", name.CStr(), data->GetLoadError().CStr());
    // This drops the only reference the caller would get, so the result is empty.
    texture.reset();
  }
  return texture;
}

TTexturePtr TTexture::Get(TStr name, int flags) {
  // For example, ("images\\bg.png", kAlphaOn | kMipmap) gives "images/bg.png:a:m:tex", while
  // kAlphaOff alone turns "a.png:tex" into "a.png:o:tex". With both alpha flags set the masked
  // value is not kAlphaOff, so the key keeps ":a".
  TStr key = MakeCacheKey(name, (flags & kAlphaOn) != 0, (flags & kMipmap) != 0, false);
  // "Alpha off" has an entry of its own: sharing the one of "the image
  // decides" would hand an opaque request a texture with the image's alpha.
  if ((flags & (kAlphaOn | kAlphaOff)) == kAlphaOff) key = OpaqueKey(key);
  return FindOrLoad(key, name, TStr(), [flags](TTextureData* data) {
    // kAlphaOn is tested first, so it wins when both alpha flags are set; with neither, the loaded
    // image decides.
    if (flags & kAlphaOn)
      data->SetFlag(kTextureAlpha, true);
    else if (flags & kAlphaOff)
      data->SetFlag(kTextureAlpha, false);
    else
      data->SetFlag(kTextureAlphaFollowsImage, true);
    data->SetFlag(kTextureMipmap, (flags & kMipmap) != 0);
  });
}

TTexturePtr TTexture::GetWithMask(TStr name, TStr mask, bool mipmap) {
  // Mask textures always get alpha. Their key joins name and mask as given, so backslashes stay:
  // ("x\\a.jpg", "m\\a.png", mipmap) gives "x\\a.jpg:m\\a.png:m:tex".
  return FindOrLoad(MakeMaskCacheKey(name, mask, mipmap, false), name, mask, [mipmap](TTextureData* data) {
    data->SetFlag(kTextureAlpha, true);
    data->SetFlag(kTextureMipmap, mipmap);
  });
}

TTexturePtr TTexture::GetPlainSurface(TStr name) {
  // Plain surfaces get no mipmap flag, and their ":s" key keeps them apart from a Get of the same
  // file.
  return FindOrLoad(MakeCacheKey(name, false, false, true), name, TStr(), [](TTextureData* data) {
    data->SetFlag(kTexturePlainSurface, true);
    data->SetFlag(kTextureAlphaFollowsImage, true);
  });
}

TTexturePtr TTexture::Create(int width, int height, bool alpha) {
  TTexturePtr texture = CreateNamed(TStr());
  TTextureData* data = texture->GetData();
  // The texture is registered before this check, so on a negative size it is made and dropped
  // again.
  if (!data || width < 0 || height < 0) return TTexturePtr();
  data->SetFlag(kTextureAlpha, alpha);
  data->SetFlag(kTextureBlank, true);
  if (!data->CreateSurface(static_cast<unsigned>(width), static_cast<unsigned>(height), true)) texture.reset();
  return texture;
}

TStr TTexture::MakeCacheKey(TStr name, bool alpha, bool mipmap, bool plain) {
  // Backslashes become slashes so that both spellings of a path share one entry. Suffixes always
  // come in the order :a, :m, :s, then :tex.
  name.Replace("\\", "/", TStr::kReplaceAll);
  if (alpha) name += ":a";
  if (mipmap) name += ":m";
  if (plain) name += ":s";
  return name + ":tex";
}

TStr TTexture::MakeMaskCacheKey(TStr name, TStr mask, bool mipmap, bool plain) {
  TStr key = name + ":" + mask;
  if (mipmap) key += ":m";
  if (plain) key += ":s";
  return key + ":tex";
}

TStr TTexture::MakeUniqueName(const TTexture* texture) {
  // The address at its full width: shorter forms collide on 64-bit machines.
  return TStr::Format("%" PRIxPTR ":tex:r", reinterpret_cast<uintptr_t>(texture));
}

int TTexture::GetWidth() const { return mData ? static_cast<int>(mData->mWidth) : 0; }

int TTexture::GetHeight() const { return mData ? static_cast<int>(mData->mHeight) : 0; }

// Each side is image + 2 x offset, rounded up to even by adding 1 and clearing bit 0. For example,
// 33 wide with offset 3 gives 39 + 1 = 40 → 40, and 20 high gives 21 → 20.
TTexture::Size TTexture::GetPaddedSize() const {
  if (!mData) return Size{};
  int width = static_cast<int>(mData->mWidth) + 2 * mData->mOffsetX + 1;
  int height = static_cast<int>(mData->mHeight) + 2 * mData->mOffsetY + 1;
  return Size{width & ~1, height & ~1};
}

bool TTexture::IsPlainSurface() const { return mData && mData->HasFlag(kTexturePlainSurface); }

bool TTexture::HasAlpha() const { return mData && mData->HasFlag(kTextureAlpha); }

bool TTexture::Lock(uint8_t** pixels, unsigned* pitch) { return mData && mData->Lock(pixels, pitch); }

void TTexture::Unlock() {
  if (mData) mData->Unlock();
}

void TTexture::Draw(const TDrawSpec& spec) {
  TRenderer* renderer = Renderer();
  // Plain surfaces are never drawn, even inside a 2D block.
  if (!mData || !renderer || !renderer->IsIn2d() || IsPlainSurface()) return;
  // No surface (never made, failed, or released with the device): nothing
  // to show. The sizes alone may still be set for a later restore.
  if (!SurfaceOf(this)) return;
  // By default the quad covers the image size, not the larger surface.
  TRect source = (spec.flags & TDrawSpec::kUseSourceRect)
                     ? spec.sourceRect
                     : TRect(0, 0, static_cast<int>(mData->mWidth), static_cast<int>(mData->mHeight));
  float w = static_cast<float>(source.Width()), h = static_cast<float>(source.Height());
  // Without kUseCentre the quad is centred on the spec position. A 64 x 64 image at (100, 100)
  // spans -32..32 around it, covering pixels 68 to 131.
  TVec2 offset = (spec.flags & TDrawSpec::kUseCentre) ? -spec.centre : TVec2(-w / 2, -h / 2);
  TVec2 corners[4] = {offset, offset + TVec2(w, 0), offset + TVec2(w, h), offset + TVec2(0, h)};
  // Only the corner positions swap while the UVs stay, so the image mirrors; both flips together
  // turn it half a turn about its centre.
  if (spec.flags & TDrawSpec::kFlipVertical) {
    std::swap(corners[0].y, corners[2].y);
    std::swap(corners[1].y, corners[3].y);
  }
  if (spec.flags & TDrawSpec::kFlipHorizontal) {
    std::swap(corners[0].x, corners[1].x);
    std::swap(corners[2].x, corners[3].x);
  }
  // UVs divide by the surface size, because the image sits in a surface that may be larger. Source
  // columns 10..20 in a 128-wide surface give u from 10/128 to 20/128.
  float sw = static_cast<float>(mData->mSurfaceWidth), sh = static_cast<float>(mData->mSurfaceHeight);
  TVec2 uv[2] = {TVec2(static_cast<float>(source.left) / sw, static_cast<float>(source.top) / sh),
                 TVec2(static_cast<float>(source.right) / sw, static_cast<float>(source.bottom) / sh)};
  TVertex vertices[4];
  BuildQuadVertices(TVec2(), vertices, corners, uv, spec, spec.alpha, spec.colour);
  renderer->SetTexture(AssetCast<TTexture>(this));
  // A named blend mode is left selected, so later draws that inherit the blend use it too.
  if (spec.blendMode != TDrawSpec::kInheritBlend) renderer->SetBlendMode(spec.blendMode);
  renderer->DrawVertices(6, TVertexSet::InitKind2(vertices, 4));
}

void TTexture::DrawAt(float x, float y, float alpha, float scale, float angle, int flags) {
  TRenderer* renderer = Renderer();
  // DrawAt repeats Draw's checks so that it can return before building a spec. The angle is
  // applied to the spec's matrix.
  if (!mData || !renderer || !renderer->IsIn2d()) return;
  TDrawSpec spec(TVec2(x, y), alpha, scale, flags);
  spec.matrix.Rotate(angle);
  Draw(spec);
}

void TTexture::CopyRect(int x, int y, const TRect* rect, const TTexturePtr& target) {
  TRenderer* renderer = Renderer();
  // Copies are refused only while the renderer draws; with no renderer they go ahead.
  if (!mData || (renderer && renderer->IsDrawing())) return;
  if (!rect) {
    mData->BltTo(x, y, nullptr, target);
    return;
  }
  // The image's own size, also for an animation (whose sizes are a frame's).
  TRect r(std::max(rect->left, 0), std::max(rect->top, 0), std::min(rect->right, static_cast<int>(mData->mWidth)),
          std::min(rect->bottom, static_cast<int>(mData->mHeight)));
  mData->BltTo(x, y, &r, target);
}
