// Drawing one component: eye point and facing test, transformation into the
// vertex cache, then the ranges, opaque ones first and translucent ones
// after, each sent to the device in one call.
#include <cfloat>
#include <initializer_list>

#include "engine/backface_cull.h"
#include "engine/component.h"
#include "engine/device/device_api.h"
#include "engine/effect_slots.h"
#include "engine/entity.h"
#include "engine/lights.h"
#include "engine/material.h"
#include "engine/render_stats.h"
#include "engine/vertex_cache.h"
#include "engine/viewport.h"
#include "platform/debug_output.h"

namespace {

// A both-passes material while its own look is drawn in the opaque pass:
// its effect waits for the translucent pass.
constexpr uint32_t kMaterialOwnLookPass = 0x1000;
// Node flag: the far plane is never a clip plane.
constexpr uint32_t kNodeNoFarClip = 0x100000;

// The vertex cache and the visibility table have fixed sizes: a set that
// does not fit is refused whole (never split), with one line saying so.
bool Fits(const N3D_TRIANGLESET* set) {
  // A null set or a missing array is refused without a message; the line below is printed for a
  // set that is too large.
  if (!set || !set->vertices || !set->triangles || !set->facePlanes) return false;
  const bool twoSets = (set->flags & kTriangleSetSecondTexCoords) != 0;
  // The vertex count has to stay below the cache size, so even the largest accepted set leaves one
  // entry free behind its last vertex. The second coordinates are measured only when the flag says
  // the set has them.
  if (set->vertexCount >= kVertexCacheSize || set->triangleCount > kVisibilityTableSize ||
      (twoSets && set->texcoordCount > kVertexCacheSize)) {
    platform::DebugPrintf(
        "A mesh of %u vertices, %u triangles and %u second coordinates is too big to draw.\n",
        set->vertexCount, set->triangleCount, set->texcoordCount);
    return false;
  }
  return true;
}

// The ranges the component's arrays hold.
int Ranges(const N3D_COMPONENT* c) {
  return c->rangeCount < c->capacity ? c->rangeCount : c->capacity;
}

// The range's triangles, kept inside the set.
void RangeSpan(const N3D_COMPONENT* c, int r, uint32_t* first, uint32_t* count) {
  // Clamping the start first keeps n - *first from wrapping. With n = 100, a range of 20 triangles
  // from 90 shrinks to 10, and one that starts at 120 becomes an empty span at 100.
  const uint32_t n = c->triangleSet->triangleCount;
  *first = c->firstTriangles[r] < n ? c->firstTriangles[r] : n;
  *count = c->triangleCounts[r] < n - *first ? c->triangleCounts[r] : n - *first;
}

// The camera position in the object space of the matrix, and the object-to-
// view matrix.
void SetUpObjectSpace(const Mat4* matrix, uint32_t nodeFlags, bool scaleCorrection) {
  // Without a viewport or camera the eye falls back to the origin, the far depth to FLT_MAX and
  // the view-projection to identity, so the code below needs no further null tests.
  const N3D_VIEWPORT* viewport = gCurrentViewport;
  const N3D_CAMERA* camera = viewport ? viewport->camera : nullptr;
  const Vec3 eye = camera ? Vec3{camera->position[0], camera->position[1], camera->position[2]}
                          : Vec3{0, 0, 0};
  gFarDepth = camera ? camera->farOverNear : FLT_MAX;
  Mat4 identity;
  Mat4Identity(identity);
  const Mat4& viewProjection = viewport ? viewport->viewProjection : identity;
  if (matrix) {
    Mat4InverseTransformPoint(*matrix, gObjectEyePoint, eye);
    if (scaleCorrection && (nodeFlags & kEntityScaled)) {
      // The squared length of the matrix's first row: a uniform scale of 2 gives 4. The other rows
      // are not measured, so the correction presumes the same scale on every axis. A zero row
      // skips the division.
      const float s = (*matrix)[0] * (*matrix)[0] + (*matrix)[1] * (*matrix)[1] +
                      (*matrix)[2] * (*matrix)[2];
      if (s > 0.0f) {
        gObjectEyePoint.x /= s;
        gObjectEyePoint.y /= s;
        gObjectEyePoint.z /= s;
      }
    }
    Mat4MulAffine(gObjectToView, *matrix, viewProjection);
  } else {
    gObjectEyePoint = eye;
    gObjectToView = viewProjection;
  }
}

// Sends the emitted list of one range, then empties it.
void SendRange(N3D_MATERIAL* material, N3D_TEXTURE* texture, bool slotApplied, bool twoSets) {
  // Binding fills the whole operation table or clears it, so this one test also covers the other
  // entries called here.
  if (gEmittedCount && gDeviceApi.RenderTrisetTL) {
    // With the slot applied, N3D_SelectEffectSlot has already been given this material and
    // texture, and setting them again here would come on top of its work.
    if (!slotApplied) {
      gDeviceApi.SetCurrentMaterial(material);
      if (texture) gDeviceApi.SetCurrentTexture(texture);
    }
    // Both ends are included: lowest 10 and highest 14 make 5 vertices. The cache is passed from
    // its start, with the lowest index as a separate argument.
    const uint32_t vertexCount = gEmittedHighest - gEmittedLowest + 1;
    if (twoSets && texture)
      gDeviceApi.RenderTrisetTL_TEXVERT(gEmittedTriangles, gEmittedCount, gVertexCache,
                                        vertexCount, gSecondTexCoords, gSecondTexCoordCount,
                                        gEmittedLowest);
    else
      gDeviceApi.RenderTrisetTL(gEmittedTriangles, gEmittedCount, gVertexCache, vertexCount,
                                gEmittedLowest);
  }
  // Done even when nothing was sent, or the triangles would be drawn again with the next range's
  // material.
  N3D_ResetEmittedTriangles();
}

}  // namespace

