// Triangle sets: the geometry of a mesh. Vertices with normals and texture
// coordinates, triangles, one face plane per triangle, and an optional second
// set of texture coordinates that triangles index on their own. Every set
// the engine builds is kept in gTriangleSetPool. Window thread only.
#pragma once

#include <cstdint>

#include "engine/device/n3d_device.h"

// A vertex, 32 bytes: position, normal (the lit colour R, G, B once the mesh
// was prelit), texture coordinates.
struct N3D_VERTEX {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
static_assert(sizeof(N3D_VERTEX) == 32);

// A face plane: unit normal and d = normal . first vertex (all zero for a
// degenerate triangle). A point p is in front of the face when
// normal . p > d.
struct N3D_FACEPLANE {
  float nx, ny, nz;
  float d;
};
static_assert(sizeof(N3D_FACEPLANE) == 16);

// Triangle-set flag: the set has a second texture-coordinate set.
constexpr uint32_t kTriangleSetSecondTexCoords = 0x10;

// The set, and also the description a set is built from (the same fields).
struct N3D_TRIANGLESET {
  N3D_VERTEX* vertices;        // vertex count + 1 entries
  N3D_TRIANGLE* triangles;     // triangle count entries
  N3D_FACEPLANE* facePlanes;   // one per triangle
  uint32_t flags;              // kTriangleSetSecondTexCoords
  N3D_TEXCOORD* texcoords;     // second texture coordinates, or null
  uint16_t* faceIndices;       // one per triangle, or null
  uint16_t vertexCount;
  uint16_t triangleCount;
  uint16_t texcoordCount;
  uint16_t passedThrough;      // kept as the description gives it
};

// Builds a set from the description into the pool.
// - Without useArrays the vertices (vertex count + 1), triangles, face
//   planes, face indices and (with hasSecondSet) second coordinates are
//   copied; with it the description's arrays are taken over and freed with
//   the set later, so they must come from new[] of their element type.
// - computeNormals computes the face planes and vertex normals; otherwise
//   the description's planes are used, and a description without planes
//   gets them computed from the triangles (the facing test needs them).
// - weld merges identical vertices (all 32 bytes equal; position and normal
//   only when the set has a second set), removes the vertices no triangle
//   uses any more, and merges identical second-set pairs the same way.
// False, out null and nothing kept (arrays taken over are freed), when a
// triangle names a vertex at or past the vertex count (or a second-set pair
// past the pair count), when the arrays are missing, or when the pool is full.
bool N3D_CreateTriangleSet(N3D_TRIANGLESET** out, const N3D_TRIANGLESET* description,
                           bool computeNormals, bool weld, bool hasSecondSet, bool useArrays);
// Renumbers the vertices in the order the triangle list first uses them;
// vertices no triangle uses keep their order after them. Works on a
// description before it is built as well as on a set. Triangles naming a
// vertex past the count leave the set unchanged.
void N3D_ReorderTriangleSetVertices(N3D_TRIANGLESET* set);
// Face plane of every triangle from its vertices; the array is made when
// missing.
void N3D_ComputeFacePlanes(N3D_TRIANGLESET* set);
// The face plane of triangle t alone (the array must exist): meshes whose
// vertices are rewritten every frame.
void N3D_ComputeFacePlane(N3D_TRIANGLESET* set, uint32_t t);
// Every vertex normal = the normalised sum of the face normals of the
// triangles that use it (zero stays zero).
void N3D_ComputeVertexNormals(N3D_TRIANGLESET* set);
// False for null; a set not in the pool is left alone (true); otherwise its
// arrays and the record are freed.
bool N3D_DestroyTriangleSet(N3D_TRIANGLESET* set);
void N3D_DeleteAllTriangleSets();

// The triangle names only vertices (and, with secondSet, second-set pairs)
// the set has. Code that fills a set's arrays after it was built (particles,
// sprites) is not checked on the way in, so drawing checks every triangle.
inline bool N3D_TriangleInSet(const N3D_TRIANGLESET& set, const N3D_TRIANGLE& t, bool secondSet) {
  for (int k = 0; k < 3; ++k) {
    if (t.v[k] >= set.vertexCount) return false;
    if (secondSet && t.t[k] >= set.texcoordCount) return false;
  }
  return true;
}

// Triangle corners that welding pointed at an identical earlier vertex, and
// second-set corners it pointed at an identical earlier pair, since start.
extern uint32_t gWeldedVertexReferences;
extern uint32_t gWeldedTexCoordReferences;
