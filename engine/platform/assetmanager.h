// The asset cache: key -> weak reference. A second request for a resource
// finds the live object; an asset nobody holds is freed at once, and its
// entry counts as absent.
#pragma once

#include <boost/weak_ptr.hpp>

#include <map>

#include "engine/platform/asset.h"
#include "engine/platform/str.h"

class TAssetManager {
 public:
  TAssetManager() = default;
  virtual ~TAssetManager() = default;
  TAssetManager(const TAssetManager&) = delete;
  TAssetManager& operator=(const TAssetManager&) = delete;

  // The live asset under the key, or empty when it is absent or has died. An
  // absent key is entered with an empty reference.
  TAssetPtr Find(TStr key);
  // Stores a weak reference, replacing what was there.
  void Add(TStr key, const TAssetPtr& asset);
  void Remove(TStr key);
  // Erases dead entries and tells every live asset to release, in key order.
  // An asset cached under several keys is told once.
  void ReleaseAll();
  // Tells every live asset to restore, in key order, each once.
  void RestoreAll();
  // Entries, dead ones included.
  int Count() const { return static_cast<int>(mAssets.size()); }

 private:
  std::map<TStr, boost::weak_ptr<TAsset>> mAssets;
};

// The platform's cache, or null when no platform exists.
TAssetManager* GetAssetManager();
