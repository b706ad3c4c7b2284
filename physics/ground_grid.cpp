#include "physics/ground_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fs/little_endian.h"
#include "physics/collision_file.h"
#include "platform/debug_output.h"

uint8_t gGroundCurvedPatches = 1;

namespace {

constexpr size_t kHeaderBytes = 36;
constexpr size_t kTriangleBytes = 112;
constexpr size_t kPatchBytes = 32;
constexpr size_t kCellCount = kGroundCells * kGroundCells;
// A surface this far above the point still counts as the ground under it (a
// wheel slightly sunk into the road finds the road).
constexpr float kSunkTolerance = -2.0f;

struct GroundGrid {
  uint16_t cells[kCellCount] = {};
  std::vector<uint16_t> index;
  std::vector<GroundTriangle> triangles;
  std::vector<GroundPatch> patches;
  float extentX = 0, extentY = 0;
  float inverseX = 0, inverseY = 0;
  float originX = 0, originY = 0;
};

GroundGrid gGround;
uint64_t gCurvedHeights = 0;

void Clear() {
  std::memset(gGround.cells, 0, sizeof gGround.cells);
  gGround.index.clear();
  gGround.triangles.clear();
  gGround.patches.clear();
}

bool Reject(const std::string& name, const char* why) {
  platform::DebugPrintf("Ground %s rejected: %s\n", name.c_str(), why);
  Clear();
  return false;
}

// A triangle's value the race cannot use.
bool RejectTriangle(const std::string& name, size_t number, const char* why) {
  platform::DebugPrintf("Ground %s rejected: triangle %zu %s\n", name.c_str(), number, why);
  Clear();
  return false;
}

// The cell of one coordinate, or -1 outside the grid.
int CellOf(float value, float origin, float inverse) {
  int cell = CollisionCell(((value - origin) * inverse + 0.5f) * kGroundCells, kGroundCells);
  return cell < kGroundCells ? cell : -1;
}

bool Over(const GroundTriangle& t, float x, float y) {
  float dx = x - t.originX, dy = y - t.originY;
  return t.b1 * dy <= t.a1 * dx && t.b2 * dx <= t.a2 * dy && t.a3 * dx + t.b3 * dy <= 1.0f;
}

float HeightOf(const GroundTriangle& t, float x, float y) {
  if (t.patch != 0 && gGroundCurvedPatches) {
    const GroundPatch& p = gGround.patches[t.patch];
    ++gCurvedHeights;
    float u = x - p.x0, v = y - p.y0;
    return p.k[0] * u + p.k[1] * v + p.k[2] * u * u + p.k[3] * v * v + p.k[4] * u * v + p.k[5];
  }
  return t.hx * x + t.hy * y + t.h0;
}

// The cells whose runs name one triangle, as a box of cells; empty until a
// run names it.
struct CellBox {
  int minX = kGroundCells, minY = kGroundCells, maxX = -1, maxY = -1;
  bool Named() const { return maxX >= 0; }
  void Add(int cx, int cy) {
    minX = std::min(minX, cx);
    maxX = std::max(maxX, cx);
    minY = std::min(minY, cy);
    maxY = std::max(maxY, cy);
  }
};

// The world rectangle a box of cells covers: every point a query asks about
// in those cells lies in it.
struct WorldBox {
  float x0, x1, y0, y1;
};
WorldBox WorldOf(const CellBox& box, float extentX, float extentY, float originX, float originY) {
  auto at = [](int cell, float extent, float origin) {
    return (static_cast<float>(cell) / kGroundCells - 0.5f) * extent + origin;
  };
  float x0 = at(box.minX, extentX, originX), x1 = at(box.maxX + 1, extentX, originX);
  float y0 = at(box.minY, extentY, originY), y1 = at(box.maxY + 1, extentY, originY);
  return {std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)};
}

// Whether a height plane stays within the reach over the rectangle: a plane
// is largest at one of its corners.
bool PlaneWithinReach(const GroundTriangle& t, const WorldBox& w) {
  if (!std::isfinite(t.hx) || !std::isfinite(t.hy) || !std::isfinite(t.h0)) return false;
  for (float x : {w.x0, w.x1})
    for (float y : {w.y0, w.y1})
      if (!CollisionValueWithin(t.hx * x + t.hy * y + t.h0, kTrackReach)) return false;
  return true;
}

