/*
 * Builds indexed triangle sets from a description, puts them in the triangle set pool and frees
 * them again. Creation checks the description's indices, copies or takes over its arrays, derives
 * missing face planes and, on request, vertex normals, then welds identical vertices and adds the
 * set to the pool. The helpers index arrays without checks of their own, so the range test has to
 * come first. Vertex normals are summed from the face planes, so the planes must be current before
 * they are computed.
 */
#include "engine/triangle_set.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/engine_objects.h"
#include "platform/debug_output.h"

// Running totals of the corners that welding has moved, added up over every set created with weld.
uint32_t gWeldedVertexReferences = 0;
uint32_t gWeldedTexCoordReferences = 0;

namespace {

template <typename T>
T* CopyArray(const T* from, size_t count) {
  if (!from) return nullptr;
  // A zero count still gives a one-element array, so a non-null source never turns into a null
  // copy. The memcpy requires T to be plain data.
  T* to = new T[count ? count : 1];
  if (count) std::memcpy(to, from, count * sizeof(T));
  return to;
}

void FreeArrays(N3D_TRIANGLESET* set) {
  delete[] set->vertices;
  delete[] set->triangles;
  delete[] set->facePlanes;
  delete[] set->texcoords;
  delete[] set->faceIndices;
  set->vertices = nullptr;
  set->triangles = nullptr;
  set->facePlanes = nullptr;
  set->texcoords = nullptr;
  set->faceIndices = nullptr;
}

// Every triangle names existing vertices (and existing second-set pairs).
bool IndicesInRange(const N3D_TRIANGLESET& set, bool secondSet) {
  for (uint32_t t = 0; t < set.triangleCount; ++t)
    if (!N3D_TriangleInSet(set, set.triangles[t], secondSet)) return false;
  return true;
}

// Points every corner (of the vertex or the second-set indices) at the first
// element identical to its own over keyBytes bytes, then, when anything
// moved, drops the elements no corner names any more, keeping the order.
// Returns the number of corners that moved.
template <typename T>
uint32_t Merge(T* items, uint16_t& count, N3D_TRIANGLE* triangles, uint32_t triangleCount,
               uint16_t (N3D_TRIANGLE::*corners)[3], size_t keyBytes) {
  std::vector<uint16_t> first(count);
  std::unordered_map<std::string_view, uint16_t> seen;
  seen.reserve(count);
  // The keys are views into items, so items must not change while the map is in use. emplace keeps
  // an earlier entry, so first[i] is the lowest index with the same bytes. The comparison is
  // bytewise: 0.0 and -0.0 count as different.
  for (uint16_t i = 0; i < count; ++i) {
    std::string_view key(reinterpret_cast<const char*>(&items[i]), keyBytes);
    first[i] = seen.emplace(key, i).first->second;
  }
  uint32_t moved = 0;
  for (uint32_t t = 0; t < triangleCount; ++t) {
    uint16_t* c = triangles[t].*corners;
    for (int k = 0; k < 3; ++k) {
      if (first[c[k]] != c[k]) {
        c[k] = first[c[k]];
        ++moved;
      }
    }
  }
  if (!moved) return 0;
  std::vector<bool> used(count, false);
  for (uint32_t t = 0; t < triangleCount; ++t)
    for (int k = 0; k < 3; ++k) used[(triangles[t].*corners)[k]] = true;
  // Items A, B, A, C with the triangle (2, 1, 3): first is 0, 1, 0, 3 and the corners become (0,
  // 1, 3). Item 2 is now unused, renumber is 0, 1, 2, 2, and the triangle ends as (0, 1, 2) with
  // count 3. kept never passes i, so the move in place overwrites nothing still to be read.
  std::vector<uint16_t> renumber(count);
  uint16_t kept = 0;
  for (uint16_t i = 0; i < count; ++i) {
    renumber[i] = kept;
    if (used[i]) items[kept++] = items[i];
  }
  for (uint32_t t = 0; t < triangleCount; ++t)
    for (int k = 0; k < 3; ++k) {
      uint16_t& c = (triangles[t].*corners)[k];
      c = renumber[c];
    }
  count = kept;
  return moved;
}

void Weld(N3D_TRIANGLESET* set, bool secondSet) {
  // With a second set, vertices equal in their first 24 bytes merge even if the rest differs; the
  // lowest-numbered one's remaining bytes survive.
  const size_t keyBytes = secondSet ? 24 : sizeof(N3D_VERTEX);
  gWeldedVertexReferences += Merge(set->vertices, set->vertexCount, set->triangles,
                                   set->triangleCount, &N3D_TRIANGLE::v, keyBytes);
  if (secondSet && set->texcoords)
    gWeldedTexCoordReferences += Merge(set->texcoords, set->texcoordCount, set->triangles,
                                       set->triangleCount, &N3D_TRIANGLE::t,
                                       sizeof(N3D_TEXCOORD));
}

}  // namespace

