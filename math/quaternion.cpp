/*
 * Builds, combines, converts and interpolates rotation quaternions. The builders take cosine and
 * sine from HalfAngle, and the pre- and post-rotations differ only in the order in which they hand
 * their factors to QuatMul. QuatToMatrix3 and QuatSlerp take unit inputs for granted, so a caller
 * that multiplies many rotations together has to normalise now and then.
 */
#include "math/quaternion.h"

#include <cmath>
#include <numbers>

#include "math/math_error.h"

namespace {

// The cosine and sine of half an angle, from the double-precision runtime
// functions, stored as floats.
void HalfAngle(float angle, float* c, float* s) {
  double half = static_cast<double>(angle) * 0.5;
  *c = static_cast<float>(std::cos(half));
  *s = static_cast<float>(std::sin(half));
}

}  // namespace

void QuatMul(Quat& out, const Quat& a, const Quat& b) {
  Quat r = {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
            a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
  out = r;
}

void QuatNormalize(Quat& q) {
  float n = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
  // Very small components can square to 0; the result is then zero, as for a zero quaternion.
  float factor = n > 0.0f ? static_cast<float>(1.0 / std::sqrt(double{n})) : 0.0f;
  q = {q.w * factor, q.x * factor, q.y * factor, q.z * factor};
}

void QuatFromAxisAngle(Quat& out, const Vec3& axis, float angle) {
  if (angle == 0.0f) {
    out = {1.0f, 0.0f, 0.0f, 0.0f};
    return;
  }
  // An axis of length 2 would double the vector part and spoil the unit length, so it is scaled
  // first.
  QuatFromUnitAxisAngle(out, Vec3Normalized(axis), angle);
}

void QuatFromUnitAxisAngle(Quat& out, const Vec3& axis, float angle) {
  float c, s;
  HalfAngle(angle, &c, &s);
  out = {c, s * axis.x, s * axis.y, s * axis.z};
}

namespace {

// A rotation about one axis (1 x, 2 y, 3 z); angle exactly 0 is the identity.
Quat AxisRotation(float angle, int axis) {
  Quat q = {1.0f, 0.0f, 0.0f, 0.0f};
  if (angle == 0.0f) return q;
  float s;
  HalfAngle(angle, &q.w, &s);
  (axis == 1 ? q.x : axis == 2 ? q.y : q.z) = s;
  return q;
}

}  // namespace

void QuatRotationX(Quat& out, float angle) { out = AxisRotation(angle, 1); }
void QuatRotationY(Quat& out, float angle) { out = AxisRotation(angle, 2); }
void QuatRotationZ(Quat& out, float angle) { out = AxisRotation(angle, 3); }

void QuatPreRotateX(Quat& q, float angle) {
  Quat r;
  QuatRotationX(r, angle);
  // q is both input and output, which works because QuatMul fills a local first.
  QuatMul(q, r, q);
}

void QuatPreRotateY(Quat& q, float angle) {
  Quat r;
  QuatRotationY(r, angle);
  QuatMul(q, r, q);
}

void QuatPostRotateZ(Quat& q, float angle) {
  Quat r;
  QuatRotationZ(r, angle);
  QuatMul(q, q, r);
}

void QuatPostRotateXCosSin(Quat& q, float cosHalf, float sinHalf) {
  QuatMul(q, q, Quat{cosHalf, sinHalf, 0.0f, 0.0f});
}

void QuatFromEuler(Quat& out, float angleZ, float angleY, float angleX) {
  Quat rx, ry, rz, xy;
  QuatRotationX(rx, -angleX);
  QuatRotationY(ry, angleY);
  QuatRotationZ(rz, angleZ);
  QuatMul(xy, rx, ry);
  QuatMul(out, xy, rz);
}

// The diagonal form 1 - 2(...) holds only for a unit q. A quarter turn about z, (0.7071, 0, 0,
// 0.7071), gives row 0 = (0, -1, 0) and row 1 = (1, 0, 0).
void QuatToMatrix3(Mat3& out, const Quat& q) {
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  out = Mat3{{1.0f - 2.0f * y * y - 2.0f * z * z, 2.0f * (x * y - w * z), 2.0f * (x * z + w * y),
              2.0f * (x * y + w * z), 1.0f - 2.0f * x * x - 2.0f * z * z, 2.0f * (y * z - w * x),
              2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * x * x - 2.0f * y * y}};
}

void QuatToMatrix4(Mat4& out, const Quat& q) {
  Mat3 r;
  QuatToMatrix3(r, q);
  out = Mat4{{r.m[0], r.m[1], r.m[2], 0.0f, r.m[3], r.m[4], r.m[5], 0.0f, r.m[6], r.m[7], r.m[8],
              0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
}

void QuatFromMatrix3(Quat& out, const Mat3& m) {
  // m[r * 3 + c]; QuatToMatrix3 gives m[1] - m[3] = -4 w z, m[2] - m[6] = 4 w y
  // and m[7] - m[5] = 4 w x. The largest of the four squared components is
  // found from the diagonal and the others follow from it, which keeps the
  // division well away from zero.
  const float trace = m[0] + m[4] + m[8];
  Quat q;
  // 1 + trace is 4 w squared, so a positive trace means w is above 0.5. The identity has trace 3,
  // s = 4 and w = 1.
  if (trace > 0.0f) {
    const float s = 2.0f * std::sqrt(1.0f + trace);  // 4 w
    q = Quat{0.25f * s, (m[7] - m[5]) / s, (m[2] - m[6]) / s, (m[3] - m[1]) / s};
  } else if (m[0] > m[4] && m[0] > m[8]) {
    // A half turn about x has the diagonal 1, -1, -1: s = 2 x sqrt(4) = 4, x = 1 and w = 0.
    const float s = 2.0f * std::sqrt(1.0f + m[0] - m[4] - m[8]);  // 4 x
    q = Quat{(m[7] - m[5]) / s, 0.25f * s, (m[1] + m[3]) / s, (m[2] + m[6]) / s};
  } else if (m[4] > m[8]) {
    const float s = 2.0f * std::sqrt(1.0f + m[4] - m[0] - m[8]);  // 4 y
    q = Quat{(m[2] - m[6]) / s, (m[1] + m[3]) / s, 0.25f * s, (m[5] + m[7]) / s};
  } else {
    const float s = 2.0f * std::sqrt(1.0f + m[8] - m[0] - m[4]);  // 4 z
    q = Quat{(m[3] - m[1]) / s, (m[2] + m[6]) / s, (m[5] + m[7]) / s, 0.25f * s};
  }
  // q and -q are the same rotation; this picks the one with w not negative.
  if (q.w < 0.0f) q = Quat{-q.w, -q.x, -q.y, -q.z};
  QuatNormalize(q);
  out = q;
}

void QuatSlerp(double t, const Quat& from, const Quat& to, Quat& out, int spins) {
  double cosine = double{from.w} * to.w + double{from.x} * to.x + double{from.y} * to.y +
                  double{from.z} * to.z;
  // A negative cosine means `to` lies on the far side; its negative is the same rotation by the
  // shorter arc.
  bool flip = cosine < 0.0;
  if (flip) cosine = -cosine;
  double w_from, w_to;
  // Near cosine 1 the sine below goes to 0 and the division would lose its meaning. The test also
  // keeps a cosine rounded above 1 away from MathAcos.
  if (1.0 - cosine >= 1e-6) {
    double theta = MathAcos(cosine);
    // Angles here are half rotation angles, so pi is one full turn. An odd number of spins ends at
    // -to, the same rotation as to.
    double phi = theta + spins * std::numbers::pi;
    double sine = std::sin(theta);
    w_from = std::sin(theta - t * phi) / sine;
    w_to = std::sin(t * phi) / sine;
  } else {
    w_from = 1.0 - t;
    w_to = t;
  }
  if (flip) w_to = -w_to;
  out = {static_cast<float>(w_from * from.w + w_to * to.w),
         static_cast<float>(w_from * from.x + w_to * to.x),
         static_cast<float>(w_from * from.y + w_to * to.y),
         static_cast<float>(w_from * from.z + w_to * to.z)};
}

