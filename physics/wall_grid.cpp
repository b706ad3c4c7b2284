#include "physics/wall_grid.h"

#include <cmath>
#include <string>
#include <vector>

#include "physics/collision_file.h"
#include "platform/debug_output.h"

namespace {

constexpr int kCellsPerList = kWallBucketCells * kWallBucketCells;
constexpr size_t kWallHeaderBytes = 40;
constexpr size_t kWallRecordBytes = 92;
constexpr size_t kWallFloatsKept = 12;
constexpr size_t kBucketTableBytes = kWallBuckets * kWallBuckets * 2;
constexpr size_t kCellListBytes = kCellsPerList * 2;
// A segment between two cells of the grid crosses at most 2 x 127 cell
// boundaries; the walk never takes more steps than this, whatever rounding
// does to its parameter.
constexpr int kMaxWalkSteps = 2 * kWallGridCells + 2;

// One loaded grid: the walls or the de-res surfaces.
struct Grid {
  uint16_t buckets[kWallBuckets * kWallBuckets] = {};
  std::vector<uint16_t> cellLists;  // Nc lists of 64 entries
  std::vector<uint16_t> index;
  std::vector<WallTriangle> walls;
  float extentX = 0, extentY = 0;
  float inverseX = 0, inverseY = 0;
  float originX = 0, originY = 0;
};

Grid gWalls;
Grid gDeres;

const WallTriangle* gCollected[kMaxCollectedWalls];
int gCollectedCount = 0;

int CellX(const Grid& grid, float x) {
  return CollisionCell(((x - grid.originX) * grid.inverseX + 0.5f) * kWallGridCells, kWallGridCells);
}
int CellY(const Grid& grid, float y) {
  return CollisionCell(((y - grid.originY) * grid.inverseY + 0.5f) * kWallGridCells, kWallGridCells);
}
bool Inside(int cx, int cy) { return cx >= 0 && cx < kWallGridCells && cy >= 0 && cy < kWallGridCells; }

// The run of wall numbers of a cell (ended by 0), or null for an empty cell
// or one outside the grid. The loader has checked every number on the way.
const uint16_t* CellRun(const Grid& grid, int cx, int cy) {
  if (!Inside(cx, cy)) return nullptr;
  uint16_t list = grid.buckets[(cx / kWallBucketCells) * kWallBuckets + cy / kWallBucketCells];
  if (list == 0) return nullptr;
  uint16_t start = grid.cellLists[size_t(list) * kCellsPerList + (cx % kWallBucketCells) * kWallBucketCells +
                                  cy % kWallBucketCells];
  if (start == 0) return nullptr;
  return &grid.index[start];
}

bool WallUsable(const WallTriangle& w) {
  if (!CollisionUnitNormal(w.n) || !CollisionValueWithin(w.d, kTrackReach)) return false;
  if (!CollisionPointWithin(w.e1, kEdgeFunctionLimit) || !CollisionPointWithin(w.e2, kEdgeFunctionLimit)) return false;
  // An edge offset is an edge function's value at a point within the reach.
  const float offsetLimit = 3 * kEdgeFunctionLimit * kTrackReach;
  return CollisionValueWithin(w.o1, offsetLimit) && CollisionValueWithin(w.o2, offsetLimit);
}

// Reads and checks one grid file. The grid is emptied first, so a missing or
// rejected file leaves it empty.
bool LoadGrid(Grid& grid, const std::string& name, bool deres) {
  grid = Grid{};
  std::vector<uint8_t> bytes;
  if (!ReadCollisionFile(name.c_str(), &bytes)) return false;
  if (bytes.size() < kWallHeaderBytes) {
    platform::DebugPrintf("%s: header cut short\n", name.c_str());
    return false;
  }
  CollisionFileCursor in(bytes);
  bool withOrigin = !deres && in.Magic("WL15");
  if (!withOrigin && !in.Magic("WL14")) {
    platform::DebugPrintf("%s: not a wall grid of a version this game reads\n", name.c_str());
    return false;
  }
  in.Skip(4);
  uint32_t bucketsX = in.U32(), bucketsY = in.U32(), cellsX = in.U32(), cellsY = in.U32();
  uint32_t ni = in.U32(), nw = in.U32(), nc = in.U32();
  float extentX = in.F32(), extentY = in.F32();
  if (bucketsX != kWallBuckets || bucketsY != kWallBuckets || cellsX != kWallBucketCells ||
      cellsY != kWallBucketCells) {
    platform::DebugPrintf("%s: grid of %ux%u buckets of %ux%u cells refused\n", name.c_str(), bucketsX, bucketsY,
                          cellsX, cellsY);
    return false;
  }
  // A zero extent would put every point in no cell and one beyond the
  // track's reach in cells computed from numbers too large: walls refuse
  // both, de-res surfaces accept a zero extent (their queries then find
  // nothing).
  auto usable = [deres](float extent) { return CollisionExtentUsable(extent) || (deres && extent == 0); };
  if (!usable(extentX) || !usable(extentY)) {
    platform::DebugPrintf("%s: extent %g x %g refused\n", name.c_str(), extentX, extentY);
    return false;
  }
  uint64_t need = kWallHeaderBytes + uint64_t(nw) * kWallRecordBytes + kBucketTableBytes + (withOrigin ? 8 : 0) +
                  uint64_t(ni) * 2 + uint64_t(nc) * kCellListBytes;
  if (!CollisionFileHolds(bytes, need, name.c_str())) return false;

  Grid loaded;
  loaded.extentX = extentX;
  loaded.extentY = extentY;
  loaded.inverseX = 1.0f / extentX;
  loaded.inverseY = 1.0f / extentY;
  loaded.walls.resize(nw);
  for (WallTriangle& w : loaded.walls) {
    float f[kWallFloatsKept];
    for (float& x : f) x = in.F32();
    in.Skip(kWallRecordBytes - 4 * kWallFloatsKept);
    w = WallTriangle{{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]}, f[9], f[10], f[11]};
  }
  for (uint16_t& b : loaded.buckets) b = in.U16();
  if (withOrigin) {
    loaded.originX = in.F32();
    loaded.originY = in.F32();
    if (!CollisionValueWithin(loaded.originX, kTrackReach) || !CollisionValueWithin(loaded.originY, kTrackReach)) {
      platform::DebugPrintf("%s: grid origin %g, %g is beyond the track's reach\n", name.c_str(), loaded.originX,
                            loaded.originY);
      return false;
    }
  }
  loaded.index.resize(ni);
  for (uint16_t& i : loaded.index) i = in.U16();
  loaded.cellLists.resize(size_t(nc) * kCellsPerList);
  for (uint16_t& c : loaded.cellLists) c = in.U16();

