/*
 * Turns wall triangles and track edges into the bytes of grid files. Both Finish methods pass each
 * item's widened box through CellRange to a block of cells, collect item numbers there, and let
 * BuildRuns flatten the cells into an index with a start per cell. Walls add a level, buckets
 * naming small tables of starts, so that empty buckets need no table of their own; edges write the
 * starts straight out. Item numbers begin at 1 and follow the order of adding, since 0 ends a run.
 */
#include "tools/track_collision_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "fs/little_endian.h"

namespace tools {

namespace {

// The cells from lo to hi (world units) of a grid of cells over extent,
// centred on origin, held to the grid; false when the range misses the grid.
bool CellRange(float lo, float hi, float origin, float extent, int cells, int* first, int* last) {
  float c0 = ((lo - origin) / extent + 0.5f) * float(cells);
  float c1 = ((hi - origin) / extent + 0.5f) * float(cells);
  // Written as a negated test so that a NaN also counts as a miss. With extent 256, origin 0 and
  // 128 cells, -1 to 1 gives 63.5 and 64.5, so cells 63 and 64.
  if (!(c1 >= 0 && c0 < float(cells))) return false;
  *first = static_cast<int>(std::max(c0, 0.0f));
  *last = static_cast<int>(std::min(c1, float(cells - 1)));
  return true;
}

uint16_t Check16(size_t value, const char* what) {
  if (value > 0xFFFF) throw std::length_error(std::string("track collision file: too many ") + what);
  return static_cast<uint16_t>(value);
}

// Runs of numbers per cell, written as an index array (position 0 unused, so
// that 0 can mean an empty cell) and each run ended by 0.
std::vector<uint16_t> BuildRuns(const std::vector<std::vector<uint16_t>>& cells, std::vector<uint16_t>* starts) {
  // Cells {}, {3, 5}, {3} give the index 0, 3, 5, 0, 3, 0 and the starts 0, 1, 4.
  std::vector<uint16_t> index{0};
  starts->assign(cells.size(), 0);
  for (size_t c = 0; c < cells.size(); ++c) {
    if (cells[c].empty()) continue;
    (*starts)[c] = Check16(index.size(), "index entries");
    index.insert(index.end(), cells[c].begin(), cells[c].end());
    index.push_back(0);
  }
  return index;
}

}  // namespace

WallTriangle MakeWallTriangle(const Vec3& a, const Vec3& b, const Vec3& c) {
  Vec3 e = Vec3Sub(b, a), f = Vec3Sub(c, a);
  WallTriangle w{};
  w.n = Vec3Normalized(Vec3Cross(e, f));
  w.d = Vec3Dot(w.n, a);
  // a1 measures the way from a towards b (0 on the line a-c, 1 at b), a2 the
  // way towards c.
  Vec3 g1 = Vec3Cross(f, w.n), g2 = Vec3Cross(e, w.n);
  // Each vector lies in the wall's plane, square to one side, and is scaled to gain 1 along the
  // other. For a (0,0,0), b (2,0,0), c (0,4,0), g1 is (4,0,0) and g1·e is 8, so e1 is (0.5,0,0)
  // and reaches 1 at b. The corners must not lie on one line, as both divisors would then be 0.
  w.e1 = Vec3Scale(g1, 1.0f / Vec3Dot(g1, e));
  w.e2 = Vec3Scale(g2, 1.0f / Vec3Dot(g2, f));
  w.o1 = Vec3Dot(w.e1, a);
  w.o2 = Vec3Dot(w.e2, a);
  return w;
}

int WallGridFile::AddTriangle(const Vec3& a, const Vec3& b, const Vec3& c) {
  return AddWall(MakeWallTriangle(a, b, c), std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}),
                 std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}));
}

int WallGridFile::AddWall(const WallTriangle& wall, float minX, float minY, float maxX, float maxY) {
  walls.push_back({wall, minX, minY, maxX, maxY});
  // The size after the push is the 1-based number that Finish files in the cells; reordering walls
  // later would break numbers already handed out.
  return static_cast<int>(walls.size());
}

