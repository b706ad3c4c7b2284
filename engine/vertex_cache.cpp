/*
 * Turns one mesh's visible triangles into a list ready for drawing, in two passes. The first
 * carries the referenced source vertices into view space, in a cache indexed like the source, and
 * notes the planes each one lies outside. The second walks the triangles, lights their corners on
 * demand, cuts those that cross a plane and appends the results to the emitted list. The passes
 * share global state, so the transformation must come before the submission, and gNextClipVertex
 * must already point past the entries in use, or new clip vertices overwrite the mesh's own.
 */
#include "engine/vertex_cache.h"

#include <initializer_list>

#include "engine/backface_cull.h"
#include "engine/component.h"
#include "engine/lights.h"

N3D_CACHEVERTEX gVertexCache[kVertexCacheSize];
N3D_TEXCOORD gSecondTexCoords[kSecondTexCoordSize];
uint32_t gSecondTexCoordCount = 0;
N3D_TRIANGLE gEmittedTriangles[kEmittedTriangleSize];
uint32_t gEmittedCount = 0;
uint32_t gEmittedLowest = 65535;
uint32_t gEmittedHighest = 0;
Vec3 gObjectEyePoint = {};
Mat4 gObjectToView = {};
// Starts at the largest float, so no ordinary depth is flagged kCacheFar until a smaller value is
// set.
float gFarDepth = 3.4028235e38f;
uint8_t gEffectActive = 0;
uint32_t gNextClipVertex = 0;
uint32_t gOutsideUnion = 0;
uint32_t gOutsideIntersection = 0;
const N3D_VERTEX* gSourceVertices = nullptr;

