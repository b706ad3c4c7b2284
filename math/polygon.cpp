/*
 * Rejects a point at the first edge whose line has it strictly on the right.
 */
#include "math/polygon.h"

bool PointInConvexPolygon(const Vec2 pts[], int count, const Vec2& p) {
  for (int i = 0; i < count; ++i) {
    const Vec2& vi = pts[i];
    const Vec2& vj = pts[i == 0 ? count - 1 : i - 1];
    if (vj.x * vi.y - vi.x * vj.y < (vi.y - vj.y) * p.x + (vj.x - vi.x) * p.y) return false;
  }
  return true;
}

