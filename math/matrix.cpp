/*
 * Multiplies, transposes, solves and applies matrices. The shorter 4x4 products leave out terms of
 * the full one, so the choice between them depends on what a and b hold, and the direction and
 * point forms share one scale sum. Results computed from inputs are built in a local before out is
 * written, which is what lets a caller pass an input as the output.
 */
#include "math/matrix.h"

#include <cmath>

void Mat3Mul(Mat3& out, const Mat3& a, const Mat3& b) {
  Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[3 * i + j] =
          a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
  out = r;
}

void Mat3Transpose(Mat3& out, const Mat3& in) {
  Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[3 * j + i] = in.m[3 * i + j];
  out = r;
}

void Mat3MulVec3(const Mat3& m, Vec3& out, const Vec3& v) {
  Vec3 r = {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z,
            m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
            m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
  out = r;
}

void MatTransposeMulVec3(const Mat3& m, Vec3& out, const Vec3& v) {
  Vec3 r = {v.x * m.m[0] + v.y * m.m[3] + v.z * m.m[6],
            v.x * m.m[1] + v.y * m.m[4] + v.z * m.m[7],
            v.x * m.m[2] + v.y * m.m[5] + v.z * m.m[8]};
  out = r;
}

bool Mat3Solve(const Mat3& m, const Vec3& b, Vec3& x) {
  const float* a = m.m;
  // Cofactors c[3i + j] of element (i, j).
  float c[9] = {a[4] * a[8] - a[5] * a[7], -(a[3] * a[8] - a[5] * a[6]), a[3] * a[7] - a[4] * a[6],
                -(a[1] * a[8] - a[2] * a[7]), a[0] * a[8] - a[2] * a[6], -(a[0] * a[7] - a[1] * a[6]),
                a[1] * a[5] - a[2] * a[4], -(a[0] * a[5] - a[2] * a[3]), a[0] * a[4] - a[1] * a[3]};
  // Expands along row 0. For a diagonal matrix of 2, 3, 4 the diagonal cofactors are 12, 8, 6 and
  // det = 2 x 12 = 24.
  float det = a[0] * c[0] + a[1] * c[1] + a[2] * c[2];
  if (det == 0.0f || std::isnan(det)) return false;
  float inv = 1.0f / det;
  // The inverse is the transposed cofactor matrix over det, hence the steps of 3. With the
  // diagonal 2, 3, 4 and b = (2, 3, 4) this gives (1, 1, 1).
  Vec3 r = {(c[0] * b.x + c[3] * b.y + c[6] * b.z) * inv,
            (c[1] * b.x + c[4] * b.y + c[7] * b.z) * inv,
            (c[2] * b.x + c[5] * b.y + c[8] * b.z) * inv};
  x = r;
  return true;
}

void Mat4Identity(Mat4& out) {
  // Indexes 0, 5, 10 and 15 are the diagonal.
  for (int i = 0; i < 16; ++i) out.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void Mat4Mul(Mat4& out, const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[4 * i + j] = a.m[4 * i] * b.m[j] + a.m[4 * i + 1] * b.m[4 + j] +
                       a.m[4 * i + 2] * b.m[8 + j] + a.m[4 * i + 3] * b.m[12 + j];
  out = r;
}

void Mat4MulAffine(Mat4& out, const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = a.m[4 * i] * b.m[j] + a.m[4 * i + 1] * b.m[4 + j] + a.m[4 * i + 2] * b.m[8 + j];
      // In the assumed fourth column only row 3 holds a 1, so b's translation row is added there
      // alone.
      r.m[4 * i + j] = i == 3 ? sum + b.m[12 + j] : sum;
    }
  out = r;
}

void Mat4MulTranslation(Mat4& out, const Mat4& a, const Mat4& b) {
  Mat4 r;
  // The upper rows of a are not read; only its last row is carried through b.
  for (int i = 0; i < 12; ++i) r.m[i] = b.m[i];
  for (int j = 0; j < 4; ++j)
    r.m[12 + j] = a.m[12] * b.m[j] + a.m[13] * b.m[4 + j] + a.m[14] * b.m[8 + j] +
                  a.m[15] * b.m[12 + j];
  out = r;
}

namespace {
// Is 1 for an affine matrix, so the scaling in the callers changes nothing; the direction forms
// divide by it and need it nonzero.
float Homogeneous(const Mat4& m) { return m.m[3] + m.m[7] + m.m[11] + m.m[15]; }
}  // namespace

void Mat4MulDirection(const Mat4& m, Vec3& out, const Vec3& v) {
  float s = Homogeneous(m);
  Vec3 r = {(m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z) / s,
            (m.m[4] * v.x + m.m[5] * v.y + m.m[6] * v.z) / s,
            (m.m[8] * v.x + m.m[9] * v.y + m.m[10] * v.z) / s};
  out = r;
}

void Mat4TransposeMulDirection(const Mat4& m, Vec3& out, const Vec3& v) {
  float inv = 1.0f / Homogeneous(m);
  Vec3 r = {(v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8]) * inv,
            (v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9]) * inv,
            (v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10]) * inv};
  out = r;
}

void Mat4InverseTransformPoint(const Mat4& m, Vec3& out, const Vec3& p) {
  float s = Homogeneous(m);
  Vec3 d = {p.x - m.m[12], p.y - m.m[13], p.z - m.m[14]};
  Vec3 r = {(m.m[0] * d.x + m.m[1] * d.y + m.m[2] * d.z) * s,
            (m.m[4] * d.x + m.m[5] * d.y + m.m[6] * d.z) * s,
            (m.m[8] * d.x + m.m[9] * d.y + m.m[10] * d.z) * s};
  out = r;
}

// Row 2 needs no normalising, as rows 0 and 1 are perpendicular units. Looking along (1, 0, 0)
// with up (0, 0, 1) gives rows (1, 0, 0), (0, 1, 0), (0, 0, 1).
void Mat4LookAt(Mat4& out, const Vec3& target, const Vec3& position, const Vec3& up) {
  Vec3 x = Vec3Normalized(Vec3Sub(target, position));
  Vec3 y = Vec3Normalized(Vec3Cross(up, x));
  Vec3 z = Vec3Cross(x, y);
  Vec3 p = position;
  out = Mat4{{x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, z.x, z.y, z.z, 0.0f, p.x, p.y, p.z, 1.0f}};
}

