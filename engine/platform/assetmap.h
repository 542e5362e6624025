// A named set of assets held strongly, with a loader that finds an asset
// file by name (probing the standard extensions) and picks the asset kind
// from the extension. The kinds register their loaders by extension when
// their layers start (textures "jpg"/"png", animations "xml"/"anm", sounds
// "ogg"/"spx", scripts "lua", meshes "mesh").
#pragma once

#include <boost/shared_ptr.hpp>

#include <functional>
#include <map>

#include "engine/platform/asset.h"
#include "engine/platform/str.h"

class TTexture;

// How one kind of asset is found in the cache and loaded.
struct TAssetLoader {
  // A cached asset is taken only when it is of this kind.
  TClassId kind = nullptr;
  // The cache key from the map name (parameters included) and the
  // parameters (from the '?', or empty).
  std::function<TStr(TStr mapName, TStr parameters)> makeKey;
  // Loads the file (name with its parameters); empty on failure.
  std::function<TAssetPtr(TStr fileName)> load;
};

// Extensions are compared exactly, case included.
void RegisterAssetLoader(TStr extension, const TAssetLoader& loader);
void UnregisterAssetLoader(TStr extension);

// "%s;%d;%d": the name, 0, and the number after "group=" in the parameters
// (0 without one). The sound kind's cache key.
TStr MakeAssetKey(TStr name, TStr parameters);

class TAssetMap {
 public:
  TAssetMap() = default;
  virtual ~TAssetMap() = default;
  TAssetMap(const TAssetMap&) = delete;
  TAssetMap& operator=(const TAssetMap&) = delete;

  // Stores `asset` under the name, or (without one) finds and loads the file;
  // failures are logged unless `quiet`.
  void AddAsset(TStr name, const TAssetPtr& asset = TAssetPtr(), bool quiet = false);
  // A name not held is entered with an empty reference.
  bool HasAsset(TStr name);
  // The asset held under the name (loaded first when autoLoad is set), or
  // empty with a log line.
  TAssetPtr GetTextureAsset(TStr name);
  template <class T = TTexture>
  boost::shared_ptr<T> GetTexture(TStr name) {
    return AssetCast<T>(GetTextureAsset(name).get());
  }
  // The asset held under the name, whatever its kind.
  TAssetPtr GetAsset(TStr name) const;
  int Count() const { return static_cast<int>(mAssets.size()); }

  bool autoLoad = false;

 private:
  std::map<TStr, TAssetPtr> mAssets;
};
