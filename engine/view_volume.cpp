/*
 * Builds the six planes of a view volume and tests spheres, boxes and points against planes.
 * Normals point out of the volume, so a point is inside while normal . p is below d. The sphere
 * and box tests reject only when a single plane excludes the whole shape, so they can accept one
 * that lies just outside a corner of the volume.
 */
#include "engine/view_volume.h"

#include <cfloat>

#include "math/vector.h"

namespace {

Vec3 V(const float* p) { return Vec3{p[0], p[1], p[2]}; }

float Dot(const N3D_PLANE& plane, const float* p) {
  return plane.nx * p[0] + plane.ny * p[1] + plane.nz * p[2];
}

// A side plane through the camera position with the normal unit(n).
N3D_PLANE PlaneThrough(const Vec3& n, const Vec3& position) {
  // Unit length lets the sphere test compare its radius with plane distances directly.
  const Vec3 unit = Vec3Normalized(n);
  return N3D_PLANE{unit.x, unit.y, unit.z, Vec3Dot(unit, position)};
}

}  // namespace

void N3D_BuildFrustumPlanes(N3D_PLANE out[kFrustumPlaneCount], const float position[3],
                            const float forward[3], const float up[3], const float side[3],
                            float nearClip, float farClip, float tanHalfFov, float aspect) {
  // The three directions must be perpendicular unit vectors; forward becomes the near and far
  // normals without being normalised.
  const Vec3 p = V(position), x = V(forward), y = V(side), z = V(up);
  const float t = tanHalfFov;
  // A tangent of 1 with aspect 2 gives 0.5 vertically; aspect 0 gives 0 instead of a division by
  // zero.
  const float tv = aspect != 0.0f ? t / aspect : 0.0f;
  out[0] = N3D_PLANE{-x.x, -x.y, -x.z, -Vec3Dot(x, Vec3Add(p, Vec3Scale(x, nearClip)))};
  out[1] = N3D_PLANE{x.x, x.y, x.z, Vec3Dot(x, Vec3Add(p, Vec3Scale(x, farClip)))};
  out[2] = PlaneThrough(Vec3Sub(Vec3Scale(y, -1.0f), Vec3Scale(x, t)), p);
  out[3] = PlaneThrough(Vec3Sub(y, Vec3Scale(x, t)), p);
  out[4] = PlaneThrough(Vec3Sub(z, Vec3Scale(x, tv)), p);
  out[5] = PlaneThrough(Vec3Sub(Vec3Scale(z, -1.0f), Vec3Scale(x, tv)), p);
}

bool N3D_SphereInFrustum(const float centre[3], float radius,
                         const N3D_PLANE planes[kFrustumPlaneCount], float* nearDistance,
                         bool* allInside) {
  bool inside = true;
  if (allInside) *allInside = false;
  for (int i = 0; i < kFrustumPlaneCount; ++i) {
    const float s = Dot(planes[i], centre);
    // How far the centre lies beyond the near plane: with near 1 and the centre 5 ahead, -1 - (-5)
    // = 4. A later rejection replaces it with FLT_MAX.
    if (i == 0 && nearDistance) *nearDistance = planes[i].d - s;
    if (s > planes[i].d + radius) {
      if (nearDistance) *nearDistance = FLT_MAX;
      return false;
    }
    if (!(s < planes[i].d - radius)) inside = false;
  }
  if (allInside) *allInside = inside;
  return true;
}

bool N3D_BoxInFrustum(const float box[6], const N3D_PLANE planes[kFrustumPlaneCount],
                      bool* allInside) {
  bool inside = true;
  for (int i = 0; i < kFrustumPlaneCount; ++i) {
    bool anyInside = false;
    for (int c = 0; c < 8; ++c) {
      // The bits of c pick x, y and z from either half of the box: c = 5 reads box[3], box[1],
      // box[5].
      const float corner[3] = {box[(c & 1) ? 3 : 0], box[(c & 2) ? 4 : 1], box[(c & 4) ? 5 : 2]};
      if (Dot(planes[i], corner) < planes[i].d) {
        anyInside = true;
        // Once some corner was outside, one inside corner settles this plane.
        if (!inside) break;
      } else {
        inside = false;
      }
    }
    if (!anyInside) {
      if (allInside) *allInside = false;
      return false;
    }
  }
  if (allInside) *allInside = inside;
  return true;
}

bool N3D_PointInsidePlanes(const float point[3], const N3D_PLANESET& set) {
  // A point exactly on a plane passes, unlike a box corner, and an empty set accepts every point.
  for (int i = 0; i < set.count; ++i)
    if (Dot(set.planes[i], point) > set.planes[i].d) return false;
  return true;
}
