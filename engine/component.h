// Components: a triangle set drawn in ranges of triangles, each range with
// its material and texture; and the drawing of one component (eye point and
// facing test, transformation into the vertex cache, one device call per
// range, opaque ranges before translucent ones). Every component the engine
// builds is kept in gComponentPool. Window thread only.
#pragma once

#include <cstdint>

#include "engine/device/n3d_device.h"
#include "engine/triangle_set.h"
#include "math/matrix.h"

// Component flags.
constexpr uint32_t kComponentTranslucent = 0x1;  // some range's material is translucent
constexpr uint32_t kComponentTextured = 0x2;     // some range has a texture

struct N3D_COMPONENT {
  N3D_COMPONENT() = default;
  N3D_COMPONENT(const N3D_COMPONENT&) = delete;
  N3D_COMPONENT& operator=(const N3D_COMPONENT&) = delete;
  // Frees the four range arrays and the name (not the triangle set, the
  // materials or the textures).
  virtual ~N3D_COMPONENT();

  char* name = nullptr;
  N3D_TRIANGLESET* triangleSet = nullptr;
  int32_t rangeCount = 0;
  uint32_t flags = 0;
  // Per range: material, texture (null keeps the texture current before it),
  // first triangle and triangle count.
  N3D_MATERIAL** materials = nullptr;
  N3D_TEXTURE** textures = nullptr;
  uint32_t* firstTriangles = nullptr;
  uint16_t* triangleCounts = nullptr;
  uint32_t zero = 0;
  int32_t capacity = 0;

  bool SetTriangleSet(N3D_TRIANGLESET* set);
  // Range index takes the material and count; it starts where range
  // index - 1 ends (0 for range 0). The arrays grow to hold the index and the
  // range count rises to index + 1. A translucent material flags the
  // component translucent. A negative index changes nothing.
  void SetRange(N3D_MATERIAL* material, uint16_t triangleCount, int index);
  // Range index takes the texture (grown and counted as SetRange); the
  // component is flagged textured. False for a negative index.
  bool SetTexture(N3D_TEXTURE* texture, int index);
  // Appends a range with first triangle 0 and no triangles. True.
  bool AddRange(N3D_MATERIAL* material, N3D_TEXTURE* texture);
  // With n above the capacity: capacity n + 4, entries kept, the new ones 0.
  void Grow(int n);

  // The triangle set's vertex count, 0 without one.
  void GetVertexCount(uint16_t* out) const;
  // Maximum x, y, z then minimum x, y, z over the vertices.
  void GetBoundingBox(float out[6]) const;
  // The box's centre and half its diagonal.
  void GetBoundingSphere(float* radius, float centre[3]) const;
};

// A new component of the range capacity, with that many zeroed ranges
// counted, named with a copy of name (null: no name). False, out null, when
// the pool is full.
bool N3D_CreateComponent(N3D_COMPONENT** out, int rangeCapacity, const char* name);
// The first component in pool slots first..last named name, compared without
// regard to case. An empty or null name fails at once.
bool N3D_FindComponent(N3D_COMPONENT** out, const char* name, int first, int last);
// Its pool slot, or -1.
int N3D_GetComponentIndex(const N3D_COMPONENT* component);
// False for null or a component not in the pool; otherwise removed and
// destroyed.
bool N3D_DeleteComponent(N3D_COMPONENT* component);
void N3D_DeleteAllComponents();

// Draws the component with the object matrix (null: identity) and the node's
// flags (0x4000 inside the view volume, 0x10000 prelit, 0x20000 scaled,
// 0x100000 no far-plane clipping) into the current viewport. False when
// nothing was drawn: no visible triangle, every vertex outside one plane, or
// a triangle set too big for the vertex cache or the visibility table
// (refused with a line on the debugger output).
bool N3D_DrawComponent(N3D_COMPONENT* component, const Mat4* matrix, uint32_t nodeFlags);
// Lights every vertex once with the lights as they are now and keeps the
// colours in the vertices' normal fields; the node is drawn prelit from then
// on. True (false for a set too big to draw).
bool N3D_PrelightComponent(N3D_COMPONENT* component, const Mat4* matrix, uint32_t nodeFlags);
// Texture coordinates from the current effect generator for those of the
// three cache vertices that have none yet this draw.
void N3D_GenTriangleTexCoords(uint32_t i0, uint32_t i1, uint32_t i2);
