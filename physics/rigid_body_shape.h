// The shared description of a rigid body: mass properties, limits, damping,
// contact values and the collision geometry (a sphere or a convex hull of
// corners, edges and planes). Several bodies may share one shape; a car's
// shape lives inside its car record in the game database, whose file keeps
// the shape's 148-byte layout with the three hull pointers written as zero.
// The hull arrays are rebuilt whenever the car records are rebuilt.
#pragma once

#include <cstddef>
#include <cstdint>

// One hull corner, relative to the centre of mass.
struct HullCorner {
  float x, y, z;
  float groundFriction;
  float groundBounce;
  float extra[2];
};

// One hull edge between two corners, with its outward normal.
struct HullEdge {
  uint16_t a, b;
  float normal[3];
};

// One hull plane: a point p is inside when normal . p <= d.
struct HullPlane {
  float d;
  float nx, ny, nz;
};

// Flags of a shape.
constexpr uint32_t kShapeIsotropic = 2;         // one inverse inertia value for all axes
constexpr uint32_t kShapeSharedCornerValues = 4;  // hull corners use the shape's contact values

// Fields in the order of the stored layout.
struct RigidBodyShape {
  uint32_t flags = 0;
  float mass = 0;
  float inverseMass = 0;
  float inertia[3] = {};
  float inverseInertia[3] = {};
  float angularMomentumLimit = 0;
  float maxSpeed = 0;  // 0: no velocity handling
  uint32_t cornerCount = 0;
  HullCorner* corners = nullptr;
  uint32_t edgeCount = 0;
  HullEdge* edges = nullptr;
  uint32_t planeCount = 0;
  HullPlane* planes = nullptr;
  float sphereRadius = 0;  // 0 for a hull
  float sphereFriction = 0;
  float sphereBounce = 0;
  float zero80 = 0;
  float hullCentre[3] = {};
  float boundingRadius = 0;
  float groundBounce = 0;
  float groundFriction = 0;
  float wallBounce = 0;
  float wallFriction = 0;
  float colliderBounce = 0;
  float colliderSecond = 0;
  float edgeBounce = 0;
  float edgeFriction = 0;
  float sleepRotationRate = 0;
  float sleepSpeed = 0;
  float linearDamping = 0;
  float angularDamping = 0;
};

// Size of a shape in files and in the database.
constexpr size_t kRigidBodyShapeBytes = 148;
// Bytes 44..131 of the stored shape: the hull counts, the hull pointers and
// the values that follow them; zeroed when two machines compare car records.
constexpr size_t kRigidBodyShapePointerPartOffset = 44;
constexpr size_t kRigidBodyShapePointerPartBytes = 88;

// Frees the hull arrays and zeroes the shape. The arrays belong to the
// shape that BuildBoxHull (or LoadCollisionHull) built them for.
void ResetRigidBodyShape(RigidBodyShape& shape);

// A box of half extents hx, hy, hz about the centre of mass: damping 0.1
// (linear) and 0.5 (angular) per second, maximum speed 100, the inertia of a
// solid box of this mass (isotropic when the three extents are equal) and the
// box hull.
void InitBoxShape(RigidBodyShape& shape, float hx, float hy, float hz, float mass);
// A sphere of radius r: isotropic, damping 0.1 and 0.5, maximum speed 1000,
// sphere friction and bounce 0.5, no hull.
void InitSphereShape(RigidBodyShape& shape, float r, float mass);
// Replaces the hull by the box between the given bounds: 8 corners (corner i
// takes the minimum x when bit 2 of i is set, minimum y for bit 1, minimum z
// for bit 0), 12 edges with their outward normals and 6 planes (+x, +y, +z,
// -x, -y, -z). Sets the hull centre and the bounding radius; clears the
// sphere radius and its contact values.
void BuildBoxHull(RigidBodyShape& shape, float minX, float maxX, float minY, float maxY, float minZ,
                  float maxZ);
// A car's hull from its collision mesh (a .qz3 file, path as given): the box
// of the mesh's vertex bounds with its bottom lowered by 0.3. False, with the
// shape as it was and a line on the debugger output, when the file is
// missing, is no mesh, is too short for the vertices it counts, has no
// vertex, or has one that is not a number or lies more than 50 units from
// the car's centre.
bool LoadCollisionHull(RigidBodyShape& shape, const char* path);