namespace {

// The clip planes in the order triangles are cut against them.
constexpr uint32_t kPlaneBits[5] = {kCacheNear, kCacheRight, kCacheLeft, kCacheAbove, kCacheBelow};

// Signed distance of a cache vertex from a plane: positive inside.
float Distance(const N3D_CACHEVERTEX& v, uint32_t planeIndex) {
  // The case numbers follow the order of kPlaneBits and N3D_ClipEdge, so all three must change
  // together. The values are not normalised, which is enough because cutting uses only their
  // ratio. A vertex with x 3 and z 5 gives 2 for the right plane and 8 for the left.
  switch (planeIndex) {
    case 0: return v.z - 1.0f;
    case 1: return v.z - v.x;
    case 2: return v.z + v.x;
    case 3: return v.z - v.y;
    default: return v.z + v.y;
  }
}

// The outside codes of a clip vertex against the planes after planeIndex.
uint32_t LaterCodes(const N3D_CACHEVERTEX& v, uint32_t planeIndex) {
  // The plane just cut gets no bit, so rounding cannot make the new vertex be cut there again. Its
  // opposite is skipped too: a vertex made on the right plane has x = z, which for positive z
  // cannot lie outside the left plane.
  uint32_t codes = 0;
  if (planeIndex == 0) {
    if (v.x >= v.z) codes |= kCacheRight;
    if (v.x <= -v.z) codes |= kCacheLeft;
  }
  if (planeIndex <= 2) {
    if (v.y >= v.z) codes |= kCacheAbove;
    if (v.y <= -v.z) codes |= kCacheBelow;
  }
  return codes;
}

// Carries a row vector through the object-to-view matrix into the entry.
void Transform(N3D_CACHEVERTEX& out, const N3D_VERTEX& in) {
  // Only the affine part is used: the translation sits in m[12] to m[14], and there is no divide
  // by z here.
  const Mat4& m = gObjectToView;
  out.x = in.x * m[0] + in.y * m[4] + in.z * m[8] + m[12];
  out.y = in.x * m[1] + in.y * m[5] + in.z * m[9] + m[13];
  out.z = in.x * m[2] + in.y * m[6] + in.z * m[10] + m[14];
  out.u = in.u;
  out.v = in.v;
}

// The side tests include equality, so x = 5, z = 5 counts as outside the right plane, while z = 1
// is still inside the near plane. An inside and an outside end therefore differ in distance, which
// keeps d0 - d1 from being zero in a cut.
uint32_t OutsideCodes(const N3D_CACHEVERTEX& v) {
  uint32_t codes = 0;
  if (v.y <= -v.z) codes |= kCacheBelow;
  if (v.y >= v.z) codes |= kCacheAbove;
  if (v.x <= -v.z) codes |= kCacheLeft;
  if (v.x >= v.z) codes |= kCacheRight;
  if (v.z < 1.0f) codes |= kCacheNear;
  if (v.z >= gFarDepth) codes |= kCacheFar;
  return codes;
}

template <bool kCodes, bool kPrelit>
void TransformLoop(const N3D_VERTEX* source, uint32_t count, uint32_t first) {
  gSourceVertices = source;
  // The intersection starts with all five clip bits and loses each bit that some vertex lacks.
  // Codes 0x08 and 0x0A give the union 0x0A and the intersection 0x08. If no entry in the range is
  // referenced, it stays 0x1F.
  uint32_t all = 0, common = kCodes ? 0x1F : 0;
  const uint32_t end = first + count < uint32_t(kVertexCacheSize) ? first + count : kVertexCacheSize;
  for (uint32_t i = first; i < end; ++i) {
    N3D_CACHEVERTEX& out = gVertexCache[i];
    if (!(out.flags & kCacheReferenced)) continue;
    const N3D_VERTEX& in = source[i];
    Transform(out, in);
    uint32_t flags = kCacheTransformed;
    if (kPrelit) {
      out.r = in.nx;
      out.g = in.ny;
      out.b = in.nz;
      out.specular = 0.0f;
    } else {
      flags |= kCacheLightPending;
    }
    if (kCodes) {
      const uint32_t codes = OutsideCodes(out);
      all |= codes;
      common &= codes;
      flags |= codes;
    }
    // Replaces the whole word, which also clears kCacheReferenced, so entries must be marked again
    // before another transformation.
    out.flags = flags;
  }
  // The far bit is dropped from the union because triangles are not cut at that plane; a mesh that
  // only reaches past the far depth yields 0.
  gOutsideUnion = all & kCacheClipCodes;
  gOutsideIntersection = common;
}

// A full list drops the triangle without notice and leaves the index range as it was. The
// narrowing to 16 bits loses nothing, since both the vertex and the pair buffers hold far fewer
// than 65536 entries.
void Emit(uint32_t i0, uint32_t i1, uint32_t i2, uint32_t t0, uint32_t t1, uint32_t t2) {
  if (gEmittedCount >= uint32_t(kEmittedTriangleSize)) return;
  N3D_TRIANGLE& out = gEmittedTriangles[gEmittedCount++];
  out = {{uint16_t(i0), uint16_t(i1), uint16_t(i2)}, {uint16_t(t0), uint16_t(t1), uint16_t(t2)}};
  for (uint32_t i : {i0, i1, i2}) {
    if (i < gEmittedLowest) gEmittedLowest = i;
    if (i > gEmittedHighest) gEmittedHighest = i;
  }
}

// The three edges most recently cut (either order) with the plane and the
// vertex made, so that triangles sharing an edge share its clip vertex.
struct EdgeCacheEntry {
  uint32_t a, b, plane, result;
};
EdgeCacheEntry gEdgeCache[3];

// 0xFFFF matches no real vertex, as cache indices stay below 4096. Without clearing, an edge
// remembered from an earlier mesh could match the same index numbers and return a wrong vertex.
void ClearEdgeCache() {
  for (EdgeCacheEntry& e : gEdgeCache) e = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
}

// A new cache entry between a and b; kNoClipVertex when the cache is full.
uint32_t NewClipVertex(uint32_t a, uint32_t b, float t, uint32_t planeIndex) {
  if (gNextClipVertex >= uint32_t(kVertexCacheSize)) return kNoClipVertex;
  const uint32_t index = gNextClipVertex++;
  const N3D_CACHEVERTEX& p = gVertexCache[a];
  const N3D_CACHEVERTEX& q = gVertexCache[b];
  N3D_CACHEVERTEX& out = gVertexCache[index];
  auto lerp = [t](float x, float y) { return x + t * (y - x); };
  out.x = lerp(p.x, q.x);
  out.y = lerp(p.y, q.y);
  out.z = lerp(p.z, q.z);
  // Colours are blended from the two ends, so both must have been lit before the cut.
  out.r = lerp(p.r, q.r);
  out.g = lerp(p.g, q.g);
  out.b = lerp(p.b, q.b);
  out.specular = lerp(p.specular, q.specular);
  out.u = lerp(p.u, q.u);
  out.v = lerp(p.v, q.v);
  out.flags = kCacheTransformed | LaterCodes(out, planeIndex);
  return index;
}

template <uint32_t kPlane>
uint32_t EdgeOne(uint32_t a, uint32_t b, uint32_t, uint32_t, uint32_t*) {
  const float d0 = Distance(gVertexCache[a], kPlane);
  const float d1 = Distance(gVertexCache[b], kPlane);
  return N3D_ClipIntersect(a, b, d0, d1, kPlane);
}

template <uint32_t kPlane>
uint32_t EdgeTwo(uint32_t a, uint32_t b, uint32_t ta, uint32_t tb, uint32_t* t) {
  const float d0 = Distance(gVertexCache[a], kPlane);
  const float d1 = Distance(gVertexCache[b], kPlane);
  return N3D_ClipIntersect2(a, b, ta, tb, d0, d1, kPlane, t);
}

// One clipper for both forms: kTwo carries the second-set indices.
template <bool kTwo>
void Clip(uint32_t p, uint32_t q, uint32_t r, uint32_t tp, uint32_t tq, uint32_t tr,
          uint32_t planeIndex, uint32_t mask) {
  // Each turn handles one plane. Where a cut leaves four corners, one half goes on by recursion
  // from the next plane and the other stays in p, q, r for the rest of the loop, so recursion is
  // at most five deep.
  for (; planeIndex < 5; ++planeIndex) {
    const uint32_t bit = kPlaneBits[planeIndex];
    if (!(mask & bit)) continue;
    const uint32_t outside = (gVertexCache[p].flags & bit ? 1u : 0u) |
                             (gVertexCache[q].flags & bit ? 2u : 0u) |
                             (gVertexCache[r].flags & bit ? 4u : 0u);
    if (outside == 0) continue;
    if (outside == 7) return;
    const N3D_CLIPEDGEFN edge = N3D_ClipEdge[planeIndex + (kTwo ? 5 : 0)];
    uint32_t e0t = 0, e1t = 0;
    // The cases below pass the inside end first. The factor then runs from 0 at the inside end to
    // 1 at the outside end, and two triangles sharing an edge compute the same point whichever way
    // each one runs along it.
    auto cut = [&](uint32_t a, uint32_t b, uint32_t ta, uint32_t tb, uint32_t* t) {
      return edge(a, b, ta, tb, t);
    };
    const uint32_t next = planeIndex + 1;
    switch (outside) {
      case 4: {  // only r: (pr, p, q) alone, then (pr, q, qr)
        const uint32_t pr = cut(p, r, tp, tr, &e0t), qr = cut(q, r, tq, tr, &e1t);
        // With no room for a new vertex this piece is given up, but pieces already emitted stay in
        // the list.
        if (pr == kNoClipVertex || qr == kNoClipVertex) return;
        Clip<kTwo>(pr, p, q, e0t, tp, tq, next, mask);
        p = pr, r = qr, tp = e0t, tr = e1t;  // (pr, q, qr)
        break;
      }
      case 2: {  // only q: (p, pq, r) alone, then (pq, rq, r)
        const uint32_t pq = cut(p, q, tp, tq, &e0t), rq = cut(r, q, tr, tq, &e1t);
        if (pq == kNoClipVertex || rq == kNoClipVertex) return;
        Clip<kTwo>(p, pq, r, tp, e0t, tr, next, mask);
        p = pq, q = rq, tp = e0t, tq = e1t;  // (pq, rq, r)
        break;
      }
      case 6: {  // q and r: (p, pq, pr)
        const uint32_t pq = cut(p, q, tp, tq, &e0t), pr = cut(p, r, tp, tr, &e1t);
        if (pq == kNoClipVertex || pr == kNoClipVertex) return;
        q = pq, r = pr, tq = e0t, tr = e1t;
        break;
      }
      case 1: {  // only p: (qp, q, r) alone, then (qp, r, rp)
        const uint32_t qp = cut(q, p, tq, tp, &e0t), rp = cut(r, p, tr, tp, &e1t);
        if (qp == kNoClipVertex || rp == kNoClipVertex) return;
        Clip<kTwo>(qp, q, r, e0t, tq, tr, next, mask);
        const uint32_t oldR = r, oldTr = tr;
        p = qp, q = oldR, r = rp, tp = e0t, tq = oldTr, tr = e1t;  // (qp, r, rp)
        break;
      }
      case 3: {  // p and q: (rp, rq, r)
        const uint32_t rp = cut(r, p, tr, tp, &e0t), rq = cut(r, q, tr, tq, &e1t);
        if (rp == kNoClipVertex || rq == kNoClipVertex) return;
        p = rp, q = rq, tp = e0t, tq = e1t;
        break;
      }
      case 5: {  // p and r: (qp, q, qr)
        const uint32_t qp = cut(q, p, tq, tp, &e0t), qr = cut(q, r, tq, tr, &e1t);
        if (qp == kNoClipVertex || qr == kNoClipVertex) return;
        p = qp, r = qr, tp = e0t, tr = e1t;
        break;
      }
    }
  }
  Emit(p, q, r, tp, tq, tr);
}

template <bool kClip, bool kLit, bool kTwo>
void SubmitLoop(const N3D_TRIANGLE* triangles, uint32_t count, uint32_t firstTriangle,
                uint32_t clipMask, uint32_t, uint32_t firstPlaneIndex) {
  if (kClip) ClearEdgeCache();
  // If clipMask holds the far bit, it still serves the rejection test below, but it never leads to
  // a cut.
  const uint32_t mask = clipMask & kCacheClipCodes;
  for (uint32_t n = 0; n < count; ++n) {
    const uint32_t t = firstTriangle + n;
    if (!gTriangleVisible[t]) continue;
    const N3D_TRIANGLE& tri = triangles[t];
    const uint32_t i0 = tri.v[0], i1 = tri.v[1], i2 = tri.v[2];
    N3D_CACHEVERTEX& a = gVertexCache[i0];
    N3D_CACHEVERTEX& b = gVertexCache[i1];
    N3D_CACHEVERTEX& c = gVertexCache[i2];
    // Only a bit shared by all three corners rejects. Codes 0x4, 0x8 and 0x6 have none in common,
    // so that triangle may still cross the view and goes on to the clipper.
    if (kClip && (a.flags & b.flags & c.flags & clipMask)) continue;
    if (kLit) {
      for (uint32_t i : {i0, i1, i2}) {
        N3D_CACHEVERTEX& v = gVertexCache[i];
        // Clearing the mark lights a shared vertex once, however many triangles use it. This must
        // happen before clipping, which blends the colours, and gSourceVertices must still be the
        // array this mesh was transformed from.
        if (v.flags & kCacheLightPending) {
          N3D_LightVertex(&v, &gSourceVertices[i]);
          v.flags &= ~kCacheLightPending;
        }
      }
    }
    // Comes before the clipper because clip vertices take their u and v from the corners.
    if (gEffectActive) N3D_GenTriangleTexCoords(i0, i1, i2);
    const uint32_t t0 = kTwo ? tri.t[0] : 0, t1 = kTwo ? tri.t[1] : 0, t2 = kTwo ? tri.t[2] : 0;
    if (!kClip || !((a.flags | b.flags | c.flags) & kCacheClipCodes)) {
      Emit(i0, i1, i2, t0, t1, t2);
    } else {
      // Planes before firstPlaneIndex are not tested even if their bit is in the mask, so too high
      // an index leaves crossing parts uncut.
      Clip<kTwo>(i0, i1, i2, t0, t1, t2, firstPlaneIndex, mask);
    }
  }
}

}  // namespace

