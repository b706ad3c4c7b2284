/*
 * Checks the 3x3 and 4x4 matrix functions, and the polygon and interpolation helpers, against
 * values worked out by hand. Matrices are stored row by row, with the translation in elements 12
 * to 14. Several tests pair two functions that differ in one convention, such as m v against v m,
 * so that swapping them shows up as a wrong number. Rigid supplies the rotation with translation
 * that the 4x4 tests share.
 */
#include "math/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math/polygon.h"
#include "math/quaternion.h"

namespace {

// A tolerance of 0 asks for exact equality, which suits small whole numbers and outputs that must
// stay untouched.
void ExpectVec(const Vec3& v, float x, float y, float z, float tol = 1e-5f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

// A rigid transform: a rotation and the translation (10, -20, 30).
Mat4 Rigid() {
  Quat q;
  QuatFromAxisAngle(q, {1, 2, 3}, 0.9f);
  Mat4 m;
  QuatToMatrix4(m, q);
  m.m[12] = 10;
  m.m[13] = -20;
  m.m[14] = 30;
  return m;
}

TEST(Matrix, LookAtBuildsAFrameAndZeroesRowsForAParallelUp) {
  Mat4 m;
  // Row 0 is the unit direction from the second point to the first: (5,2,3) - (1,2,3) = (4,0,0)
  // gives (1,0,0). The up vector is normalised too, so its length of 7 leaves no trace in row 2.
  // The second point becomes the translation row.
  Mat4LookAt(m, {5, 2, 3}, {1, 2, 3}, {0, 0, 7});
  const float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], frame[i], 1e-6f) << i;

  // The direction (0,0,10) is parallel to up, so their cross product is zero and rows 1 and 2 come
  // out as zeros, not NaN.
  Mat4LookAt(m, {1, 2, 13}, {1, 2, 3}, {0, 0, 1});
  const float parallel[16] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], parallel[i]) << i;

  Mat4LookAt(m, {1, 2, 3}, {1, 2, 3}, {0, 0, 1});  // no view direction at all
  for (int i = 0; i < 12; ++i) EXPECT_EQ(m.m[i], 0.0f) << i;
}

TEST(Matrix, Mat3SolveAndItsSingularCases) {
  const Mat3 m{{2, 1, 0, 1, 3, 1, 0, 1, 4}};
  Vec3 x{};
  ASSERT_TRUE(Mat3Solve(m, {3, 5, 5}, x));  // solution (1, 1, 1)
  ExpectVec(x, 1, 1, 1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Mat3 singular[] = {
      {{1, 2, 3, 2, 4, 6, 0, 1, 1}},  // row 1 is twice row 0
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{nan, 0, 0, 0, 1, 0, 0, 0, 1}},
  };
  for (const Mat3& s : singular) {
    // On failure the output must keep what it held, so it starts with recognisable values.
    Vec3 out{7, 8, 9};
    EXPECT_FALSE(Mat3Solve(s, {1, 1, 1}, out));
    ExpectVec(out, 7, 8, 9, 0);
  }
}

