/*
 * Writes legacy mesh files with the data builder, loads them through the engine and compares the
 * component, materials, textures and triangle set that come out. A test starts from one square,
 * changes the few fields it is about and turns the mesh into bytes; Load puts these in the
 * temporary game folder and calls the engine, and Loaded finds the result in the component pool
 * under the name it was loaded by. Where QZ10 and QZ11 should agree, both go through the same
 * cases. Loads within one test share the pools, so the loops release everything before the next
 * case.
 */
#include "engine/mesh_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/component.h"
#include "engine/material.h"
#include "engine/model_records.h"
#include "engine/texture.h"
#include "platform/debug_output.h"
#include "tests/engine/model_fixture.h"
#include "tools/mesh_writer.h"

namespace {

const char* const kSky = "data\\models\\sky\\dome";

// Overwrites four bytes, least significant first, so 0x32315A51 is stored as the characters QZ12.
// The string must already reach to at + 3, since it is not grown here.
void SetLe32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (8 * i));
}

class MeshReaderTest : public ModelFileTest {
 protected:
  // The square in two groups of one triangle, placed at (10, 20, 30).
  static tools::Mesh SquareMesh(bool qz10) {
    tools::Mesh mesh;
    mesh.qz10 = qz10;
    // Elements 12 to 14 are the translation, which the load hands back as the offset. Three
    // different values would show up a swapped axis.
    mesh.matrix[12] = 10;
    mesh.matrix[13] = 20;
    mesh.matrix[14] = 30;
    mesh.vertices = Square();
    mesh.triangles = SquareTriangles();
    mesh.groups = tools::ModelGroupRuns({1, 1});
    return mesh;
  }
  // The ending is added for the file alone; the engine gets the bare name. A second call with the
  // same name replaces the first file, which the reload test relies on.
  bool Load(const std::string& bytes, float* offset = nullptr, uint8_t specular = 1,
            const char* name = kSky) {
    Write(std::string(name) + ".qz3", bytes);
    return N3D_LoadLegacyModel(name, offset, specular);
  }
  // Searches the whole pool, from slot 0 to the last. The pointer starts as null, so a search that
  // stores nothing gives null.
  static N3D_COMPONENT* Loaded(const char* name = kSky) {
    N3D_COMPONENT* c = nullptr;
    N3D_FindComponent(&c, name, 0, gComponentPool.Capacity() - 1);
    return c;
  }
};

TEST_F(MeshReaderTest, AQz11MeshKeepsItsVerticesAndIsPlacedByTheTranslation) {
  tools::Mesh mesh = SquareMesh(false);
  mesh.matrix[0] = 2;  // not applied to QZ11 vertices
  mesh.groups[1].texture = "stars";
  // These bits come back as 0x29 below: 1 and 8 kept, and 0x20 added for the translucent group.
  mesh.groups[1].flags = 1 | 8;
  mesh.groups[1].transparency = 0.25f;
  const float key[3] = {0, 1, 0};
  std::memcpy(mesh.groups[1].colourKey, key, sizeof key);
  WriteTexture("data\\models\\sky\\stars.bmp");
  float offset[3];
  ASSERT_TRUE(Load(tools::MeshWrite(mesh), offset));
  EXPECT_EQ(offset[0], 10.0f);
  EXPECT_EQ(offset[2], 30.0f);
  const N3D_COMPONENT* c = Loaded();
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->name, kSky);
  ASSERT_EQ(c->rangeCount, 2);
  EXPECT_EQ(c->firstTriangles[1], 1u);
  const N3D_TRIANGLESET* set = c->triangleSet;
  ASSERT_EQ(set->vertexCount, 4);
  EXPECT_EQ(set->vertices[1].x, 1.0f);
  EXPECT_EQ(set->facePlanes[0].nz, 1.0f);
  EXPECT_EQ(c->materials[0]->shadingMode, 3u);
  const N3D_MATERIAL* m = c->materials[1];
  EXPECT_EQ(m->shadingMode, 9u);
  EXPECT_EQ(m->flags & ~kMaterialShared, 0x29u);
  EXPECT_EQ(m->transparency, 0.25f);
  const N3D_TEXTURE* t = c->textures[1];
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->flags & kTextureColourKey);
  EXPECT_EQ(t->colourKey[1], 1.0f);
  EXPECT_EQ(t->colourKey[3], 0.0f);
}