  // Every number must lie inside the file's own arrays, and every run must
  // end inside the index array.
  for (uint16_t b : loaded.buckets)
    if (b >= nc) {
      platform::DebugPrintf("%s: bucket names cell list %u of %u\n", name.c_str(), b, nc);
      return false;
    }
  // Wall record 0 can never be named: a run ends at 0.
  if (!CollisionCellStartsValid(loaded.cellLists.data(), loaded.cellLists.size(), loaded.index, name.c_str()) ||
      !CollisionRunsValid(loaded.index, nw == 0 ? 0 : nw - 1, "wall", name.c_str()))
    return false;
  // Every wall a run names faces along a unit normal from a plane within the
  // track's reach, and its inside test gives finite values there: a value
  // reported is then at most the segment's length and half a unit, and a
  // body is never pushed further than it moved.
  for (uint16_t number : loaded.index)
    if (number != 0 && !WallUsable(loaded.walls[number])) {
      platform::DebugPrintf("%s: wall %u has a normal, plane or edge that is not usable\n", name.c_str(), number);
      return false;
    }
  grid = std::move(loaded);
  return true;
}

// The walk of a segment through a grid's cells. The wall walk keeps the
// largest value over all cells; the de-res walk stops at the first hit.
bool CastGridRay(const Grid& grid, const Vec3& p, const Vec3& v, float* value, Vec3* normal, bool deres) {
  int sx = CellX(grid, p.x), sy = CellY(grid, p.y);
  int ex = CellX(grid, p.x + v.x), ey = CellY(grid, p.y + v.y);
  if (!Inside(sx, sy) || !Inside(ex, ey)) return false;
  auto testCell = [&](float running, int cx, int cy) {
    return deres ? TestDeresCell(p, v, running, normal, cx, cy) : TestWallCell(p, v, running, normal, cx, cy);
  };
  if (sx == ex && sy == ey) {
    float r = testCell(0, sx, sy);
    *value = r;
    return r != 0;
  }
  float r = 0, t = 0;
  int cx = sx, cy = sy;
  float ix = v.x != 0 ? 1.0f / v.x : 0.0f;
  float iy = v.y != 0 ? 1.0f / v.y : 0.0f;
  for (int step = 0; step < kMaxWalkSteps; ++step) {
    r = testCell(r, cx, cy);
    if (deres && r != 0) {
      *value = r;
      return true;
    }
    if ((cx == ex && cy == ey) || t > 1) break;
    float gx = p.x + t * v.x, gy = p.y + t * v.y;
    int boundX = v.x < 0 ? cx : cx + 1;
    int boundY = v.y < 0 ? cy : cy + 1;
    float dx = float(boundX) * grid.extentX / kWallGridCells - grid.extentX / 2 + grid.originX - gx;
    float dy = float(boundY) * grid.extentY / kWallGridCells - grid.extentY / 2 + grid.originY - gy;
    if (!deres) {
      if (dx * v.x < 0) dx = -dx;
      if (dy * v.y < 0) dy = -dy;
    }
    if (std::fabs(dx * v.y) < std::fabs(dy * v.x)) {
      cx += v.x > 0 ? 1 : -1;
      t += dx * ix;
    } else {
      cy += v.y > 0 ? 1 : -1;
      t += dy * iy;
    }
  }
  if (r == 0) return false;
  *value = r;
  return true;
}

