// TModel: the mesh asset. A triangle mesh read from a ".mesh" file (magic
// "TRIS"): per vertex a position, a normal and a texture coordinate, and a
// 16-bit index list, for the renderer's indexed 3D drawing. Models are
// shared through the asset cache by file name and read again from their
// file when the display comes back after a loss.
//
// The file, little-endian: "TRIS", vertex count (u16), triangle count (u16),
// then per vertex eight s16 values (position x y z, normal x y z, u v), each
// in thousandths, then three u16 vertex indices per triangle.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/platform/asset.h"
#include "engine/platform/str.h"
#include "engine/platform/vec.h"

struct TMeshVertex {
  TVec3 position;
  TVec3 normal;
  TVec2 uv;
};

struct TMesh {
  std::vector<TMeshVertex> vertices;
  std::vector<uint16_t> indices;  // three per triangle, each below the vertex count
  TStr path;                      // the file it was read from

  int VertexCount() const { return static_cast<int>(vertices.size()); }
  int IndexCount() const { return static_cast<int>(indices.size()); }
};

class TModel;
using TModelPtr = boost::shared_ptr<TModel>;

class TModel : public TAsset {
  QX_CLASS(TModel, TAsset)

 public:
  TModel();
  ~TModel() override;

  // A mesh holds no video memory: nothing to release, and a restore reads
  // the file again.
  void Restore() override;

  // The live model cached under the name, else a new one read from the file
  // and cached; empty when it cannot be read.
  static TModelPtr Get(TStr name);
  // Reads the file; true on success. Names without ".mesh" and files
  // without the magic are refused quietly; a missing file, and indices past
  // the vertices, are logged.
  bool Init(TStr path);
  // Null until a file was read.
  const TMesh* GetMesh() const { return mMesh.get(); }

 private:
  std::unique_ptr<TMesh> mMesh;
};

// Asset maps load "mesh" files as models (the renderer registers this when
// it starts).
void RegisterMeshAssetLoader();
