// The view volume of a camera as six planes, and the tests the scene pass
// culls entities with: a sphere or a box against the six planes, and a point
// against any convex set of planes (the collision pair tests use that one).
#pragma once

#include <cstdint>

// A plane: unit normal and d; a point p is inside when n . p < d.
struct N3D_PLANE {
  float nx, ny, nz, d;
};

// Any number of planes bounding a convex volume.
struct N3D_PLANESET {
  int count;
  const N3D_PLANE* planes;
};

// The view volume's planes, in order: near, far, the two sides, up, down.
constexpr int kFrustumPlaneCount = 6;

// The six planes of a camera at position with forward axis X, up axis Z and
// side axis Y, near and far distances, tan of half the horizontal field of
// view and the aspect (width / height). A zero-length normal stays zero.
void N3D_BuildFrustumPlanes(N3D_PLANE out[kFrustumPlaneCount], const float position[3],
                            const float forward[3], const float up[3], const float side[3],
                            float nearClip, float farClip, float tanHalfFov, float aspect);
// False when the sphere lies wholly outside one plane (near distance, when
// asked, is then 3.4028235e38). Otherwise true, the near distance is the
// centre's distance in front of the near plane (d - n . centre of plane 0)
// and all-inside tells whether the sphere is inside all six planes.
bool N3D_SphereInFrustum(const float centre[3], float radius,
                         const N3D_PLANE planes[kFrustumPlaneCount], float* nearDistance,
                         bool* allInside);
// box: maximum x, y, z then minimum x, y, z. False when no corner is inside
// one plane; otherwise true, with all-inside when every corner is inside
// every plane.
bool N3D_BoxInFrustum(const float box[6], const N3D_PLANE planes[kFrustumPlaneCount],
                      bool* allInside);
// True when n . p <= d for every plane of the set (true for an empty set).
bool N3D_PointInsidePlanes(const float point[3], const N3D_PLANESET& set);
