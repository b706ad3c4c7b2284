/*
 * Builds tiny component, header, hierarchy, animation and mesh chunks and compares their byte
 * counts and leading tags with literal sums, so a record that changes size fails here and not in a
 * reader that steps by fixed sizes.
 */
#include "tools/model_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/mesh_writer.h"

namespace {

// The record sizes the game's readers walk by.
TEST(ModelWriter, ChunksHaveTheSizesAndTagOrderTheReadersExpect) {
  tools::ModelComponent c;
  c.name = "body";
  c.vertices.resize(3);
  c.vertexNormals.resize(2);
  c.triangles.resize(1);
  c.groups = tools::ModelGroupRuns({1});
  const std::string comp = tools::ModelComponentChunk(c);
  // Four lists follow the first 108 bytes, each behind 8 more: 3 vertices of 32, 2 normals of 16,
  // 1 triangle of 20 and 1 group of 100, 388 bytes in all.
  EXPECT_EQ(comp.size(), 108u + 8 + 3 * 32 + 8 + 2 * 16 + 8 + 20 + 8 + 100);
  EXPECT_EQ(comp.substr(0, 4), "PMOC");  // the tag word's first letter is its top byte

  const std::string header = tools::ModelHeader(tools::kModelVersion5, 1, 0);
  ASSERT_EQ(header.size(), 80u);
  EXPECT_EQ(header.substr(0, 8), std::string("RDEH5000"));

  tools::ModelHierarchy h;
  h.parts.resize(2);
  h.lodsPerPart = 1;
  h.relations = 3;
  h.partComponents = 2;
  EXPECT_EQ(tools::ModelHierarchyChunk(h).size(), 40u + 2 * 84 + 2 * 168 + 3 * 88 + 16 + 2 * 92);
  EXPECT_EQ(tools::ModelAnimationChunk(5).size(), 93u);
  EXPECT_EQ(tools::ModelCmpsChunk().size(), 12u);

  tools::Mesh mesh;
  mesh.vertices.resize(2);
  mesh.triangles.resize(1);
  mesh.groups.resize(1);
  EXPECT_EQ(tools::MeshWrite(mesh).size(), 40u + 64 + 2 * 32 + 20 + 100);
  mesh.qz10 = true;
  const std::string qz10 = tools::MeshWrite(mesh);
  EXPECT_EQ(qz10.size(), 20u + 64 + 2 * 32 + 6 + 80);
  EXPECT_EQ(qz10.substr(0, 4), "QZ10");
}

}  // namespace
