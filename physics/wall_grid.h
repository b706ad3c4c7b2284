// A track's walls and de-res surfaces: triangles kept in a grid over the
// track's ground plan (128 x 128 cells in 16 x 16 buckets of 8 x 8), so that a
// query looks only at the triangles near it. The walls come from the track's
// ".walls" file and stop moving things; the de-res surfaces come from its
// ".deres" file and mark where a car that crosses one is taken off the track.
//
// The cell walk works in the world's x, y plane (z up); the triangle tests
// are 3-D. A value reported by a test is 0.5 minus the signed distance of the
// segment's end point from the wall plane: moving the end point by the value
// along the wall normal puts it 0.5 in front of the wall.
//
// A missing or rejected file leaves an empty grid: every query finds nothing
// and the race runs without it. Window thread only: the collected-walls list
// is module state, so a collection and the casts that use it must not be
// interleaved with another collection.
#pragma once

#include <cstdint>

#include "math/vector.h"

// One wall triangle. n points to the side where moving things belong; a point
// x is on the plane when n . x = d, and inside the triangle when
// a1 = e1 . x - o1 >= 0, a2 = e2 . x - o2 >= 0 and a1 + a2 <= 1.
struct WallTriangle {
  Vec3 n;
  Vec3 e1;
  Vec3 e2;
  float o1, o2;
  float d;
};
static_assert(sizeof(WallTriangle) == 48);

// Grid sizes of both files.
constexpr int kWallGridCells = 128;
constexpr int kWallBucketCells = 8;
constexpr int kWallBuckets = 16;
// The collected-walls list holds at most this many walls.
constexpr int kMaxCollectedWalls = 401;

// Loads path + ".walls" ("WL15" with an origin offset, "WL14" without).
// False, with an empty grid, when the file is missing or rejected.
bool LoadWalls(const char* trackPath);
// Frees the walls; the grid is empty afterwards. True.
bool FreeWalls();

// One segment (p to p + v) against one wall: true when the start lies on or
// in front of the plane, the end less than 0.5 in front of it or behind it,
// and the crossing inside the triangle; then the value.
bool TestWallTriangle(const Vec3& p, const Vec3& v, const WallTriangle& wall, float* value);
// Tests every wall of one cell; returns the largest of the running value and
// the values of the walls hit, writing the normal of the wall that gave it.
float TestWallCell(const Vec3& p, const Vec3& v, float value, Vec3* normal, int cellX, int cellY);
// The segment walked through the wall grid: true with the largest value and
// its wall's normal when any wall is hit. A segment that starts or ends
// outside the grid finds nothing.
bool CastWallRay(const Vec3& p, const Vec3& v, float* value, Vec3* normal);

// A conservative test of whether a wall comes near a sphere.
bool WallTouchesSphere(const WallTriangle& wall, const Vec3& m, float r);
// Appends each wall of the cell that touches the sphere and is not yet
// collected.
void CollectCellWalls(int cellX, int cellY, const Vec3& m, float r);
// Empties the collected-walls list and collects the walls of every cell the
// sphere's square covers; true when any wall was collected.
bool CollectWallsNearSphere(const Vec3& m, float r);
// The segment against the collected walls: true when the largest value is
// above 0, with that wall's normal.
bool CastCollectedWalls(const Vec3& p, const Vec3& v, float* value, Vec3* normal);
// The collected walls of the last collection.
int CollectedWallCount();
const WallTriangle* CollectedWall(int i);

// Loads path + ".deres" ("WL14" only). False, with an empty grid, when the
// file is missing or rejected.
bool LoadDeresGrid(const char* trackPath);
// Frees the de-res surfaces; the grid is empty afterwards. True.
bool FreeDeresGrid();
// TestWallCell on the de-res grid.
float TestDeresCell(const Vec3& p, const Vec3& v, float value, Vec3* normal, int cellX, int cellY);
// The segment walked through the de-res grid, stopping at the first cell
// with a hit.
bool CastDeresGridRay(const Vec3& p, const Vec3& v, float* value, Vec3* normal);
// Whether the move from p to p + v crosses a de-res surface.
bool SegmentCrossesDeres(const Vec3& p, const Vec3& v);