float TestGridCell(const Grid& grid, const Vec3& p, const Vec3& v, float value, Vec3* normal, int cx, int cy) {
  const uint16_t* run = CellRun(grid, cx, cy);
  if (!run) return value;
  for (; *run; ++run) {
    const WallTriangle& wall = grid.walls[*run];
    float hit;
    if (TestWallTriangle(p, v, wall, &hit) && hit > value) {
      value = hit;
      *normal = wall.n;
    }
  }
  return value;
}

}  // namespace

bool LoadWalls(const char* trackPath) {
  gCollectedCount = 0;
  return LoadGrid(gWalls, std::string(trackPath) + ".walls", false);
}

bool FreeWalls() {
  // The bucket table goes too: left filled, it would send later queries into
  // the freed arrays.
  gWalls = Grid{};
  gCollectedCount = 0;
  return true;
}

bool TestWallTriangle(const Vec3& p, const Vec3& v, const WallTriangle& wall, float* value) {
  float s = Vec3Dot(wall.n, v) - 0.5f;
  if (!(s < 0)) return false;
  float q = wall.d - Vec3Dot(wall.n, p);
  if (!(s < q && q <= 0)) return false;
  float t = q / s;
  Vec3 x = Vec3Add(p, Vec3Scale(v, t));
  float a1 = Vec3Dot(wall.e1, x) - wall.o1;
  if (a1 < 0) return false;
  float a2 = Vec3Dot(wall.e2, x) - wall.o2;
  if (a2 < 0) return false;
  if (a1 + a2 > 1) return false;
  *value = 0.5f - (Vec3Dot(wall.n, Vec3Add(p, v)) - wall.d);
  return true;
}