const N3D_CLIPEDGEFN N3D_ClipEdge[10] = {EdgeOne<0>, EdgeOne<1>, EdgeOne<2>, EdgeOne<3>,
                                         EdgeOne<4>, EdgeTwo<0>, EdgeTwo<1>, EdgeTwo<2>,
                                         EdgeTwo<3>, EdgeTwo<4>};

void N3D_ResetEmittedTriangles() {
  gEmittedCount = 0;
  gEmittedLowest = 65535;
  gEmittedHighest = 0;
}

void N3D_TransformClipLit(const N3D_VERTEX* s, uint32_t n, uint32_t f) { TransformLoop<true, false>(s, n, f); }
void N3D_TransformClipPrelit(const N3D_VERTEX* s, uint32_t n, uint32_t f) { TransformLoop<true, true>(s, n, f); }
void N3D_TransformLit(const N3D_VERTEX* s, uint32_t n, uint32_t f) { TransformLoop<false, false>(s, n, f); }
void N3D_TransformPrelit(const N3D_VERTEX* s, uint32_t n, uint32_t f) { TransformLoop<false, true>(s, n, f); }

#define N3D_SUBMIT(name, clip, lit, two)                                                   \
  void name(const N3D_TRIANGLE* triangles, uint32_t count, uint32_t firstTriangle,        \
            uint32_t clipMask, uint32_t firstPlaneBit, uint32_t firstPlaneIndex) {        \
    SubmitLoop<clip, lit, two>(triangles, count, firstTriangle, clipMask, firstPlaneBit,  \
                               firstPlaneIndex);                                          \
  }
