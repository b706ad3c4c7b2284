// 3x3 and 4x4 matrices, row-major, for row vectors.
//
// Element 3i + j (Mat3) or 4i + j (Mat4) is row i, column j. A point p is
// carried to p x M: x' = p . (column 0 of the upper 3x3) + element 12, and so
// on; the translation is the last row (elements 12, 13, 14), element 15 is 1
// for an affine matrix and elements 3, 7, 11 are 0. Outputs may be one of the
// inputs: every operation reads its inputs before it writes.
#pragma once

#include "math/vector.h"

struct Mat3 {
  float m[9];
  float& operator[](int i) { return m[i]; }
  float operator[](int i) const { return m[i]; }
};

struct Mat4 {
  float m[16];
  float& operator[](int i) { return m[i]; }
  float operator[](int i) const { return m[i]; }
};

static_assert(sizeof(Mat3) == 36 && sizeof(Mat4) == 64);

// out = a x b.
void Mat3Mul(Mat3& out, const Mat3& a, const Mat3& b);
// out = the transpose of in.
void Mat3Transpose(Mat3& out, const Mat3& in);
// out[i] = row i of m . v (the column-vector product m v).
void Mat3MulVec3(const Mat3& m, Vec3& out, const Vec3& v);
// out[j] = column j of m . v: the row vector v x m, the forward rotation of a
// direction.
void MatTransposeMulVec3(const Mat3& m, Vec3& out, const Vec3& v);
// Solves m x = b by Cramer's rule. False, with x untouched, when the
// determinant is exactly 0 or not a number.
bool Mat3Solve(const Mat3& m, const Vec3& b, Vec3& x);

void Mat4Identity(Mat4& out);
// out = a x b, the full 4x4 product.
void Mat4Mul(Mat4& out, const Mat4& a, const Mat4& b);
// a x b with a's fourth column taken as (0, 0, 0, 1) whatever it holds.
void Mat4MulAffine(Mat4& out, const Mat4& a, const Mat4& b);
// Rows 0-2 of out = rows 0-2 of b; row 3 of out = a's row 3 x b.
void Mat4MulTranslation(Mat4& out, const Mat4& a, const Mat4& b);
// out[i] = (row i of the upper 3x3) . v, divided by s = m3 + m7 + m11 + m15.
void Mat4MulDirection(const Mat4& m, Vec3& out, const Vec3& v);
// out = v x (upper 3x3), multiplied by 1/s with the same s: the row vector
// carried without translation.
void Mat4TransposeMulDirection(const Mat4& m, Vec3& out, const Vec3& v);
// d = p - translation row; out[i] = (row i of the upper 3x3) . d, multiplied
// by s. For a rigid transform (s = 1) this is the inverse transform of p.
void Mat4InverseTransformPoint(const Mat4& m, Vec3& out, const Vec3& p);
// A frame at position looking at target: row 0 = unit (target - position),
// row 1 = unit (up x row 0), row 2 = row 0 x row 1, row 3 = position. A row
// of length 0 stays zero (up parallel to the view gives zero rows 1 and 2).
void Mat4LookAt(Mat4& out, const Vec3& target, const Vec3& position, const Vec3& up);

