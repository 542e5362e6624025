#include "engine/graphics/model.h"

#include <cstring>

#include "engine/platform/assetmanager.h"
#include "engine/platform/assetmap.h"
#include "engine/platform/byteorder.h"
#include "engine/platform/files/file.h"
#include "engine/platform/log.h"

namespace {

// Reads `count` bytes into a zeroed buffer: what a short file lacks reads
// as zeros.
std::vector<uint8_t> ReadZeroed(TFile& file, size_t count) {
  std::vector<uint8_t> bytes(count, 0);
  if (count > 0) file.Read(bytes.data(), static_cast<int>(count));
  return bytes;
}

float Thousandths(const uint8_t* p) { return static_cast<int16_t>(ReadLe16(p)) / 1000.0f; }

}  // namespace

TModel::TModel() = default;

TModel::~TModel() = default;

void TModel::Restore() {
  if (!mMesh) return;
  TStr path = mMesh->path;  // Init frees the mesh that holds it
  Init(path);
}

TModelPtr TModel::Get(TStr name) {
  TAssetManager* cache = GetAssetManager();
  if (cache) {
    if (TModelPtr found = AssetCast<TModel>(cache->Find(name).get())) return found;
  }
  TModelPtr model(new TModel);
  if (!model->Init(name)) return TModelPtr();
  if (cache) cache->Add(name, model);
  return model;
}

bool TModel::Init(TStr path) {
  // 1-3: the old mesh goes; the name and the file must do.
  mMesh.reset();
  if (path.Find(".mesh") < 0) return false;
  TFile file;
  if (!file.Open(path, kFileReadBinary)) {
    LogPrintf("TModel::Init: Failed to load %s", path.CStr());
    return false;
  }
  // 4: the magic.
  mMesh = std::make_unique<TMesh>();
  std::vector<uint8_t> magic = ReadZeroed(file, 4);
  if (std::memcmp(magic.data(), "TRIS", 4) != 0) return false;
  // 5-6: the counts, the vertices and the indices. The counts are 16-bit,
  // so nothing read here can be large.
  std::vector<uint8_t> counts = ReadZeroed(file, 4);
  size_t vertexCount = ReadLe16(counts.data()), indexCount = 3u * ReadLe16(counts.data() + 2);
  std::vector<uint8_t> vertices = ReadZeroed(file, vertexCount * 16);
  std::vector<uint8_t> indices = ReadZeroed(file, indexCount * 2);
  file.Close();
  TMesh& mesh = *mMesh;
  mesh.vertices.resize(vertexCount);
  for (size_t i = 0; i < vertexCount; ++i) {
    const uint8_t* p = vertices.data() + i * 16;
    TMeshVertex& v = mesh.vertices[i];
    v.position = TVec3(Thousandths(p), Thousandths(p + 2), Thousandths(p + 4));
    v.normal = TVec3(Thousandths(p + 6), Thousandths(p + 8), Thousandths(p + 10));
    v.uv = TVec2(Thousandths(p + 12), Thousandths(p + 14));
  }
  // Every index must name a vertex: the drawing reads vertices through them.
  mesh.indices.resize(indexCount);
  for (size_t i = 0; i < indexCount; ++i) {
    uint16_t index = ReadLe16(indices.data() + i * 2);
    if (index >= vertexCount) {
      LogPrintf("TModel::Init: Index %u past the %u vertices of %s", static_cast<unsigned>(index),
                static_cast<unsigned>(vertexCount), path.CStr());
      mMesh.reset();
      return false;
    }
    mesh.indices[i] = index;
  }
  // 7.
  mesh.path = path;
  return true;
}

void RegisterMeshAssetLoader() {
  TAssetLoader mesh;
  mesh.kind = TModel::ClassId();
  mesh.makeKey = [](TStr mapName, TStr) { return mapName; };
  mesh.load = [](TStr fileName) -> TAssetPtr { return TModel::Get(fileName); };
  RegisterAssetLoader("mesh", mesh);
}
