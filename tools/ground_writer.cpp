#include "tools/ground_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>

#include "fs/little_endian.h"

namespace tools {
namespace {

constexpr int kCells = 100;

// How far each edge of a triangle's plan is moved out, in world units: far
// above the rounding of the game's test at track coordinates, far below
// anything a wheel could notice.
constexpr double kSeamMargin = 1e-3;

struct Vec2 {
  float x, y;
};

// The corners of the triangle's plan with every edge moved out by
// kSeamMargin: each new corner is where the two moved edges through it meet.
void GrowPlan(const Vec3& a, const Vec3& b, const Vec3& c, Vec2 grown[3]) {
  const double px[3] = {a.x, b.x, c.x}, py[3] = {a.y, b.y, c.y};
  const double turn = (px[1] - px[0]) * (py[2] - py[0]) - (py[1] - py[0]) * (px[2] - px[0]);
  const double s = turn > 0 ? 1.0 : -1.0;
  // Edge k runs from corner k to corner k + 1; its outward unit normal and
  // its moved line n . p = d.
  double nx[3], ny[3], d[3];
  for (int k = 0; k < 3; ++k) {
    double ex = px[(k + 1) % 3] - px[k], ey = py[(k + 1) % 3] - py[k];
    double length = std::sqrt(ex * ex + ey * ey);
    if (length == 0 || turn == 0) {  // no area: the corners as they are
      for (int i = 0; i < 3; ++i) grown[i] = {static_cast<float>(px[i]), static_cast<float>(py[i])};
      return;
    }
    nx[k] = s * ey / length;
    ny[k] = -s * ex / length;
    d[k] = nx[k] * px[k] + ny[k] * py[k] + kSeamMargin;
  }
  for (int i = 0; i < 3; ++i) {
    int e = (i + 2) % 3, f = i;  // the edges that meet at corner i
    double det = nx[e] * ny[f] - ny[e] * nx[f];
    grown[i] = {static_cast<float>((d[e] * ny[f] - ny[e] * d[f]) / det),
                static_cast<float>((nx[e] * d[f] - d[e] * nx[f]) / det)};
  }
}

}  // namespace

GroundWriter::GroundWriter(float extentX, float extentY, float originX, float originY, bool withOrigin)
    : extentX_(extentX), extentY_(extentY), originX_(originX), originY_(originY), withOrigin_(withOrigin) {}

int GroundWriter::AddTriangle(const Vec3& a, const Vec3& b, const Vec3& c, uint32_t flags, uint16_t patch) {
  Triangle t{};
  Vec3 e1 = Vec3Sub(b, a), e2 = Vec3Sub(c, a);
  float det = e1.x * e2.y - e1.y * e2.x;  // twice the signed area seen from above
  float s = det > 0 ? 1.0f : -1.0f;
  // The plan is grown by a hair on every side, so that a point on an edge
  // shared by two triangles lies over at least one of them whatever the
  // rounding of the game's test: a wheel never falls through a seam.
  Vec2 grown[3];
  GrowPlan(a, b, c, grown);
  const Vec2 g1 = {grown[1].x - grown[0].x, grown[1].y - grown[0].y};
  const Vec2 g2 = {grown[2].x - grown[0].x, grown[2].y - grown[0].y};
  const float gdet = g1.x * g2.y - g1.y * g2.x;
  // Inside the edge a-b on c's side, inside the edge a-c on b's side, and on
  // a's side of the line through b and c (A3 dx + B3 dy = 1 on it).
  t.b1 = -s * g1.x;
  t.a1 = -s * g1.y;
  t.b2 = -s * g2.y;
  t.a2 = -s * g2.x;
  t.a3 = (g2.y - g1.y) / gdet;
  t.b3 = (g1.x - g2.x) / gdet;
  t.originX = grown[0].x;
  t.originY = grown[0].y;
  Vec3 n = Vec3Normalized(Vec3Cross(e1, e2));
  if (n.z < 0) n = Vec3Scale(n, -1.0f);
  t.normal = n;
  // The plane through the three points: n . (p - a) = 0.
  t.hx = -n.x / n.z;
  t.hy = -n.y / n.z;
  t.h0 = a.z - t.hx * a.x - t.hy * a.y;
  t.patch = patch;
  t.flags = flags;
  t.minX = std::min({grown[0].x, grown[1].x, grown[2].x});
  t.maxX = std::max({grown[0].x, grown[1].x, grown[2].x});
  t.minY = std::min({grown[0].y, grown[1].y, grown[2].y});
  t.maxY = std::max({grown[0].y, grown[1].y, grown[2].y});
  triangles_.push_back(t);
  return static_cast<int>(triangles_.size());  // record 0 is the unused first record
}

void GroundWriter::AddRectangle(float x0, float y0, float x1, float y1, float z, uint32_t flags, uint16_t patch) {
  AddTriangle({x0, y0, z}, {x1, y0, z}, {x1, y1, z}, flags, patch);
  AddTriangle({x0, y0, z}, {x1, y1, z}, {x0, y1, z}, flags, patch);
}

void GroundWriter::AddSlope(float x0, float y0, float x1, float y1, float z0, float z1, uint32_t flags) {
  AddTriangle({x0, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, flags);
  AddTriangle({x0, y0, z0}, {x1, y1, z1}, {x0, y1, z0}, flags);
}

uint16_t GroundWriter::AddPatch(float x0, float y0, const float k[6]) {
  patches_.push_back({x0, y0, k[0], k[1], k[2], k[3], k[4], k[5]});
  return static_cast<uint16_t>(patches_.size());  // record 0 is the unused first record
}

int GroundWriter::CellOf(float value, float origin, float extent) const {
  float f = ((value - origin) * (1.0f / extent) + 0.5f) * kCells;
  if (!(f > -1.0f)) return 0;
  if (!(f < kCells)) return kCells - 1;
  return static_cast<int>(f);
}

std::string GroundWriter::Finish(FileFields* fields) const {
  // The runs of the cells: the index array starts with an unused 0, so that
  // a cell table entry of 0 means an empty cell.
  std::vector<uint16_t> cells(kCells * kCells, 0);
  std::vector<std::vector<uint16_t>> runs(kCells * kCells);
  for (size_t i = 0; i < triangles_.size(); ++i) {
    const Triangle& t = triangles_[i];
    for (int x = CellOf(t.minX, originX_, extentX_); x <= CellOf(t.maxX, originX_, extentX_); ++x)
      for (int y = CellOf(t.minY, originY_, extentY_); y <= CellOf(t.maxY, originY_, extentY_); ++y)
        runs[x * kCells + y].push_back(static_cast<uint16_t>(i + 1));
  }
  std::vector<uint16_t> index = {0};
  for (size_t c = 0; c < runs.size(); ++c) {
    if (runs[c].empty()) continue;
    if (index.size() > 0xFFFF) return "";
    cells[c] = static_cast<uint16_t>(index.size());
    index.insert(index.end(), runs[c].begin(), runs[c].end());
    index.push_back(0);
  }
  size_t nt = triangles_.size() + 1;
  size_t np = patches_.empty() ? 0 : patches_.size() + 1;
  if (nt > 0xFFFF || np > 0xFFFF) return "";

  std::string out(withOrigin_ ? "GD17" : "GD16");
  SetFieldPart(fields, "header");
  PutField32(out, 1, fields);  // version
  PutField32(out, kCells, fields);
  PutField32(out, kCells, fields);
  PutField32(out, static_cast<uint32_t>(index.size()), fields);
  PutField32(out, static_cast<uint32_t>(nt), fields);
  PutField32(out, static_cast<uint32_t>(np), fields);
  PutFieldFloat(out, extentX_, fields);
  PutFieldFloat(out, extentY_, fields);
  // Record 0 is blank: a run ends at 0, so it is never named.
  SetFieldPart(fields, "records");
  auto record = [&out, fields](const Triangle& t) {
    size_t at = out.size();
    for (float v : {t.normal.x, t.normal.y, t.normal.z, 0.0f, t.a1, t.b1, t.a2, t.b2, t.a3, t.b3, t.originX,
                    t.originY, 0.0f, 0.0f, t.hx, t.hy, t.h0})
      PutFieldFloat(out, v, fields);
    out.resize(at + 104, '\0');
    SetFieldPart(fields, "grid");  // a number in the patch table
    PutField16(out, t.patch, fields);
    SetFieldPart(fields, "records");
    PutLe16(out, 0);
    PutField32(out, t.flags, fields);
  };
  record(Triangle{});
  for (const Triangle& t : triangles_) record(t);
  if (withOrigin_) {
    SetFieldPart(fields, "header");
    PutFieldFloat(out, originX_, fields);
    PutFieldFloat(out, originY_, fields);
  }
  SetFieldPart(fields, "grid");
  for (uint16_t c : cells) PutField16(out, c, fields);
  for (uint16_t e : index) PutField16(out, e, fields);
  if (!patches_.empty()) {
    SetFieldPart(fields, "patches");
    for (float v : std::vector<float>(8, 0.0f)) PutFieldFloat(out, v, fields);  // patch 0, never named
    for (const auto& p : patches_)
      for (float v : p) PutFieldFloat(out, v, fields);
  }
  return out;
}

bool GroundWriter::WriteFile(const std::string& path) const {
  std::string bytes = Finish(nullptr);
  if (bytes.empty()) return false;
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace tools
