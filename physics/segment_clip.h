// Clipping a segment against a convex set of planes: where a moving point
// enters and leaves a hull, and whether a track edge passes through one.
#pragma once

#include <cstdint>

#include "math/vector.h"
#include "physics/rigid_body_shape.h"

// The segment from start to end against the planes (a point p is inside
// plane i when n . p <= d). False when both ends lie strictly outside one
// plane. Otherwise every plane not parallel to the segment gives the fraction
// t = (d - n . start) / (n . (end - start)), which counts when the point at t
// is inside all the other planes. True only when exactly two fractions count
// and they are not both above 1 or both below 0: the smaller is the entry
// (negative when the start is inside), the larger the exit, each with the
// index of its plane.
bool N3D_ClipSegmentToConvex(const Vec3& start, const Vec3& end, const HullPlane* planes, uint32_t planeCount,
                             int* entryPlane, int* exitPlane, float* entryFraction, float* exitFraction);

// True when the point lies inside or on every plane (true for no planes).
bool PointInsideHullPlanes(const Vec3& p, const HullPlane* planes, uint32_t planeCount);

inline Vec3 HullPlaneNormal(const HullPlane& plane) { return {plane.nx, plane.ny, plane.nz}; }

// The hull edge that crosses the upright plane through a segment lowest
// along the segment's outward normal n. The segment starts at a and runs
// along d; the plane holds it and n. A hull edge crosses when its corners lie
// strictly on opposite sides of the plane and not both above a along n.
// Returns how deep the hull edge's line lies behind the segment's line along
// their common unit normal (turned to agree with n), with the crossing point
// and that normal; above 0 when the hull reaches past the segment. 0, with
// the outputs untouched, when no hull edge crosses.
float DeepestEdgeCrossing(const Vec3& a, const Vec3& d, const Vec3& n, const HullEdge* edges, uint32_t edgeCount,
                          const Vec3* corners, uint32_t cornerCount, Vec3* point, Vec3* normal);
