// ".mesh" files read as models: every mesh read must hold only indices that
// name one of its vertices, and every vertex must be readable.
#include <cstdint>
#include <cstdlib>

#include "engine/graphics/model.h"
#include "fuzz/fuzzutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  const char* name = "fuzz/model.mesh";
  fuzz::MapInput(name, data, size);
  TModel model;
  if (!model.Init(name)) return 0;
  const TMesh* mesh = model.GetMesh();
  if (mesh == nullptr || mesh->IndexCount() % 3 != 0) std::abort();
  float sum = 0;
  for (uint16_t index : mesh->indices) {
    if (index >= mesh->vertices.size()) std::abort();
    const TMeshVertex& v = mesh->vertices[index];
    sum += v.position.x + v.normal.y + v.uv.x;
  }
  fuzz::Keep(sum);
  // A restore reads the same file again, to the same mesh.
  const int vertices = mesh->VertexCount(), indices = mesh->IndexCount();
  model.Restore();
  mesh = model.GetMesh();
  if (mesh == nullptr || mesh->VertexCount() != vertices || mesh->IndexCount() != indices) std::abort();
  return 0;
}
