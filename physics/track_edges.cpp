#include "physics/track_edges.h"

#include <cmath>
#include <string>
#include <vector>

#include "physics/collision_file.h"
#include "physics/segment_clip.h"
#include "platform/debug_output.h"

namespace {

constexpr size_t kEdgeHeaderBytes = 20;
constexpr size_t kEdgeRecordBytes = 36;
constexpr size_t kEdgeCellCount = kEdgeGridCells * kEdgeGridCells;

struct EdgeGrid {
  std::vector<TrackEdge> edges;
  uint16_t cells[kEdgeCellCount] = {};
  std::vector<uint16_t> index;
  float extentX = 0, extentY = 0;
  float inverseX = 0, inverseY = 0;
};

EdgeGrid gEdges;

int EdgeCell(float value, float inverse) {
  return CollisionCell((value * inverse + 0.5f) * kEdgeGridCells, kEdgeGridCells);
}

Vec3 ReadVec3(CollisionFileCursor& in) {
  Vec3 v;
  v.x = in.F32();
  v.y = in.F32();
  v.z = in.F32();
  return v;
}

}  // namespace

bool LoadEdges(const char* trackPath) {
  gEdges = EdgeGrid{};
  std::string name = std::string(trackPath) + ".edges";
  std::vector<uint8_t> bytes;
  if (!ReadCollisionFile(name.c_str(), &bytes)) return false;
  if (bytes.size() < kEdgeHeaderBytes) {
    platform::DebugPrintf("%s: header cut short\n", name.c_str());
    return false;
  }
  CollisionFileCursor in(bytes);
  if (!in.Magic("ED12")) {
    platform::DebugPrintf("%s: not an edge grid of a version this game reads\n", name.c_str());
    return false;
  }
  in.Skip(4);
  uint32_t ne = in.U32(), ni = in.U32();
  float extentX = in.F32(), extentY = in.F32();
  // A zero extent, or one beyond the track's reach, would turn every
  // corner's cell into a value computed from infinity: refused.
  if (!CollisionExtentUsable(extentX) || !CollisionExtentUsable(extentY)) {
    platform::DebugPrintf("%s: extent %g x %g refused\n", name.c_str(), extentX, extentY);
    return false;
  }
  uint64_t need = kEdgeHeaderBytes + uint64_t(ne) * kEdgeRecordBytes + kEdgeCellCount * 2 + uint64_t(ni) * 2;
  if (!CollisionFileHolds(bytes, need, name.c_str())) return false;
  EdgeGrid loaded;
  loaded.extentX = extentX;
  loaded.extentY = extentY;
  loaded.inverseX = 1.0f / extentX;
  loaded.inverseY = 1.0f / extentY;
  loaded.edges.resize(ne);
  for (TrackEdge& e : loaded.edges) {
    e.a = ReadVec3(in);
    e.b = ReadVec3(in);
    e.normal = ReadVec3(in);
  }
  for (uint16_t& c : loaded.cells) c = in.U16();
  loaded.index.resize(ni);
  for (uint16_t& i : loaded.index) i = in.U16();

  // Edge number k is record k - 1.
  if (!CollisionCellStartsValid(loaded.cells, kEdgeCellCount, loaded.index, name.c_str()) ||
      !CollisionRunsValid(loaded.index, ne, "edge", name.c_str()))
    return false;
  // Every edge a run names lies within the track's reach and has a unit
  // normal, so the push-out tests form only finite numbers from it.
  for (uint16_t number : loaded.index) {
    if (number == 0) continue;
    const TrackEdge& e = loaded.edges[number - 1];
    if (!CollisionPointWithin(e.a, kTrackReach) || !CollisionPointWithin(e.b, kTrackReach) ||
        !CollisionUnitNormal(e.normal)) {
      platform::DebugPrintf("%s: edge %u has an end or a normal that is not usable\n", name.c_str(), number);
      return false;
    }
  }
  gEdges = std::move(loaded);
  return true;
}

bool FreeEdges() {
  gEdges = EdgeGrid{};
  return true;
}

float CollideEdgeCell(int cellX, int cellY, const EdgeHull& hull, Vec3* point, Vec3* normal) {
  if (cellX < 0 || cellX >= kEdgeGridCells || cellY < 0 || cellY >= kEdgeGridCells) return 0;
  uint16_t start = gEdges.cells[cellX * kEdgeGridCells + cellY];
  if (start == 0) return 0;
  const RigidBodyShape& shape = *hull.shape;
  const Vec3& c = hull.centreOfMass;
  float radius = shape.boundingRadius;
  for (const uint16_t* run = &gEdges.index[start]; *run; ++run) {
    const TrackEdge& edge = gEdges.edges[*run - 1];
    const Vec3& a = edge.a;
    const Vec3& n = edge.normal;
    Vec3 d = Vec3Sub(edge.b, a);
    Vec3 w = Vec3Sub(a, c);
    // The line through the edge must come within the bounding radius of the
    // centre of mass.
    float wd = Vec3Dot(w, d);
    if ((Vec3Dot(w, w) - radius * radius) * Vec3Dot(d, d) > wd * wd) continue;
    if (!N3D_ClipSegmentToConvex(a, edge.b, hull.planes, hull.planeCount, nullptr, nullptr, nullptr, nullptr))
      continue;
    // The deepest hull edge crossing the upright plane that holds the edge
    // and its normal.
    Vec3 at, along;
    float depth =
        DeepestEdgeCrossing(a, d, n, shape.edges, shape.edgeCount, hull.corners, hull.cornerCount, &at, &along);
    if (depth > 0) {
      *normal = along;
      *point = at;
      return depth;
    }
  }
  return 0;
}

float CollideWithEdges(const EdgeHull& hull, Vec3* point, Vec3* normal) {
  // Each cell is tested once: a corner whose cell an earlier corner had is
  // passed over. The earlier cells are recomputed rather than kept in a
  // fixed scratch list, so a hull of any corner count is handled.
  for (uint32_t i = 0; i < hull.cornerCount; ++i) {
    int cx = EdgeCell(hull.corners[i].x, gEdges.inverseX);
    int cy = EdgeCell(hull.corners[i].y, gEdges.inverseY);
    bool seen = false;
    for (uint32_t j = 0; j < i && !seen; ++j)
      seen = EdgeCell(hull.corners[j].x, gEdges.inverseX) == cx && EdgeCell(hull.corners[j].y, gEdges.inverseY) == cy;
    if (seen) continue;
    float r = CollideEdgeCell(cx, cy, hull, point, normal);
    if (r != 0) return r;
  }
  return 0;
}
