// Vectors: the plain float records every moving thing in the game uses.
//
// World space is right-handed with the third axis (z) pointing up. Points and
// directions are row vectors carried by matrices from the left (p x M, see
// math/matrix.h). Every operation writes through an output the caller owns,
// and the output may be one of the inputs.
#pragma once

struct Vec2 {
  float x, y;
};

struct Vec3 {
  float x, y, z;
  float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};

struct Vec4 {
  float x, y, z, w;
  float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
};

static_assert(sizeof(Vec2) == 8 && sizeof(Vec3) == 12 && sizeof(Vec4) == 16);

// out = a + (b - a) t, per component.
void Vec3Lerp(Vec3& out, float t, const Vec3& a, const Vec3& b);
void Vec4Lerp(Vec4& out, float t, const Vec4& a, const Vec4& b);

// The small pieces the library itself is built from.
inline float Vec3Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Vec3Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 Vec3Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 Vec3Scale(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 Vec3Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Vec3Length(const Vec3& a);
// a scaled to unit length; a vector of length 0 is scaled by 0 (stays zero)
// rather than divided by its length.
Vec3 Vec3Normalized(const Vec3& a);

