/*
 * Fills in rigid body shapes: boxes and spheres from their dimensions, or a box hull from the
 * vertex bounds of a collision mesh. Each hull goes through BuildBoxHull, which frees the old
 * arrays before allocating new ones, so a shape can be rebuilt repeatedly. The shape owns its
 * arrays through plain pointers and has no destructor; ResetRigidBodyShape must be called to
 * release them. Loading checks the whole file before it touches the shape, so a failure leaves the
 * earlier hull in use.
 */
#include "physics/rigid_body_shape.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "fs/little_endian.h"
#include "physics/collision_file.h"
#include "platform/debug_output.h"

namespace {

// The pointers must be null or come from new[]. Clearing them with the counts makes a second call
// harmless and stops loops from running over freed arrays.
void FreeHull(RigidBodyShape& shape) {
  delete[] shape.corners;
  delete[] shape.edges;
  delete[] shape.planes;
  shape.corners = nullptr;
  shape.edges = nullptr;
  shape.planes = nullptr;
  shape.cornerCount = shape.edgeCount = shape.planeCount = 0;
}

// The twelve edges of a box hull, as corner pairs.
constexpr uint16_t kBoxEdges[12][2] = {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {4, 5}, {4, 6},
                                       {5, 7}, {6, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// A plane holds a corner when the corner lies within this distance of it.
constexpr float kEdgePlaneTolerance = 0.1f;

}  // namespace

void ResetRigidBodyShape(RigidBodyShape& shape) {
  FreeHull(shape);
  // Must come after the release, as the assignment overwrites the pointers. It also sets the sleep
  // speed to 0, and because no speed is below 0, RigidBodyIntegrate does not put such a body to
  // sleep until a caller sets another value.
  shape = RigidBodyShape{};
}

void InitBoxShape(RigidBodyShape& shape, float hx, float hy, float hz, float mass) {
  ResetRigidBodyShape(shape);
  shape.linearDamping = 0.1f;
  shape.angularDamping = 0.5f;
  // An exact comparison: extents that differ even slightly get the full inertia matrix.
  if (hx == hy && hy == hz) shape.flags |= kShapeIsotropic;
  shape.maxSpeed = 100.0f;
  shape.mass = mass;
  // The mass and the extents must not be 0, since they are divided by here and below.
  shape.inverseMass = 1.0f / mass;
  // The solid box's inertia per squared extent.
  float w = mass / (8.0f * hx * hy * hz) * hx * hy * hz * 4.0f / 3.0f;
  shape.inertia[0] = (hy * hy + hz * hz) * w;
  shape.inertia[1] = (hx * hx + hz * hz) * w;
  shape.inertia[2] = (hx * hx + hy * hy) * w;
  for (int i = 0; i < 3; ++i) shape.inverseInertia[i] = 1.0f / shape.inertia[i];
  // For equal extents the limit is three times the inertia about one axis, which holds the angular
  // velocity to 3.
  shape.angularMomentumLimit = shape.inertia[0] + shape.inertia[1] + shape.inertia[2];
  BuildBoxHull(shape, -hx, hx, -hy, hy, -hz, hz);
}

void InitSphereShape(RigidBodyShape& shape, float r, float mass) {
  ResetRigidBodyShape(shape);
  shape.flags = kShapeIsotropic;
  shape.linearDamping = 0.1f;
  shape.angularDamping = 0.5f;
  shape.maxSpeed = 1000.0f;
  shape.sphereFriction = 0.5f;
  shape.sphereBounce = 0.5f;
  shape.mass = mass;
  shape.inverseMass = 1.0f / mass;
  float inertia = mass / (4.1887903f * r * r * r) * r * r * r * r * r;
  for (int i = 0; i < 3; ++i) {
    shape.inertia[i] = inertia;
    shape.inverseInertia[i] = 1.0f / inertia;
  }
  shape.angularMomentumLimit = 3.0f * inertia;
  shape.sphereRadius = r;
  shape.boundingRadius = r;
}

void BuildBoxHull(RigidBodyShape& shape, float minX, float maxX, float minY, float maxY, float minZ,
                  float maxZ) {
  FreeHull(shape);
  shape.cornerCount = 8;
  // The braces zero the friction and bounce values too, so contact values set on the earlier
  // corners do not survive a rebuild.
  shape.corners = new HullCorner[8]{};
  for (int i = 0; i < 8; ++i) {
    HullCorner& c = shape.corners[i];
    c.x = (i & 4) ? minX : maxX;
    c.y = (i & 2) ? minY : maxY;
    c.z = (i & 1) ? minZ : maxZ;
  }
  shape.planeCount = 6;
  // The distance comes first in each entry. A minimum side flips both signs: with minX = -2 the
  // plane is -x <= 2, which is x >= -2.
  shape.planes = new HullPlane[6]{{maxX, 1, 0, 0},  {maxY, 0, 1, 0},  {maxZ, 0, 0, 1},
                                  {-minX, -1, 0, 0}, {-minY, 0, -1, 0}, {-minZ, 0, 0, -1}};
  shape.edgeCount = 12;
  // Zeroed because the normals are summed up below.
  shape.edges = new HullEdge[12]{};
  for (int e = 0; e < 12; ++e) {
    HullEdge& edge = shape.edges[e];
    edge.a = kBoxEdges[e][0];
    edge.b = kBoxEdges[e][1];
    const HullCorner& a = shape.corners[edge.a];
    const HullCorner& b = shape.corners[edge.b];
    for (uint32_t p = 0; p < shape.planeCount; ++p) {
      const HullPlane& plane = shape.planes[p];
      float da = plane.nx * a.x + plane.ny * a.y + plane.nz * a.z - plane.d;
      float db = plane.nx * b.x + plane.ny * b.y + plane.nz * b.z - plane.d;
      // An edge belongs to the planes that hold both its corners, and takes half of each normal.
      // Edge 0 joins corners 0 and 1, which share the maximum x and y, so its normal is (0.5, 0.5,
      // 0), which is not unit length. On a box thinner than the tolerance, opposite planes would
      // both match and cancel out.
      if (std::fabs(da) <= kEdgePlaneTolerance && std::fabs(db) <= kEdgePlaneTolerance) {
        edge.normal[0] += plane.nx * 0.5f;
        edge.normal[1] += plane.ny * 0.5f;
        edge.normal[2] += plane.nz * 0.5f;
      }
    }
  }
  shape.hullCentre[0] = (minX + maxX) * 0.5f;
  shape.hullCentre[1] = (minY + maxY) * 0.5f;
  shape.hullCentre[2] = (minZ + maxZ) * 0.5f;
  // Measured from the centre of mass, not the hull centre, so an off-centre box is still enclosed.
  // Bounds of -1 to 3, -2 to 2 and -6 to 6 give sqrt(9 + 4 + 36) = 7.
  float radius = 0;
  for (int i = 0; i < 8; ++i) {
    const HullCorner& c = shape.corners[i];
    radius = std::fmax(radius, std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z));
  }
  shape.boundingRadius = radius;
  shape.sphereRadius = 0;
  shape.sphereFriction = 0;
  shape.sphereBounce = 0;
}

bool LoadCollisionHull(RigidBodyShape& shape, const char* path) {
  constexpr size_t kMatrixBytes = 64, kVertexBytes = 32;
  constexpr float kBottomClearance = 0.3f;
  // Many times any car's size: a vertex beyond it belongs to no car.
  constexpr float kLargestHullReach = 50.0f;
  std::vector<uint8_t> file;
  if (!ReadCollisionFile(path, &file)) {
    platform::DebugPrintf("Collision hull %s is missing\n", path);
    return false;
  }
  // The size test comes first because the tag and the vertex count lie within the first 12 bytes.
  if (file.size() < 12 || (std::memcmp(file.data(), "QZ10", 4) != 0 && std::memcmp(file.data(), "QZ11", 4) != 0)) {
    platform::DebugPrintf("Collision hull %s is not a mesh\n", path);
    return false;
  }
  size_t header = file[3] == '0' ? 20 : 40;
  // Held in 64 bits so that a huge count cannot wrap around in the size check. With the 20-byte
  // header, vertices start at byte 84, and 100 of them need 3284 bytes.
  uint64_t vertices = GetLe32(&file[8]);
  uint64_t first = header + kMatrixBytes;
  if (first + vertices * kVertexBytes > file.size()) {
    platform::DebugPrintf("Collision hull %s counts %llu vertices but is %zu bytes\n", path,
                          static_cast<unsigned long long>(vertices), file.size());
    return false;
  }
  // A mesh without vertices has no bounds: its box would be the starting
  // bounds turned inside out.
  if (vertices == 0) {
    platform::DebugPrintf("Collision hull %s has no vertices\n", path);
    return false;
  }
  // The starting bounds lie far outside the accepted reach, so the first vertex replaces both ends
  // on every axis.
  float lo[3] = {10000.0f, 10000.0f, 10000.0f}, hi[3] = {-10000.0f, -10000.0f, -10000.0f};
  for (uint64_t v = 0; v < vertices; ++v) {
    const uint8_t* record = &file[first + v * kVertexBytes];
    for (int axis = 0; axis < 3; ++axis) {
      // The position is the first 12 bytes of the record; the other 20 are not read. The test
      // below is written as a negation because any comparison with a NaN is false, which makes a
      // NaN fail it.
      float value = GetLeFloat(record + 4 * axis);
      // A vertex that is not a number, or one farther from the car's centre
      // than any car reaches, would give a hull no body can carry.
      if (!(std::fabs(value) <= kLargestHullReach)) {
        platform::DebugPrintf("Collision hull %s: vertex %llu is not a number or lies beyond %g units of the car's "
                              "centre\n",
                              path, static_cast<unsigned long long>(v), static_cast<double>(kLargestHullReach));
        return false;
      }
      if (value < lo[axis]) lo[axis] = value;
      if (value > hi[axis]) hi[axis] = value;
    }
  }
  // A mesh of no length or width (every vertex on one point or one line)
  // gives a hull that holds no car up: the car keeps its handling's box.
  constexpr float kLeastHullExtent = 0.1f;
  // Height needs no such test, since lowering the bottom gives the box at least 0.3 of it.
  if (!(hi[0] - lo[0] >= kLeastHullExtent && hi[1] - lo[1] >= kLeastHullExtent)) {
    platform::DebugPrintf("Collision hull %s is %g long and %g wide: no car is so thin\n", path,
                          static_cast<double>(hi[0] - lo[0]), static_cast<double>(hi[1] - lo[1]));
    return false;
  }
  // The first change to the shape. Mass, inertia and limits stay as they were; the hull, its
  // centre, the bounding radius and the sphere values are replaced.
  BuildBoxHull(shape, lo[0], hi[0], lo[1], hi[1], lo[2] - kBottomClearance, hi[2]);
  return true;
}