// The three switches are cutting, lighting and second-set indices. The shared signature lets one
// N3D_SUBMITLOOP pointer hold any of these loops.
N3D_SUBMIT(N3D_SubmitClipLit, true, true, false)
N3D_SUBMIT(N3D_SubmitClipLit2, true, true, true)
N3D_SUBMIT(N3D_SubmitClipPrelit, true, false, false)
N3D_SUBMIT(N3D_SubmitClipPrelit2, true, false, true)
N3D_SUBMIT(N3D_SubmitLit, false, true, false)
N3D_SUBMIT(N3D_SubmitLit2, false, true, true)
N3D_SUBMIT(N3D_SubmitPrelit, false, false, false)
N3D_SUBMIT(N3D_SubmitPrelit2, false, false, true)
#undef N3D_SUBMIT

void N3D_ClipTriangle(uint32_t v0, uint32_t v1, uint32_t v2, uint32_t, uint32_t planeIndex,
                      uint32_t remainingMask) {
  Clip<false>(v0, v1, v2, 0, 0, 0, planeIndex, remainingMask);
}

void N3D_ClipTriangle2(uint32_t v0, uint32_t v1, uint32_t v2, uint32_t t0, uint32_t t1,
                       uint32_t t2, uint32_t, uint32_t planeIndex, uint32_t remainingMask) {
  Clip<true>(v0, v1, v2, t0, t1, t2, planeIndex, remainingMask);
}

