/*
 * Tests how TModel reads ".mesh" files and how it is cached. Files are written under "common:" and
 * loaded through TModel::Get or an asset map. The checks cover the values decoded from the bytes
 * and the cases that are refused. Each test also checks the exact log lines. Further tests cover
 * sharing through the asset cache, which model takes a cache entry, and a fresh read of the file
 * after a surface loss during drawing.
 */
#include "engine/graphics/model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/meshwriter_testutil.h"
#include "engine/graphics/texturetest_testutil.h"
#include "engine/platform/assetmap.h"

using displaytest::FrontEndTest;
using meshtest::MeshWriter;
using meshtest::Square;

namespace {

// Returns the log lines gathered so far and clears the log, so each check sees only the lines
// written since the previous call.
class ModelTest : public FrontEndTest {
 protected:
  std::vector<std::string> Lines() {
    std::vector<std::string> lines = scenario().LogLines();
    scenario().ClearLog();
    return lines;
  }
};

// Each s16 is divided by 1000, so 1500 gives 1.5, 32767 gives 32.767 and -32768 gives -32.768. A
// triangle count of 1 gives three indices, kept as written. A good load logs nothing.
TEST_F(ModelTest, VerticesAreReadInThousandthsAndIndicesAsGiven) {
  WriteFile("one.mesh", MeshWriter()
                            .Magic()
                            .U16(2)
                            .U16(1)
                            .Vertex({1500, -1000, 1, 32767, -32768, 0, 250, -250})
                            .Vertex({0, 0, 0, 0, 0, 0, 0, 0})
                            .U16(1)
                            .U16(0)
                            .U16(1)
                            .Bytes());
  TModelPtr model = TModel::Get("common:one.mesh");
  ASSERT_TRUE(model);
  const TMesh* mesh = model->GetMesh();
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->VertexCount(), 2);
  const TMeshVertex& v = mesh->vertices[0];
  EXPECT_FLOAT_EQ(v.position.x, 1.5f);
  EXPECT_FLOAT_EQ(v.position.y, -1.0f);
  EXPECT_FLOAT_EQ(v.position.z, 0.001f);
  EXPECT_FLOAT_EQ(v.normal.x, 32.767f);
  EXPECT_FLOAT_EQ(v.normal.y, -32.768f);
  EXPECT_FLOAT_EQ(v.normal.z, 0.0f);
  EXPECT_FLOAT_EQ(v.uv.x, 0.25f);
  EXPECT_FLOAT_EQ(v.uv.y, -0.25f);
  EXPECT_EQ(mesh->indices, (std::vector<uint16_t>{1, 0, 1}));
  EXPECT_EQ(mesh->path, TStr("common:one.mesh"));
  EXPECT_TRUE(Lines().empty());
}