// The steps build on each other through globals: the eye point feeds the culling, the culling
// yields the vertex span to transform, and the transformation yields the outside bits that choose
// the submit loop. False means nothing was drawn: the set was refused, culling left nothing, or
// the vertices all lie outside one plane.
bool N3D_DrawComponent(N3D_COMPONENT* component, const Mat4* matrix, uint32_t nodeFlags) {
  if (!component || !Fits(component->triangleSet)) return false;
  N3D_TRIANGLESET* set = component->triangleSet;
  N3D_CountTriangles(set->triangleCount);

  SetUpObjectSpace(matrix, nodeFlags, true);
  Mat4 effectMatrix;
  if (matrix)
    effectMatrix = *matrix;
  else
    Mat4Identity(effectMatrix);
  N3D_SetEffectMatrix(effectMatrix);
  const float eye[3] = {gObjectEyePoint.x, gObjectEyePoint.y, gObjectEyePoint.z};
  N3D_SetEffectEyePoint(eye);

  uint32_t lowest = 0, highest = 0;
  if (!N3D_CullTriangles(component, gObjectEyePoint, &lowest, &highest)) return false;

  N3D_ResetEmittedTriangles();
  N3D_CountSetVertices(set->vertexCount);
  N3D_CountVertexRange(highest - lowest + 1);

  const bool inside = (nodeFlags & kEntityInsideView) != 0;
  const bool prelit = (nodeFlags & kEntityPrelit) != 0;
  // The span runs from the lowest to the highest index and may include vertices no visible
  // triangle uses. Lowest 40 and highest 99 transform 60 vertices, starting at 40.
  const uint32_t referenced = highest - lowest + 1;
  if (inside)
    (prelit ? N3D_TransformPrelit : N3D_TransformLit)(set->vertices, referenced, lowest);
  else
    (prelit ? N3D_TransformClipPrelit : N3D_TransformClipLit)(set->vertices, referenced, lowest);
  // A bit left in the intersection is shared by the whole span, so no range can show anything.
  if (gOutsideIntersection) return false;

  const bool twoSets = (set->flags & kTriangleSetSecondTexCoords) && set->texcoords;
  gSecondTexCoordCount = 0;
  if (twoSets) {
    // Fits has already held texcoordCount to the cache size, which bounds this copy.
    for (uint32_t i = 0; i < set->texcoordCount; ++i) gSecondTexCoords[i] = set->texcoords[i];
    gSecondTexCoordCount = set->texcoordCount;
  }

  uint32_t clipMask = gOutsideUnion;
  if (!(nodeFlags & kNodeNoFarClip)) clipMask |= gOutsideUnion & kCacheFar;
  uint32_t planeBit = 0, planeIndex = 0;
  constexpr uint32_t kOrder[5] = {kCacheNear, kCacheRight, kCacheLeft, kCacheAbove, kCacheBelow};
  // The first plane of kOrder found in the mask is handed to the submit loops as the starting
  // plane; if none of the five is set, bit and index both stay 0.
  for (uint32_t i = 0; i < 5; ++i) {
    if (clipMask & kOrder[i]) {
      planeBit = kOrder[i];
      planeIndex = i;
      break;
    }
  }
  // Vertices made by clipping go behind the highest referenced one, so they overwrite nothing the
  // visible triangles still need.
  gNextClipVertex = highest + 1;

  const bool clip = !inside && gOutsideUnion != 0;
  // Indexed by clip, prelit and second coordinates: an unclipped prelit set with one coordinate
  // set takes kLoops[0][1][0], N3D_SubmitPrelit.
  static constexpr N3D_SUBMITLOOP kLoops[2][2][2] = {
      {{N3D_SubmitLit, N3D_SubmitLit2}, {N3D_SubmitPrelit, N3D_SubmitPrelit2}},
      {{N3D_SubmitClipLit, N3D_SubmitClipLit2}, {N3D_SubmitClipPrelit, N3D_SubmitClipPrelit2}}};
  const N3D_SUBMITLOOP submit = kLoops[clip][prelit][twoSets];

  // Opaque pass, then translucent pass.
  for (int pass = 0; pass < 2; ++pass) {
    for (int r = 0; r < Ranges(component); ++r) {
      N3D_MATERIAL* material = component->materials[r];
      if (!material) continue;
      const bool translucent = (material->flags & kMaterialTranslucent) != 0;
      const bool both = (material->flags & kMaterialBothPasses) != 0;
      // A plain opaque material is drawn in pass 0 only and a translucent one in pass 1 only. A
      // both-passes material is drawn in each, whatever its translucent flag says.
      if (pass == 0 ? (translucent && !both) : !(translucent || both)) continue;
      // The mark is written into the material itself; pass 1 removes it again, so it does not
      // outlast the draw.
      if (both) {
        if (pass == 0)
          material->flags |= kMaterialOwnLookPass;
        else
          material->flags &= ~kMaterialOwnLookPass;
      }
      gCurrentMaterial = material;
      const bool slot = (material->flags & kMaterialUsesEffectSlot) != 0;
      gEffectActive = slot && !(material->flags & kMaterialOwnLookPass);
      N3D_TEXTURE* texture = component->textures[r];
      // A both-passes material gets its slot in pass 1 only; other slot materials get it in the
      // one pass that draws them.
      const bool slotApplied = slot && (pass == 1 || !both);
      if (slotApplied) N3D_SelectEffectSlot(material, texture);
      uint32_t first, count;
      RangeSpan(component, r, &first, &count);
      submit(set->triangles, count, first, clipMask, planeBit, planeIndex);
      SendRange(material, texture, slotApplied, twoSets);
    }
  }
  gEffectActive = 0;
  return true;
}