bool N3D_CreateTriangleSet(N3D_TRIANGLESET** out, const N3D_TRIANGLESET* description,
                           bool computeNormals, bool weld, bool hasSecondSet, bool useArrays) {
  *out = nullptr;
  // A copy of the record, so that freeing the arrays on refusal leaves the caller's description
  // unwritten. With useArrays the arrays are consumed on failure as well as on success, so they
  // must come from new[] and the caller must not free them.
  N3D_TRIANGLESET taken = *description;
  auto refuse = [&](const char* why) {
    if (useArrays) FreeArrays(&taken);
    platform::DebugPrintf("Triangle set refused: %s\n", why);
    return false;
  };
  if (!description->vertices || (description->triangleCount && !description->triangles) ||
      (hasSecondSet && description->texcoordCount && !description->texcoords))
    return refuse("arrays missing");
  if (!IndicesInRange(*description, hasSecondSet))
    return refuse("a triangle names a vertex the set does not have");

  auto* set = new N3D_TRIANGLESET(*description);
  set->flags = 0;
  if (!useArrays) {
    set->vertices = CopyArray(description->vertices, size_t(description->vertexCount) + 1);
    set->triangles = CopyArray(description->triangles, description->triangleCount);
    set->facePlanes = computeNormals ? nullptr
                                     : CopyArray(description->facePlanes, description->triangleCount);
    set->faceIndices = CopyArray(description->faceIndices, description->triangleCount);
    set->texcoords = hasSecondSet ? CopyArray(description->texcoords, description->texcoordCount)
                                  : nullptr;
  } else if (!hasSecondSet) {
    // The set owns the given arrays, and without a second set nothing would refer to these pairs.
    delete[] set->texcoords;
    set->texcoords = nullptr;
  }
  if (hasSecondSet) {
    set->flags |= kTriangleSetSecondTexCoords;
  } else {
    set->texcoordCount = 0;
  }
  if (computeNormals) {
    N3D_ComputeFacePlanes(set);
    N3D_ComputeVertexNormals(set);
  } else if (!set->facePlanes) {
    N3D_ComputeFacePlanes(set);
  }
  // Welding comes after the normals because they are part of the compared bytes: corners at one
  // position whose normals differ stay separate vertices.
  if (weld) Weld(set, hasSecondSet);
  if (!gTriangleSetPool.Add(set)) {
    FreeArrays(set);
    delete set;
    return false;
  }
  *out = set;
  return true;
}

