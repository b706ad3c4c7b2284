// The vertex cache the transformed vertices of the mesh being drawn live in,
// as the device library receives them, indexed by source vertex; the
// vertices clipping makes follow the mesh's highest referenced vertex.
// Window thread only; the cache, the emitted triangle list and the counters
// are engine-wide and valid for one draw.
#pragma once

#include <cstdint>

#include "engine/device/n3d_device.h"
#include "math/matrix.h"
#include "math/vector.h"

constexpr int kVertexCacheSize = 4096;

// Flags of N3D_CACHEVERTEX.flags: the outside codes, then the draw's marks.
constexpr uint32_t kCacheBelow = 0x1;        // y' <= -z'
constexpr uint32_t kCacheAbove = 0x2;        // y' >= z'
constexpr uint32_t kCacheLeft = 0x4;         // x' <= -z'
constexpr uint32_t kCacheRight = 0x8;        // x' >= z'
constexpr uint32_t kCacheNear = 0x10;        // z' < 1
constexpr uint32_t kCacheFar = 0x20;         // z' >= the camera's far / near
constexpr uint32_t kCacheClipCodes = 0x1F;   // the planes triangles are clipped against
constexpr uint32_t kCacheReferenced = 0x40;  // used by a visible triangle
constexpr uint32_t kCacheTransformed = 0x80; // transformed this draw (and every clip vertex)
constexpr uint32_t kCacheLightPending = 0x100;
constexpr uint32_t kCacheTexGenerated = 0x800;

extern N3D_CACHEVERTEX gVertexCache[kVertexCacheSize];

struct N3D_VERTEX;
struct N3D_MATERIAL;

// The second texture-coordinate buffer: the set's pairs, then one pair per
// vertex clipping makes in the two-set loops (numbered on from the set's
// count, so a clip vertex never overwrites a pair that triangles still use).
constexpr int kSecondTexCoordSize = 2 * kVertexCacheSize;
extern N3D_TEXCOORD gSecondTexCoords[kSecondTexCoordSize];
extern uint32_t gSecondTexCoordCount;

// The triangles emitted for the range being drawn, with the lowest and
// highest vertex index they use. Room for every triangle of a set that fits
// the visibility table and for the pieces its clip vertices make.
constexpr int kEmittedTriangleSize = 16384;
extern N3D_TRIANGLE gEmittedTriangles[kEmittedTriangleSize];
extern uint32_t gEmittedCount;
extern uint32_t gEmittedLowest;
extern uint32_t gEmittedHighest;
// Empties the list (lowest 65535, highest 0).
void N3D_ResetEmittedTriangles();

// The drawing state of the component being drawn: the eye point in its
// object space, its object-to-view matrix, the depth from which vertices are
// flagged beyond the far plane (far / near), whether the current material's
// effect generator runs (a 0x800 material not marked 0x1000), the next free
// cache index for clip vertices, and the union and intersection of the
// outside codes the transformation found.
extern Vec3 gObjectEyePoint;
extern Mat4 gObjectToView;
extern float gFarDepth;
extern uint8_t gEffectActive;
extern uint32_t gNextClipVertex;
extern uint32_t gOutsideUnion;
extern uint32_t gOutsideIntersection;
// The source vertices the last transformation loop read.
extern const N3D_VERTEX* gSourceVertices;

// Transformation loops over cache entries first .. first + count - 1 that are
// marked referenced (0x40), from the source vertices of the same index; each
// records the source array for the lighting and the effect generators.
// Clip: outside codes computed and folded into gOutsideUnion (bits 0x1F
// only) and gOutsideIntersection; otherwise both are 0. Lit: flagged for
// lighting on first use; Prelit: colour from the source's normal fields.
void N3D_TransformClipLit(const N3D_VERTEX* source, uint32_t count, uint32_t first);
void N3D_TransformClipPrelit(const N3D_VERTEX* source, uint32_t count, uint32_t first);
void N3D_TransformLit(const N3D_VERTEX* source, uint32_t count, uint32_t first);
void N3D_TransformPrelit(const N3D_VERTEX* source, uint32_t count, uint32_t first);

