// The ground grid: the surface that wheels, bodies, shots, particles and the
// camera stand on, loaded from the track's ".gnd" file.
//
// Flat triangles seen from above, each with a height plane and optionally a
// curved patch, are listed per cell of a 100 x 100 grid over the track's
// ground plan. A query takes a world point and answers the height of the
// ground under it (-500.0 when there is none). A layered triangle lets the
// search go on to a higher surface of the same cell, so roads can pass over
// one another. GetGroundContact keeps one triangle per caller (a wheel, a
// hull corner, a shot) so that a caller staying on its triangle needs no
// grid search. Window thread only.
#pragma once

#include <cstdint>

#include "math/vector.h"

// Triangle flags.
constexpr uint32_t kGroundLayered = 1u << 30;  // another surface may lie above: the search goes on
constexpr uint32_t kGroundNoCache = 1u << 31;  // never kept in a caller's cache

constexpr int kGroundCells = 100;
constexpr float kNoGround = -500.0f;

struct GroundTriangle {
  Vec3 normal;
  // With dx, dy the point relative to the origin, the point lies over the
  // triangle when B1 dy <= A1 dx, B2 dx <= A2 dy and A3 dx + B3 dy <= 1.
  float a1, b1, a2, b2, a3, b3;
  float originX, originY;
  float hx, hy, h0;  // height = hx x + hy y + h0
  uint16_t patch;    // 0: flat
  uint32_t flags;
};

// A quadratic surface: with u = x - x0 and v = y - y0 the height is
// k1 u + k2 v + k3 u^2 + k4 v^2 + k5 u v + k6.
struct GroundPatch {
  float x0, y0;
  float k[6];
};

// Cleared (set to 0) by the car physics around one query to compare the flat
// height with the curved one; 1 otherwise.
extern uint8_t gGroundCurvedPatches;

// Loads "<path>.gnd" through the file layer. The cell table is emptied first,
// so a missing or rejected file leaves no ground; a rejected file also
// leaves a line on the debugger output. Every count, cell, run, triangle and
// patch number is checked against the file.
bool LoadGround(const char* trackPath);
// Frees the ground (track unload). Always true.
bool FreeGround();
// The height of the ground under the point; kNoGround when there is none.
float GroundHeightAt(const Vec3& p);
// The same, with the normal of the triangle that gave it ((0, 0, 1) when
// there is no ground).
float GroundHeightNormalAt(const Vec3& p, Vec3* normal);
// The same, trying the caller's cached triangle first. The cache is one word
// the caller keeps, 0 when it holds no triangle; owners start it at 0.
float GetGroundContact(const Vec3& p, Vec3* normal, uint32_t* cache);

// The loaded counts, for tests and tools.
uint32_t GroundTriangleCount();
uint32_t GroundPatchCount();
// The heights a curved patch has given since the ground was loaded.
uint64_t GroundCurvedHeights();
