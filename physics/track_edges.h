// Track edges: segments of the track (rims of walls, kerbs and barriers) that
// a car's box hull must not sink across. A wall stops a hull corner that
// moves through it; an edge stops a hull whose own edge slides over or under
// a segment while no corner passes through anything. They come from the
// track's ".edges" file, in a 100 x 100 grid over the ground plan centred on
// the world origin. A missing or rejected file leaves an empty grid, so no
// edge ever pushes a hull; the race still runs. Window thread only.
#pragma once

#include <cstdint>

#include "math/vector.h"
#include "physics/rigid_body_shape.h"

// One edge from a to b; a hull is pushed off it along normal, and its plane
// of reference is the plane through a with that normal.
struct TrackEdge {
  Vec3 a;
  Vec3 b;
  Vec3 normal;
};
static_assert(sizeof(TrackEdge) == 36);

constexpr int kEdgeGridCells = 100;

// Loads path + ".edges". False, with an empty grid, when the file is missing
// or rejected.
bool LoadEdges(const char* trackPath);
// Frees the edges; the grid is empty afterwards. True.
bool FreeEdges();

// A hull in its current pose as the edge tests read it: the body's world
// centre of mass, its shape (bounding radius and hull edge list) and the
// collider's world-space planes and corners.
struct EdgeHull {
  Vec3 centreOfMass;
  const RigidBodyShape* shape;
  const HullPlane* planes;
  uint32_t planeCount;
  const Vec3* corners;
  uint32_t cornerCount;
};

// The push-out length of the first edge of the cell that cuts into the hull,
// with the contact point and the normal to push along; 0 when none (the
// outputs are then left as they were).
float CollideEdgeCell(int cellX, int cellY, const EdgeHull& hull, Vec3* point, Vec3* normal);
// The cells of all hull corners, each tested once: the first non-zero
// push-out length, else 0.
float CollideWithEdges(const EdgeHull& hull, Vec3* point, Vec3* normal);