float TestWallCell(const Vec3& p, const Vec3& v, float value, Vec3* normal, int cellX, int cellY) {
  return TestGridCell(gWalls, p, v, value, normal, cellX, cellY);
}

bool CastWallRay(const Vec3& p, const Vec3& v, float* value, Vec3* normal) {
  return CastGridRay(gWalls, p, v, value, normal, false);
}

bool WallTouchesSphere(const WallTriangle& wall, const Vec3& m, float r) {
  float h = Vec3Dot(wall.n, m) - wall.d;
  if (!(-(r + 0.5f) <= h && h <= r + 0.5f)) return false;
  float w1 = (std::fabs(wall.e1.x) + std::fabs(wall.e1.y) + std::fabs(wall.e1.z)) * r;
  float a1 = Vec3Dot(wall.e1, m) - wall.o1;
  if (a1 + w1 < 0) return false;
  if (a1 - w1 > 1) return false;
  float w2 = (std::fabs(wall.e2.x) + std::fabs(wall.e2.y) + std::fabs(wall.e2.z)) * r;
  float a2 = Vec3Dot(wall.e2, m) - wall.o2;
  if (a2 + w2 < 0) return false;
  return (a1 - w1) + (a2 - w2) <= 1;
}

void CollectCellWalls(int cellX, int cellY, const Vec3& m, float r) {
  const uint16_t* run = CellRun(gWalls, cellX, cellY);
  if (!run) return;
  for (; *run; ++run) {
    const WallTriangle* wall = &gWalls.walls[*run];
    bool known = false;
    for (int i = 0; i < gCollectedCount && !known; ++i) known = gCollected[i] == wall;
    if (known) continue;
    if (gCollectedCount >= kMaxCollectedWalls) return;
    if (WallTouchesSphere(*wall, m, r)) gCollected[gCollectedCount++] = wall;
  }
}

bool CollectWallsNearSphere(const Vec3& m, float r) {
  gCollectedCount = 0;
  // Cells outside the grid hold nothing; the bounds are held to one cell
  // beyond each side so that a huge or non-finite radius walks no further.
  int x0 = CellX(gWalls, m.x - r), x1 = CellX(gWalls, m.x + r);
  int y0 = CellY(gWalls, m.y - r), y1 = CellY(gWalls, m.y + r);
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y) {
      CollectCellWalls(x, y, m, r);
      if (gCollectedCount >= kMaxCollectedWalls) return true;
    }
  return gCollectedCount != 0;
}

bool CastCollectedWalls(const Vec3& p, const Vec3& v, float* value, Vec3* normal) {
  float best = 0;
  for (int i = 0; i < gCollectedCount; ++i) {
    float hit;
    if (TestWallTriangle(p, v, *gCollected[i], &hit) && hit > best) {
      best = hit;
      *normal = gCollected[i]->n;
    }
  }
  *value = best;
  return best > 0;
}

int CollectedWallCount() { return gCollectedCount; }

const WallTriangle* CollectedWall(int i) { return i >= 0 && i < gCollectedCount ? gCollected[i] : nullptr; }

bool LoadDeresGrid(const char* trackPath) { return LoadGrid(gDeres, std::string(trackPath) + ".deres", true); }

bool FreeDeresGrid() {
  gDeres = Grid{};
  return true;
}

float TestDeresCell(const Vec3& p, const Vec3& v, float value, Vec3* normal, int cellX, int cellY) {
  return TestGridCell(gDeres, p, v, value, normal, cellX, cellY);
}

bool CastDeresGridRay(const Vec3& p, const Vec3& v, float* value, Vec3* normal) {
  return CastGridRay(gDeres, p, v, value, normal, true);
}

bool SegmentCrossesDeres(const Vec3& p, const Vec3& v) {
  float value;
  Vec3 normal;
  return CastDeresGridRay(p, v, &value, &normal);
}
