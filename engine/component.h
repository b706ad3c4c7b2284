// Triangle sets and components: the geometry of a mesh and the ranges that
// draw it with their materials and textures.
//
// Here only the least the mesh nodes need: the records, their bounds, and
// drawing and prelighting that draw nothing yet.
#pragma once

#include <cstdint>

#include "engine/device/n3d_device.h"
#include "math/matrix.h"

// A vertex, 32 bytes: position, normal (the lit colour after prelighting),
// texture coordinates.
struct N3D_VERTEX {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
static_assert(sizeof(N3D_VERTEX) == 32);

struct N3D_TRIANGLESET {
  N3D_VERTEX* vertices;  // vertex count + 1 entries
  N3D_TRIANGLE* triangles;
  float* facePlanes;     // 4 floats per triangle
  uint32_t flags;        // 0x10: has a second texture-coordinate set
  N3D_TEXCOORD* texcoords;
  uint16_t* faceIndices;
  uint16_t vertexCount;
  uint16_t triangleCount;
  uint16_t texcoordCount;
  uint16_t passedThrough;
};

struct N3D_COMPONENT {
  virtual ~N3D_COMPONENT() = default;
  char* name = nullptr;
  N3D_TRIANGLESET* triangleSet = nullptr;
  int32_t rangeCount = 0;
  uint32_t flags = 0;  // 0x1 a translucent range, 0x2 a textured range
  N3D_MATERIAL** materials = nullptr;
  N3D_TEXTURE** textures = nullptr;
  uint16_t* firstTriangles = nullptr;
  uint16_t* triangleCounts = nullptr;
  uint32_t zero = 0;
  int32_t capacity = 0;

  // The triangle set's vertex count, 0 without one.
  void GetVertexCount(uint16_t* out) const;
  // Maximum x, y, z then minimum x, y, z over the vertices.
  void GetBoundingBox(float out[6]) const;
  // The box's centre and half its diagonal.
  void GetBoundingSphere(float* radius, float centre[3]) const;
};

// Draws the component with the object matrix (null: identity).
bool N3D_DrawComponent(N3D_COMPONENT* component, const Mat4* matrix, uint32_t nodeFlags);
// Lights the component's vertices once.
bool N3D_PrelightComponent(N3D_COMPONENT* component, const Mat4* matrix, uint32_t nodeFlags);