// Whether a curved patch stays within the reach over the rectangle: the sum
// of its terms' largest sizes there bounds its height.
bool PatchWithinReach(const GroundPatch& p, const WorldBox& w) {
  if (!CollisionValueWithin(p.x0, kTrackReach) || !CollisionValueWithin(p.y0, kTrackReach)) return false;
  for (float k : p.k)
    if (!std::isfinite(k)) return false;
  const float u = std::max(std::fabs(w.x0 - p.x0), std::fabs(w.x1 - p.x0));
  const float v = std::max(std::fabs(w.y0 - p.y0), std::fabs(w.y1 - p.y0));
  const float bound = std::fabs(p.k[0]) * u + std::fabs(p.k[1]) * v + std::fabs(p.k[2]) * u * u +
                      std::fabs(p.k[3]) * v * v + std::fabs(p.k[4]) * u * v + std::fabs(p.k[5]);
  return CollisionValueWithin(bound, kTrackReach);
}

// Whether a triangle's normal and the corner and edge values of its plan are
// ones the queries and the physics can use.
bool PlanUsable(const GroundTriangle& t) {
  if (!CollisionUnitNormal(t.normal)) return false;
  if (!CollisionValueWithin(t.originX, kTrackReach) || !CollisionValueWithin(t.originY, kTrackReach)) return false;
  for (float f : {t.a1, t.b1, t.a2, t.b2, t.a3, t.b3})
    if (!CollisionValueWithin(f, kEdgeFunctionLimit)) return false;
  return true;
}

// The search of the point's cell shared by the three queries.
float SearchCell(const Vec3& p, Vec3* normal, uint32_t* cache) {
  Vec3 found = {0, 0, 1};
  float best = kNoGround;
  int cx = CellOf(p.x, gGround.originX, gGround.inverseX);
  int cy = CellOf(p.y, gGround.originY, gGround.inverseY);
  uint16_t start = (cx < 0 || cy < 0) ? 0 : gGround.cells[cx * kGroundCells + cy];
  if (start != 0) {
    for (size_t i = start; gGround.index[i] != 0; ++i) {
      uint16_t number = gGround.index[i];
      const GroundTriangle& t = gGround.triangles[number];
      if (!Over(t, p.x, p.y)) continue;
      float h = HeightOf(t, p.x, p.y);
      if (p.z - h < kSunkTolerance || h < best) continue;
      if (cache && !(t.flags & kGroundNoCache)) *cache = number;
      if (!(t.flags & kGroundLayered)) {
        found = t.normal;
        best = h;
        break;
      }
      best = h;
      found = t.normal;
    }
  }
  if (normal) *normal = found;
  return best;
}

}  // namespace

