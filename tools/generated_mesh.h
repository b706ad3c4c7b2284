// Geometry made by the demo data's generators, before a writer puts it into
// a model or collision file: textured triangle sets with their vertices.
#pragma once

#include <array>
#include <cmath>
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

// Appends a quad (a, b on one side, c, d on the other, in travel order) as
// two triangles facing the side its winding gives, with the texture
// coordinates u0..u1 across and v0..v1 along.
void AddQuad(GeneratedMesh& mesh, Vec3f a, Vec3f b, Vec3f c, Vec3f d, float u0, float u1, float v0, float v1);

// A block standing on the corner base, spanning the vectors ax and ay and
// rising by az (a right-handed frame): four sides and a top facing out, the
// texture once across each.
void AddBlock(GeneratedMesh& mesh, Vec3f base, Vec3f ax, Vec3f ay, Vec3f az);

// The vector arithmetic of the generators.
namespace geometry {
inline Vec3f Add(Vec3f a, Vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3f Sub(Vec3f a, Vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3f Scale(Vec3f a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3f Cross(Vec3f a, Vec3f b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Length(Vec3f a) { return std::sqrt(Dot(a, a)); }
// The unit vector along a; straight up for a vector of no length.
inline Vec3f Unit(Vec3f a) {
  const float l = Length(a);
  return l > 0 ? Scale(a, 1.0f / l) : Vec3f{0, 0, 1};
}
}  // namespace geometry

}  // namespace tools
