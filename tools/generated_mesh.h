// Geometry made by the demo data's generators, before a writer puts it into
// a model or collision file: textured triangle sets with their vertices.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct Vec3f {
  float x = 0, y = 0, z = 0;
};

struct MeshVertex {
  Vec3f position;
  Vec3f normal;
  float u = 0, v = 0;
};

// One textured set of triangles: one material of a model.
struct GeneratedMesh {
  std::string texture;  // the texture's file name
  std::vector<MeshVertex> vertices;
  std::vector<std::array<uint16_t, 3>> triangles;
  // The material's specular colour (grey): how strongly the environment
  // map of a reflecting model shows on it; 0 reflects nothing.
  float specular = 0;
};

}  // namespace tools