bool LoadGround(const char* trackPath) {
  Clear();
  gCurvedHeights = 0;
  std::string name = std::string(trackPath) + ".gnd";
  std::vector<uint8_t> file;
  if (!ReadCollisionFile(name.c_str(), &file)) return false;

  if (file.size() < kHeaderBytes) return Reject(name, "short header");
  const uint8_t* h = file.data();
  bool withOrigin = std::memcmp(h, "GD17", 4) == 0;
  if (!withOrigin && std::memcmp(h, "GD16", 4) != 0) return Reject(name, "wrong magic");
  int32_t version = static_cast<int32_t>(GetLe32(h + 4));
  if (version >= 2) return Reject(name, "version 2 or later");
  if (GetLe32(h + 8) != kGroundCells || GetLe32(h + 12) != kGroundCells) return Reject(name, "grid is not 100 x 100");
  uint64_t ni = GetLe32(h + 16), nt = GetLe32(h + 20), np = GetLe32(h + 24);
  float extentX = GetLeFloat(h + 28), extentY = GetLeFloat(h + 32);
  if (!CollisionExtentUsable(extentX) || !CollisionExtentUsable(extentY))
    return Reject(name, "extent is zero or beyond the track's reach");
  uint64_t need = kHeaderBytes + nt * kTriangleBytes + (withOrigin ? 8 : 0) + kCellCount * 2 + ni * 2 + np * kPatchBytes;
  if (need > file.size()) return Reject(name, "counts do not fit the file");
  float inverseX = 1.0f / extentX, inverseY = 1.0f / extentY;
  if (!std::isfinite(inverseX) || !std::isfinite(inverseY)) return Reject(name, "extent too small");

  const uint8_t* p = h + kHeaderBytes;
  gGround.triangles.resize(nt);
  for (auto& t : gGround.triangles) {
    t.normal = {GetLeFloat(p), GetLeFloat(p + 4), GetLeFloat(p + 8)};
    t.a1 = GetLeFloat(p + 16);
    t.b1 = GetLeFloat(p + 20);
    t.a2 = GetLeFloat(p + 24);
    t.b2 = GetLeFloat(p + 28);
    t.a3 = GetLeFloat(p + 32);
    t.b3 = GetLeFloat(p + 36);
    t.originX = GetLeFloat(p + 40);
    t.originY = GetLeFloat(p + 44);
    t.hx = GetLeFloat(p + 56);
    t.hy = GetLeFloat(p + 60);
    t.h0 = GetLeFloat(p + 64);
    t.patch = GetLe16(p + 104);
    t.flags = GetLe32(p + 108);
    p += kTriangleBytes;
  }
  float originX = 0, originY = 0;
  if (withOrigin) {
    originX = GetLeFloat(p);
    originY = GetLeFloat(p + 4);
    p += 8;
    if (!CollisionValueWithin(originX, kTrackReach) || !CollisionValueWithin(originY, kTrackReach))
      return Reject(name, "grid origin is beyond the track's reach");
  }
  for (size_t c = 0; c < kCellCount; ++c, p += 2) gGround.cells[c] = GetLe16(p);
  gGround.index.resize(ni);
  for (auto& e : gGround.index) {
    e = GetLe16(p);
    p += 2;
  }
  gGround.patches.resize(np);
  for (auto& patch : gGround.patches) {
    patch.x0 = GetLeFloat(p);
    patch.y0 = GetLeFloat(p + 4);
    for (int k = 0; k < 6; ++k) patch.k[k] = GetLeFloat(p + 8 + 4 * k);
    p += kPatchBytes;
  }

  // Every triangle's patch, and every cell's run up to its end mark, must lie
  // within the arrays: the queries then need no checks of their own.
  for (const auto& t : gGround.triangles)
    if (t.patch != 0 && t.patch >= np) return Reject(name, "patch number out of range");
  std::vector<CellBox> named(nt);
  bool anyNamed = false;
  for (size_t c = 0; c < kCellCount; ++c) {
    size_t i = gGround.cells[c];
    if (i == 0) continue;
    for (;; ++i) {
      if (i >= ni) return Reject(name, "cell run passes the end of the index array");
      uint16_t number = gGround.index[i];
      if (number == 0) break;
      if (number >= nt) return Reject(name, "triangle number out of range");
      named[number].Add(static_cast<int>(c / kGroundCells), static_cast<int>(c % kGroundCells));
      anyNamed = true;
    }
  }
  // A ground whose cells list no triangle is no ground: every car would fall
  // out of the world without a word.
  if (!anyNamed) return Reject(name, "no cell lists a triangle");
  // Every triangle a query or a caller's cache can reach answers a unit
  // normal and a height within the track's reach over every cell that lists
  // it (over the whole grid for one that no cell lists): a normal or a
  // height that is not a number, or one far too large, would go into every
  // wheel's load and every body standing on it.
  for (size_t number = 1; number < nt; ++number) {
    if (!named[number].Named()) {
      named[number].Add(0, 0);
      named[number].Add(kGroundCells - 1, kGroundCells - 1);
    }
    const GroundTriangle& t = gGround.triangles[number];
    const WorldBox box = WorldOf(named[number], extentX, extentY, originX, originY);
    if (!PlanUsable(t)) return RejectTriangle(name, number, "has a normal or plan that is not usable");
    if (!PlaneWithinReach(t, box)) return RejectTriangle(name, number, "has a height beyond the track's reach");
    if (t.patch != 0 && !PatchWithinReach(gGround.patches[t.patch], box))
      return RejectTriangle(name, number, "has a curved patch whose height is beyond the track's reach");
  }
  gGround.extentX = extentX;
  gGround.extentY = extentY;
  gGround.inverseX = inverseX;
  gGround.inverseY = inverseY;
  gGround.originX = originX;
  gGround.originY = originY;
  return true;
}

bool FreeGround() {
  Clear();
  gGround.index.shrink_to_fit();
  gGround.triangles.shrink_to_fit();
  gGround.patches.shrink_to_fit();
  return true;
}

float GroundHeightAt(const Vec3& p) { return SearchCell(p, nullptr, nullptr); }

float GroundHeightNormalAt(const Vec3& p, Vec3* normal) { return SearchCell(p, normal, nullptr); }

float GetGroundContact(const Vec3& p, Vec3* normal, uint32_t* cache) {
  uint32_t number = *cache;
  if (number != 0 && number < gGround.triangles.size()) {
    const GroundTriangle& t = gGround.triangles[number];
    if (Over(t, p.x, p.y)) {
      float h = HeightOf(t, p.x, p.y);
      if (p.z - h > kSunkTolerance) {
        if (normal) *normal = t.normal;
        return h;
      }
    }
  }
  *cache = 0;
  return SearchCell(p, normal, cache);
}

uint32_t GroundTriangleCount() { return static_cast<uint32_t>(gGround.triangles.size()); }
uint32_t GroundPatchCount() { return static_cast<uint32_t>(gGround.patches.size()); }
uint64_t GroundCurvedHeights() { return gCurvedHeights; }
