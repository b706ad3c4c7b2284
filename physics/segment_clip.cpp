/*
 * Tests segments and points against the planes of a convex hull, and measures how far a hull edge
 * has sunk past a track edge. All plane tests share one signed distance, positive outside, so a
 * point on a plane counts as inside. CollideEdgeCell uses the clip as a filter before asking for
 * the deepest crossing. No state is kept, and outputs are written only once a result is found.
 */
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
    // A parallel segment never crosses this plane, and dividing by zero would follow.
    if (along == 0) continue;
    // With plane x <= 1, start x = -3 and end x = 5, this is 4 / 8 = 0.5.
    float t = -PlaneSide(plane, start) / along;
    Vec3 point = Vec3Add(start, Vec3Scale(delta, t));
    bool inside = true;
    // Plane i is skipped because rounding may leave the point just outside it.
    for (uint32_t j = 0; j < planeCount && inside; ++j)
      if (j != i && PlaneSide(planes[j], point) > 0) inside = false;
    if (!inside) continue;
    if (found == 2) return false;  // more than two: through an edge or corner
    fractions[found] = t;
    foundPlanes[found] = static_cast<int>(i);
    ++found;
  }
  if (found != 2) return false;
  // Fractions belong to the endless line; -0.5 and 1.5 pass, as the segment then lies within the
  // hull.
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

float DeepestEdgeCrossing(const Vec3& a, const Vec3& d, const Vec3& n, const HullEdge* edges, uint32_t edgeCount,
                          const Vec3* corners, uint32_t cornerCount, Vec3* point, Vec3* normal) {
  Vec3 upright = Vec3Cross(n, d);
  float uprightA = Vec3Dot(upright, a);
  float heightA = Vec3Dot(n, a);
  // Starting at 0 admits only crossings below a along n.
  float best = 0;
  const HullEdge* chosen = nullptr;
  Vec3 crossing{};
  for (uint32_t i = 0; i < edgeCount; ++i) {
    const HullEdge& he = edges[i];
    if (he.a >= cornerCount || he.b >= cornerCount) continue;
    const Vec3& ca = corners[he.a];
    const Vec3& cb = corners[he.b];
    float sideA = Vec3Dot(upright, ca) - uprightA;
    float sideB = Vec3Dot(upright, cb) - uprightA;
    if (!((sideA < 0 && sideB > 0) || (sideA > 0 && sideB < 0))) continue;
    float ha = Vec3Dot(n, ca) - heightA;
    float hb = Vec3Dot(n, cb) - heightA;
    if (ha > 0 && hb > 0) continue;
    // Strictly opposite signs keep the divisor non-zero; sides -1 and 3 give 0.25, so heights 2
    // and -10 give -1.
    float t = -sideA / (sideB - sideA);
    float h = ha + (hb - ha) * t;
    if (h < best) {
      best = h;
      chosen = &he;
      crossing = Vec3Add(ca, Vec3Scale(Vec3Sub(cb, ca), t));
    }
  }
  if (!chosen) return 0;
  const Vec3& ca = corners[chosen->a];
  Vec3 m = Vec3Normalized(Vec3Cross(Vec3Sub(ca, corners[chosen->b]), d));
  // The cross product's sign depends on the edge's corner order.
  if (Vec3Dot(m, n) < 0) m = Vec3Scale(m, -1);
  *point = crossing;
  *normal = m;
  // m is perpendicular to both lines, so any point on each serves.
  return Vec3Dot(m, a) - Vec3Dot(m, ca);
}