uint32_t N3D_ClipIntersect(uint32_t a, uint32_t b, float d0, float d1, uint32_t planeIndex) {
  for (const EdgeCacheEntry& e : gEdgeCache)
    if (e.plane == planeIndex && ((e.a == a && e.b == b) || (e.a == b && e.b == a)))
      return e.result;
  // For the near plane, ends at z = 3 and z = -1 have distances 2 and -2, so the factor is 0.5 and
  // the new vertex lands on z = 1.
  const uint32_t index = NewClipVertex(a, b, d0 / (d0 - d1), planeIndex);
  if (index == kNoClipVertex) return index;
  // The oldest of the three edges falls out; a failed cut returns before this and is not
  // remembered.
  gEdgeCache[2] = gEdgeCache[1];
  gEdgeCache[1] = gEdgeCache[0];
  gEdgeCache[0] = {a, b, planeIndex, index};
  return index;
}

uint32_t N3D_ClipIntersect2(uint32_t a, uint32_t b, uint32_t ta, uint32_t tb, float d0, float d1,
                            uint32_t planeIndex, uint32_t* t) {
  // Tested before the vertex is made, so a full pair buffer does not use up a cache entry.
  if (gSecondTexCoordCount >= uint32_t(kSecondTexCoordSize)) return kNoClipVertex;
  const float f = d0 == d1 ? 1.0f : d0 / (d0 - d1);
  // The edge cache is not consulted here: a neighbour can share the edge's vertices yet index
  // other second-set pairs, so each cut makes its own vertex and pair.
  const uint32_t index = NewClipVertex(a, b, f, planeIndex);
  if (index == kNoClipVertex) return index;
  const N3D_TEXCOORD& p = gSecondTexCoords[ta];
  const N3D_TEXCOORD& q = gSecondTexCoords[tb];
  *t = gSecondTexCoordCount++;
  gSecondTexCoords[*t] = {p.u + f * (q.u - p.u), p.v + f * (q.v - p.v)};
  return index;
}
