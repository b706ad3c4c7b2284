// The facing test that runs before a component is transformed: which
// triangles face the eye and which vertices they use, so that only those
// vertices are transformed and only those triangles submitted. Also the two
// hierarchy pools the engine empties with its other pools. Window thread
// only.
#pragma once

#include <cstdint>

#include "engine/pool.h"
#include "math/vector.h"

struct N3D_COMPONENT;

// The visibility table: one byte per triangle of the component being drawn
// (1 visible, 0 culled). A triangle set drawn through the facing test holds
// at most this many triangles.
constexpr int kVisibilityTableSize = 6144;
extern uint8_t gTriangleVisible[kVisibilityTableSize];

// Marks every triangle of the component's ranges that faces the eye (object
// space) in the visibility table (all of a range under a two-sided
// material), marks the vertices they use in the vertex cache (0x40) and
// gives the lowest and highest index among them (65535 and 0 when none).
// True when the highest is above 0. The caller makes sure the set fits the
// visibility table and the vertex cache.
bool N3D_CullTriangles(const N3D_COMPONENT* component, const Vec3& eye, uint32_t* first,
                       uint32_t* last);

// A record of the hierarchy cache: owns one buffer.
struct N3D_HierCache {
  void* buffer = nullptr;
};
// A hierarchy object, deleted through its virtual destructor.
struct N3D_HIERARCHY {
  virtual ~N3D_HIERARCHY() = default;
};
extern N3D_POOL gHierCachePool;   // 1024
extern N3D_POOL gHierarchyPool;   // 4096
// Frees every hierarchy-cache record with its buffer (which came from new
// char[]) and deletes every hierarchy. True.
bool N3D_DeleteAllHierarchies();
