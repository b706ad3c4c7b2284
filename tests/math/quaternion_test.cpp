#include "math/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

void ExpectQuat(const Quat& q, float w, float x, float y, float z, float tol = 1e-6f) {
  EXPECT_NEAR(q.w, w, tol);
  EXPECT_NEAR(q.x, x, tol);
  EXPECT_NEAR(q.y, y, tol);
  EXPECT_NEAR(q.z, z, tol);
}

void ExpectSame(const Quat& a, const Quat& b, float tol = 1e-6f) {
  ExpectQuat(a, b.w, b.x, b.y, b.z, tol);
}

TEST(Quaternion, HamiltonProductOfTheUnitQuaternions) {
  const Quat one{1, 0, 0, 0}, i{0, 1, 0, 0}, j{0, 0, 1, 0}, k{0, 0, 0, 1};
  struct Case {
    Quat a, b, product;
  } cases[] = {
      {i, j, k}, {j, i, {0, 0, 0, -1}}, {j, k, i}, {k, i, j}, {i, i, {-1, 0, 0, 0}},
      {one, {0.5f, -1, 2, 3}, {0.5f, -1, 2, 3}},
      {{1, 2, 3, 4}, {5, 6, 7, 8}, {-60, 12, 30, 24}},
  };
  for (const Case& c : cases) {
    Quat out;
    QuatMul(out, c.a, c.b);
    ExpectSame(out, c.product);
    Quat alias = c.a;
    QuatMul(alias, alias, c.b);  // the output may be an input
    ExpectSame(alias, c.product);
  }
}

TEST(Quaternion, AxisAngleCases) {
  Quat q;
  QuatFromAxisAngle(q, {3, -4, 5}, 0.0f);
  ExpectQuat(q, 1, 0, 0, 0);
  QuatFromAxisAngle(q, {0, 0, 0}, 1.0f);
  ExpectQuat(q, std::cos(0.5f), 0, 0, 0);
  QuatFromAxisAngle(q, {0, 0, 5}, kPi / 2);  // the axis is normalised
  ExpectQuat(q, std::sqrt(0.5f), 0, 0, std::sqrt(0.5f));
  QuatFromUnitAxisAngle(q, {0, 0, 2}, kPi / 2);  // this one is not
  ExpectQuat(q, std::sqrt(0.5f), 0, 0, 2 * std::sqrt(0.5f));
  Quat zero{0, 0, 0, 0};
  QuatNormalize(zero);
  ExpectQuat(zero, 0, 0, 0, 0);
  Quat long_one{0, 3, 0, 4};
  QuatNormalize(long_one);
  ExpectQuat(long_one, 0, 0.6f, 0, 0.8f);
}

TEST(Quaternion, EulerAndTheAxisRotations) {
  const float z = 0.7f, y = -0.4f, x = 1.3f;
  Quat rx, ry, rz, expected, q;
  QuatRotationX(rx, -x);
  QuatRotationY(ry, y);
  QuatRotationZ(rz, z);
  ExpectQuat(rz, std::cos(z / 2), 0, 0, std::sin(z / 2));
  QuatMul(expected, rx, ry);
  QuatMul(expected, expected, rz);
  QuatFromEuler(q, z, y, x);
  ExpectSame(q, expected);
  // One angle at a time is one axis rotation; the X angle turns the other way.
  QuatFromEuler(q, z, 0, 0);
  ExpectSame(q, rz);
  QuatFromEuler(q, 0, 0, x);
  ExpectSame(q, rx);
  QuatFromEuler(q, 0, 0, 0);
  ExpectQuat(q, 1, 0, 0, 0);

  // Pre- and post-rotations multiply on the side their names say.
  const Quat base{0.5f, 0.5f, -0.5f, 0.5f};
  Quat pre = base, post = base, cs = base;
  QuatPreRotateX(pre, x);
  QuatRotationX(rx, x);
  QuatMul(expected, rx, base);
  ExpectSame(pre, expected);
  QuatPreRotateY(pre, y);
  QuatMul(expected, ry, expected);
  ExpectSame(pre, expected);
  QuatPostRotateZ(post, z);
  QuatMul(expected, base, rz);
  ExpectSame(post, expected);
  QuatPostRotateXCosSin(cs, std::cos(x / 2), std::sin(x / 2));
  QuatMul(expected, base, rx);
  ExpectSame(cs, expected);
}

