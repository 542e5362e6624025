// Shared resources (textures, animated textures, sounds, compiled scripts,
// meshes) are assets: held by shared pointers, cached weakly by key, told to
// release and restore their device resources around a display rebuild.
#pragma once

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include "engine/platform/classid.h"

class TAsset : public boost::enable_shared_from_this<TAsset> {
  QX_ROOT_CLASS(TAsset)

 public:
  TAsset() = default;
  virtual ~TAsset() = default;
  TAsset(const TAsset&) = delete;
  TAsset& operator=(const TAsset&) = delete;

  // Frees device resources before the display is rebuilt.
  virtual void Release() {}
  // Rebuilds what Release freed.
  virtual void Restore() {}
};

using TAssetPtr = boost::shared_ptr<TAsset>;

// `asset` as a shared T when it is one, sharing ownership with the pointers
// that already hold it; empty for null, another kind, or an asset no shared
// pointer holds.
template <class T>
boost::shared_ptr<T> AssetCast(TAsset* asset) {
  if (asset == nullptr || !asset->IsKindOf(T::ClassId())) return boost::shared_ptr<T>();
  return boost::static_pointer_cast<T>(asset->weak_from_this().lock());
}