TEST_F(MeshReaderTest, AQz10MeshIsTurnedByItsMatrixButNotMoved) {
  tools::Mesh mesh = SquareMesh(true);
  // A quarter turn about the up axis (z): x goes to y, y to -x.
  const float turn[12] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0};
  // Twelve floats replace elements 0 to 11 and leave the translation at (10, 20, 30), so the y
  // offset must still be 20 although no vertex moves by it.
  std::memcpy(mesh.matrix, turn, sizeof turn);
  // The test sets a transparency and no flag bit, and still expects flags 0x21. The .qz4 reader
  // differs: it drops a transparency whose flag is missing.
  mesh.groups[0].transparency = 0.5f;
  mesh.groups[1].specular[0] = 1;
  mesh.groups[1].power = 10;
  float offset[3];
  ASSERT_TRUE(Load(tools::MeshWrite(mesh), offset));
  EXPECT_EQ(offset[1], 20.0f);
  const N3D_COMPONENT* c = Loaded();
  ASSERT_NE(c, nullptr);
  const N3D_TRIANGLESET* set = c->triangleSet;
  // The two triangles have six corners; the two they share must not become vertices of their own.
  ASSERT_EQ(set->vertexCount, 4);
  // Vertex (1, 0, 0) becomes (0, 1, 0); the order of first use is kept.
  EXPECT_NEAR(set->vertices[1].x, 0.0f, 1e-6);
  EXPECT_NEAR(set->vertices[1].y, 1.0f, 1e-6);
  EXPECT_EQ(set->vertices[1].z, 0.0f);
  for (uint16_t i = 0; i < set->vertexCount; ++i) {
    const N3D_VERTEX& v = set->vertices[i];
    EXPECT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1.0f, 1e-5) << i;
  }
  EXPECT_NEAR(set->facePlanes[0].nz, 1.0f, 1e-6);  // computed from the turned square
  EXPECT_EQ(c->materials[0]->flags & ~kMaterialShared, 0x21u);
  EXPECT_EQ(c->materials[0]->transparency, 0.5f);
  EXPECT_EQ(c->materials[1]->flags & ~kMaterialShared, 0u);
  EXPECT_EQ(c->materials[1]->shadingMode, 4u);

  // The collision hulls read the vertices as stored.
  N3D_MESHFILE file;
  ASSERT_TRUE(N3D_ReadMeshFile((std::string(kSky) + ".qz3").c_str(), &file));
  EXPECT_TRUE(file.qz10);
  EXPECT_EQ(file.vertices[1].x, 1.0f);
  EXPECT_EQ(file.matrix[13], 20.0f);
}

TEST_F(MeshReaderTest, TexturesAreSoughtAsBmpThenPpmThenTgaAndByTheHook) {
  // With three files present, the one found shows which ending is tried first. For y there is no
  // .bmp, and .ppm must win over .tga, the reverse of the .qz4 reader's order.
  for (const char* ending : {".tga", ".ppm", ".bmp"})
    WriteTexture(std::string("data\\models\\sky\\x") + ending);
  WriteTexture("y.tga");
  WriteTexture("y.ppm");
  N3D_TEXTURE* t = N3D_FindLegacyModelTexture("x", kSky);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "data\\models\\sky\\x.bmp");
  // A model name without a folder moves the search to the current folder, so y.ppm is found by its
  // bare name.
  t = N3D_FindLegacyModelTexture("y", "dome");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "y.ppm");

  // The hook lambda captures nothing, so what it records and what it answers have to be static.
  static std::string asked;
  static N3D_TEXTURE* answer = t;
  N3D_SetLegacyModelTextureHook([](const char* name) {
    asked = name;
    return answer;
  });
  EXPECT_EQ(N3D_FindLegacyModelTexture("x", kSky), t);
  // The hook is engine-wide state; left in place it would answer the texture searches of later
  // tests.
  N3D_SetLegacyModelTextureHook(nullptr);
  EXPECT_EQ(asked, "x");
}

TEST_F(MeshReaderTest, LoadingANameAgainReusesItsComponentAndFreesTheOldSet) {
  WriteTexture("data\\models\\sky\\stars.bmp");
  tools::Mesh mesh = SquareMesh(false);
  mesh.groups[0].texture = "stars";
  ASSERT_TRUE(Load(tools::MeshWrite(mesh)));
  N3D_COMPONENT* first = Loaded();
  tools::Mesh smaller = SquareMesh(false);
  // One group of one triangle, while the file still holds two: the set must keep just the triangle
  // that a group takes.
  smaller.groups = tools::ModelGroupRuns({1});
  smaller.groups[0].texture = "none";
  ASSERT_TRUE(Load(tools::MeshWrite(smaller)));
  EXPECT_EQ(Loaded(), first);
  EXPECT_EQ(gComponentPool.Used(), 1);
  EXPECT_EQ(gTriangleSetPool.Used(), 1);
  EXPECT_EQ(first->rangeCount, 1);  // the second range of the first load is gone
  EXPECT_EQ(first->triangleSet->triangleCount, 1);
  // No file is called "none", so the slot must be cleared and not keep the texture of the first
  // load.
  EXPECT_EQ(first->textures[0], nullptr);

  // A bad file under the same name leaves the component as it was.
  std::string cut = tools::MeshWrite(SquareMesh(false));
  // One byte missing at the end is enough to fail the load. The unchanged set pointer below shows
  // that the old set is not given up before the new file has been accepted.
  cut.resize(cut.size() - 1);
  const N3D_TRIANGLESET* set = first->triangleSet;
  EXPECT_FALSE(Load(cut));
  EXPECT_EQ(first->triangleSet, set);
  EXPECT_EQ(first->rangeCount, 1);
}

