/*
 * Walks a component's triangle ranges, tests each triangle against the eye and records the result
 * per triangle and per vertex for the drawing that follows. Results go to shared tables, so they
 * describe only the latest component tested. The vertex flags are only ever added here, never
 * cleared. A separate routine empties the two hierarchy pools.
 */
#include "engine/backface_cull.h"

#include "engine/component.h"
#include "engine/material.h"
#include "engine/vertex_cache.h"

uint8_t gTriangleVisible[kVisibilityTableSize];
N3D_POOL gHierCachePool(1024);
N3D_POOL gHierarchyPool(4096);

bool N3D_CullTriangles(const N3D_COMPONENT* component, const Vec3& eye, uint32_t* first,
                       uint32_t* last) {
  uint32_t lo = 65535, hi = 0;
  const N3D_TRIANGLESET* set = component->triangleSet;
  // The previous visible triangle, for the strip test: a triangle that
  // continues it brings one new vertex.
  const N3D_TRIANGLE* previous = nullptr;
  auto take = [&](uint32_t i) {
    if (i < lo) lo = i;
    if (i > hi) hi = i;
    gVertexCache[i].flags |= kCacheReferenced;
  };
  const bool twoSets = (set->flags & kTriangleSetSecondTexCoords) != 0;
  // The range arrays hold capacity entries, so a larger range count must not be followed past
  // them.
  const int ranges = component->rangeCount < component->capacity ? component->rangeCount
                                                                 : component->capacity;
  for (int r = 0; r < ranges; ++r) {
    const N3D_MATERIAL* material = component->materials[r];
    const bool twoSided = material && (material->flags & kMaterialTwoSided);
    if (twoSided) previous = nullptr;
    const uint32_t begin = component->firstTriangles[r];
    uint32_t end = begin + component->triangleCounts[r];
    if (end > set->triangleCount) end = set->triangleCount;
    for (uint32_t t = begin; t < end; ++t) {
      const N3D_FACEPLANE& plane = set->facePlanes[t];
      const N3D_TRIANGLE& tri = set->triangles[t];
      // The eye must lie strictly in front of the plane; an eye exactly on it culls a one-sided
      // triangle.
      const bool visible =
          N3D_TriangleInSet(*set, tri, twoSets) &&
          (twoSided || plane.nx * eye.x + plane.ny * eye.y + plane.nz * eye.z > plane.d);
      gTriangleVisible[t] = visible ? 1 : 0;
      if (!visible) continue;
      // After visible (4, 5, 6), triangle (6, 5, 7) starts with the old last vertex and one older
      // one, so only 7 is taken. Since previous is always a visible triangle, the shared vertices
      // are already marked; a missed match merely marks them again.
      const bool strip = previous && ((tri.v[0] == previous->v[2] &&
                                       (tri.v[1] == previous->v[0] || tri.v[1] == previous->v[1])) ||
                                      (tri.v[1] == previous->v[2] &&
                                       (tri.v[0] == previous->v[0] || tri.v[0] == previous->v[1])));
      if (strip) {
        take(tri.v[2]);
      } else {
        take(tri.v[0]);
        take(tri.v[1]);
        take(tri.v[2]);
      }
      previous = &tri;
    }
  }
  *first = lo;
  *last = hi;
  return hi > 0;
}

// Each object leaves its pool before it is deleted, so no slot is left pointing at freed memory.
bool N3D_DeleteAllHierarchies() {
  for (int i = 0; i < gHierCachePool.Count(); ++i) {
    if (auto* record = static_cast<N3D_HierCache*>(gHierCachePool.Slot(i))) {
      delete[] static_cast<char*>(record->buffer);
      gHierCachePool.Remove(record);
      delete record;
    }
  }
  for (int i = 0; i < gHierarchyPool.Count(); ++i) {
    if (auto* hierarchy = static_cast<N3D_HIERARCHY*>(gHierarchyPool.Slot(i))) {
      gHierarchyPool.Remove(hierarchy);
      delete hierarchy;
    }
  }
  return true;
}
