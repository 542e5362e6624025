#include "engine/platform/assetmanager.h"

#include <vector>

#include "engine/platform/platform.h"

TAssetPtr TAssetManager::Find(TStr key) const {
  auto it = mAssets.find(key);
  return it == mAssets.end() ? TAssetPtr() : it->second.lock();
}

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
    live.push_back(asset);
    ++it;
  }
  for (const TAssetPtr& asset : live) asset->Release();
}

void TAssetManager::RestoreAll() {
  std::vector<TAssetPtr> live;
  for (const auto& entry : mAssets) {
    if (TAssetPtr asset = entry.second.lock()) live.push_back(asset);
  }
  for (const TAssetPtr& asset : live) asset->Restore();
}

TAssetManager* GetAssetManager() {
  TPlatform* platform = TPlatform::GetInstance();
  return platform ? platform->GetAssetManager() : nullptr;
}
