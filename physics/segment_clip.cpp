#include "physics/segment_clip.h"

namespace {

float PlaneSide(const HullPlane& plane, const Vec3& p) {
  return plane.nx * p.x + plane.ny * p.y + plane.nz * p.z - plane.d;
}

}  // namespace

bool N3D_ClipSegmentToConvex(const Vec3& start, const Vec3& end, const HullPlane* planes, uint32_t planeCount,
                             int* entryPlane, int* exitPlane, float* entryFraction, float* exitFraction) {
  for (uint32_t i = 0; i < planeCount; ++i)
    if (PlaneSide(planes[i], start) > 0 && PlaneSide(planes[i], end) > 0) return false;
  Vec3 delta = Vec3Sub(end, start);
  int found = 0;
  float fractions[2] = {};
  int foundPlanes[2] = {};
  for (uint32_t i = 0; i < planeCount; ++i) {
    const HullPlane& plane = planes[i];
    float along = plane.nx * delta.x + plane.ny * delta.y + plane.nz * delta.z;
    if (along == 0) continue;
    float t = -PlaneSide(plane, start) / along;
    Vec3 point = Vec3Add(start, Vec3Scale(delta, t));
    bool inside = true;
    for (uint32_t j = 0; j < planeCount && inside; ++j)
      if (j != i && PlaneSide(planes[j], point) > 0) inside = false;
    if (!inside) continue;
    if (found == 2) return false;  // more than two: through an edge or corner
    fractions[found] = t;
    foundPlanes[found] = static_cast<int>(i);
    ++found;
  }
  if (found != 2) return false;
  if (fractions[0] > 1 && fractions[1] > 1) return false;
  if (fractions[0] < 0 && fractions[1] < 0) return false;
  int first = fractions[1] < fractions[0] ? 1 : 0;
  if (entryPlane) *entryPlane = foundPlanes[first];
  if (exitPlane) *exitPlane = foundPlanes[1 - first];
  if (entryFraction) *entryFraction = fractions[first];
  if (exitFraction) *exitFraction = fractions[1 - first];
  return true;
}

bool PointInsideHullPlanes(const Vec3& p, const HullPlane* planes, uint32_t planeCount) {
  for (uint32_t i = 0; i < planeCount; ++i)
    if (PlaneSide(planes[i], p) > 0) return false;
  return true;
}
