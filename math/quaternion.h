// Rotation quaternions, stored w, x, y, z (the scalar first).
//
// Users keep rotation quaternions at unit length; only QuatNormalize and
// QuatFromAxisAngle normalise. Angles are radians. Outputs may be inputs.
#pragma once

#include "math/matrix.h"
#include "math/vector.h"

struct Quat {
  float w, x, y, z;
};

static_assert(sizeof(Quat) == 16);

// The Hamilton product a (x) b.
void QuatMul(Quat& out, const Quat& a, const Quat& b);
// q scaled to unit length; a zero quaternion stays zero.
void QuatNormalize(Quat& q);
// Angle exactly 0 gives the identity; otherwise the axis is normalised (a
// zero axis stays zero) and q = (cos(angle/2), sin(angle/2) axis).
void QuatFromAxisAngle(Quat& out, const Vec3& axis, float angle);
// (cos(angle/2), sin(angle/2) axis) for an axis already of unit length.
void QuatFromUnitAxisAngle(Quat& out, const Vec3& axis, float angle);
// Rotations about one axis; angle exactly 0 gives (1, 0, 0, 0).
void QuatRotationX(Quat& out, float angle);
void QuatRotationY(Quat& out, float angle);
void QuatRotationZ(Quat& out, float angle);
// q = RotX(angle) (x) q and q = RotY(angle) (x) q.
void QuatPreRotateX(Quat& q, float angle);
void QuatPreRotateY(Quat& q, float angle);
// q = q (x) RotZ(angle).
void QuatPostRotateZ(Quat& q, float angle);
// q = q (x) (cosHalf, sinHalf, 0, 0), for a caller holding the half-angle
// cosine and sine already.
void QuatPostRotateXCosSin(Quat& q, float cosHalf, float sinHalf);
// out = RotX(-angleX) (x) RotY(angleY) (x) RotZ(angleZ).
void QuatFromEuler(Quat& out, float angleZ, float angleY, float angleX);
// The rotation matrix of q, for row vectors.
void QuatToMatrix3(Mat3& out, const Quat& q);
// The same nine values in rows 0-2; translation 0, element 15 = 1.
void QuatToMatrix4(Mat4& out, const Quat& q);
// The unit quaternion whose QuatToMatrix3 is the rotation matrix m (rows of
// orthonormal axes, right-handed), with w >= 0.
void QuatFromMatrix3(Quat& out, const Mat3& m);
// Spherical interpolation from `from` (t = 0) to `to` (t = 1) along the
// shorter arc; each spin adds a full turn of the rotation to the path. Nearly
// equal orientations (1 - cos < 1e-6) interpolate linearly, so spins then
// have no effect. The result is not normalised.
void QuatSlerp(double t, const Quat& from, const Quat& to, Quat& out, int spins);