TEST(Matrix, ProductsAndTheirConventions) {
  const Mat3 a{{1, 2, 3, 4, 5, 6, 7, 8, 10}};
  const Mat3 b{{0, 1, 0, -1, 0, 0, 0, 0, 2}};
  Mat3 ab;
  Mat3Mul(ab, a, b);
  // The first entry is row 0 of a with column 0 of b: 1*0 + 2*(-1) + 3*0 = -2.
  const float ab_expected[9] = {-2, 1, 6, -5, 4, 12, -8, 7, 20};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ab.m[i], ab_expected[i]) << i;
  // The output may also be an input, so the product can't be written over a while a is still being
  // read.
  Mat3 alias = a;
  Mat3Mul(alias, alias, b);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(alias.m[i], ab_expected[i]) << i;
  Mat3 t;
  Mat3Transpose(t, a);
  EXPECT_EQ(t.m[1], 4.0f);
  EXPECT_EQ(t.m[6], 3.0f);
  Vec3 v;
  // Rows times the vector: 1*1 + 3*(-1) = -2 for x. The call below uses columns instead: 1*1 +
  // 7*(-1) = -6.
  Mat3MulVec3(a, v, {1, 0, -1});  // m v
  ExpectVec(v, -2, -2, -3, 0);
  MatTransposeMulVec3(a, v, {1, 0, -1});  // v m
  ExpectVec(v, -6, -6, -7, 0);

  // Mat4MulAffine ignores a's fourth column; Mat4Mul does not.
  Mat4 r = Rigid(), full, affine, with_junk = Rigid();
  with_junk.m[3] = 5;
  with_junk.m[7] = -2;
  Mat4 other = Rigid();
  other.m[12] = 1;
  Mat4Mul(full, r, other);
  Mat4MulAffine(affine, with_junk, other);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(affine.m[i], full.m[i], 1e-5f) << i;
  Mat4Mul(with_junk, with_junk, other);
  // The 5 put in element 3 multiplies other's element 12, which is 1, and so adds 5 to element 0.
  EXPECT_GT(std::fabs(with_junk.m[0] - full.m[0]), 1e-3f);
  Mat4 id;
  Mat4Identity(id);
  Mat4Mul(full, id, r);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(full.m[i], r.m[i]) << i;

  // Mat4MulTranslation keeps b's rotation and carries a's position through b.
  Mat4 placed;
  Mat4Identity(placed);
  placed.m[12] = 1;
  placed.m[13] = 2;
  placed.m[14] = 3;
  Mat4 moved;
  Mat4MulTranslation(moved, placed, r);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(moved.m[i], r.m[i]);
  Vec3 p;
  Mat4TransposeMulDirection(r, p, {1, 2, 3});
  ExpectVec({moved.m[12], moved.m[13], moved.m[14]}, p.x + 10, p.y - 20, p.z + 30);
  EXPECT_EQ(moved.m[15], 1.0f);
}

TEST(Matrix, RigidTransformsAndTheirInverse) {
  const Mat4 m = Rigid();
  const Vec3 p{1.5f, -2.0f, 0.25f};
  // p x M: the rotated direction plus the translation row.
  Vec3 moved;
  Mat4TransposeMulDirection(m, moved, p);
  moved = Vec3Add(moved, {10, -20, 30});
  Vec3 back;
  // Undoes both steps in reverse: the translation comes off first, then the rotation is turned
  // back.
  Mat4InverseTransformPoint(m, back, moved);
  ExpectVec(back, p.x, p.y, p.z);
  // Mat4MulDirection of an affine matrix is the plain rotation m v.
  Mat3 r{{m.m[0], m.m[1], m.m[2], m.m[4], m.m[5], m.m[6], m.m[8], m.m[9], m.m[10]}};
  Vec3 a, b;
  Mat4MulDirection(m, a, p);
  Mat3MulVec3(r, b, p);
  ExpectVec(a, b.x, b.y, b.z, 0);
  // A projective s divides, multiplies or scales as each says.
  Mat4 scaled = m;
  // Element 15 is the projective s. With 2 there, the direction is halved and the
  // inverse-transformed point is doubled.
  scaled.m[15] = 2;
  Mat4MulDirection(scaled, a, p);
  ExpectVec(a, b.x / 2, b.y / 2, b.z / 2);
  Mat4InverseTransformPoint(scaled, a, moved);
  ExpectVec(a, p.x * 2, p.y * 2, p.z * 2);
}

TEST(Polygon, InsideIsLeftOfEveryEdge) {
  // A point on an edge counts as inside. For the edge from (4,0) to (4,4) the cross product is -4
  // * (x - 4): 0 at x = 4, but -0.04 at x = 4.01.
  const Vec2 ccw[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  const Vec2 cw[] = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
  struct Case {
    Vec2 p;
    bool inside;
  } cases[] = {
      {{2, 2}, true}, {{4, 2}, true}, {{0, 0}, true}, {{2, 4}, true},
      {{4.01f, 2}, false}, {{-1, -1}, false}, {{2, 5}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PointInConvexPolygon(ccw, 4, c.p), c.inside) << c.p.x << "," << c.p.y;
  }
  // With the corners in clockwise order the interior lies to the right of the edges, so even the
  // centre is outside.
  EXPECT_FALSE(PointInConvexPolygon(cw, 4, {2, 2}));
  // Without corners there is no edge to fail, so the answer is true.
  EXPECT_TRUE(PointInConvexPolygon(ccw, 0, {100, 100}));
  Vec3 l;
  Vec3Lerp(l, 0.25f, {0, 4, 8}, {4, 0, 8});
  ExpectVec(l, 1, 3, 8, 0);
}

}  // namespace