TEST_F(MeshReaderTest, IndicesPastTheVerticesNameVertexZero) {
  for (bool qz10 : {false, true}) {
    N3D_ReleaseAll();
    tools::Mesh mesh = SquareMesh(qz10);
    mesh.vertices[0].z = 2;
    // Four vertices allow indices 0 to 3, so 4 is the first one past the end and 60000 is far past
    // it. Corner 0 of this triangle names vertex 0, so comparing with it works whatever number
    // that vertex has after loading.
    mesh.triangles[1].v[1] = 4;
    mesh.triangles[1].v[2] = 60000;
    ASSERT_TRUE(Load(tools::MeshWrite(mesh)));
    const N3D_TRIANGLESET* set = Loaded()->triangleSet;
    EXPECT_EQ(set->triangles[1].v[1], set->triangles[1].v[0]) << qz10;
    EXPECT_EQ(set->triangles[1].v[2], set->triangles[1].v[0]) << qz10;
  }
}

// A drawn mesh of more triangles than the facing test takes is refused with
// its line where it is read (the sky would otherwise be refused at every
// drawn frame); as a collision hull's file it is still read.
TEST_F(MeshReaderTest, AMeshOfMoreTrianglesThanAMeshIsDrawnWithIsRefusedWhereItIsRead) {
  for (bool qz10 : {false, true})
    for (uint32_t count : {kMaxDrawnTriangles, kMaxDrawnTriangles + 1}) {
      SCOPED_TRACE(std::to_string(count) + (qz10 ? " QZ10" : " QZ11"));
      N3D_ReleaseAll();
      tools::Mesh mesh = SquareMesh(qz10);
      // Repeating one triangle raises the count while the vertices stay at four.
      mesh.triangles.assign(count, mesh.triangles[0]);
      mesh.groups = tools::ModelGroupRuns({count});
      const std::string bytes = tools::MeshWrite(mesh);
      bool loaded = false;
      const std::string told = Logged([&] { loaded = Load(bytes); });
      const bool fits = count <= kMaxDrawnTriangles;
      EXPECT_EQ(loaded, fits);
      EXPECT_EQ(Pools().components, fits ? 1 : 0);
      EXPECT_EQ(Pools().triangleSets, fits ? 1 : 0);
      EXPECT_EQ(told.find("more than 6144 triangles, the most a mesh is drawn with") != std::string::npos, !fits)
          << told;
      N3D_MESHFILE file;
      EXPECT_TRUE(N3D_ParseMeshFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "hull", &file));
    }
}

TEST_F(MeshReaderTest, BadFilesAreRefusedWithNothingBuilt) {
  for (bool qz10 : {false, true}) {
    const std::string good = tools::MeshWrite(SquareMesh(qz10));
    // Changes one field in a fresh copy, so each case differs from a file that loads in a single
    // value.
    auto patched = [&](size_t at, uint32_t value) {
      std::string bytes = good;
      SetLe32(bytes, at, value);
      return bytes;
    };
    // The groups ask for 2 + 1 = 3 triangles where the file has two.
    tools::Mesh greedy = SquareMesh(qz10);
    greedy.groups = tools::ModelGroupRuns({2, 1});
    tools::Mesh bare = SquareMesh(qz10);
    bare.vertices.clear();
    // The magic is at byte 0 and the vertex, triangle and group counts are at 8, 12 and 16. The
    // square has two triangles and two groups, so a count of 3 asks for one record more than was
    // written; 65536 is one more than 16 bits can hold.
    const struct {
      const char* what;
      std::string bytes;
    } cases[] = {
        {"magic QZ12", patched(0, 0x32315A51)},
        {"more than 65535 vertices", patched(8, 65536)},
        {"more triangles than the file", patched(12, 3)},
        {"more groups than the file", patched(16, 3)},
        {"huge counts", patched(12, 0xFFFFFFFF)},
        {"groups past the triangles", tools::MeshWrite(greedy)},
        {"triangles without vertices", tools::MeshWrite(bare)},
        {"cut in the groups", good.substr(0, good.size() - 1)},
        {"cut in the header", good.substr(0, 30)},
        {"empty", ""},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (qz10 ? " QZ10" : " QZ11"));
      N3D_ReleaseAll();
      // Filled with 5 so that the 0 expected below must have been written by the failed load.
      float offset[3] = {5, 5, 5};
      EXPECT_FALSE(Load(c.bytes, offset));
      EXPECT_EQ(Pools(), (EnginePoolUse{0, 0, 0, 0}));
      EXPECT_EQ(offset[0], 0.0f);
      N3D_MESHFILE file;
      // The parser is given the same bytes directly, which shows that it refuses them itself,
      // without the load around it.
      EXPECT_FALSE(N3D_ParseMeshFile(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                     c.bytes.size(), "bad", &file));
    }
  }
  EXPECT_FALSE(N3D_LoadLegacyModel("data\\models\\none", nullptr, 1));
  EXPECT_FALSE(N3D_LoadLegacyModel(std::string(256, 'a').c_str(), nullptr, 1));
}

}  // namespace
