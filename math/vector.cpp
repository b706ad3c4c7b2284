/*
 * Interpolates vectors, measures them and scales them to unit length, building each result whole
 * before handing it over.
 */
#include "math/vector.h"

#include <cmath>

void Vec3Lerp(Vec3& out, float t, const Vec3& a, const Vec3& b) {
  // At t = 1 rounding can leave the result a hair off b.
  Vec3 r = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
  out = r;
}

void Vec4Lerp(Vec4& out, float t, const Vec4& a, const Vec4& b) {
  Vec4 r = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
            a.w + (b.w - a.w) * t};
  out = r;
}

float Vec3Length(const Vec3& a) { return static_cast<float>(std::sqrt(double{Vec3Dot(a, a)})); }

Vec3 Vec3Normalized(const Vec3& a) {
  float length = Vec3Length(a);
  float factor = length > 0.0f ? 1.0f / length : 0.0f;
  return Vec3Scale(a, factor);
}

