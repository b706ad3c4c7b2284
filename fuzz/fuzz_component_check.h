// What the model and mesh readers' fuzz targets check of every component a
// load leaves in the pool: it has a triangle set, every triangle names
// vertices of that set, and every range stays inside its triangles.
#pragma once

#include <cstdlib>

#include "engine/component.h"
#include "engine/engine_objects.h"

inline void FuzzCheckComponents() {
  for (int i = 0; i < gComponentPool.Count(); ++i) {
    auto* c = static_cast<N3D_COMPONENT*>(gComponentPool.Slot(i));
    if (!c) continue;
    const N3D_TRIANGLESET* set = c->triangleSet;
    if (!set) std::abort();
    for (uint32_t t = 0; t < set->triangleCount; ++t)
      for (uint16_t v : set->triangles[t].v)
        if (v >= set->vertexCount) std::abort();
    for (int r = 0; r < c->rangeCount; ++r)
      if (c->firstTriangles[r] + c->triangleCounts[r] > set->triangleCount) std::abort();
  }
}