// Lights the set once and stores the colours in the vertices' normal fields, for later drawing
// with kEntityPrelit. The original normals are lost, so a caller that still needs them must keep a
// copy.
bool N3D_PrelightComponent(N3D_COMPONENT* component, const Mat4* matrix, uint32_t nodeFlags) {
  if (!component || !Fits(component->triangleSet)) return false;
  N3D_TRIANGLESET* set = component->triangleSet;
  SetUpObjectSpace(matrix, nodeFlags, false);
  // Only the vertices the triangles use are lit and written back.
  for (uint32_t i = 0; i < set->vertexCount; ++i) gVertexCache[i].flags = 0;
  for (int r = 0; r < Ranges(component); ++r) {
    uint32_t first, count;
    RangeSpan(component, r, &first, &count);
    for (uint32_t t = first; t < first + count; ++t) {
      // Tested before the indices are used, since they address the vertex cache directly.
      const bool inSet = N3D_TriangleInSet(*set, set->triangles[t], false);
      // Takes the place of the culling result: triangles count as visible whichever way they face,
      // because stored light must not depend on the eye point.
      gTriangleVisible[t] = inSet ? 1 : 0;
      if (inSet)
        for (uint16_t i : set->triangles[t].v) gVertexCache[i].flags |= kCacheReferenced;
    }
  }
  N3D_TransformLit(set->vertices, set->vertexCount, 0);
  gEffectActive = 0;
  for (int r = 0; r < Ranges(component); ++r) {
    uint32_t first, count;
    RangeSpan(component, r, &first, &count);
    gCurrentMaterial = component->materials[r];
    // Run for the lighting it does on the cached vertices. The clip arguments are 0, and the
    // emitted list is dropped next instead of being sent.
    N3D_SubmitLit(set->triangles, count, first, 0, 0, 0);
    N3D_ResetEmittedTriangles();
  }
  for (uint32_t i = 0; i < set->vertexCount; ++i) {
    const N3D_CACHEVERTEX& lit = gVertexCache[i];
    // Accepts a vertex that was transformed and whose light is no longer pending; any other keeps
    // its normal.
    if ((lit.flags & (kCacheTransformed | kCacheLightPending)) != kCacheTransformed) continue;
    set->vertices[i].nx = lit.r;
    set->vertices[i].ny = lit.g;
    set->vertices[i].nz = lit.b;
  }
  return true;
}

void N3D_GenTriangleTexCoords(uint32_t i0, uint32_t i1, uint32_t i2) {
  if (!gEffectTexGen) return;
  for (uint32_t i : {i0, i1, i2}) {
    N3D_CACHEVERTEX& v = gVertexCache[i];
    // Neighbouring triangles share vertices: after 4, 5, 6, the triangle 5, 6, 7 runs the
    // generator for 7 alone.
    if (v.flags & kCacheTexGenerated) continue;
    gEffectTexGen(&v, &gSourceVertices[i]);
    v.flags |= kCacheTexGenerated;
  }
}