void N3D_ReorderTriangleSetVertices(N3D_TRIANGLESET* set) {
  if (!set || !set->vertices || !set->triangles) return;
  const uint16_t count = set->vertexCount;
  if (!IndicesInRange(*set, false)) return;
  constexpr uint32_t kUnplaced = 0xFFFFFFFF;
  // Vertices are numbered in the order the triangles first name them, unnamed ones last. With four
  // vertices and the triangle (2, 0, 3), vertex 2 becomes 0, 0 becomes 1, 3 becomes 2 and the
  // unused 1 becomes 3; the triangle then reads (0, 1, 2).
  std::vector<uint32_t> newIndex(count, kUnplaced);
  uint32_t next = 0;
  for (uint32_t t = 0; t < set->triangleCount; ++t)
    for (int k = 0; k < 3; ++k)
      if (newIndex[set->triangles[t].v[k]] == kUnplaced) newIndex[set->triangles[t].v[k]] = next++;
  for (uint32_t i = 0; i < count; ++i)
    if (newIndex[i] == kUnplaced) newIndex[i] = next++;
  std::vector<N3D_VERTEX> moved(count);
  for (uint32_t i = 0; i < count; ++i) moved[newIndex[i]] = set->vertices[i];
  if (count) std::memcpy(set->vertices, moved.data(), count * sizeof(N3D_VERTEX));
  for (uint32_t t = 0; t < set->triangleCount; ++t)
    for (int k = 0; k < 3; ++k) set->triangles[t].v[k] = uint16_t(newIndex[set->triangles[t].v[k]]);
}

void N3D_ComputeFacePlane(N3D_TRIANGLESET* set, uint32_t t) {
  const N3D_VERTEX& a = set->vertices[set->triangles[t].v[0]];
  const N3D_VERTEX& b = set->vertices[set->triangles[t].v[1]];
  const N3D_VERTEX& c = set->vertices[set->triangles[t].v[2]];
  const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
  const float e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
  float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                e1[0] * e2[1] - e1[1] * e2[0]};
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A triangle without area keeps a zero normal, which also makes its distance 0.
  if (length > 0.0f)
    for (float& x : n) x /= length;
  // The last value is the normal's dot product with a corner, so points p on the plane satisfy p·n
  // = d. Corners (0,0,5), (1,0,5), (0,1,5) give the normal (0,0,1) and distance 5.
  set->facePlanes[t] = {n[0], n[1], n[2], a.x * n[0] + a.y * n[1] + a.z * n[2]};
}

void N3D_ComputeFacePlanes(N3D_TRIANGLESET* set) {
  if (!set) return;
  if (!set->facePlanes) set->facePlanes = new N3D_FACEPLANE[set->triangleCount ? set->triangleCount : 1];
  for (uint32_t t = 0; t < set->triangleCount; ++t) N3D_ComputeFacePlane(set, t);
}

void N3D_ComputeVertexNormals(N3D_TRIANGLESET* set) {
  if (!set || !set->facePlanes) return;
  for (uint32_t i = 0; i < set->vertexCount; ++i)
    set->vertices[i].nx = set->vertices[i].ny = set->vertices[i].nz = 0.0f;
  for (uint32_t t = 0; t < set->triangleCount; ++t) {
    const N3D_FACEPLANE& plane = set->facePlanes[t];
    // Unit normals are summed, so each triangle weighs the same whatever its area. A vertex no
    // triangle names, or whose normals cancel out, keeps a zero normal.
    for (int k = 0; k < 3; ++k) {
      N3D_VERTEX& v = set->vertices[set->triangles[t].v[k]];
      v.nx += plane.nx;
      v.ny += plane.ny;
      v.nz += plane.nz;
    }
  }
  for (uint32_t i = 0; i < set->vertexCount; ++i) {
    N3D_VERTEX& v = set->vertices[i];
    const float length = std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz);
    if (length > 0.0f) {
      v.nx /= length;
      v.ny /= length;
      v.nz /= length;
    }
  }
}

bool N3D_DestroyTriangleSet(N3D_TRIANGLESET* set) {
  if (!set) return false;
  // A set the pool does not hold is left untouched, and the result is still true.
  if (!gTriangleSetPool.Remove(set)) return true;
  FreeArrays(set);
  delete set;
  return true;
}

void N3D_DeleteAllTriangleSets() {
  for (int i = 0; i < gTriangleSetPool.Count(); ++i)
    if (auto* set = static_cast<N3D_TRIANGLESET*>(gTriangleSetPool.Slot(i))) N3D_DestroyTriangleSet(set);
}
