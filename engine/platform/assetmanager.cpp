#include "engine/platform/assetmanager.h"

#include <algorithm>
#include <vector>

#include "engine/platform/platform.h"

namespace {

// Appends the asset unless it is there already (one asset may be cached
// under several keys: a map's name and its loader's own key).
void AddOnce(std::vector<TAssetPtr>* live, TAssetPtr asset) {
  if (std::find(live->begin(), live->end(), asset) == live->end()) live->push_back(std::move(asset));
}

}  // namespace

TAssetPtr TAssetManager::Find(TStr key) { return mAssets[key].lock(); }

void TAssetManager::Add(TStr key, const TAssetPtr& asset) { mAssets[key] = asset; }

void TAssetManager::Remove(TStr key) { mAssets.erase(key); }

void TAssetManager::ReleaseAll() {
  // Hold the live ones while they run: a release may drop other assets.
  std::vector<TAssetPtr> live;
  for (auto it = mAssets.begin(); it != mAssets.end();) {
    TAssetPtr asset = it->second.lock();
    if (!asset) {
      it = mAssets.erase(it);
      continue;
    }
    AddOnce(&live, asset);
    ++it;
  }
  for (const TAssetPtr& asset : live) asset->Release();
}

void TAssetManager::RestoreAll() {
  std::vector<TAssetPtr> live;
  for (const auto& entry : mAssets) {
    if (TAssetPtr asset = entry.second.lock()) AddOnce(&live, asset);
  }
  for (const TAssetPtr& asset : live) asset->Restore();
}

TAssetManager* GetAssetManager() {
  TPlatform* platform = TPlatform::GetInstance();
  return platform ? platform->GetAssetManager() : nullptr;
}