// Submission loops over the visible triangles (gTriangleVisible) of one
// range: triangles are the set's array, firstTriangle the range's first.
// Lit loops light each vertex on first use; a running effect generates
// texture coordinates; clip loops drop triangles wholly outside one plane of
// clipMask and cut those crossing one, from the plane firstPlaneBit (at
// firstPlaneIndex in the order near, right, left, above, below). The "2"
// loops carry the second-set indices.
void N3D_SubmitClipLit(const N3D_TRIANGLE* triangles, uint32_t count, uint32_t firstTriangle,
                       uint32_t clipMask, uint32_t firstPlaneBit, uint32_t firstPlaneIndex);
void N3D_SubmitClipLit2(const N3D_TRIANGLE* triangles, uint32_t count, uint32_t firstTriangle,
                        uint32_t clipMask, uint32_t firstPlaneBit, uint32_t firstPlaneIndex);
void N3D_SubmitClipPrelit(const N3D_TRIANGLE* triangles, uint32_t count, uint32_t firstTriangle,
                          uint32_t clipMask, uint32_t firstPlaneBit, uint32_t firstPlaneIndex);
void N3D_SubmitClipPrelit2(const N3D_TRIANGLE* triangles, uint32_t count, uint32_t firstTriangle,
                           uint32_t clipMask, uint32_t firstPlaneBit, uint32_t firstPlaneIndex);
void N3D_SubmitLit(const N3D_TRIANGLE* triangles, uint32_t count, uint32_t firstTriangle,
                   uint32_t clipMask, uint32_t firstPlaneBit, uint32_t firstPlaneIndex);
void N3D_SubmitLit2(const N3D_TRIANGLE* triangles, uint32_t count, uint32_t firstTriangle,
                    uint32_t clipMask, uint32_t firstPlaneBit, uint32_t firstPlaneIndex);
void N3D_SubmitPrelit(const N3D_TRIANGLE* triangles, uint32_t count, uint32_t firstTriangle,
                      uint32_t clipMask, uint32_t firstPlaneBit, uint32_t firstPlaneIndex);
void N3D_SubmitPrelit2(const N3D_TRIANGLE* triangles, uint32_t count, uint32_t firstTriangle,
                       uint32_t clipMask, uint32_t firstPlaneBit, uint32_t firstPlaneIndex);
typedef void (*N3D_SUBMITLOOP)(const N3D_TRIANGLE* triangles, uint32_t count,
                               uint32_t firstTriangle, uint32_t clipMask, uint32_t firstPlaneBit,
                               uint32_t firstPlaneIndex);

// The clipper: cuts the triangle against the planes of remainingMask from
// the plane given on, keeping the facing of every piece, and emits the
// pieces. The two-set twin carries each corner's second-set index.
void N3D_ClipTriangle(uint32_t v0, uint32_t v1, uint32_t v2, uint32_t planeBit,
                      uint32_t planeIndex, uint32_t remainingMask);
void N3D_ClipTriangle2(uint32_t v0, uint32_t v1, uint32_t v2, uint32_t t0, uint32_t t1,
                       uint32_t t2, uint32_t planeBit, uint32_t planeIndex,
                       uint32_t remainingMask);
// A clip vertex on the edge from a to b at t = d0 / (d0 - d1) from a, made at
// the next free cache index and classified against the planes still to come;
// the one-set form returns the vertex already made for the same edge and
// plane among the last three. 0xFFFF when the cache is full (the piece is
// then dropped). The two-set form also makes the pair between ta and tb and
// returns its index in *t.
uint32_t N3D_ClipIntersect(uint32_t a, uint32_t b, float d0, float d1, uint32_t planeIndex);
uint32_t N3D_ClipIntersect2(uint32_t a, uint32_t b, uint32_t ta, uint32_t tb, float d0, float d1,
                            uint32_t planeIndex, uint32_t* t);
// The edge handlers, one per plane in the clipping order, for one set
// (entries 0-4; ta, tb and t unused) and for two sets (entries 5-9): each
// measures the edge's ends against its plane and makes the clip vertex.
typedef uint32_t (*N3D_CLIPEDGEFN)(uint32_t a, uint32_t b, uint32_t ta, uint32_t tb, uint32_t* t);
extern const N3D_CLIPEDGEFN N3D_ClipEdge[10];
constexpr uint32_t kNoClipVertex = 0xFFFF;
