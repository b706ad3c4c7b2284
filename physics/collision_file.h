// The track collision files (".walls", ".deres", ".edges") read whole through
// the file layer, and a cursor over their little-endian fields. Each loader
// checks the sizes its header claims against the bytes read before it takes
// anything, so a truncated file is refused rather than read short.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fs/little_endian.h"
#include "math/vector.h"

// Reads the file named (through the file layer: loose files, then archives)
// into out. False when no source knows the name or when it is larger than
// any track's collision data can be (64 MiB).
bool ReadCollisionFile(const char* name, std::vector<uint8_t>* out);

// Whether the file holds the bytes its header's counts need; a line on the
// debugger output when it does not.
bool CollisionFileHolds(const std::vector<uint8_t>& bytes, uint64_t need, const char* name);
// The checks of a grid's numbers, each with a line on the debugger output
// when it fails: every cell start names a place inside the index array
// (count entries), every number of the index is at most maxNumber, and the
// last run of the index is ended by 0, so that every run ends inside it.
bool CollisionCellStartsValid(const uint16_t* starts, size_t count, const std::vector<uint16_t>& index,
                              const char* name);
bool CollisionRunsValid(const std::vector<uint16_t>& index, uint32_t maxNumber, const char* what, const char* name);

// How far from the world's origin anything of a track may lie, in world
// units: a grid's area, a position, a height or a plane beyond it is no
// track a race can be run on. Within it every sum and product the collision
// tests and the physics form from these values stays finite.
constexpr float kTrackReach = 100000.0f;
// The largest factor of an inside test (a triangle's edge functions): one
// that takes a point within the reach to a finite value.
constexpr float kEdgeFunctionLimit = 1e12f;
// How far a normal's length may be from 1.
constexpr float kUnitNormalTolerance = 0.01f;

// Whether a value read from a collision file lies within -limit..limit;
// false for a value that is not a number.
inline bool CollisionValueWithin(float value, float limit) { return std::fabs(value) <= limit; }
inline bool CollisionPointWithin(const Vec3& p, float limit) {
  return CollisionValueWithin(p.x, limit) && CollisionValueWithin(p.y, limit) && CollisionValueWithin(p.z, limit);
}
// Whether a normal read from a collision file has unit length: every push
// and contact force along it is then as large as the test that gave it.
inline bool CollisionUnitNormal(const Vec3& n) {
  return CollisionPointWithin(n, 2.0f) && std::fabs(std::sqrt(Vec3Dot(n, n)) - 1.0f) <= kUnitNormalTolerance;
}
// Whether a grid's extent is one the race can use: not 0, and the grid's
// area within the reach.
inline bool CollisionExtentUsable(float extent) { return extent != 0 && CollisionValueWithin(extent, 2 * kTrackReach); }

// Sequential little-endian reads; the caller has checked that the bytes are
// there.
class CollisionFileCursor {
 public:
  explicit CollisionFileCursor(const std::vector<uint8_t>& bytes) : at_(bytes.data()) {}
  uint16_t U16() {
    uint16_t v = GetLe16(at_);
    at_ += 2;
    return v;
  }
  uint32_t U32() {
    uint32_t v = GetLe32(at_);
    at_ += 4;
    return v;
  }
  float F32() {
    uint32_t u = U32();
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  void Skip(size_t n) { at_ += n; }
  bool Magic(const char* magic) {
    bool same = std::memcmp(at_, magic, 4) == 0;
    return same;
  }

 private:
  const uint8_t* at_;
};

// The cell of a grid coordinate c (already scaled to cells): truncated toward
// zero, or -1 (below) and cells (above) for a value outside 0..cells and for
// a value that is not a number, so that no out-of-range float ever reaches
// an integer conversion.
inline int CollisionCell(float c, int cells) {
  if (!(c > -1.0f)) return -1;
  if (c >= static_cast<float>(cells)) return cells;
  return static_cast<int>(c);
}