TEST(Quaternion, MatricesOfAQuarterTurnAboutZ) {
  Quat q;
  QuatRotationZ(q, kPi / 2);
  Mat3 m3;
  QuatToMatrix3(m3, q);
  const float expected[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m3.m[i], expected[i], 1e-6f) << i;
  Mat4 m4;
  for (float& e : m4.m) e = 9.0f;
  QuatToMatrix4(m4, q);
  const float expected4[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m4.m[i], expected4[i], 1e-6f) << i;
}

// A rotation matrix gives back its quaternion (with w >= 0) whichever of the
// four components is largest, half turns included.
TEST(Quaternion, FromMatrixGivesBackTheRotation) {
  const struct {
    Vec3 axis;
    float angle;
  } cases[] = {{{0, 0, 1}, 0.0f},       {{0, 0, 1}, 0.9f},       {{1, 0, 0}, kPi},
               {{0, 1, 0}, kPi},        {{0, 0, 1}, kPi},        {{1, 2, 3}, 2.5f},
               {{-3, 1, 0.5f}, -2.9f},  {{0.2f, -1, 0.1f}, 3.0f}, {{1, 1, -4}, 3.1f}};
  for (const auto& c : cases) {
    Quat q;
    QuatFromAxisAngle(q, c.axis, c.angle);
    if (q.w < 0.0f) q = Quat{-q.w, -q.x, -q.y, -q.z};
    Mat3 m;
    QuatToMatrix3(m, q);
    Quat back;
    QuatFromMatrix3(back, m);
    // A half turn has w 0: q and -q are the same rotation.
    const float sign = back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w < 0.0f ? -1.0f : 1.0f;
    ExpectQuat(back, sign * q.w, sign * q.x, sign * q.y, sign * q.z, 1e-5f);
    EXPECT_GE(back.w, 0.0f);
  }
}

TEST(Quaternion, SlerpEdgeCases) {
  Quat from, to, out;
  QuatFromAxisAngle(from, {1, 2, 3}, 0.8f);
  for (double t : {0.0, 0.25, 0.5, 1.0}) {
    QuatSlerp(t, from, from, out, 0);
    ExpectSame(out, from);
    QuatSlerp(t, from, Quat{-from.w, -from.x, -from.y, -from.z}, out, 0);
    ExpectSame(out, from);  // the same rotation the other way round
    QuatSlerp(t, from, from, out, 1);
    ExpectSame(out, from);  // spins act only between different orientations
  }
  // Half-way between the identity and a quarter turn is an eighth of a turn,
  // and the shorter arc is taken when the target is given negated.
  const Quat identity{1, 0, 0, 0};
  QuatRotationZ(to, kPi / 2);
  QuatSlerp(0.5, identity, to, out, 0);
  ExpectQuat(out, std::cos(kPi / 8), 0, 0, std::sin(kPi / 8));
  QuatSlerp(0.5, identity, Quat{-to.w, -to.x, -to.y, -to.z}, out, 0);
  ExpectQuat(out, std::cos(kPi / 8), 0, 0, std::sin(kPi / 8));
  // One spin adds a full turn of the rotation: half-way is then 5/8 of a
  // turn of the quaternion, and the end is the target's twin.
  QuatSlerp(0.5, identity, to, out, 1);
  ExpectQuat(out, std::cos(5 * kPi / 8), 0, 0, std::sin(5 * kPi / 8), 1e-5f);
  QuatSlerp(1.0, identity, to, out, 1);
  ExpectQuat(out, -to.w, 0, 0, -to.z, 1e-5f);
}

}  // namespace