TEST_F(ModelTest, WhatLoadsAndWhatIsRefused) {
  struct Case {
    const char* what;
    const char* file;  // written under common:, unless null
    std::string bytes;
    const char* name;
    bool loads;
    int vertices, indices;
    const char* line;  // the log line, or null for none
  };
  std::string square = Square();
  // Refusals before the index check log nothing: "TR" is read as "TR" plus two zero bytes and
  // fails the magic, and "square.bin" is turned away by name before any open. The index bound is
  // strict: with 3 vertices, index 2 loads and index 3 fails.
  const Case cases[] = {
      {"a square", "square.mesh", square, "common:square.mesh", true, 4, 6, nullptr},
      {"nothing in it", "empty.mesh", MeshWriter().Magic().U16(0).U16(0).Bytes(), "common:empty.mesh", true, 0, 0,
       nullptr},
      {"another magic", "tris.mesh", "TRIX" + square.substr(4), "common:tris.mesh", false, 0, 0, nullptr},
      {"a file too short for the magic", "tiny.mesh", "TR", "common:tiny.mesh", false, 0, 0, nullptr},
      {"a name without the extension", "square.bin", square, "common:square.bin", false, 0, 0, nullptr},
      {"a missing file", nullptr, "", "common:gone.mesh", false, 0, 0, "TModel::Init: Failed to load common:gone.mesh"},
      {"an index one past the vertices", "past.mesh",
       MeshWriter().Magic().U16(3).U16(1).Vertex({0, 0, 0, 0, 0, 0, 0, 0}).Vertex({0, 0, 0, 0, 0, 0, 0, 0})
           .Vertex({0, 0, 0, 0, 0, 0, 0, 0}).U16(0).U16(3).U16(2).Bytes(),
       "common:past.mesh", false, 0, 0, "TModel::Init: Index 3 past the 3 vertices of common:past.mesh"},
      {"the last vertex as an index", "last.mesh",
       MeshWriter().Magic().U16(3).U16(1).Vertex({0, 0, 0, 0, 0, 0, 0, 0}).Vertex({0, 0, 0, 0, 0, 0, 0, 0})
           .Vertex({0, 0, 0, 0, 0, 0, 0, 0}).U16(2).U16(1).U16(0).Bytes(),
       "common:last.mesh", true, 3, 3, nullptr},
      {"a far index", "far.mesh", MeshWriter().Magic().U16(1).U16(1).Vertex({0, 0, 0, 0, 0, 0, 0, 0}).U16(0).U16(0)
           .U16(65535).Bytes(),
       "common:far.mesh", false, 0, 0, "TModel::Init: Index 65535 past the 1 vertices of common:far.mesh"},
      // The indices of a cut file read as 0, which no vertex answers here.
      {"triangles but no vertices", "novertex.mesh", MeshWriter().Magic().U16(0).U16(2).Bytes(),
       "common:novertex.mesh", false, 0, 0, "TModel::Init: Index 0 past the 0 vertices of common:novertex.mesh"},
  };
  for (const Case& c : cases) {
    // The missing-file case writes nothing, so the open fails and its log line is the one
    // expected.
    if (c.file) WriteFile(c.file, c.bytes);
    // Drops any earlier log lines, so only the lines written by this Get are compared.
    Lines();
    TModelPtr model = TModel::Get(c.name);
    EXPECT_EQ(static_cast<bool>(model), c.loads) << c.what;
    if (model) {
      EXPECT_EQ(model->GetMesh()->VertexCount(), c.vertices) << c.what;
      EXPECT_EQ(model->GetMesh()->IndexCount(), c.indices) << c.what;
    }
    std::vector<std::string> expected;
    if (c.line) expected.push_back(c.line);
    EXPECT_EQ(Lines(), expected) << c.what;
    // A failure caches nothing.
    if (!c.loads) {
      // Get adds a model to the cache only after Init succeeds, so a refused name is absent.
      EXPECT_FALSE(assets.Find(c.name)) << c.what;
    }
  }
}

// The file keeps 8 header bytes, all 16 of the first vertex, and 7 of the second: its x, y and z,
// plus the low byte of its normal x. The rest reads as zeros.
TEST_F(ModelTest, CutFileReadsTheMissingValuesAsZeros) {
  // Two vertices and a triangle promised; the file ends inside the second
  // vertex's normal, after the low byte of its x.
  std::string bytes = MeshWriter().Magic().U16(2).U16(1).Vertex({1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000})
                          .Vertex({-1000, -2000, -3000, 4000, 5000, 0, 0, 0})
                          .Bytes();
  WriteFile("cut.mesh", bytes.substr(0, 8 + 16 + 7));
  TModelPtr model = TModel::Get("common:cut.mesh");
  ASSERT_TRUE(model);
  const TMesh& mesh = *model->GetMesh();
  ASSERT_EQ(mesh.VertexCount(), 2);
  EXPECT_FLOAT_EQ(mesh.vertices[0].uv.y, 8.0f);
  EXPECT_FLOAT_EQ(mesh.vertices[1].position.z, -3.0f);
  EXPECT_FLOAT_EQ(mesh.vertices[1].normal.x, 0.16f);  // 4000 is 0x0FA0: only the 0xA0 was read
  EXPECT_FLOAT_EQ(mesh.vertices[1].normal.y, 0.0f);
  EXPECT_FLOAT_EQ(mesh.vertices[1].uv.y, 0.0f);
  // The missing indices read as 0, which is below the 2 vertices, so the load still succeeds.
  EXPECT_EQ(mesh.indices, (std::vector<uint16_t>{0, 0, 0}));
}

// The cache returns the held model. Once the last holder lets go, Find comes back empty, and the
// next Get reads the rewritten file.
TEST_F(ModelTest, ModelIsSharedWhileHeldAndReadAgainOnceLetGo) {
  WriteFile("box.mesh", Square());
  TModelPtr first = TModel::Get("common:box.mesh");
  ASSERT_TRUE(first);
  EXPECT_EQ(TModel::Get("common:box.mesh"), first);
  EXPECT_EQ(AssetCast<TModel>(assets.Find("common:box.mesh").get()), first);
  first.reset();
  EXPECT_FALSE(assets.Find("common:box.mesh"));
  WriteFile("box.mesh", MeshWriter().Magic().U16(0).U16(0).Bytes());
  TModelPtr second = TModel::Get("common:box.mesh");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->GetMesh()->VertexCount(), 0);  // read from the file again
}

