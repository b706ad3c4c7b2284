// The hot maths of every frame: carrying points through node matrices,
// turning orientations into matrices, and interpolating keyframes.
#include <benchmark/benchmark.h>

#include "math/matrix.h"
#include "math/quaternion.h"

namespace {

// Times one maths call per loop pass, on inputs built once before the loop. Either the result is
// fed back in as the next input or an input is nudged after the call, so passes differ, and
// DoNotOptimize makes the compiler keep the results.
void BM_Mat4TransposeMulDirection(benchmark::State& state) {
  Quat q;
  QuatFromAxisAngle(q, {1, 2, 3}, 0.7f);
  Mat4 m;
  QuatToMatrix4(m, q);
  Vec3 v{1, 2, 3};
  for (auto _ : state) {
    Mat4TransposeMulDirection(m, v, v);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_Mat4TransposeMulDirection);

void BM_Mat4MulDirection(benchmark::State& state) {
  Mat4 m;
  Mat4Identity(m);
  // One off-diagonal term makes a shear: v gains a fixed step each pass instead of growing by a
  // factor.
  m.m[1] = 0.5f;
  Vec3 v{1, 2, 3};
  for (auto _ : state) {
    Mat4MulDirection(m, v, v);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_Mat4MulDirection);

void BM_Mat4MulAffine(benchmark::State& state) {
  Mat4 a, b;
  Mat4Identity(a);
  Mat4Identity(b);
  a.m[12] = 1;
  b.m[1] = 0.25f;
  for (auto _ : state) {
    Mat4MulAffine(a, a, b);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_Mat4MulAffine);

void BM_QuatToMatrix4(benchmark::State& state) {
  Quat q;
  QuatFromAxisAngle(q, {1, 2, 3}, 0.7f);
  Mat4 m;
  for (auto _ : state) {
    QuatToMatrix4(m, q);
    benchmark::DoNotOptimize(m);
    // Changes the input a little so the conversion cannot be done once and reused.
    q.x += 1e-7f;
  }
}
BENCHMARK(BM_QuatToMatrix4);

void BM_QuatSlerp(benchmark::State& state) {
  Quat from, to, out;
  QuatFromAxisAngle(from, {1, 0, 0}, 0.3f);
  QuatFromAxisAngle(to, {0, 1, 1}, 1.9f);
  double t = 0.0;
  for (auto _ : state) {
    QuatSlerp(t, from, to, out, 0);
    benchmark::DoNotOptimize(out);
    // Sweeps t from 0 to about 1 in some thousand passes, then starts over.
    t = t < 1.0 ? t + 0.001 : 0.0;
  }
}
BENCHMARK(BM_QuatSlerp);

}  // namespace