std::string WallGridFile::Finish(FileFields* fields) const {
  constexpr int kCells = kWallGridCells, kPer = kWallBucketCells, kBuckets = kWallBuckets;
  bool withOrigin = magic == "WL15";
  float ox = withOrigin ? originX : 0, oy = withOrigin ? originY : 0;
  std::vector<std::vector<uint16_t>> cells(size_t(kCells) * kCells);  // cell x * 128 + cell y
  for (size_t i = 0; i < walls.size(); ++i) {
    const Entry& w = walls[i];
    int x0, x1, y0, y1;
    // A wall whose box misses the grid enters no cell but still gets its record, so later walls
    // keep their numbers.
    if (!CellRange(w.minX - margin, w.maxX + margin, ox, extentX, kCells, &x0, &x1) ||
        !CellRange(w.minY - margin, w.maxY + margin, oy, extentY, kCells, &y0, &y1))
      continue;
    for (int x = x0; x <= x1; ++x)
      for (int y = y0; y <= y1; ++y) cells[size_t(x) * kCells + y].push_back(Check16(i + 1, "walls"));
  }
  std::vector<uint16_t> starts;
  std::vector<uint16_t> index = BuildRuns(cells, &starts);
  // Cell lists: list 0 is never named; each bucket with a filled cell gets
  // the next one.
  std::vector<uint16_t> buckets(size_t(kBuckets) * kBuckets, 0);
  std::vector<uint16_t> lists(kPer * kPer, 0);
  for (int bx = 0; bx < kBuckets; ++bx)
    for (int by = 0; by < kBuckets; ++by) {
      std::vector<uint16_t> list(kPer * kPer, 0);
      bool any = false;
      for (int x = 0; x < kPer; ++x)
        for (int y = 0; y < kPer; ++y) {
          // Turns a bucket and a place in it back into a grid cell. If kPer is 8, bucket (1, 2)
          // and place (3, 4) mean cell (11, 20).
          uint16_t start = starts[size_t(bx * kPer + x) * kCells + by * kPer + y];
          list[x * kPer + y] = start;
          any = any || start != 0;
        }
      if (!any) continue;
      // The number is taken before the list is appended; the blank list 0 makes the first one 1.
      buckets[bx * kBuckets + by] = Check16(lists.size() / (kPer * kPer), "cell lists");
      lists.insert(lists.end(), list.begin(), list.end());
    }

  std::string out = magic.substr(0, 4);
  out.resize(4, ' ');
  SetFieldPart(fields, "header");
  for (uint32_t v : {uint32_t(kBuckets), uint32_t(kBuckets), uint32_t(kPer), uint32_t(kPer)})
    PutField32(out, v, fields);
  PutField32(out, static_cast<uint32_t>(index.size()), fields);
  PutField32(out, static_cast<uint32_t>(walls.size() + 1), fields);
  PutField32(out, static_cast<uint32_t>(lists.size() / (kPer * kPer)), fields);
  PutFieldFloat(out, extentX, fields);
  PutFieldFloat(out, extentY, fields);
  SetFieldPart(fields, "records");
  // The blank record comes first so that wall numbers serve directly as record numbers; the count
  // in the header includes it.
  std::vector<WallTriangle> records{WallTriangle{}};
  for (const Entry& w : walls) records.push_back(w.wall);
  for (const WallTriangle& w : records) {
    for (float f : {w.n.x, w.n.y, w.n.z, w.e1.x, w.e1.y, w.e1.z, w.e2.x, w.e2.y, w.e2.z, w.o1, w.o2, w.d})
      PutFieldFloat(out, f, fields);
    for (int i = 12; i < 23; ++i) PutFieldFloat(out, 0, fields);  // the part of the record the game does not read
  }
  SetFieldPart(fields, "grid");
  for (uint16_t b : buckets) PutField16(out, b, fields);
  // The origin sits between the bucket table and the index, and a file without it goes straight on
  // to the index.
  if (withOrigin) {
    SetFieldPart(fields, "header");
    PutFieldFloat(out, originX, fields);
    PutFieldFloat(out, originY, fields);
    SetFieldPart(fields, "grid");
  }
  for (uint16_t i : index) PutField16(out, i, fields);
  for (uint16_t c : lists) PutField16(out, c, fields);
  return out;
}

int EdgeGridFile::AddEdge(const Vec3& a, const Vec3& b, const Vec3& normal) {
  edges.push_back({a, b, normal});
  return static_cast<int>(edges.size());
}

std::string EdgeGridFile::Finish(FileFields* fields) const {
  constexpr int kCells = kEdgeGridCells;
  std::vector<std::vector<uint16_t>> cells(size_t(kCells) * kCells);  // cell x * 100 + cell y
  for (size_t i = 0; i < edges.size(); ++i) {
    const TrackEdge& e = edges[i];
    int x0, x1, y0, y1;
    if (!CellRange(std::min(e.a.x, e.b.x) - margin, std::max(e.a.x, e.b.x) + margin, 0, extentX, kCells, &x0, &x1) ||
        !CellRange(std::min(e.a.y, e.b.y) - margin, std::max(e.a.y, e.b.y) + margin, 0, extentY, kCells, &y0, &y1))
      continue;
    for (int x = x0; x <= x1; ++x)
      for (int y = y0; y <= y1; ++y) cells[size_t(x) * kCells + y].push_back(Check16(i + 1, "edges"));
  }
  std::vector<uint16_t> starts;
  std::vector<uint16_t> index = BuildRuns(cells, &starts);
  std::string out = "ED12";
  SetFieldPart(fields, "header");
  // Unlike the walls, edges have no blank record: edge number 1 is the first record written, and
  // the count is that of the edges alone.
  PutField32(out, static_cast<uint32_t>(edges.size()), fields);
  PutField32(out, static_cast<uint32_t>(index.size()), fields);
  PutFieldFloat(out, extentX, fields);
  PutFieldFloat(out, extentY, fields);
  SetFieldPart(fields, "records");
  for (const TrackEdge& e : edges)
    for (const Vec3& v : {e.a, e.b, e.normal})
      for (float f : {v.x, v.y, v.z}) PutFieldFloat(out, f, fields);
  SetFieldPart(fields, "grid");
  // The start table is written whole, empty cells included, so a cell's place follows from its x
  // and y alone.
  for (uint16_t s : starts) PutField16(out, s, fields);
  for (uint16_t i : index) PutField16(out, i, fields);
  return out;
}

}  // namespace tools