// AssetCast of the cached texture gives nothing, so Get reads the file, and Add puts the new model
// in that cache entry.
TEST_F(ModelTest, AnotherKindCachedUnderTheNameIsNotTaken) {
  WriteFile("box.mesh", Square());
  TTexturePtr texture = TTexture::Create(4, 4, true);
  assets.Add("common:box.mesh", texture);
  TModelPtr model = TModel::Get("common:box.mesh");
  ASSERT_TRUE(model);
  EXPECT_EQ(model->GetMesh()->VertexCount(), 4);
  EXPECT_EQ(AssetCast<TModel>(assets.Find("common:box.mesh").get()), model);
}

// The loader keys by the map name, and its load calls TModel::Get with the file name. The one
// model is then found under "common:box" and under "common:box.mesh".
TEST_F(ModelTest, AssetMapsLoadMeshesByExtensionUnderTheMapName) {
  WriteFile("box.mesh", Square());
  TAssetMap map;
  map.AddAsset("common:box");  // found with the ".mesh" extension
  TModelPtr model = AssetCast<TModel>(map.GetAsset("common:box").get());
  ASSERT_TRUE(model);
  EXPECT_EQ(model->GetMesh()->VertexCount(), 4);
  EXPECT_EQ(assets.Find("common:box"), model);
  EXPECT_EQ(TModel::Get("common:box.mesh"), model);
  // A second map takes the cached model.
  TAssetMap other;
  other.AddAsset("common:box");
  EXPECT_EQ(other.GetAsset("common:box"), model);
  // A mesh with bad indices is not held, and the map says so.
  WriteFile("bad.mesh", MeshWriter().Magic().U16(1).U16(1).Vertex({0, 0, 0, 0, 0, 0, 0, 0}).U16(0).U16(1).U16(0)
                            .Bytes());
  scenario().ClearLog();
  // Init logs the bad index first, then the map logs that it could not load the name.
  map.AddAsset("common:bad.mesh");
  EXPECT_FALSE(map.GetAsset("common:bad.mesh"));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"TModel::Init: Index 1 past the 1 vertices of common:bad.mesh",
                                               "TAssetMap::AddAsset: Error loading common:bad.mesh"}));
}

// The class identity from QX_CLASS: the model is a TAsset but not a TTexture.
TEST_F(ModelTest, ClassIdentity) {
  WriteFile("box.mesh", Square());
  TModelPtr model = TModel::Get("common:box.mesh");
  ASSERT_TRUE(model);
  EXPECT_STREQ(model->GetClassName(), "TModel");
  EXPECT_TRUE(model->IsKindOf(TModel::ClassId()));
  EXPECT_TRUE(model->IsKindOf(TAsset::ClassId()));
  EXPECT_FALSE(model->IsKindOf(TTexture::ClassId()));
}

TEST_F(ModelTest, MeshIsReadAgainFromItsFileAfterADeviceLoss) {
  WriteFile("box.mesh", Square());
  TModelPtr model = TModel::Get("common:box.mesh");
  ASSERT_TRUE(model);
  const TMesh* before = model->GetMesh();
  // The file changes while the game runs; the loss shows whether the model
  // reads it again.
  WriteFile("box.mesh", MeshWriter().Magic().U16(1).U16(1).Vertex({500, 0, 0, 0, 0, 0, 0, 0}).U16(0).U16(0).U16(0)
                            .Bytes());
  // Releasing all assets frees nothing from a model, so the mesh pointer and its four vertices
  // stay.
  assets.ReleaseAll();  // nothing to give back: the mesh stays
  EXPECT_EQ(model->GetMesh(), before);
  EXPECT_EQ(model->GetMesh()->VertexCount(), 4);
  ASSERT_TRUE(renderer->BeginDraw(true));
  // Losing the surfaces inside a draw makes EndDraw restore the assets. Restore calls Init with
  // the stored path, which reads the changed file into the same cached model.
  machine().LoseAllSurfaces();
  renderer->EndDraw(true);
  EXPECT_TRUE(handler->IsDisplayUsable());
  ASSERT_TRUE(model->GetMesh());
  EXPECT_EQ(model->GetMesh()->VertexCount(), 1);
  EXPECT_FLOAT_EQ(model->GetMesh()->vertices[0].position.x, 0.5f);
  EXPECT_EQ(model->GetMesh()->path, TStr("common:box.mesh"));
  EXPECT_EQ(TModel::Get("common:box.mesh"), model);
}

}  // namespace
