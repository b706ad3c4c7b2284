// Point in a convex polygon on the ground plane.
#pragma once

#include "math/vector.h"

// True when p lies inside or on every edge of the polygon pts[0..count-1]:
// for each edge from vertex j = i - 1 (count - 1 for i = 0) to vertex i, p is
// on its left or on it. With the vertices counter-clockwise (x right, y up)
// the interior is inside; listed clockwise, no interior point is. A count
// below 1 gives true.
bool PointInConvexPolygon(const Vec2 pts[], int count, const Vec2& p);

